#include "transaction/stream_stager.h"

#include <algorithm>
#include <utility>

#include "archive/bounded_queue.h"
#include "transaction/install_transaction.h"

namespace {

// Each entry staged from the stream, told to the step hook (where a test may
// stop the run).
class EntryNotices final : public SevenZip::ProgressCallback {
 public:
  void OnEntryWritten(const std::wstring&, uint64_t) override { NotifyTransactionStep(TransactionStep::StagedEntry); }
};

}  // namespace

StreamStager::StreamStager(InstallTransaction& transaction, std::wstring packagePath)
    : transaction_(transaction), packagePath_(std::move(packagePath)) {}

StreamStager::~StreamStager() { Stop(); }

DWORD StreamStager::Start() {
  // A handle of its own: the download writes through the other one at its
  // file pointer, which reads at offsets on the same handle would move.
  reader_.reset(CreateFileW(packagePath_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!reader_) return GetLastError();
  try {
    running_ = true;
    thread_ = std::thread(&StreamStager::Run, this);
  } catch (...) {
    running_ = false;
    reader_.reset();
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  return 0;
}

WriteSink StreamStager::Sink() {
  WriteSink sink;
  if (!running_) return sink;
  sink.written = [](void* self, uint64_t end) { static_cast<StreamStager*>(self)->Written(end); };
  sink.restarted = [](void* self) { static_cast<StreamStager*>(self)->Restarted(); };
  sink.client = this;
  return sink;
}

void StreamStager::Written(uint64_t end) {
  {
    SevenZip::SrwExclusive hold(lock_);
    available_ = end;
  }
  WakeAllConditionVariable(&changed_);
}

void StreamStager::Restarted() {
  {
    SevenZip::SrwExclusive hold(lock_);
    ++generation_;
    available_ = 0;
    finished_ = false;
  }
  WakeAllConditionVariable(&changed_);
}

long StreamStager::Read(char* buffer, size_t size) {
  uint64_t from, count;
  {
    SevenZip::SrwExclusive hold(lock_);
    while (!stopped_ && readingGeneration_ == generation_ && position_ >= available_ && !finished_) {
      SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
    }
    if (stopped_ || readingGeneration_ != generation_) return -1;
    if (position_ >= available_) return 0;  // finished: the end of the package
    from = position_;
    count = std::min<uint64_t>(size, available_ - position_);
  }
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(from);
  at.OffsetHigh = static_cast<DWORD>(from >> 32);
  DWORD got = 0;
  if (!ReadFile(reader_.unsafe_get(), buffer, static_cast<DWORD>(count), &got, &at) || got == 0) return -1;
  SevenZip::SrwExclusive hold(lock_);
  if (readingGeneration_ != generation_) return -1;  // started over while reading
  position_ += got;
  return static_cast<long>(got);
}

void StreamStager::Run() {
  const std::wstring staging = transaction_.StagingFolder();
  for (;;) {
    {
      SevenZip::SrwExclusive hold(lock_);
      readingGeneration_ = generation_;
      position_ = 0;
    }
    SevenZip::SevenZipExtractor extractor;
    EntryNotices notices;
    std::vector<SevenZip::StagedRecord> records;
    const int rc = extractor.ExtractStream(*this, staging, &notices, records);

    // A whole pass goes to the disk at once, while the download still ends
    // (its last bytes, its closing pause): the swap then need not wait for
    // it. A pass that turns out stale is flushed for nothing.
    if (rc == 0) transaction_.FlushStaging();

    // Whatever the pass came to, it counts only for the file as it stands
    // when the download ends; a start over begins a new pass.
    bool again;
    {
      SevenZip::SrwExclusive hold(lock_);
      while (!stopped_ && !finished_ && readingGeneration_ == generation_) {
        SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
      }
      if (stopped_) return;
      again = readingGeneration_ != generation_;
      if (!again) {
        staged_ = rc == 0;
        records_ = std::move(records);
      }
    }
    if (!again) return;
    // The file starts over: so does the staging, from an empty folder. A
    // staging that cannot be emptied is followed no further (staged_ stays
    // false): what is left in it must not be taken for the new pass's.
    if (transaction_.ResetStaging() != 0) return;
  }
}

bool StreamStager::Finish(uint64_t size, std::vector<SevenZip::StagedRecord>& records) {
  if (!running_) return false;
  {
    SevenZip::SrwExclusive hold(lock_);
    available_ = size;
    finished_ = true;
  }
  WakeAllConditionVariable(&changed_);
  thread_.join();
  running_ = false;
  records = std::move(records_);
  return staged_;
}

void StreamStager::Stop() {
  if (!running_) return;
  {
    SevenZip::SrwExclusive hold(lock_);
    stopped_ = true;
  }
  WakeAllConditionVariable(&changed_);
  thread_.join();
  running_ = false;
}
