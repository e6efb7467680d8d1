// MPCPlayer: the external video player "mpc-be.exe" in a folder of its own, told through its
// settings file "mpc-be.ini" where its window goes, started with "/play" and the address,
// and taken off the taskbar once its window shows. It knows at most one player process:
// a new video ends the running player first, and the destructor ends it too.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "media/PlayerWindows.h"
#include "media/WindowRect.h"

namespace zent {

inline constexpr const char* kPlayerSettingsSection = "Settings";
inline constexpr const char* kPlayerWindowRectKey = "LastWindowRect";

// How long the player's window is looked for: `looks` looks, `pause` apart.
struct PlayerWindowWait {
  int looks = 32;
  std::chrono::milliseconds pause{100};
};

class MPCPlayer {
 public:
  // `playPath` is the player's folder (no closing "/"). Touches no file.
  MPCPlayer(std::string playPath, std::shared_ptr<PlayerWindows> windows, PlayerWindowWait wait = {});
  ~MPCPlayer();
  MPCPlayer(const MPCPlayer&) = delete;
  MPCPlayer& operator=(const MPCPlayer&) = delete;

  // Plays `url` in the screen rectangle `rect`. Throws Exception when the settings cannot
  // be written (the running player is then left alone) or the player cannot be started.
  // Waits for the player's window on the calling thread; `stop` ends that wait at once.
  void Play(const ScreenRect& rect, const std::string& url, std::stop_token stop = {});
  // Ends the running player, if any.
  void Stop();

  const std::string& PlayFile() const { return playFile_; }
  const std::string& IniFile() const { return iniFile_; }
  // The running player's process id; 0 when there is none.
  uint32_t ProcessId() const { return processId_; }

  // The player's arguments: "/play" and the address, each one argument.
  static std::vector<std::string> Arguments(const std::string& url);

 private:
  void WriteWindowRect(const ScreenRect& rect);
  void TakeOffTaskbar(std::stop_token stop);

  std::string path_;
  std::string playFile_;
  std::string iniFile_;
  uint32_t processId_ = 0;
  std::shared_ptr<PlayerWindows> windows_;
  PlayerWindowWait wait_;
};

}  // namespace zent
