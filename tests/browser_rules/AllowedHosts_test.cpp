// The navigation host list: exact hosts without case, "*." for the names below a domain, the
// server always allowed, only web addresses and the empty page with a list, and no list
// meaning no limit.
#include "browser/rules/AllowedHosts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zent {
namespace {

TEST(AllowedHosts, ExactHostsTheServerAndNamesBelowAStarredDomain) {
  const AllowedHosts hosts("Pay.Example.com, menu.example.net\t*.cdn.example.org  10.0.0.9,[fe80::1],");
  EXPECT_TRUE(hosts.Restricts());
  const struct {
    const char* host;
    bool allowed;
  } cases[] = {
      {"pay.example.com", true},
      {"PAY.EXAMPLE.COM", true},
      {"pay.example.com.", true},
      {"menu.example.net", true},
      {"10.0.0.9", true},
      {"fe80::1", true},
      {"[fe80::1]", true},
      {"img.cdn.example.org", true},
      {"a.b.cdn.example.org", true},
      {"server.local", true},  // the server's own host
      {"SERVER.local", true},
      {"cdn.example.org", false},  // "*." is below the domain only
      {"example.com", false},
      {"x.pay.example.com", false},
      {"pay.example.com.evil.net", false},
      {"evilcdn.example.org", false},
      {"10.0.0.90", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(hosts.Allows(c.host, "server.local"), c.allowed);
  }
  EXPECT_FALSE(hosts.Allows("server.local", ""));  // before a server is known, only the list
}

TEST(AllowedHosts, NoListAllowsEverything) {
  for (const char* list : {"", " , ,\t", "*."}) {
    SCOPED_TRACE(list);
    const AllowedHosts hosts(list);
    EXPECT_FALSE(hosts.Restricts());
    EXPECT_TRUE(hosts.Allows("anything.example", ""));
  }
}

// With a list only web addresses and the empty page pass: any other scheme has no host to
// check and could carry a whole page past the list. Without a list nothing changes.
TEST(AllowedHosts, WithAListOnlyWebAddressesAndTheEmptyPagePass) {
  using Verdict = AllowedHosts::Verdict;
  const AllowedHosts listed("pay.example.com");
  const AllowedHosts none("");
  const struct {
    const char* scheme;
    const char* host;
    const char* path;
    Verdict listed;
  } cases[] = {
      {"http", "pay.example.com", "/", Verdict::Allow},
      {"https", "pay.example.com", "/menu", Verdict::Allow},
      {"HTTPS", "PAY.example.com", "/", Verdict::Allow},
      {"https", "server.local", "/", Verdict::Allow},  // the server's own host
      {"http", "evil.example.net", "/", Verdict::RefuseHost},
      {"https", "", "/", Verdict::RefuseHost},
      {"about", "", "blank", Verdict::Allow},
      {"ABOUT", "", "blank", Verdict::Allow},
      {"about", "", "srcdoc", Verdict::RefuseScheme},
      {"about", "", "blank/x", Verdict::RefuseScheme},
      {"data", "", "text/html,<script>alert(1)</script>", Verdict::RefuseScheme},
      {"blob", "", "https://pay.example.com/0b6f2c1e-5a7d-4f0e-9e77-2c1d0a6b9f01", Verdict::RefuseScheme},
      {"filesystem", "", "https://pay.example.com/temporary/x.html", Verdict::RefuseScheme},
      {"javascript", "", "alert(1)", Verdict::RefuseScheme},
      {"file", "", "/etc/passwd", Verdict::RefuseScheme},
      {"file", "pay.example.com", "/share/x.html", Verdict::RefuseScheme},  // a host does not help
      {"ftp", "pay.example.com", "/", Verdict::RefuseScheme},
      {"ws", "pay.example.com", "/", Verdict::RefuseScheme},
      {"view-source", "", "https://pay.example.com/", Verdict::RefuseScheme},
      {"chrome", "gpu", "", Verdict::RefuseScheme},
      {"", "", "pay.example.com", Verdict::RefuseScheme},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + ":" + c.host + c.path);
    EXPECT_EQ(listed.Judge(c.scheme, c.host, c.path, "server.local"), c.listed);
    EXPECT_EQ(none.Judge(c.scheme, c.host, c.path, "server.local"), Verdict::Allow);
  }
}

TEST(AllowedHosts, ReadFromTheKioskSectionOfTheRunOptions) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(ZENT_TEST_TMP_DIR) / "AllowedHosts.Read";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "Lumo7Browser.cnfg";
  std::ofstream(file) << "[Cnfg]\r\nFullScreenOnRun=1\r\n[Kiosk]\r\nAllowedHosts=pay.example.com *.cdn.example.org\r\n";
  const AllowedHosts hosts = ReadAllowedHosts(file.string());
  EXPECT_TRUE(hosts.Allows("pay.example.com", ""));
  EXPECT_TRUE(hosts.Allows("a.cdn.example.org", ""));
  EXPECT_FALSE(hosts.Allows("example.com", ""));
  EXPECT_FALSE(ReadAllowedHosts((dir / "missing.cnfg").string()).Restricts());
}

}  // namespace
}  // namespace zent
