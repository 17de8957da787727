// Where a writer of a file tells, as it goes, how far the bytes it wrote
// reach, and that it started the file over: another part of the program can
// then follow the file while it is written. In the style of ProgressSink: a
// plain function and the client pointer the caller set beside it, called on
// the writer's thread.
#pragma once

#include <cstdint>

struct WriteSink {
  using Written = void (*)(void* client, uint64_t end);
  using Restarted = void (*)(void* client);

  Written written = nullptr;      // the file now holds end bytes from where the writer began
  Restarted restarted = nullptr;  // what was written is gone: the file starts over
  void* client = nullptr;

  void Wrote(uint64_t end) const {
    if (written) written(client, end);
  }
  void StartedOver() const {
    if (restarted) restarted(client);
  }
};
