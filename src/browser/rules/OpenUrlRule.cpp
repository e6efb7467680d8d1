/*
 * Checks an address a page wants opened and paces the opener. OpenUrlRefusal tests in order:
 * length, scheme prefix, every character of the address, then the authority up to the first '/',
 * '?' or '#', split into an optional port and a host. It returns the first reason found.
 * OpenerGate lets one request start per interval and flags only the first drop after each start.
 */
#include "browser/rules/OpenUrlRule.h"

#include "common/LogText.h"
#include "platform/Text.h"

namespace zent {
namespace {

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Characters of the whole address: printable ASCII without blank and backslash, or valid
// UTF-8 beyond ASCII without the C1 controls and the line and paragraph separators.
std::optional<std::string> CharacterRefusal(std::string_view address) {
  size_t pos = 0;
  while (pos < address.size()) {
    const char32_t cp = platform::NextCodePoint(address, pos);
    if (cp == platform::kInvalidUtf8) return "invalid UTF-8";
    if (cp == ' ') return "a blank";
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029)
      return "a control character";
    if (cp == '\\') return "a backslash";
  }
  return std::nullopt;
}

std::optional<std::string> HostRefusal(std::string_view host) {
  if (host.empty()) return "no host";
  if (host.front() == '[') {
    // The shortest bracketed host accepted has one character between the brackets, as in "[1]";
    // "[]" is refused.
    if (host.size() < 3 || host.back() != ']') return "an unclosed IPv6 address";
    for (char c : host.substr(1, host.size() - 2)) {
      if (!IsHex(c) && c != ':' && c != '.') return "an invalid IPv6 address";
    }
    return std::nullopt;
  }
  // A name (internationalised names may come unencoded), an IPv4 address, or an encoded name.
  for (char c : host) {
    // Bytes of 0x80 and above pass unchecked here, because the whole address was already checked
    // as UTF-8.
    const bool nonAscii = static_cast<unsigned char>(c) >= 0x80;
    if (!nonAscii && !IsAsciiAlnum(c) && c != '-' && c != '.' && c != '_' && c != '%')
      return "an invalid host";
  }
  return std::nullopt;
}

std::optional<std::string> PortRefusal(std::string_view port) {
  // At most five digits keeps the value below 100000, so the unsigned sum cannot overflow before
  // the 65535 check.
  if (port.empty() || port.size() > 5) return "an invalid port";
  unsigned value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return "an invalid port";
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return "an invalid port";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> OpenUrlRefusal(std::string_view address) {
  if (address.size() > kMaxOpenUrlLength) return "longer than " + std::to_string(kMaxOpenUrlLength) + " bytes";
  size_t schemeLength = 0;
  if (StartsWithNoCase(address, "https://")) {
    schemeLength = 8;
  } else if (StartsWithNoCase(address, "http://")) {
    schemeLength = 7;
  } else {
    return "not an http or https address";
  }
  if (auto refusal = CharacterRefusal(address)) return "contains " + *refusal;
  const std::string_view rest = address.substr(schemeLength);
  // Without '/', '?' or '#', find_first_of gives npos and substr takes the whole rest as the
  // authority.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return "carries a user name";
  std::string_view host = authority;
  // The port follows the last colon, unless that colon is inside an IPv6 address.
  const size_t colon = authority.rfind(':');
  // In "[::1]:8080" the last colon comes after ']', so 8080 is split off as the port. In "[::1]" a
  // ']' follows the last colon, so the whole text stays the host.
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    if (auto refusal = PortRefusal(authority.substr(colon + 1))) return "has " + *refusal;
    host = authority.substr(0, colon);
  }
  if (auto refusal = HostRefusal(host)) return "has " + *refusal;
  return std::nullopt;
}

std::string OpenUrlForLog(std::string_view address) { return LogSafe(address); }

OpenerGate::Verdict OpenerGate::OnRequest(Clock::time_point now) {
  // The very first request always starts; each start also re-arms the single DropFirst for the
  // next burst.
  if (!lastStart_ || now - *lastStart_ >= interval_) {
    lastStart_ = now;
    dropLogged_ = false;
    return Verdict::Start;
  }
  if (dropLogged_) return Verdict::Drop;
  dropLogged_ = true;
  return Verdict::DropFirst;
}

}  // namespace zent
