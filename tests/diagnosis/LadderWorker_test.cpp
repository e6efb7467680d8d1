/*
 * Tests LadderWorker, which runs the ladder on a thread of its own with the given probes and
 * passes each finished run to a report callback. The fake Machine fails every run at Port. Its
 * `hold` flag blocks the port probe until a stop, and its `address` flag changes the eth0 address.
 * The checks cover when runs happen, the waits between them, and what ends a run under way.
 */
#include "diagnosis/LadderWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/Net.h"
#include "support/ReportLog.h"

namespace zent {
namespace {

using namespace std::chrono_literals;

struct Run {
  std::string host;
  std::chrono::seconds nextIn;
  Fault fault;
  std::string address, mac;
};

// A machine whose port step the test can hold (until a stop) and whose network it can change.
class Machine {
 public:
  LadderProbes Probes() {
    LadderProbes p;
    p.facts = [this] {
      NetworkFacts f;
      f.adapters = {{"eth0", {0, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, true, true}};
      f.addresses = {{"eth0", *platform::ParseIPv4(address.load() ? "192.168.1.20" : "192.168.1.21"),
                      *platform::ParseIPv4("255.255.255.0")}};
      return f;
    };
    p.gatewayAnswers = [](uint32_t, std::stop_token) { return true; };
    p.resolve = [](const std::string&, std::stop_token) { return platform::ParseIPv4("192.168.1.5"); };
    p.portAccepts = [this](uint32_t, uint16_t, std::stop_token stop) {
      if (hold) {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        // The predicate is never true, so this wait ends only when the stop token is requested.
        cv.wait(lock, stop, [] { return false; });
      }
      return false;
    };
    p.httpStatus = [](const std::string&, std::stop_token) { return 200; };
    p.nowMillis = [] { return int64_t{0}; };
    return p;
  }
  std::atomic<bool> hold{false};
  std::atomic<bool> address{true};
};

class Reports : public testing::ReportLog<Run> {
 public:
  LadderWorker::Report Callback() {
    return [this](const LadderRun& run) {
      Add({run.results[static_cast<size_t>(LadderStep::Server)].detail, run.nextIn, Diagnose(run.results).fault,
           run.address, run.mac});
    };
  }
};

LadderTarget Target(const std::string& host) { return {host, 8080, "http://" + host + ":8080/"}; }

TEST(LadderWorker, RunsOnlyWhileAskedBacksOffAndRunsAtOnceOnTryNowOrANetworkChange) {
  Machine machine;
  Reports reports;
  LadderWorker worker(machine.Probes(), reports.Callback());
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(reports.List().size(), 0u) << "idle: nothing runs";

  worker.Diagnose(Target("pos-server"));
  ASSERT_TRUE(reports.WaitFor(1, 5s));
  EXPECT_EQ(reports.List()[0].fault, Fault::PortClosed);
  EXPECT_EQ(reports.List()[0].nextIn, 2s);
  EXPECT_EQ(reports.List()[0].address, "192.168.1.20");
  EXPECT_EQ(reports.List()[0].mac, "00-1A-2B-3C-4D-5E");
  ASSERT_TRUE(reports.WaitFor(2, 5s));
  EXPECT_EQ(reports.List()[1].nextIn, 4s);

  // Within the four seconds' wait: the button runs it at once.
  const auto asked = std::chrono::steady_clock::now();
  worker.TryNow();
  ASSERT_TRUE(reports.WaitFor(3, 5s));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1500ms);
  // The third wait is 5 s rather than 8, because PortClosed has its back-off capped at 5 s.
  EXPECT_EQ(reports.List()[2].nextIn, 5s);

  // An address change: at once, and from two seconds again.
  machine.address = false;
  // No call tells the worker of the change: it sees the new address through the facts probe, runs
  // within 3 s, and the wait falls back to 2 s.
  ASSERT_TRUE(reports.WaitFor(4, 3s));
  EXPECT_EQ(reports.List()[3].nextIn, 2s);

  worker.Idle();
  const size_t seen = reports.List().size();
  // 2.5 s is longer than the 2 s first wait, so a run would show up here if Idle had not ended the
  // schedule.
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(reports.List().size(), seen) << "idle again: no more runs";

  worker.Diagnose(Target("pos-server"));
  ASSERT_TRUE(reports.WaitFor(seen + 1, 5s));
  EXPECT_EQ(reports.List()[seen].nextIn, 2s) << "a new diagnosis starts the back-off over";
}

TEST(LadderWorker, ANewTargetOrIdleEndsTheRunUnderWayAndSoDoesTheEnd) {
  Machine machine;
  machine.hold = true;
  Reports reports;
  auto worker = std::make_unique<LadderWorker>(machine.Probes(), reports.Callback());
  worker->Diagnose(Target("old-server"));
  std::this_thread::sleep_for(200ms);
  machine.hold = false;
  // The old target's port probe is still blocked; the new Diagnose must stop it, and only the new
  // target's run is reported.
  worker->Diagnose(Target("new-server"));
  ASSERT_TRUE(reports.WaitFor(1, 5s));
  EXPECT_EQ(reports.List()[0].host, "new-server is 192.168.1.5") << "the old target's run is never reported";

  // Ends while a probe waits: the end does not wait for a time-out.
  machine.hold = true;
  worker->TryNow();
  std::this_thread::sleep_for(200ms);
  const auto ending = std::chrono::steady_clock::now();
  // Destroying the worker while the held probe waits must return within 1 s, and no second report
  // may arrive.
  worker.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - ending, 1s);
  EXPECT_EQ(reports.List().size(), 1u);
}

}  // namespace
}  // namespace zent
