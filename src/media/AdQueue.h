// The advertisement videos a page asked for and the player has not started yet. The player
// shows one video at a time, so besides the one starting or playing at most one request
// waits: a newer request takes the waiting one's place, and a page asking for videos in a
// loop holds one request here, never a growing list.
#pragma once

#include <optional>
#include <string>

#include "media/WindowRect.h"

namespace zent {

struct AdRequest {
  ScreenRect rect;       // on the screen
  std::string url;       // complete address
  std::string itemsText; // the page's message, for the failure text
};

class AdQueue {
 public:
  // `request` waits from now on; the request it replaced, if one was waiting.
  std::optional<AdRequest> Push(AdRequest request);
  // The waiting request, which no longer waits; nullopt when none does.
  std::optional<AdRequest> Take();
  bool HasWaiting() const { return waiting_.has_value(); }

 private:
  std::optional<AdRequest> waiting_;
};

}  // namespace zent
