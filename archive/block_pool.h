// The blocks that carry decoded data from the extraction's reading thread to
// its writing thread: a fixed number of equal blocks in one region of memory
// taken from the system when the extraction starts and given back when it
// ends. Blocks from the heap would stay in the process's working set after
// the extraction, beside whatever the installer does next.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

namespace SevenZip {

class BlockPool {
 public:
  // count blocks of blockSize bytes; ok() tells whether the memory was had.
  BlockPool(size_t blockSize, size_t count) : blockSize_(blockSize) {
    region_ = static_cast<char*>(VirtualAlloc(nullptr, blockSize * count, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!region_) return;
    free_.reserve(count);  // no allocation later, under the lock
    for (size_t i = 0; i < count; ++i) free_.push_back(region_ + i * blockSize);
  }
  ~BlockPool() {
    if (region_) VirtualFree(region_, 0, MEM_RELEASE);
  }
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  bool ok() const { return region_ != nullptr; }
  size_t blockSize() const { return blockSize_; }

  // A free block, waiting for one; null once the pool is closed.
  char* Take() {
    AcquireSRWLockExclusive(&lock_);
    while (!closed_ && free_.empty()) SleepConditionVariableSRW(&returned_, &lock_, INFINITE, 0);
    char* block = nullptr;
    if (!closed_) {
      block = free_.back();
      free_.pop_back();
    }
    ReleaseSRWLockExclusive(&lock_);
    return block;
  }

  // Gives back a block that Take handed out.
  void Give(char* block) {
    AcquireSRWLockExclusive(&lock_);
    free_.push_back(block);
    ReleaseSRWLockExclusive(&lock_);
    WakeConditionVariable(&returned_);
  }

  // Every waiting and later Take returns null.
  void Close() {
    AcquireSRWLockExclusive(&lock_);
    closed_ = true;
    ReleaseSRWLockExclusive(&lock_);
    WakeAllConditionVariable(&returned_);
  }

 private:
  const size_t blockSize_;
  char* region_ = nullptr;
  std::vector<char*> free_;
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE returned_ = CONDITION_VARIABLE_INIT;
  bool closed_ = false;
};

}  // namespace SevenZip
