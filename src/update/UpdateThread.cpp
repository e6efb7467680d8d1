/*
 * Runs the background update check on its own thread, at most once per process. Execute finds the
 * update service's base address and the trusted keys, then runs Checks::Main; Checks::Fallback
 * runs only when Main returns false and no stop was requested. Both paths stream the package into
 * an unnamed partial file through DownloadTo, check its signature (and, on the main path, the
 * announced MD5), and drop it if it is not newer. Only then is the previous package removed and
 * the new one committed under its name. The jthread's stop token is passed into every request so
 * the destructor can end a transfer. StartUpdateCheck and FinalizeUpdateCheck keep the one thread
 * in a function-local module under a mutex.
 */
#include "update/UpdateThread.h"

#include <atomic>
#include <filesystem>
#include <memory>

#include "common/Encoding.h"
#include "common/Errors.h"
#include "common/FileLog.h"
#include "common/LogText.h"
#include "common/Format.h"
#include "common/Utils.h"
#include "platform/FsPath.h"
#include "platform/OsVersion.h"
#include "platform/PartialFile.h"
#include "update/HandOffRecord.h"
#include "update/HttpOpen.h"
#include "update/OfferDecision.h"
#include "update/PackageDigest.h"
#include "update/TrustedKeys.h"
#include "update/UpdateAnswers.h"
#include "update/UpdateConfig.h"
#include "update/UpdateNames.h"
#include "platform/Process.h"
#include "update/PackageFolderRule.h"
#include "platform/ErrorText.h"

namespace zent {
namespace {

// The first two values match a download's; the third is the one DownloadTo replaces with
// settings.downloadResponseMs.
constexpr HttpTimeouts kCheckTimeouts{5000, 3000, 5000};
const std::map<std::string, std::string> kJsonHeaders{{"Content-Type", "application/json"}};

// Gives an exception's text as std::string so it can be joined with + into a message.
std::string What(const std::exception& e) { return e.what(); }

// An existing folder is not an error for create_directories; any other failure throws with the
// folder and the system's text.
void CreateFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(platform::FsPath(folder), ec);
  if (ec) throw Exception(Format("创建目录失败[%s]: %s", folder.c_str(), platform::ErrorText(ec).c_str()));
}

// Streams `url` into `file`, a new partial file in `folder`, and through `digest`. With
// `require200` any other status fails with its status text and nothing of its body is kept.
void DownloadTo(platform::PartialFile& file, PackageDigest& digest, const std::string& url, const std::string& folder,
                bool require200, const UpdateSettings& settings, std::stop_token stop) {
  // The folder must exist before file.Create can place the partial file in it.
  CreateFolder(folder);
  platform::RemoveStalePartialFiles(folder);
  if (auto ec = file.Create(folder))
    throw Exception(Format("创建临时文件失败[%s]: %s", folder.c_str(), platform::ErrorText(ec).c_str()));
  HttpRequest req;
  req.url = url;
  req.timeouts = {5000, 3000, settings.downloadResponseMs};
  // Gives the request the thread's stop token, so the destructor's request_stop ends the transfer.
  req.stop = std::move(stop);
  // Without require200, statusCheck stays empty and the body of any status is written and hashed.
  if (require200) req.statusCheck = [](const HttpResponse& r) { return r.status == 200; };
  std::error_code writeError;
  bool tooLarge = false;
  HttpResponse resp;
  try {
    HttpOpen(req, resp, [&](const char* data, size_t size) {
      // The limit is checked before each chunk is written, so the file never goes past it.
      // Example: with the 1 GiB default and 1 GiB − 10 bytes already written, a 16-byte chunk sets
      // tooLarge and stops the transfer without writing anything.
      if (file.Size() + size > settings.maxPackageBytes) {
        tooLarge = true;
        return false;
      }
      writeError = file.Write(data, size);
      // The digest is fed the same bytes as the file. A write error still ends the transfer,
      // because the callback then returns false.
      digest.Update(data, size);
      return !writeError;
    });
  } catch (const HttpError&) {
    // A callback that returned false surfaces as HttpError. The two flags tell which cause it was,
    // checked with size first; any other HttpError is rethrown unchanged.
    if (tooLarge)
      throw Exception(Format("升级包超过%llu字节", static_cast<unsigned long long>(settings.maxPackageBytes)));
    if (writeError) throw Exception("写入升级包失败: " + platform::ErrorText(writeError));
    throw;
  }
  // The message is the reason text, or the bare number when there is none: a 404 with an empty
  // reason gives "404".
  if (require200 && resp.status != 200)
    throw Exception(resp.reason.empty() ? std::to_string(resp.status) : resp.reason);
}

// Throws with the reason when the downloaded bytes carry no valid signature of a trusted key.
void VerifyDownload(const platform::PartialFile& file, const std::vector<TrustedKey>& keys) {
  // Checks the bytes through the partial file, before they have a package name.
  const SignatureCheck check = VerifyPackageSignature(file.ReadablePath(), keys);
  if (!check.valid) throw Exception("升级包签名无效: " + check.reason);
}

// Whether a package of this name is ever installed: the hand-off and the root helper pick
// "*.exe" files only (FindPackage), so only those have a version that matters.
bool Installable(const std::string& name) {
  if (name.size() < 4) return false;
  std::string extension = name.substr(name.size() - 4);
  // An ASCII-only lowercase, so "SETUP.EXE" counts as installable whatever the locale.
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == ".exe";
}

// Empty when the verified download is newer than the program and than every version
// installed before, else why not. A garbled mark is logged here and counts as the program's
// version.
std::string WhyNotNewer(const platform::PartialFile& file, const UpdateSettings& settings, FileLog& log) {
  const MarkReading mark = ReadVersionMark(settings.markFolder);
  // A missing mark is not Garbled and is not logged. A garbled reading is still passed to
  // DecideOffer.
  if (mark.state == MarkReading::State::Garbled)
    log.Log(2, "已安装的最高版本记录无效，以当前程序版本为准: " + mark.problem);
  const std::string version = GetFileVersion(file.ReadablePath());
  return RefusalReason(DecideOffer(settings.appVersion, mark, version), version);
}

// Removes the package a previous run left, once the new one is complete.
std::error_code RemoveOldPackage(const std::string& folder, const char* prefix) {
  std::error_code ec;
  // FindPackage gives an empty name when no previous package exists; ec then stays empty.
  const std::string old = FindPackage(folder, prefix);
  if (!old.empty()) std::filesystem::remove(platform::FsPath(old), ec);
  return ec;
}

// Holds references to the settings, keys and log that Execute owns. It must not outlive that call.
class Checks {
 public:
  Checks(const UpdateSettings& settings, const std::vector<TrustedKey>& keys, FileLog& log,
         std::stop_token stop)
      : settings_(settings), keys_(keys), log_(log), stop_(std::move(stop)) {}

  // false: the update service was not reached or did not answer 200.
  bool Main(const std::string& base) {
    log_.Log(0, "CurrVersion: " + settings_.appVersion);
    const std::string url = CleanUrl(base + "/autoupdate/checkupdate");
    log_.Log(0, "CheckUpdateURL: " + url);
    const std::string body = MainCheckRequestBody(settings_.appVersion);
    HttpRequest req{url, kJsonHeaders, &body, kCheckTimeouts, {}, {}, stop_};
    HttpResponse resp;
    std::string text;
    try {
      HttpOpen(req, resp, text, settings_.maxAnswerBytes);
    } catch (const std::exception& e) {
      log_.Log(0, "CheckUpdate: " + LogSafe(What(e)));
      // A failed request returns true only when it failed because a stop was requested, so a
      // cancelled check never starts the fallback.
      return stop_.stop_requested();
    }
    if (resp.status != 200) {
      log_.LogFmt(0, "CheckUpdate: %d %s", resp.status, LogSafe(resp.reason).c_str());
      // Any status other than 200 returns false, which lets Execute try the fallback.
      return false;
    }
    // Once the service has answered 200, Main returns true whatever happens next. Parse and
    // download failures are logged here and never lead to the fallback.
    try {
      log_.Log(0, LogSafe(text));  // the service's answer, as it came
      MainCheckAnswer answer;
      try {
        answer = ParseMainCheckAnswer(text);
      } catch (const std::exception& e) {
        throw Exception("升级查询失败: " + What(e));
      }
      // An empty DownloadUrl means there is no update.
      if (answer.DownloadUrl.empty()) return true;
      if (answer.md5.empty()) throw Exception("MD5为空");
      if (stop_.stop_requested()) return true;
      DownloadMainPackage(base, answer);
    } catch (const std::exception& e) {
      log_.Log(2, "执行异常:" + LogSafe(What(e)));  // may quote the answer
    }
    return true;
  }

  // Logs to the application log rather than to log_. A failure to read the configuration is
  // logged, and an empty or whitespace-only base ends the check.
  void Fallback() {
    std::string base;
    try {
      const std::string configFile =
          settings_.configFile.empty() ? UpdateConfigFileName() : settings_.configFile;
      base = FallbackBaseUrl(configFile);
      AppLog().Log(0, "GetBaseUrl: " + base);
    } catch (const std::exception& e) {
      AppLog().Log("GetBaseUrl", e);
    }
    if (Trim(base).empty()) return;
    try {
      FallbackCheck(base);
    } catch (const std::exception& e) {
      AppLog().Log("TUpdateApp.Execute", e);
    }
  }

 private:
  // The package name is kMainPackagePrefix + md5 + extension. Both server-given parts must pass
  // IsSafePackageNamePart first, and any failure below is rethrown with the download prefix.
  void DownloadMainPackage(const std::string& base, const MainCheckAnswer& answer) {
    const std::string extension = DownloadExtension(answer.DownloadUrl);
    const std::string folder = settings_.installBase + kMainPackageFolder;
    try {
      // Server-given names never leave the package folder.
      if (!IsSafePackageNamePart(answer.md5) || !IsSafePackageNamePart(extension))
        throw Exception(Format("升级包名称无效[%s%s]", LogSafe(answer.md5).c_str(), LogSafe(extension).c_str()));
      const std::string name = kMainPackagePrefix + answer.md5 + extension;
      // A name recorded as failed before is skipped without downloading.
      if (FailedPackages(folder).Contains(name)) {
        log_.Log(1, "升级包曾安装失败，不再下载: " + name);
        return;
      }
      log_.Log(0, "DownloadUpdate: " + LogSafe(answer.DownloadUrl));
      platform::PartialFile file;
      PackageDigest md5(PackageDigest::Kind::Md5);
      DownloadTo(file, md5, CleanUrl(base + answer.DownloadUrl), folder, true, settings_, stop_);
      // A stop after the transfer returns without committing, and `file` discards the bytes.
      if (stop_.stop_requested()) return;
      // A refused download is discarded with `file`: it never gets a package name.
      if (auto refusal = Md5Refusal(answer.md5, md5.Hex())) throw Exception(*refusal);
      VerifyDownload(file, keys_);
      // Only ".exe" names are compared by version; any other name is kept once its signature is
      // valid.
      if (Installable(name)) {
        // Not kept: `file` discards the bytes, and the package of a previous run stays.
        if (std::string why = WhyNotNewer(file, settings_, log_); !why.empty()) {
          log_.Log(1, "下载的升级包不比已安装的版本新，已删除: " + name + ": " + why);
          return;
        }
      }
      // The old package is removed only after the new one has passed every check. A failed removal
      // is only logged here, and the commit still goes ahead.
      if (auto ec = RemoveOldPackage(folder, kMainPackagePrefix))
        log_.Log(2, "自动升级清除升级包异常：" + platform::ErrorText(ec));
      const std::string path = folder + name;
      if (auto ec = file.Commit(path))
        throw Exception(Format("保存升级包失败[%s]: %s", path.c_str(), platform::ErrorText(ec).c_str()));
      log_.Log(0, "DownloadUpdate.Saved: " + path);
    } catch (const std::exception& e) {
      throw Exception("下载升级包失败: " + What(e));
    }
  }

  void FallbackCheck(const std::string& base) {
    // The version sent is GetVer of the program's version, not the full version text.
    const std::string curVer = GetVer(settings_.appVersion);
    const std::string url = CleanUrl(base + "/canyin/sys/autoupdate/checkbrowserupdatev2");
    const std::string body = FallbackRequestBody(curVer, platform::OsMajorMinorVersion());
    AppLog().Log(0, "GetUpdate: " + url);
    AppLog().Log(0, "GetUpdate.Params: " + body);
    HttpRequest req{url, kJsonHeaders, &body, kCheckTimeouts, {}, {}, stop_};
    HttpResponse resp;
    std::string text;
    // Request failures are not caught here: they reach Fallback, which logs them.
    HttpOpen(req, resp, text, settings_.maxAnswerBytes);
    AppLog().Log(0, "GetUpdate.Response: " + LogSafe(text));
    // A status other than 200 ends the fallback silently, after its answer has been logged.
    if (resp.status != 200) return;
    const std::string fileName = ParseFallbackAnswer(text);
    if (fileName.empty()) return;
    // Server-given names never leave the package folder.
    if (!IsSafePackageNamePart(fileName))
      throw Exception(Format("升级包名称无效[%s]", LogSafe(fileName).c_str()));
    AppLog().Log(0, Format("TUpdateApp %s --> %s", curVer.c_str(), fileName.c_str()));
    const std::string folder = settings_.installBase + kFallbackPackageFolder;
    const std::string name = kFallbackPackagePrefix + fileName;
    if (FailedPackages(folder).Contains(name)) {
      AppLog().Log(1, "升级包曾安装失败，不再下载: " + name);
      return;
    }
    const std::string downloadUrl =
        CleanUrl(base + "/canyin/index/browser/browserv2" + "?filename=" + fileName);
    AppLog().Log(0, "DownloadApp->Url: " + downloadUrl);

    platform::PartialFile file;
    PackageDigest digest(PackageDigest::Kind::Md5);  // the fallback announces no digest
    try {
      // The status is not checked: whatever arrives and carries a valid signature is kept,
      // and the hand-off at start deletes what is no newer program.
      DownloadTo(file, digest, downloadUrl, folder, false, settings_, stop_);
      if (stop_.stop_requested()) return;
      VerifyDownload(file, keys_);
    } catch (const std::exception& e) {
      throw Exception("自动升级下载升级包异常：" + What(e));
    }
    // Checked again after the signature check, so a stop during verification keeps nothing.
    if (stop_.stop_requested()) return;
    if (Installable(name)) {
      if (std::string why = WhyNotNewer(file, settings_, AppLog()); !why.empty()) {
        AppLog().Log(1, "下载的升级包不比已安装的版本新，已删除: " + name + ": " + why);
        return;
      }
    }
    // Unlike the main path, a failed removal of the old package throws, so the new package is not
    // committed.
    if (auto ec = RemoveOldPackage(folder, kFallbackPackagePrefix))
      throw Exception("自动升级清除升级包异常：" + platform::ErrorText(ec));
    const std::string path = folder + name;
    if (auto ec = file.Commit(path)) throw Exception("自动升级保存升级包异常：" + platform::ErrorText(ec));
    AppLog().Log(0, "DownloadApp: " + path);
  }

  // All three are references into Execute's own objects.
  const UpdateSettings& settings_;
  const std::vector<TrustedKey>& keys_;
  FileLog& log_;
  std::stop_token stop_;
};

}  // namespace

UpdateSettings DefaultUpdateSettings() {
  UpdateSettings s;
  s.appVersion = GetAppVersion();
  s.installBase = InstallBaseOf(GetAppFileName());
  s.markFolder = kVersionMarkFolder;
  // Whether the package folders are refused depends on whether the process runs as root.
  s.foldersRefused = WhyRootLeavesPackageFolders(s.installBase, platform::EffectiveUserId() == 0);
  return s;
}

// The jthread passes its own stop token to Execute, which forwards it into Checks and every
// request.
UpdateThread::UpdateThread(UpdateSettings settings)
    : settings_(std::move(settings)), thread_([this](std::stop_token st) { Execute(st); }) {}

UpdateThread::~UpdateThread() {
  // The stop request comes before join, so a transfer in progress ends instead of running to its
  // timeout.
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

bool UpdateThread::WaitFinished(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate guards against spurious wakeups, and it returns true at once when the check has
  // already ended.
  return finished_.wait_for(lock, timeout, [this] { return done_; });
}

void UpdateThread::Execute(std::stop_token stop) {
  std::unique_ptr<FileLog> ownLog;
  try {
    // The thread's own daily log. If it cannot be opened, everything falls back to the application
    // log.
    ownLog = std::make_unique<FileLog>("UpdateCheck", "", "", FileLogOptions{floNoIndex}, flsDay, flsDay);
  } catch (const std::exception& e) {
    AppLog().Log("UpdateCheck", e);  // the check still runs, logging to the application log
  }
  FileLog& log = ownLog ? *ownLog : AppLog();
  try {
    std::string base;
    try {
      const std::string configFile =
          settings_.configFile.empty() ? UpdateConfigFileName() : settings_.configFile;
      base = MainBaseUrl(configFile, settings_.mainPort);
    } catch (const std::exception& e) {
      log.Log(2, "获取检查升级服务器失败: " + What(e));
      base.clear();
    }
    // Refused folders win: nothing is checked or downloaded, even with a valid base address.
    if (!settings_.foldersRefused.empty()) {
      log.Log(1, PackageFoldersLeftText(settings_.installBase, settings_.foldersRefused));
    } else if (!base.empty() && !stop.stop_requested()) {
      // Keys given in the settings replace loading. Key-loading messages go to this thread's log.
      const std::vector<TrustedKey> keys =
          settings_.keys ? *settings_.keys
                         : LoadTrustedKeys(kUpdateKeyFolder, [&log](const std::string& line) { log.Log(1, line); });
      Checks checks(settings_, keys, log, stop);
      if (!checks.Main(base) && !stop.stop_requested()) checks.Fallback();
    }
  } catch (const std::exception& e) {
    log.Log("TUpdateThread", e);  // nothing may escape the thread
  }
  // The thread's log is closed before done_ is set, so a waiter sees the check finished with its
  // log already closed.
  ownLog.reset();
  {
    std::lock_guard lock(mutex_);
    // done_ is set under the mutex, and waiters are notified after the lock is released.
    done_ = true;
  }
  finished_.notify_all();
}

// ---- module ----

namespace {

struct UpdateModule {
  std::mutex mutex;
  std::atomic<bool> started{false};
  std::unique_ptr<UpdateThread> thread;
  // On static destruction, a thread still held is stopped and joined.
  ~UpdateModule() { thread.reset(); }
};

UpdateModule& Module() {
  // A function-local static is created once, safely even on first use from several threads.
  static UpdateModule module;
  return module;
}

}  // namespace

void StartUpdateCheck() {
  // exchange lets only the first of any number of concurrent calls go on. started is never
  // cleared, so the check is never started again, even after FinalizeUpdateCheck.
  if (Module().started.exchange(true)) return;
  // The thread is built outside the lock and only stored under it.
  auto thread = std::make_unique<UpdateThread>(DefaultUpdateSettings());
  std::lock_guard lock(Module().mutex);
  Module().thread = std::move(thread);
}

// A later call finds the pointer already empty and does nothing.
void FinalizeUpdateCheck() {
  std::unique_ptr<UpdateThread> thread;
  {
    std::lock_guard lock(Module().mutex);
    thread = std::move(Module().thread);
  }
  // `thread` goes here: stopped and joined outside the module lock.
}

}  // namespace zent
