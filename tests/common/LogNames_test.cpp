/*
 * Tests the log naming helpers: elapsed-time texts, the date parts of folder and file names under
 * each split setting, the bracketed time stamps, the name hash and its hex text, and the parsing
 * of date folder names. Each test checks exact strings or values over a table of cases.
 */
#include "common/LogNames.h"

#include <gtest/gtest.h>

namespace zent {
namespace {

TEST(LogNames, ElapsedTexts) {
  const struct {
    int64_t ms;
    const char* text;
  } cases[] = {
      {0, "0毫秒"},
      {999, "999毫秒"},
      {1000, "1.000秒"},
      {1005, "1.005秒"},
      {59999, "59.999秒"},
      {60000, "1分钟0.000秒"},
      {61000, "1分钟1.000秒"},
      {3599999, "59分钟59.999秒"},
      {3600000, "1小时0分钟0.000秒"},
      {90061001, "25小时1分钟1.001秒"},
  };
  // Below one second the text is whole milliseconds; from one second on, seconds carry three
  // decimals, and minutes and then hours are added once reached, with nothing above hours:
  // 90061001 ms is 25 h, 1 min and 1.001 s.
  for (const auto& c : cases) EXPECT_EQ(ElapsedText(c.ms), c.text) << c.ms;
}

TEST(LogNames, FolderAndFilePartOfEverySplit) {
  const LogDateTime t{2024, 3, 5, 7, 8, 9, 10};
  const FileLogSplit all[] = {flsNone, flsYear, flsMonth, flsDay, flsHour};
  // Row: folder split; columns: file split flsNone..flsHour.
  const struct {
    const char* folder;
    const char* files[5];
  } rows[] = {
      {"", {"", "2024", "2024-03", "2024-03-05", "2024-03-05.07"}},
      {"2024", {"", "", "03", "03-05", "03-05.07"}},
      {"2024-03", {"", "", "", "05", "05.07"}},
      {"2024-03-05", {"", "", "", "", "07"}},
      {"2024-03-05.07", {"", "", "", "", ""}},
  };
  // The file part holds only the date fields finer than the folder split, up to the file split:
  // folder flsMonth with file flsHour gives "2024-03" and "05.07", and a file split no finer than
  // the folder split gives "".
  for (int d = 0; d < 5; ++d) {
    EXPECT_EQ(LogFolderPart(all[d], t), rows[d].folder) << d;
    for (int f = 0; f < 5; ++f) EXPECT_EQ(LogFilePart(all[d], all[f], t), rows[d].files[f]) << d << "/" << f;
  }
}

TEST(LogNames, StampsArePaddedAndFileNameSafe) {
  const LogDateTime t{2024, 1, 5, 3, 4, 5, 7};
  std::string stamp = "x";
  AppendLogStamp(stamp, t);
  EXPECT_EQ(stamp, "x[2024-01-05 03:04:05.007]");
  // Both stamps pad every field; the file name stamp puts dots where the log stamp has colons.
  EXPECT_EQ(LogFileNameStamp(t), "[2024-01-05 03.04.05.007]");
}

// The reference hash, written from the rule over UTF-16 code units.
uint32_t ReferenceHash(std::u16string_view name) {
  // Rotates left by 5 bits and XORs in each code unit: for "a:b", 0x61 becomes 0xC20 ^ 0x3A =
  // 0xC1A, then 0x18340 ^ 0x62 = 0x18322.
  uint32_t h = 0;
  for (char16_t c : name) h = ((h << 5) | (h >> 27)) ^ c;
  return h;
}

TEST(LogNames, NameHashOverUtf16Units) {
  EXPECT_EQ(LogNameHash("a:b"), 0x18322u);
  EXPECT_EQ(LogNameHashText(LogNameHash("a:b")), "18322");
  // Non-ASCII and a character outside the BMP (two code units).
  EXPECT_EQ(LogNameHash("日志/\xF0\x9F\x98\x80"), ReferenceHash(u"日志/\U0001F600"));
  const std::u16string longName(40, u'?');
  // Forty units rotate the early ones through more than 32 bits, so this checks that bits wrap
  // around rather than fall off.
  EXPECT_EQ(LogNameHash(std::string(40, '?')), ReferenceHash(longName));
  // The text is uppercase hex with at least two digits: 0x5 gives "05", while 0x18322 keeps its
  // five digits.
  EXPECT_EQ(LogNameHashText(0x5), "05");
  EXPECT_EQ(LogNameHashText(0xABCDEF01), "ABCDEF01");
}

TEST(LogNames, FolderDates) {
  using namespace std::chrono;
  const struct {
    const char* name;
    bool isDate;
  } cases[] = {
      {"2024-01-15", true}, {"2024-1-5", true},     {"2024-02-29", true},  {"2023-02-29", false},
      {"2024-13-01", false}, {"2024-01-15.10", false}, {"2024-01", false}, {"2024", false},
      {"notes", false},     {"", false},           {"2024-001-01", false}, {"-2024-01-01", false},
      {"2024-01-15x", false}, {"20240-01-15", false},
  };
  // Month and day may lack leading zeros, but the year takes four digits, the date must exist and
  // nothing may come before or after it.
  for (const auto& c : cases) EXPECT_EQ(ParseLogFolderDate(c.name).has_value(), c.isDate) << c.name;
  EXPECT_EQ(*ParseLogFolderDate("2024-1-5"), sys_days{2024y / January / 5});
}

}  // namespace
}  // namespace zent
