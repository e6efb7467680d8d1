/*
 * Handles each download the profile requests in turn. The gate admits or refuses it, the operator
 * picks a target inside the private downloads folder, and the request is pointed there with a size
 * watch. On completion the folder is remembered and an offer to open the file is queued. Refusals
 * after admission are shown to the operator as errors, while gate refusals only reach the log,
 * summed up. The gate's running count is given back on both ends of an admitted download: a
 * cancelled choice or a finished transfer.
 */
#include "browser/engine/DownloadFlow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include "browser/QtText.h"
#include "browser/dialogs/UserPrompts.h"
#include "browser/rules/AppTitle.h"
#include "common/Errors.h"
#include "common/FileLog.h"
#include "common/Format.h"
#include "common/LogText.h"
#include "common/PrivatePath.h"
#include "common/TextFill.h"
#include "config/Config.h"
#include "platform/FileStatus.h"
#include "platform/Process.h"
#include "platform/Shell.h"
#include "update/ProgramTree.h"

namespace zent {

std::string DefaultDownloadsFolder() {
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  const QString base = QFileInfo(downloads).isDir() ? downloads : QDir::homePath();
  // With a downloads folder /home/u/Downloads, the result is that folder's program subfolder
  // followed by "/", ready for a file name to be appended.
  return FromQt(QDir(base).filePath(QStringLiteral("Lumo7Browser"))) + "/";
}

DownloadFlow::DownloadFlow(QWebEngineProfile* profile, UserPrompts& prompts, std::string folder, QObject* parent)
    : QObject(parent), prompts_(prompts), folder_(std::move(folder)) {
  connect(profile, &QWebEngineProfile::downloadRequested, this, &DownloadFlow::OnDownloadRequested);
}

void DownloadFlow::Refuse(const std::string& logText) {
  AppLog().Log(1, "Download refused: " + LogSafe(logText));
  // The log gets the text through LogSafe; the dialog shows it inside the translated error
  // template.
  prompts_.ShowError(ApplicationTitle(), FillText(Translate("异常：%s"), logText));
}

// The folder, created when missing, and only while it is the user's alone: a folder others may
// write could hold a link at the target's name by the time the engine writes.
std::optional<std::string> DownloadFlow::PrivateFolder() {
  // Both calls run on every use, so a folder that already existed with wider rights is narrowed to
  // the owner before the checks below.
  QDir().mkpath(ToQt(folder_));
  QFile::setPermissions(ToQt(folder_), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  if (IsInsideProgramTree(folder_)) {
    // A page's file saved there could pass for an update package.
    prompts_.ShowError(ApplicationTitle(), Translate("不能保存到程序所在的文件夹，请选择其他文件夹。"));
    return std::nullopt;
  }
  // A non-empty reason means the folder fails the check for the effective user; the reason goes
  // into the log and the error box.
  if (const std::string why = WhyFolderNotPrivate(folder_, platform::EffectiveUserId()); !why.empty()) {
    Refuse("downloads folder " + folder_ + ": " + why);
    return std::nullopt;
  }
  return folder_;
}

std::optional<DownloadTarget> DownloadFlow::AskTarget(const std::string& suggestedName) {
  const auto folder = PrivateFolder();
  if (!folder) return std::nullopt;
  // The extension comes from the reduced name, so the dialog's filter and the check of the chosen
  // path use the name that will be saved.
  const std::string name = SafeDownloadName(suggestedName);
  const std::string ext = FileExtension(name);
  SaveFileRequest request;
  request.startFolder = *folder;
  request.onlyStartFolder = true;
  request.suggestedName = name;
  request.filter = SaveDialogFilter(ext);
  const auto chosen = prompts_.AskSavePath(request);
  if (!chosen) return std::nullopt;
  // Nothing comes back when the chosen path is not accepted; the message then names both the
  // folder and the rejected path.
  auto target = ChosenDownloadTarget(*chosen, ext, *folder);
  if (!target) {
    Refuse("only into " + *folder + ", not " + *chosen);
    return std::nullopt;
  }
  // The operator confirmed overwriting a file; anything else at that name stays as it is.
  platform::PathStatus status;
  if (!platform::GetPathStatus(target->FullPath(), status) && !status.regularFile) {
    Refuse(target->FullPath() + " exists and is not a regular file");
    return std::nullopt;
  }
  return target;
}

bool DownloadFlow::Admitted() {
  const auto now = DownloadGate::Clock::now();
  const DownloadGate::Verdict verdict = gate_.Admit(now);
  // A page offering files in a loop gets one line a minute, not one per offer.
  if (const auto refused = gate_.RefusedToReport(now)) {
    // A count comes back only when a report is due, so a burst of refused offers becomes one line
    // with its total.
    AppLog().Log(1, Format("Download refused: %d offers of the page over the limit (%d at once, %d a minute)",
                           *refused, DownloadGate::kRunningAtOnce, DownloadGate::kPerMinute));
  }
  return verdict == DownloadGate::Verdict::Admitted;
}

void DownloadFlow::WatchSize(QWebEngineDownloadRequest* download) {
  const auto check = [download] {
    if (download->isFinished()) return;
    // The larger of the two is used, since the total may be unknown (-1) while bytes keep
    // arriving.
    if (!DownloadGate::TooLarge(std::max(download->totalBytes(), download->receivedBytes()))) return;
    AppLog().Log(1, Format("Download cancelled: larger than %lld bytes", static_cast<long long>(DownloadGate::kMaxBytes)));
    download->cancel();
  };
  connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this, check);
  connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, check);
}

void DownloadFlow::OnDownloadRequested(QWebEngineDownloadRequest* download) {
  if (!Admitted()) {
    // A gate refusal cancels without a word to the operator.
    download->cancel();
    return;
  }
  const auto target = AskTarget(FromQt(download->suggestedFileName()));
  if (!target) {
    // Admitted but never started: the gate's slot is given back here, as the finished handler
    // below is not connected yet.
    gate_.Finished();
    download->cancel();  // nothing is saved and nothing further is asked
    return;
  }
  download->setDownloadDirectory(ToQt(target->folder));
  download->setDownloadFileName(ToQt(target->fileName));
  WatchSize(download);
  const std::string fullPath = target->FullPath();
  // The path is captured by value, since the target is gone once this function returns.
  connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, download, fullPath] {
    if (!download->isFinished()) return;
    // Runs for any finish, including cancelled or failed, so the slot is released each time; only
    // a completed transfer goes on to Completed.
    gate_.Finished();
    if (download->state() == QWebEngineDownloadRequest::DownloadCompleted) Completed(fullPath);
  });
  // Accepted only after the folder, name, size watch and finish handler are in place.
  download->accept();
}

void DownloadFlow::Completed(const std::string& fullPath) {
  if (fullPath.empty()) return;
  // The folder is remembered even if the file then turns out to be missing.
  SaveLastPath(FolderOf(fullPath));
  if (!QFileInfo::exists(ToQt(fullPath))) {
    AppLog().Log(2, FillText(Translate("%s文件不存在！"), LogSafe(fullPath)));
    return;
  }
  // Queued, so the question box does not open inside the engine's finish signal.
  QMetaObject::invokeMethod(this, [this, path = ToQt(fullPath)] { OfferToOpen(path); }, Qt::QueuedConnection);
}

void DownloadFlow::OfferToOpen(const QString& fullPath) {
  if (!prompts_.AskYesNo(Translate("提示"), Translate("是否打开已下载的文件"))) return;
  try {
    const int result = platform::ShellOpen(FromQt(fullPath));
    // Access denied is accepted silently, as the desktop reports it for files it opened anyway.
    if (result < 32 && result != platform::kShellAccessDenied) {
      throw Exception(Format("ShellExecute.Return: %d", result));
    }
  } catch (const std::exception& e) {
    prompts_.ShowError(ApplicationTitle(), FillText(Translate("异常：%s"), e.what()));
  }
}

}  // namespace zent
