// How many page commands the window carries out, per command name: a page writing commands in
// a loop (a video request or a failing command thousands of times a second) must not turn
// each one into work and log lines. Every name has a bucket of kBurst commands that refills
// at kPerSecond; a command that finds its bucket empty is dropped. The drops are counted and
// told in one log line per kReportInterval at most, not one per command. A page sending a
// handful of commands as it loads never meets the limit. The names are the commands' own
// (PageCommandName), a fixed set: no text of the page becomes a bucket.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>

namespace zent {

class CommandRateGate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr double kBurst = 20;
  static constexpr double kPerSecond = 3;
  static constexpr std::chrono::seconds kReportInterval{10};

  // Run: carry the command out. DropFirst: dropped, the first drop since the last report (the
  // caller asks for the report kReportInterval later). Drop: dropped, already counted.
  enum class Verdict { Run, DropFirst, Drop };

  Verdict OnCommand(std::string_view name, Clock::time_point now);

  // The log line telling the drops since the last report, per name, and the count started
  // afresh; empty when nothing was dropped.
  std::string TakeDropReport();

 private:
  struct Bucket {
    double tokens = kBurst;
    Clock::time_point filled{};  // when `tokens` was last brought up to date
    bool used = false;
    unsigned long long dropped = 0;  // since the last report
  };

  std::map<std::string, Bucket, std::less<>> buckets_;
  bool dropping_ = false;  // a drop is counted and its report not yet taken
};

}  // namespace zent
