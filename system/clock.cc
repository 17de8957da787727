/*
 * Routes each SleepMilliseconds call to the innermost test hook, held in one global atomic
 * pointer, or else to Sleep; each ScopedSleepHookForTesting swaps its hook in and restores the
 * previous one when destroyed, so hooks nest.
 */
#include "system/clock.h"

#include <windows.h>

#include <atomic>
#include <utility>

namespace {
// The hook of the innermost ScopedSleepHookForTesting; null: real sleeping.
std::atomic<const std::function<void(unsigned)>*> g_sleepHook{nullptr};
}  // namespace

void SleepMilliseconds(unsigned ms) {
  if (const std::function<void(unsigned)>* hook = g_sleepHook.load()) {
    (*hook)(ms);
    return;
  }
  Sleep(ms);
}

// hook_ is declared before previous_, so it is fully built before the exchange makes its address
// visible to sleeping threads.
ScopedSleepHookForTesting::ScopedSleepHookForTesting(std::function<void(unsigned ms)> hook)
    : hook_(std::move(hook)), previous_(g_sleepHook.exchange(&hook_)) {}

ScopedSleepHookForTesting::~ScopedSleepHookForTesting() { g_sleepHook.store(previous_); }
