// PortCheck: a thread that watches a list of TCP endpoints (host and port), tries a
// connection to each in passes two seconds apart, and reports every change of an
// endpoint's state through a callback on its own thread. The list may be changed from any
// thread while the checker runs; destroying the checker stops it at once and waits for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Net.h"

namespace zent {

enum PortStatus : uint8_t { PS_UNCHECK = 0, PS_OK = 1, PS_UNCONNECTED = 2, PS_UNKNOW = 3 };

// The log text of a state: "未检测", "正常", "无法连接", "未知".
const char* PortStatusText(PortStatus status);

// The item key: upper-case "HOST:PORT", so hosts match without regard to case.
std::string PortCheckKey(const std::string& host, uint16_t port);

// Connects to `address` (IPv4, network byte order) and `port`, waiting at most `timeoutMs`:
// PS_OK when the connection is accepted, PS_UNCONNECTED when it is refused, unreachable or
// not completed in time, PS_UNCHECK when no test could be made. A raised `cancel` ends the
// wait at once (PS_UNCHECK).
PortStatus ConnectTest(uint32_t address, uint16_t port, uint32_t timeoutMs,
                        const platform::WakeEvent* cancel = nullptr);

class PortCheck;

// The checker, the host as passed to Add, the new state, the port, the dotted address the
// host resolved to ("255.255.255.255" when it did not).
using PortStateChangeEvent = std::function<void(PortCheck&, const std::string&, PortStatus, uint16_t,
                                                 const std::string&)>;

struct PortCheckTiming {
  std::chrono::milliseconds passInterval{2000};  // from the start of one pass to the next
  std::chrono::milliseconds itemGap{20};         // before each item of a pass
};

class PortCheck {
 public:
  struct CheckItem {
    std::string Key;
    PortStatus Status = PS_UNCHECK;
    std::string Host;
    uint16_t Port = 0;
    uint16_t TimeOut = 0;  // ms
    std::chrono::steady_clock::time_point NextCheckTS;  // when added; passes ignore it
  };

  // Starts the thread at once; the first pass begins after one short gap.
  explicit PortCheck(PortStateChangeEvent onChange = {}, PortCheckTiming timing = {});
  // Stops the thread (a wait or a connection attempt in progress ends at once) and joins it.
  ~PortCheck();
  PortCheck(const PortCheck&) = delete;
  PortCheck& operator=(const PortCheck&) = delete;

  // Adds the endpoint unless one with the same key is watched; a new item is PS_UNCHECK.
  void Add(const std::string& host, uint16_t port, uint16_t timeout);
  // Removes the endpoint with that key, if any.
  void Remove(const std::string& host, uint16_t port);
  // The endpoint's last state, PS_UNKNOW when it is not watched.
  PortStatus PortState(const std::string& host, uint16_t port) const;

 private:
  void Execute(std::stop_token stop);
  void RunPass(const std::stop_token& stop);
  // Waits `d` unless a stop comes first; false when stopped.
  bool Pause(const std::stop_token& stop, std::chrono::steady_clock::duration d);

  std::vector<std::unique_ptr<CheckItem>> items_;
  mutable std::shared_mutex itemsLock_;  // guards items_ and every item's Status
  const PortStateChangeEvent onChange_;
  const PortCheckTiming timing_;
  std::mutex pauseMutex_;
  std::condition_variable_any pauseWake_;  // only a stop request wakes it early
  platform::WakeEvent cancel_;             // ends a lookup or connection attempt on stop
  std::jthread thread_;                    // last: started after every field exists
};

}  // namespace zent
