// Profile files against what only a POSIX file system has (or lets anyone make): FIFOs,
// mode bits, the effective user and symbolic links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "../ProfileFileTest.h"
#include "common/ProfileFile.h"

namespace zent {
namespace {

namespace fs = std::filesystem;

// The FIFO has no writer, so a blocking open or read would wait forever. Reading must give the
// default, and writing must throw ProfileError and leave the FIFO a FIFO rather than renaming a
// regular file over it.
TEST_F(ProfileFileTest, FifoIsNeitherBlockedOnNorReplaced) {
  const std::string fifo = PathOf("fifo.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ProfileFile pipe(fifo);
  EXPECT_EQ(pipe.ReadString("A", "K", "def"), "def");  // would hang if the read blocked
  EXPECT_THROW(pipe.WriteString("A", "K", "v"), ProfileError);
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(ProfileFileTest, UnreadableFileIsNotOverwritten) {
  // Root bypasses mode bits, so the file would stay readable and the case would prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ProfileFile file(PathOf("cfg.ini"));
  Put(file.FileName(), "[A]\nKeep=1\n");
  ::chmod(file.FileName().c_str(), 0200);
  // Mode 0200 lets the owner write but not read. The write must fail rather than rebuild the file
  // from an empty read, which would drop Keep=1.
  EXPECT_THROW(file.WriteString("A", "K", "v"), ProfileError);
  ::chmod(file.FileName().c_str(), 0600);
  // The mode is restored first so that Get can read the untouched content.
  EXPECT_EQ(Get(file.FileName()), "[A]\nKeep=1\n");
}

TEST_F(ProfileFileTest, WritesKeepFilePermissions) {
  ProfileFile file(PathOf("cfg.ini"));
  Put(file.FileName(), "[A]\r\nK=1\r\n");
  ::chmod(file.FileName().c_str(), 0640);
  file.WriteString("A", "K", "2");
  // The rewrite keeps the file's CRLF line endings and changes only the one value.
  EXPECT_EQ(Get(file.FileName()), "[A]\r\nK=2\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.FileName().c_str(), &st), 0);
  // Mode 0640 must survive the write.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Only cfg.ini is listed, so no helper file is left behind by the write.
  EXPECT_EQ(Listing(), std::vector<std::string>{"cfg.ini"});
}

TEST_F(ProfileFileTest, WritesThroughASymbolicLink) {
  Put(PathOf("real.ini"), "[A]\nK=1\n");
  fs::create_symlink(PathOf("real.ini"), PathOf("link.ini"));
  ProfileFile(PathOf("link.ini")).WriteString("A", "K", "2");
  // The link must still be a link and the target must hold the new value. This shows the write
  // follows the link instead of replacing it with a regular file.
  EXPECT_TRUE(fs::is_symlink(PathOf("link.ini")));
  EXPECT_EQ(Get(PathOf("real.ini")), "[A]\nK=2\n");
}

}  // namespace
}  // namespace zent
