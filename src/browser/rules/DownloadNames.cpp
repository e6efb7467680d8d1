/*
 * Turns a page's suggested name and the operator's dialog choice into a plain file name.
 * SafeDownloadName strips folder parts, control bytes, and leading dots and blanks.
 * ChosenDownloadTarget requires the chosen folder to equal the given folder exactly, then reuses
 * SafeDownloadName and FileExtension to append the offered extension when the chosen name has
 * none.
 */
#include "browser/rules/DownloadNames.h"
#include "platform/FsPath.h"

namespace zent {

std::string SafeDownloadName(const std::string& suggested) {
  std::string name = suggested;
  // Only the text after the last slash or backslash is kept: "a/../b\\.x" keeps ".x", which the
  // trim below reduces to "x".
  if (const size_t cut = name.find_last_of("/\\"); cut != std::string::npos) name.erase(0, cut + 1);
  std::string clean;
  for (unsigned char c : name) {
    if (c >= 0x20 && c != 0x7F) clean += static_cast<char>(c);
  }
  // Surrounding blanks make names that look alike but are not; a leading dot hides a file and
  // names the login scripts (".profile", ".xsessionrc"); dots alone mean folders.
  const size_t first = clean.find_first_not_of(". ");
  const size_t last = clean.find_last_not_of(' ');
  if (first == std::string::npos) return "download";
  // Since first points at a character that is neither dot nor blank, last is at or after it, so
  // the length is at least one.
  return clean.substr(first, last - first + 1);
}

std::string FileExtension(const std::string& fileName) {
  const size_t start = fileName.find_last_of("/\\");
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || (start != std::string::npos && dot < start)) return {};
  return fileName.substr(dot);
}

std::string SaveDialogFilter(const std::string& ext) {
  const std::string mask = "*" + ext;
  return mask + " (" + mask + ")";
}

std::string FolderOf(const std::string& path) {
  return platform::FolderOf(path);
}

std::optional<DownloadTarget> ChosenDownloadTarget(const std::string& chosenPath, const std::string& ext,
                                                   const std::string& folder) {
  const size_t cut = platform::LastSeparatorOf(chosenPath);
  if (cut == std::string::npos) return std::nullopt;
  DownloadTarget target;
  target.folder = chosenPath.substr(0, cut + 1);
  if (target.folder != folder) return std::nullopt;
  const std::string chosenName = chosenPath.substr(cut + 1);
  if (chosenName.empty() || chosenName == "." || chosenName == "..") return std::nullopt;
  target.fileName = SafeDownloadName(chosenName);
  if (FileExtension(target.fileName).empty()) target.fileName += ext;
  return target;
}

}  // namespace zent
