// The listener of the package's unpacking into the work folder: the unpack
// phase's percent as SProgressCallback reckons it, and each entry staged
// announced to the transaction's step hook (where a test may stop the run).
#pragma once

#include <cstdint>
#include <string>

#include "engine/extraction_listener.h"
#include "transaction/install_transaction.h"

class StagingListener final : public SProgressCallback {
 public:
  explicit StagingListener(ProgressSink unpackProgress) : SProgressCallback(unpackProgress) {}

  void OnEntryWritten(const std::wstring& /*outputPath*/, uint64_t /*size*/) override {
    NotifyTransactionStep(TransactionStep::StagedEntry);
  }
};
