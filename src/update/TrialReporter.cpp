#include "update/TrialReporter.h"

#include <httplib.h>

#include <filesystem>

#include "common/FileLog.h"
#include "common/LogText.h"
#include "platform/FsPath.h"
#include "platform/Process.h"
#include "update/TrialRecord.h"
#include "update/TrialRules.h"
#include "update/UpdateScript.h"
#include "update/VersionMark.h"

namespace zent {
namespace {

// The helper's answer when it counted an error against this start (update/apply/ApplyUpdate.h).
constexpr int kTrialErrorCounted = 10;

}  // namespace

TrialReporter::TrialReporter(Setup setup) : setup_(std::move(setup)) {
  // Read once here: without an open trial the program never asks anything.
  if (TrialOpen()) worker_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

TrialReporter::~TrialReporter() {
  // The worker's waits end on the stop request; jthread joins.
  if (worker_.joinable()) worker_.request_stop();
}

void TrialReporter::ServerPage(const std::string& address) {
  std::lock_guard lock(mutex_);
  pageAddress_ = address;
}

void TrialReporter::PageLoaded() {
  std::lock_guard lock(mutex_);
  health_.PageLoaded();
}

bool TrialReporter::TrialOpen() const {
  std::error_code ec;
  if (setup_.helper.empty() || !std::filesystem::is_regular_file(platform::FsPath(setup_.helper), ec)) return false;
  const TrialReading reading = ReadTrialRecord(setup_.recordFolder);
  return reading.kind == TrialReading::Kind::Read && reading.record.state == TrialState::Open;
}

void TrialReporter::Run(std::stop_token stop) {
  AppLog().Log(0, "Update trial: this version is on trial; the root helper hears how it fares");
  std::string lastWord;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, stop, setup_.tick, [] { return false; });
    }
    if (stop.stop_requested() || !TrialOpen()) return;
    std::string address;
    bool probe = false;
    {
      std::lock_guard lock(mutex_);
      address = pageAddress_;
      probe = health_.NeedsProbe();
    }
    // No server known yet counts as out of reach.
    const ServerProbe seen = probe && !address.empty() ? setup_.probe(address) : ServerProbe::Unreachable;
    std::optional<std::string> word;
    {
      std::lock_guard lock(mutex_);
      word = health_.Tick(seen);
    }
    if (!word) continue;
    const std::optional<int> code = setup_.runHelper(*word, stop);
    if (*word != lastWord) {
      AppLog().Log(0, "Update trial: " + *word + (code ? ", helper answered " + std::to_string(*code) : ", helper not run"));
      lastWord = *word;
    }
    if (code && *code == kTrialErrorCounted) {
      AppLog().Log(2, "Update trial: the page failed while the server answered; this start ends");
      if (setup_.endStart) setup_.endStart();
      return;
    }
  }
}

std::unique_ptr<TrialReporter> TrialReporter::ForTheInstalledHelper(std::function<void()> endStart) {
  Setup setup;
  setup.helper = kApplyUpdateHelper;
  setup.recordFolder = kVersionMarkFolder;
  setup.tick = std::chrono::seconds(ReadTrialRules(kSessionDefaults).reportSeconds);
  setup.runHelper = [](const std::string& word, std::stop_token stop) { return RunHelper(kApplyUpdateHelper, word, stop); };
  setup.probe = &ProbeServer;
  setup.endStart = std::move(endStart);
  return std::make_unique<TrialReporter>(std::move(setup));
}

std::optional<int> TrialReporter::RunHelper(const std::string& helper, const std::string& word,
                                            std::stop_token stop) {
  platform::SpawnOptions options;
  options.workingDirectory = "/";
  uint32_t pid = 0;
  if (platform::SpawnProcess("/usr/bin/sudo", {"-n", helper, word}, options, pid)) return std::nullopt;
  // Waited for in short steps, so a program that ends is not held up by the helper: the
  // helper finishes its report on its own (it is root's; we could not end it anyway).
  for (int waited = 0; waited < 120000 && !stop.stop_requested(); waited += 200) {
    if (const std::optional<int> code = platform::WaitProcess(pid, 200)) return code;
  }
  return std::nullopt;
}

ServerProbe TrialReporter::ProbeServer(const std::string& pageAddress) {
  // Only plain http is probed here; anything else is not judged (counted as out of reach).
  constexpr std::string_view kScheme = "http://";
  if (!pageAddress.starts_with(kScheme)) return ServerProbe::Unreachable;
  const size_t pathAt = pageAddress.find('/', kScheme.size());
  const std::string origin = pageAddress.substr(0, pathAt);
  const std::string path = pathAt == std::string::npos ? "/" : pageAddress.substr(pathAt);
  httplib::Client client(origin);
  client.set_connection_timeout(2);
  client.set_read_timeout(3);
  const auto response = client.Get(path);
  if (!response) return ServerProbe::Unreachable;
  return response->status >= 500 ? ServerProbe::ServerError : ServerProbe::Answers;
}

}  // namespace zent
