// The waits that the installer's own design prescribes (retry pauses,
// settling times) go through SleepMilliseconds, so that tests can observe
// them instead of waiting.
#pragma once

#include <functional>

// Blocks the calling thread for ms milliseconds, or hands ms to the test hook.
void SleepMilliseconds(unsigned ms);

// For tests: while one exists, SleepMilliseconds hands its milliseconds to
// hook (on the sleeping thread) instead of sleeping; the previous hook, or
// real sleeping, comes back when it goes. Set up before the sleeps it
// concerns start, and gone only after they ended.
class ScopedSleepHookForTesting {
 public:
  explicit ScopedSleepHookForTesting(std::function<void(unsigned ms)> hook);
  ~ScopedSleepHookForTesting();
  ScopedSleepHookForTesting(const ScopedSleepHookForTesting&) = delete;
  ScopedSleepHookForTesting& operator=(const ScopedSleepHookForTesting&) = delete;

 private:
  std::function<void(unsigned)> hook_;
  const std::function<void(unsigned)>* previous_;
};
