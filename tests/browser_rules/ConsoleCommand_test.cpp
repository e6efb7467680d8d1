// The console command channel: how a message splits into items and which command it names.
#include "browser/rules/ConsoleCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/LogText.h"

namespace zent {
namespace {

using K = PageCommandKind;

// Items split at commas only; an item starting with a double quote keeps its commas and reads a
// doubled quote as one, while a quote elsewhere is ordinary.
TEST(ConsoleItems, SplitsOnlyAtCommasAndUnquotesQuotedItems) {
  struct Case {
    std::string text;
    std::vector<std::string> items;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a,b", {"a", "b"}},
      {"ZENTCMD=ZentShop, MsgText=x", {"ZENTCMD=ZentShop", " MsgText=x"}},  // blanks stay
      {"a\n,b ", {"a\n", "b "}},
      {"a,", {"a", ""}},  // a trailing comma adds an empty item
      {",", {"", ""}},
      {"a,,b", {"a", "", "b"}},
      {R"("Params={""a"":1,""b"":2}",x=1)", {R"(Params={"a":1,"b":2})", "x=1"}},
      {R"("a,b"c,d)", {"a,b", "c", "d"}},  // after the closing quote: a further item
      {R"("a""")", {R"(a")"}},
      {R"("unclosed,still one)", {"unclosed,still one"}},
      {R"(x="y,z")", {R"(x="y)", R"(z")"}},  // a quote inside an item is ordinary
      {R"("a","b")", {"a", "b"}},
      {R"("a",)", {"a", ""}},
      {R"("")", {""}},
      {R"("a""b""c")", {R"(a"b"c)"}},
  };
  // Each case compares the whole item list, so a missing or extra empty item fails.
  for (const auto& c : cases) {
    EXPECT_EQ(ConsoleItems(c.text).Items(), c.items) << c.text;
  }
}

// Names compare without case and the first matching item wins; the value is everything after the
// first equals sign, and an item without one has no name to find.
TEST(ConsoleItems, NamesIgnoreCaseTheFirstCountsAndValuesKeepFurtherEquals) {
  const ConsoleItems items("ZENTCMD=a,zentcmd=b,Key=x=y,noequals,=empty,MSGTEXT=");
  EXPECT_EQ(items.Value("ZENTCMD"), "a");
  EXPECT_EQ(items.Value("ZentCmd"), "a");
  EXPECT_EQ(items.Value("key"), "x=y");
  EXPECT_EQ(items.Value("noequals"), "");
  EXPECT_FALSE(items.Has("noequals"));
  EXPECT_TRUE(items.Has("MsgText"));
  EXPECT_EQ(items.Value("MsgText"), "");
  EXPECT_EQ(items.Value("absent"), "");
  // Text ends every item with CRLF, keeping the items' order and case.
  EXPECT_EQ(items.Text(), "ZENTCMD=a\r\nzentcmd=b\r\nKey=x=y\r\nnoequals\r\n=empty\r\nMSGTEXT=\r\n");
}

// One expected parse: a message and either no command or its kind and text.
struct Expect {
  std::string message;
  std::optional<K> kind;  // nullopt: no command
  std::string text = {};
};

// The assertion ends this check at the first message whose presence of a command differs, so later
// lines never read an absent command.
void Check(const std::vector<Expect>& cases) {
  for (const auto& c : cases) {
    const auto command = ParseConsoleCommand(c.message);
    ASSERT_EQ(command.has_value(), c.kind.has_value()) << c.message;
    if (!command) continue;
    EXPECT_EQ(command->kind, *c.kind) << c.message;
    EXPECT_EQ(command->text, c.text) << c.message;
  }
}

// The first ZENTCMD item counts and its value must equal a known name apart from case; any blank,
// extra character or inner quote gives no command, while a quoted whole item is unquoted first.
TEST(ParseConsoleCommand, CommandNamesMatchWholeWithoutCaseAndWithoutTrimming) {
  Check({
      {"ZENTCMD=FullScreen", K::FullScreen},
      {"ZENTCMD=FullScreenOn", K::FullScreenOn},
      {"zentcmd=fullscreenon", K::FullScreenOn},
      {"ZENTCMD=FULLSCREENOFF", K::FullScreenOff},
      {"ZENTCMD=CloseBrowser", K::CloseBrowser},
      {"ZENTCMD=RefuseCloseBrowser", K::RefuseCloseBrowser},
      {"ZENTCMD=AllowCloseBrowser", K::AllowCloseBrowser},
      {"ZENTCMD=ResetDeviceMgr", K::ResetDeviceMgr},
      {"ZENTCMD=MinimizeBrowser", K::MinimizeBrowser},
      {"ZENTCMD= FullScreenOn", std::nullopt},   // blank after "="
      {"ZENTCMD=FullScreenOn ", std::nullopt},   // trailing blank
      {"ZENTCMD=FullScreenOn\n", std::nullopt},
      {" ZENTCMD=FullScreenOn", std::nullopt},   // the name begins with a blank
      {"ZENTCMD =FullScreenOn", std::nullopt},
      {"x ZENTCMD=CloseBrowser", std::nullopt},  // the item does not begin with the name
      {"ZENTCMD=", std::nullopt},
      {"ZENTCMD", std::nullopt},
      {"ZENTCMD=Nothing", std::nullopt},
      {"ZENTCMD=FullScreenOnOff", std::nullopt},
      {"hello, world", std::nullopt},
      {"", std::nullopt},
      {"ZENTCMD=FullScreenOff,ZENTCMD=CloseBrowser", K::FullScreenOff},  // the first counts
      {"a=1,zentCmd=MinimizeBrowser,ZENTCMD=CloseBrowser", K::MinimizeBrowser},
      {"\"ZENTCMD=CloseBrowser\"", K::CloseBrowser},
      {"\"ZENTCMD=Close\"\"Browser\"", std::nullopt},
      {"ZENTCMD=ﬀ", std::nullopt},  // non-ASCII text is compared byte for byte
  });
}

// ZentShop takes its text from the MsgText item and LumoLogin from Params, both found without
// case; an unquoted Params value stops at the first comma, so JSON must be quoted with doubled
// quotes to arrive whole.
TEST(ParseConsoleCommand, ZentShopAndLumoLoginCarryTheirItem) {
  Check({
      {"ZENTCMD=ZentShop,MsgText=Table 12 ordering", K::ZentShop, "Table 12 ordering"},
      {"ZENTCMD=ZentShop", K::ZentShop, ""},
      {"ZENTCMD=ZentShop, MsgText=x", K::ZentShop, ""},  // " MsgText" is another name
      {"ZENTCMD=ZentShop,msgtext=桌台 3", K::ZentShop, "桌台 3"},
      {"ZENTCMD=LumoLogin", K::LumoLogin, ""},
      {"ZENTCMD=LumoLogin,Params={\"user\":\"a\",\"shop\":7}", K::LumoLogin, "{\"user\":\"a\""},
      {"ZENTCMD=LumoLogin,\"Params={\"\"user\"\":\"\"a\"\",\"\"shop\"\":7}\"", K::LumoLogin,
       "{\"user\":\"a\",\"shop\":7}"},
      {"ZENTCMD=LumoLogin,Params=", K::LumoLogin, ""},
  });
}

// openurl is found anywhere in the value without case, and the text runs from the next "(" to the
// first ")" after it, untrimmed; empty or blank-only text gives no command.
TEST(ParseConsoleCommand, OpenUrlTakesTheTextBetweenTheParentheses) {
  Check({
      {"ZENTCMD=openurl(http://a/b?c=1&d=2)", K::OpenUrl, "http://a/b?c=1&d=2"},
      {"ZENTCMD=OpenURL(http://a)", K::OpenUrl, "http://a"},
      {"ZENTCMD=xopenurl(x)", K::OpenUrl, "x"},  // matched anywhere in the value
      {"ZENTCMD=openurl(a b)", K::OpenUrl, "a b"},
      {"ZENTCMD=openurl( a )", K::OpenUrl, " a "},  // not trimmed
      {"ZENTCMD=openurl(a(b)c)", K::OpenUrl, "a(b"},  // cut at the first ")"
      {"ZENTCMD=openurl)x(y)", K::OpenUrl, "y"},
      {"ZENTCMD=OPENURL( )", std::nullopt},
      {"ZENTCMD=openurl()", std::nullopt},
      {"ZENTCMD=openurl(\t\n)", std::nullopt},
      {"ZENTCMD=openurl", std::nullopt},
      {"ZENTCMD=openurl(unclosed", std::nullopt},
      {"ZENTCMD=openurl(a,b)", std::nullopt},  // the comma ends the value: no ")"
      {"\"ZENTCMD=openurl(a,b)\"", K::OpenUrl, "a,b"},
      {"ZENTCMD=openurl(a\"b)", K::OpenUrl, "a\"b"},
  });
}

TEST(ParseConsoleCommand, PlayADParamReadsItsNumbersOrComposesTheFailure) {
  // The height is read from the item named Heigh; a negative number is accepted, and itemsText
  // keeps every item with CRLF.
  const auto ok = ParseConsoleCommand("ZENTCMD=PlayADParam,Left=0,Top=-5,Width=1024,Heigh=600,URL=/media/ad1.mp4");
  ASSERT_TRUE(ok && ok->ad);
  EXPECT_EQ(ok->kind, K::PlayADParam);
  EXPECT_EQ(ok->ad->left, 0);
  EXPECT_EQ(ok->ad->top, -5);
  EXPECT_EQ(ok->ad->width, 1024);
  EXPECT_EQ(ok->ad->height, 600);
  EXPECT_EQ(ok->ad->url, "/media/ad1.mp4");
  EXPECT_TRUE(ok->failure.empty());
  EXPECT_EQ(ok->itemsText, "ZENTCMD=PlayADParam\r\nLeft=0\r\nTop=-5\r\nWidth=1024\r\nHeigh=600\r\nURL=/media/ad1.mp4\r\n");

  struct Case {
    std::string message, badValue;
  } bad[] = {
      {"ZENTCMD=PlayADParam,Left=ten,Top=0,Width=1,Heigh=1,URL=u", "ten"},
      {"ZENTCMD=PlayADParam,Left=1,Top=0,Width=1,URL=u", ""},  // "Heigh" missing
      {"ZENTCMD=PlayADParam,Left=1,Top=0,Width=1,Height=1,URL=u", ""},  // the name is "Heigh"
      {"ZENTCMD=PlayADParam,Left=2147483648,Top=0,Width=1,Heigh=1", "2147483648"},
      {"ZENTCMD=PlayADParam,Left= 1,Top=0,Width=1,Heigh=1", " 1"},
      {"ZENTCMD=PlayADParam,Left=0x10,Top=0,Width=1,Heigh=1", "0x10"},
  };
  // Each bad message still yields a command, with no ad and a failure text listing all items in
  // logged form and quoting the bad value, empty when an item is missing.
  for (const auto& c : bad) {
    const auto command = ParseConsoleCommand(c.message);
    ASSERT_TRUE(command) << c.message;
    EXPECT_FALSE(command->ad) << c.message;
    const std::string items = LogSafe(ConsoleItems(c.message).Text());
    EXPECT_EQ(command->failure, "播放视频失败[参数[" + items + "],错误['" + c.badValue +
                                    "' is not a valid integer value]]")
        << c.message;
  }
  // Every item of the message is listed, the unknown ones too.
  const auto failed = ParseConsoleCommand("ZENTCMD=PlayADParam,Left=ten,Extra=1,\"Q=a,b\"");
  ASSERT_TRUE(failed);
  // In the failure CR and LF appear as the escapes \r\n, and the unquoted item keeps its comma.
  EXPECT_NE(failed->failure.find("ZENTCMD=PlayADParam\\r\\nLeft=ten\\r\\nExtra=1\\r\\nQ=a,b\\r\\n"), std::string::npos);
}

// Line breaks in both parts are written as escapes, so a forged log line stays on one line, and a
// long error is cut with a count of the bytes left out.
TEST(PlayADFailureText, ThePagesTextCannotBreakTheLineOrFloodIt) {
  const std::string text = PlayADFailureText("ZENTCMD=PlayADParam\r\nURL=\r\n[2026-01-01 00:00:00.000] forged\r\n",
                                             "bad\n" + std::string(100000, 'e'));
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text.substr(0, 200);
  EXPECT_EQ(text.rfind("播放视频失败[参数[ZENTCMD=PlayADParam\\r\\nURL=\\r\\n[2026-01-01 00:00:00.000] forged\\r\\n],错误[bad\\n", 0), 0u);
  EXPECT_LT(text.size(), 2 * kLogTextCap);
  EXPECT_TRUE(text.ends_with("(+99493 bytes)]]")) << text.substr(text.size() - 40);
}

// For every kind, PageCommandName must give a name the parser maps back to that kind; OpenUrl also
// needs its parenthesised address.
TEST(PageCommandName, NamesTheCommandThePageWrites) {
  for (const K kind : {K::FullScreen, K::FullScreenOn, K::FullScreenOff, K::ZentShop, K::CloseBrowser,
                       K::RefuseCloseBrowser, K::AllowCloseBrowser, K::PlayADParam, K::ResetDeviceMgr,
                       K::MinimizeBrowser, K::LumoLogin}) {
    const auto parsed = ParseConsoleCommand("ZENTCMD=" + std::string(PageCommandName(kind)));
    ASSERT_TRUE(parsed) << PageCommandName(kind);
    EXPECT_EQ(parsed->kind, kind) << PageCommandName(kind);
  }
  const auto open = ParseConsoleCommand("ZENTCMD=" + std::string(PageCommandName(K::OpenUrl)) + "(http://a/)");
  ASSERT_TRUE(open);
  EXPECT_EQ(open->kind, K::OpenUrl);
}

// An optional sign then ASCII digits within the int32 range; leading zeros pass, while blanks,
// fractions, a second sign, overflow and fullwidth digits are refused.
TEST(ParseInt32, AcceptsOnlyDecimalIntegersInRange) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"0", 0}, {"-0", 0}, {"+7", 7}, {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX},
      {"007", 7}, {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"+-1", std::nullopt},
      {"++1", std::nullopt}, {"1 ", std::nullopt}, {"1.5", std::nullopt}, {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt}, {"１", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInt32(c.text), c.value) << c.text;
}

// A megabyte of commas, a megabyte of shop text and a NUL byte: the parser must finish, keep the
// long text whole and keep the NUL in the address.
TEST(ParseConsoleCommand, SurvivesLongAndBinaryMessages) {
  std::string big(1 << 20, ',');
  EXPECT_FALSE(ParseConsoleCommand(big));
  big = "ZENTCMD=ZentShop,MsgText=" + std::string(1 << 20, 'x');
  const auto shop = ParseConsoleCommand(big);
  ASSERT_TRUE(shop);
  EXPECT_EQ(shop->text.size(), size_t{1} << 20);
  // The explicit length 20 keeps the NUL inside the string rather than ending it there.
  const std::string binary("ZENTCMD=openurl(a\0b)", 20);
  const auto open = ParseConsoleCommand(binary);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->text, std::string("a\0b", 3));
}

}  // namespace
}  // namespace zent
