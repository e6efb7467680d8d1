// A log file's name in a folder others may write: a link planted there is refused, and what it
// points at is left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../TestSupport.h"
#include "platform/FileHandle.h"

namespace zent::platform {
namespace {

TEST(FileHandle, ALinkAtTheNameIsRefusedNotFollowed) {
  testing::TempDir dir;
  const std::string victim = dir / "passwd";
  std::ofstream(victim) << "root:x:0:0::/root:/bin/sh\n";
  std::filesystem::create_symlink(victim, dir / "20261213.log");
  FileHandle log;
  EXPECT_EQ(log.Open(dir / "20261213.log"), std::errc::too_many_symbolic_link_levels);
  EXPECT_FALSE(log.IsOpen());
  std::stringstream text;
  text << std::ifstream(victim).rdbuf();
  EXPECT_EQ(text.str(), "root:x:0:0::/root:/bin/sh\n");
}

}  // namespace
}  // namespace zent::platform
