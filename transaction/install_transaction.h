// The installation as one transaction: the package is unpacked into a work
// folder of the job's own inside the install folder, checked there, and only
// then swapped in under a journal that names every move; until the journal is
// marked committed every failure puts the old installation back, and a run
// that was stopped (killed, power lost) is finished or undone by the next one
// (RecoverInstallFolder). Results are 0 or a Windows error code.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "system/progress_sink.h"
#include "system/scoped_handle.h"
#include "transaction/held_folder.h"
#include "transaction/journal.h"

// What the swap must know of the product.
struct TransactionRules {
  // Names of old files that stay where they are (compared whole, with case):
  // neither backed up nor replaced unless the package holds a file of the
  // same path, which then replaces it (the old one is backed up first).
  std::vector<std::wstring> protectedNames;
  // Old entries carrying one of these attributes are never touched.
  DWORD exemptAttributes = FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_ENCRYPTED;
};

// The work folder's name inside the install folder, and what it holds.
inline constexpr wchar_t kWorkFolderName[] = L"~mt";
inline constexpr wchar_t kStagingName[] = L"s";
inline constexpr wchar_t kBackupName[] = L"b";
inline constexpr wchar_t kJournalName[] = L"journal";
inline constexpr wchar_t kPackageNoteName[] = L"package";

// The moments a test may stop the process at (TransactionStepHookForTesting).
enum class TransactionStep {
  StagedEntry,   // an entry was staged (called for each)
  Staged,        // everything staged and on the disk, nothing moved
  Moved,         // a move of the swap was made (called for each)
  Committed,     // the journal carries its commit mark
  CleaningUp,    // the clean-up after the commit has begun
  StagingFromFile,  // the stream could not be followed or differs: unpacked again from the whole file
};

// For tests: called at each step while set (one per process, set before the
// run). A test stops the process there as a crash would.
void SetTransactionStepHookForTesting(std::function<void(TransactionStep)> hook);
void NotifyTransactionStep(TransactionStep step);

class InstallTransaction {
 public:
  InstallTransaction(std::wstring installFolder, TransactionRules rules);
  // Not committed: everything moved goes back and the work folder goes.
  ~InstallTransaction();
  InstallTransaction(const InstallTransaction&) = delete;
  InstallTransaction& operator=(const InstallTransaction&) = delete;

  // Holds the install folder (made when missing, its parent must exist),
  // checked to be what its path names (no link on the way:
  // ERROR_BAD_PATHNAME), and makes the work folder anew with an
  // access list like the program folder's. packageFolder (may be empty) is
  // noted there, so that a run stopped before it deleted that folder has it
  // deleted by the next one.
  DWORD Begin(const std::wstring& packageFolder);

  // Where the package is unpacked; made by Begin.
  std::wstring StagingFolder() const;

  // Empties the staging folder for an unpacking from the start. 0 or the
  // error.
  DWORD ResetStaging();

  // requiredFile stands at the staging's top level (ERROR_FILE_NOT_FOUND
  // otherwise), and every staged file is on the disk: one flush of the
  // volume where the system lets this process open it (administrators may),
  // otherwise each file flushed, several at a time (nothing more when
  // FlushStaging did it since the staging last changed).
  DWORD Seal(const std::wstring& requiredFile);

  // Puts every staged file on the disk now (as Seal would), so that Seal
  // has nothing left to flush unless the staging changes meanwhile
  // (ResetStaging). The stager calls it as soon as its pass is whole, while
  // the download still ends; nothing else may use the transaction then.
  DWORD FlushStaging();

  // Moves the old installation's files (all but the protected and exempt
  // ones, and links, which stay) into the backup and the staged files into
  // place, under the journal. A move refused because another process holds
  // the file is tried again after 1 s, three times. On any failure
  // everything moved goes back in reverse and the error is returned; the
  // install folder then holds the old installation as it was. progress is
  // given the percent of the moves made.
  DWORD Swap(ProgressSink progress = {});

  // The commit point: the journal's commit mark on the disk. From here on
  // the new installation stays, even if the process ends.
  DWORD Commit();

  // Deletes the backup and the work folder, best effort (what is held is
  // left for the next run's recovery).
  void CleanUp();

  // Puts everything moved back and deletes the work folder. Safe to call
  // at any point before Commit.
  void Abandon();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  ScopedFileHandle volume_;
};

enum class RecoveryOutcome {
  Nothing,       // no work folder
  Discarded,     // a staging without journal: deleted; the installation was never touched
  RolledBack,    // a swap without commit: undone
  RolledForward, // a committed swap: its backup deleted
  Refused,       // the install folder leads elsewhere: nothing touched
  Incomplete,    // some item could not be put where it belongs yet; kept for the next run
};

// Finishes or undoes what a stopped run left in installFolder (its work
// folder, and the package folder noted there). The journal says what was
// planned; where each item lies is asked of the disk.
RecoveryOutcome RecoverInstallFolder(const std::wstring& installFolder);
