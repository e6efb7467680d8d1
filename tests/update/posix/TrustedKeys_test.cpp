#include "update/TrustedKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <filesystem>

#include "update/SignatureTestSupport.h"

namespace zent {
namespace {

using namespace zent::testing;
namespace fs = std::filesystem;

// The key folder's rules, run as whoever runs the tests: the owner they demand is a
// parameter, so "owned by someone else" is the same folder checked for another uid.
class KeyFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string base = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::permissions(base, fs::perms(0755));  // the folders above count too, whatever the umask
    folder_ = base + "update-keys/";
    fs::create_directory(folder_);
    fs::permissions(folder_, fs::perms(0755));
    me_ = ::geteuid();
  }
  std::string AddKey(const std::string& name, const std::string& text, unsigned mode = 0644) {
    WriteFile(folder_ + name, text);
    fs::permissions(folder_ + name, fs::perms(mode));
    return folder_ + name;
  }
  std::vector<TrustedKey> Load(uint32_t owner) {
    log_.clear();
    return LoadTrustedKeysOwnedBy(folder_, owner, [&](const std::string& line) { log_ += line + "\n"; });
  }
  std::vector<std::string> Origins(uint32_t owner) {
    std::vector<std::string> origins;
    for (const auto& k : Load(owner)) origins.push_back(k.origin);
    return origins;
  }

  std::string folder_, log_;
  uint32_t me_ = 0;
  KeyPair a_, b_;
};

TEST_F(KeyFolder, TheBuiltInKeyComesFirstThenEveryAcceptableKeyFile) {
  const std::string vendor = AddKey("vendor.pub", FormatPublicKey(a_.pub));
  const std::string second = AddKey("z-second.pub", FormatPublicKey(b_.pub), 0444);
  AddKey("README", "not a key");  // only *.pub files are keys
  const auto keys = Load(me_);
  ASSERT_EQ(keys.size(), 3u) << log_;
  EXPECT_EQ(keys[0].origin, "built-in");
  EXPECT_EQ(keys[0].key, BuiltInUpdateKey());
  EXPECT_EQ(keys[1].origin, vendor);
  EXPECT_EQ(keys[1].key, a_.pub);
  EXPECT_EQ(keys[2].origin, second);
  EXPECT_EQ(log_, "");
}

// An installed package trusts a build's own key only when root put it into the key folder.
TEST_F(KeyFolder, ABuildsOwnKeyCountsInAnInstalledPackageOnlyFromTheKeyFolder) {
  const std::string vendor = AddKey("vendor.pub", FormatPublicKey(a_.pub));
  const auto keys = Load(me_);
  EXPECT_EQ(WithoutBuildKey(keys, false, nullptr).size(), keys.size()) << "a vendor's built-in key stays";
  std::string said;
  const auto installed = WithoutBuildKey(keys, true, [&](const std::string& line) { said += line; });
  ASSERT_EQ(installed.size(), 1u);
  EXPECT_EQ(installed[0].origin, vendor);
  EXPECT_NE(said.find("the built-in update key is the build's own and is not trusted here"), std::string::npos);

  const std::string asked = AddKey("this-build.pub", FormatPublicKey(BuiltInUpdateKey()));
  const auto trusted = WithoutBuildKey(Load(me_), true, nullptr);
  ASSERT_EQ(trusted.size(), 2u);
  EXPECT_TRUE(std::ranges::any_of(trusted, [&](const TrustedKey& k) {
    return k.origin == asked && k.key == BuiltInUpdateKey();
  }));
}

TEST_F(KeyFolder, AKeyFileOthersCouldChangeOrThatHoldsNoKeyIsIgnoredAndLogged) {
  AddKey("good.pub", FormatPublicKey(a_.pub));
  const std::vector<std::pair<std::string, std::string>> bad = {
      {AddKey("group-writable.pub", FormatPublicKey(b_.pub), 0664), "writable by group or others"},
      {AddKey("world-writable.pub", FormatPublicKey(b_.pub), 0646), "writable by group or others"},
      {AddKey("large.pub", FormatPublicKey(b_.pub) + std::string(5000, '#')), "larger than 4096 bytes"},
      {AddKey("two.pub", FormatPublicKey(a_.pub) + FormatPublicKey(b_.pub)), "144 hexadecimal digits, not 64"},
      {AddKey("secret.pub", FormatSecretKey(b_.secret), 0600), "holds a secret key"},
      {AddKey("empty.pub", ""), "empty"},
  };
  fs::create_symlink(folder_ + "good.pub", folder_ + "link.pub");
  fs::create_directory(folder_ + "folder.pub");
  EXPECT_EQ(Origins(me_), (std::vector<std::string>{"built-in", folder_ + "good.pub"}));
  for (const auto& [path, why] : bad) EXPECT_NE(log_.find(path + " ignored: " + why), std::string::npos) << log_;
  EXPECT_NE(log_.find(folder_ + "link.pub ignored: a link, not a file"), std::string::npos) << log_;
  EXPECT_NE(log_.find(folder_ + "folder.pub ignored: not a regular file"), std::string::npos) << log_;
  EXPECT_EQ(log_.find("README"), std::string::npos) << log_;
}

TEST_F(KeyFolder, AFolderOthersCouldChangeIsIgnoredWhole) {
  AddKey("good.pub", FormatPublicKey(a_.pub));
  // Everything owned by someone else than demanded: the folder is refused before its files.
  EXPECT_EQ(Origins(me_ + 1), std::vector<std::string>{"built-in"});
  EXPECT_NE(log_.find("owned by uid " + std::to_string(me_) + ", not " + std::to_string(me_ + 1)), std::string::npos)
      << log_;
  EXPECT_EQ(log_.find("good.pub"), std::string::npos) << log_;

  for (unsigned mode : {0775u, 0757u, 01777u}) {
    fs::permissions(folder_, fs::perms(mode));
    EXPECT_EQ(Origins(me_), std::vector<std::string>{"built-in"}) << std::oct << mode;
    EXPECT_NE(log_.find("writable by group or others"), std::string::npos) << log_;
  }
  fs::permissions(folder_, fs::perms(0755));

  // A link in the folder's place, even to a good folder.
  const std::string link = folder_.substr(0, folder_.size() - 1) + "-link";
  fs::create_directory_symlink(folder_, link);
  log_.clear();
  const auto keys = LoadTrustedKeysOwnedBy(link + "/", me_, [&](const std::string& l) { log_ += l; });
  EXPECT_EQ(keys.size(), 1u);
  EXPECT_NE(log_.find("a link, not a folder"), std::string::npos) << log_;
}

// A folder above the key folder that others may write lets them swap the key folder.
TEST_F(KeyFolder, AFolderAboveThatOthersCouldChangeIsRefusedToo) {
  AddKey("good.pub", FormatPublicKey(a_.pub));
  const fs::path parent = fs::path(folder_).parent_path().parent_path();
  fs::permissions(parent, fs::perms(0777));
  EXPECT_EQ(Origins(me_), std::vector<std::string>{"built-in"});
  EXPECT_NE(log_.find(parent.string() + ": writable by group or others"), std::string::npos) << log_;
  fs::permissions(parent, fs::perms(0755));
  EXPECT_EQ(Origins(me_).size(), 2u) << log_;
}

// A key that leaked, the built-in one included, is named in the revocation list and is no
// longer trusted; the list obeys the key files' rules.
TEST_F(KeyFolder, RevokedKeysAreDroppedTheBuiltInOneIncluded) {
  const std::string vendor = AddKey("vendor.pub", FormatPublicKey(a_.pub));
  AddKey("second.pub", FormatPublicKey(b_.pub));
  const std::string list = AddKey(kRevokedKeysFile, "# leaked 2026-12\n" + FormatPublicKey(BuiltInUpdateKey()) +
                                                        "\n  \nnot a key\r\n" + FormatPublicKey(b_.pub) + "\r\n");
  EXPECT_EQ(Origins(me_), std::vector<std::string>{vendor}) << log_;
  EXPECT_NE(log_.find("update key built-in revoked by " + list), std::string::npos) << log_;
  EXPECT_NE(log_.find(list + ":5 ignored:"), std::string::npos) << log_;

  // A list others could change is ignored (and said so); it revokes nothing.
  fs::permissions(list, fs::perms(0666));
  EXPECT_EQ(Origins(me_).size(), 3u) << log_;
  EXPECT_NE(log_.find(list + " ignored: writable by group or others"), std::string::npos) << log_;
}

TEST_F(KeyFolder, AMissingFolderAddsNothingAndSaysNothing) {
  fs::remove_all(folder_);
  EXPECT_EQ(Origins(me_), std::vector<std::string>{"built-in"});
  EXPECT_EQ(log_, "");
}

}  // namespace
}  // namespace zent
