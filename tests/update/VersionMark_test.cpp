// The highest installed version's file: what reads as a mark, and raising it only upwards.
#include "update/VersionMark.h"

#include <gtest/gtest.h>

#include "UpdateTestSupport.h"

namespace zent {
namespace {

using namespace zent::testing;
using State = MarkReading::State;

// The empty folder string and a folder with no mark file both read as Missing; only the file's
// contents decide Read or Garbled.
TEST(VersionMark, ReadsAVersionElseSaysWhyNot) {
  const std::string folder = FreshFolder("mark-read");
  EXPECT_EQ(ReadVersionMark("").state, State::Missing);
  EXPECT_EQ(ReadVersionMark(folder).state, State::Missing);
  const struct {
    const char* name;
    std::string bytes;
    State state;
    const char* version;
    const char* problem;
  } cases[] = {
      {"as written", "7.0.0.5\n", State::Read, "7.0.0.5", ""},
      {"without line end", "7.0.1", State::Read, "7.0.1", ""},
      {"empty", "", State::Garbled, "", "holds no version: \"\""},
      {"text", "seven\n", State::Garbled, "", "holds no version: \"seven?\""},
      {"two versions", "7.0.0.5\n7.0.0.6\n", State::Garbled, "", "holds no version"},
      {"too long", std::string(200, '7'), State::Garbled, "", "cannot be read: "},
  };
  // Each case overwrites the same mark file, so no case depends on the one before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(folder + kVersionMarkName, c.bytes);
    const MarkReading r = ReadVersionMark(folder);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.version, c.version);
    // The problem text is searched for as a substring, so an empty expected problem accepts any
    // text.
    EXPECT_NE(r.problem.find(c.problem), std::string::npos) << r.problem;
    if (c.state == State::Garbled) {
      // rfind with position 0 tests a prefix: every Garbled problem starts with the mark file's
      // path and ": ".
      EXPECT_EQ(r.problem.rfind(folder + kVersionMarkName + ": ", 0), 0u);
    }
  }
  fs::remove(folder + kVersionMarkName);
  // A folder in the mark file's place must read as Garbled, not Missing.
  fs::create_directory(folder + kVersionMarkName);
  EXPECT_EQ(ReadVersionMark(folder).state, State::Garbled) << "a folder in its place";
}

TEST(VersionMark, IsRaisedOnlyUpwardsAndWrittenWhole) {
  const std::string folder = FreshFolder("mark-raise");
  const std::string file = folder + kVersionMarkName;
  const struct {
    const char* before;  // nullptr: no mark
    const char* raise;
    const char* after;
  } cases[] = {
      {nullptr, "7.0.0.5", "7.0.0.5\n"},
      {"7.0.0.5\n", "7.0.0.6", "7.0.0.6\n"},
      {"7.0.0.5\n", "7.0.0.10", "7.0.0.10\n"},
      {"7.0.0.5\n", "7.0.0.5", "7.0.0.5\n"},
      {"7.0.0.5\n", "7.0.0.4", "7.0.0.5\n"},
      {"7.0.0.5", "7.0.0", "7.0.0.5"},    // not lower: left as it is
      {"garbage", "7.0.0.1", "7.0.0.1\n"},  // a garbled mark is replaced
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before ? c.before : "(none)") + " + " + c.raise);
    // The mark is removed first so each case starts from exactly its before state, with no mark
    // when before is nullptr.
    fs::remove(file);
    if (c.before) WriteFile(file, c.before);
    // A false result means no error, including when the mark is left unchanged because the offered
    // version is not higher.
    EXPECT_FALSE(RaiseVersionMark(folder, c.raise));
    EXPECT_EQ(ReadFile(file), c.after);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{kVersionMarkName}) << "no temporary file is left";
  }
  EXPECT_EQ(RaiseVersionMark(folder, "8.x"), std::errc::invalid_argument);
  EXPECT_EQ(RaiseVersionMark(folder, ""), std::errc::invalid_argument);
  EXPECT_EQ(RaiseVersionMark("", "8.0"), std::errc::invalid_argument);
  EXPECT_EQ(ReadFile(file), "7.0.0.1\n");
  // A folder that does not exist gives an error rather than being created.
  EXPECT_TRUE(RaiseVersionMark(folder + "missing/", "8.0"));
}

}  // namespace
}  // namespace zent
