// The transaction on real folders: the swap, its roll-back when a file is
// held, links in and above the install folder, and the recovery of every
// state a stopped run can leave.
#include "transaction/install_transaction.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "system/clock.h"
#include "system/folder_checks.h"
#include "system/testing/test_programs.h"
#include "system/text_conversion.h"
#include "tests/support/host_tools.h"
#include "tests/support/scratch.h"
#include "transaction/journal.h"

namespace {

using Files = std::map<std::string, std::string>;  // path -> content; "x\" is a folder

void Make(const std::string& root, const Files& files) {
  for (const auto& [path, content] : files) {
    if (path.back() == '\\') {
      ASSERT_TRUE(CreateDirectoryA((root + "\\" + path.substr(0, path.size() - 1)).c_str(), nullptr)) << path;
    } else {
      ASSERT_TRUE(scratch::WriteFile(root + "\\" + path, content)) << path;
    }
  }
}

// Every file and folder under root with the files' contents.
Files Snapshot(const std::string& root) {
  Files files;
  for (const std::string& path : scratch::ListTree(root)) {
    files[path] = path.back() == '\\' ? "" : scratch::ReadFile(root + "\\" + path);
  }
  return files;
}

TransactionRules Rules() {
  TransactionRules rules;
  rules.protectedNames = {L".license", L"set.ini", L"hw.db", L"marrowtide.zip"};
  return rules;
}

const Files kOld = {{"Marrowtide.exe", "old exe"}, {"set.ini", "old settings"}, {"hw.db", "database"},
                    {"old.dll", "old"},           {"plugins\\", ""},            {"plugins\\old.dll", "old plugin"},
                    {"plugins\\hw.db", "plugin database"}};
const Files kStaged = {{"Marrowtide.exe", "new exe"}, {"set.ini", "package settings"}, {"a\\", ""},
                       {"a\\b\\", ""},                {"a\\b\\c.dll", "new dll"}};
// kOld after a swap to kStaged: the protected files the package does not
// replace stay, the old folders stay, the package's files arrive.
const Files kNew = {{"Marrowtide.exe", "new exe"}, {"set.ini", "package settings"}, {"hw.db", "database"},
                    {"plugins\\", ""},            {"plugins\\hw.db", "plugin database"}, {"a\\", ""},
                    {"a\\b\\", ""},                {"a\\b\\c.dll", "new dll"}};

class TransactionTest : public testing::Test {
 protected:
  void SetUp() override {
    // What an interrupted run left, links included, goes from the host side.
    host::RemoveTree("C:\\marrowtide-tests\\txn-" +
                     std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    base_ = scratch::Dir("txn-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    folder_ = base_ + "\\Marrowtide";
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr));
  }
  void TearDown() override { scratch::RemoveTree(base_); }

  // A transaction into the install folder with kStaged staged.
  void Stage(InstallTransaction& transaction) {
    ASSERT_EQ(transaction.Begin(L""), 0u);
    Make(WideToAnsi(transaction.StagingFolder()), kStaged);
    ASSERT_EQ(transaction.Seal(L"Marrowtide.exe"), 0u);
  }

  std::string work() const { return folder_ + "\\" + WideToAnsi(kWorkFolderName); }

  std::string base_, folder_;
};

TEST_F(TransactionTest, SwapPutsThePackageInPlaceKeepsTheProtectedFilesAndLeavesNothing) {
  Make(folder_, kOld);
  InstallTransaction transaction(AnsiToWide(folder_), Rules());
  Stage(transaction);
  EXPECT_EQ(Snapshot(folder_).count("~mt\\s\\a\\b\\c.dll"), 1u) << "staged inside the install folder";
  EXPECT_EQ(Snapshot(folder_)["Marrowtide.exe"], "old exe") << "nothing moved before the swap";

  ASSERT_EQ(transaction.Swap(), 0u);
  ASSERT_EQ(transaction.Commit(), 0u);
  transaction.CleanUp();

  EXPECT_EQ(Snapshot(folder_), kNew);
}

TEST_F(TransactionTest, AFileHeldByAnotherProcessRollsTheWholeSwapBack) {
  Make(folder_, kOld);
  // Held open without share-delete, as a running program holds its files.
  test_programs::HoldingProgram holder(test_programs::HoldingProgram::Hold::File, folder_ + "\\plugins\\old.dll");
  ASSERT_TRUE(holder.holding());
  std::vector<unsigned> pauses;
  DWORD swapped;
  {
    ScopedSleepHookForTesting hook([&pauses](unsigned ms) { pauses.push_back(ms); });
    InstallTransaction transaction(AnsiToWide(folder_), Rules());
    Stage(transaction);
    swapped = transaction.Swap();
  }

  EXPECT_EQ(swapped, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(pauses, (std::vector<unsigned>{1000, 1000, 1000})) << "tried again three times, a second apart";
  EXPECT_EQ(Snapshot(folder_), kOld) << "the old installation, to the byte, and no work folder";
}

// A folder in use as another program's working folder cannot be moved or
// deleted, but the swap never moves an old folder: it moves the files out of
// it and leaves the folder, so the installation goes through and the other
// program keeps its working folder.
TEST_F(TransactionTest, AFolderInUseAsAWorkingFolderDoesNotStopTheSwap) {
  Make(folder_, kOld);
  test_programs::HoldingProgram holder(test_programs::HoldingProgram::Hold::WorkingFolder, folder_ + "\\plugins");
  ASSERT_TRUE(holder.holding());
  ASSERT_FALSE(MoveFileA((folder_ + "\\plugins").c_str(), (base_ + "\\away").c_str())) << "the folder is not in use";
  InstallTransaction transaction(AnsiToWide(folder_), Rules());
  Stage(transaction);

  ASSERT_EQ(transaction.Swap(), 0u);
  ASSERT_EQ(transaction.Commit(), 0u);
  transaction.CleanUp();

  EXPECT_EQ(Snapshot(folder_), kNew);
  EXPECT_TRUE(holder.running());
}

TEST_F(TransactionTest, NothingIsWrittenThroughALinkInsideTheInstallFolder) {
  const std::string elsewhere = base_ + "\\elsewhere";
  ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));
  ASSERT_TRUE(scratch::WriteFile(elsewhere + "\\letter.txt", "dear"));
  Make(folder_, kOld);
  // Where the package has its folder a.
  ASSERT_TRUE(host::MakeSymlink("../elsewhere", folder_ + "\\a"));
  Files before = Snapshot(folder_);

  InstallTransaction transaction(AnsiToWide(folder_), Rules());
  Stage(transaction);
  EXPECT_EQ(transaction.Swap(), static_cast<DWORD>(ERROR_BAD_PATHNAME));
  transaction.Abandon();

  EXPECT_EQ(Snapshot(folder_), before);
  EXPECT_EQ(Snapshot(elsewhere), (Files{{"letter.txt", "dear"}}));
}

// Another program swaps a folder of the old installation for a link to its
// own files while the swap runs: the move out of it is refused, everything
// goes back, and nothing of the other program's files is moved or deleted.
TEST_F(TransactionTest, AFolderSwappedForALinkDuringTheSwapIsNeverEntered) {
  const std::string elsewhere = base_ + "\\elsewhere";
  ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));
  ASSERT_TRUE(scratch::WriteFile(elsewhere + "\\old.dll", "someone else's"));
  Make(folder_, kOld);
  InstallTransaction transaction(AnsiToWide(folder_), Rules());
  Stage(transaction);
  int moves = 0;
  bool swapped = false;
  SetTransactionStepHookForTesting([&](TransactionStep step) {
    if (step != TransactionStep::Moved || ++moves != 1) return;
    swapped = MoveFileA((folder_ + "\\plugins").c_str(), (base_ + "\\plugins-away").c_str()) &&
              host::MakeSymlink("../elsewhere", folder_ + "\\plugins");
  });
  const DWORD result = transaction.Swap();
  SetTransactionStepHookForTesting(nullptr);
  transaction.Abandon();

  ASSERT_TRUE(swapped);
  EXPECT_EQ(result, static_cast<DWORD>(ERROR_BAD_PATHNAME));
  EXPECT_EQ(Snapshot(elsewhere), (Files{{"old.dll", "someone else's"}}));
  Files expected = kOld;
  expected.erase("plugins\\old.dll");
  expected.erase("plugins\\hw.db");
  expected.erase("plugins\\");
  Files now = Snapshot(folder_);
  now.erase("plugins\\");  // the link, listed not entered
  EXPECT_EQ(now, expected) << "the old installation back, the work folder gone";
  EXPECT_EQ(Snapshot(base_ + "\\plugins-away"), (Files{{"old.dll", "old plugin"}, {"hw.db", "plugin database"}}));
}

// The install folder itself swapped for a link to another program's files
// after the first move: no move goes into the link or out of it, and the
// real folder, wherever it was moved, keeps the journal from which the
// recovery puts the old installation back.
TEST_F(TransactionTest, AnInstallFolderSwappedForALinkDuringTheSwapIsLeftAlone) {
  const std::string elsewhere = base_ + "\\elsewhere";
  const std::string away = base_ + "\\Marrowtide-away";
  // Files of every name the swap moves, whichever it moves first.
  Files theirs;
  for (const auto& [path, content] : kOld) theirs[path] = content.empty() ? "" : "someone else's";
  ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));
  Make(elsewhere, theirs);
  Make(folder_, kOld);
  int moves = 0;
  bool swapped = false;
  DWORD result;
  {
    InstallTransaction transaction(AnsiToWide(folder_), Rules());
    Stage(transaction);
    SetTransactionStepHookForTesting([&](TransactionStep step) {
      if (step != TransactionStep::Moved || ++moves != 1) return;
      swapped = MoveFileA(folder_.c_str(), away.c_str()) && host::MakeSymlink("elsewhere", folder_);
    });
    result = transaction.Swap();
    SetTransactionStepHookForTesting(nullptr);
  }

  ASSERT_TRUE(swapped) << "Wine lets a held folder be renamed; Windows would refuse, and nothing would be tried";
  EXPECT_EQ(result, static_cast<DWORD>(ERROR_BAD_PATHNAME));
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(Snapshot(elsewhere), theirs);
  // What the next run finds where the folder went.
  EXPECT_EQ(RecoverInstallFolder(AnsiToWide(away)), RecoveryOutcome::RolledBack);
  EXPECT_EQ(Snapshot(away), kOld);
}

TEST_F(TransactionTest, AnInstallFolderUnderALinkedAncestorIsRefused) {
  const std::string real = base_ + "\\real";
  ASSERT_TRUE(CreateDirectoryA(real.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((real + "\\Marrowtide").c_str(), nullptr));
  ASSERT_TRUE(scratch::WriteFile(real + "\\Marrowtide\\theirs.dll", "theirs"));
  ASSERT_TRUE(host::MakeSymlink("real", base_ + "\\shared"));
  const std::string linked = base_ + "\\shared\\Marrowtide";

  EXPECT_TRUE(FolderChainHasLink(AnsiToWide(linked)));
  EXPECT_TRUE(FolderChainHasLink(AnsiToWide(linked + "\\not\\yet\\made")));
  EXPECT_FALSE(FolderChainHasLink(AnsiToWide(folder_)));
  EXPECT_FALSE(FolderChainHasLink(AnsiToWide(folder_ + "\\not\\yet\\made")));

  InstallTransaction transaction(AnsiToWide(linked), Rules());
  EXPECT_EQ(transaction.Begin(L""), static_cast<DWORD>(ERROR_BAD_PATHNAME));
  EXPECT_EQ(Snapshot(real), (Files{{"Marrowtide\\", ""}, {"Marrowtide\\theirs.dll", "theirs"}}));
}

// What a run stopped at each moment leaves, made by hand, and what the next
// run's recovery makes of it: always the old or the new installation whole.
struct RecoveryCase {
  const char* name;
  Files install;  // the install folder, the work folder ("~mt\...") included
  std::vector<JournalItem> journal;
  enum { None, CutShort, Whole, Committed } journalState;
  RecoveryOutcome outcome;
  Files after;
};

TEST_F(TransactionTest, RecoveryFinishesOrUndoesWhatAStoppedRunLeft) {
  const std::vector<JournalItem> plan = {
      {JournalOp::Backup, L"old.dll"}, {JournalOp::Backup, L"plugins\\old.dll"},
      {JournalOp::Place, L"Marrowtide.exe"}, {JournalOp::PlaceFolder, L"a"}};
  const Files oldInstall = {{"Marrowtide.exe", "old exe"}, {"old.dll", "old"}, {"plugins\\", ""},
                            {"plugins\\old.dll", "old plugin"}, {"set.ini", "kept"}};
  const Files newInstall = {{"Marrowtide.exe", "new exe"}, {"a\\", ""}, {"a\\new.dll", "new"}, {"plugins\\", ""},
                            {"set.ini", "kept"}};
  const std::vector<RecoveryCase> cases = {
      {"StoppedWhileStaging",
       {{"Marrowtide.exe", "old exe"}, {"old.dll", "old"}, {"plugins\\", ""}, {"plugins\\old.dll", "old plugin"},
        {"set.ini", "kept"}, {"~mt\\", ""}, {"~mt\\s\\", ""}, {"~mt\\s\\Marrowtide.exe", "new exe"}},
       {}, RecoveryCase::None, RecoveryOutcome::Discarded, oldInstall},
      {"JournalCutShort",
       {{"Marrowtide.exe", "old exe"}, {"old.dll", "old"}, {"plugins\\", ""}, {"plugins\\old.dll", "old plugin"},
        {"set.ini", "kept"}, {"~mt\\", ""}, {"~mt\\s\\", ""}, {"~mt\\s\\Marrowtide.exe", "new exe"},
        {"~mt\\s\\a\\", ""}, {"~mt\\s\\a\\new.dll", "new"}},
       plan, RecoveryCase::CutShort, RecoveryOutcome::Discarded, oldInstall},
      {"StoppedAfterTheFirstMove",
       {{"Marrowtide.exe", "old exe"}, {"plugins\\", ""}, {"plugins\\old.dll", "old plugin"}, {"set.ini", "kept"},
        {"~mt\\", ""}, {"~mt\\b\\", ""}, {"~mt\\b\\old.dll", "old"}, {"~mt\\s\\", ""},
        {"~mt\\s\\Marrowtide.exe", "new exe"}, {"~mt\\s\\a\\", ""}, {"~mt\\s\\a\\new.dll", "new"}},
       plan, RecoveryCase::Whole, RecoveryOutcome::RolledBack, oldInstall},
      // The old product went to the backup under the same name as the new
      // one that took its place.
      {"StoppedHalfWayThroughTheSwap",
       {{"Marrowtide.exe", "new exe"}, {"plugins\\", ""}, {"set.ini", "kept"}, {"~mt\\", ""},
        {"~mt\\b\\", ""}, {"~mt\\b\\old.dll", "old"}, {"~mt\\b\\plugins\\", ""},
        {"~mt\\b\\plugins\\old.dll", "old plugin"}, {"~mt\\b\\Marrowtide.exe", "old exe"}, {"~mt\\s\\", ""},
        {"~mt\\s\\a\\", ""}, {"~mt\\s\\a\\new.dll", "new"}},
       {{JournalOp::Backup, L"old.dll"}, {JournalOp::Backup, L"plugins\\old.dll"},
        {JournalOp::Backup, L"Marrowtide.exe"}, {JournalOp::Place, L"Marrowtide.exe"}, {JournalOp::PlaceFolder, L"a"}},
       RecoveryCase::Whole, RecoveryOutcome::RolledBack, oldInstall},
      {"StoppedRightAfterTheCommit",
       {{"Marrowtide.exe", "new exe"}, {"a\\", ""}, {"a\\new.dll", "new"}, {"plugins\\", ""}, {"set.ini", "kept"},
        {"~mt\\", ""}, {"~mt\\b\\", ""}, {"~mt\\b\\old.dll", "old"}, {"~mt\\b\\plugins\\", ""},
        {"~mt\\b\\plugins\\old.dll", "old plugin"}, {"~mt\\s\\", ""}},
       plan, RecoveryCase::Committed, RecoveryOutcome::RolledForward, newInstall},
      {"StoppedWhileCleaningUp",
       {{"Marrowtide.exe", "new exe"}, {"a\\", ""}, {"a\\new.dll", "new"}, {"plugins\\", ""}, {"set.ini", "kept"},
        {"~mt\\", ""}, {"~mt\\b\\", ""}, {"~mt\\b\\plugins\\", ""}, {"~mt\\b\\plugins\\old.dll", "old plugin"}},
       {}, RecoveryCase::None, RecoveryOutcome::Discarded, newInstall},
  };
  for (const RecoveryCase& c : cases) {
    SCOPED_TRACE(c.name);
    scratch::RemoveTree(folder_);
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr));
    Make(folder_, c.install);
    const std::wstring journal = AnsiToWide(work() + "\\") + kJournalName;
    if (c.journalState != RecoveryCase::None) {
      ASSERT_EQ(WriteJournal(journal, c.journal), 0u);
    }
    if (c.journalState == RecoveryCase::Committed) {
      ASSERT_EQ(CommitJournal(journal), 0u);
    }
    if (c.journalState == RecoveryCase::CutShort) {
      // The plan's last lines never reached the disk.
      std::string text = scratch::ReadFile(WideToAnsi(journal));
      ASSERT_TRUE(scratch::WriteFile(WideToAnsi(journal), text.substr(0, text.size() - 12)));
    }

    EXPECT_EQ(RecoverInstallFolder(AnsiToWide(folder_)), c.outcome);
    EXPECT_EQ(Snapshot(folder_), c.after);
    // A second start finds nothing more to do.
    EXPECT_EQ(RecoverInstallFolder(AnsiToWide(folder_)), RecoveryOutcome::Nothing);
  }
}

}  // namespace
