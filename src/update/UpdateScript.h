// The update hand-off: where the script goes, what its installer step runs, and starting it.
// The script itself is the system's own (platform/HandOffScript.h): "UpdateCmd.sh" here.
// An installed package keeps the program folder root's: there the script lies in the
// group-writable "Temp/" of the installation base and its installer step asks the root
// helper, which finds, copies and verifies the package itself, instead of running the package.
#pragma once

#include <string>
#include <vector>

namespace zent {

// The root helper of an installed package (allowed through sudo without a password).
inline constexpr char kApplyUpdateHelper[] = "/usr/libexec/lumo7browser/lumo7-apply-update";
// Root's own folder of the installed package, where a run by root puts its hand-off script.
inline constexpr char kRootHandOffFolder[] = "/run/lumo7browser/";

// What the plan depends on.
struct UpdateScriptFacts {
  bool programFolderWritable = false;
  bool helperExists = false;
  // The program's folder and the package's are ours alone: nobody else could swap the package
  // or the script between their check and their run.
  bool foldersPrivate = false;
  bool runByRoot = false;
};

// Where the script goes and what its installer step runs.
struct UpdateScriptPlan {
  std::string scriptPath;
  std::vector<std::string> installerCommand;  // empty: the package with "/SILENT /NOCANCEL"
  bool packaged = false;                      // the root helper installs; we never run the package
  std::string refusal;                        // not empty: no plan is safe, and why
};
// Direct (private folders, and the program's folder writable or no helper): the script beside
// the program runs the package. Packaged (the helper is there): the script in
// "<install base>Temp/" (root's own folder for a run by root) runs the helper with the
// administrator's rights and no arguments; the helper copies and checks the package itself.
// Folders others may write and no helper: refused, the package is never run.
UpdateScriptPlan PlanUpdateScript(const std::string& programPath, const UpdateScriptFacts& facts);

// Writes the script where PlanUpdateScript puts it, makes the package executable (direct
// mode only) and starts the script. True when the script was written and started; false
// (logged as "ExecUpdate异常:%s") otherwise.
bool ExecUpdate(const std::string& packagePath);
// The same for another program path and root helper (tests: a machine with the package
// installed must not change what they try).
bool ExecUpdateFor(const std::string& programPath, const std::string& packagePath,
                   const std::string& helper = kApplyUpdateHelper);

}  // namespace zent
