#include "archive/bounded_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <new>
#include <thread>

namespace SevenZip {
namespace {

// An item whose move into the queue can be made to fail as an allocation
// inside it would.
struct Fragile {
  static inline bool failNextMove = false;
  int value = 0;
  Fragile() = default;
  explicit Fragile(int v) : value(v) {}
  Fragile(Fragile&& other) : value(other.value) {
    if (failNextMove) {
      failNextMove = false;
      throw std::bad_alloc();
    }
  }
  Fragile& operator=(Fragile&& other) noexcept {
    value = other.value;
    return *this;
  }
};

TEST(BoundedQueue, ItemsPassInOrderWithinTheBudget) {
  BoundedQueue<Fragile> queue(100);
  ASSERT_TRUE(queue.Push(Fragile(1), 60));
  ASSERT_TRUE(queue.Push(Fragile(2), 40));
  Fragile item;
  ASSERT_TRUE(queue.Pop(item));
  EXPECT_EQ(item.value, 1);
  ASSERT_TRUE(queue.Pop(item));
  EXPECT_EQ(item.value, 2);
  queue.Close();
  EXPECT_FALSE(queue.Pop(item));
  EXPECT_FALSE(queue.broken());
}

TEST(BoundedQueue, NoMemoryForAnItemBreaksTheQueueAndWakesTheWaitingSide) {
  BoundedQueue<Fragile> queue(100);
  // The writing side waits for an item that will never come.
  std::promise<bool> popped;
  std::future<bool> result = popped.get_future();
  std::thread writer([&] {
    Fragile item;
    popped.set_value(queue.Pop(item));
  });
  Fragile::failNextMove = true;
  EXPECT_FALSE(queue.Push(Fragile(7), 10));
  EXPECT_TRUE(queue.broken());
  const bool woke = result.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(woke) << "the waiting side was never woken";
  if (!woke) {
    writer.detach();
    return;
  }
  writer.join();
  EXPECT_FALSE(result.get());
  // Nothing is held: both sides return at once from now on.
  Fragile item;
  EXPECT_FALSE(queue.Push(Fragile(8), 10));
  EXPECT_FALSE(queue.Pop(item));
}

}  // namespace
}  // namespace SevenZip
