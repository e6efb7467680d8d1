// The update trial's decisions, free of files and clocks: what each thing the trial hears of
// does to its record, and whether the trial goes on, commits or rolls back. The root helper
// carries them out (update/apply/ApplyUpdate.h); the kiosk session's starter and the program
// report the events through it.
//
// A till loses power and network often and must never be rolled back for it, so only an error
// of the new version itself counts against it: an end by a signal or with a failure code, no
// window within the window time, or an error the program saw while the server answered. A
// start that was never reported as ended (the power went, the session was killed) is given
// back when its window had been shown, a few times at most; time spent waiting for the server
// or the network spends no attempt, and a trial that only ever waited commits after the
// waiting time. Clocks may jump: a report earlier than the last one counts no time, and one
// report adds at most kMaxWaitPerReport.
#pragma once

#include <cstdint>
#include <string>

#include "update/TrialRecord.h"
#include "update/TrialRules.h"

namespace zent::apply {

enum class TrialVerdict { Continue, Commit, RollBack };

class TrialSteps {
 public:
  TrialSteps(TrialRecord record, TrialRules rules) : record_(std::move(record)), rules_(rules) {}

  const TrialRecord& Record() const { return record_; }

  // The starter is about to start the program.
  TrialVerdict Start(int64_t now);
  // The program's window is on the screen.
  TrialVerdict WindowShown(int64_t now);
  // The program ended; `failed`: by a signal or with a failure code, described by `how`.
  TrialVerdict Ended(int64_t now, bool failed, const std::string& how);
  // An error of the new version seen by the starter or the program.
  TrialVerdict Error(int64_t now, const std::string& reason);
  // The starter asks whether the start under way showed its window in time: an error when it
  // has not and the window time has passed (by the record's clock; a clock set back never
  // makes it pass).
  TrialVerdict NoWindowCheck(int64_t now);
  // Whether the last event counted an error against the start under way.
  bool ErrorCounted() const { return errorCounted_; }
  // The program loaded the server's page and stayed up: good once the start under way has
  // shown its window and lasted the health time (by the record's own clock).
  TrialVerdict Good(int64_t now);
  // The server or the network cannot be reached right now.
  TrialVerdict Waiting(int64_t now);

 private:
  bool Open() const { return record_.state == TrialState::Open; }
  // Time since the last report, never negative and at most kMaxWaitPerReport.
  int64_t SinceLastReport(int64_t now) const;

  TrialRecord record_;
  TrialRules rules_;
  bool errorCounted_ = false;
};

}  // namespace zent::apply
