#include "media/AdQueue.h"

#include <gtest/gtest.h>

#include <string>

namespace zent {
namespace {

AdRequest Video(int n) { return {ScreenRect{0, 0, n, n}, "http://h/" + std::to_string(n) + ".mp4", "items"}; }

TEST(AdQueue, HoldsAtMostOneWaitingRequestTheNewest) {
  AdQueue queue;
  EXPECT_FALSE(queue.HasWaiting());
  EXPECT_FALSE(queue.Take());

  EXPECT_FALSE(queue.Push(Video(1))) << "nothing waited: nothing replaced";
  // A page asking in a loop: each request takes the place of the one before.
  for (int n = 2; n <= 1000; ++n) {
    const auto replaced = queue.Push(Video(n));
    ASSERT_TRUE(replaced) << n;
    EXPECT_EQ(replaced->url, "http://h/" + std::to_string(n - 1) + ".mp4");
  }
  ASSERT_TRUE(queue.HasWaiting());
  const auto next = queue.Take();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->url, "http://h/1000.mp4");
  EXPECT_EQ(next->rect.right, 1000);
  EXPECT_FALSE(queue.HasWaiting());
  EXPECT_FALSE(queue.Take()) << "taken requests are gone";

  // Once the worker took one, the next request waits alone again.
  EXPECT_FALSE(queue.Push(Video(7)));
  EXPECT_EQ(queue.Take()->url, "http://h/7.mp4");
}

}  // namespace
}  // namespace zent
