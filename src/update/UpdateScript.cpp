#include "update/UpdateScript.h"

#include <filesystem>

#include "common/Errors.h"
#include "common/FileLog.h"
#include "common/Format.h"
#include "common/PrivatePath.h"
#include "common/Utils.h"
#include "platform/AtomicFile.h"
#include "platform/FsPath.h"
#include "platform/Paths.h"
#include "platform/HandOffScript.h"
#include "platform/Process.h"
#include "update/UpdateNames.h"
#include "platform/ErrorText.h"

namespace zent {

UpdateScriptPlan PlanUpdateScript(const std::string& programPath, const UpdateScriptFacts& facts) {
  UpdateScriptPlan plan;
  if (facts.foldersPrivate && (facts.programFolderWritable || !facts.helperExists)) {
    plan.scriptPath = platform::FolderOf(programPath) + platform::HandOffScriptName();
    return plan;
  }
  if (!facts.helperExists) {
    plan.refusal = "the program's or the package's folder may be written by others, and there is no " +
                   std::string(kApplyUpdateHelper) + " to install from a copy of its own: the package is not run";
    return plan;
  }
  plan.packaged = true;
  plan.scriptPath = (facts.runByRoot ? std::string(kRootHandOffFolder) : InstallBaseOf(programPath) + "Temp/") +
                    platform::HandOffScriptName();
  plan.installerCommand = platform::ElevatedCommand(kApplyUpdateHelper);
  return plan;
}

namespace {

// Empty when nobody but this user (or root) may change the folders of the program and the
// package, else why. Windows: the folders' access lists decide, which this rule does not read;
// the installer checks its own target.
std::string WhyFoldersNotPrivate(const std::string& programPath, const std::string& packagePath) {
#ifdef _WIN32
  (void)programPath;
  (void)packagePath;
  return {};
#else
  const uint32_t user = platform::EffectiveUserId();
  // A missing program folder is judged by its parents: the script's write then fails and says so.
  std::string why = WhyFolderNotPrivate(platform::FolderOf(programPath), user, /*mayBeMissing=*/true);
  if (why.empty()) why = WhyFolderNotPrivate(platform::FolderOf(packagePath), user);
  return why;
#endif
}

}  // namespace

bool ExecUpdateFor(const std::string& programPath, const std::string& packagePath, const std::string& helper) {
  AppLog().Log(0, "ExecUpdate-Begin");
  bool result = false;
  try {
    // A newline would end the quoted word inside the search pattern; no real path has one.
    if (programPath.find('\n') != std::string::npos || packagePath.find('\n') != std::string::npos)
      throw Exception("路径含有换行符");
    const std::string folder = platform::FolderOf(programPath);
    std::error_code ec;
    UpdateScriptFacts facts;
    facts.programFolderWritable = platform::IsWritableFolder(folder);
    facts.helperExists = std::filesystem::is_regular_file(platform::FsPath(helper), ec);
    const std::string whyNotPrivate = WhyFoldersNotPrivate(programPath, packagePath);
    facts.foldersPrivate = whyNotPrivate.empty();
    facts.runByRoot = platform::EffectiveUserId() == 0;
    const UpdateScriptPlan plan = PlanUpdateScript(programPath, facts);
    if (!plan.refusal.empty()) throw Exception(whyNotPrivate + "; " + plan.refusal);
    std::string scriptPath = plan.scriptPath;
    if (plan.packaged && !facts.runByRoot) {
      // The package's "Temp" is root's link to the group's folder; a member may follow it (it
      // reaches nothing it could not write anyway), and the script is then written relative to
      // the real folder, never through a link at its own name.
      const auto real = std::filesystem::canonical(platform::FsPath(platform::FolderOf(scriptPath)), ec);
      if (ec) throw Exception(Format("%s: %s", platform::FolderOf(scriptPath).c_str(), platform::ErrorText(ec).c_str()));
      scriptPath = platform::GenericUtf8Of(real) + "/" + platform::LeafOf(scriptPath);
    }
    const platform::HandOff handOff{programPath, packagePath, scriptPath, plan.installerCommand};
    // Never through a link planted at the script's name in a folder others may write.
    if (auto writeEc = platform::ReplaceFileInFolder(platform::FolderOf(scriptPath), platform::LeafOf(scriptPath),
                                                     platform::HandOffScriptText(handOff), 0755))
      throw Exception(Format("%s: %s", scriptPath.c_str(), platform::ErrorText(writeEc).c_str()));
    if (!std::filesystem::exists(platform::FsPath(scriptPath), ec))
      throw Exception(Format("%s文件不存在，无法执行升级", scriptPath.c_str()));
    if (!plan.packaged) {
      AppLog().Log(1, "Update without the root helper: the version before is not kept, and no rollback is "
                      "available for this update");
      // The downloaded package has no execute permission yet.
      std::filesystem::permissions(platform::FsPath(packagePath),
                                   std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec,
                                   std::filesystem::perm_options::add, ec);
      if (ec) throw Exception(Format("%s: %s", packagePath.c_str(), platform::ErrorText(ec).c_str()));
    }
    if (auto startEc = platform::StartHandOffScript(scriptPath))
      throw Exception(Format("%s: %s", scriptPath.c_str(), platform::ErrorText(startEc).c_str()));
    result = true;
  } catch (const std::exception& e) {
    AppLog().Log(2, std::string("ExecUpdate异常:") + e.what());
  }
  AppLog().Log(0, "ExecUpdate-End");
  return result;
}

bool ExecUpdate(const std::string& packagePath) { return ExecUpdateFor(GetAppFileName(), packagePath); }

}  // namespace zent
