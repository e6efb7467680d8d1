#include "browser/rules/FloatButtonTaps.h"

#include <memory>
#include <mutex>

#include "browser/rules/TapWatcher.h"

namespace zent {
namespace {

// One object, so that at process end the watcher goes before the counter it reads.
struct TapsModule {
  TapCounter counter;
  std::mutex watcherLock;
  std::unique_ptr<TapWatcher> watcher;
};

TapsModule& Module() {
  static TapsModule module;
  return module;
}

}  // namespace

void InitializeFloatButtonTaps() {
  TapsModule& m = Module();
  std::lock_guard lock(m.watcherLock);
  if (!m.watcher) m.watcher = std::make_unique<TapWatcher>(m.counter);
}

void FinalizeFloatButtonTaps() {
  std::unique_ptr<TapWatcher> watcher;
  {
    TapsModule& m = Module();
    std::lock_guard lock(m.watcherLock);
    watcher = std::move(m.watcher);
  }
  watcher.reset();  // stops, wakes and joins it outside the lock
}

TapCounter& FloatButtonTapCounter() { return Module().counter; }

bool CountTap() { return Module().counter.CountTap(); }

void ResetTaps() { Module().counter.ResetTaps(); }

void RestartTapWatch() {
  TapsModule& m = Module();
  std::lock_guard lock(m.watcherLock);
  if (m.watcher) m.watcher->Restart();
}

}  // namespace zent
