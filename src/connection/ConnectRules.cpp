#include "connection/ConnectRules.h"

#include "discovery/NetUtils.h"
#include "platform/Text.h"

namespace zent {

bool SameHost(const std::string& a, const std::string& b) { return platform::EqualsNoCase(a, b); }

bool IsHostUnusable(const std::string& host) {
  if (host.empty()) return true;
  return IsIPAddress(host) != 0 && !IsUsableIP(host);
}

ServerUri ServerUriFromReply(const ReplyData& reply) {
  ServerUri uri;
  uri.Set(reply.TomcatIp, reply.TomcatPort, reply.Url);
  return uri;
}

bool SameServer(const ServerUri& uri, const ReplyData& reply) {
  // The answer's path comes without the leading "/" the address adds when it is set.
  const ServerUri answer = ServerUriFromReply(reply);
  return SameHost(uri.host, answer.host) && uri.port == answer.port &&
         platform::EqualsNoCase(uri.path, answer.path);
}

}  // namespace zent
