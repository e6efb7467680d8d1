// The public keys an update package may be signed with: the one built into the program at
// build time, and key files in a folder only root may change (the folder and every folder
// above it). A key file that is not a regular file owned by root, or that group or others may
// write, is ignored and logged, and so is one that holds no key. The folder's revocation list
// names keys that are no longer trusted, the built-in one included (a key that leaked).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "update/PackageSignature.h"

namespace zent {

// The installed system's folder of further trusted keys (files ending in ".pub").
inline constexpr char kUpdateKeyFolder[] = "/etc/lumo7browser/update-keys/";

// The revocation list in the key folder: one public key a line, as in a key file; "#" starts
// a comment line. It must be as private as a key file.
inline constexpr char kRevokedKeysFile[] = "revoked-keys";
inline constexpr uint64_t kMaxRevokedKeysFileSize = 65536;

// The origin LoadTrustedKeys gives the built-in key.
inline constexpr char kBuiltInKeyOrigin[] = "built-in";

// The key the build put into the program.
UpdatePublicKey BuiltInUpdateKey();

// Whether the built-in key is a pair the build made for itself (no vendor key was given): its
// secret half lies in whatever build folder made the program.
bool BuiltInKeyIsBuildKey();

// For an installed package, where a build folder's key must not decide: `keys` less the
// built-in entry when `builtInIsBuildKey`. Root trusts such a build by putting its public key
// into the key folder, which LoadTrustedKeys then lists as a file of its own. `log` receives
// one line when the built-in key is dropped.
std::vector<TrustedKey> WithoutBuildKey(std::vector<TrustedKey> keys, bool builtInIsBuildKey,
                                        const std::function<void(const std::string&)>& log);

// The built-in key, then the acceptable key files of `folder` (a missing folder adds none),
// less the keys its revocation list names. `log` receives one readable line for every file
// that is ignored, with the reason, and for every key revoked.
std::vector<TrustedKey> LoadTrustedKeys(const std::string& folder,
                                        const std::function<void(const std::string&)>& log);

// The same with the owner the folder and its files must have: LoadTrustedKeys asks for root
// (0); tests pass their own user id.
std::vector<TrustedKey> LoadTrustedKeysOwnedBy(const std::string& folder, uint32_t owner,
                                               const std::function<void(const std::string&)>& log);

// The largest key file read; a key line is far shorter.
inline constexpr uint64_t kMaxKeyFileSize = 4096;

}  // namespace zent
