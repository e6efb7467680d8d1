// Where the POSIX named locks keep their lock files, and who may open them.
#include "platform/NamedLock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "../TestSupport.h"

namespace zent::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// On a machine with the package installed, machine-wide names live in the package's folder.
const std::string kGlobalFolder = [] {
  // The package folder is used only if lstat finds a real directory (a link does not count) owned
  // by root and not writable by others; otherwise names fall back to /tmp/zent-global.
  struct stat st{};
  const bool packaged = ::lstat("/run/lumo7browser/locks", &st) == 0 && S_ISDIR(st.st_mode) &&
                        st.st_uid == 0 && (st.st_mode & S_IWOTH) == 0;
  return std::string(packaged ? "/run/lumo7browser/locks" : "/tmp/zent-global");
}();

// Every test gets its own session folder.
class NamedLockFilesTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Declared after dir_, so the folder exists before XDG_RUNTIME_DIR points at it; session locks
  // then land in dir_/zent-locks.
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.path().c_str()};

  std::string Unique(const std::string& base) const {
    // The process id keeps a machine-wide name apart from the one used by another test process
    // running at the same time.
    return base + "-" + std::to_string(::getpid());
  }
};

// '/' becomes %2F and '%' itself becomes %25, so "a/b" and "a%2Fb" differ. A leading '.' is
// escaped and non-ASCII bytes are hex-escaped. "Local\" is dropped. Only "Global\" in exactly that
// case picks the global folder; "global\" is a plain name with its backslash escaped.
TEST_F(NamedLockFilesTest, NamesMapToDistinctFilesInTheirFolders) {
  const std::string session = dir_.path() + "/zent-locks/";
  struct Case {
    std::string name;
    std::string path;
  } cases[] = {
      {"Lumo7Browser", session + "Lumo7Browser.lock"},
      {"a/b", session + "a%2Fb.lock"},
      {"a%2Fb", session + "a%252Fb.lock"},
      {"../x", session + "%2E.%2Fx.lock"},
      {"", session + ".lock"},
      {"\xE5\xB9\xBF", session + "%E5%B9%BF.lock"},
      {"Local\\x", session + "x.lock"},
      {"Global\\x", kGlobalFolder + "/x.lock"},
      {"global\\x", session + "global%5Cx.lock"},
  };
  for (const auto& c : cases) EXPECT_EQ(NamedLock::PathFor(c.name), c.path) << c.name;

  std::set<std::string> seen;
  for (const char* name : {"a b", "a%20b", "a_b", "a.b", "A b", "a\\b", "Global\\a b"}) {
    // insert returns false for a path already seen, so any two names mapping to one file fail
    // here.
    EXPECT_TRUE(seen.insert(NamedLock::PathFor(name)).second) << name;
  }
}

TEST_F(NamedLockFilesTest, SessionFolderWithoutRuntimeDirIsPerUser) {
  // With no runtime folder the session folder is per user: /tmp/zent-<uid>.
  ScopedEnv none("XDG_RUNTIME_DIR", nullptr);
  EXPECT_EQ(NamedLock::PathFor("x"), "/tmp/zent-" + std::to_string(::getuid()) + "/x.lock");
}

TEST_F(NamedLockFilesTest, PlantedSessionFolderIsRefused) {
  // A regular file where the session folder should be makes Hold fail with not_a_directory, and
  // Exists reports no lock.
  std::ofstream(dir_ / "zent-locks") << "not a folder";
  NamedLock lock("x");
  EXPECT_EQ(lock.Hold(), std::errc::not_a_directory);
  EXPECT_FALSE(NamedLock::Exists("x"));
}

// Anything but a regular file at a lock's name (another user may plant it in the machine-wide
// folder) is refused at once: a FIFO would otherwise keep the start waiting for a writer.
TEST_F(NamedLockFilesTest, PlantedFifoLinkOrFolderAtTheNameIsRefusedWithoutWaiting) {
  std::filesystem::create_directories(dir_ / "zent-locks");
  const std::string target = dir_.path() + "/elsewhere";
  std::ofstream(target) << "x";
  struct Case {
    const char* name;
    std::function<void(const std::string&)> plant;
  } cases[] = {
      {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
      {"link", [&](const std::string& p) { std::filesystem::create_symlink(target, p); }},
      {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
  };
  for (const auto& c : cases) {
    c.plant(NamedLock::PathFor(c.name));
    NamedLock lock(c.name);
    // Hold and Lock(0) return an error here: success is a false result, as in the global test
    // below.
    EXPECT_TRUE(lock.Hold()) << c.name;
    NamedLock exclusive(c.name);
    EXPECT_TRUE(exclusive.Lock(0)) << c.name;
    EXPECT_FALSE(NamedLock::Exists(c.name)) << c.name;
  }
}

TEST_F(NamedLockFilesTest, GlobalLockFilesAreOpenToEveryUser) {
  if (kGlobalFolder != "/tmp/zent-global") GTEST_SKIP() << "the package's folder is installed";
  // A umask of 077 would strip every other user's access, so the modes checked below are set
  // explicitly, not inherited.
  const mode_t old = ::umask(077);
  const std::string name = "Global\\" + Unique("zent-test");
  {
    NamedLock lock(name);
    ASSERT_FALSE(lock.Hold());
    EXPECT_TRUE(NamedLock::Exists(name));
  }
  ::umask(old);
  struct stat folder{}, file{};
  ASSERT_EQ(::stat("/tmp/zent-global", &folder), 0);
  // Sticky and world-writable: any user may create lock files there but not remove another user's.
  EXPECT_EQ(folder.st_mode & 07777, 01777u);
  const std::string path = NamedLock::PathFor(name);
  ASSERT_EQ(::stat(path.c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0666u);
  // The file still exists (stat succeeded), yet Exists is false once the lock is released; the
  // file is then removed by hand.
  EXPECT_FALSE(NamedLock::Exists(name));
  ::unlink(path.c_str());
}

}  // namespace
}  // namespace zent::platform
