/*
 * Tests RunLadder, which walks Link, Address, Gateway, Server, Port, Http and Page in order with
 * injected probes and returns one result per step. It also tests MachineLadderProbes, the real
 * probes. FakeMachine answers each probe from fields a case sets and counts gateway queries. The
 * fixture tests run the real probes against loopback peers and check that each returns within its
 * time bound, or soon after a stop request.
 */
#include "diagnosis/NetworkLadder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/Net.h"
#include "support/HttpTestServer.h"
#include "support/LoopbackListener.h"
#include "support/NetNamespace.h"
#include "support/StalledPort.h"

namespace zent {
namespace {

using namespace std::chrono_literals;

uint32_t Ip(const char* text) { return *platform::ParseIPv4(text); }
uint32_t Mask24() { return Ip("255.255.255.0"); }

// A machine with a wired interface "eth0" at 192.168.1.20/24 (its link as given), loopback, a
// gateway at 192.168.1.1, and a server whose answers the case sets.
struct FakeMachine {
  bool link = true;
  std::string address = "192.168.1.20";
  std::optional<std::string> gateway = "192.168.1.1";
  bool gatewayAnswers = true;
  std::map<std::string, std::string> names = {{"pos-server", "192.168.1.5"}, {"cloud", "10.9.9.9"}};
  bool portAccepts = true;
  int httpStatus = 200;
  int gatewayAsked = 0;
  int64_t clock = 0;

  LadderProbes Probes() {
    LadderProbes p;
    p.facts = [this] {
      NetworkFacts f;
      f.adapters = {{"lo", {}, false, true}, {"eth0", {1, 2, 3, 4, 5, 6}, true, link}};
      f.addresses = {{"lo", Ip("127.0.0.1"), Ip("255.0.0.0")}};
      // An empty address leaves eth0 with no IPv4 entry at all, which the "no address" case relies
      // on.
      if (!address.empty()) f.addresses.push_back({"eth0", Ip(address.c_str()), Mask24()});
      if (gateway) f.gateway = Ip(gateway->c_str());
      return f;
    };
    p.gatewayAnswers = [this](uint32_t, std::stop_token) {
      ++gatewayAsked;
      return gatewayAnswers;
    };
    p.resolve = [this](const std::string& host, std::stop_token) -> std::optional<uint32_t> {
      if (auto ip = platform::ParseIPv4(host)) return ip;
      const auto it = names.find(host);
      if (it == names.end()) return std::nullopt;
      return Ip(it->second.c_str());
    };
    p.portAccepts = [this](uint32_t, uint16_t, std::stop_token) { return portAccepts; };
    p.httpStatus = [this](const std::string&, std::stop_token) { return httpStatus; };
    // Each read moves the clock 10 ms forward, so any step timed between two reads gets a positive
    // millis.
    p.nowMillis = [this] { return clock += 10; };
    return p;
  }
};

// One letter per step in ladder order (P passed, F failed, S skipped, - not run), so "PPSPF--"
// means Gateway was skipped and Port failed.
std::string Outcomes(const std::vector<StepResult>& results) {
  std::string text;
  for (const auto& r : results) {
    text += r.outcome == StepOutcome::Passed    ? "P"
            : r.outcome == StepOutcome::Failed  ? "F"
            : r.outcome == StepOutcome::Skipped ? "S"
                                                : "-";
  }
  return text;
}

LadderTarget Target(const std::string& host, const std::string& page = "") {
  return {host, 8080, page.empty() ? "http://" + host + ":8080/lumo7/" : page};
}

// Link, Address, Gateway, Server, Port, Http, Page: what each machine gives.
TEST(NetworkLadder, StepsThatApplyRunInOrderAndTheFirstFailureEndsTheRun) {
  const struct {
    const char* name;
    void (*set)(FakeMachine&);
    std::string host;
    const char* outcomes;
    Fault fault;
  } cases[] = {
      {"all well: the page is only not shown yet", [](FakeMachine&) {}, "cloud", "PPPPPPF", Fault::PageFailed},
      {"cable out", [](FakeMachine& m) { m.link = false; }, "pos-server", "F------", Fault::CableUnplugged},
      {"no address", [](FakeMachine& m) { m.address.clear(); }, "pos-server", "PF-----", Fault::NoAddress},
      {"only a link-local address", [](FakeMachine& m) { m.address = "169.254.7.7"; }, "pos-server", "PF-----",
       Fault::NoAddress},
      {"a server on this network needs no gateway", [](FakeMachine& m) { m.gatewayAnswers = false; }, "pos-server",
       "PPSPPPF", Fault::PageFailed},
      {"a server elsewhere behind a silent gateway", [](FakeMachine& m) { m.gatewayAnswers = false; }, "cloud",
       "PPF----", Fault::GatewaySilent},
      {"a server elsewhere and no gateway", [](FakeMachine& m) { m.gateway.reset(); }, "cloud", "PPF----",
       Fault::GatewaySilent},
      {"no server known and no gateway: not the gateway's fault", [](FakeMachine& m) { m.gateway.reset(); }, "",
       "PPSF---", Fault::NoServerFound},
      {"no server known yet", [](FakeMachine&) {}, "", "PPPF---", Fault::NoServerFound},
      {"a name that does not resolve", [](FakeMachine&) {}, "nowhere", "PPPF---", Fault::NoServerFound},
      {"port closed", [](FakeMachine& m) { m.portAccepts = false; }, "pos-server", "PPSPF--", Fault::PortClosed},
      {"no HTTP answer", [](FakeMachine& m) { m.httpStatus = 0; }, "pos-server", "PPSPPF-", Fault::NoHttpAnswer},
      {"HTTP 500", [](FakeMachine& m) { m.httpStatus = 500; }, "pos-server", "PPSPPF-", Fault::ServerError},
      {"HTTP 404", [](FakeMachine& m) { m.httpStatus = 404; }, "pos-server", "PPSPPF-", Fault::PageMissing},
      {"a redirect is an answer", [](FakeMachine& m) { m.httpStatus = 302; }, "pos-server", "PPSPPPF",
       Fault::PageFailed},
      {"a server on this machine needs no network", [](FakeMachine& m) { m.link = false; }, "127.0.0.1", "SSSPPPF",
       Fault::PageFailed},
      {"localhost, port closed", [](FakeMachine& m) { m.portAccepts = false; m.address.clear(); }, "localhost",
       "SSSPF--", Fault::PortClosed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine machine;
    c.set(machine);
    // Set after c.set, so localhost resolves to loopback in every case.
    machine.names["localhost"] = "127.0.0.1";
    // A default stop token can never be requested, so the run goes as far as its steps allow.
    const auto results = RunLadder(Target(c.host), machine.Probes(), {});
    EXPECT_EQ(Outcomes(results), c.outcomes);
    EXPECT_EQ(Diagnose(results).fault, c.fault);
  }
}

TEST(NetworkLadder, ResultsCarryTheStatusTheTimesAndWhatWasTried) {
  FakeMachine machine;
  machine.httpStatus = 503;
  const auto results = RunLadder(Target("cloud"), machine.Probes(), {});
  const StepResult& http = results[static_cast<size_t>(LadderStep::Http)];
  EXPECT_EQ(http.httpStatus, 503);
  EXPECT_EQ(http.detail, "HTTP 503");
  // Detail texts record what was tried: the gateway's address and the server name with the address
  // it resolved to.
  EXPECT_EQ(results[static_cast<size_t>(LadderStep::Gateway)].detail, "gateway 192.168.1.1 answers");
  EXPECT_EQ(results[static_cast<size_t>(LadderStep::Server)].detail, "cloud is 10.9.9.9");
  // Link through Http each record a positive millis from the clock's 10 ms steps.
  for (size_t i = 0; i <= static_cast<size_t>(LadderStep::Http); ++i) EXPECT_GT(results[i].millis, 0) << i;
  // The gateway is asked exactly once in a run.
  EXPECT_EQ(machine.gatewayAsked, 1);

  // A page whose own load was answered is not fetched again by the ladder.
  LadderTarget arriving = Target("cloud");
  arriving.pageArriving = true;
  machine.httpStatus = -1;  // would fail the step if it were asked
  // With pageArriving set, Http must pass without calling httpStatus, since the -1 status would
  // fail the step.
  EXPECT_EQ(Outcomes(RunLadder(arriving, machine.Probes(), {})), "PPPPPPF");

  // An https page is not asked over plain HTTP.
  const auto https = RunLadder(Target("cloud", "https://cloud/lumo7/"), machine.Probes(), {});
  // An https page leaves Http skipped; Page still fails.
  EXPECT_EQ(Outcomes(https), "PPPPPSF");
}

TEST(NetworkLadder, AStopRequestLeavesTheRestNotRun) {
  FakeMachine machine;
  std::stop_source stop;
  LadderProbes probes = machine.Probes();
  probes.portAccepts = [&stop](uint32_t, uint16_t, std::stop_token) {
    // The port probe requests the stop itself and answers open, so Port counts as passed and Http
    // and Page are not run.
    stop.request_stop();
    return true;
  };
  EXPECT_EQ(Outcomes(RunLadder(Target("pos-server"), probes, stop.get_token())), "PPSP---");
}

// The machine's own probes against real peers on the loopback: each ends within its bound.
class MachineProbes : public ::testing::Test {
 protected:
  LadderProbes probes_ = MachineLadderProbes();

  // Runs f, stores the elapsed time in `took` and returns f's result, so a check can assert on
  // both.
  template <typename F>
  auto Timed(F&& f, std::chrono::milliseconds& took) {
    const auto begin = std::chrono::steady_clock::now();
    auto result = f();
    took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    return result;
  }
};

TEST_F(MachineProbes, HttpStatusIsTheStatusLinesCodeAndEndsWithinItsBound) {
  testing::HttpTestServer server;
  server.server().Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/html"); });
  server.server().Get("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  server.server().Get("/huge-headers", [](const httplib::Request&, httplib::Response& res) {
    // 400 headers of 8000 bytes each, about 3.2 MB in all.
    for (int i = 0; i < 400; ++i) res.set_header("X-Filler-" + std::to_string(i), std::string(8000, 'x'));
  });
  ASSERT_GT(server.Start(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  std::chrono::milliseconds took{};
  EXPECT_EQ(probes_.httpStatus(base + "/ok", {}), 200);
  EXPECT_EQ(probes_.httpStatus(base + "/broken", {}), 500);
  EXPECT_EQ(probes_.httpStatus(base + "/missing", {}), 404);
  // Three megabytes of headers: whatever the answer, the probe ends in time.
  Timed([&] { return probes_.httpStatus(base + "/huge-headers", {}); }, took);
  EXPECT_LT(took, 7s);

  // A server that accepts and never answers: no status, within the 5 s deadline.
  testing::LoopbackListener silent;
  ASSERT_TRUE(silent.Open());
  // The listener accepts but never answers, so the status is 0. The 4 to 7 s window brackets the
  // probe's 5 s deadline.
  EXPECT_EQ(Timed([&] { return probes_.httpStatus("http://127.0.0.1:" + std::to_string(silent.Port()) + "/", {}); },
                  took),
            0);
  EXPECT_LT(took, 7s);
  EXPECT_GE(took, 4s);

  // A stop ends the wait at once.
  std::stop_source stop;
  // Requests the stop after 200 ms; httpStatus must then return 0 within 2 s, well before its
  // deadline.
  std::jthread stopper([&stop] {
    std::this_thread::sleep_for(200ms);
    stop.request_stop();
  });
  EXPECT_EQ(Timed([&] { return probes_.httpStatus("http://127.0.0.1:" + std::to_string(silent.Port()) + "/",
                                                  stop.get_token()); },
                  took),
            0);
  EXPECT_LT(took, 2s);
}

TEST_F(MachineProbes, APortThatDropsConnectionsIsClosedWithinThreeSeconds) {
  testing::StalledPort stalled;
  ASSERT_NE(stalled.port, 0);
  testing::LoopbackListener open;
  ASSERT_TRUE(open.Open());
  std::chrono::milliseconds took{};
  // The port that drops connections must report false within 4.5 s, while a listener that accepts
  // must report true.
  EXPECT_FALSE(Timed([&] { return probes_.portAccepts(Ip("127.0.0.1"), stalled.port, {}); }, took));
  EXPECT_LT(took, 4500ms);
  EXPECT_TRUE(probes_.portAccepts(Ip("127.0.0.1"), open.Port(), {}));
}

TEST_F(MachineProbes, TheNamespacesGatewayAnswersAndAnAddressNobodyHoldsDoesNot) {
  if (!testing::InPrivateNetns()) GTEST_SKIP() << "needs the private namespace of scripts/netns.sh";
  const NetworkFacts facts = probes_.facts();
  ASSERT_TRUE(facts.gateway.has_value());
  EXPECT_EQ(platform::IPv4Text(*facts.gateway), "10.77.0.1");
  EXPECT_TRUE(probes_.gatewayAnswers(*facts.gateway, {}));
  EXPECT_FALSE(probes_.gatewayAnswers(Ip("10.77.0.99"), {}));
  // The interface holding our end of the link (named by a GUID on Windows) has its link.
  std::string ours;
  // The interface is found by the address it holds, because its name differs by platform; its
  // adapter must then have its link up.
  for (const auto& a : facts.addresses) {
    if (platform::IPv4Text(a.address) == "10.77.0.2") ours = a.interfaceName;
  }
  ASSERT_FALSE(ours.empty());
  bool up = false;
  for (const auto& a : facts.adapters) up |= a.name == ours && a.linkUp;
  EXPECT_TRUE(up) << ours;
}

}  // namespace
}  // namespace zent
