/*
 * Keeps the request rules as one immutable snapshot behind a mutex, so Decide can run on the
 * engine's thread against a snapshot taken once per request.
 */
#include "browser/rules/RequestRules.h"

namespace zent {

void RequestRules::Update(std::string serverHost, std::string osid) {
  // The snapshot is built before the lock, so the lock covers only the pointer swap; a reader
  // still holding the old snapshot keeps it alive.
  auto next = std::make_shared<const RequestRuleSnapshot>(
      RequestRuleSnapshot{std::move(serverHost), std::move(osid)});
  std::lock_guard lock(mutex_);
  snapshot_ = std::move(next);
}

std::shared_ptr<const RequestRuleSnapshot> RequestRules::Snapshot() const {
  std::lock_guard lock(mutex_);
  return snapshot_;
}

RequestAction RequestRules::Decide(const RequestRuleSnapshot& snapshot, const std::string& host) {
  // Checked first, so "home" redirects even when the server's host is also "home".
  if (host == "home") return RequestAction::RedirectHome;
  // Exact text comparison, as the address parser gives the host.
  if (!snapshot.serverHost.empty() && host == snapshot.serverHost) return RequestAction::AddOsid;
  return RequestAction::None;
}

}  // namespace zent
