// The device manager's restart thread.
#include "devices/ResetDeviceMgrThread.h"

#include <charconv>
#include <condition_variable>
#include <mutex>

#include "common/Errors.h"
#include "common/FileLog.h"
#include "common/Utils.h"

namespace zent {
namespace {

// The whole text must be decimal digits naming a non-zero id: "1234" passes, while "", " 12",
// "12a" and "0" throw. Run's handler catches that throw, logs it, and ends the reset.
uint32_t ProcessIdOf(const std::string& text) {
  uint32_t pid = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (ec != std::errc() || end != text.data() + text.size() || pid == 0) {
    throw Exception("ResetDeviceMgr: no process id in [" + text + "]");
  }
  return pid;
}

}  // namespace

ResetDeviceMgrThread::ResetDeviceMgrThread(ResetDeviceMgrSteps steps, std::function<void()> notify)
    : steps_(std::move(steps)), notify_(std::move(notify)), thread_([this](std::stop_token stop) {
        Run(stop);
        if (stop.stop_requested()) AppLog().Log(0, "ResetDeviceMgr: stopped");
        finished_ = true;
      }) {}

ResetDeviceMgrThread::~ResetDeviceMgrThread() {
  // The stop request ends a Pause or the port wait at once through the token, so the join below
  // does not sit out the remaining polls.
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

bool ResetDeviceMgrThread::Pause(std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // Nobody notifies this condition and its predicate is always false, so the wait ends only by
  // time-out or stop. The result is true only when the full pollPause passed without a stop.
  return !wake.wait_for(lock, stop, steps_.pollPause, [] { return false; }) && !stop.stop_requested();
}

void ResetDeviceMgrThread::Run(std::stop_token stop) {
  try {
    std::string exePath;
    if (auto running = steps_.findRunning()) {
      exePath = running->exePath;
      const uint32_t pid = ProcessIdOf(running->processId);
      AppLog().LogFmt(0, "ResetDeviceMgr: ending %s (%u)", exePath.c_str(), pid);
      if (steps_.kill) steps_.kill(pid); else KillProcess(pid);
      bool gone = false;
      // Polls up to steps_.polls times, each after one pause. With polls = 3 the instance is
      // looked for at most three times before the reset counts as failed.
      for (int i = 0; i < steps_.polls && !gone; ++i) {
        if (!Pause(stop)) return;
        gone = !steps_.findRunning();
      }
      if (!gone) throw Exception("关闭设备管理器异常！");
    }
    // exePath stays empty when no instance was running, and steps_.start receives it that way.
    if (stop.stop_requested() || !steps_.start(exePath)) {
      AppLog().Log(0, "ResetDeviceMgr: the device manager was not started");
      return;
    }
    bool found = false;
    for (int i = 0; i < steps_.polls && !found; ++i) {
      if (!Pause(stop)) return;
      found = steps_.findRunning().has_value();
    }
    if (!found) {
      AppLog().Log(2, "ResetDeviceMgr: the device manager did not appear");
      return;
    }
    if (!steps_.waitPort(stop)) {
      // A stop is not logged as a failure here; the thread's lambda logs "stopped" instead.
      if (!stop.stop_requested()) AppLog().Log(2, "ResetDeviceMgr: the device manager does not answer on its port");
      return;
    }
    AppLog().Log(0, "ResetDeviceMgr: done");
    // The owner is notified only after the port has answered.
    if (notify_) notify_();
  } catch (const std::exception& e) {
    // The page is never told of a failed reset; the log keeps why.
    AppLog().Log("ResetDeviceMgr: ", e);
  }
}

DeviceMgrReset::DeviceMgrReset(std::function<void()> notify, ResetDeviceMgrSteps steps)
    : notify_(std::move(notify)), steps_(std::move(steps)) {}

DeviceMgrReset::~DeviceMgrReset() = default;

bool DeviceMgrReset::StartDeviceMgrReset() {
  // Refusing while a reset runs keeps at most one restart thread alive.
  if (Running()) return false;
  // Resetting joins the earlier thread, which has already set finished_.
  thread_.reset();  // the last reset has ended: joining it costs nothing
  thread_ = std::make_unique<ResetDeviceMgrThread>(steps_, notify_);
  return true;
}

bool DeviceMgrReset::Running() const { return thread_ && !thread_->Finished(); }

}  // namespace zent
