#include "discovery/Datagrams.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/Errors.h"

namespace zent {
namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> v;
  for (int b : list) v.push_back(static_cast<uint8_t>(b));
  return v;
}

TEST(RequestData, ExactBytes) {
  const auto b = RequestData{}.ToBytes();
  ASSERT_EQ(b.size(), 112u);
  const auto head = Bytes({0, 0, 0, 0, 10, 0, 0, 0, 8, 0xB9, 0xE3, 0xB2, 0xA5, 0xB2, 0xE2, 0xCA, 0xD4});
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 17), head);
  for (size_t i = 17; i < b.size(); ++i) EXPECT_EQ(b[i], 0) << "offset " << i;
}

// A hand-built answer so the parser is checked against the layout, not against ToBytes.
std::vector<uint8_t> SampleAnswer(size_t size = 236) {
  std::vector<uint8_t> d(size, 0xEE);  // filler where the fields leave bytes unused
  const auto put = [&](size_t off, std::vector<uint8_t> v) { std::copy(v.begin(), v.end(), d.begin() + static_cast<long>(off)); };
  put(0, Bytes({0x78, 0x56, 0x34, 0x12}));                 // MacType 0x12345678
  put(4, Bytes({11, 0, 0, 0}));                            // MsgType 11
  put(8, Bytes({8, '1', '0', '.', '1', '.', '2', '.', '3'}));  // TomcatIp
  put(24, Bytes({0x90, 0x1F}));                            // port 8080
  put(28, Bytes({0xFF, 0xFF, 0xFF, 0xFF}));                // Exist -1
  put(32, Bytes({6, 'l', 'u', 'm', 'o', '7', '/'}));       // Url
  put(133, Bytes({4, 0xB2, 0xE2, 0xCA, 0xD4}));            // Text 测试 in GBK
  return d;
}

TEST(ReplyData, ParsesEachFieldOfAnAnswer) {
  ReplyData rd;
  ASSERT_TRUE(rd.FromBytes(SampleAnswer()));
  EXPECT_EQ(rd.MacType, 0x12345678);
  EXPECT_EQ(rd.MsgType, 11);
  EXPECT_EQ(rd.TomcatIp, "10.1.2.3");
  EXPECT_EQ(rd.TomcatPort, 8080);
  EXPECT_EQ(rd.Exist, -1);
  EXPECT_EQ(rd.Url, "lumo7/");
  EXPECT_EQ(rd.Text, "测试");
}

TEST(ReplyData, ShortInputLeavesTheRecordAlone) {
  ReplyData rd;
  rd.MsgType = -1;
  const auto d = SampleAnswer(235);
  EXPECT_FALSE(rd.FromBytes(d));
  EXPECT_EQ(rd.MsgType, -1);
  EXPECT_EQ(rd.TomcatIp, "");
  EXPECT_FALSE(rd.FromBytes({}));
}

TEST(ReplyData, BytesAfterTheRecordAreIgnored) {
  auto d = SampleAnswer(1024);
  ReplyData rd;
  ASSERT_TRUE(rd.FromBytes(d));
  EXPECT_EQ(rd.Text, "测试");
}

TEST(ReplyData, LengthBytesBeyondTheirFieldAreClamped) {
  auto d = SampleAnswer();
  d[8] = 255;    // TomcatIp claims 255 bytes in a 15-byte field
  d[32] = 200;   // Url claims 200 bytes in a 100-byte field
  d[133] = 255;  // Text would run past the end of the record
  std::memset(&d[9], 'a', 15);
  ReplyData rd;
  ASSERT_TRUE(rd.FromBytes(d));
  EXPECT_EQ(rd.TomcatIp, std::string(15, 'a'));
  EXPECT_EQ(rd.TomcatPort, 8080);  // the next field is not read into the text
  EXPECT_EQ(rd.Url.size() > 0, true);
  EXPECT_LE(rd.Text.size(), 100u * 3);  // converted text of at most 100 GBK bytes
}

TEST(ReplyData, WritesWhatItReads) {
  ReplyData in;
  in.MacType = -7;
  in.MsgType = 11;
  in.SetTomcatIp("192.168.100.200");
  in.TomcatPort = 65535;
  in.Exist = 1;
  in.SetUrl("pos/");
  in.SetText("服务器,\"x\"");
  ReplyData out;
  ASSERT_TRUE(out.FromBytes(in.ToBytes()));
  EXPECT_EQ(out.ToString(), in.ToString());
}

TEST(ReplyData, TextsAreCutToTheirFieldWithoutSplittingACharacter) {
  ReplyData rd;
  rd.SetTomcatIp("0123456789abcdefghij");
  EXPECT_EQ(rd.TomcatIp, "0123456789abcde");
  // Eight two-byte characters: 16 GBK bytes do not fit 15; the last one is dropped whole.
  rd.SetTomcatIp("一二三四五六七八");
  EXPECT_EQ(rd.TomcatIp, "一二三四五六七");
  rd.SetUrl(std::string(99, 'x') + "中");
  EXPECT_EQ(rd.Url, std::string(99, 'x'));
}

TEST(ReplyData, LogText) {
  ReplyData rd;
  rd.MacType = 1;
  rd.MsgType = -1;
  rd.TomcatIp = "10.0.0.5";
  rd.TomcatPort = 8080;
  rd.Url = "pos/";
  rd.Text = "hello";
  EXPECT_EQ(rd.ToString(),
            "MacType:1, MsgType:-1, TomcatIp:10.0.0.5, TomcatPort:8080, Exist:0, Url:pos/, Text:hello");
}

TEST(ReplyData, LogTextShowsWhatAnsweredOnOneLine) {
  // Whatever answers on the network wrote the strings: they cannot start a line of their own.
  ReplyData rd;
  rd.TomcatIp = "1\r\n[2024-01-01 00:00:00.000] forged";
  rd.Url = "pos/\x1b[2J";
  rd.Text = "餐厅\xff";
  EXPECT_EQ(rd.ToString(),
            "MacType:0, MsgType:0, TomcatIp:1\\r\\n[2024-01-01 00:00:00.000] forged, TomcatPort:0, Exist:0, "
            "Url:pos/\\x1B[2J, Text:餐厅\\xFF");
}

TEST(ReplyData, FromStringReadsTheDirectionalAnswer) {
  ReplyData rd;
  rd.FromString("1,13,10.0.0.5,8080,1,pos/,hello");
  EXPECT_EQ(rd.MacType, 1);
  EXPECT_EQ(rd.MsgType, 13);
  EXPECT_EQ(rd.TomcatIp, "10.0.0.5");
  EXPECT_EQ(rd.TomcatPort, 8080);
  EXPECT_EQ(rd.Exist, 1);
  EXPECT_EQ(rd.Url, "pos/");
  EXPECT_EQ(rd.Text, "hello");
}

TEST(ReplyData, FromStringTable) {
  struct Case {
    const char* text;
    const char* ip;
    int port;
    const char* url;
    const char* textField;
  } cases[] = {
      {"  1,13,h,80,0,u,t", "h", 80, "u", "t"},                     // leading blanks skipped
      {"1 , 13 ,h , 80,0,u,t", "h", 80, "u", "t"},                 // blanks around commas
      {"1\t13\nh 80,0,u,t", "h", 80, "u", "t"},                    // control characters end fields
      {"1,13,h,80,0,\"a, b\",\"say \"\"hi\"\"\"", "h", 80, "a, b", "say \"hi\""},
      {"1,13,h,80,0,u,", "h", 80, "u", ""},                        // trailing comma: empty field
      {"1,13,,80,0,,t", "", 80, "", "t"},                          // empty fields
      {"1,13,h,-1,0,u,t", "h", 65535, "u", "t"},                   // port keeps the low 16 bits
      {"1,13,h,65616,0,u,t", "h", 80, "u", "t"},
      {"1,13,h,+80,0,u,t,extra,fields", "h", 80, "u", "t"},
      {"1,13,h,80,0,u,\"unclosed, quote", "h", 80, "u", "unclosed, quote"},
      {"1,13,h,80,0,\"q\"x,t", "h", 80, "q", "x"},                 // text right after a quote is a field
      {"1,13,一二三四五六七八,80,0,u,t", "一二三四五六七", 80, "u", "t"},  // cut to 15 GBK bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ReplyData rd;
    ASSERT_NO_THROW(rd.FromString(c.text));
    EXPECT_EQ(rd.MsgType, 13);
    EXPECT_EQ(rd.TomcatIp, c.ip);
    EXPECT_EQ(rd.TomcatPort, c.port);
    EXPECT_EQ(rd.Url, c.url);
    EXPECT_EQ(rd.Text, c.textField);
  }
}

TEST(ReplyData, FromStringFailures) {
  const char* cases[] = {
      "1,13,10.0.0.5,8080,1,pos/",          // six fields
      "",
      "1,x,h,80,0,u,t",                     // not a number
      "1,13,h,80port,0,u,t",
      "1,13,h,0x50,0,u,t",                  // numbers are decimal
      "1,13,h,2147483648,0,u,t",            // beyond a 32-bit integer
      "1,13,h,99999999999999999999999,0,u,t",
      "1,13,h,-,0,u,t",
      "1,13,h,,0,u,t",
  };
  for (std::string_view text : cases) {
    SCOPED_TRACE(std::string(text));
    ReplyData rd;
    EXPECT_THROW(rd.FromString(text), ConvertError);
  }
  // A NUL ends the text: what follows it is not a field.
  ReplyData rd;
  EXPECT_THROW(rd.FromString(std::string_view("1,13,h,80,0,u\0,t", 16)), ConvertError);
}

TEST(ReplyData, FromStringKeepsWhatWasReadBeforeAFailure) {
  ReplyData rd;
  EXPECT_THROW(rd.FromString("5,13,10.0.0.5,8080,1,pos/"), ConvertError);
  EXPECT_EQ(rd.MacType, 5);
  EXPECT_EQ(rd.MsgType, 13);
  EXPECT_EQ(rd.Url, "pos/");
}

TEST(SplitCommaText, Delimiters) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitCommaText(""), V{});
  EXPECT_EQ(SplitCommaText("   "), V{});
  EXPECT_EQ(SplitCommaText("a,,b"), (V{"a", "", "b"}));
  EXPECT_EQ(SplitCommaText("a, "), (V{"a"}));
  EXPECT_EQ(SplitCommaText(","), (V{"", ""}));
  EXPECT_EQ(SplitCommaText("\"\""), (V{""}));
  EXPECT_EQ(SplitCommaText("a b"), (V{"a", "b"}));
}

}  // namespace
}  // namespace zent
