// Runs one install job into the install folder given and ends its own
// process at a chosen moment of the transaction with TerminateProcess, as a
// crash or a power cut would end it: no destructor runs, nothing is undone.
//
//   install_crash_child.exe INSTALL_FOLDER STEP COUNT
//
// STEP is the number of a TransactionStep; the process ends (exit code
// kStoppedCode) when that step is reached for the COUNT-th time, and returns 0
// when the run ends before.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "engine/install.h"
#include "engine/install_context.h"
#include "system/clock.h"
#include "transaction/install_transaction.h"

namespace {
constexpr UINT kStoppedCode = 77;
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string folder = argv[1];
  const auto step = static_cast<TransactionStep>(std::atoi(argv[2]));
  const int count = std::atoi(argv[3]);
  int seen = 0;
  SetTransactionStepHookForTesting([&](TransactionStep reached) {
    if (reached == step && ++seen == count) TerminateProcess(GetCurrentProcess(), kStoppedCode);
  });
  ScopedSleepHookForTesting noPauses([](unsigned) {});
  CallbackObserver observer;
  Install job(ContextForBaseFolder(folder.substr(0, folder.rfind('\\'))), observer);
  job.Run();
  return 0;
}
