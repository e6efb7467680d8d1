// The download flow: a file the page offers goes only into the program's own downloads
// folder (private to the user, never the home folder or a folder the page names). The operator
// confirms the name in a save dialog that shows that folder read-only (no delete or rename), the
// page's suggested name is reduced to a plain file name without leading dots, an entry at the
// target that is not a regular file (a link, a pipe) is refused, and DownloadGate caps how many,
// how fast and how large. Once the file is in, the operator is asked whether to open it.
#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <string>

#include "browser/rules/DownloadGate.h"
#include "browser/rules/DownloadNames.h"

class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace zent {

class UserPrompts;

// The program's downloads folder for this user: the desktop's downloads folder (or the home
// folder without one) and in it "Lumo7Browser", with its closing "/".
std::string DefaultDownloadsFolder();

class DownloadFlow : public QObject {
  Q_OBJECT
 public:
  DownloadFlow(QWebEngineProfile* profile, UserPrompts& prompts, std::string folder, QObject* parent = nullptr);

  // The folder downloads go to (with its closing "/"); created private to the user on use.
  const std::string& Folder() const { return folder_; }
  void SetFolder(std::string folder) { folder_ = std::move(folder); }

  // Step 1: where to save a download the page offered under `suggestedName`; nullopt when
  // the operator cancelled or the choice was refused (the operator has been told why).
  std::optional<DownloadTarget> AskTarget(const std::string& suggestedName);
  // Step 2: a download has completed at `fullPath`; the question follows on a later turn.
  void Completed(const std::string& fullPath);

 private:
  void OnDownloadRequested(QWebEngineDownloadRequest* download);
  bool Admitted();
  void WatchSize(QWebEngineDownloadRequest* download);
  std::optional<std::string> PrivateFolder();
  void Refuse(const std::string& logText);
  void OfferToOpen(const QString& fullPath);

  UserPrompts& prompts_;
  std::string folder_;
  DownloadGate gate_;
};

}  // namespace zent
