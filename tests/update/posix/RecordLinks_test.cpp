// The hand-off record, the failed-packages list and the hand-off script lie in folders the
// program's group may write. A link planted at their names is replaced, never followed: a run
// by root would otherwise overwrite whatever the link points at (/etc/passwd, say).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "update/UpdateTestSupport.h"
#include "update/HandOffRecord.h"

namespace zent {
namespace {

using namespace zent::testing;

TEST(RecordLinks, ALinkAtARecordsNameIsReplacedAndItsTargetLeftAlone) {
  const std::string folder = FreshFolder("record-links");
  const std::string victim = folder + "victim";
  struct Case {
    const char* name;
    std::function<void()> write;
  } cases[] = {
      {"HandOff.ini", [&] { WriteHandOffRecord(folder, {"DO2_U_a.exe", "ab", "7.0.0.6", "7.0.0.5"}); }},
      {"FailedPackages.txt", [&] { FailedPackages(folder).Add({"ab", "DO2_U_a.exe"}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(victim, "root:x:0:0::/root:/bin/sh\n");
    fs::create_symlink(victim, folder + c.name);
    c.write();
    EXPECT_EQ(ReadFile(victim), "root:x:0:0::/root:/bin/sh\n");
    EXPECT_FALSE(fs::is_symlink(folder + c.name));
    EXPECT_TRUE(fs::is_regular_file(folder + c.name));
  }
}

}  // namespace
}  // namespace zent
