/*
 * Builds the screen-placed request for an advertisement video and plays it on a worker thread.
 * Play puts the request into the one-slot queue under the mutex and wakes the worker. Run takes
 * the request, gives it a fresh stop source for the window wait, and plays it outside the lock. It
 * then reports the outcome to the done callback. windowWait_ is touched only under the mutex, both
 * by Play and by the stop callback that ends a wait when the worker is told to stop.
 */
#include "media/AdPlayback.h"

#include <algorithm>
#include <limits>

#include "common/FileLog.h"
#include "common/LogText.h"
#include "media/AdAddress.h"

namespace zent {
namespace {

// Clamps a 64-bit sum into the 32-bit range, for example 2147483600 + 100 = 2147483700 becomes
// 2147483647.
int32_t Saturated(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

AdRequest MakeAdRequest(int32_t left, int32_t top, int32_t width, int32_t height, int32_t originX,
                         int32_t originY, const std::string& url, const std::string& serverHost,
                         int32_t serverPort, std::string itemsText) {
  AppLog().LogFmt(0, "L:%d, T:%d, W:%d, H:%d", left, top, width, height);
  // Computed in 64 bits so that neither left + width nor the later origin shift can overflow. For
  // example, left 10, width 300 and originX 50 give a screen right edge of 360.
  const int64_t right = int64_t{left} + width;
  const int64_t bottom = int64_t{top} + height;
  AdRequest request;
  request.rect = ScreenRect{Saturated(int64_t{left} + originX), Saturated(int64_t{top} + originY),
                             Saturated(right + originX), Saturated(bottom + originY)};
  AppLog().LogFmt(0, "S-TopLeft T:%d, L:%d", request.rect.top, request.rect.left);
  AppLog().LogFmt(0, "S-BottomRight B:%d, R:%d", request.rect.bottom, request.rect.right);
  AppLog().Log(0, "R_URL:" + LogSafe(url));
  request.url = AdVideoAddress(url, serverHost, serverPort);
  AppLog().Log(0, "F_URL:" + LogSafe(request.url));
  request.itemsText = std::move(itemsText);
  return request;
}

AdPlayback::AdPlayback(std::string playPath, std::shared_ptr<PlayerWindows> windows, DoneCallback done,
                         PlayerWindowWait wait)
    : player_(std::move(playPath), std::move(windows), wait),
      done_(std::move(done)),
      thread_([this](std::stop_token stop) { Run(stop); }) {}

AdPlayback::~AdPlayback() {
  // Requesting the stop first makes the pending wake_ wait return false and fires the stop
  // callback in Run, which ends a window wait in progress, so the join does not hang.
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
  // player_ goes next and ends the player it started.
}

void AdPlayback::Play(AdRequest request) {
  std::optional<AdRequest> replaced;
  {
    std::lock_guard lock(mutex_);
    replaced = queue_.Push(std::move(request));
    windowWait_.request_stop();  // the newer video replaces the one still waiting for its window
    wake_.notify_all();
  }
  if (replaced) AppLog().Log(0, "AD: a newer video replaces the waiting one: " + LogSafe(replaced->url));
}

void AdPlayback::Run(std::stop_token stop) {
  // If stop was already requested, this callback runs at once on this thread. It takes mutex_, so
  // it must not be registered while the lock is held.
  std::stop_callback endWait(stop, [this] {
    std::lock_guard lock(mutex_);
    windowWait_.request_stop();
  });
  for (;;) {
    AdRequest request;
    std::stop_token waitToken;
    {
      std::unique_lock lock(mutex_);
      // Returns false only when stop is requested and no request waits, which ends the worker.
      if (!wake_.wait(lock, stop, [this] { return queue_.HasWaiting(); })) return;
      request = std::move(*queue_.Take());
      // A new source for each request, because a source that was stopped stays stopped. A Play
      // after this point stops only this request's wait.
      windowWait_ = std::stop_source();
      waitToken = windowWait_.get_token();
      // A stop that arrived before the reset stopped only the old source. Playing now would use a
      // token that nothing stops any more.
      if (stop.stop_requested()) return;
    }
    std::string error;
    try {
      player_.Play(request.rect, request.url, waitToken);
    } catch (const std::exception& e) {
      error = e.what();
      // An exception with empty text still reports as a failure, since an empty error means
      // success to the callback.
      if (error.empty()) error = "?";
    }
    if (done_) done_(request, error);
  }
}

}  // namespace zent
