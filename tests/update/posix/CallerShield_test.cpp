// The helper sheds what its caller hands it through sudo. Each case runs in a child process,
// since limits, signal dispositions and the umask belong to the whole process.
#include "update/apply/CallerShield.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace zent::apply {
namespace {

// What a hostile caller sets before it runs the helper: a one-block file-size limit, SIGCHLD
// ignored (children reaped behind the helper's back), a umask that hides installed files.
void SetUpAsTheCallerWould() {
  rlimit tiny{512, 512};
  getrlimit(RLIMIT_FSIZE, &tiny);
  tiny.rlim_cur = 512;
  setrlimit(RLIMIT_FSIZE, &tiny);
  signal(SIGCHLD, SIG_IGN);
  umask(077);
}

// The child's work after the caller's set-up: a file larger than the limit, the signals a
// caller sends, a child whose exit status must come back, and the umask. Exit 0 when all held.
[[noreturn]] void DoTheWork(const std::string& file) {
  FILE* f = std::fopen(file.c_str(), "w");
  if (!f) _exit(10);
  const std::string block(64 * 1024, 'x');
  if (std::fwrite(block.data(), 1, block.size(), f) != block.size() || std::fclose(f) != 0) _exit(11);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGPIPE, SIGUSR1}) raise(sig);
  const pid_t child = fork();
  if (child == 0) _exit(7);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 7) _exit(12);
  if (umask(0) != 022) _exit(13);
  _exit(0);
}

TEST(CallerShield, LimitsSignalsAndUmaskOfTheCallerDoNotReachTheRun) {
  const std::string folder = std::string(ZENT_TEST_TMP_DIR) + "/caller-shield." + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  struct Case {
    const char* what;
    bool shielded;
  } cases[] = {{"as the caller left it", false}, {"shielded", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      SetUpAsTheCallerWould();
      if (c.shielded && !ShieldFromCaller().empty()) _exit(20);
      DoTheWork(folder + "/" + (c.shielded ? "shielded" : "bare"));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (c.shielded) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    } else {
      // The fault the shield mends: the caller's limit stops the run in the middle of a write.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zent::apply
