/*
 * Resets what a sudo caller hands down. Every limit in the table goes through Lift, the listed
 * signals are ignored, SIGCHLD gets its default action, the signal mask is emptied and the umask
 * is set to 022. Each failure is noted and the work continues, so the result lists every step that
 * failed, separated by commas, with its strerror text.
 */
#include "update/apply/CallerShield.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace zent::apply {
namespace {

// Root may raise a hard limit; anyone else (the tests) gets the soft limit up to the hard one.
bool Lift(int resource, rlim_t wanted) {
  // Setting soft and hard limits together needs privilege whenever the hard limit rises. If that
  // fails, only the soft limit moves, capped at the hard one. For the open file limit, with wanted
  // 1024 and a hard limit of 512, the soft limit becomes 512.
  rlimit limit{wanted, wanted};
  if (::setrlimit(resource, &limit) == 0) return true;
  if (::getrlimit(resource, &limit) != 0) return false;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || wanted <= limit.rlim_max ? wanted : limit.rlim_max;
  return ::setrlimit(resource, &limit) == 0;
}

}  // namespace

std::string ShieldFromCaller() {
  std::string failed;
  // errno is read at once, right after the call that failed, before anything else can change it.
  auto note = [&failed](const char* what) {
    if (!failed.empty()) failed += ", ";
    failed += what;
    failed += ": ";
    failed += std::strerror(errno);
  };
  struct {
    int resource;
    rlim_t value;
    const char* name;
  } const limits[] = {
      {RLIMIT_FSIZE, RLIM_INFINITY, "file size limit"}, {RLIMIT_CPU, RLIM_INFINITY, "CPU limit"},
      {RLIMIT_DATA, RLIM_INFINITY, "data limit"},        {RLIMIT_AS, RLIM_INFINITY, "address space limit"},
      {RLIMIT_NPROC, RLIM_INFINITY, "process limit"},    {RLIMIT_NOFILE, 1024, "open file limit"},
      {RLIMIT_STACK, rlim_t{8} << 20, "stack limit"},     {RLIMIT_CORE, 0, "core file limit"},
  };
  for (const auto& l : limits) {
    if (!Lift(l.resource, l.value)) note(l.name);
  }
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGUSR1, SIGUSR2,
                  SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ}) {
    if (::signal(sig, SIG_IGN) == SIG_ERR) note("a signal");
  }
  if (::signal(SIGCHLD, SIG_DFL) == SIG_ERR) note("SIGCHLD");
  sigset_t none;
  sigemptyset(&none);
  // An empty mask unblocks whatever the caller had blocked, so the signals left at their default
  // action can act again.
  if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) note("the signal mask");
  ::umask(022);
  return failed;
}

}  // namespace zent::apply
