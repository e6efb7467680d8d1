// Where the window's connection starts, and the start addresses it refuses.
#include <gtest/gtest.h>

#include "browser/engine/StartAddress.h"

namespace zent {
namespace {

// A parameter URL wins over the host text, which wins over the configured server; each case lists
// the expected source, address parts, log line and watched port.
TEST(StartAddress, FirstMatchWins) {
  const ServerConfig config{"10.0.0.9", 8080, "lumo7/"};
  const struct {
    const char* paramUrl;
    const char* hostText;
    StartSource source;
    const char* host;
    uint16_t port;
    const char* path;
    const char* logLine;
    uint16_t watchPort;
  } cases[] = {
      {"http://10.0.0.7:9000/lumo7/x?y=1", "10.0.0.8", StartSource::ParamUrl, "10.0.0.7", 0, "/",
       "ParamURL: http://10.0.0.7:9000/lumo7/x?y=1", 9000},
      {"http://Pos.Example/", "", StartSource::ParamUrl, "pos.example", 0, "/", "ParamURL: http://Pos.Example/", 80},
      {"https://pos.example/a", "", StartSource::ParamUrl, "pos.example", 0, "/", "ParamURL: https://pos.example/a", 443},
      {"", "10.0.0.8", StartSource::ParamHost, "10.0.0.8", 0, "/", "ParamHost: 10.0.0.8", 0},
      {"", "", StartSource::Config, "10.0.0.9", 8080, "/lumo7/", "Conofig: 10.0.0.9:8080", 0},
  };
  // For a parameter URL the port is 0 and the path "/", while the watched port follows the
  // address: 9000 when given, else 80 for http and 443 for https.
  for (const auto& c : cases) {
    const StartAddress start = ChooseStartAddress(c.paramUrl, c.hostText, config);
    EXPECT_EQ(start.source, c.source) << c.paramUrl;
    EXPECT_EQ(start.uri.host, c.host) << c.paramUrl;
    EXPECT_EQ(start.uri.port, c.port) << c.paramUrl;
    EXPECT_EQ(start.uri.path, c.path) << c.paramUrl;
    // Every case expects the scheme "http", the https address included.
    EXPECT_EQ(start.uri.scheme, "http") << c.paramUrl;
    EXPECT_EQ(start.logLine, c.logLine);
    EXPECT_EQ(start.watchPort, c.watchPort) << c.paramUrl;
  }
}

// Each string lacks a scheme, host or closing bracket; the call must throw UriError naming the bad
// text, although a usable host text is given too.
TEST(StartAddress, ThatIsNoAbsoluteAddressFailsNamingIt) {
  for (const char* bad : {"10.0.0.7/lumo7/", "lumo7", "http://", "http:lumo7", "http://[::1/x", "://x"}) {
    try {
      ChooseStartAddress(bad, "10.0.0.8", ServerConfig{});
      ADD_FAILURE() << bad << " was accepted";
    } catch (const UriError& e) {
      EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace zent
