// The rule for a private folder, shown with real owners and modes: the folder and every folder
// above it must be its user's or root's and writable by nobody else, except a sticky folder of
// root's above it (as /tmp), where nobody may rename what others own.
#include "common/PrivatePath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zent {
namespace {

namespace fs = std::filesystem;

TEST(PrivateFolder, OnlyAStickyFolderOfRootsAboveMayBeWritableByOthers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to root and to others";
  const fs::path base = fs::path(ZENT_TEST_TMP_DIR) / "PrivateFolder";
  fs::remove_all(base);
  fs::create_directories(base);
  fs::permissions(base, fs::perms(0755));

  struct Case {
    const char* what;
    unsigned parentMode;  // the folder above the one asked about
    uid_t parentOwner;
    unsigned folderMode;
    bool isPrivate;
    const char* reason;  // part of the reason when not private
  };
  const Case cases[] = {
      {"plain parents", 0755, 0, 0700, true, ""},
      {"root's sticky parent writable by all, as /tmp", 01777, 0, 0700, true, ""},
      {"parent writable by all without the sticky bit", 0777, 0, 0700, false, "writable by group or others"},
      {"group-writable parent", 0775, 0, 0700, false, "writable by group or others"},
      {"a member's sticky parent", 01777, 1000, 0700, false, "owned by uid 1000"},
      {"the folder itself sticky and writable by all", 0755, 0, 01777, false, "writable by group or others"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path parent = base / std::to_string(n++);
    const fs::path folder = parent / "own";
    fs::create_directories(folder);
    ASSERT_EQ(::chown(parent.c_str(), c.parentOwner, 0), 0);
    fs::permissions(parent, fs::perms(c.parentMode));
    fs::permissions(folder, fs::perms(c.folderMode));
    const std::string why = WhyFolderNotPrivate(folder.string(), 0);
    if (c.isPrivate) {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    // A missing folder below such a parent is judged by the parent alone.
    EXPECT_EQ(WhyFolderNotPrivate((parent / "missing").string(), 0, /*mayBeMissing=*/true).empty(),
              c.isPrivate || c.folderMode == 01777)
        << c.what;
  }
  fs::remove_all(base);
}

// A program is started only when nobody but its user or root could have replaced it.
TEST(PrivateProgram, OnlyAPlainFileOfTheUsersOrRootsInAPrivateFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to others";
  const fs::path base = fs::path(ZENT_TEST_TMP_DIR) / "PrivateProgram";
  fs::remove_all(base);
  fs::create_directories(base);
  fs::permissions(base, fs::perms(0755));
  const uid_t user = 1000;
  struct Case {
    const char* what;
    uid_t owner;
    unsigned mode;
    unsigned folderMode;
    const char* reason;  // empty: may be started
  };
  const Case cases[] = {
      {"root's", 0, 0755, 0755, ""},
      {"the user's own", user, 0700, 0755, ""},
      {"another member's", 1001, 0755, 0755, "owned by uid 1001"},
      {"group-writable", 0, 0775, 0755, "writable by group or others"},
      {"in a folder the group writes", 0, 0755, 0775, "writable by group or others"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = base / std::to_string(n++);
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(c.folderMode));
    const fs::path exe = folder / "DeviceManager.exe";
    std::ofstream(exe) << "#!/bin/sh\n";
    ASSERT_EQ(::chown(exe.c_str(), c.owner, 0), 0);
    fs::permissions(exe, fs::perms(c.mode));
    const std::string why = WhyProgramNotPrivate(exe.string(), user);
    if (*c.reason == 0) {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
  }
  const fs::path link = base / "link.exe";
  fs::create_symlink(base / "0" / "DeviceManager.exe", link);
  EXPECT_NE(WhyProgramNotPrivate(link.string(), user).find("a link"), std::string::npos);
  EXPECT_NE(WhyProgramNotPrivate(base.string(), user).find("not a regular file"), std::string::npos);
  fs::remove_all(base);
}

}  // namespace
}  // namespace zent
