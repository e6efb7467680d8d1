/*
 * Parses the allowed-hosts list into exact names and name suffixes, and answers whether a host or
 * a whole navigation target may be opened. List entries and asked hosts both pass through Normal,
 * so comparisons ignore ASCII case, IPv6 brackets and a final dot. Judge applies the host check
 * only to http and https and, of every other scheme, lets through only about:blank.
 */
#include "browser/rules/AllowedHosts.h"

#include <algorithm>

#include "common/ProfileFile.h"

namespace zent {
namespace {

// Lower case (ASCII), without the brackets of an IPv6 address and a final dot.
std::string Normal(std::string_view host) {
  // "[::1]" becomes "::1"; a lone "[" or "]" stays as it is.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // "Shop.Example.COM." ends as "shop.example.com".
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::string out(host);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

AllowedHosts::AllowedHosts(std::string_view list) {
  size_t at = 0;
  while (at < list.size()) {
    // Comma, space and tab separate; two separators in a row give an empty entry, skipped below.
    const size_t end = std::min(list.find_first_of(", \t", at), list.size());
    const std::string_view entry = list.substr(at, end - at);
    at = end + 1;
    if (entry.empty()) continue;
    if (entry.size() > 2 && entry.substr(0, 2) == "*.") {
      // substr(1) keeps the dot: "*.example.com" is stored as ".example.com", so a match needs a
      // dot boundary and "badexample.com" does not match.
      below_.push_back(Normal(entry.substr(1)));
    } else if (entry != "*.") {
      exact_.push_back(Normal(entry));
    }
  }
}

bool AllowedHosts::Allows(std::string_view host, std::string_view serverHost) const {
  if (!Restricts()) return true;
  const std::string h = Normal(host);
  // An empty host, "[]" included, is refused once a list exists.
  if (h.empty()) return false;
  if (!serverHost.empty() && h == Normal(serverHost)) return true;
  if (std::find(exact_.begin(), exact_.end(), h) != exact_.end()) return true;
  return std::any_of(below_.begin(), below_.end(), [&](const std::string& suffix) {
    // Strictly longer than the suffix: "example.com" (11 bytes) never matches ".example.com" (12),
    // while "a.example.com" does.
    return h.size() > suffix.size() && h.compare(h.size() - suffix.size(), suffix.size(), suffix) == 0;
  });
}

AllowedHosts::Verdict AllowedHosts::Judge(std::string_view scheme, std::string_view host, std::string_view path,
                                          std::string_view serverHost) const {
  if (!Restricts()) return Verdict::Allow;
  const std::string s = Normal(scheme);
  // The scheme is compared in lower case, so "HTTPS" counts as https.
  if (s == "http" || s == "https") return Allows(host, serverHost) ? Verdict::Allow : Verdict::RefuseHost;
  // The path is compared exactly, in its case.
  if (s == "about" && path == "blank") return Verdict::Allow;
  return Verdict::RefuseScheme;
}

AllowedHosts ReadAllowedHosts(const std::string& runOptionsFile) {
  return AllowedHosts(ProfileFile(runOptionsFile).ReadString("Kiosk", "AllowedHosts", ""));
}

}  // namespace zent
