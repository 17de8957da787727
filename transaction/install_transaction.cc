#include "transaction/install_transaction.h"

#include <sddl.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <set>
#include <utility>

#include "system/clock.h"
#include "system/folder_checks.h"
#include "system/text_conversion.h"
#include "transaction/tree.h"

namespace {

// A move refused because another process holds the file is tried again
// after this pause, this many times.
constexpr int kMoveRetries = 3;
constexpr unsigned kMoveRetryPauseMs = 1000;

// The work folder's access list, like the program folder's: full control
// for SYSTEM and the administrators, reading and running for the users;
// protected from what the install folder would pass on.
constexpr wchar_t kWorkFolderAccess[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;GRGX;;;BU)";

std::function<void(TransactionStep)>& StepHook() {
  static std::function<void(TransactionStep)> hook;
  return hook;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(LongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsRetryable(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

// Renames from to to (never replacing, never across volumes), trying again
// while another process holds the file.
DWORD Move(const std::wstring& from, const std::wstring& to) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(LongPath(from).c_str(), LongPath(to).c_str(), 0)) return 0;
    const DWORD error = GetLastError();
    if (!IsRetryable(error) || attempt == kMoveRetries) return error;
    SleepMilliseconds(kMoveRetryPauseMs);
  }
}

std::wstring Join(const std::wstring& root, const std::wstring& relative) {
  return relative.empty() ? root : root + L"\\" + relative;
}

std::wstring LastName(const std::wstring& relative) {
  const size_t cut = relative.rfind(L'\\');
  return cut == std::wstring::npos ? relative : relative.substr(cut + 1);
}

// Undoes the journal's items that the disk shows as done, in reverse. True
// when every item is back where it was.
bool RollBack(const HeldFolder& install, const std::wstring& work, const std::vector<JournalItem>& items) {
  const std::wstring staging = Join(work, kStagingName);
  const std::wstring backup = Join(work, kBackupName);
  bool whole = true;
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    // Nothing is written into an install folder that leads elsewhere now;
    // what stays in the work folder waits for the next run.
    if (!install.StillInPlace()) return false;
    const std::wstring placed = Join(install.path(), it->path);
    switch (it->op) {
      case JournalOp::Place:
      case JournalOp::PlaceFolder: {
        const std::wstring staged = Join(staging, it->path);
        if (Exists(placed) && !Exists(staged)) {
          const std::wstring parent = ParentOf(it->path);
          if (!parent.empty() && MakeFolderChainUnder(staging, parent) != 0) whole = false;
          if (Move(placed, staged) != 0) whole = false;
        }
        break;
      }
      case JournalOp::Backup: {
        const std::wstring saved = Join(backup, it->path);
        if (Exists(saved) && !Exists(placed)) {
          const std::wstring parent = ParentOf(it->path);
          if (!parent.empty() && MakeFolderChainUnder(install.path(), parent) != 0) whole = false;
          if (Move(saved, placed) != 0) whole = false;
        } else if (Exists(saved)) {
          whole = false;  // something else took its place: kept for the next run
        }
        break;
      }
    }
  }
  return whole;
}

std::wstring ReadNote(const std::wstring& path) {
  ScopedFileHandle file(CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::wstring();
  char buffer[4096];
  DWORD got = 0;
  if (!ReadFile(file.unsafe_get(), buffer, sizeof buffer, &got, nullptr)) return std::wstring();
  return Utf8ToWide(std::string_view(buffer, got));
}

DWORD WriteNote(const std::wstring& path, const std::wstring& text) {
  ScopedFileHandle file(CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
  if (!file) return GetLastError();
  const std::string utf8 = WideToUtf8(text);
  DWORD done = 0;
  if (!WriteFile(file.unsafe_get(), utf8.data(), static_cast<DWORD>(utf8.size()), &done, nullptr)) {
    return GetLastError();
  }
  return FlushFileBuffers(file.unsafe_get()) ? 0 : GetLastError();
}

// The package folder a stopped run noted: deleted when it looks like what
// the run made (a folder of twelve letters and digits), with whatever it
// holds, never through a link.
void RemoveNotedPackageFolder(const std::wstring& work) {
  const std::wstring folder = ReadNote(Join(work, kPackageNoteName));
  const std::wstring name = LastName(folder);
  if (name.size() != 12 || folder.size() == name.size()) return;
  for (wchar_t c : name) {
    if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9'))) return;
  }
  RemoveTree(folder);
}

// Deletes the work folder and the package folder it notes; true when gone.
// The backup first, the journal last: a run stopped in between finds a
// committed journal, or no journal and only leftovers, and deletes them.
bool DiscardWorkFolder(const std::wstring& work) {
  RemoveNotedPackageFolder(work);
  RemoveTree(Join(work, kBackupName));
  RemoveTree(Join(work, kStagingName));
  RemoveTree(Join(work, kJournalName));
  return RemoveTree(work);
}

}  // namespace

void SetTransactionStepHookForTesting(std::function<void(TransactionStep)> hook) { StepHook() = std::move(hook); }

void NotifyTransactionStep(TransactionStep step) {
  if (StepHook()) StepHook()(step);
}

struct InstallTransaction::Impl {
  std::wstring folder;
  TransactionRules rules;
  HeldFolder install;
  HeldFolder workHeld;
  std::wstring work;
  std::vector<JournalItem> plan;
  size_t done = 0;          // items of the plan carried out
  std::map<std::wstring, HeldFolder> entered;  // folders of the install folder the swap went into
  int movesSinceLook = 0;
  static constexpr int kMovesBetweenLooks = 16;
  bool begun = false;
  bool journalWritten = false;
  bool committed = false;
  bool stagingOnDisk = false;  // flushed since the staging last changed

  bool IsProtected(const std::wstring& name) const {
    for (const std::wstring& p : rules.protectedNames) {
      if (name == p) return true;
    }
    return false;
  }

  // What the old installation holds that the swap moves, and what the staging holds.
  DWORD MakePlan() {
    const std::wstring staging = Join(work, kStagingName);
    std::vector<TreeEntry> staged;
    if (!ListTree(staging, [](const TreeEntry&) { return true; }, staged)) return ERROR_PATH_NOT_FOUND;

    std::vector<TreeEntry> old;
    ListTree(install.path(), [this](const TreeEntry& e) {
      if (e.path == kWorkFolderName) return false;
      if (e.attributes & rules.exemptAttributes) return false;
      // A protected name is neither entered nor moved, a folder as a file.
      return !IsProtected(LastName(e.path));
    }, old);

    std::set<std::wstring> backedUp;
    plan.clear();
    for (const TreeEntry& e : old) {
      if (IsLinkEntry(e.attributes) || (e.attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;  // links stay
      plan.push_back({JournalOp::Backup, e.path});
      backedUp.insert(e.path);
    }
    // A staged folder that the install folder lacks goes in whole, one
    // move for all it holds; one it has is entered, entry by entry.
    std::vector<JournalItem> placing;
    std::set<std::wstring> wholeFolders;  // placed whole: what lies under them goes with them
    auto underWholeFolder = [&wholeFolders](const std::wstring& path) {
      for (std::wstring parent = ParentOf(path); !parent.empty(); parent = ParentOf(parent)) {
        if (wholeFolders.count(parent)) return true;
      }
      return false;
    };
    for (const TreeEntry& e : staged) {
      if (underWholeFolder(e.path)) continue;
      const std::wstring target = Join(install.path(), e.path);
      const DWORD there = GetFileAttributesW(LongPath(target).c_str());
      const bool isFolder = (e.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (there == INVALID_FILE_ATTRIBUTES) {
        if (isFolder) wholeFolders.insert(e.path);
        placing.push_back({isFolder ? JournalOp::PlaceFolder : JournalOp::Place, e.path});
        continue;
      }
      // Nothing of the package goes through a link or over one.
      if (IsLinkEntry(there)) return ERROR_BAD_PATHNAME;
      const bool folderThere = (there & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (isFolder && folderThere) continue;            // entered as it is
      if (folderThere) return ERROR_ALREADY_EXISTS;     // a file of the package where a folder stands
      if (isFolder) return ERROR_ALREADY_EXISTS;        // a folder of the package where a file stays
      if (!backedUp.count(e.path)) {                    // a protected or exempt file it replaces
        plan.push_back({JournalOp::Backup, e.path});
        backedUp.insert(e.path);
      }
      placing.push_back({JournalOp::Place, e.path});
    }
    plan.insert(plan.end(), placing.begin(), placing.end());
    return 0;
  }

  // The folder relative (empty: the install folder itself) of the install
  // folder, checked to be reached straight and held open from its first use
  // to the end of the run (on Windows nobody can rename or replace it while
  // it is held). Where the system lets a held folder be renamed anyway
  // (Wine), the install folder is looked at again every few moves.
  DWORD Enter(const std::wstring& relative, bool lookAlways) {
    const bool known = relative.empty() || entered.count(relative) > 0;
    if (++movesSinceLook >= kMovesBetweenLooks || relative.empty() || lookAlways || !known) {
      movesSinceLook = 0;
      if (!install.StillInPlace()) return ERROR_BAD_PATHNAME;
    }
    if (known) return 0;
    HeldFolder folder;
    if (DWORD rc = folder.Open(Join(install.path(), relative))) return rc;
    entered.emplace(relative, std::move(folder));
    return 0;
  }

  // One item of the plan, out of or into a folder of the install folder
  // that is still the one checked.
  DWORD Carry(const JournalItem& item) {
    const std::wstring placed = Join(install.path(), item.path);
    const std::wstring parent = ParentOf(item.path);
    // An old file leaves through the install folder's name on both sides
    // (its place and the backup's): the folder is looked at before each.
    if (DWORD rc = Enter(parent, item.op == JournalOp::Backup)) return rc;
    switch (item.op) {
      case JournalOp::Backup: {
        // A folder swapped for a link would hand someone else's file to the
        // backup, and the backup is deleted after the commit: Enter checked.
        const std::wstring backup = Join(work, kBackupName);
        if (DWORD rc = MakeFolderChainUnder(work, parent.empty() ? kBackupName : Join(kBackupName, parent))) return rc;
        return Move(placed, Join(backup, item.path));
      }
      case JournalOp::PlaceFolder:
      case JournalOp::Place:
        return Move(Join(Join(work, kStagingName), item.path), placed);
    }
    return ERROR_INVALID_PARAMETER;
  }

  void Undo() {
    if (!begun || committed) return;
    if (journalWritten) {
      // The item under way when it failed is decided by the disk too.
      const size_t reached = std::min(done + 1, plan.size());
      const std::vector<JournalItem> upTo(plan.begin(), plan.begin() + static_cast<std::ptrdiff_t>(reached));
      if (!RollBack(install, work, upTo)) {
        begun = false;  // the journal stays: the next run finishes the roll-back
        return;
      }
    }
    workHeld = HeldFolder();
    DiscardWorkFolder(work);
    begun = false;
  }
};

InstallTransaction::InstallTransaction(std::wstring installFolder, TransactionRules rules)
    : impl_(std::make_unique<Impl>()) {
  impl_->folder = std::move(installFolder);
  impl_->rules = std::move(rules);
}

InstallTransaction::~InstallTransaction() { Abandon(); }

DWORD InstallTransaction::Begin(const std::wstring& packageFolder) {
  Impl& t = *impl_;
  if (t.begun) return 0;
  ScopedLocalMem descriptor;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kWorkFolderAccess, SDDL_REVISION_1, descriptor.receive(),
                                                            nullptr)) {
    return GetLastError();
  }
  SECURITY_ATTRIBUTES security = {sizeof security, descriptor.unsafe_get(), FALSE};
  // A first installation: the folder is made here, with the program
  // folder's access list; an existing one keeps its own.
  if (!Exists(t.folder) && !CreateDirectoryW(LongPath(t.folder).c_str(), &security)) return GetLastError();
  if (DWORD rc = t.install.Open(t.folder)) return rc;
  t.work = Join(t.install.path(), kWorkFolderName);
  // A work folder still here belongs to no run (the recovery ran first):
  // it is never reused.
  if (Exists(t.work) && !RemoveTree(t.work)) return ERROR_ALREADY_EXISTS;
  if (!CreateDirectoryW(LongPath(t.work).c_str(), &security)) return GetLastError();
  // A work folder half made is no work folder: it goes again.
  auto unmake = [&t](DWORD error) {
    t.workHeld = HeldFolder();
    DiscardWorkFolder(t.work);
    return error;
  };
  SetFileAttributesW(LongPath(t.work).c_str(), FILE_ATTRIBUTE_HIDDEN);
  if (DWORD rc = t.workHeld.Open(t.work)) return unmake(rc);
  if (!packageFolder.empty()) {
    if (DWORD rc = WriteNote(Join(t.work, kPackageNoteName), packageFolder)) return unmake(rc);
  }
  if (!CreateDirectoryW(LongPath(StagingFolder()).c_str(), nullptr)) return unmake(GetLastError());
  t.begun = true;

  // One flush of the whole volume before the commit, where the system lets
  // this process open it (administrators may) and flush it (Wine does not).
  const std::wstring& p = t.install.path();
  if (p.size() >= 2 && p[1] == L':') {
    const std::wstring volume = std::wstring(L"\\\\.\\") + p.substr(0, 2);
    volume_.reset(CreateFileW(volume.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr));
    if (volume_ && !FlushFileBuffers(volume_.unsafe_get())) volume_.reset();
  }
  return 0;
}

std::wstring InstallTransaction::StagingFolder() const { return Join(impl_->work, kStagingName); }

DWORD InstallTransaction::ResetStaging() {
  if (!impl_->begun || impl_->journalWritten) return ERROR_INVALID_FUNCTION;
  const std::wstring staging = StagingFolder();
  impl_->stagingOnDisk = false;
  if (!RemoveTree(staging)) return ERROR_DIR_NOT_EMPTY;
  return CreateDirectoryW(LongPath(staging).c_str(), nullptr) ? 0 : GetLastError();
}

DWORD InstallTransaction::Seal(const std::wstring& requiredFile) {
  // Both folders must still be where they were checked to be (Windows keeps
  // anyone from moving them while they are held; Wine does not).
  if (!impl_->install.StillInPlace() || !impl_->workHeld.StillInPlace()) return ERROR_BAD_PATHNAME;
  const DWORD attributes = GetFileAttributesW(LongPath(Join(StagingFolder(), requiredFile)).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_FILE_NOT_FOUND;
  if (DWORD rc = FlushStaging()) return rc;
  NotifyTransactionStep(TransactionStep::Staged);
  return 0;
}

DWORD InstallTransaction::FlushStaging() {
  if (!impl_->begun) return ERROR_INVALID_FUNCTION;
  if (impl_->stagingOnDisk) return 0;
  // After a power cut a renamed file can come back with its length but not
  // its data: what is swapped in must be on the disk first.
  if (volume_) {
    if (!FlushFileBuffers(volume_.unsafe_get())) return GetLastError();
  } else if (DWORD rc = FlushTree(StagingFolder())) {
    return rc;
  }
  impl_->stagingOnDisk = true;
  return 0;
}

DWORD InstallTransaction::Swap(ProgressSink progress) {
  Impl& t = *impl_;
  if (!t.begun) return ERROR_INVALID_FUNCTION;
  if (DWORD rc = t.MakePlan()) return rc;
  if (!t.install.StillInPlace()) return ERROR_BAD_PATHNAME;
  if (DWORD rc = WriteJournal(Join(t.work, kJournalName), t.plan)) return rc;
  t.journalWritten = true;
  for (t.done = 0; t.done < t.plan.size(); ++t.done) {
    if (DWORD rc = t.Carry(t.plan[t.done])) {
      Abandon();
      return rc;
    }
    NotifyTransactionStep(TransactionStep::Moved);
    progress(static_cast<int>((t.done + 1) * 100 / t.plan.size()));
  }
  return 0;
}

DWORD InstallTransaction::Commit() {
  Impl& t = *impl_;
  if (!t.journalWritten) return ERROR_INVALID_FUNCTION;
  if (DWORD rc = CommitJournal(Join(t.work, kJournalName))) {
    Abandon();
    return rc;
  }
  t.committed = true;
  NotifyTransactionStep(TransactionStep::Committed);
  return 0;
}

void InstallTransaction::CleanUp() {
  Impl& t = *impl_;
  if (!t.begun) return;
  NotifyTransactionStep(TransactionStep::CleaningUp);
  // Deleted through the work folder's name only while it still leads to
  // the folder held; otherwise the next run's recovery finds it.
  if (!t.install.StillInPlace() || !t.workHeld.StillInPlace()) {
    t.begun = false;
    return;
  }
  t.workHeld = HeldFolder();
  DiscardWorkFolder(t.work);
  t.begun = false;
}

void InstallTransaction::Abandon() { impl_->Undo(); }

RecoveryOutcome RecoverInstallFolder(const std::wstring& installFolder) {
  const std::wstring work = Join(installFolder, kWorkFolderName);
  if (!Exists(work)) return RecoveryOutcome::Nothing;
  HeldFolder install;
  if (install.Open(installFolder) != 0) return RecoveryOutcome::Refused;
  const JournalContents journal = ReadJournal(Join(work, kJournalName));
  RecoveryOutcome outcome = RecoveryOutcome::Discarded;
  if (journal.complete && journal.committed) {
    outcome = RecoveryOutcome::RolledForward;
  } else if (journal.complete) {
    if (!RollBack(install, work, journal.items)) return RecoveryOutcome::Incomplete;
    outcome = RecoveryOutcome::RolledBack;
  }
  return DiscardWorkFolder(work) ? outcome : RecoveryOutcome::Incomplete;
}
