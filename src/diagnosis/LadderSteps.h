// The diagnostic ladder's decisions, free of sockets, threads and clocks. When the server's
// page cannot be shown, the ladder checks, in order: a network link → an address that is not
// link-local → the default gateway answers → a server is known → its page port accepts a TCP
// connection → HTTP answers, and with which status → the page loaded. The first step that
// failed is the diagnosis: one line saying what is wrong and one saying what to do, for the
// person at the counter (Chinese source texts; the language table translates them).
// RetryBackoff says when the ladder runs again.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zent {

enum class LadderStep { Link, Address, Gateway, Server, Port, Http, Page };
inline constexpr int kLadderSteps = 7;

enum class StepOutcome {
  NotRun,   // a step before it failed, or the ladder was stopped
  Passed,
  Failed,
  Skipped,  // does not apply here (a server on this machine needs no link, one on this network no gateway)
};

struct StepResult {
  LadderStep step = LadderStep::Link;
  StepOutcome outcome = StepOutcome::NotRun;
  int httpStatus = 0;   // Http: the status the server answered with (0: none)
  int64_t millis = 0;   // how long the step took
  std::string detail;   // for the technician's view: what was tried, one line

  bool operator==(const StepResult&) const = default;
};

enum class Fault {
  None,            // every step passed: the page can be loaded again
  CableUnplugged,  // no interface has a link
  NoAddress,       // no usable address (none, or only link-local)
  GatewaySilent,   // the default gateway answers nothing, not even ARP
  NoServerFound,   // no server configured, answered or found
  PortClosed,      // the server's page port accepts no connection (refused or dropped)
  NoHttpAnswer,    // connected, but no HTTP answer in time (or an answer that is no HTTP)
  ServerError,     // the server answered 5xx
  PageMissing,     // the server answered another error status (404 …)
  PageFailed,      // every check passed, yet the page did not load
};

struct Diagnosis {
  Fault fault = Fault::None;
  int httpStatus = 0;  // ServerError, PageMissing
  std::string what;    // what is wrong ("%s" stands for the status where there is one)
  std::string todo;    // what to do

  bool operator==(const Diagnosis&) const = default;
};

// The first failed step of `results` (in ladder order) and its texts; Fault::None when none
// failed.
Diagnosis Diagnose(const std::vector<StepResult>& results);

// The step's name in the technician's view ("网络连接" …).
const char* LadderStepName(LadderStep step);

// When the ladder runs again. Faults this machine's own changes fix (a cable, an address) or
// that the server search ends (no server) wait 2 s after the first run, doubling to 30 s; a
// change of the network runs the ladder at once and from 2 s again. Faults fixed elsewhere,
// unseen from here (the gateway, the server's port, its HTTP answer, the page), are asked
// again every 2 s, then every 5 s at most: one connection or request each, so the page is back
// within seconds of the fix.
class RetryBackoff {
 public:
  static constexpr std::chrono::seconds kFirst{2};
  static constexpr std::chrono::seconds kLongest{30};
  static constexpr std::chrono::seconds kLongestElsewhere{5};

  std::chrono::seconds Next(Fault fault);
  void NetworkChanged() { next_ = kFirst; }

 private:
  std::chrono::seconds next_ = kFirst;
};

}  // namespace zent
