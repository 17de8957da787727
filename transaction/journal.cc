/*
 * Writes, marks and reads back the swap's journal as plain text lines. WriteJournal builds the
 * header, one line per item and the end line, and forces them into a file that must not exist yet.
 * CommitJournal then appends the commit line to that same file, so it has to come after
 * WriteJournal. ReadJournal keeps a plan only when the header leads and the end line is reached,
 * and it counts a commit line only after that.
 */
#include "transaction/journal.h"

#include "system/folder_checks.h"
#include "system/scoped_handle.h"
#include "system/text_conversion.h"

namespace {

// One item a line, UTF-8: the first line names the format, the plan ends
// with "end", the commit mark is the line "committed".
constexpr char kHeader[] = "marrowtide-swap-journal 1\n";
constexpr char kEnd[] = "end\n";
constexpr char kCommitted[] = "committed\n";

// Loops because WriteFile may write fewer bytes than asked. Each chunk is capped at 1 MiB so its
// count fits a DWORD. A write of zero bytes would loop forever, so it is reported as a write fault
// instead.
DWORD WriteAllAndFlush(HANDLE file, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    DWORD done = 0;
    DWORD chunk = left > (1u << 20) ? (1u << 20) : static_cast<DWORD>(left);
    if (!WriteFile(file, p, chunk, &done, nullptr)) return GetLastError();
    if (done == 0) return ERROR_WRITE_FAULT;
    p += done;
    left -= done;
  }
  return FlushFileBuffers(file) ? 0 : GetLastError();
}

}  // namespace

// Each item becomes its op's letter, a space and the UTF-8 path; for example, {Backup, L"old.dll"}
// gives "B old.dll\n".
DWORD WriteJournal(const std::wstring& path, const std::vector<JournalItem>& items) {
  std::string text = kHeader;
  for (const JournalItem& item : items) {
    text += static_cast<char>(item.op);
    text += ' ';
    text += WideToUtf8(item.path);
    text += '\n';
  }
  text += kEnd;
  const std::wstring literal = LongPath(path);
  // CREATE_NEW fails if a journal is already at path, so an existing one is never overwritten.
  ScopedFileHandle file(CreateFileW(literal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
  if (!file) return GetLastError();
  if (DWORD rc = WriteAllAndFlush(file.unsafe_get(), text)) {
    // The handle is closed first so the delete can take the partly written file; the caller gets
    // the write's error, not the delete's.
    file.reset();
    DeleteFileW(literal.c_str());
    return rc;
  }
  return 0;
}

// OPEN_EXISTING fails when no journal was written. FILE_APPEND_DATA puts the mark after "end".
DWORD CommitJournal(const std::wstring& path) {
  ScopedFileHandle file(CreateFileW(LongPath(path).c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
  if (!file) return GetLastError();
  return WriteAllAndFlush(file.unsafe_get(), kCommitted);
}

JournalContents ReadJournal(const std::wstring& path) {
  JournalContents contents;
  ScopedFileHandle file(CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return contents;
  std::string text;
  char block[64 << 10];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.unsafe_get(), block, sizeof block, &got, nullptr)) return contents;
    if (got == 0) break;
    text.append(block, got);
  }
  // A file that does not start with the header reads as default contents: no items, not complete,
  // not committed.
  if (text.rfind(kHeader, 0) != 0) return contents;
  // sizeof counts the terminating NUL, hence the minus one.
  size_t at = sizeof kHeader - 1;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line cut short: never written whole
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!contents.complete) {
      if (line == "end") {
        contents.complete = true;
        continue;
      }
      // A plan line is a letter, a space and at least one path character. Any other line before
      // "end" voids the whole journal rather than keeping part of a plan.
      if (line.size() < 3 || line[1] != ' ') return JournalContents{};
      const char op = line[0];
      if (op != 'B' && op != 'F' && op != 'N') return JournalContents{};
      contents.items.push_back({static_cast<JournalOp>(op), Utf8ToWide(line.substr(2))});
    } else if (line == "committed") {
      contents.committed = true;
    }
  }
  // For example, cutting 12 bytes off the plan ending "N Marrowtide.exe\n", "F a\n", "end\n"
  // leaves "N Marrowtide." with no newline. The loop breaks there, and no plan is kept.
  if (!contents.complete) return JournalContents{};
  return contents;
}
