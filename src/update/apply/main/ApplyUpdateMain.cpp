// lumo7-apply-update: installs the pending update package as root, for members of the kiosk
// group through sudo (exactly this command, bare, with "roll-back" or with a "trial-" word). Nothing of the caller is trusted:
// arguments are refused, the environment, resource limits and signals are replaced
// (update/apply/CallerShield.h), and the package is checked as a copy in root's own folder
// (update/apply/ApplyUpdate.h). Each step goes to stderr and the system log.
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "platform/SystemLog.h"
#include "update/apply/ApplyUpdate.h"
#include "update/apply/CallerShield.h"

namespace {

constexpr char kName[] = "lumo7-apply-update";

void Report(const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", kName, line.c_str());
  zent::platform::WriteSystemLog(kName, line);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zent;
  // First of all, before a limit or a signal of the caller's can cut a step short.
  if (const std::string failed = apply::ShieldFromCaller(); !failed.empty()) {
    Report("refused: the caller's limits could not be shed (" + failed + ")");
    return apply::kApplyRefused;
  }
  if (platform::ResetEnvironment(apply::kSafePath)) {
    Report("refused: the environment could not be cleared");
    return apply::kApplyRefused;
  }
  const apply::Request request = apply::RequestOf(std::vector<std::string>(argv + 1, argv + argc));
  if (request == apply::Request::Refused) {
    Report("refused: this command takes no argument, or one of \"roll-back\" and the \"trial-\" words");
    return apply::kApplyUsage;
  }
  try {
    if (request == apply::Request::Install) return apply::ApplyUpdate(apply::ApplyPaths{}, 0, apply::RunInstaller, Report);
    if (request == apply::Request::RollBack) return apply::RollBackOnRequest(apply::ApplyPaths{}, 0, Report);
    return apply::ReportToTrial(apply::ApplyPaths{}, 0, request, static_cast<int64_t>(std::time(nullptr)),
                                zent::ReadTrialRules(zent::kSessionDefaults), Report);
  } catch (const std::exception& e) {
    Report(std::string("failed: ") + e.what());
    return apply::kApplyRefused;
  }
}
