// The waits that the installer's own design prescribes (retry pauses,
// settling times) go through SleepMilliseconds, so that tests can observe
// them instead of waiting.
#pragma once

// Blocks the calling thread for ms milliseconds, or hands ms to the test hook.
void SleepMilliseconds(unsigned ms);

// nullptr restores real sleeping.
using SleepHook = void (*)(unsigned ms);
void SetSleepHookForTesting(SleepHook hook);
