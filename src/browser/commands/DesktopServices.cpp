/*
 * Implements the window's desktop services: starting the device manager with any failure both
 * logged and shown, starting resets whose completion is posted back to the window's thread, and
 * playing advertisement videos through one player made on the first request and reused after.
 */
#include "browser/commands/DesktopServices.h"

#include "config/Config.h"
#include "browser/rules/AppTitle.h"
#include "common/FileLog.h"
#include "common/Utils.h"
#include "devices/DeviceMgr.h"
#include "devices/ResetDeviceMgrThread.h"
#include "lang/Translate.h"
#include "media/AdPlayback.h"
#include "platform/FsPath.h"

namespace zent {
namespace {

// The player's folder: "Player" beside the executable.
std::string PlayerFolder() {
  const std::string exe = GetAppFileName();
  return platform::FolderOf(exe) + "Player";
}

}  // namespace

DesktopServices::DesktopServices(QObject* window, std::function<void()> resetDone)
    : window_(window),
      reset_(std::make_unique<DeviceMgrReset>([window, resetDone = std::move(resetDone)] {
        // The window outlives the reset (this object stops it first), so the call cannot
        // reach a destroyed window.
        QMetaObject::invokeMethod(window, resetDone, Qt::QueuedConnection);
      })) {}

DesktopServices::~DesktopServices() {
  // Released by hand, the reset before the player; the members alone would go in the opposite
  // order.
  reset_.reset();
  adPlayback_.reset();
}

bool DesktopServices::EnsureDeviceMgrStarted(UserPrompts& prompts) {
  try {
    zent::EnsureDeviceMgrStarted();
    return true;
  } catch (const std::exception& e) {
    // Reported like any failure of the connect sequence.
    AppLog().Log(std::string(), e);
    prompts.ShowError(Translate(kAppTitleText), e.what());
    return false;
  }
}

void DesktopServices::StartDeviceMgrReset() {
  // False means a reset is already running; this request is only logged.
  if (!reset_->StartDeviceMgrReset()) AppLog().Log(0, "ResetDeviceMgr: a reset is running already");
}

void DesktopServices::PlayAD(const PageCommand& command, QPoint clientOrigin) {
  // A command without ad parameters carries its failure text instead.
  if (!command.ad) {
    AppLog().Log(2, command.failure);
    return;
  }
  if (!adPlayback_) {
    adPlayback_ = std::make_unique<AdPlayback>(
        PlayerFolder(), MakeDesktopPlayerWindows(), [](const AdRequest& request, const std::string& error) {
          if (!error.empty()) AppLog().Log(2, PlayADFailureText(request.itemsText, error));
        });
  }
  const AdParams& ad = *command.ad;
  // Read on each play, so a changed server setting reaches the next video.
  const ServerConfig server = ReadServerConfig();
  adPlayback_->Play(MakeAdRequest(ad.left, ad.top, ad.width, ad.height, clientOrigin.x(), clientOrigin.y(),
                                   ad.url, server.host, server.port, command.itemsText));
}

}  // namespace zent
