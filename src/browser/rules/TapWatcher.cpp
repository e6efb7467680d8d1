#include "browser/rules/TapWatcher.h"

namespace zent {

TapWatcher::TapWatcher(TapCounter& counter)
    : counter_(counter), thread_([this](std::stop_token stop) { Execute(stop); }) {}

TapWatcher::~TapWatcher() {
  thread_.request_stop();  // the waits below take the stop token and wake at once
  if (thread_.joinable()) thread_.join();
}

void TapWatcher::Restart() {
  {
    std::lock_guard lock(eventLock_);
    restartSignalled_ = true;
  }
  eventChanged_.notify_one();
}

void TapWatcher::Execute(std::stop_token stop) {
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(eventLock_);
      if (!eventChanged_.wait(lock, stop, [this] { return restartSignalled_; })) return;
      restartSignalled_ = false;
    }
    // A leftover signal from taps of a burst that has already ended finds the counter at 0
    // and returns here at once.
    counter_.WaitBurstEnd(stop);
  }
}

}  // namespace zent
