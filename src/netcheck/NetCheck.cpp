/*
 * Holds one process-wide checker in a function-static module. StartNetCheck creates the log and
 * the checker once and adds the endpoints. SetNetCheckServer swaps the watched server pair.
 * LogPortState, the checker's callback, writes to the log and, for the server, tells the listener.
 * FinalizeNetCheck takes the checker out and destroys it outside the lock. There are two mutexes:
 * mutex guards the fields, and listenerMutex guards the listener, so a listener may call back into
 * the module without deadlock.
 */
#include "netcheck/NetCheck.h"

#include <charconv>
#include <memory>
#include <mutex>

#include "common/FileLog.h"
#include "common/Format.h"
#include "common/ProfileFile.h"
#include "platform/Text.h"

namespace zent {

namespace {

struct NetCheckModule {
  std::mutex mutex;  // guards the fields below; never held while the checker is joined
  std::shared_ptr<FileLog> log;
  std::unique_ptr<PortCheck> checker;
  std::string serverHost;
  uint16_t serverPort = 0;
  // Held while the listener runs and while it is replaced, so none runs once it was forgotten.
  std::mutex listenerMutex;
  std::function<void(bool)> serverListener;
  ~NetCheckModule() { checker.reset(); }  // a forgotten checker is still stopped and joined
};

NetCheckModule& Module() {
  // Built on first use and destroyed at process exit, after which the destructor still stops a
  // checker that was never finalized.
  static NetCheckModule module;
  return module;
}

void Watch(PortCheck& checker, const std::optional<NetCheckEndpoint>& endpoint) {
  if (endpoint) checker.Add(endpoint->host, endpoint->port, kNetCheckTimeOutMs);
}

void ReadEndpoint(const ProfileFile& file, std::string_view key, std::optional<NetCheckEndpoint>& target) {
  const std::string kMissing = "\x01";  // stands for a missing key: no host name is this byte
  const std::string text = file.ReadString("NetCheck", key, kMissing);
  // An absent key leaves the target as it was, which is the default.
  if (text == kMissing) return;
  if (text.empty()) {
    target.reset();
    return;
  }
  if (auto endpoint = ParseNetCheckEndpoint(text)) {
    target = std::move(endpoint);
  } else {
    AppLog().Log(1, Format("NetCheck %s: \"%s\" is no host[:port]; the default is watched",
                           std::string(key).c_str(), text.c_str()));
  }
}

}  // namespace

std::optional<NetCheckEndpoint> ParseNetCheckEndpoint(std::string_view text) {
  NetCheckEndpoint endpoint;
  // The last colon splits off the port: "host:8080" gives port 8080. "a:b:80" keeps the host
  // "a:b", which the colon test below rejects. Without a colon, the whole text is the host and the
  // port stays 80.
  const size_t colon = text.rfind(':');
  std::string_view host = text.substr(0, colon);
  if (colon != std::string_view::npos) {
    const std::string_view digits = text.substr(colon + 1);
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // from_chars rejects a sign, trailing text such as "80x", an empty port and overflow. The
    // range test rejects "0" and "70000".
    if (ec != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535) {
      return std::nullopt;
    }
    endpoint.port = static_cast<uint16_t>(port);
  }
  if (host.empty() || host.find_first_of(" \t:") != std::string_view::npos) return std::nullopt;
  endpoint.host = std::string(host);
  return endpoint;
}

NetCheckTargets ReadNetCheckTargets(const std::string& runOptionsFile) {
  NetCheckTargets targets;
  const ProfileFile file(runOptionsFile);
  ReadEndpoint(file, "PublicSite", targets.publicSite);
  ReadEndpoint(file, "CloudApi", targets.cloudApi);
  return targets;
}

void StartNetCheck(const NetCheckTargets& targets) {
  NetCheckModule& m = Module();
  std::lock_guard lock(m.mutex);
  // Already running: the targets of a later call are ignored.
  if (m.checker) return;
  try {
    if (!m.log) {
      m.log = std::make_shared<FileLog>("NetCheck", "", "", FileLogOptions{floNoIndex}, flsDay, flsDay);
    }
    // If creation throws, m.checker stays null, so a later call tries again and reuses the log
    // already made.
    m.checker = std::make_unique<PortCheck>(LogPortState);
  } catch (const std::exception& e) {
    AppLog().Log("StartNetCheck: ", e);
    return;
  }
  Watch(*m.checker, targets.publicSite);
  Watch(*m.checker, targets.cloudApi);
  // A server set before the start is watched from here on.
  if (!m.serverHost.empty()) m.checker->Add(m.serverHost, m.serverPort, kNetCheckTimeOutMs);
}

void SetNetCheckServer(const std::string& host, uint16_t port) {
  NetCheckModule& m = Module();
  std::lock_guard lock(m.mutex);
  // Hosts that differ only in case count as the same, so the case first stored is kept.
  if (platform::EqualsNoCase(host, m.serverHost) && port == m.serverPort) return;
  // Removed with the stored pair, exactly as it was added.
  if (m.checker && !m.serverHost.empty()) m.checker->Remove(m.serverHost, m.serverPort);
  m.serverHost = host;
  m.serverPort = port;
  if (m.checker && !host.empty()) m.checker->Add(host, port, kNetCheckTimeOutMs);
}

void LogPortState(PortCheck&, const std::string& host, PortStatus status, uint16_t port,
                  const std::string& address) {
  NetCheckModule& m = Module();
  std::shared_ptr<FileLog> log;
  bool server = false;
  {
    std::lock_guard lock(m.mutex);
    log = m.log;
    // The log is copied under the lock, so it stays alive for the write below even if
    // FinalizeNetCheck drops it meanwhile.
    server = port == m.serverPort && platform::EqualsNoCase(host, m.serverHost);
  }
  if (log) log->LogFmt(0, "%s:%d - %s - %s", host.c_str(), port, address.c_str(), PortStatusText(status));
  // Only a reachable or unconnected status reaches the listener. Any other status is only logged.
  if (!server || (status != PS_OK && status != PS_UNCONNECTED)) return;
  // Outside the module's lock: the listener may ask the module again.
  std::lock_guard lock(m.listenerMutex);
  // Holding listenerMutex during the call makes SetNetCheckServerListener wait for a call in
  // progress, which is what guarantees that a replaced listener is never called afterwards.
  if (m.serverListener) m.serverListener(status == PS_OK);
}

void SetNetCheckServerListener(std::function<void(bool reachable)> listener) {
  NetCheckModule& m = Module();
  std::lock_guard lock(m.listenerMutex);
  m.serverListener = std::move(listener);
}

void FinalizeNetCheck() {
  NetCheckModule& m = Module();
  std::unique_ptr<PortCheck> checker;
  {
    std::lock_guard lock(m.mutex);
    checker = std::move(m.checker);
  }
  checker.reset();  // joined outside the lock: its callback takes the lock too
  std::shared_ptr<FileLog> log;
  // log is declared before the lock, so the lock is released first and the FileLog is freed
  // outside it.
  std::lock_guard lock(m.mutex);
  log = std::move(m.log);
  m.serverHost.clear();
  m.serverPort = 0;
}

}  // namespace zent
