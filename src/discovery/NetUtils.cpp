/*
 * Lists network adapters with their IPv4 addresses by joining two platform listings on the
 * interface name, and turns them into text records. It uses them to find the local address on the
 * subnet of a given address. It also classifies address text with PCRE2 patterns compiled once,
 * resolves host names, and builds and sends an ICMP echo request with its RFC 1071 checksum.
 */
#include "discovery/NetUtils.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

#include "common/Errors.h"
#include "common/Format.h"
#include "platform/Net.h"
#include "platform/NetAdapters.h"
#include "platform/NetAddresses.h"
#include "platform/Process.h"
#include "platform/ErrorText.h"

namespace zent {
namespace {

constexpr int kPingTimeoutMs = 1000;

// A compiled pattern shared by every thread; each match brings its own match data.
class Pattern {
 public:
  // If compilation fails, code_ stays null and Matches returns false for every text instead of
  // throwing.
  explicit Pattern(const char* pattern) {
    int err = 0;
    PCRE2_SIZE offset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0,
                              &err, &offset, nullptr));
  }
  bool Matches(std::string_view text) const {
    if (!code_) return false;
    // Match data is created per call, so concurrent callers share only the compiled code, which
    // they only read.
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
        pcre2_match_data_create_from_pattern(code_.get(), nullptr), &pcre2_match_data_free);
    if (!md) return false;
    return pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                       md.get(), nullptr) >= 0;
  }

 private:
  struct Free {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
  };
  std::unique_ptr<pcre2_code, Free> code_;
};

const Pattern& IPv4Pattern() {
  static const Pattern p(
      "^((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)(\\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)){3})$");
  return p;
}

const Pattern& UnusableIPv4Pattern() {
  static const Pattern p("(^0\\.)|(\\.0$)|(255)");
  return p;
}

// An adapter with its IPv4 addresses and masks, in the system's order.
struct Listed {
  platform::NetAdapter adapter;
  std::vector<platform::InterfaceAddress> addresses;
};

// out is cleared only after both listings succeed, so on an error it is left as it was passed in.
std::error_code ListAdapters(bool physicalOnly, std::vector<Listed>& out) {
  std::vector<platform::NetAdapter> adapters;
  if (auto ec = platform::ListNetAdapters(physicalOnly, adapters)) return ec;
  std::vector<platform::InterfaceAddress> addresses;
  if (auto ec = platform::ListIPv4Addresses(addresses)) return ec;
  out.clear();
  for (auto& a : adapters) {
    Listed l{std::move(a), {}};
    for (const auto& addr : addresses) {
      if (addr.interfaceName != l.adapter.name) continue;
      // Each adapter keeps at most kMaxAdapterAddresses addresses, in the order of the address
      // listing.
      if (l.addresses.size() == kMaxAdapterAddresses) break;
      l.addresses.push_back(addr);
    }
    out.push_back(std::move(l));
  }
  return {};
}

AdapterInfo ToAdapter(const Listed& l) {
  AdapterInfo out;
  out.Name = l.adapter.name;
  out.ClassID = l.adapter.name;
  out.Mac = platform::MacText(l.adapter.mac);
  for (const auto& e : l.addresses) {
    out.IPList.push_back({platform::IPv4Text(e.address), platform::IPv4Text(e.mask)});
  }
  return out;
}

// Excluding a zero mask matters because it would put every target on the same subnet.
bool IsZeroOrAllOnes(uint32_t a) { return a == 0 || a == 0xFFFFFFFFu; }

}  // namespace

std::vector<AdapterInfo> GetNetAdapters(bool physicalOnly, bool firstOnly) {
  std::vector<Listed> list;
  if (const std::error_code ec = ListAdapters(physicalOnly, list)) {
    throw OsError(Format("GetNetAdapters: %s", platform::ErrorText(ec).c_str()));
  }
  std::vector<AdapterInfo> out;
  for (const auto& a : list) {
    // More adapters than a listing holds: the rest are left out.
    if (out.size() == kMaxAdapters) break;
    out.push_back(ToAdapter(a));
    if (firstOnly) break;
  }
  return out;
}

bool IsPhysicalAdapter(const std::string& adapterName, bool physicalOnly) {
  return platform::IsNetInterface(adapterName, physicalOnly);
}

std::string GetDefaultGateway() {
  const auto gw = platform::DefaultGatewayIPv4();
  return platform::IPv4Text(gw.value_or(0));
}

bool FindAdapterForIP(const std::string& ip, bool physicalOnly, AdapterInfo& adapter, int& index) {
  const auto target = platform::ParseIPv4(ip);
  if (!target || IsZeroOrAllOnes(*target)) return false;
  std::vector<Listed> list;
  // A listing error becomes false here, unlike GetNetAdapters, which throws.
  if (ListAdapters(physicalOnly, list)) return false;
  for (size_t n = 0; n < list.size() && n < kMaxAdapters; ++n) {
    const auto& a = list[n];
    for (size_t i = 0; i < a.addresses.size(); ++i) {
      const auto& e = a.addresses[i];
      if (IsZeroOrAllOnes(e.address) || IsZeroOrAllOnes(e.mask)) continue;
      if ((e.address & e.mask) == (*target & e.mask)) {
        adapter = ToAdapter(a);
        index = static_cast<int>(i);
        return true;
      }
    }
  }
  return false;
}

int IsIPAddress(std::string_view text) {
  if (text.empty()) return 0;
  if (IPv4Pattern().Matches(text)) return 1;
  if (platform::IsIPv6Text(text)) return 2;
  return 0;
}

bool IsUsableIP(std::string_view text) {
  switch (IsIPAddress(text)) {
    case 1: return !UnusableIPv4Pattern().Matches(text);
    case 2: return true;
    default: return false;
  }
}

uint32_t ResolveHost(const std::string& host) {
  return platform::ResolveIPv4(host).value_or(kInaddrNone);
}

uint16_t InternetChecksum(std::span<const uint8_t> data) {
  uint32_t sum = 0;
  size_t i = 0;
  // Bytes are summed as big-endian 16-bit words; an odd last byte is taken as the high byte of a
  // final word.
  for (; i + 1 < data.size(); i += 2) sum += static_cast<uint32_t>(data[i]) << 8 | data[i + 1];
  if (i < data.size()) sum += static_cast<uint32_t>(data[i]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

std::array<uint8_t, 56> BuildEchoRequest(uint16_t identifier) {
  std::array<uint8_t, 56> r{};
  r[0] = 8;  // echo request
  r[1] = 0;
  r[4] = static_cast<uint8_t>(identifier);
  r[5] = static_cast<uint8_t>(identifier >> 8);
  r[6] = 1;  // sequence, as a little-endian word of 1
  r[7] = 0;
  // The checksum is computed while bytes 2 and 3 are still zero, then stored high byte first, in
  // the same word order it was summed in.
  const uint16_t sum = InternetChecksum(r);
  r[2] = static_cast<uint8_t>(sum >> 8);
  r[3] = static_cast<uint8_t>(sum);
  return r;
}

bool Ping(const std::string& host) {
  const uint32_t address = ResolveHost(host);
  if (address == kInaddrNone) return false;
  // Only the low 16 bits of the thread id become the identifier.
  const auto request = BuildEchoRequest(static_cast<uint16_t>(platform::CurrentThreadId()));
  return platform::IcmpEcho(address, request, kPingTimeoutMs);
}

}  // namespace zent
