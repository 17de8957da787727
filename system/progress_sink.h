// Where an operation reports how far it has come, in the style of libcurl's
// progress callbacks: a plain function and the client pointer the caller set
// beside it. The operation knows nothing of the client; the client's function
// is called on the operation's thread.
#pragma once

struct ProgressSink {
  using Function = void (*)(void* client, int percent);

  Function function = nullptr;  // none: reports go nowhere
  void* client = nullptr;       // handed back to function, never read here

  // Hands percent to the function, when one is set.
  void operator()(int percent) const {
    if (function) function(client, percent);
  }
};
