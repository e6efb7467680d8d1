/*
 * Tests the record kept when a package is handed to its installer, and the list of packages that
 * failed to install. JudgeHandOff compares the program version stored in the record with the
 * running version. WriteHandOffRecord, ReadHandOffRecord and RemoveHandOffRecord are run as one
 * round trip in a single folder. AddFailedPackage, FormatFailedPackages and ParseFailedPackages
 * must keep a bounded list without duplicates. FailedPackages ties that list to a folder and looks
 * entries up by name or by hash.
 */
#include "update/HandOffRecord.h"

#include <gtest/gtest.h>

#include "UpdateTestSupport.h"

namespace zent {
namespace {

using namespace zent::testing;

// Sixty-four characters, the length of a hexadecimal SHA-256 digest, so list lines that carry them
// keep their hash. The two hashes differ so that a lookup by bytes can tell them apart.
const std::string kHashA(64, 'a');
const std::string kHashB(64, 'b');

TEST(HandOffRecord, JudgesThePreviousHandOffByTheProgramsVersion) {
  struct Case {
    const char* name;
    bool record;
    const char* recordedAppVersion;
    const char* appVersion;
    HandOffVerdict verdict;
  };
  // The verdict depends only on whether a record exists and whether its recorded program version
  // equals the running one. An unchanged version means the program was not replaced. Any
  // difference counts as success, including a lower version or an empty recorded version.
  const Case cases[] = {
      {"nothing handed off", false, "", "7.0.0.1", HandOffVerdict::None},
      {"installer failed or refused", true, "7.0.0.1", "7.0.0.1", HandOffVerdict::Failed},
      {"installed the newer build", true, "7.0.0.1", "7.0.0.2", HandOffVerdict::Succeeded},
      {"installed an older build", true, "7.0.0.2", "7.0.0.1", HandOffVerdict::Succeeded},
      {"record without version", true, "", "7.0.0.1", HandOffVerdict::Succeeded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<HandOffRecord> record;
    // Package name, hash and package version stay fixed, so only the recorded program version
    // changes from case to case.
    if (c.record) record = HandOffRecord{"DO2_U_a.exe", kHashA, "7.0.0.2", c.recordedAppVersion};
    EXPECT_EQ(JudgeHandOff(record, c.appVersion), c.verdict);
  }
}

TEST(HandOffRecord, IsWrittenReadAndRemovedInItsFolder) {
  const std::string folder = FreshFolder("handoff-record");
  // A fresh folder holds no record, so the read returns an empty optional rather than failing.
  EXPECT_FALSE(ReadHandOffRecord(folder));
  const HandOffRecord written{"LumoBrowserUpdate_setup v2.exe", kHashA, "7.0.0.2", "7.0.0.1"};
  WriteHandOffRecord(folder, written);
  const auto read = ReadHandOffRecord(folder);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->packageName, written.packageName);
  EXPECT_EQ(read->sha256, written.sha256);
  EXPECT_EQ(read->packageVersion, written.packageVersion);
  EXPECT_EQ(read->appVersion, written.appVersion);
  RemoveHandOffRecord(folder);
  EXPECT_FALSE(ReadHandOffRecord(folder));
  // The file exists and has a section and a value, yet with no package name the read still returns
  // nothing.
  WriteFile(folder + kHandOffRecordName, "[HandOff]\nAppVersion=1\n");  // names no package
  EXPECT_FALSE(ReadHandOffRecord(folder));
}

TEST(FailedPackages, KeepTheNewestSixteenOnceEach) {
  std::vector<FailedPackage> list;
  // Twenty names are added against a cap of sixteen. Names 0 to 3 drop from the front, which
  // leaves 4 through 19 in the order they were added.
  for (int i = 0; i < 20; ++i) AddFailedPackage(list, {"", "DO2_U_" + std::to_string(i) + ".exe"});
  ASSERT_EQ(list.size(), kMaxFailedPackages);
  EXPECT_EQ(list.front().name, "DO2_U_4.exe");
  EXPECT_EQ(list.back().name, "DO2_U_19.exe");
  // The same package again moves to the end instead of taking a second place.
  AddFailedPackage(list, {kHashA, "DO2_U_4.exe"});
  EXPECT_EQ(list.size(), kMaxFailedPackages);
  EXPECT_EQ(list.back(), (FailedPackage{kHashA, "DO2_U_4.exe"}));
  AddFailedPackage(list, {kHashA, "DO2_U_renamed.exe"});  // same bytes, other name
  // The renamed entry matches the earlier DO2_U_4.exe by hash, so it replaces that entry instead
  // of adding a second one with kHashA.
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const auto& e) { return e.sha256 == kHashA; }), 1);
  // Formatting and then parsing must give back the same list, in the same order, including entries
  // with an empty hash.
  EXPECT_EQ(ParseFailedPackages(FormatFailedPackages(list)), list);
}

TEST(FailedPackages, DamagedLinesAreSkipped) {
  const auto list = ParseFailedPackages("- DO2_U_a.exe\r\n" + kHashB + " LumoBrowserUpdate_x y.exe\n"
                                        "nothex DO2_U_b.exe\n" + kHashA + "\n\n" + kHashA + " \n");
  EXPECT_EQ(list, (std::vector<FailedPackage>{{"", "DO2_U_a.exe"}, {kHashB, "LumoBrowserUpdate_x y.exe"}}));
}

TEST(FailedPackages, AreFoundByNameOrBytes) {
  const std::string folder = FreshFolder("failed-list");
  FailedPackages failed(folder);
  EXPECT_FALSE(failed.Contains("DO2_U_a.exe"));  // no list yet
  failed.Add({kHashA, "DO2_U_a.exe"});
  EXPECT_TRUE(failed.Contains("DO2_U_a.exe"));
  EXPECT_TRUE(failed.Contains("DO2_U_other.exe", kHashA));
  EXPECT_FALSE(failed.Contains("DO2_U_other.exe", kHashB));
  EXPECT_FALSE(failed.Contains("DO2_U_other.exe"));
}

}  // namespace
}  // namespace zent
