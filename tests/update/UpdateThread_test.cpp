// The update thread against HTTP servers on loopback (run inside the test namespace): the
// update service, the web application's fallback, and what they may answer.
#include "update/UpdateThread.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>

#include "SignatureTestSupport.h"
#include "UpdateTestSupport.h"
#include "common/FileLog.h"
#include "support/StalledPort.h"
#include "update/HandOffRecord.h"
#include "update/PackageDigest.h"
#include "update/VersionMark.h"

namespace zent {
namespace {

using namespace zent::testing;
using namespace std::chrono_literals;

constexpr char kJson[] = "application/json";

// The content of one download: a cut connection announces more than it sends.
void Serve(httplib::Response& res, const std::string& body) { res.set_content(body, "application/octet-stream"); }

// Announces `announced` bytes, but the provider returns false once offset reaches the end of
// `sent`, so the client sees a connection that ends short. For example, 1048576 bytes may be
// announced while only 1000 arrive.
void ServeCut(httplib::Response& res, size_t announced, std::string sent) {
  res.set_content_provider(announced, "application/octet-stream",
                           [sent](size_t offset, size_t, httplib::DataSink& sink) {
                             if (offset >= sent.size()) return false;  // ends the connection early
                             // The whole remainder is written in one call, so the next call
                             // normally comes at offset sent.size() and ends the body.
                             sink.write(sent.data() + offset, sent.size() - offset);
                             return true;
                           });
}

// Each test gets its own folder named after the test, its own log, a main service on main_ and a
// web server on web_. The web server's fallback check and download routes record what they were
// asked. Handlers read the fallback fields through this at request time, so a test changes them
// before RunCheck, or between two checks.
class UpdateThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    InitFileLog(root_ + "Logs/");
    settings_.appVersion = "7.0.0.1";
    settings_.installBase = root_ + "base/";
    settings_.configFile = root_ + "Lumo7BrowserCfg.ini";
    settings_.mainPort = static_cast<uint16_t>(main_.Port());
    settings_.keys = TrustedTestKey().Trusted();
    fallbackPackage_ = SignedBytes(ProgramOfVersion(7, 0, 0, 2), root_);
    (*web_).Post("/lumo7/canyin/sys/autoupdate/checkbrowserupdatev2",
                 [this](const httplib::Request& req, httplib::Response& res) {
                   // Counted and recorded on the server's thread. Status and answer are read at
                   // request time, so later changes to them take effect.
                   ++fallbackChecks_;
                   fallbackBody_ = req.body;
                   res.status = fallbackStatus_;
                   res.set_content(fallbackAnswer_, kJson);
                 });
    (*web_).Get("/lumo7/canyin/index/browser/browserv2", [this](const httplib::Request& req, httplib::Response& res) {
      // Stays empty when no download was asked for, which several tests use to show that the check
      // stopped before downloading.
      requestedFile_ = req.get_param_value("filename");
      Serve(res, fallbackPackage_);
    });
  }

  // With withHost false the Host line is left out, while Port and Url are still written.
  void WriteConfig(bool withHost = true) {
    WriteFile(settings_.configFile, std::string("[LumoServer]\n") + (withHost ? "Host=127.0.0.1\n" : "") +
                                        "Port=" + std::to_string(web_.Port()) + "\nUrl=lumo7/\n");
  }

  void MainAnswers(const std::string& answer, int status = 200) {
    (*main_).Post("/autoupdate/checkupdate", [this, answer, status](const httplib::Request& req, httplib::Response& res) {
      ++mainChecks_;
      mainBody_ = req.body;
      res.status = status;
      res.set_content(answer, kJson);
    });
  }

  // Runs one check to its end.
  void RunCheck() {
    // The thread starts when it is constructed. WaitFinished bounds the wait at 30 s, so a hung
    // check fails the test instead of blocking it.
    UpdateThread thread(settings_);
    ASSERT_TRUE(thread.WaitFinished(30s));
  }

  // The check's own log (in this test's folder) and what the application log received.
  std::string Logs() { return AllLogs(root_ + "Logs/") + appLog_.New(); }
  // Main packages and fallback packages are kept in separate folders under the install base.
  std::string MainFolder() { return settings_.installBase + "Temp/ExeBuf/"; }
  std::string FallbackFolder() { return settings_.installBase + "Temp/ExeBuf_O/"; }

  std::string root_;
  AppLogTail appLog_;
  UpdateSettings settings_;
  LocalServer main_, web_;
  // Atomic because the handlers run on server threads while the test body reads these counts.
  std::atomic<int> mainChecks_{0}, fallbackChecks_{0};
  std::string mainBody_, fallbackBody_, requestedFile_, fallbackPackage_;
  int fallbackStatus_ = 200;
  // The default answer declines an update, so a fallback that is asked by accident downloads
  // nothing.
  std::string fallbackAnswer_ = R"({"doesNeedUpdate":false})";
};

TEST_F(UpdateThreadTest, NoConfigurationFileSendsNothing) {
  MainAnswers(R"({"success":true})");
  RunCheck();
  EXPECT_NE(Logs().find("获取检查升级服务器失败: 文件不存在[" + settings_.configFile + "]"), std::string::npos);
  // Without the configuration file the check ends before any request, so neither counter moves.
  EXPECT_EQ(mainChecks_, 0);
  EXPECT_EQ(fallbackChecks_, 0);
}

// Root leaves package folders others may change alone: no check, no download, one line.
TEST_F(UpdateThreadTest, RefusedPackageFoldersCheckAndDownloadNothing) {
  WriteConfig();
  MainAnswers(R"({"success":true,"DownloadUrl":"/files/setup.exe","md5":"0123abcd"})");
  // A non-empty foldersRefused makes the thread skip the whole check, and its text is repeated in
  // the log line.
  settings_.foldersRefused = "writable by group or others";
  RunCheck();
  EXPECT_EQ(mainChecks_, 0);
  EXPECT_EQ(fallbackChecks_, 0);
  // The main package folder is not even created.
  EXPECT_FALSE(fs::exists(MainFolder()));
  const std::string logs = Logs();
  EXPECT_NE(logs.find("Updates left alone: root does not use the package folders in "), std::string::npos) << logs;
  EXPECT_NE(logs.find("Temp (writable by group or others)"), std::string::npos) << logs;
}

TEST_F(UpdateThreadTest, NoHostSendsNothing) {
  WriteConfig(false);
  RunCheck();
  // With no host, the base URL is empty and the check ends there, without asking the fallback
  // either.
  EXPECT_NE(Logs().find("获取检查升级服务器失败: BaseUrl=[]"), std::string::npos);
  EXPECT_EQ(fallbackChecks_, 0);
}

TEST_F(UpdateThreadTest, MainPackageIsStoredUnderItsMd5AndReplacesTheOldOne) {
  WriteConfig();
  // The stored name is DO2_U_, then the announced md5, then the extension of the URL's last dot.
  // So md5 0123abcd with /files/setup.exe gives DO2_U_0123abcd.exe.
  MainAnswers(R"({"success":true,"DownloadUrl":"/files/setup.exe","md5":"0123abcd"})");
  const std::string package = SignedBytes(ProgramOfVersion(7, 0, 0, 2), root_);
  (*main_).Get("/files/setup.exe", [package](const httplib::Request&, httplib::Response& res) { Serve(res, package); });
  // A package left by an earlier run must be gone once the new one is stored.
  WriteFile(MainFolder() + "DO2_U_old.exe", "old package");
  RunCheck();
  EXPECT_EQ(FilesIn(MainFolder()), std::vector<std::string>{"DO2_U_0123abcd.exe"});
  EXPECT_EQ(ReadFile(MainFolder() + "DO2_U_0123abcd.exe"), package);
  // The request body must be exactly the main request body built for 7.0.0.1.
  EXPECT_EQ(mainBody_, "\xEF\xBB\xBF{\n  \"type\": \"BrowserV2\",\n  \"version\": \"7.0.0.1\"\n}");
  const std::string logs = Logs();
  EXPECT_NE(logs.find("CurrVersion: 7.0.0.1"), std::string::npos);
  EXPECT_NE(logs.find("CheckUpdateURL: http://127.0.0.1:" + std::to_string(main_.Port()) + "/autoupdate/checkupdate"),
            std::string::npos);
  EXPECT_NE(logs.find("DownloadUpdate: /files/setup.exe"), std::string::npos);
  // A main check that succeeds never consults the fallback.
  EXPECT_EQ(fallbackChecks_, 0);
}

struct MainFailure {
  const char* name;
  const char* answer;
  const char* logged;
};

// Lets gtest name each parameter by its case name in test output.
void PrintTo(const MainFailure& c, std::ostream* os) { *os << c.name; }

class MainFailures : public UpdateThreadTest, public ::testing::WithParamInterface<MainFailure> {};

// Each failure keeps the old package, writes nothing else and asks no fallback.
TEST_P(MainFailures, AreLoggedAndEndTheCheck) {
  const MainFailure& c = GetParam();
  WriteConfig();
  MainAnswers(c.answer);
  (*main_).Get("/files/missing.exe", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  (*main_).Get("/files/cut.exe", [](const httplib::Request&, httplib::Response& res) {
    // 1048576 bytes are announced but only 1000 are sent, so the download is cut short.
    ServeCut(res, 1 << 20, std::string(1000, 'x'));
  });
  (*main_).Get("/files/big.exe", [](const httplib::Request&, httplib::Response& res) { Serve(res, std::string(5000, 'b')); });
  WriteFile(MainFolder() + "DO2_U_old.exe", "old package");
  // Lowered to 4096 bytes so that the 5000-byte big.exe goes over the limit.
  settings_.maxPackageBytes = 4096;
  RunCheck();
  // Whatever the failure, only the old package is left: no partial file and no new name.
  EXPECT_EQ(FilesIn(MainFolder()), std::vector<std::string>{"DO2_U_old.exe"});
  EXPECT_NE(Logs().find(c.logged), std::string::npos) << Logs();
  EXPECT_EQ(fallbackChecks_, 0);
}

// NoUpdate expects the answer itself in the log rather than an error text. Md5WithPath and
// ExtensionWithPath build names with a path in them from the md5 or the URL's extension, and those
// names are refused. DownloadCut matches only the prefix, since the transport's error text is not
// fixed.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainFailures,
    ::testing::Values(
        MainFailure{"SuccessFalse", R"({"success":false,"msg":"服务器维护"})", "执行异常:升级查询失败: 服务器维护"},
        MainFailure{"SuccessMissing", R"({})", "执行异常:升级查询失败: ??"},
        MainFailure{"NotJson", "<html>oops</html>", "执行异常:升级查询失败: 应答不是有效的JSON"},
        MainFailure{"NoUpdate", R"({"success":true,"DownloadUrl":""})", "{\"success\":true,\"DownloadUrl\":\"\"}"},
        MainFailure{"Md5Missing", R"({"success":true,"DownloadUrl":"/files/setup.exe"})", "执行异常:MD5为空"},
        MainFailure{"Md5WithPath", R"({"success":true,"DownloadUrl":"/files/setup.exe","md5":"../../x"})",
                    "执行异常:下载升级包失败: 升级包名称无效[../../x.exe]"},
        MainFailure{"ExtensionWithPath", R"({"success":true,"DownloadUrl":"/files.d/x","md5":"a"})",
                    "执行异常:下载升级包失败: 升级包名称无效[a.d/x]"},
        MainFailure{"Download404", R"({"success":true,"DownloadUrl":"/files/missing.exe","md5":"a"})",
                    "执行异常:下载升级包失败: Not Found"},
        MainFailure{"DownloadCut", R"({"success":true,"DownloadUrl":"/files/cut.exe","md5":"a"})",
                    "执行异常:下载升级包失败: "},
        MainFailure{"DownloadTooLarge", R"({"success":true,"DownloadUrl":"/files/big.exe","md5":"a"})",
                    "执行异常:下载升级包失败: 升级包超过4096字节"}));

TEST_F(UpdateThreadTest, ZipPackageIsStoredWithItsExtension) {
  WriteConfig();
  MainAnswers(R"({"success":true,"DownloadUrl":"/files/setup.zip","md5":"m"})");
  // The URL's .zip extension is kept, so the announced md5 m gives DO2_U_m.zip.
  const std::string package = SignedBytes("zip", root_);
  (*main_).Get("/files/setup.zip", [package](const httplib::Request&, httplib::Response& res) { Serve(res, package); });
  RunCheck();
  EXPECT_EQ(FilesIn(MainFolder()), std::vector<std::string>{"DO2_U_m.zip"});
}

// Downloads that are not what the service promised or not signed by a key we trust: checked
// before they get a package name, so they are gone without a trace and the old package stays.
struct RefusedCase {
  const char* name;
  const char* md5;  // "=": the MD5 of the served bytes in capitals
  enum { Unsigned, Foreign, Flipped, Signed } bytes;
  const char* logged;  // empty: accepted
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedDownloads : public UpdateThreadTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedDownloads, NeverGetAPackageName) {
  const RefusedCase& c = GetParam();
  WriteConfig();
  std::string package;
  switch (c.bytes) {
    case RefusedCase::Unsigned: package = "#!/bin/sh\ntouch ran\n"; break;
    case RefusedCase::Foreign: package = SignedBytes("#!/bin/sh\n", root_, ForeignTestKey()); break;
    // The low bit of byte 3 is flipped after signing, so the bytes no longer match their
    // signature.
    case RefusedCase::Flipped: package = SignedBytes("#!/bin/sh\n", root_); package[3] ^= 1; break;
    case RefusedCase::Signed: package = SignedBytes(ProgramOfVersion(7, 0, 0, 2), root_); break;
  }
  std::string md5 = c.md5;
  // "=" announces the real MD5 of the served bytes in capitals. This shows that a matching MD5
  // does not rescue an unsigned package, and that case is ignored when the MD5 matches.
  if (md5 == "=") {
    PackageDigest digest(PackageDigest::Kind::Md5);
    digest.Update(package.data(), package.size());
    md5 = digest.Hex();
    std::transform(md5.begin(), md5.end(), md5.begin(), ::toupper);
  }
  MainAnswers(nlohmann::json{{"success", true}, {"DownloadUrl", "/files/setup.exe"}, {"md5", md5}}.dump());
  (*main_).Get("/files/setup.exe", [package](const httplib::Request&, httplib::Response& res) { Serve(res, package); });
  WriteFile(MainFolder() + "DO2_U_old.exe", "old package");
  RunCheck();
  // An accepted package keeps the capitalised md5 in its name, because the name is built from the
  // announced text.
  if (std::string(c.logged).empty()) {  // accepted, under the name the service gave
    EXPECT_EQ(FilesIn(MainFolder()), std::vector<std::string>{"DO2_U_" + md5 + ".exe"});
    return;
  }
  EXPECT_EQ(FilesIn(MainFolder()), std::vector<std::string>{"DO2_U_old.exe"});
  EXPECT_NE(Logs().find(std::string("执行异常:下载升级包失败: ") + c.logged), std::string::npos) << Logs();
}

// The signature is checked whatever the MD5 says. Only a signed package whose MD5 is wrong gets
// the MD5 refusal, and only a signed package whose MD5 matches is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDownloads,
    ::testing::Values(
        RefusedCase{"Unsigned", "m", RefusedCase::Unsigned, "升级包签名无效: "},
        RefusedCase{"UnsignedWithMatchingMd5", "=", RefusedCase::Unsigned, "升级包签名无效: "},
        RefusedCase{"ForeignKey", "m", RefusedCase::Foreign, "升级包签名无效: "},
        RefusedCase{"FlippedByte", "m", RefusedCase::Flipped, "升级包签名无效: "},
        RefusedCase{"WrongMd5", "0123456789abcdef0123456789abcdef", RefusedCase::Signed, "升级包校验失败: MD5为"},
        RefusedCase{"MatchingMd5InCapitals", "=", RefusedCase::Signed, ""}));

// A signed package that is no newer than the program (7.0.0.1) and than the highest version
// installed before: discarded before it gets a name, from either service, and the package of
// a previous run stays.
struct NotNewerCase {
  const char* name;
  const char* mark;  // nullptr: none
  std::string package;
  // true serves the package from the fallback, with the main check answering 404.
  bool fallback;
  const char* logged;  // empty: kept
};

void PrintTo(const NotNewerCase& c, std::ostream* os) { *os << c.name; }

class NotNewerDownloads : public UpdateThreadTest, public ::testing::WithParamInterface<NotNewerCase> {};

TEST_P(NotNewerDownloads, AreDiscarded) {
  const NotNewerCase& c = GetParam();
  WriteConfig();
  // The mark lives in its own folder, and the mark file is written only when the case gives one.
  settings_.markFolder = root_ + "state/";
  fs::create_directories(settings_.markFolder);
  if (c.mark) WriteFile(settings_.markFolder + kVersionMarkName, c.mark);
  const std::string package = SignedBytes(c.package, root_);
  if (c.fallback) {
    // A 404 on the main check sends the thread to the fallback.
    MainAnswers("", 404);
    fallbackAnswer_ = R"({"doesNeedUpdate":true,"fileName":"s.exe"})";
    fallbackPackage_ = package;
  } else {
    MainAnswers(R"({"success":true,"DownloadUrl":"/files/setup.exe","md5":"m"})");
    (*main_).Get("/files/setup.exe", [package](const httplib::Request&, httplib::Response& res) { Serve(res, package); });
  }
  // Each service has its own folder, its own prefix for old packages and its own name for the new
  // package.
  const std::string folder = c.fallback ? FallbackFolder() : MainFolder();
  const std::string old = c.fallback ? "LumoBrowserUpdate_old.exe" : "DO2_U_old.exe";
  const std::string name = c.fallback ? "LumoBrowserUpdate_s.exe" : "DO2_U_m.exe";
  WriteFile(folder + old, "old package");
  RunCheck();
  if (std::string(c.logged).empty()) {
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{name}) << Logs();
    return;
  }
  EXPECT_EQ(FilesIn(folder), std::vector<std::string>{old});
  // The log names the package under its would-be name, followed by the refusal text that
  // RefusalReason gives.
  EXPECT_NE(Logs().find("下载的升级包不比已安装的版本新，已删除: " + name + ": " + c.logged), std::string::npos)
      << Logs();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotNewerDownloads,
    ::testing::Values(
        NotNewerCase{"MainEqual", nullptr, ProgramOfVersion(7, 0, 0, 1), false, "版本[7.0.0.1]已安装"},
        NotNewerCase{"MainOlder", nullptr, ProgramOfVersion(6, 9, 0, 0), false, "版本[6.9.0.0]旧于已安装的版本[7.0.0.1]"},
        NotNewerCase{"MainWithoutVersion", nullptr, "#!/bin/sh\n", false, "版本无法比较"},
        NotNewerCase{"MainBelowMark", "7.0.0.4\n", ProgramOfVersion(7, 0, 0, 3), false,
                     "版本[7.0.0.3]不高于曾安装的最高版本[7.0.0.4]"},
        NotNewerCase{"MainAboveMark", "7.0.0.4\n", ProgramOfVersion(7, 0, 0, 5), false, ""},
        NotNewerCase{"MainGarbledMarkNewer", "junk", ProgramOfVersion(7, 0, 0, 2), false, ""},
        NotNewerCase{"FallbackOlder", nullptr, ProgramOfVersion(7, 0, 0, 0), true, "版本[7.0.0.0]旧于已安装的版本[7.0.0.1]"},
        NotNewerCase{"FallbackBelowMark", "7.0.0.4\n", ProgramOfVersion(7, 0, 0, 4), true,
                     "版本[7.0.0.4]不高于曾安装的最高版本[7.0.0.4]"},
        NotNewerCase{"FallbackNewer", "7.0.0.4\n", ProgramOfVersion(7, 0, 1, 0), true, ""}));

TEST_F(UpdateThreadTest, GarbledMarkIsReportedAndTheProgramsVersionCounts) {
  WriteConfig();
  settings_.markFolder = root_ + "state/";
  WriteFile(settings_.markFolder + kVersionMarkName, "99.0.0.0.x\n");
  MainAnswers(R"({"success":true,"DownloadUrl":"/files/setup.exe","md5":"m"})");
  const std::string package = SignedBytes(ProgramOfVersion(7, 0, 0, 1), root_);
  (*main_).Get("/files/setup.exe", [package](const httplib::Request&, httplib::Response& res) { Serve(res, package); });
  RunCheck();
  EXPECT_TRUE(FilesIn(MainFolder()).empty());
  const std::string logs = Logs();
  EXPECT_NE(logs.find("已安装的最高版本记录无效，以当前程序版本为准: " + settings_.markFolder + kVersionMarkName +
                      ": holds no version"),
            std::string::npos)
      << logs;
  EXPECT_NE(logs.find("版本[7.0.0.1]已安装"), std::string::npos) << logs;
}

TEST_F(UpdateThreadTest, UnsignedFallbackDownloadIsNotKept) {
  WriteConfig();
  MainAnswers("", 404);
  fallbackAnswer_ = R"({"doesNeedUpdate":true,"fileName":"s.exe"})";
  // An HTML error page has no signature, so it is downloaded but not kept.
  fallbackPackage_ = "<html>an error page</html>";
  RunCheck();
  // The file was requested, so the refusal came after the download.
  EXPECT_EQ(requestedFile_, "s.exe");
  EXPECT_TRUE(FilesIn(FallbackFolder()).empty());
  EXPECT_NE(Logs().find("自动升级下载升级包异常：升级包签名无效: "), std::string::npos) << Logs();
}

// A package that failed to install is not fetched again, from either service.
TEST_F(UpdateThreadTest, FailedPackagesAreNotDownloadedAgain) {
  WriteConfig();
  std::atomic<int> downloads{0};
  MainAnswers(R"({"success":true,"DownloadUrl":"/files/setup.exe","md5":"bad"})");
  (*main_).Get("/files/setup.exe", [&downloads](const httplib::Request&, httplib::Response& res) {
    ++downloads;
    Serve(res, "x");
  });
  fs::create_directories(MainFolder());
  // The announced md5 bad gives DO2_U_bad.exe. Listing that name in the folder's failed list is
  // enough to skip the download before any request.
  FailedPackages(MainFolder()).Add({"", "DO2_U_bad.exe"});
  RunCheck();
  EXPECT_EQ(downloads, 0);
  EXPECT_NE(Logs().find("升级包曾安装失败，不再下载: DO2_U_bad.exe"), std::string::npos);
}

TEST_F(UpdateThreadTest, FailedFallbackPackagesAreNotDownloadedAgain) {
  WriteConfig();
  MainAnswers("", 404);
  fallbackAnswer_ = R"({"doesNeedUpdate":true,"fileName":"s.exe"})";
  fs::create_directories(FallbackFolder());
  FailedPackages(FallbackFolder()).Add({"", "LumoBrowserUpdate_s.exe"});
  RunCheck();
  // The fallback's name, with the prefix added, is found in the failed list, so no download
  // request reaches the web server.
  EXPECT_TRUE(requestedFile_.empty());
  EXPECT_NE(Logs().find("升级包曾安装失败，不再下载: LumoBrowserUpdate_s.exe"), std::string::npos);
}

TEST_F(UpdateThreadTest, MainStatusOtherThan200AsksTheFallback) {
  WriteConfig();
  // Any status other than 200 counts as a failed main check, and the fallback is then asked
  // exactly once.
  MainAnswers("busy", 500);
  fallbackAnswer_ = R"({"doesNeedUpdate":true,"fileName":"Lumo7Browser-setup.exe"})";
  WriteFile(FallbackFolder() + "LumoBrowserUpdate_old.exe", "old");
  RunCheck();
  EXPECT_EQ(mainChecks_, 1);
  EXPECT_EQ(fallbackChecks_, 1);
  EXPECT_EQ(fallbackBody_.rfind(R"({"curVer":"7.0.0","systemVer":")", 0), 0u) << fallbackBody_;
  EXPECT_EQ(requestedFile_, "Lumo7Browser-setup.exe");
  // The package is stored under the fallback prefix plus the name the fallback gave, and the old
  // package is removed.
  EXPECT_EQ(FilesIn(FallbackFolder()), std::vector<std::string>{"LumoBrowserUpdate_Lumo7Browser-setup.exe"});
  EXPECT_EQ(ReadFile(FallbackFolder() + "LumoBrowserUpdate_Lumo7Browser-setup.exe"), fallbackPackage_);
  const std::string logs = Logs();
  for (const char* text : {"GetBaseUrl: http://127.0.0.1:", "GetUpdate: http://127.0.0.1:", "GetUpdate.Params: {",
                           "GetUpdate.Response: {", "TUpdateApp 7.0.0 --> Lumo7Browser-setup.exe",
                           "DownloadApp->Url: http://127.0.0.1:", "DownloadApp: " })
    EXPECT_NE(logs.find(text), std::string::npos) << text;
}

TEST_F(UpdateThreadTest, RefusedMainServiceAsksTheFallback) {
  WriteConfig();
  main_->stop();  // nothing listens on the service's port any more
  // The short sleep gives the listener time to close before the check connects.
  std::this_thread::sleep_for(50ms);
  RunCheck();
  EXPECT_EQ(fallbackChecks_, 1);
}

TEST_F(UpdateThreadTest, CheckAnswerLaterThanItsTimeOutAsksTheFallback) {
  WriteConfig();
  // A shared pointer, because the handler may still be running on the server thread after the test
  // body ends.
  auto release = std::make_shared<std::atomic<bool>>(false);
  (*main_).Post("/autoupdate/checkupdate", [release](const httplib::Request&, httplib::Response& res) {
    // Longer than the 5 s the check waits for its answer; let go once the test is done.
    for (int i = 0; i < 700 && !*release; ++i) std::this_thread::sleep_for(10ms);
    // Reached after at most 700 × 10 ms, that is 7 s, or as soon as release is set.
    res.set_content(R"({"success":true})", kJson);
  });
  RunCheck();
  *release = true;
  // The late answer would have said "no update"; only a check that gave up asks the fallback.
  EXPECT_EQ(fallbackChecks_, 1);
}

TEST_F(UpdateThreadTest, HostileFallbackNamesWriteNothing) {
  WriteConfig();
  MainAnswers("", 404);
  // Names with parent steps, either kind of slash, a bare "..", or a newline are each refused
  // before any request is made or file written.
  for (const char* name : {"../../x.exe", "a/b.exe", "..", "a\\b.exe", "x\n.exe"}) {
    SCOPED_TRACE(name);
    fallbackAnswer_ = nlohmann::json{{"doesNeedUpdate", true}, {"fileName", name}}.dump();
    RunCheck();
    EXPECT_TRUE(requestedFile_.empty());
    // Not even the package folders are created under the install base.
    EXPECT_TRUE(FilesIn(settings_.installBase).empty());
    EXPECT_FALSE(fs::exists(settings_.installBase + "Temp/x.exe"));
    EXPECT_FALSE(fs::exists(settings_.installBase + "x.exe"));
    EXPECT_NE(Logs().find("升级包名称无效"), std::string::npos);
  }
}

TEST_F(UpdateThreadTest, FallbackErrorAnswersAreLoggedAndIgnored) {
  WriteConfig();
  MainAnswers("", 404);
  // A 500 status is logged, and its body is not used even though it asks for an update.
  fallbackStatus_ = 500;
  fallbackAnswer_ = R"({"doesNeedUpdate":true,"fileName":"s.exe"})";
  RunCheck();
  EXPECT_TRUE(requestedFile_.empty());
  EXPECT_NE(Logs().find("GetUpdate.Response: {\"doesNeedUpdate\":true"), std::string::npos);
  fallbackStatus_ = 200;
  // A file name that is not text makes parsing throw. The error is logged under
  // TUpdateApp.Execute, and no folder is created.
  fallbackAnswer_ = R"({"doesNeedUpdate":true,"fileName":["s.exe"]})";
  RunCheck();
  EXPECT_NE(Logs().find("TUpdateApp.Execute"), std::string::npos);
  EXPECT_FALSE(fs::exists(FallbackFolder()));
}

TEST_F(UpdateThreadTest, StopEndsAStalledDownloadAtOnceAndLeavesNoPartialFile) {
  WriteConfig();
  MainAnswers(R"({"success":true,"DownloadUrl":"/files/stall.exe","md5":"s"})");
  // Shared with the server's thread, which may outlive this test body.
  auto serving = std::make_shared<std::atomic<bool>>(false);
  auto release = std::make_shared<std::atomic<bool>>(false);
  (*main_).Get("/files/stall.exe", [serving, release](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1 << 20, "application/octet-stream",
                             [serving, release](size_t offset, size_t, httplib::DataSink& sink) {
                               // The first call sends seven bytes and signals that the download
                               // has begun. Later calls block until release, so the client waits
                               // on a connection that has stalled.
                               if (offset == 0) {
                                 sink.write("partial", 7);
                                 *serving = true;
                                 return true;
                               }
                               while (!*release) std::this_thread::sleep_for(10ms);  // stalls
                               return false;
                             });
  });
  // Constructing the thread starts the check. The loop below waits up to 20 s for the download to
  // begin.
  auto thread = std::make_unique<UpdateThread>(settings_);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!*serving && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  *release = !*serving;  // nothing to wait for when the download never began
  ASSERT_TRUE(*serving);
  const auto t0 = std::chrono::steady_clock::now();
  // Destroying the thread stops it, and the stop must return quickly.
  thread.reset();
  // Far below the download's ten-minute receive time-out: the stop shut the socket.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
  *release = true;
  // The seven bytes already received are not left behind as a file.
  EXPECT_TRUE(FilesIn(MainFolder()).empty());
}

// The program closing while the check still waits for its connection to be accepted (a
// server behind a firewall that drops packets) ends it at once, not at its connect time-out.
TEST_F(UpdateThreadTest, StopEndsACheckStillConnectingAtOnce) {
  WriteConfig();
  // A port where the connect stalls; 0 means none could be made.
  StalledPort stalled;
  ASSERT_NE(stalled.port, 0);
  settings_.mainPort = stalled.port;
  auto thread = std::make_unique<UpdateThread>(settings_);
  // If the check has not finished after 300 ms, it is still waiting to connect.
  EXPECT_FALSE(thread->WaitFinished(300ms)) << "the stalled port answered";
  const auto t0 = std::chrono::steady_clock::now();
  thread.reset();
  // The stop ends the check within a second, and a stopped check does not go on to ask the
  // fallback.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  EXPECT_EQ(fallbackChecks_, 0);
}

}  // namespace
}  // namespace zent
