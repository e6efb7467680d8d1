// lumo7-update-status: the installed and kept versions, the update trial and the versions
// rolled back from, for a help desk (`--json` for machines). Reads only; any user may run it.
#include <cstdio>
#include <string>

#include "update/apply/UpdateStatus.h"

int main(int argc, char** argv) {
  using namespace zent::apply;
  const std::string option = argc > 1 ? argv[1] : "";
  if (argc > 2 || (!option.empty() && option != "--json")) {
    std::fprintf(stderr, "usage: lumo7-update-status [--json]\n");
    return 64;
  }
  const UpdateStatus status = ReadUpdateStatus(ApplyPaths{});
  const std::string out = option == "--json" ? StatusJson(status) : StatusText(status);
  std::fputs(out.c_str(), stdout);
  return 0;
}
