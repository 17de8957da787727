// The hand-over between the extraction's two threads: one thread pushes
// items, the other pops them in the same order. The bytes the items hold are
// bounded, so the reading side never runs far ahead of the writing side.
// Built on the system's slim lock and condition variables: they wait in the
// process itself (Wine: a futex), where a mutex and condition of the thread
// library wait on kernel objects, one wineserver round trip per wait and wake.
#pragma once

#include <windows.h>

#include <cstddef>
#include <deque>
#include <utility>

namespace SevenZip {

template <typename Item>
class BoundedQueue {
 public:
  // budget: the bytes the queued items may hold together; one item larger
  // than the budget still passes when the queue is empty.
  explicit BoundedQueue(size_t budget) : budget_(budget) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Appends item, which holds bytes bytes, waiting while the budget is spent.
  // False (and item dropped) once the queue is closed.
  bool Push(Item item, size_t bytes) {
    AcquireSRWLockExclusive(&lock_);
    while (!closed_ && !items_.empty() && held_ + bytes > budget_) {
      SleepConditionVariableSRW(&roomy_, &lock_, INFINITE, 0);
    }
    bool pushed = !closed_;
    if (pushed) {
      items_.emplace_back(std::move(item), bytes);
      held_ += bytes;
    }
    ReleaseSRWLockExclusive(&lock_);
    if (pushed) WakeConditionVariable(&filled_);
    return pushed;
  }

  // Takes the oldest item, waiting for one. False once the queue is closed.
  bool Pop(Item& item) {
    AcquireSRWLockExclusive(&lock_);
    while (!closed_ && items_.empty()) SleepConditionVariableSRW(&filled_, &lock_, INFINITE, 0);
    bool popped = !closed_;
    if (popped) {
      item = std::move(items_.front().first);
      held_ -= items_.front().second;
      items_.pop_front();
    }
    ReleaseSRWLockExclusive(&lock_);
    if (popped) WakeConditionVariable(&roomy_);
    return popped;
  }

  // Ends the hand-over: every waiting and later Push and Pop returns false.
  void Close() {
    AcquireSRWLockExclusive(&lock_);
    closed_ = true;
    items_.clear();
    ReleaseSRWLockExclusive(&lock_);
    WakeAllConditionVariable(&roomy_);
    WakeAllConditionVariable(&filled_);
  }

 private:
  const size_t budget_;
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE roomy_ = CONDITION_VARIABLE_INIT;
  CONDITION_VARIABLE filled_ = CONDITION_VARIABLE_INIT;
  std::deque<std::pair<Item, size_t>> items_;
  size_t held_ = 0;
  bool closed_ = false;
};

}  // namespace SevenZip
