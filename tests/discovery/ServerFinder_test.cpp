/*
 * These tests drive a ServerFinder against a local Responder that plays the server, and collect
 * each callback in a Reports log that a test waits on for up to ten seconds. Most tests build the
 * answer datagram with Answer, aim the finder at the responder's loopback port, call Find, and
 * then check the found flag, the record and the error text the callback received. A second Find is
 * only issued after WaitUntilIdle, because a Find made while a search is running is ignored.
 * HoldAnswers and Release on the responder keep a search waiting while the test stops the finder,
 * issues another request or ends it.
 */
#include "discovery/ServerFinder.h"

#include <gtest/gtest.h>

#include "Responder.h"
#include "support/ReportLog.h"
#include "support/SystemErrorText.h"

namespace zent {
namespace {

using namespace std::chrono_literals;
using testing::Responder;

const uint32_t kLoopback = *platform::ParseIPv4("127.0.0.1");

std::vector<uint8_t> Answer(const char* text) {
  ReplyData rd;
  rd.MsgType = kMsgSearchAnswer;
  rd.TomcatPort = 8080;
  rd.SetUrl("lumo7/");
  rd.SetText(text);
  const auto b = rd.ToBytes();
  return {b.begin(), b.end()};
}

// Collects the reports a finder makes, so a test can wait for them.
struct Report {
  std::string tag;
  bool found;
  ReplyData rd;
  std::string error;
};
class Reports : public testing::ReportLog<Report> {
 public:
  // The callback captures this, so the Reports object must outlive any finder that may still call
  // it; the tag shows which Find produced each report.
  FoundCallback Callback(std::string tag) {
    return [this, tag](bool found, const ReplyData& rd, const std::string& error) {
      Add({tag, found, rd, error});
    };
  }
  // Returns false if fewer than n reports have arrived within ten seconds, which the tests turn
  // into an ASSERT failure.
  bool WaitFor(size_t n) { return ReportLog::WaitFor(n, 10s); }
};

// The third option is false for loopback and true only in the broadcast test across the veth link.
UdpClientOptions AimedAt(const Responder& r) { return {"127.0.0.1", r.Port(), false}; }

TEST(ServerFinder, ReportsTheAnswer) {
  Responder server(kLoopback);
  server.SetAnswers({{Answer("pos")}});
  Reports reports;
  ServerFinder finder(AimedAt(server));
  finder.Find(reports.Callback("a"));
  ASSERT_TRUE(reports.WaitFor(1));
  const auto list = reports.List();
  EXPECT_TRUE(list[0].found);
  EXPECT_EQ(list[0].rd.TomcatIp, "127.0.0.1");
  EXPECT_EQ(list[0].rd.TomcatPort, 8080);
  EXPECT_EQ(list[0].rd.Text, "pos");
  EXPECT_EQ(list[0].error, "");
  // Each search sends a 112-byte request.
  EXPECT_EQ(server.LastRequest().size(), 112u);

  // A request after a finished search starts a new one.
  ASSERT_TRUE(finder.WaitUntilIdle(10s));
  finder.Find(reports.Callback("b"));
  ASSERT_TRUE(reports.WaitFor(2));
  EXPECT_EQ(reports.List()[1].tag, "b");
  EXPECT_EQ(server.Requests(), 2);
}

TEST(ServerFinder, ARequestDuringASearchIsIgnored) {
  Responder server(kLoopback);
  server.SetAnswers({{Answer("pos")}});
  // The responder takes the request but keeps its answer until Release, so the first search is
  // still running when the second Find comes in.
  server.HoldAnswers();
  Reports reports;
  ServerFinder finder(AimedAt(server));
  finder.Find(reports.Callback("first"));
  ASSERT_TRUE(server.WaitForRequests(1));
  finder.Find(reports.Callback("second"));
  server.Release();
  ASSERT_TRUE(reports.WaitFor(1));
  ASSERT_TRUE(finder.WaitUntilIdle(10s));
  const auto list = reports.List();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].tag, "first");
  EXPECT_TRUE(list[0].found);
  EXPECT_EQ(server.Requests(), 1);  // one request, one broadcast
}

TEST(ServerFinder, StopDropsTheResult) {
  Responder server(kLoopback);
  server.SetAnswers({{Answer("pos")}});
  server.HoldAnswers();
  Reports reports;
  {
    ServerFinder finder(AimedAt(server));
    finder.Find(reports.Callback("stopped"));
    ASSERT_TRUE(server.WaitForRequests(1));
    // Stop comes before Release, so the answer reaches a search that has already been stopped and
    // must not be reported; the only report allowed is the one tagged later.
    finder.Stop();
    server.Release();  // the answer arrives after the stop
    ASSERT_TRUE(finder.WaitUntilIdle(10s));
    // Once the stopped search has wound down, requests work again.
    finder.Find(reports.Callback("later"));
    ASSERT_TRUE(reports.WaitFor(1));
  }
  const auto list = reports.List();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].tag, "later");
}

TEST(ServerFinder, NoAnswerReportsNotFound) {
  Responder server(kLoopback);  // answers nothing
  Reports reports;
  ServerFinder finder(AimedAt(server));
  finder.Find(reports.Callback("a"));
  ASSERT_TRUE(reports.WaitFor(1));
  const auto r = reports.List()[0];
  EXPECT_FALSE(r.found);
  // A search with no answer leaves MsgType at -1 and an empty error, which tells a timeout apart
  // from a socket failure.
  EXPECT_EQ(r.rd.MsgType, -1);
  EXPECT_EQ(r.error, "");
}

TEST(ServerFinder, SocketErrorsAreReportedAndTheFinderGoesOn) {
  Reports reports;
  ServerFinder finder({"127.0.0.1", 0, false});  // port 0: every send fails
  finder.Find(reports.Callback("a"));
  ASSERT_TRUE(reports.WaitFor(1));
  ASSERT_TRUE(finder.WaitUntilIdle(10s));
  finder.Find(reports.Callback("b"));
  ASSERT_TRUE(reports.WaitFor(2));
  for (const auto& r : reports.List()) {
    EXPECT_FALSE(r.found);
    // Each error must start with the finder's fixed prefix, followed by the system's own text, on
    // both the first and the repeated search.
    EXPECT_EQ(r.error.rfind("广播查找异常: ", 0), 0u) << r.error;
    EXPECT_TRUE(testing::EndsInSystemText(r.error)) << r.error;
  }
}

TEST(ServerFinder, AThrowingCallbackDoesNotEndTheFinder) {
  Responder server(kLoopback);
  server.SetAnswers({{Answer("pos")}});
  Reports reports;
  ServerFinder finder(AimedAt(server));
  // The exception escapes the callback into the finder's thread; the next Find still has to be
  // answered.
  finder.Find([](bool, const ReplyData&, const std::string&) { throw std::runtime_error("x"); });
  ASSERT_TRUE(server.WaitForRequests(1));
  ASSERT_TRUE(finder.WaitUntilIdle(10s));
  finder.Find(reports.Callback("after"));
  ASSERT_TRUE(reports.WaitFor(1));
  EXPECT_TRUE(reports.List()[0].found);
}

TEST(ServerFinder, EndingDuringASearchReportsNothing) {
  Responder server(kLoopback);
  server.SetAnswers({{Answer("pos")}});
  server.HoldAnswers();
  Reports reports;
  {
    ServerFinder finder(AimedAt(server));
    finder.Find(reports.Callback("a"));
    ASSERT_TRUE(server.WaitForRequests(1));
  }  // the destructor wakes the receive and joins the thread
  // Release happens after the finder is destroyed, so no thread is left to receive the answer and
  // the log stays empty.
  server.Release();
  EXPECT_TRUE(reports.List().empty());
}

TEST(ServerFinder, ModuleFunctions) {
  Responder server(kLoopback);
  server.SetAnswers({{Answer("pos")}});
  Reports reports;
  StartFindServer(reports.Callback("before init"));  // no finder yet: nothing happens
  StopFindServer();
  InitializeFindServer(AimedAt(server));
  StartFindServer(reports.Callback("a"));
  ASSERT_TRUE(reports.WaitFor(1));
  // After FinalizeFindServer, StartFindServer does nothing, just as it did before
  // InitializeFindServer.
  FinalizeFindServer();
  StartFindServer(reports.Callback("after end"));
  const auto list = reports.List();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].tag, "a");
}

// The real search: a broadcast to 255.255.255.255 from this namespace, answered by a server
// on the far side of the veth pair.
TEST(ServerFinder, BroadcastAcrossTheLink) {
  std::unique_ptr<Responder> fast;
  const bool there = testing::RunInPeerNetns([&] {
    fast = std::make_unique<Responder>(0, std::vector<uint32_t>{}, 0);
  });
  // RunInPeerNetns returns false outside the veth namespace set-up, and the test skips there.
  if (!there) GTEST_SKIP() << "runs only inside scripts/netns.sh";
  fast->SetAnswers({{Answer("fast")}});
  Reports reports;
  ServerFinder finder({"255.255.255.255", fast->Port(), true});
  finder.Find(reports.Callback("a"));
  ASSERT_TRUE(reports.WaitFor(1));
  const auto r = reports.List()[0];
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.rd.TomcatIp, "10.77.0.1");
  EXPECT_EQ(r.rd.Text, "fast");
}

}  // namespace
}  // namespace zent
