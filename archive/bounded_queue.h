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

// Holds a slim lock for the length of a scope: an exception (a failed
// allocation) cannot leave it taken.
class SrwExclusive {
 public:
  explicit SrwExclusive(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
  ~SrwExclusive() { ReleaseSRWLockExclusive(&lock_); }
  SrwExclusive(const SrwExclusive&) = delete;
  SrwExclusive& operator=(const SrwExclusive&) = delete;

 private:
  SRWLOCK& lock_;
};

template <typename Item>
class BoundedQueue {
 public:
  // budget: the bytes the queued items may hold together; one item larger
  // than the budget still passes when the queue is empty.
  explicit BoundedQueue(size_t budget) : budget_(budget) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Appends item, which holds bytes bytes, waiting while the budget is spent.
  // False (and item dropped) once the queue is closed, or when there was no
  // memory to append it: the queue is then broken, and every waiting and
  // later Push and Pop returns false, so neither side waits for the other
  // forever.
  bool Push(Item item, size_t bytes) {
    bool pushed = false;
    {
      SrwExclusive hold(lock_);
      while (!closed_ && !items_.empty() && held_ + bytes > budget_) {
        SleepConditionVariableSRW(&roomy_, &lock_, INFINITE, 0);
      }
      if (!closed_) {
        try {
          items_.emplace_back(std::move(item), bytes);
          held_ += bytes;
          pushed = true;
        } catch (...) {
          closed_ = broken_ = true;
        }
      }
    }
    if (pushed) {
      WakeConditionVariable(&filled_);
    } else {
      WakeAllConditionVariable(&roomy_);
      WakeAllConditionVariable(&filled_);
    }
    return pushed;
  }

  // Takes the oldest item, waiting for one. False once the queue is closed
  // or broken.
  bool Pop(Item& item) {
    bool popped = false;
    {
      SrwExclusive hold(lock_);
      while (!closed_ && items_.empty()) SleepConditionVariableSRW(&filled_, &lock_, INFINITE, 0);
      if (!closed_) {
        item = std::move(items_.front().first);
        held_ -= items_.front().second;
        items_.pop_front();
        popped = true;
      }
    }
    if (popped) WakeConditionVariable(&roomy_);
    return popped;
  }

  // Ends the hand-over: every waiting and later Push and Pop returns false.
  void Close() {
    {
      SrwExclusive hold(lock_);
      closed_ = true;
      items_.clear();
    }
    WakeAllConditionVariable(&roomy_);
    WakeAllConditionVariable(&filled_);
  }

  // True when a Push found no memory for its item.
  bool broken() const {
    SrwExclusive hold(lock_);
    return broken_;
  }

 private:
  const size_t budget_;
  mutable SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE roomy_ = CONDITION_VARIABLE_INIT;
  CONDITION_VARIABLE filled_ = CONDITION_VARIABLE_INIT;
  std::deque<std::pair<Item, size_t>> items_;
  size_t held_ = 0;
  bool closed_ = false;
  bool broken_ = false;
};

}  // namespace SevenZip
