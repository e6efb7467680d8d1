// The openurl command's address rule and its rate gate.
#include "browser/rules/OpenUrlRule.h"

#include <gtest/gtest.h>

#include <string>

namespace zent {
namespace {

TEST(OpenUrlRule, PassesOnlyAbsoluteWebAddresses) {
  const struct {
    std::string address;
    bool allowed;
  } cases[] = {
      // What a server sends.
      {"http://example.com", true},
      {"https://example.com/", true},
      {"HTTPS://Shop.Example.com:8443/menu?table=12&x=a%20b#top", true},
      {"http://10.0.0.5:8080/print", true},
      {"http://[fe80::1]/", true},
      {"http://[::1]:8080", true},
      {"https://例子.cn/路径?名=值", true},
      {"https://example.com?q=1", true},
      {"https://example.com#frag", true},
      // Other schemes and no scheme.
      {"file:///etc/", false},
      {"FILE:///etc/passwd", false},
      {"smb://server/share", false},
      {"ftp://example.com/", false},
      {"javascript:alert(1)", false},
      {"mailto:a@b", false},
      {"/etc/passwd", false},
      {"example.com", false},
      {"--help", false},
      {"-x http://example.com", false},
      {" http://example.com", false},
      {"http:example.com", false},
      {"http:/example.com", false},
      {"httpx://example.com", false},
      // No host, a bad host or port.
      {"http://", false},
      {"http:///etc/passwd", false},
      {"http://:80/", false},
      {"http://exa$mple.com/", false},
      {"http://[fe80::1/", false},
      {"http://[zz]/", false},
      {"http://example.com:/", false},
      {"http://example.com:65536/", false},
      {"http://example.com:8o/", false},
      {"http://user:pass@example.com/", false},
      {"http://good.com@evil.com/", false},
      // Characters no address carries unencoded.
      {"http://example.com/a b", false},
      {"http://example.com/a\nb", false},
      {"http://example.com/\r", false},
      {"http://example.com/\t", false},
      {std::string("http://example.com/\0x", 21), false},
      {"http://example.com/\x7F", false},
      {"http://example.com/\xC2\x85", false},        // NEL
      {"http://example.com/\xE2\x80\xA8", false},    // line separator
      {"http://example.com/\xFF", false},            // not UTF-8
      {"http://example.com/\xED\xA0\x80", false},    // a surrogate written as UTF-8
      {"http://evil.com\\@good.com/", false},
      {"http://example.com/" + std::string(kMaxOpenUrlLength, 'a'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(OpenUrlForLog(c.address));
    const auto refusal = OpenUrlRefusal(c.address);
    EXPECT_EQ(!refusal.has_value(), c.allowed) << refusal.value_or("");
    if (refusal) {
      EXPECT_FALSE(refusal->empty());
    }
  }
}

TEST(OpenUrlRule, LogTextCannotBreakTheLine) {
  EXPECT_EQ(OpenUrlForLog("http://a/b?c=d"), "http://a/b?c=d");
  EXPECT_EQ(OpenUrlForLog("a\r\nb\x01\xFF中"), "a\\r\\nb\\x01\\xFF中");
  const std::string logged = OpenUrlForLog(std::string(100000, 'x'));
  EXPECT_LT(logged.size(), 600u);
  EXPECT_TRUE(logged.ends_with("(+99488 bytes)")) << logged.substr(logged.size() - 20);
}

TEST(OpenerGate, StartsOncePerIntervalAndSaysOncePerBurstThatItDrops) {
  using namespace std::chrono_literals;
  using V = OpenerGate::Verdict;
  OpenerGate gate(1000ms);
  const OpenerGate::Clock::time_point t0{};
  // A burst of 200 in the same instant: one start, one logged drop, the rest silent.
  int starts = 0, logged = 0, silent = 0;
  for (int i = 0; i < 200; ++i) {
    switch (gate.OnRequest(t0 + std::chrono::microseconds(i))) {
      case V::Start: ++starts; break;
      case V::DropFirst: ++logged; break;
      case V::Drop: ++silent; break;
    }
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(logged, 1);
  EXPECT_EQ(silent, 198);

  EXPECT_EQ(gate.OnRequest(t0 + 999ms), V::Drop);
  EXPECT_EQ(gate.OnRequest(t0 + 1000ms), V::Start);   // a second after the last start
  EXPECT_EQ(gate.OnRequest(t0 + 1500ms), V::DropFirst);  // a new burst is logged again
  EXPECT_EQ(gate.OnRequest(t0 + 1600ms), V::Drop);
  EXPECT_EQ(gate.OnRequest(t0 + 5000ms), V::Start);
  EXPECT_EQ(gate.OnRequest(t0 + 6000ms), V::Start);  // requests a second apart all start
}

}  // namespace
}  // namespace zent
