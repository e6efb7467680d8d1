/*
 * Decides whether only a given user, or root, can change a path, answering with empty text or a
 * reason. WhyNotPrivate judges a single status; WhyFolderNotPrivate walks from a folder up to "/"
 * and applies that judgement at each level; WhyProgramNotPrivate checks the file itself and then
 * its folder the same way.
 */
#include "common/PrivatePath.h"

#include <filesystem>

#include "platform/FsPath.h"
#include "platform/ErrorText.h"

namespace zent {

std::string WhyNotPrivate(const platform::PathStatus& status, uint32_t owner) {
  if (status.owner != owner)
    return "owned by uid " + std::to_string(status.owner) + ", not " + std::to_string(owner);
  if (status.mode & (platform::kGroupWrite | platform::kOthersWrite)) return "writable by group or others";
  return {};
}

std::string WhyFolderNotPrivate(const std::string& folder, uint32_t owner, bool mayBeMissing) {
  namespace fs = std::filesystem;
  // The path is normalized and trailing slashes are stripped, keeping a lone "/", so that text is
  // the exact name the walk compares against on its first step.
  std::string text = platform::Utf8Of(platform::FsPath(folder).lexically_normal());
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (text.empty() || text.front() != '/') return folder + ": not an absolute path";
  // From the folder itself up to "/": whoever may rename any of them may swap what lies below.
  for (fs::path p = platform::FsPath(text);; p = p.parent_path()) {
    const std::string name = platform::Utf8Of(p);
    platform::PathStatus st;
    if (auto ec = platform::GetPathStatus(name, st)) {
      // Only the folder itself may be missing, and only when mayBeMissing is set; a missing or
      // unreadable parent is always an error.
      if (!(mayBeMissing && name == text && ec == std::errc::no_such_file_or_directory))
        return name + ": " + platform::ErrorText(ec);
    } else if (st.link) {
      return name + ": a link, not a folder";
    } else if (!st.folder) {
      return name + ": not a folder";
    } else if (name != text && st.owner == 0 && (st.mode & platform::kSticky)) {
      // A sticky folder of root's above: what lies below it cannot be swapped by others.
    } else if (std::string why = WhyNotPrivate(st, st.owner == 0 ? 0 : owner); !why.empty()) {
      return name + ": " + why;
    }
    // The parent of "/" is "/", so the walk stops only after the root itself has been checked.
    if (p == p.parent_path()) break;
  }
  return {};
}

std::string WhyProgramNotPrivate(const std::string& file, uint32_t user) {
  platform::PathStatus st;
  if (auto ec = platform::GetPathStatus(file, st)) return file + ": " + platform::ErrorText(ec);
  if (st.link) return file + ": a link, not a program";
  if (!st.regularFile) return file + ": not a regular file";
  if (std::string why = WhyNotPrivate(st, st.owner == 0 ? 0 : user); !why.empty()) return file + ": " + why;
  // The folder check runs without mayBeMissing: a program's folder has to exist.
  return WhyFolderNotPrivate(platform::Utf8Of(platform::FsPath(file).parent_path()), user);
}

}  // namespace zent
