// Small file and process helpers of the install job and the wizard. Narrow
// texts are in the system's ANSI code page. None keeps state or shows anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// True when path names an existing file or folder (_access mode 0).
bool FileExists(const std::string& path);

// Size in bytes from the file's status (_stat); 0 when it cannot be read.
uint32_t FileSizeOf(const std::string& path);

// length characters from the 63-letter alphabet a-z A-Z 0-9 0, drawn from
// rand() seeded with the current second on every call (two calls within one
// second agree). Empty for length <= 0.
std::string RandomString(int length);

// Creates or empties the file and writes the bytes. True when the file could
// be opened for writing.
bool WriteFileBytes(const std::string& path, const void* bytes, size_t size);

// Starts the program executable in workingFolder, without arguments, with
// the user's own rights: through the desktop shell when one is running (true
// when the shell reports it started), else itself (named as the
// application, its command line the quoted path; true when the process was
// created). Nothing waits for it; a path that does not fit a 1024-byte
// command line starts nothing.
bool StartProgram(const std::string& executable, const std::string& workingFolder);
