/*
 * Tests the network watch in three layers: parsing "host[:port]" text into an endpoint, reading
 * the watched targets from a config file, and the running watch's log lines and
 * server-reachability callbacks. The fixture gives each test its own empty folder named after the
 * test, and log files go under its Logs folder through InitFileLog. The running watch is driven by
 * opening and closing loopback listeners. Its passes run apart from the test, so results are
 * polled from the log with WaitLines rather than read at once.
 */
#include "netcheck/NetCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/LoopbackListener.h"
#include "support/ReportLog.h"
#include "common/FileLog.h"

namespace zent {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Listener = testing::LoopbackListener;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A fresh folder per test under the build's test folder.
class NetCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(ZENT_TEST_TMP_DIR) / "netcheck" / info->name();
    // Removing first means files left by an earlier run of the same test cannot turn up in
    // NetCheckLines.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // Runs after every test, whether or not it started the watch; each later test calls
  // StartNetCheck again and expects its own log lines.
  void TearDown() override { FinalizeNetCheck(); }

  std::string WriteFile(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    // Binary mode keeps "\n" as written, so the parser sees the same bytes on every platform.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }

  // The entries of every "NetCheck" log below the test's log root, without their stamps.
  std::vector<std::string> NetCheckLines() {
    std::vector<std::string> lines;
    if (!fs::exists(dir_ / "Logs")) return lines;
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "Logs")) {
      if (e.path().filename() != "NetCheck.log") continue;
      std::ifstream in(e.path());
      for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // entries end in CR LF
        // For a line shaped "[a] [b] text" this finds the "] " after the first ']', so text starts
        // two characters later; if there is no ']' at all, npos + 1 wraps to 0 and the search
        // starts at the line's beginning.
        const size_t text = line.find("] ", line.find(']') + 1);
        // Only lines holding " - " count, which keeps the "host:port - address - state" entries
        // and drops any other output.
        if (line.find(" - ") != std::string::npos && text != std::string::npos) lines.push_back(line.substr(text + 2));
      }
    }
    return lines;
  }

  // Waits until the log holds `n` state lines; false after a generous guard time.
  bool WaitLines(size_t n) {
    // Polls every 50 ms and gives up after 20 s, so a missing line fails the test instead of
    // hanging it.
    for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
      if (NetCheckLines().size() >= n) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  fs::path dir_;
};

// A missing port means 80; a port must be digits only, within 1..65535; an empty host, a space in
// the host, or a bare "::1" is refused.
TEST(ParseNetCheckEndpointTest, HostWithOptionalPort) {
  struct Case {
    const char* text;
    std::optional<NetCheckEndpoint> want;
  } cases[] = {
      {"www.example.com", NetCheckEndpoint{"www.example.com", 80}},
      {"10.77.0.1:8080", NetCheckEndpoint{"10.77.0.1", 8080}},
      {"host:65535", NetCheckEndpoint{"host", 65535}},
      {"", std::nullopt},
      {":80", std::nullopt},
      {"host:", std::nullopt},
      {"host:0", std::nullopt},
      {"host:65536", std::nullopt},
      {"host:80x", std::nullopt},
      {"host:-1", std::nullopt},
      {"a b:80", std::nullopt},
      {"::1", std::nullopt},
  };
  // Streaming the input text names the failing case in the message.
  for (const auto& c : cases) EXPECT_EQ(ParseNetCheckEndpoint(c.text), c.want) << c.text;
}

TEST_F(NetCheckTest, RunOptionsChangeTheWatchedEndpoints) {
  const NetCheckTargets defaults;
  EXPECT_TRUE(defaults.publicSite && defaults.cloudApi);

  // A config file that does not exist leaves both targets at their defaults.
  const auto missing = ReadNetCheckTargets((dir_ / "none.cnfg").string());
  EXPECT_EQ(missing.publicSite, defaults.publicSite);
  EXPECT_EQ(missing.cloudApi, defaults.cloudApi);

  // Other sections are ignored, and an empty CloudApi value switches that target off rather than
  // keeping the default.
  const auto set = ReadNetCheckTargets(
      WriteFile("a.cnfg", "[Cnfg]\nFullScreenOnRun=1\n[NetCheck]\nPublicSite=10.77.0.1:8080\nCloudApi=\n"));
  EXPECT_EQ(set.publicSite, (NetCheckEndpoint{"10.77.0.1", 8080}));
  EXPECT_EQ(set.cloudApi, std::nullopt);

  // Section and key names match in any letter case; an unparsable value keeps the default, while a
  // host without a port gets 80.
  const auto bad = ReadNetCheckTargets(WriteFile("b.cnfg", "[netcheck]\npublicsite=x:99999\ncloudapi=api.local\n"));
  EXPECT_EQ(bad.publicSite, defaults.publicSite);
  EXPECT_EQ(bad.cloudApi, (NetCheckEndpoint{"api.local", 80}));
}

TEST_F(NetCheckTest, LogsEachEndpointOnceAndFollowsTheServer) {
  InitFileLog((dir_ / "Logs").string());
  Listener site, first, second;
  ASSERT_TRUE(site.Open());
  ASSERT_TRUE(first.Open());
  ASSERT_TRUE(second.Open());
  const auto line = [](const char* host, const Listener& l, const char* state) {
    return std::string(host) + ":" + std::to_string(l.Port()) + " - 127.0.0.1 - " + state;
  };

  // A server set before the start joins the watch with it.
  SetNetCheckServer("LocalHost", first.Port());
  NetCheckTargets targets;
  targets.publicSite = NetCheckEndpoint{"127.0.0.1", site.Port()};
  // Only the site and the server are watched, so exactly two first-pass lines are expected.
  targets.cloudApi.reset();
  StartNetCheck(targets);
  StartNetCheck(targets);  // once per process
  ASSERT_TRUE(WaitLines(2));
  std::this_thread::sleep_for(2500ms);  // another pass: nothing changed, nothing logged
  EXPECT_THAT(NetCheckLines(),
              ElementsAre(line("127.0.0.1", site, "正常"), line("LocalHost", first, "正常")));

  // The same server in another letter case is no change; a new one replaces the old.
  SetNetCheckServer("localhost", first.Port());
  SetNetCheckServer("127.0.0.1", second.Port());
  ASSERT_TRUE(WaitLines(3));
  first.Close();  // no longer watched
  std::this_thread::sleep_for(2500ms);
  EXPECT_THAT(NetCheckLines(), ElementsAre(line("127.0.0.1", site, "正常"), line("LocalHost", first, "正常"),
                                           line("127.0.0.1", second, "正常")));

  // Closing a still-watched endpoint gives its fourth line, carrying the unreachable text.
  site.Close();
  ASSERT_TRUE(WaitLines(4));
  EXPECT_EQ(NetCheckLines().back(), line("127.0.0.1", site, "无法连接"));
}

// The window hears only of the server's port, and nothing once it has let go.
TEST_F(NetCheckTest, TheServerListenerHearsTheServersPortChangesUntilItIsForgotten) {
  InitFileLog((dir_ / "Logs").string());
  Listener site, server;
  ASSERT_TRUE(site.Open());
  ASSERT_TRUE(server.Open());
  testing::ReportLog<bool> heard;
  // The listener receives only true/false for the server endpoint; the site's changes never reach
  // it.
  SetNetCheckServerListener([&heard](bool reachable) { heard.Add(reachable); });
  SetNetCheckServer("127.0.0.1", server.Port());
  NetCheckTargets targets;
  targets.publicSite = NetCheckEndpoint{"127.0.0.1", site.Port()};
  targets.cloudApi.reset();
  StartNetCheck(targets);
  ASSERT_TRUE(heard.WaitFor(1));
  server.Close();
  ASSERT_TRUE(heard.WaitFor(2));
  EXPECT_THAT(heard.List(), ElementsAre(true, false));
  site.Close();  // not the server: not heard
  ASSERT_TRUE(WaitLines(3));
  // An empty function clears the listener, so the server's later change is logged but not heard.
  SetNetCheckServerListener({});
  ASSERT_TRUE(server.Open());
  ASSERT_TRUE(WaitLines(4));
  EXPECT_THAT(heard.List(), ElementsAre(true, false));
}

}  // namespace
}  // namespace zent
