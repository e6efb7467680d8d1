/*
 * Carries out the ladder's checks through LadderProbes. MachineLadderProbes supplies the probes
 * that use the system, each bounded by a time-out and cancelled by a stop request. RunLadder reads
 * the network facts once, decides which steps apply, records each outcome in ladder order, and
 * stops at the first failure or stop request. NetworkSignature and MachineAddress read the same
 * facts for the worker's change watch and for the help desk.
 */
#include "diagnosis/NetworkLadder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/LogText.h"
#include "platform/Net.h"
#include "platform/TcpProbe.h"
#include "update/HttpOpen.h"

namespace zent {
namespace {

bool IsLoopback(uint32_t address) { return (address & 0xFFu) == 127u; }      // network order: first byte
bool IsLinkLocal(uint32_t address) { return (address & 0xFFFFu) == 0xFEA9u; }  // 169.254.0.0/16

bool OnThisMachine(const std::string& host) {
  if (host == "localhost") return true;
  const auto address = platform::ParseIPv4(host);
  return address && IsLoopback(*address);
}

// An interface is loopback when it is named "lo" or carries a 127.x.x.x address.
bool IsLoopbackInterface(const std::string& name, const NetworkFacts& facts) {
  if (name == "lo") return true;
  return std::any_of(facts.addresses.begin(), facts.addresses.end(), [&](const platform::InterfaceAddress& a) {
    return a.interfaceName == name && IsLoopback(a.address);
  });
}

bool LinkUp(const std::string& name, const NetworkFacts& facts) {
  return std::any_of(facts.adapters.begin(), facts.adapters.end(),
                     [&](const platform::NetAdapter& a) { return a.name == name && a.linkUp; });
}

// The usable addresses: on an interface with a link, neither loopback nor link-local.
std::vector<platform::InterfaceAddress> UsableAddresses(const NetworkFacts& facts) {
  std::vector<platform::InterfaceAddress> usable;
  for (const auto& a : facts.addresses) {
    // A zero address is skipped like loopback and link-local ones.
    if (a.address == 0 || IsLoopback(a.address) || IsLinkLocal(a.address)) continue;
    if (!LinkUp(a.interfaceName, facts)) continue;
    usable.push_back(a);
  }
  return usable;
}

// Ends a wait on a condition variable at the deadline or on a stop request.
void SleepUntilStopped(std::stop_token stop, std::chrono::milliseconds wait) {
  // The predicate is never true and nothing notifies this local variable, so only the deadline or
  // the stop request ends the wait.
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, wait, [] { return false; });
}

platform::ConnectResult TcpConnect(uint32_t address, uint16_t port, uint32_t timeoutMs, std::stop_token stop) {
  platform::WakeEvent cancel;
  // If a stop was requested already, the callback signals `cancel` at once. `cancel` is declared
  // first, so it outlives the callback's registration.
  std::stop_callback onStop(stop, [&cancel] { cancel.Signal(); });
  return platform::TcpConnectTest(address, port, timeoutMs, &cancel);
}

}  // namespace

// For example, "eth0+;eth0=<its address>;". The gateway is not part of the text, so a change of
// the gateway alone is not seen. The same entries listed in another order also give a different
// text.
std::string NetworkSignature(const NetworkFacts& facts) {
  std::string text;
  for (const auto& a : facts.adapters) text += a.name + (a.linkUp ? "+" : "-") + ";";
  for (const auto& a : facts.addresses) text += a.interfaceName + "=" + platform::IPv4Text(a.address) + ";";
  return text;
}

void MachineAddress(const NetworkFacts& facts, std::string& address, std::string& mac) {
  address.clear();
  mac.clear();
  const auto usable = UsableAddresses(facts);
  // The fallback takes the first nonzero, non-loopback address, which may be link-local or on an
  // interface without a link, so the help desk still gets some address.
  const platform::InterfaceAddress* chosen = usable.empty() ? nullptr : &usable.front();
  for (const auto& a : facts.addresses) {
    if (!chosen && a.address != 0 && !IsLoopback(a.address)) chosen = &a;
  }
  if (!chosen) return;
  address = platform::IPv4Text(chosen->address);
  for (const auto& adapter : facts.adapters) {
    // The loop does not stop at the first match, so the last adapter with that name and a nonempty
    // MAC wins.
    if (adapter.name == chosen->interfaceName && !adapter.mac.empty()) mac = platform::MacText(adapter.mac);
  }
}

LadderProbes MachineLadderProbes() {
  LadderProbes probes;
  probes.facts = [] {
    NetworkFacts facts;
    // An unreadable list counts as no interface: the ladder says so, and tries again.
    (void)platform::ListNetAdapters(false, facts.adapters);
    (void)platform::ListIPv4Addresses(facts.addresses);
    facts.gateway = platform::DefaultGatewayIPv4();
    return facts;
  };
  probes.gatewayAnswers = [](uint32_t gateway, std::stop_token stop) {
    // Any port will do: a gateway that accepts or refuses it answered. One that drops it may
    // still answer ARP, which the connection attempt made the system ask: the neighbour
    // table then knows its hardware address.
    const platform::ConnectResult r = TcpConnect(gateway, 53, 1000, stop);
    // Both an accepted and a refused connection show that the gateway is there. Only a time-out or
    // a drop makes the neighbour table decide.
    if (r == platform::ConnectResult::kConnected || r == platform::ConnectResult::kRefused) return true;
    return platform::NeighbourAnswered(gateway);
  };
  probes.resolve = [](const std::string& host, std::stop_token stop) -> std::optional<uint32_t> {
    platform::WakeEvent cancel;
    std::stop_callback onStop(stop, [&cancel] { cancel.Signal(); });
    return platform::ResolveIPv4Cancellable(host, cancel);
  };
  probes.portAccepts = [](uint32_t address, uint16_t port, std::stop_token stop) {
    // A refused connection, a time-out and a stop all count as not accepting.
    return TcpConnect(address, port, 3000, stop) == platform::ConnectResult::kConnected;
  };
  probes.httpStatus = [](const std::string& pageAddress, std::stop_token stop) {
    // One deadline for the whole request: a server that trickles its answer is cut off too.
    std::stop_source deadline;
    std::stop_callback chain(stop, [&deadline] { deadline.request_stop(); });
    // The timer requests a stop on `deadline` after 5 s. At return its jthread requests a stop on
    // `done` and joins, which ends the sleep early. It is declared after `deadline` and `chain`,
    // so it is destroyed before them.
    std::jthread timer([&deadline](std::stop_token done) {
      SleepUntilStopped(done, std::chrono::seconds(5));
      deadline.request_stop();
    });
    HttpRequest request;
    request.url = pageAddress;
    request.headers = {{"Accept", "text/html"}};
    request.timeouts = {3000, 3000, 5000};
    request.stop = deadline.get_token();
    // The status is all we want: the answer ends there, before its body.
    request.statusCheck = [](const HttpResponse&) { return false; };
    HttpResponse response;
    try {
      // The body sink refuses every chunk, so no body is kept.
      HttpOpen(request, response, [](const char*, size_t) { return false; });
    } catch (const HttpError&) {
      // An HttpError gives 0, which FaultOf reads as NoHttpAnswer.
      return 0;
    }
    return response.status;
  };
  probes.nowMillis = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  return probes;
}

std::vector<StepResult> RunLadder(const LadderTarget& target, const LadderProbes& probes, std::stop_token stop) {
  std::vector<StepResult> results;
  // All seven steps start as NotRun, so `results` always holds seven entries, each at its step's
  // index, whichever way the run ends.
  for (int i = 0; i < kLadderSteps; ++i) {
    StepResult r;
    r.step = static_cast<LadderStep>(i);
    results.push_back(r);
  }
  auto at = [&](LadderStep step) -> StepResult& { return results[static_cast<size_t>(step)]; };
  // Each step's millis counts from the previous record. The Gateway step therefore also includes
  // the time spent on name resolution.
  int64_t began = probes.nowMillis();
  // Records a step's outcome and time; false ends the run (failed, or stopped meanwhile).
  auto record = [&](LadderStep step, StepOutcome outcome, std::string detail) {
    // A stop is checked first, so a step whose probe finished after the stop stays NotRun.
    if (stop.stop_requested()) return false;
    const int64_t now = probes.nowMillis();
    StepResult& r = at(step);
    r.outcome = outcome;
    r.millis = now - began;
    r.detail = std::move(detail);
    began = now;
    // Skipped returns true, like Passed.
    return outcome != StepOutcome::Failed;
  };

  const NetworkFacts facts = probes.facts();
  const bool local = OnThisMachine(target.host);
  const auto usable = UsableAddresses(facts);
  if (local) {
    // These return values can be ignored: Skipped is false only on a stop, and the check after
    // resolution catches that.
    for (LadderStep step : {LadderStep::Link, LadderStep::Address, LadderStep::Gateway})
      record(step, StepOutcome::Skipped, "the server is on this machine");
  } else {
    const bool anyLink = std::any_of(facts.adapters.begin(), facts.adapters.end(), [&](const platform::NetAdapter& a) {
      // Loopback interfaces always have a link, so they are left out.
      return a.linkUp && !IsLoopbackInterface(a.name, facts);
    });
    if (!record(LadderStep::Link, anyLink ? StepOutcome::Passed : StepOutcome::Failed,
                anyLink ? "a network interface has a link" : "no network interface has a link"))
      return results;
    if (!record(LadderStep::Address, usable.empty() ? StepOutcome::Failed : StepOutcome::Passed,
                usable.empty() ? "no address, or only a link-local one (169.254.x.x)"
                               : "address " + platform::IPv4Text(usable.front().address)))
      return results;
  }

  // The server's address decides whether the gateway matters.
  std::optional<uint32_t> server;
  // With no host, `server` stays empty, and the Server step fails further down.
  if (!target.host.empty()) server = probes.resolve(target.host, stop);
  if (stop.stop_requested()) return results;
  if (!local) {
    const bool onThisNetwork = server && std::any_of(usable.begin(), usable.end(), [&](const platform::InterfaceAddress& a) {
      return a.mask != 0 && (a.address & a.mask) == (*server & a.mask);
    });
    if (onThisNetwork) {
      record(LadderStep::Gateway, StepOutcome::Skipped, "the server is on this network");
    } else if (!facts.gateway) {
      // A restaurant's own network often has no way out; that is a fault only for a server
      // known to be elsewhere.
      const bool needed = server.has_value();
      // With no gateway and an unknown or unresolved server, Gateway is Skipped and the Server
      // step reports the fault.
      if (!record(LadderStep::Gateway, needed ? StepOutcome::Failed : StepOutcome::Skipped,
                  needed ? "no default gateway, and the server is on another network" : "no default gateway"))
        return results;
    } else {
      const bool answers = probes.gatewayAnswers(*facts.gateway, stop);
      if (!record(LadderStep::Gateway, answers ? StepOutcome::Passed : StepOutcome::Failed,
                  "gateway " + platform::IPv4Text(*facts.gateway) + (answers ? " answers" : " does not answer")))
        return results;
    }
  }

  if (target.host.empty()) {
    // An empty host fails here even when every step before it passed.
    record(LadderStep::Server, StepOutcome::Failed, "no server configured, answered or found yet");
    return results;
  }
  if (!record(LadderStep::Server, server ? StepOutcome::Passed : StepOutcome::Failed,
              LogSafe(target.host) + (server ? " is " + platform::IPv4Text(*server) : " does not resolve")))
    return results;

  // `*server` is set here, since the Server step only passes when it is.
  const bool accepts = probes.portAccepts(*server, target.port, stop);
  if (!record(LadderStep::Port, accepts ? StepOutcome::Passed : StepOutcome::Failed,
              "port " + std::to_string(target.port) + (accepts ? " accepts a connection" : " accepts no connection")))
    return results;

  if (target.pageArriving) {
    record(LadderStep::Http, StepOutcome::Passed, "the page's own load was answered");
  } else if (!target.pageAddress.starts_with("http://")) {
    record(LadderStep::Http, StepOutcome::Skipped, "only http pages are asked");
  } else {
    const int status = probes.httpStatus(target.pageAddress, stop);
    // A 3xx counts as an answer. 0, 1xx, 4xx and 5xx fail, and FaultOf tells them apart.
    const bool fine = status >= 200 && status < 400;
    StepResult& http = at(LadderStep::Http);
    http.httpStatus = status;
    if (!record(LadderStep::Http, fine ? StepOutcome::Passed : StepOutcome::Failed,
                status ? "HTTP " + std::to_string(status) : "no HTTP answer within 5 s"))
      return results;
  }
  // The ladder only runs while the page is not shown, so reaching this step always fails it and
  // Diagnose gives PageFailed.
  record(LadderStep::Page, StepOutcome::Failed, "the page is not shown");
  return results;
}

}  // namespace zent
