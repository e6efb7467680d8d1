#include "update/apply/TreeSwap.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/ErrorText.h"
#include "platform/FsPath.h"

namespace zent::apply {
namespace {

namespace fs = std::filesystem;

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string SystemError(const std::string& what) {
  return what + ": " + platform::ErrorText(std::error_code(errno, std::system_category()));
}

// A folder (or link) made like `original`: same owner, group and mode bits.
std::string CopyOwnership(const std::string& made, const struct stat& original, bool link) {
  if (::lchown(made.c_str(), original.st_uid, original.st_gid) != 0) return SystemError(made);
  if (!link && ::chmod(made.c_str(), original.st_mode & 07777) != 0) return SystemError(made);
  return {};
}

std::string MirrorEntry(const std::string& from, const std::string& to) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return SystemError(from);
  if (S_ISDIR(st.st_mode)) {
    if (::mkdir(to.c_str(), 0700) != 0) return SystemError(to);
    return CopyOwnership(to, st, false);
  }
  if (S_ISREG(st.st_mode)) {
    if (::link(from.c_str(), to.c_str()) != 0) return SystemError(to);
    return {};
  }
  if (S_ISLNK(st.st_mode)) {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
    if (n < 0) return SystemError(from);
    target.resize(static_cast<size_t>(n));
    if (::symlink(target.c_str(), to.c_str()) != 0) return SystemError(to);
    return CopyOwnership(to, st, true);
  }
  // Pipes, sockets and devices: nothing a program tree holds; the new tree goes without them.
  return {};
}

std::string SyncFolder(const std::string& folder, bool wholeFileSystem) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return SystemError(folder);
  const int rc = wholeFileSystem ? ::syncfs(fd) : ::fsync(fd);
  const int savedErrno = errno;
  ::close(fd);
  errno = savedErrno;
  return rc == 0 ? std::string() : SystemError(folder);
}

std::string SiblingOf(const std::string& installFolder, const char* suffix) {
  const std::string folder = WithoutTrailingSlashes(installFolder);
  const size_t slash = folder.rfind('/');
  if (slash == std::string::npos) return "." + folder + suffix;
  return folder.substr(0, slash + 1) + "." + folder.substr(slash + 1) + suffix;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(platform::FsPath(path), ec));
}

bool IsRealFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(platform::FsPath(path), ec));
}

void SyncParent(const std::string& folder, const Report& report) {
  const std::string parent = platform::Utf8Of(platform::FsPath(folder).parent_path());
  if (std::string why = SyncFolder(parent.empty() ? "." : parent, false); !why.empty())
    report("the exchange may not be on disk yet: " + why);
}

}  // namespace

std::string StagedTreeOf(const std::string& installFolder) { return SiblingOf(installFolder, ".staged"); }

std::string PreviousTreeOf(const std::string& installFolder) { return SiblingOf(installFolder, ".previous"); }

std::string DiscardTree(const std::string& tree) {
  std::error_code ec;
  // remove_all never follows a link, neither at the top nor inside.
  fs::remove_all(platform::FsPath(tree), ec);
  return ec ? "cannot remove " + tree + ": " + platform::ErrorText(ec) : std::string();
}

std::string DiscardStagedTree(const std::string& installFolder) { return DiscardTree(StagedTreeOf(installFolder)); }

namespace {

// The staged tree, after its exchange the replaced one, becomes the previous version (only one
// is kept).
std::string KeepAsPrevious(const std::string& installFolder, const Report& report) {
  const std::string previous = PreviousTreeOf(installFolder);
  if (std::string why = DiscardTree(previous); !why.empty()) return why;
  const std::string staged = StagedTreeOf(installFolder);
  std::error_code ec;
  fs::rename(platform::FsPath(staged), platform::FsPath(previous), ec);
  if (ec) return "cannot keep " + staged + " as " + previous + ": " + platform::ErrorText(ec);
  report("the replaced tree is kept as the previous version in " + previous);
  return {};
}

}  // namespace

std::string SettleLeftTrees(const std::string& installFolder, const VersionOfTree& versionOf, const Report& report) {
  const std::string staged = StagedTreeOf(installFolder);
  const std::string previous = PreviousTreeOf(installFolder);
  const std::optional<VersionNumber> installed = versionOf(installFolder);
  // Only a tree older than the installed one is a previous version: a newer one is a tree an
  // ended rollback left, which never comes back.
  const auto olderThanInstalled = [&](const std::string& tree) {
    const std::optional<VersionNumber> version = versionOf(tree);
    return version && installed && *version < *installed;
  };
  if (Exists(staged)) {
    if (olderThanInstalled(staged) && IsRealFolder(staged)) {
      // An ended run had put the new tree in place: what it left is the replaced one.
      if (std::string why = KeepAsPrevious(installFolder, report); !why.empty()) return why;
    } else {
      if (std::string why = DiscardTree(staged); !why.empty()) return why + " (left by an ended run)";
      report("removed " + staged + " left by an ended run");
    }
  }
  // A previous tree whose version cannot be compared stays: it may be the only way back.
  const auto notOlderThanInstalled = [&](const std::string& tree) {
    const std::optional<VersionNumber> version = versionOf(tree);
    return version && installed && *version >= *installed;
  };
  if (Exists(previous) && (!IsRealFolder(previous) || notOlderThanInstalled(previous))) {
    if (std::string why = DiscardTree(previous); !why.empty()) return why;
    report("removed " + previous + ": not older than the installed tree");
  }
  return {};
}

std::string StageTree(const std::string& installFolder) {
  const std::string installed = WithoutTrailingSlashes(installFolder);
  const std::string staged = StagedTreeOf(installFolder);
  std::string why = MirrorEntry(installed, staged);
  std::error_code ec;
  fs::recursive_directory_iterator it(platform::FsPath(installed), ec), end;
  for (; why.empty() && !ec && it != end; it.increment(ec)) {
    const std::string relative = platform::Utf8Of(it->path().lexically_relative(platform::FsPath(installed)));
    why = MirrorEntry(installed + "/" + relative, staged + "/" + relative);
  }
  if (why.empty() && ec) why = installed + ": " + platform::ErrorText(ec);
  if (!why.empty()) DiscardStagedTree(installFolder);  // the reason given is the first failure
  return why;
}

std::string SwapInStagedTree(const std::string& installFolder, const Report& report) {
  const std::string installed = WithoutTrailingSlashes(installFolder);
  const std::string staged = StagedTreeOf(installFolder);
  // Everything of the new tree on disk before its name may change: a power cut after the
  // exchange must find it whole.
  if (std::string why = SyncFolder(staged, /*wholeFileSystem=*/true); !why.empty()) return why;
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, installed.c_str(), RENAME_EXCHANGE) != 0)
    return SystemError("cannot exchange " + staged + " and " + installed);
  SyncParent(installed, report);
  report("new tree in place");
  if (std::string why = KeepAsPrevious(installFolder, report); !why.empty()) report(why + " (the next run does)");
  return {};
}

std::string RollBack(const std::string& installFolder, const Report& report) {
  const std::string installed = WithoutTrailingSlashes(installFolder);
  const std::string previous = PreviousTreeOf(installFolder);
  if (!IsRealFolder(previous)) return "no previous version is kept in " + previous;
  if (::renameat2(AT_FDCWD, previous.c_str(), AT_FDCWD, installed.c_str(), RENAME_EXCHANGE) != 0)
    return SystemError("cannot exchange " + previous + " and " + installed);
  SyncParent(installed, report);
  report("previous tree in place");
  // The tree rolled back from never comes back.
  if (std::string why = DiscardTree(previous); !why.empty()) report(why + " (the next run does)");
  return {};
}

}  // namespace zent::apply
