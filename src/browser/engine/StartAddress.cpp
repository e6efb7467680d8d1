/*
 * Decides where the window's connection starts and starts it. ChooseStartAddress takes the first
 * that is set of a start address, a command-line host or the configured server, reading a start
 * address through the toolkit's address parser. BeginConnection feeds it the command line and the
 * configuration, logs the choice, points the network watch at a start address's endpoint and
 * begins the connection, turning any exception into the returned text.
 */
#include "browser/engine/StartAddress.h"

#include <QString>
#include <QUrl>

#include "browser/QtText.h"
#include "common/FileLog.h"
#include "common/Format.h"
#include "common/TextFill.h"
#include "connection/ServerConnection.h"
#include "lang/Translate.h"
#include "netcheck/NetCheck.h"

namespace zent {

StartAddress ChooseStartAddress(const std::string& paramUrl, const std::string& hostText,
                                 const ServerConfig& config) {
  StartAddress start;
  if (!paramUrl.empty()) {
    start.source = StartSource::ParamUrl;
    start.logLine = "ParamURL: " + paramUrl;
    // Only a start address with a scheme and a host passes: "srv/x" is relative and "mailto:x" has
    // no host, so both throw below.
    const QUrl url(ToQt(paramUrl), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
      throw UriError(FillText(Translate("无效的地址: %s"), paramUrl));
    }
    start.uri.host = FromQt(url.host());
    start.watchHost = start.uri.host;
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    start.watchPort = static_cast<uint16_t>(url.port(defaultPort));
  } else if (!hostText.empty()) {
    start.source = StartSource::ParamHost;
    start.logLine = "ParamHost: " + hostText;
    start.uri.host = hostText;
  } else {
    start.source = StartSource::Config;
    start.logLine = Format("Conofig: %s:%d", config.host.c_str(), static_cast<int>(config.port));
    // Host, port and path all come from the configuration here; watchHost stays empty.
    start.uri.Set(config.host, config.port, config.url);
  }
  return start;
}

std::optional<std::string> BeginConnection(ServerConnection& connection, const CommandLine& commandLine) {
  bool fixHost = ReadFixHost(false);
  const std::string hostText = commandLine.Ip().value_or(std::string());
  const std::string paramUrl = commandLine.Url().value_or(std::string());
  // Either option on the command line forces fixHost to true, whatever ReadFixHost returned.
  if (commandLine.Ip() || commandLine.Url()) fixHost = true;
  try {
    const StartAddress start = ChooseStartAddress(paramUrl, hostText, ReadServerConfig());
    AppLog().Log(1, start.logLine);
    // Only a start address sets watchHost, so a command-line host or the configured server leaves
    // the network watch as it was.
    if (!start.watchHost.empty()) SetNetCheckServer(start.watchHost, start.watchPort);
    connection.Begin(start.uri, fixHost);
    // The page loads without a view: the first navigation need not wait for the window.
    connection.BrowserReady();
    return std::nullopt;
  } catch (const std::exception& e) {
    AppLog().Log(std::string(), e);
    return std::string(e.what());
  }
}

}  // namespace zent
