// The swap's journal: every move it will make, written whole and forced to
// the disk before the first move, and then the commit mark. A run that was
// stopped reads it back to learn what it was doing; where each item lies now
// is then asked of the disk.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

enum class JournalOp : char {
  Backup = 'B',     // an old file: install\path -> backup\path
  PlaceFolder = 'F', // a staged folder, whole, where the install folder has none: staging\path -> install\path
  Place = 'N',       // a staged file: staging\path -> install\path
};

struct JournalItem {
  JournalOp op;
  std::wstring path;  // relative to the install folder, backslashes
};

struct JournalContents {
  std::vector<JournalItem> items;  // in the order they are carried out
  bool complete = false;           // the plan was written whole
  bool committed = false;          // the commit mark follows it
};

// Writes the plan to a new file at path, write-through, and flushes it: on
// return it is on the disk. 0 or the system's error (the file is then gone).
DWORD WriteJournal(const std::wstring& path, const std::vector<JournalItem>& items);

// Appends the commit mark to the journal at path and flushes it. 0 or the
// system's error.
DWORD CommitJournal(const std::wstring& path);

// Reads the journal at path. A missing or unreadable file, or one cut short
// before its end mark, reads as incomplete: nothing was moved by its plan.
JournalContents ReadJournal(const std::wstring& path);
