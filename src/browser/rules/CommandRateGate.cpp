/*
 * Keeps a token bucket per command name. Each bucket starts full with kBurst tokens and refills at
 * kPerSecond up to kBurst, and one token runs one command. Drops are counted per bucket; the
 * shared dropping_ flag makes only the first drop after a report return DropFirst until
 * TakeDropReport clears it.
 */
#include "browser/rules/CommandRateGate.h"

#include <algorithm>

namespace zent {

CommandRateGate::Verdict CommandRateGate::OnCommand(std::string_view name, Clock::time_point now) {
  auto it = buckets_.find(name);
  if (it == buckets_.end()) it = buckets_.emplace(std::string(name), Bucket{}).first;
  Bucket& bucket = it->second;
  // A name's first command only stamps the time: its bucket starts full.
  if (!bucket.used) {
    bucket.used = true;
    bucket.filled = now;
  } else if (now > bucket.filled) {
    const double seconds = std::chrono::duration<double>(now - bucket.filled).count();
    bucket.tokens = std::min(kBurst, bucket.tokens + seconds * kPerSecond);
    bucket.filled = now;
  }
  if (bucket.tokens >= 1) {
    bucket.tokens -= 1;
    return Verdict::Run;
  }
  ++bucket.dropped;
  if (dropping_) return Verdict::Drop;
  dropping_ = true;
  return Verdict::DropFirst;
}

std::string CommandRateGate::TakeDropReport() {
  dropping_ = false;
  std::string counts;
  for (auto& [name, bucket] : buckets_) {
    if (bucket.dropped == 0) continue;
    if (!counts.empty()) counts += ", ";
    counts += name + " " + std::to_string(bucket.dropped);
    bucket.dropped = 0;
  }
  // dropping_ is cleared even when nothing was dropped.
  if (counts.empty()) return counts;
  return "Page commands dropped, more than " + std::to_string(static_cast<int>(kBurst)) + " at once or " +
         std::to_string(static_cast<int>(kPerSecond)) + " a second: " + counts;
}

}  // namespace zent
