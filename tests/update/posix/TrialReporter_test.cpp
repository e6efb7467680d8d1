/*
 * Tests the TrialHealth verdicts one tick at a time and the TrialReporter that sends them to a
 * helper on a schedule. TrialHealth turns each server probe into an optional word. The Reporter
 * fixture replaces the helper run, the probe and the ending of the start with lambdas that record
 * what they receive, guarded by mutex_ or an atomic because the test thread reads them while the
 * reporter runs. Each reporter test first opens a trial record in the fixture's folder, or
 * deliberately does not, then polls with WaitFor until the expected words or end appear.
 */
#include "update/TrialReporter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "update/TrialRecord.h"
#include "update/UpdateTestSupport.h"

namespace zent {
namespace {

using namespace std::chrono_literals;
using namespace zent::testing;

// In the third case, three Answers ticks with no page loaded give nothing, one page error, then
// nothing again: one error per start.
TEST(TrialHealth, GoodWaitingOrOnePageErrorPerStart) {
  struct Case {
    const char* name;
    bool pageLoaded;
    std::vector<ServerProbe> probes;
    std::vector<std::string> words;  // "" for none
  };
  using enum ServerProbe;
  // The fourth case shows an Unreachable tick between two Answers reports waiting, and the Answers
  // after it gives no word.
  const Case cases[] = {
      {"page loaded", true, {Unreachable, Answers}, {"trial-good", "trial-good"}},
      {"server out of reach", false, {Unreachable, ServerError}, {"trial-waiting", "trial-waiting"}},
      {"server answers, no page", false, {Answers, Answers, Answers}, {"", "trial-page-error", ""}},
      {"an answer between waits is not yet an error", false, {Answers, Unreachable, Answers},
       {"", "trial-waiting", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrialHealth health;
    if (c.pageLoaded) health.PageLoaded();
    // The tick index goes into the failure message so a mismatch names the probe it came from.
    for (size_t i = 0; i < c.probes.size(); ++i) EXPECT_EQ(health.Tick(c.probes[i]).value_or(""), c.words[i]) << i;
  }
}

// A reporter with a fake helper: what it is told, and the start ended after a counted error.
class Reporter : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The helper path Setup hands over points at a real file, while runHelper below replaces
    // running it.
    WriteFile(folder_ + "helper", "#!/bin/sh\n");
  }
  void OpenTrial() {
    TrialRecord r;
    r.version = "7.0.0.6";
    r.previous = "7.0.0.5";
    // A false result means the record was written; without it every reporter test below has
    // nothing to report on.
    ASSERT_FALSE(WriteTrialRecord(folder_, r));
  }
  TrialReporter::Setup Setup(int answer) {
    TrialReporter::Setup s;
    s.helper = folder_ + "helper";
    s.recordFolder = folder_;
    // A 20 ms tick is short beside WaitFor's limit of 500 polls of 10 ms, so several ticks pass
    // before it gives up.
    s.tick = 20ms;
    // Every word the reporter sends is recorded and answered with the fixed answer; Setup(10) is
    // the case where the helper counts the error and the start is ended.
    s.runHelper = [this, answer](const std::string& word, std::stop_token) -> std::optional<int> {
      std::lock_guard lock(mutex_);
      words_.push_back(word);
      return answer;
    };
    s.probe = [this](const std::string& address) {
      std::lock_guard lock(mutex_);
      probed_ = address;
      return ServerProbe::Answers;
    };
    // ended_ is atomic because this sets it without mutex_ while the test reads it.
    s.endStart = [this] { ended_ = true; };
    return s;
  }
  std::vector<std::string> Words() {
    std::lock_guard lock(mutex_);
    return words_;
  }
  bool WaitFor(const std::function<bool()>& done) {
    // Checks once more after the last sleep so a success at the very end still counts.
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(10ms);
    return done();
  }

  std::string folder_, probed_;
  std::mutex mutex_;
  std::vector<std::string> words_;
  std::atomic<bool> ended_{false};
};

// No trial record exists, so even a loaded page and several ticks must send no word.
TEST_F(Reporter, WithoutAnOpenTrialNothingIsAsked) {
  {
    TrialReporter reporter(Setup(0));
    reporter.PageLoaded();
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(Words().empty());
}

TEST_F(Reporter, APageThatLoadedIsGoodEveryTick) {
  OpenTrial();
  TrialReporter reporter(Setup(0));
  reporter.PageLoaded();
  // Waiting for two words shows good is reported again on later ticks, not just once.
  EXPECT_TRUE(WaitFor([&] { return Words().size() >= 2; }));
  EXPECT_EQ(Words()[0], "trial-good");
  EXPECT_FALSE(ended_);
}

TEST_F(Reporter, APageErrorTheHelperCountedEndsTheStart) {
  OpenTrial();
  TrialReporter reporter(Setup(10));
  // No page is loaded and the probe always answers, so the one word expected is a page error,
  // which the helper's answer of 10 turns into the end of the start.
  reporter.ServerPage("http://127.0.0.1:8080/lumo7/");
  EXPECT_TRUE(WaitFor([&] { return ended_.load(); }));
  EXPECT_EQ(Words(), std::vector<std::string>{"trial-page-error"});
  std::lock_guard lock(mutex_);
  EXPECT_EQ(probed_, "http://127.0.0.1:8080/lumo7/");
}

TEST_F(Reporter, ATrialThatEndedStopsTheReports) {
  OpenTrial();
  TrialReporter reporter(Setup(0));
  reporter.PageLoaded();
  EXPECT_TRUE(WaitFor([&] { return !Words().empty(); }));
  TrialRecord r = ReadTrialRecord(folder_).record;
  r.state = TrialState::Committed;
  ASSERT_FALSE(WriteTrialRecord(folder_, r));
  // The first sleep lets a tick already under way finish before the count is taken; the second
  // shows no further word follows.
  std::this_thread::sleep_for(100ms);
  const size_t told = Words().size();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Words().size(), told);
}

}  // namespace
}  // namespace zent
