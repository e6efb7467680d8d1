#include "diagnosis/LadderWorker.h"

namespace zent {

LadderWorker::LadderWorker(LadderProbes probes, Report report)
    : probes_(std::move(probes)), report_(std::move(report)), thread_([this](std::stop_token stop) { Loop(stop); }) {}

LadderWorker::~LadderWorker() {
  {
    std::lock_guard lock(mutex_);
    run_.request_stop();
  }
  thread_.request_stop();  // the waits end on it; jthread joins
}

void LadderWorker::Diagnose(const LadderTarget& target) {
  std::lock_guard lock(mutex_);
  if (target_ == target) {
    target_->pageArriving = target.pageArriving;  // the same server: no new run for it
    return;
  }
  target_ = target;
  runNow_ = true;
  fresh_ = true;
  run_.request_stop();  // a run for the old target is of no use
  wake_.notify_all();
}

void LadderWorker::TryNow() {
  std::lock_guard lock(mutex_);
  runNow_ = true;
  wake_.notify_all();
}

void LadderWorker::Idle() {
  std::lock_guard lock(mutex_);
  target_.reset();
  run_.request_stop();
  wake_.notify_all();
}

void LadderWorker::Loop(std::stop_token stop) {
  RetryBackoff backoff;
  for (;;) {
    LadderTarget target;
    std::stop_token runStop;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, stop, [this] { return target_.has_value(); });
      if (stop.stop_requested()) return;
      target = *target_;
      runNow_ = false;
      if (fresh_) backoff = RetryBackoff();  // a new fault, or another server: from 2 s again
      fresh_ = false;
      run_ = std::stop_source();
      runStop = run_.get_token();
    }
    const std::vector<StepResult> results = RunLadder(target, probes_, runStop);
    if (stop.stop_requested()) return;
    if (runStop.stop_requested()) continue;  // idle, or another target: its own run follows
    const NetworkFacts facts = probes_.facts();
    std::string network = NetworkSignature(facts);
    LadderRun run{results, backoff.Next(zent::Diagnose(results).fault), {}, {}};
    MachineAddress(facts, run.address, run.mac);
    const std::chrono::seconds wait = run.nextIn;
    report_(run);

    // Wait for the next run, looking at the network once a second.
    const auto until = std::chrono::steady_clock::now() + wait;
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested() && target_ && !runNow_ && std::chrono::steady_clock::now() < until) {
      const auto step = std::min<std::chrono::steady_clock::duration>(std::chrono::seconds(1),
                                                                        until - std::chrono::steady_clock::now());
      if (wake_.wait_for(lock, stop, step, [this] { return !target_ || runNow_; })) break;
      lock.unlock();
      std::string now = NetworkSignature(probes_.facts());
      lock.lock();
      if (now != network) {
        backoff.NetworkChanged();
        break;
      }
    }
  }
}

}  // namespace zent
