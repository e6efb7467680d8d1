// The restart thread: its steps in order with scripted outcomes, the page told exactly once
// and only after success, one reset at a time, a stop that ends it at once, and one real
// restart of the stand-in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/DeviceMgrTestSupport.h"
#include "devices/ResetDeviceMgrThread.h"
#include "platform/Registry.h"

namespace zent {
namespace {

using namespace std::chrono_literals;

// A scripted device manager: `present` says whether a look finds it; kill and start change it
// as asked.
struct Script {
  // Guards every field below except notified, which is atomic because the page notice runs on the
  // reset's own thread.
  std::mutex mutex;
  bool present = true;
  bool dies = true;       // a kill removes it
  bool startWorks = true;
  bool portAnswers = true;
  std::string pidText = "4242";
  std::vector<std::string> calls;
  std::atomic<int> notified{0};

  void Note(const std::string& call) {
    std::lock_guard lock(mutex);
    calls.push_back(call);
  }

  // The closures capture this, so the Script must outlive any DeviceMgrReset given these steps; 20
  // polls of 5 ms give the old instance about 100 ms to go.
  ResetDeviceMgrSteps Steps() {
    ResetDeviceMgrSteps s;
    s.pollPause = 5ms;
    s.polls = 20;
    s.findRunning = [this]() -> std::optional<ListedProcess> {
      std::lock_guard lock(mutex);
      if (!present) return std::nullopt;
      return ListedProcess{"/opt/dm/DeviceManager.exe", pidText};
    };
    // Note runs before the lock is taken because Note locks the same non-recursive mutex itself.
    s.kill = [this](uint32_t pid) {
      Note("kill " + std::to_string(pid));
      std::lock_guard lock(mutex);
      if (dies) present = false;
    };
    s.start = [this](const std::string& path) {
      Note("start " + path);
      std::lock_guard lock(mutex);
      if (startWorks) present = true;
      return startWorks;
    };
    // The stop token is ignored: the scripted port answers at once.
    s.waitPort = [this](std::stop_token) {
      Note("port");
      return portAnswers;
    };
    return s;
  }

  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

// An ASSERT here only leaves this helper; the caller's later checks still run.
void RunToEnd(Script& script) {
  DeviceMgrReset reset([&] { ++script.notified; }, script.Steps());
  ASSERT_TRUE(reset.StartDeviceMgrReset());
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (reset.Running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  ASSERT_FALSE(reset.Running());
}

TEST(ResetDeviceMgrThreadTest, KillsWaitsRestartsProbesAndTellsThePageOnce) {
  Script s;
  RunToEnd(s);
  EXPECT_EQ(s.Calls(), (std::vector<std::string>{"kill 4242", "start /opt/dm/DeviceManager.exe", "port"}));
  EXPECT_EQ(s.notified, 1);
}

TEST(ResetDeviceMgrThreadTest, FailuresEndTheResetWithoutTellingThePage) {
  struct Case {
    const char* what;
    void (*setup)(Script&);
    std::vector<std::string> calls;
  };
  // With pidText "12x" no step is called at all, so the reset ends before any kill.
  const Case cases[] = {
      {"nothing running: started from the registry",
       [](Script& s) { s.present = false; }, {"start ", "port"}},
      {"the old instance never goes", [](Script& s) { s.dies = false; }, {"kill 4242"}},
      {"the start fails", [](Script& s) { s.startWorks = false; }, {"kill 4242", "start /opt/dm/DeviceManager.exe"}},
      {"the port stays shut", [](Script& s) { s.portAnswers = false; },
       {"kill 4242", "start /opt/dm/DeviceManager.exe", "port"}},
      {"no process id", [](Script& s) { s.pidText = "12x"; }, {}},
  };
  for (const auto& c : cases) {
    Script s;
    c.setup(s);
    RunToEnd(s);
    EXPECT_EQ(s.Calls(), c.calls) << c.what;
    // Only the case where nothing runs has exactly the two calls "start " (an empty path) and
    // "port", and its port answers, so it alone is told; "the port stays shut" has three calls and
    // is not.
    const bool told = c.calls.size() == 2 && c.calls[0] == "start ";
    EXPECT_EQ(s.notified, told ? 1 : 0) << c.what;
  }
}

TEST(ResetDeviceMgrThreadTest, OneResetAtATimeAndAStopEndsItAtOnce) {
  Script s;
  s.dies = false;
  ResetDeviceMgrSteps steps = s.Steps();
  // The old instance never dies, so the reset stays in its poll loop: 1501 × 200 ms ≈ 300 s unless
  // destroying it stops it.
  steps.polls = 1501;
  steps.pollPause = 200ms;  // about 300 s of polls unless stopped
  auto reset = std::make_unique<DeviceMgrReset>([&] { ++s.notified; }, steps);
  ASSERT_TRUE(reset->StartDeviceMgrReset());
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(reset->StartDeviceMgrReset()) << "a second reset while one runs";
  EXPECT_TRUE(reset->Running());
  const auto t0 = std::chrono::steady_clock::now();
  // Destroying the reset while it polls must return within 1 s, leaving only the kill recorded and
  // no notice.
  reset.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  EXPECT_EQ(s.Calls(), std::vector<std::string>{"kill 4242"});
  EXPECT_EQ(s.notified, 0);
}

// The same object is reused; each round's start is accepted only because the previous round ended,
// and notified counts one per round.
TEST(ResetDeviceMgrThreadTest, ALaterResetStartsAfterTheLastOneEnded) {
  Script s;
  DeviceMgrReset reset([&] { ++s.notified; }, s.Steps());
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(reset.StartDeviceMgrReset()) << round;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (reset.Running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(s.notified, round);
  }
}

class RealResetTest : public DeviceMgrFixture {};

TEST_F(RealResetTest, RestartsTheRunningStandinAndTellsThePage) {
  const auto dir = InstallStandin("real", true);
  Register(platform::RegRoot::LocalMachine, dir.string() + "/");
  ASSERT_TRUE(EnsureDeviceMgrStarted());
  std::optional<ListedProcess> first;
  // The assignment inside the condition keeps the first instance's entry for the comparison after
  // the restart.
  ASSERT_TRUE(WaitUntil([&] { return (first = FindRunningDeviceMgr()).has_value() && Starts() == 1; }, 10s));

  std::atomic<int> notified{0};
  DeviceMgrReset reset([&] { ++notified; });
  ASSERT_TRUE(reset.StartDeviceMgrReset());
  ASSERT_TRUE(WaitUntil([&] { return !reset.Running(); }, 60s));
  EXPECT_EQ(notified, 1);
  const auto second = FindRunningDeviceMgr();
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second->processId, first->processId);
  EXPECT_EQ(second->exePath, first->exePath);
  EXPECT_EQ(Starts(), 2);
}

}  // namespace
}  // namespace zent
