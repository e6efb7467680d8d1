// Runs the diagnostic ladder on a thread of its own while the window cannot show its page,
// again and again at RetryBackoff's pace, and at once when the operator asks, the target
// changes, or a link or an address of the machine changes (looked at once a second while
// it waits). Nothing runs while it is idle: a shown page costs nothing. Every call returns at
// once; Idle and the destructor also end a run under way.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "diagnosis/NetworkLadder.h"

namespace zent {

struct LadderRun {
  std::vector<StepResult> results;
  std::chrono::seconds nextIn{0};  // the wait before the next run
  std::string address;             // this machine's address for the help desk ("" when none)
  std::string mac;                 // and its interface's hardware address
};

class LadderWorker {
 public:
  // Called on the worker after each run.
  using Report = std::function<void(const LadderRun& run)>;

  LadderWorker(LadderProbes probes, Report report);
  ~LadderWorker();
  LadderWorker(const LadderWorker&) = delete;
  LadderWorker& operator=(const LadderWorker&) = delete;

  // Runs the ladder for `target` now and then on; a new target replaces the one before.
  void Diagnose(const LadderTarget& target);
  // A run now (the "try now" button).
  void TryNow();
  // No more runs until the next Diagnose; a run under way ends.
  void Idle();

 private:
  void Loop(std::stop_token stop);

  LadderProbes probes_;
  Report report_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::optional<LadderTarget> target_;  // set while the ladder should run
  bool runNow_ = false;
  bool fresh_ = false;                  // the target is new: the back-off starts over
  std::stop_source run_;                // ends the run under way
  std::jthread thread_;                 // last: it starts once everything above is ready
};

}  // namespace zent
