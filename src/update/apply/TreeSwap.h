// Replacing the installed program tree as a whole, and keeping the tree it replaced. The
// installer never writes into the installed tree: it installs into a staged tree beside it,
// which starts as a mirror of the installed one (hard links to the same files, so untouched
// files cost nothing and stay what the package installed), and one exchange of the two
// folders' names puts the new tree in place. A run ended at any moment (killed, the power
// cut) therefore leaves the old tree or the new one whole, never a mix; what the ended run
// left beside it is settled by the next run before anything else. The replaced tree is kept
// beside the installed one as the previous version, for a rollback that is again one
// exchange. The installer must replace a file (a new one renamed over it), never write into
// it, as ours does: the staged file is the installed one until then. Linux only (renameat2
// RENAME_EXCHANGE), as the helper is.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/VersionNumber.h"

namespace zent::apply {

using Report = std::function<void(const std::string&)>;
// The version of the program in a tree; nullopt when it does not read.
using VersionOfTree = std::function<std::optional<VersionNumber>(const std::string& tree)>;

// The staged tree's folder beside `installFolder` (`/opt/x/bin` → `/opt/x/.bin.staged`).
std::string StagedTreeOf(const std::string& installFolder);

// The previous version's tree beside `installFolder` (`/opt/x/.bin.previous`): the tree the
// last install replaced, kept whole for a rollback; only one is kept.
std::string PreviousTreeOf(const std::string& installFolder);

// Removes a tree, whatever it holds, without following links. Empty when it is gone.
std::string DiscardTree(const std::string& tree);

// Removes the staged tree, whatever it holds. Empty when it is gone, else the reason.
std::string DiscardStagedTree(const std::string& installFolder);

// Settles what an ended run left beside the installed tree: a staged tree older than the
// installed one is the tree an exchange replaced and becomes the previous version; any other
// staged tree is an unfinished new one and goes. A previous tree that is not older than the
// installed one (what an ended rollback left) goes too: a rollback never rolls forward. Empty
// when settled, else the reason.
std::string SettleLeftTrees(const std::string& installFolder, const VersionOfTree& versionOf, const Report& report);

// Makes the staged tree a mirror of the installed one: the same folders with their owners and
// modes, hard links to its files, copies of its links. Empty on success, else the reason
// (nothing is left then).
std::string StageTree(const std::string& installFolder);

// Puts the staged tree on disk, exchanges it with the installed one in one step, and keeps
// what is then the old tree as the previous version (replacing the one kept before). Empty on
// success, else the reason (the installed tree is then the old one, untouched).
std::string SwapInStagedTree(const std::string& installFolder, const Report& report);

// Puts the previous version's tree back in one exchange and removes the tree it replaced.
// Empty on success, else the reason (the installed tree is then untouched).
std::string RollBack(const std::string& installFolder, const Report& report);

}  // namespace zent::apply
