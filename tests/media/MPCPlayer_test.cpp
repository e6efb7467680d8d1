// The player's control against a stand-in player (a script that records its arguments and
// then sleeps) and a scripted desktop: the settings file, the arguments, one player at a
// time, the failure texts, the window wait; and the shipped adapter against a stand-in mpv.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/ProfileFile.h"
#include "media/AdPlayback.h"
#include "media/MPCPlayer.h"
#include "platform/Process.h"

namespace zent {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that does not exist yet gives an empty string, which the callers of WaitUntil treat as
// not ready.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A process counts as alive only while its executable path can still be read.
bool Alive(uint32_t pid) {
  const auto exe = platform::ProcessExePath(pid);
  return exe.has_value();
}

// Polls every 10 ms and returns false only once the deadline has passed with the condition still
// false.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A desktop where the player's window shows after `showAfter` looks.
class FakeWindows : public PlayerWindows {
 public:
  // A negative showAfter means the window never shows; with 3, looks one to three find nothing and
  // the fourth returns pid + 1000000.
  explicit FakeWindows(int showAfter) : showAfter_(showAfter) {}
  std::optional<uint32_t> FindShownWindow(uint32_t pid) override {
    std::lock_guard lock(mutex_);
    ++looks_;
    if (showAfter_ < 0 || looks_ <= showAfter_) return std::nullopt;
    // The window id is derived from the pid so a test can tell which window was taken off the
    // taskbar.
    return pid + 1000000;
  }
  bool SkipTaskbar(uint32_t window) override {
    std::lock_guard lock(mutex_);
    skipped_.push_back(window);
    return true;
  }
  int Looks() {
    std::lock_guard lock(mutex_);
    return looks_;
  }
  std::vector<uint32_t> Skipped() {
    std::lock_guard lock(mutex_);
    return skipped_;
  }

 private:
  // Guards the counters because the wait for the window can run on a worker thread while the test
  // reads them.
  std::mutex mutex_;
  int showAfter_;
  int looks_ = 0;
  std::vector<uint32_t> skipped_;
};

class MPCPlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(ZENT_TEST_TMP_DIR) / ("player-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    player_ = root_ / "Player";
    fs::create_directories(player_);
    // Records its working folder and every argument on a line of its own, then stays.
    const fs::path script = player_ / "mpc-be.exe";
    // $$ is the shell's pid, and exec keeps that pid for sleep, so the file args.<pid> matches the
    // player's ProcessId and the process stays alive afterwards.
    std::ofstream(script) << "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"args.$$\"\n"
                             "exec sleep 60\n";
    // The script must be executable to be started as the player.
    fs::permissions(script, fs::perms::owner_all);
  }

  std::string ArgsOf(uint32_t pid) {
    const fs::path file = player_ / ("args." + std::to_string(pid));
    // Waits for at least one complete line, then pauses briefly because the shell may still be
    // writing the remaining arguments.
    WaitUntil([&] { return ReadFile(file).find('\n') != std::string::npos && ReadFile(file).ends_with("\n"); }, 5s);
    std::this_thread::sleep_for(50ms);
    return ReadFile(file);
  }

  fs::path root_;
  fs::path player_;
};

TEST_F(MPCPlayerTest, WritesTheRectangleStartsThePlayerInItsFolderAndTakesItsWindowOffTheTaskbar) {
  // Deployed settings, a damaged line and bytes that are no text stay as they were.
  std::ofstream(player_ / "mpc-be.ini", std::ios::binary)
      << "[Settings]\nRemember=1\nLastWindowRect=old\n\xff\xfe garbage [\n[Other]\nKey=v\n";
  // The window shows on the fourth look.
  auto windows = std::make_shared<FakeWindows>(3);
  uint32_t pid = 0;
  {
    MPCPlayer player(player_.string(), windows, {32, 5ms});
    EXPECT_EQ(player.PlayFile(), (player_ / "mpc-be.exe").string());
    // Spaces, quotes, $(…) and shell operators in the address must reach the player unchanged as a
    // single argument.
    const std::string url = "http://h:8080/a b\"c'$(touch x);|&.mp4";
    player.Play(ScreenRect{10, 20, 310, 220}, url);
    pid = player.ProcessId();
    ASSERT_NE(pid, 0u);
    // The first line is the working folder the script printed, then /play, then the address.
    EXPECT_EQ(ArgsOf(pid), player_.string() + "\n/play\n" + url + "\n") << "one argument, no shell";
    // Three looks that find nothing, then the one that finds the window.
    EXPECT_EQ(windows->Looks(), 4);
    EXPECT_EQ(windows->Skipped(), std::vector<uint32_t>{pid + 1000000});
    const std::string ini = ReadFile(player_ / "mpc-be.ini");
    // Only LastWindowRect changes, and it holds the same text WindowRectTest expects for this
    // rectangle; the other lines, including the non-text bytes, stay byte for byte.
    EXPECT_EQ(ini, "[Settings]\nRemember=1\nLastWindowRect=KAAAAAAAEBAAAAAAGDBAAAAAMNAAAAAA\n\xff\xfe garbage [\n[Other]\nKey=v\n");
    EXPECT_FALSE(fs::exists(root_ / "x"));
  }
  EXPECT_TRUE(WaitUntil([&] { return !Alive(pid); }, 5s)) << "the destructor ends the player";
}

TEST_F(MPCPlayerTest, ASecondVideoEndsTheFirstPlayerBeforeItStarts) {
  auto windows = std::make_shared<FakeWindows>(-1);
  MPCPlayer player(player_.string(), windows, {2, 1ms});
  player.Play(ScreenRect{0, 0, 10, 10}, "http://h/1.mp4");
  const uint32_t first = player.ProcessId();
  player.Play(ScreenRect{0, 0, 20, 20}, "http://h/2.mp4");
  const uint32_t second = player.ProcessId();
  EXPECT_NE(first, second);
  // Play ends the first player before starting the second, so the first is already gone when Play
  // returns.
  EXPECT_FALSE(Alive(first));
  EXPECT_TRUE(Alive(second));
  EXPECT_EQ(windows->Skipped().size(), 0u) << "no window: the player stays on the taskbar";
  // The settings file holds the second rectangle, the one the running player was started with.
  EXPECT_EQ(ProfileFile((player_ / "mpc-be.ini").string()).ReadString("Settings", "LastWindowRect", ""),
            EncodeWindowRect({0, 0, 20, 20}));
}

TEST_F(MPCPlayerTest, AMissingPlayerFailsWithTheProgramItsArgumentsAndTheSystemText) {
  const fs::path missing = root_ / "NoPlayer";
  MPCPlayer player(missing.string(), nullptr);
  try {
    player.Play(ScreenRect{1, 2, 3, 4}, "http://h/a.mp4");
    FAIL() << "no failure";
  } catch (const std::exception& e) {
    // The fixed text, then the program and its arguments with the address in double quotes, then
    // the system's text for a file that does not exist.
    EXPECT_EQ(std::string(e.what()), "调用失败,命令参数如下\r\n[CP('" + (missing / "mpc-be.exe").string() +
                                         "', ' /play \"http://h/a.mp4\"')]\r\n错误信息[No such file or directory]");
  }
  // A start that failed leaves no process id behind.
  EXPECT_EQ(player.ProcessId(), 0u);
}

TEST_F(MPCPlayerTest, SettingsThatCannotBeWrittenFailBeforeTheRunningPlayerIsTouched) {
  MPCPlayer player(player_.string(), nullptr);
  player.Play(ScreenRect{0, 0, 10, 10}, "http://h/1.mp4");
  const uint32_t first = player.ProcessId();
  fs::remove(player_ / "mpc-be.ini");
  // A folder in place of the settings file makes writing it fail.
  fs::create_directory(player_ / "mpc-be.ini");
  EXPECT_ANY_THROW(player.Play(ScreenRect{0, 0, 20, 20}, "http://h/2.mp4"));
  // The failure comes before the first player is ended, so it keeps running under the same id.
  EXPECT_EQ(player.ProcessId(), first);
  EXPECT_TRUE(Alive(first));
}

TEST_F(MPCPlayerTest, PlaybackRunsOnItsWorkerAndANewVideoCutsTheWaitForTheLastWindow) {
  auto windows = std::make_shared<FakeWindows>(-1);  // never shows: each wait would last 3 s
  std::mutex mutex;
  std::vector<std::string> done;
  uint32_t lastPid = 0;
  {
    // Records url|error for each finished request; an empty error marks success.
    AdPlayback playback(player_.string(), windows, [&](const AdRequest& r, const std::string& error) {
      std::lock_guard lock(mutex);
      done.push_back(r.url + "|" + error);
    });
    auto t0 = std::chrono::steady_clock::now();
    playback.Play({ScreenRect{0, 0, 10, 10}, "http://h/1.mp4", "items"});
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 100ms) << "Play never waits";
    // The first player waits for its window; a request sent before it started would only
    // have replaced it in the queue.
    ASSERT_TRUE(WaitUntil([&] { return windows->Looks() > 0; }, 5s));
    t0 = std::chrono::steady_clock::now();
    playback.Play({ScreenRect{0, 0, 10, 10}, "http://h/2.mp4", "items"});
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 100ms) << "Play never waits";
    // The second request cuts the first one's wait, so the first is reported done without an error
    // while the second is still waiting for its window.
    std::this_thread::sleep_for(300ms);
    {
      std::lock_guard lock(mutex);
      ASSERT_EQ(done.size(), 1u);
      EXPECT_EQ(done[0], "http://h/1.mp4|");
    }
    // The second player is the process running sleep whose pid has an args file in this test's
    // folder.
    for (const auto& p : platform::ListProcesses()) {
      if (p.exePath.find("sleep") != std::string::npos && fs::exists(player_ / ("args." + std::to_string(p.pid)))) lastPid = p.pid;
    }
    ASSERT_NE(lastPid, 0u);
    // Leaving the scope stops the wait for the second window at once and ends its player.
  }
  // Well under the 3 s window wait, so the wait was cut rather than left to time out.
  EXPECT_TRUE(WaitUntil([&] { return !Alive(lastPid); }, 2s));
  std::lock_guard lock(mutex);
  // Leaving the scope also reports the second request.
  EXPECT_EQ(done.size(), 2u);
}

TEST_F(MPCPlayerTest, AdapterBecomesMpvWithThePlacementFromItsSettings) {
  // The shipped adapter in a folder of its own, with a stand-in mpv first in PATH.
  const fs::path bin = root_ / "bin";
  fs::create_directories(bin);
  // ZENT_PLAYER_ADAPTER is copied under the name MPCPlayer starts.
  fs::copy_file(ZENT_PLAYER_ADAPTER, player_ / "mpc-be.exe", fs::copy_options::overwrite_existing);
  std::ofstream(bin / "mpv") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                    (root_ / "mpv.args").string() + "\"\nexec sleep 60\n";
  fs::permissions(bin / "mpv", fs::perms::owner_all);
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  ::setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
  uint32_t pid = 0;
  {
    MPCPlayer player(player_.string(), nullptr);
    // An address with a dash after the host and a space checks that it is passed as one argument
    // and never read as an option.
    player.Play(ScreenRect{10, 20, 310, 220}, "http://h/-a b.mp4");
    pid = player.ProcessId();
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(root_ / "mpv.args").ends_with("http://h/-a b.mp4\n"); }, 5s));
    const std::string args = ReadFile(root_ / "mpv.args");
    // 300 × 200 is the rectangle's width and height (310 − 10 and 220 − 20), placed at its left
    // and top.
    EXPECT_NE(args.find("--geometry=300x200+10+20\n"), std::string::npos) << args;
    EXPECT_NE(args.find("\n--\nhttp://h/-a b.mp4\n"), std::string::npos) << args;
    // The adapter became the player: the process the browser knows is the one playing.
    ASSERT_TRUE(WaitUntil([&] { return platform::ProcessExePath(pid).value_or("").find("sleep") != std::string::npos; }, 5s));
  }
  ::setenv("PATH", savedPath.c_str(), 1);
  // The pid the player control holds is the one to end, because the adapter ran mpv in its own
  // process.
  EXPECT_TRUE(WaitUntil([&] { return !Alive(pid); }, 5s));
}

}  // namespace
}  // namespace zent
