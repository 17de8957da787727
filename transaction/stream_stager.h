// Unpacks the package into the transaction's staging folder while the
// download writes it: the download's writes are teed here (Sink), a thread
// of its own reads the package file from a handle of its own as far as it
// was written and unpacks what it can. When the download starts the file
// over, the staging starts over too; when it ends, Finish tells whether the
// stream was followed to its end.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive/seven_zip_extractor.h"
#include "system/scoped_handle.h"
#include "system/write_sink.h"

class InstallTransaction;

class StreamStager final : public SevenZip::ByteStream {
 public:
  // Stages into transaction's staging folder (Begin must have succeeded)
  // what is written to the package file at packagePath.
  StreamStager(InstallTransaction& transaction, std::wstring packagePath);
  // Gives the staging up (the thread is stopped and joined).
  ~StreamStager() override;
  StreamStager(const StreamStager&) = delete;
  StreamStager& operator=(const StreamStager&) = delete;

  // Opens the package for reading and starts the thread. 0 or the error;
  // after an error nothing runs and the tee does nothing.
  DWORD Start();

  // What the download tells as it writes (called on the download's thread).
  WriteSink Sink();
  void Written(uint64_t end);
  void Restarted();

  // The package is whole and holds size bytes: waits for the staging to end.
  // True when every entry of the stream was staged, records then naming
  // them in order; false when the stream could not be followed.
  bool Finish(uint64_t size, std::vector<SevenZip::StagedRecord>& records);

  // For the archive kit's reader: the next bytes of the package.
  long Read(char* buffer, size_t size) override;

 private:
  void Run();
  void Stop();

  InstallTransaction& transaction_;
  const std::wstring packagePath_;
  ScopedFileHandle reader_;
  std::thread thread_;

  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
  uint64_t available_ = 0;   // bytes written so far
  uint64_t position_ = 0;    // bytes read so far in this pass
  uint64_t generation_ = 0;  // passes started over
  uint64_t readingGeneration_ = 0;
  bool finished_ = false;    // the download ended: available_ is the whole
  bool stopped_ = false;
  bool running_ = false;

  bool staged_ = false;
  std::vector<SevenZip::StagedRecord> records_;
};
