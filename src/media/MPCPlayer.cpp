/*
 * Starts the external player. Play writes the window rectangle into the settings file, ends any
 * running process, spawns the program in its folder, then polls for its window to take it off the
 * taskbar. processId_ is the only process state: Stop, which the destructor also calls, ends the
 * process and resets the id to 0.
 */
#include "media/MPCPlayer.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "common/Errors.h"
#include "common/FileLog.h"
#include "common/Format.h"
#include "common/ProfileFile.h"
#include "common/TextFill.h"
#include "lang/Translate.h"
#include "platform/FsPath.h"
#include "platform/Process.h"
#include "platform/ErrorText.h"

namespace zent {
namespace {

// A killed process is gone at once; the bound only guards against one stuck in the kernel.
constexpr uint32_t kReapWaitMs = 5000;

}  // namespace

MPCPlayer::MPCPlayer(std::string playPath, std::shared_ptr<PlayerWindows> windows, PlayerWindowWait wait)
    : path_(std::move(playPath)),
      playFile_(path_ + "/mpc-be.exe"),
      iniFile_(path_ + "/mpc-be.ini"),
      windows_(std::move(windows)),
      wait_(wait) {}

MPCPlayer::~MPCPlayer() { Stop(); }

std::vector<std::string> MPCPlayer::Arguments(const std::string& url) { return {"/play", url}; }

void MPCPlayer::Stop() {
  if (processId_ == 0) return;
  // Also when it has ended already: that reaps it.
  platform::TerminateProcess(processId_);
  // Waits at most kReapWaitMs. processId_ is cleared whether or not the wait succeeded.
  platform::WaitProcess(processId_, kReapWaitMs);
  processId_ = 0;
}

void MPCPlayer::WriteWindowRect(const ScreenRect& rect) {
  // A folder that cannot be made shows up as the failure to write the file.
  std::error_code ignored;
  // Makes only the last level of the folder. An error here is ignored on purpose.
  std::filesystem::create_directory(platform::FsPath(path_), ignored);
  ProfileFile(iniFile_).WriteString(kPlayerSettingsSection, kPlayerWindowRectKey, EncodeWindowRect(rect));
}

void MPCPlayer::Play(const ScreenRect& rect, const std::string& url, std::stop_token stop) {
  // Written before Stop and before the spawn, so a failed write throws with the old player still
  // running, and the new player reads the rectangle when it starts.
  WriteWindowRect(rect);
  const std::vector<std::string> args = Arguments(url);
  Stop();
  platform::SpawnOptions options;
  options.workingDirectory = path_;
  uint32_t pid = 0;
  // On failure processId_ stays 0, since Stop already cleared it and the assignment below is
  // skipped.
  if (const auto ec = platform::SpawnProcess(playFile_, args, options, pid)) {
    throw Exception(FillTexts(Translate("MPC调用失败", "调用失败,命令参数如下\r\n[CP('%s', ' %s')]\r\n错误信息[%s]"),
                              {playFile_, Format("/play \"%s\"", url.c_str()), platform::ErrorText(ec)}));
  }
  processId_ = pid;
  TakeOffTaskbar(stop);
}

void MPCPlayer::TakeOffTaskbar(std::stop_token stop) {
  if (!windows_) return;
  std::mutex mutex;
  std::condition_variable_any pause;
  // With the defaults there are 32 looks and 31 pauses of 100 ms, so the wait lasts about 3.1 s at
  // most.
  for (int look = 0; look < wait_.looks; ++look) {
    if (auto window = windows_->FindShownWindow(processId_)) {
      if (!windows_->SkipTaskbar(*window)) AppLog().Log(2, "MPC: the player's window stays on the taskbar");
      return;
    }
    // No pause after the last look.
    if (look + 1 == wait_.looks) break;
    std::unique_lock lock(mutex);
    // The predicate never holds, so each wait lasts the whole pause unless stop is requested. A
    // stop ends the search without the log line below.
    if (pause.wait_for(lock, stop, wait_.pause, [] { return false; }) || stop.stop_requested()) return;
  }
  AppLog().LogFmt(0, "MPC: no window of the player (%u) showed", processId_);
}

}  // namespace zent
