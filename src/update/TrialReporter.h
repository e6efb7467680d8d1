// Tells the root helper how the program fares while its version is on trial (the words
// TrialHealth decides, at each report, through `sudo -n` and the helper), on a worker of its
// own: the window's thread never waits on the probe, sudo or the helper. It does nothing at all
// unless the helper exists and its record says a trial is open; it stops once the record says
// the trial is over. When the helper counted an error against this start, `endStart` is called
// (on the worker) so the program ends and the kiosk session starts it again.
#pragma once

#include <condition_variable>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <thread>

#include "update/TrialHealth.h"

namespace zent {

class TrialReporter {
 public:
  struct Setup {
    std::string helper;        // the root helper's path
    std::string recordFolder;  // where the trial record is (ending in "/")
    std::chrono::milliseconds tick{60000};
    // Runs the helper with one word; its exit code, nullopt when it could not be run or the
    // stop came first.
    std::function<std::optional<int>(const std::string& word, std::stop_token stop)> runHelper;
    std::function<ServerProbe(const std::string& pageAddress)> probe;
    std::function<void()> endStart;
  };

  explicit TrialReporter(Setup setup);
  ~TrialReporter();
  TrialReporter(const TrialReporter&) = delete;
  TrialReporter& operator=(const TrialReporter&) = delete;

  // From the window's thread; they only note what happened.
  void ServerPage(const std::string& address);
  void PageLoaded();

  // The reporter of the installed program: the package's root helper, its state folder, the
  // real helper run and probe; `endStart` ends this start (the program exits with 1).
  static std::unique_ptr<TrialReporter> ForTheInstalledHelper(std::function<void()> endStart);

  // The real helper run and probe.
  static std::optional<int> RunHelper(const std::string& helper, const std::string& word, std::stop_token stop);
  static ServerProbe ProbeServer(const std::string& pageAddress);

 private:
  bool TrialOpen() const;
  void Run(std::stop_token stop);

  Setup setup_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  TrialHealth health_;
  std::string pageAddress_;
  std::jthread worker_;
};

}  // namespace zent
