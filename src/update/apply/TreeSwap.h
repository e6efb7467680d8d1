// Replacing the installed program tree as a whole. The installer never writes into the
// installed tree: it installs into a staged tree beside it, which starts as a mirror of the
// installed one (hard links to the same files, so untouched files cost nothing and stay what
// the package installed), and one exchange of the two folders' names puts the new tree in
// place. A run ended at any moment (killed, the power cut) therefore leaves the old tree or
// the new one whole, never a mix; what the ended run left beside it is removed by the next run
// before anything else. The installer must replace a file (a new one renamed over it), never
// write into it, as ours does: the staged file is the installed one until then. Linux only (renameat2 RENAME_EXCHANGE), as the helper is.
#pragma once

#include <functional>
#include <string>

namespace zent::apply {

using Report = std::function<void(const std::string&)>;

// The staged tree's folder beside `installFolder` (`/opt/x/bin` → `/opt/x/.bin.staged`).
std::string StagedTreeOf(const std::string& installFolder);

// Removes the staged tree, whatever it holds. Empty when it is gone, else the reason.
std::string DiscardStagedTree(const std::string& installFolder);

// Removes a staged tree an ended run left: before its exchange it is an unfinished new tree,
// after it the replaced old one; either way the installed tree is whole. Empty when nothing
// is left over, else the reason it could not be removed.
std::string RemoveLeftStagedTree(const std::string& installFolder, const Report& report);

// Makes the staged tree a mirror of the installed one: the same folders with their owners and
// modes, hard links to its files, copies of its links. Empty on success, else the reason
// (nothing is left then).
std::string StageTree(const std::string& installFolder);

// Puts the staged tree on disk, exchanges it with the installed one in one step, and removes
// what is then the old tree. Empty on success, else the reason (the installed tree is then
// the old one, untouched).
std::string SwapInStagedTree(const std::string& installFolder, const Report& report);

}  // namespace zent::apply
