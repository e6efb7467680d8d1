/*
 * Builds, reads and writes the installed-programs entry under kUninstallKey in the machine hive.
 * CurrentInstallInfo gathers the running program's folder, version and local date.
 * CheckInstallRegistration reads the entry's InstallLocation and hands the info to
 * WriteInstallRegistration only when that location is not an existing real folder and the
 * program's own folder is known. The writer creates or opens the key, writes the values in a fixed
 * order and stops at the first one that fails; both failures are caught and logged.
 */
#include "install/InstallRegistration.h"

#include <ctime>
#include <filesystem>

#include "common/Branding.h"
#include "common/Errors.h"
#include "common/FileLog.h"
#include "common/Format.h"
#include "common/Utils.h"
#include "platform/FsPath.h"
#include "platform/LocalTime.h"
#include "platform/Registry.h"
#include "platform/ErrorText.h"

namespace zent {

namespace {

using platform::RegistryKey;
using platform::RegRoot;

// Turns a failed registry write into an OsError naming the value, so the first failure ends the
// remaining writes inside WriteInstallRegistration's try block.
void Check(const std::error_code& ec, const char* value) {
  if (ec) throw OsError(Format("%s: %s", value, platform::ErrorText(ec).c_str()));
}

// True for an existing folder; a symbolic link is not followed, even one written with a
// trailing "/".
bool IsExistingFolder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The trailing slashes were stripped so that symlink_status looks at a link itself instead of
  // resolving through it; a lone "/" is kept. An empty location, which GetInstallLocation gives
  // for a missing value, is never a folder.
  if (path.empty()) return false;
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder reports as a link and counts as no
  // folder; a lookup error also gives a status that is not a directory.
  return std::filesystem::is_directory(std::filesystem::symlink_status(platform::FsPath(path), ec));
}

}  // namespace

InstallInfo CurrentInstallInfo() {
  InstallInfo info;
  info.folder = GetAppFolder();
  info.version = GetAppVersion();
  std::tm now{};
  // The date stays empty when local time cannot be computed; tm_year counts from 1900 and tm_mon
  // from 0, hence the +1900 and +1.
  if (platform::ToLocalTime(static_cast<int64_t>(std::time(nullptr)), now)) {
    info.installDate = Format("%04d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  }
  return info;
}

std::string GetInstallLocation() {
  std::string folder;
  // The read result is ignored on purpose: folder stays empty when the key or value is missing,
  // which callers take as no location.
  ReadRegString(RegRoot::LocalMachine, kUninstallKey, "InstallLocation", folder);
  return folder;
}

void WriteInstallRegistration(const InstallInfo& info) {
  RegistryKey key;
  if (const auto ec = RegistryKey::Create(RegRoot::LocalMachine, kUninstallKey, key)) {
    AppLog().Log(1, Format("Install registration not written [%s]: %s",
                           RegistryKey::HivePath(RegRoot::LocalMachine).c_str(), platform::ErrorText(ec).c_str()));
    return;
  }
  try {
    const std::string displayName = Format("%s 版本 %s", kProductDisplayName, info.version.c_str());
    // Written in this array's order, then the two flags and the last three strings; once Check
    // throws, the later values are not written, while the earlier ones stay in the key.
    const std::pair<const char*, std::string> strings[] = {
        {"InstallLocation", info.folder},
        {"DisplayName", displayName},
        {"DisplayVersion", info.version},
        {"HelpLink", kVendorWebAddress},
        {"Publisher", kPublisherName},
        {"URLInfoAbout", kVendorWebAddress},
        {"URLUpdateInfo", kVendorWebAddress},
        {"InstallDate", info.installDate},
    };
    for (const auto& [name, value] : strings) Check(key.WriteString(name, value), name);
    // Windows' installed-programs list reads NoModify and NoRepair set to 1 as hiding the modify
    // and repair choices.
    Check(key.WriteDword("NoModify", 1), "NoModify");
    Check(key.WriteDword("NoRepair", 1), "NoRepair");
    Check(key.WriteString("Inno Setup: App Path", info.folder), "Inno Setup: App Path");
    Check(key.WriteString("Inno Setup: Icon Group", kProductDisplayName), "Inno Setup: Icon Group");
    Check(key.WriteString("Inno Setup: Language", "chinesesimp"), "Inno Setup: Language");
    AppLog().Log(1, "Install registration: " + info.folder);
  } catch (const std::exception& e) {
    AppLog().Log("SetLumo7BrowserInstallPath异常", e);
  }
}

void CheckInstallRegistration(const InstallInfo& info) {
  try {
    // Any existing folder at InstallLocation, even one other than info.folder, leaves the entry
    // untouched; only a missing or vanished folder leads to a rewrite.
    if (IsExistingFolder(GetInstallLocation())) return;
    // Without our own folder an entry would point nowhere; leave whatever is there.
    if (info.folder.empty()) return;
    WriteInstallRegistration(info);
  } catch (const std::exception& e) {
    AppLog().Log("CheckInstallRegistration: ", e);
  }
}

void CheckInstallRegistration() { CheckInstallRegistration(CurrentInstallInfo()); }

}  // namespace zent
