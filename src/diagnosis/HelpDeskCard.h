// What the help desk asks first, shown at the foot of the diagnosis panel and carried by its
// QR code so a phone can send it on: the till's host name, device identifier, address and
// MAC, the program's version, the server address in use and what is wrong. Values that came
// from the network (the server's address) are made plain and short before they are shown.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "diagnosis/LadderSteps.h"

namespace zent {

struct HelpDeskCard {
  std::string hostName;
  std::string deviceId;
  std::string address;
  std::string mac;
  std::string version;
  std::string server;
};

// One line for the panel: "主机: … 设备: … IP: … MAC: … 版本: … 服务器: …", each label
// through `translate`; values missing are left out.
std::string HelpDeskLine(const HelpDeskCard& card, const std::function<std::string(std::string_view)>& translate);

// The QR code's text: "key: value" lines in plain English for whoever reads it, ending with the
// fault's two lines as shown (already translated).
std::string HelpDeskQrText(const HelpDeskCard& card, const std::string& what, const std::string& todo);

}  // namespace zent
