/*
 * Builds the engine's objects in the order they depend on each other. The shared request rules
 * start with no server host, the interceptor gets them, the profile is configured and sends its
 * requests through the interceptor, and the page is made on that profile with the host list from
 * the run options file. SetServerHost hands one host to both the rules and the page.
 */
#include "browser/engine/BrowserEngine.h"

#include <QWebEngineProfile>

#include "browser/QtText.h"
#include "browser/engine/BrowserPage.h"
#include "browser/engine/EngineSetup.h"
#include "browser/engine/RequestInterceptor.h"
#include "browser/rules/RequestRules.h"
#include "common/FileLog.h"
#include "common/LogText.h"
#include "common/Utils.h"
#include "config/Config.h"

namespace zent {

BrowserEngine::BrowserEngine(std::string osid, QObject* parent)
    : QObject(parent), osid_(std::move(osid)), requestRules_(std::make_shared<RequestRules>()) {
  requestRules_->Update(std::string(), osid_);
  interceptor_ = std::make_unique<RequestInterceptor>(requestRules_);
  profile_ = std::make_unique<QWebEngineProfile>();
  ConfigureProfile(*profile_);
  // The profile does not own the interceptor; interceptor_ is declared before profile_, so it is
  // destroyed after it.
  profile_->setUrlRequestInterceptor(interceptor_.get());
  page_ = std::make_unique<BrowserPage>(profile_.get(), nullptr);
  page_->SetAllowedHosts(ReadAllowedHosts(RunOptionsFileName(GetAppFileName())));
}

BrowserEngine::~BrowserEngine() {
  // The page must go before the profile it was made with.
  page_.reset();
  profile_.reset();
}

void BrowserEngine::SetServerHost(const std::string& host) {
  requestRules_->Update(host, osid_);
  page_->SetServerHost(host);
}

void BrowserEngine::Load(const QUrl& url) {
  AppLog().Log(0, "LoadURL: " + LogSafe(FromQt(url.toString())));
  page_->load(url);
}

std::string BrowserEngine::CurrentAddress() const { return FromQt(page_->url().toString()); }

}  // namespace zent
