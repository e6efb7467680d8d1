// The language package file: its exact bytes, header-only reading, and damaged files that
// must fail as format errors without reading or allocating past the end.
#include "lang/SRPackage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zent {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Builds the four little-endian bytes of a 32-bit value, lowest byte first, so U32(1) is the bytes
// 01 00 00 00 that every package file starts with as its version.
std::string U32(uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
          static_cast<char>(v >> 24)};
}

// A length-prefixed UTF-16LE field for ASCII text.
std::string Field(std::string_view ascii) {
  // The prefix counts bytes, not characters: "EN" gets a length of 4, then E, 0, N, 0. Each char
  // becomes one UTF-16 unit only because a zero high byte is appended, which holds for ASCII
  // alone.
  std::string out = U32(static_cast<uint32_t>(ascii.size() * 2));
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// Each test gets a folder named after it, emptied first so files left by an earlier run cannot
// change the result.
class SRPackageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(ZENT_TEST_TMP_DIR) / "srpackage" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // Writes in binary mode so no line-end translation alters the layout, and returns the path for
  // Load or ReadFileType.
  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path dir_;
};

TEST_F(SRPackageFile, EmptyPackageIsTwelveBytes) {
  // Version 1, then zero lengths for the identifier and the name, then no entries: 3 × 4 = 12
  // bytes.
  const std::string bytes = U32(1) + U32(0) + U32(0);
  SRPackage p;
  // A type set beforehand shows that Load replaces it with the file's empty header instead of
  // keeping it.
  p.SetType({"old", "x"});
  p.Load(Write("empty.lang", bytes));
  EXPECT_EQ(p.Type(), (SRData{"", ""}));
  EXPECT_TRUE(p.Entries().empty());

  const std::string out = (dir_ / "again.lang").string();
  SRPackage().Save(out);
  EXPECT_EQ(Read(out), bytes);
}

TEST_F(SRPackageFile, RoundTripUpperCasesKeysAndKeepsValues) {
  SRPackage p;
  p.SetType({"en_us", "English"});
  p.SetScript("Abc", "Value Of abc");
  p.SetScript("提示", "Notice");
  p.SetScript("é", "accent");
  const std::string file = (dir_ / "rt.lang").string();
  p.Save(file);

  // The exact bytes: version, header, then entries in key order.
  std::string expected = U32(1) + Field("EN_US") + Field("English") + Field("ABC") + Field("Value Of abc");
  // The ASCII key ABC sorts ahead of the other two keys, so comparing this prefix pins the header
  // and the first entry only.
  EXPECT_EQ(Read(file).substr(0, expected.size()), expected);

  SRPackage q;
  q.Load(file);
  EXPECT_EQ(q.Type(), (SRData{"EN_US", "English"}));
  // Lookups upper-case the key they are given, so both spellings reach the one stored entry.
  EXPECT_EQ(q.GetScript("abc"), "Value Of abc");
  EXPECT_EQ(q.GetScript("ABC"), "Value Of abc");
  EXPECT_EQ(q.GetScript("提示"), "Notice");
  EXPECT_EQ(q.GetScript("É"), "accent");  // linguistic upper-casing, not only ASCII
  // A key that is not there gives an empty string, not an exception.
  EXPECT_EQ(q.GetScript("missing"), "");
  EXPECT_EQ(q.Entries().count("ABC"), 1u);
}

TEST_F(SRPackageFile, DuplicateKeyKeepsTheSecondValue) {
  SRPackage p;
  // The name field is empty, and the keys k and K both upper-case to K, so the later entry
  // overwrites the earlier one.
  p.Load(Write("dup.lang", U32(1) + Field("X") + Field("") + Field("k") + Field("first") + Field("K") +
                               Field("second")));
  EXPECT_EQ(p.GetScript("k"), "second");
  EXPECT_EQ(p.Entries().size(), 1u);
}

TEST_F(SRPackageFile, ReadFileTypeReadsTheHeaderOnly) {
  SRData type;
  // Entries after the header are damaged: the header alone is read.
  EXPECT_TRUE(SRPackage::ReadFileType(Write("h.lang", U32(1) + Field("zh_cn") + Field("Chinese") + U32(999)), type));
  EXPECT_EQ(type, (SRData{"ZH_CN", "Chinese"}));

  // Version 2: false, nothing beyond the version is read (the rest is garbage).
  SRData untouched{"A", "B"};
  // If 0xFFFFFFFF were read as a length it would point past the end; the version check comes
  // first, so the result is false and the type keeps its old value.
  EXPECT_FALSE(SRPackage::ReadFileType(Write("v2.lang", U32(2) + U32(0xFFFFFFFF)), untouched));
  EXPECT_EQ(untouched, (SRData{"A", "B"}));

  SRPackage p;
  p.SetType({"KEEP", "kept"});
  p.SetScript("x", "y");
  // On a version 2 file Load raises nothing; the entries are cleared while the earlier type stays.
  p.Load(Write("v2b.lang", U32(2) + Field("ZH") + Field("n")));
  EXPECT_TRUE(p.Entries().empty());
  EXPECT_EQ(p.Type(), (SRData{"KEEP", "kept"}));
}

TEST_F(SRPackageFile, MissingFileRaisesDoesNotExist) {
  const std::string missing = (dir_ / "none.lang").string();
  SRData type;
  try {
    SRPackage::ReadFileType(missing, type);
    FAIL();
  } catch (const Exception& e) {
    // The message quotes the path exactly as it was passed.
    EXPECT_EQ(std::string(e.what()), "文件\"" + missing + "\"不存在");
  }
  EXPECT_THROW(SRPackage().Load(missing), Exception);
}

// Every damaged layout is a format error, whether read whole or header only.
TEST_F(SRPackageFile, DamagedFilesAreFormatErrors) {
  // A valid version-1 header; the cases built on it damage only the entries, so ReadFileType still
  // succeeds for them.
  const std::string header = U32(1) + Field("EN") + Field("E");
  const struct {
    const char* name;
    std::string bytes;
    bool headerDamaged;
  } cases[] = {
      {"empty file", "", true},
      {"short version", "\x01\x00"s, true},
      {"no identifier length", U32(1), true},
      {"identifier cut short", U32(1) + U32(10) + "a\0"s, true},
      {"identifier length past the end", U32(1) + U32(0x7FFFFFF0) + "a\0"s, true},
      {"huge identifier length", U32(1) + U32(0xFFFFFFFE), true},
      {"odd identifier length", U32(1) + U32(3) + "abc" + U32(0), true},
      {"no value length", U32(1) + Field("EN"), true},
      {"key length cut short", header + "\x02\x00"s, false},
      {"key past the end", header + U32(0xFFFFFFF0) + Field("v"), false},
      {"value missing", header + Field("k"), false},
      {"value past the end", header + Field("k") + U32(100) + "v\0"s, false},
  };
  // Each layout is checked three ways: Load from the file, ReadFileType, and Load from a stream
  // holding the same bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Write("bad.lang", c.bytes);
    SRPackage p;
    EXPECT_THROW(p.Load(file), SRFormatError);
    SRData type;
    if (c.headerDamaged) {
      EXPECT_THROW(SRPackage::ReadFileType(file, type), SRFormatError);
    } else {
      EXPECT_TRUE(SRPackage::ReadFileType(file, type));
    }
    std::istringstream stream(c.bytes);
    EXPECT_THROW(p.Load(stream), SRFormatError);
  }
}

TEST(SRPackage, FindScriptsMatchesUpperCaseKeys) {
  SRPackage p;
  for (const char* k : {"MPC调用失败", "mpc2", "other", "提示"}) p.SetScript(k, "v");
  // The result is sorted and holds the stored, upper-cased keys, not the spellings they were set
  // with.
  EXPECT_EQ(p.FindScripts("^MPC"), (std::vector<std::string>{"MPC2", "MPC调用失败"}));
  EXPECT_TRUE(p.FindScripts("^mpc").empty());  // case-sensitive over upper-cased keys
  // "Z*" matches an empty string in every key, and a key counts only for a non-empty match.
  EXPECT_TRUE(p.FindScripts("Z*").empty());     // only empty matches: none counts
  EXPECT_EQ(p.FindScripts("提"), (std::vector<std::string>{"提示"}));
  // A pattern that does not compile is reported as SRFormatError.
  EXPECT_THROW(p.FindScripts("(unclosed"), SRFormatError);
}

}  // namespace
}  // namespace zent
