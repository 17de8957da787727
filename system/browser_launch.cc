#include "system/browser_launch.h"

#include <cstring>

#include "system/desktop_shell.h"
#include "system/scoped_handle.h"

namespace {

constexpr char kUserChoiceKey[] = "Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice";
constexpr char kFallbackCommandKey[] = "http\\shell\\open\\command";
constexpr char kDefaultProgId[] = "htmlfile";

// A class name is at most 259 characters.
constexpr DWORD kProgIdBufferSize = 260;
// The largest value name and data ListValueData reads.
constexpr DWORD kValueBufferSize = 16383;
// Name and data buffers of the fallback key's first value.
constexpr DWORD kFallbackBufferSize = 256;

ScopedRegKey OpenForReading(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return ScopedRegKey();
  return ScopedRegKey(key);
}

// The text of data read into a buffer: up to its first NUL, never past the
// bytes the registry returned.
std::string TextOf(const char* data, DWORD size) {
  const void* end = std::memchr(data, '\0', size);
  return std::string(data, end ? static_cast<const char*>(end) : data + size);
}

// The value's text when it could be read into a buffer of bufferSize bytes.
std::optional<std::string> ReadText(const ScopedRegKey& key, const char* name, DWORD bufferSize) {
  std::string buffer(bufferSize, '\0');
  DWORD size = bufferSize;
  if (RegQueryValueExA(key.unsafe_get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return TextOf(buffer.data(), size);
}

// The class whose open command starts the browser. The user's http choice
// wins whenever its key exists, even without a readable class in it; only a
// missing choice lets the ".html" class decide.
std::string BrowserProgId() {
  if (ScopedRegKey choice = OpenForReading(HKEY_CURRENT_USER, kUserChoiceKey)) {
    return ReadText(choice, "Progid", kProgIdBufferSize).value_or(kDefaultProgId);
  }
  if (ScopedRegKey html = OpenForReading(HKEY_CLASSES_ROOT, ".html")) {
    return ReadText(html, "", kProgIdBufferSize).value_or(kDefaultProgId);
  }
  return kDefaultProgId;
}

// The data of the key's first value, empty when there is none or it cannot
// be read.
std::string FirstValueData(const ScopedRegKey& key) {
  char name[kFallbackBufferSize] = {};
  char data[kFallbackBufferSize] = {};
  DWORD nameLength = sizeof(name);
  DWORD dataSize = sizeof(data);
  if (RegEnumValueA(key.unsafe_get(), 0, name, &nameLength, nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                    &dataSize) != ERROR_SUCCESS) {
    return std::string();
  }
  return TextOf(data, dataSize);
}

void Start(const std::string& command, const std::string& url) {
  std::optional<std::string> commandLine = BuildBrowserCommandLine(command, url);
  if (!commandLine) return;
  const ProgramAndArguments parts = SplitCommandLine(*commandLine);
  // Once the shell was asked, whatever it answered, the command never runs
  // with the installer's rights; WinExec only where no shell is running.
  if (OpenThroughDesktopShell(parts.program, parts.arguments, std::string(), SW_SHOW).has_value()) return;
  WinExec(commandLine->c_str(), SW_SHOW);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A file, not a folder, exists at path.
bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

void OpenUrlInDefaultBrowser(const std::string& url) {
  const std::string progId = BrowserProgId();
  if (ScopedRegKey command = OpenForReading(HKEY_CLASSES_ROOT, progId + "\\shell\\open\\command")) {
    std::vector<std::string> candidates;
    ListValueData(command.unsafe_get(), candidates);
    Start(ChooseBrowserCommand(candidates), url);
    return;
  }
  if (ScopedRegKey fallback = OpenForReading(HKEY_CLASSES_ROOT, kFallbackCommandKey)) {
    Start(FirstValueData(fallback), url);
  }
}

void ListValueData(HKEY key, std::vector<std::string>& values) {
  DWORD count = 0;
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                       nullptr) != ERROR_SUCCESS) {
    return;
  }
  std::string name(kValueBufferSize, '\0');
  for (DWORD index = 0; index < count; ++index) {
    DWORD nameLength = kValueBufferSize;
    if (RegEnumValueA(key, index, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      continue;
    }
    std::string data(kValueBufferSize, '\0');
    DWORD size = kValueBufferSize;
    const bool read = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()),
                                       &size) == ERROR_SUCCESS;
    values.push_back(read ? TextOf(data.data(), size) : std::string());
  }
}

void ReplaceAll(std::string& text, const std::string& search, const std::string& replacement) {
  // An empty search text would match everywhere without ever advancing.
  if (text.empty() || search.empty() || search == replacement) return;
  std::string result;
  size_t from = 0;
  for (size_t match = text.find(search); match != std::string::npos; match = text.find(search, from)) {
    result.append(text, from, match - from).append(replacement);
    from = match + search.size();
  }
  if (from == 0) return;
  result.append(text, from, std::string::npos);
  text = std::move(result);
}

std::string ChooseBrowserCommand(const std::vector<std::string>& candidates) {
  std::string chosen;
  for (const std::string& candidate : candidates) {
    chosen = candidate;
    if (chosen.find(".exe") != std::string::npos) break;
  }
  return chosen;
}

ProgramAndArguments SplitCommandLine(const std::string& commandLine) {
  size_t start = 0;
  while (start < commandLine.size() && IsBlank(commandLine[start])) ++start;
  const auto rest = [&](size_t from) {
    while (from < commandLine.size() && IsBlank(commandLine[from])) ++from;
    return from < commandLine.size() ? commandLine.substr(from) : std::string();
  };
  if (start < commandLine.size() && commandLine[start] == '"') {
    const size_t close = commandLine.find('"', start + 1);
    if (close == std::string::npos) return {commandLine.substr(start + 1), std::string()};
    return {commandLine.substr(start + 1, close - start - 1), rest(close + 1)};
  }
  // Unquoted, the program may hold spaces ("C:\Program Files\b.exe url"):
  // the shortest leading text that names a file is the program.
  size_t firstBlank = std::string::npos;
  for (size_t end = start; end <= commandLine.size(); ++end) {
    if (end < commandLine.size() && !IsBlank(commandLine[end])) continue;
    if (firstBlank == std::string::npos) firstBlank = end;
    const std::string candidate = commandLine.substr(start, end - start);
    if (candidate.empty()) continue;
    if (IsFile(candidate)) return {candidate, rest(end)};
    if (IsFile(candidate + ".exe")) return {candidate + ".exe", rest(end)};
  }
  return {commandLine.substr(start, firstBlank - start), rest(firstBlank)};
}

std::optional<std::string> BuildBrowserCommandLine(const std::string& command, const std::string& url) {
  std::string commandLine = command;
  if (commandLine.find("%1") != std::string::npos) {
    ReplaceAll(commandLine, "%1", url);
  } else {
    commandLine += url;
  }
  if (commandLine.size() > kMaxBrowserCommandLine) return std::nullopt;
  return commandLine;
}
