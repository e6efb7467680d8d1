// Where the page may navigate: the run options' [Kiosk] AllowedHosts list (hosts separated by
// commas or blanks). Empty or absent, every host is allowed as before. Otherwise a web address
// is allowed when its host is the server's or one of the list, compared without case and
// exactly: "shop.example.com" does not allow "example.com" nor "a.shop.example.com"; an entry
// "*.example.com" allows every name below example.com (not example.com itself). A till's own
// pages stay reachable whatever the list says, since the server's host always counts. With a
// list only web addresses (http, https) and the empty page "about:blank" may be opened in the
// main frame or as a pop-up: a data:, blob:, filesystem:, javascript: or file: address has no
// host to check and would carry any content past the list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zent {

class AllowedHosts {
 public:
  AllowedHosts() = default;
  explicit AllowedHosts(std::string_view list);

  // False: no list, everything is allowed.
  bool Restricts() const { return !exact_.empty() || !below_.empty(); }
  // `host` as the address names it (an IPv6 address with or without brackets).
  bool Allows(std::string_view host, std::string_view serverHost) const;

  enum class Verdict { Allow, RefuseHost, RefuseScheme };
  // A main-frame navigation or a pop-up's target: the address's scheme (any case), its host
  // and its path ("about:blank" has the scheme "about" and the path "blank").
  Verdict Judge(std::string_view scheme, std::string_view host, std::string_view path,
                std::string_view serverHost) const;

 private:
  std::vector<std::string> exact_;  // lower case, no brackets
  std::vector<std::string> below_;  // ".example.com" for "*.example.com"
};

// The list as the run-options file of `fileName` holds it ([Kiosk] AllowedHosts).
AllowedHosts ReadAllowedHosts(const std::string& runOptionsFile);

}  // namespace zent
