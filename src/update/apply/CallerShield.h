// What a member still hands the privileged helper through sudo: resource limits (a tiny file
// size or CPU limit stops it between two steps), signals (sudo relays the caller's; a closed
// pipe raises SIGPIPE; an ignored SIGCHLD would lose the installer's exit code) and the umask
// the installed files get. ShieldFromCaller sets all of them to the helper's own values, for
// the helper and the installer it runs, so a run ends when its work is done.
#pragma once

#include <string>

namespace zent::apply {

// Lifts the limits to the system's (no file-size, CPU, memory or process limit; no core
// file), ignores the signals a caller can send or cause, restores SIGCHLD and sets the umask
// to 022. Empty when all of it is done, else what could not be changed.
std::string ShieldFromCaller();

}  // namespace zent::apply
