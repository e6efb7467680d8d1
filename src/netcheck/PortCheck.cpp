#include "netcheck/PortCheck.h"

#include <algorithm>
#include <exception>

#include "common/FileLog.h"
#include "platform/TcpProbe.h"

namespace zent {

namespace {

constexpr uint32_t kUnresolved = 0xFFFFFFFFu;  // shown for a host that does not resolve

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

const char* PortStatusText(PortStatus status) {
  switch (status) {
    case PS_UNCHECK: return "未检测";
    case PS_OK: return "正常";
    case PS_UNCONNECTED: return "无法连接";
    case PS_UNKNOW: return "未知";
  }
  return "未知";
}

std::string PortCheckKey(const std::string& host, uint16_t port) {
  std::string key = host + ":" + std::to_string(port);
  std::transform(key.begin(), key.end(), key.begin(), AsciiUpper);
  return key;
}

PortStatus ConnectTest(uint32_t address, uint16_t port, uint32_t timeoutMs,
                        const platform::WakeEvent* cancel) {
  switch (platform::TcpConnectTest(address, port, timeoutMs, cancel)) {
    case platform::ConnectResult::kConnected: return PS_OK;
    case platform::ConnectResult::kUnconnected:
    case platform::ConnectResult::kRefused: return PS_UNCONNECTED;
    case platform::ConnectResult::kError:
    case platform::ConnectResult::kCancelled: return PS_UNCHECK;
  }
  return PS_UNCHECK;
}

PortCheck::PortCheck(PortStateChangeEvent onChange, PortCheckTiming timing)
    : onChange_(std::move(onChange)),
      timing_(timing),
      thread_([this](std::stop_token st) { Execute(st); }) {}

PortCheck::~PortCheck() {
  thread_.request_stop();  // the stop callback raises cancel_ and the pause wakes by itself
  if (thread_.joinable()) thread_.join();
}

void PortCheck::Add(const std::string& host, uint16_t port, uint16_t timeout) {
  auto item = std::make_unique<CheckItem>();
  item->Key = PortCheckKey(host, port);
  item->Host = host;
  item->Port = port;
  item->TimeOut = timeout;
  item->NextCheckTS = std::chrono::steady_clock::now();
  std::unique_lock lock(itemsLock_);
  const bool known = std::any_of(items_.begin(), items_.end(),
                                 [&](const auto& i) { return i->Key == item->Key; });
  if (!known) items_.push_back(std::move(item));
}

void PortCheck::Remove(const std::string& host, uint16_t port) {
  const std::string key = PortCheckKey(host, port);
  std::unique_lock lock(itemsLock_);
  std::erase_if(items_, [&](const auto& i) { return i->Key == key; });
}

PortStatus PortCheck::PortState(const std::string& host, uint16_t port) const {
  const std::string key = PortCheckKey(host, port);
  std::shared_lock lock(itemsLock_);
  for (const auto& i : items_) {
    if (i->Key == key) return i->Status;
  }
  return PS_UNKNOW;
}

bool PortCheck::Pause(const std::stop_token& stop, std::chrono::steady_clock::duration d) {
  std::unique_lock lock(pauseMutex_);
  pauseWake_.wait_for(lock, stop, d, [] { return false; });
  return !stop.stop_requested();
}

void PortCheck::Execute(std::stop_token stop) {
  // A stop must also end a name lookup or a connection attempt in progress.
  std::stop_callback onStop(stop, [this] { cancel_.Signal(); });
  while (!stop.stop_requested()) {
    // Passes are timed from start to start; a pass longer than the interval is followed
    // by the next one at once.
    const auto nextPass = std::chrono::steady_clock::now() + timing_.passInterval;
    RunPass(stop);
    if (!Pause(stop, nextPass - std::chrono::steady_clock::now())) break;
  }
}

void PortCheck::RunPass(const std::stop_token& stop) {
  std::vector<CheckItem> items;
  {
    std::shared_lock lock(itemsLock_);
    items.reserve(items_.size());
    for (const auto& i : items_) items.push_back(*i);
  }
  for (const CheckItem& item : items) {
    if (!Pause(stop, timing_.itemGap)) return;
    // Resolved anew in every pass: the name may point elsewhere by now.
    const auto address = platform::ResolveIPv4Cancellable(item.Host, cancel_);
    if (stop.stop_requested()) return;
    // An unresolved host is not tried at the broadcast address; it simply cannot be reached.
    const PortStatus status = address ? ConnectTest(*address, item.Port, item.TimeOut, &cancel_)
                                       : PS_UNCONNECTED;
    if (stop.stop_requested()) return;
    if (status == item.Status) continue;
    bool live = false;
    {
      std::unique_lock lock(itemsLock_);
      for (auto& i : items_) {
        if (i->Key == item.Key) {
          i->Status = status;
          live = true;
          break;
        }
      }
    }
    if (!live || !onChange_) continue;  // removed while it was being tried
    try {
      onChange_(*this, item.Host, status, item.Port, platform::IPv4Text(address.value_or(kUnresolved)));
    } catch (const std::exception& e) {
      // A failing report must not end the watch for the rest of the process.
      AppLog().Log("TPortCheck.OnChange: ", e);
    }
  }
}

}  // namespace zent
