/*
 * Keeps one optional slot. Push swaps the new request in and hands back the old one, and Take
 * empties the slot.
 */
#include "media/AdQueue.h"

#include <utility>

namespace zent {

std::optional<AdRequest> AdQueue::Push(AdRequest request) {
  std::optional<AdRequest> replaced = std::exchange(waiting_, std::move(request));
  return replaced;
}

std::optional<AdRequest> AdQueue::Take() { return std::exchange(waiting_, std::nullopt); }

}  // namespace zent
