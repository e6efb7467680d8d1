// A server's answer naming its address, as the connection tests need it.
#pragma once

#include <cstdint>
#include <string>

#include "discovery/Datagrams.h"

namespace zent {

inline ReplyData ServerReply(const std::string& ip, uint16_t port, const std::string& url,
                              int32_t msgType = kMsgSearchAnswer) {
  ReplyData rd;
  rd.MsgType = msgType;
  rd.TomcatIp = ip;
  rd.TomcatPort = port;
  rd.Url = url;
  return rd;
}

}  // namespace zent
