// Advertisement videos for a window: the request a page command makes (its rectangle moved
// from the window's client area to the screen, its address completed) and the player
// started on a worker thread owned here, so the window never waits for the player's process
// or its window. Besides the video starting or playing at most one request waits (AdQueue.h):
// a newer one replaces it, with a log line. A new request cuts short the wait for the
// previous player's window. The destructor stops the worker and ends the player.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "media/AdQueue.h"
#include "media/MPCPlayer.h"

namespace zent {

// The page's rectangle (client pixels of the window whose client origin is at
// originX, originY on the screen) and address made into a request, with the log lines
// "L:…", "S-TopLeft…", "S-BottomRight…", "R_URL:…" and "F_URL:…" (the addresses escaped and
// capped for the log). Sums that leave the 32-bit range stop at its ends.
AdRequest MakeAdRequest(int32_t left, int32_t top, int32_t width, int32_t height, int32_t originX,
                         int32_t originY, const std::string& url, const std::string& serverHost,
                         int32_t serverPort, std::string itemsText);

class AdPlayback {
 public:
  // Called on the worker after each request: `error` empty when the player started.
  using DoneCallback = std::function<void(const AdRequest& request, const std::string& error)>;

  AdPlayback(std::string playPath, std::shared_ptr<PlayerWindows> windows, DoneCallback done,
              PlayerWindowWait wait = {});
  ~AdPlayback();
  AdPlayback(const AdPlayback&) = delete;
  AdPlayback& operator=(const AdPlayback&) = delete;

  // Queues the request (in the place of the one waiting, if any) and returns at once.
  void Play(AdRequest request);

 private:
  void Run(std::stop_token stop);

  MPCPlayer player_;  // used by the worker only
  DoneCallback done_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  AdQueue queue_;
  std::stop_source windowWait_;  // the wait for the current player's window
  std::jthread thread_;          // last: starts once the rest is set up
};

}  // namespace zent
