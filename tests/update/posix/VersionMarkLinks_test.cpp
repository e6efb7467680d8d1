// Root raises the mark: a link planted at the file or at its folder is never written through,
// and every user may read what was written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "update/UpdateTestSupport.h"
#include "update/VersionMark.h"

namespace zent {
namespace {

using namespace zent::testing;

TEST(VersionMarkLinks, ALinkAtTheFileIsReplacedNotFollowed) {
  const std::string folder = FreshFolder("mark-link");
  WriteFile(folder + "elsewhere", "precious\n");
  fs::create_symlink(folder + "elsewhere", folder + kVersionMarkName);
  EXPECT_FALSE(RaiseVersionMark(folder, "7.0.0.5"));
  EXPECT_EQ(ReadFile(folder + "elsewhere"), "precious\n");
  EXPECT_FALSE(fs::is_symlink(folder + kVersionMarkName));
  EXPECT_EQ(ReadFile(folder + kVersionMarkName), "7.0.0.5\n");
}

TEST(VersionMarkLinks, AFolderThatIsALinkIsRefused) {
  const std::string root = FreshFolder("mark-folder-link");
  fs::create_directory(root + "real");
  fs::create_directory_symlink(root + "real", root + "state");
  // Linux answers "not a folder" for a link opened as a folder without following it.
  const std::error_code ec = RaiseVersionMark(root + "state/", "7.0.0.5");
  EXPECT_TRUE(ec == std::errc::not_a_directory || ec == std::errc::too_many_symbolic_link_levels) << ec.message();
  EXPECT_TRUE(FilesIn(root + "real").empty());
}

TEST(VersionMarkLinks, EveryUserMayReadTheMarkWhateverTheUmask) {
  const std::string folder = FreshFolder("mark-mode");
  const mode_t old = ::umask(077);
  const std::error_code ec = RaiseVersionMark(folder, "7.0.0.5");
  ::umask(old);
  ASSERT_FALSE(ec);
  struct stat st {};
  ASSERT_EQ(::stat((folder + kVersionMarkName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

}  // namespace
}  // namespace zent
