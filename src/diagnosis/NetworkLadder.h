// The diagnostic ladder's steps carried out against this machine and the server (their order
// and texts: diagnosis/LadderSteps.h). Each step is bounded by its own time-out and a stop
// request ends the one under way at once, so a whole run takes at most a few seconds. The
// probes are replaceable, so the rules of the run (which steps apply, what a result means)
// are tested without a network.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "diagnosis/LadderSteps.h"
#include "platform/NetAdapters.h"
#include "platform/NetAddresses.h"

namespace zent {

// The server the window uses: empty host while none is known (it is being searched for).
struct LadderTarget {
  std::string host;
  uint16_t port = 80;
  std::string pageAddress;  // the page the window loads; only http:// is asked over HTTP
  // The page is arriving: the server answered the window's own load, so it is not asked
  // again (a page has no say in how often it is fetched). Not part of the target's identity.
  bool pageArriving = false;

  bool operator==(const LadderTarget& other) const {
    return host == other.host && port == other.port && pageAddress == other.pageAddress;
  }
};

// What the machine says about its network.
struct NetworkFacts {
  std::vector<platform::NetAdapter> adapters;
  std::vector<platform::InterfaceAddress> addresses;
  std::optional<uint32_t> gateway;  // network byte order
};

// A text that changes when a link comes or goes or an address changes.
std::string NetworkSignature(const NetworkFacts& facts);

// The machine's address the help desk asks for: the first usable one (on an interface with a
// link, neither loopback nor link-local), else the first that is not loopback; and the MAC
// text of its interface. Empty when there is none.
void MachineAddress(const NetworkFacts& facts, std::string& address, std::string& mac);

struct LadderProbes {
  std::function<NetworkFacts()> facts;
  // The gateway answers anything, ARP included, within about a second.
  std::function<bool(uint32_t gateway, std::stop_token stop)> gatewayAnswers;
  std::function<std::optional<uint32_t>(const std::string& host, std::stop_token stop)> resolve;
  // A TCP connection to the address and port is accepted within a few seconds.
  std::function<bool(uint32_t address, uint16_t port, std::stop_token stop)> portAccepts;
  // The status line's code of a GET of the page; 0 when no HTTP answer came in time.
  std::function<int(const std::string& pageAddress, std::stop_token stop)> httpStatus;
  std::function<int64_t()> nowMillis;  // a steady clock
};

// The machine's own probes: interfaces and routes from the system, a TCP connection to port 53
// then the neighbour table for the gateway, name resolution, a TCP connection with a 3 s
// time-out, and a GET of the page whose status line must arrive within 5 s (its headers are
// read no further than the status).
LadderProbes MachineLadderProbes();

// One run: every step's result in ladder order; the steps after a failed one are NotRun, and
// so are those a stop request cut off. The page step fails (the page is not shown while the
// ladder runs) once every step before it passed.
std::vector<StepResult> RunLadder(const LadderTarget& target, const LadderProbes& probes, std::stop_token stop);

}  // namespace zent
