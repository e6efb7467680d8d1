/*
 * Tests the text form of the trial record. FormatTrialRecord and ParseTrialRecord must give back
 * every field unchanged, and the parser must report the first problem it finds in damaged text
 * through its out parameter.
 */
#include "update/TrialRecord.h"

#include <gtest/gtest.h>

namespace zent {
namespace {

TEST(TrialRecordText, ReadsBackWhatItWritesAndRefusesWhatIsNotARecord) {
  TrialRecord r;
  r.state = TrialState::RolledBack;
  r.version = "7.0.0.6";
  r.previous = "7.0.0.5";
  r.attempts = 3;
  r.errors = 2;
  r.refunds = 1;
  r.started = 1765600000;
  r.waitingSeconds = 7200;
  r.reason = "exit code 1\nforged=line";  // one line, whatever it was given
  std::string problem;
  // The same problem string is reused below, so each parse overwrites whatever the previous one
  // reported.
  const std::string text = FormatTrialRecord(r);
  const TrialRecord back = ParseTrialRecord(text, problem);
  EXPECT_EQ(problem, "");
  // The formatter flattens the newline in reason to a space, so the expected record is changed to
  // match before the comparison.
  r.reason = "exit code 1 forged=line";
  EXPECT_EQ(back, r);

  // Each input is paired with the exact problem text the parser must report. The order of the
  // checks is visible here: the format line comes first, then the state, then versions and
  // numbers; a negative started value counts as no number.
  const std::pair<std::string, const char*> bad[] = {
      {"", "no format line"},
      {text.substr(0, text.size() - 5), "its last line is cut off"},
      {"format=2\n", "format 2, this helper reads format 1"},
      {"format=1\nstate=maybe\n", "no known state"},
      {"format=1\nstate=trial\nversion=7.x\nprevious=7.0.0.5\n", "no version version"},
      {"format=1\nstate=trial\nversion=7.0.0.6\nprevious=7.0.0.5\nstarted=-1\nwaiting-seconds=0\n",
       "no number for started"},
      {"format=1\nno equals sign\n", "a line without \"=\""},
  };
  for (const auto& [input, says] : bad) {
    SCOPED_TRACE(input);
    ParseTrialRecord(input, problem);
    EXPECT_EQ(problem, says);
  }
}

}  // namespace
}  // namespace zent
