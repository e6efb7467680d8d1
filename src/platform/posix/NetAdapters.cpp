// POSIX/Linux: interface names from getifaddrs (kernel order), hardware details from sysfs.
#include "platform/NetAdapters.h"
#include "platform/FsPath.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zent::platform {
namespace {

bool PathExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(FsPath(path));
  std::string line;
  if (in) std::getline(in, line);
  return line;
}

}  // namespace

std::error_code ListNetAdapters(bool physicalOnly, std::vector<NetAdapter>& out,
                                const std::string& sysClassNet) {
  out.clear();
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {errno, std::system_category()};
  std::vector<std::string> names;
  std::vector<bool> linkUp;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_name) continue;
    std::string name = it->ifa_name;
    // A name with a slash could leave the sysfs folder; the kernel never makes one.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") continue;
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(std::move(name));
      // IFF_RUNNING is the kernel's carrier ("lower up").
      linkUp.push_back((it->ifa_flags & IFF_UP) && (it->ifa_flags & IFF_RUNNING));
    }
  }
  ::freeifaddrs(list);

  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const std::string dir = sysClassNet + "/" + name;
    NetAdapter adapter;
    adapter.name = name;
    adapter.physical = PathExists(dir + "/device");
    adapter.linkUp = linkUp[i];
    if (physicalOnly && !adapter.physical) continue;
    adapter.mac = ParseMacText(ReadFirstLine(dir + "/address"));
    out.push_back(std::move(adapter));
  }
  return {};
}

bool NeighbourAnswered(uint32_t address) {
  // "IP address  HW type  Flags  HW address  Mask  Device"; flag 0x2 is a complete entry.
  std::ifstream in("/proc/net/arp");
  std::string line;
  std::getline(in, line);  // the heading
  char ip[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address, ip, sizeof ip);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string addressText, type, flags, mac;
    if (!(fields >> addressText >> type >> flags >> mac) || addressText != ip) continue;
    const unsigned long value = std::strtoul(flags.c_str(), nullptr, 16);
    if ((value & 0x2) && mac != "00:00:00:00:00:00") return true;
  }
  return false;
}

}  // namespace zent::platform
