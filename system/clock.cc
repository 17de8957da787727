#include "system/clock.h"

#include <windows.h>

#include <atomic>

namespace {
std::atomic<SleepHook> g_sleepHook{nullptr};
}

void SleepMilliseconds(unsigned ms) {
  if (SleepHook hook = g_sleepHook.load()) {
    hook(ms);
    return;
  }
  Sleep(ms);
}

void SetSleepHookForTesting(SleepHook hook) { g_sleepHook.store(hook); }
