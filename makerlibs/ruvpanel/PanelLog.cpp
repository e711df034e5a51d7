// The panel library's log: one size-limited text file in the temporary folder. When a line would
// take the file over its limit, the file becomes "<log>.old" and a new one begins.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "RuvPanel.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/threads.h"
#include "platform/timeapi.h"

namespace km::ruvpanel {

namespace {

// Composes log lines and appends them to a file, and also answers two kinds of query: names for
// numeric codes and the memory map of a process. The Write functions format their text and pass it
// to WriteLine, which adds the head and calls Append while holding the lock. The file is opened
// and closed again for each line. The getters and setters of name and limit take the same lock, so
// a change applies from the next line on.
struct LogState {
  std::mutex lock;
  std::string name = "ruvpanel";
  // In bytes: 0x80000 is 524288, or 512 KiB. Zero or a negative value turns the limit off in
  // Append.
  int32_t maxSize = 0x80000;
};

LogState& PanelLogData() {
  static LogState state;
  return state;
}

// "<temp>\<name without its extension>.log".
std::string LogPath(const std::string& name) {
  char temp[MAX_PATH] = "";
  GetTempPath(sizeof(temp), temp);
  // Only the last extension goes: "scan.v2.txt" gives "scan.v2", and a name without a dot stays
  // whole because substr then gets npos.
  std::string stem = name.substr(0, name.find_last_of('.'));
  // A name whose only dot comes first, such as ".cfg", would leave nothing, so it is kept whole
  // and gives ".cfg.log".
  if (stem.empty()) stem = name;
  return std::string(temp) + stem + ".log";
}

void Append(const std::string& path, int32_t maxSize, const std::string& line) {
  // Others may read the log while it is open but not write to it; if the open fails, the line is
  // dropped silently.
  HANDLE h = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD size = GetFileSize(h, nullptr);
  // With the limit at 524288, a file of 524250 bytes and a line of 60 make 524310, so the file is
  // moved away first; reaching the limit exactly is allowed. An empty file is never moved, so a
  // line longer than the limit is still written.
  if (maxSize > 0 && size != 0 && size + line.size() > static_cast<DWORD>(maxSize)) {
    // The handle does not share deletion, so on Windows the rename would fail while it is open.
    CloseHandle(h);
    // One old file is kept: each move replaces the one before.
    MoveFileEx(path.c_str(), (path + ".old").c_str(), MOVEFILE_REPLACE_EXISTING);
    h = CreateFile(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                   nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
  }
  // OPEN_ALWAYS leaves the position at the start, where the write would overwrite the oldest
  // lines.
  SetFilePointer(h, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(h);
}

// A line with the time and the thread in front.
int32_t WriteLine(const char* text) {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char head[64];
  std::snprintf(head, sizeof(head), "%02u:%02u:%02u.%03u\t%u\t", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds,
                GetCurrentThreadId());
  std::string line = std::string(head) + text + "\r\n";
  LogState& s = PanelLogData();
  std::lock_guard<std::mutex> guard(s.lock);
  Append(LogPath(s.name), s.maxSize, line);
  // The length of the composed line, head and line end included, whether or not Append could write
  // it.
  return static_cast<int32_t>(line.size());
}

struct Constant {
  int32_t code;
  const char* name;
};

constexpr Constant kTagNames[] = {
    {0x100, "ImageWidth"},  {0x101, "ImageLength"},  {0x102, "BitsPerSample"}, {0x103, "Compression"},
    {0x106, "Photometric"}, {0x115, "SamplesPerPixel"}, {0x11A, "XResolution"}, {0x11B, "YResolution"},
};
constexpr Constant kErrorNames[] = {
    {-4400, "ZON_ERR_NOTREADY"},  {-4431, "ZON_ERR_HARDWARE"},   {-4433, "ZON_ERR_SOFTWARE"},
    {-4437, "ZON_ERR_DEVICEBUSY"}, {-4500, "ZON_ERR_NOMEM"},     {-4501, "ZON_ERR_PARAM"},
    {-4502, "ZON_ERR_NOTAG"},     {-4522, "ZON_ERR_ENDZONE"},    {-4523, "ZON_ERR_UNKNOWN"},
    {-4526, "ZON_ERR_CANCEL"},    {-4536, "ZON_ERR_NODEVICE"},   {-4539, "ZON_ERR_DRIVERBUSY"},
    {-4702, "ZON_ERR_NOLIBRARY"}, {-4703, "ZON_ERR_BADLIBRARY"},
};

template <size_t N>
const char* FindName(const Constant (&table)[N], int32_t code) {
  for (const Constant& c : table)
    if (c.code == code) return c.name;
  return nullptr;
}

// Returns the full length even when the text is cut, so a caller can pass a null buffer to learn
// the size. "ImageWidth" with cch 5 stores "Imag" and returns 10.
int32_t CopyOut(const std::string& text, char* buffer, int32_t cch) {
  if (buffer && cch > 0) {
    size_t n = text.size() < static_cast<size_t>(cch - 1) ? text.size() : static_cast<size_t>(cch - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int32_t>(text.size());
}

}  // namespace

int32_t GetLogMaxSize() {
  std::lock_guard<std::mutex> guard(PanelLogData().lock);
  return PanelLogData().maxSize;
}

int32_t SetLogMaxSize(int32_t lBytes) {
  std::lock_guard<std::mutex> guard(PanelLogData().lock);
  int32_t previous = PanelLogData().maxSize;
  PanelLogData().maxSize = lBytes;
  return previous;
}

int32_t GetLogFileA(char* pszBuffer, int32_t cchBuffer) {
  std::string path;
  {
    std::lock_guard<std::mutex> guard(PanelLogData().lock);
    path = LogPath(PanelLogData().name);
  }
  return CopyOut(path, pszBuffer, cchBuffer);
}

int32_t SetLogFileA(const char* pszName) {
  // Separators and the drive colon are refused because the name is joined straight onto the
  // temporary folder's path; the old name then stays.
  if (!pszName || !*pszName || std::strpbrk(pszName, "\\/:")) return 0;
  std::lock_guard<std::mutex> guard(PanelLogData().lock);
  PanelLogData().name = pszName;
  return 1;
}

int32_t WriteLogA(const char* pszText) {
  if (!pszText) return WriteLine("--------");
  return WriteLine(pszText);
}

int32_t WriteMemoryLog(int32_t lFirst, int32_t lSecond) {
  char line[96];
  std::snprintf(line, sizeof(line), "\tmemory\t%d\t%d", lFirst, lSecond);
  return WriteLine(line);
}

int32_t GetConstantStringA(int32_t lCode, char* pszBuffer, int32_t cchBuffer, int32_t lKind, int32_t /*lFlags*/) {
  // Kind 2 looks in the tags and kind 4 in the errors: 0x101 with kind 2 gives "ImageLength" and
  // returns 11, but with kind 4 returns -1.
  const char* name = lKind == 2 ? FindName(kTagNames, lCode) : lKind == 4 ? FindName(kErrorNames, lCode) : nullptr;
  if (!name) return -1;
  return CopyOut(name, pszBuffer, cchBuffer);
}

int32_t WriteHandleMessageLog(uint32_t dwContext, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2,
                              const int32_t* plResult) {
  char line[160];
  // The result pointer tells the two directions apart: null logs a message coming in, otherwise
  // its answer going out with the result.
  if (plResult)
    std::snprintf(line, sizeof(line), "\tout\t%08X\t%04X\t%08llX\t%08llX\t%d", dwContext, wCode,
                  static_cast<unsigned long long>(lParam1), static_cast<unsigned long long>(lParam2), *plResult);
  else
    std::snprintf(line, sizeof(line), "\tin\t%08X\t%04X\t%08llX\t%08llX", dwContext, wCode,
                  static_cast<unsigned long long>(lParam1), static_cast<unsigned long long>(lParam2));
  return WriteLine(line);
}

int32_t VMMap(VMMapLineProc pfnLine, uint32_t dwProcessId, int32_t /*lFlag*/) {
  if (!pfnLine) return 0;
  std::string maps = dwProcessId == 0 || dwProcessId == GetCurrentProcessId()
                         ? std::string("/proc/self/maps")
                         : "/proc/" + std::to_string(dwProcessId) + "/maps";
  std::FILE* f = std::fopen(maps.c_str(), "r");
  if (!f) return 0;
  int32_t lines = 0;
  char line[512];
  // A map line longer than 511 characters arrives in pieces, and each piece is passed on and
  // counted as a line.
  while (std::fgets(line, sizeof(line), f)) {
    line[std::strcspn(line, "\n")] = '\0';
    // The buffer is reused for the next line, so the callback must copy any text it wants to keep.
    pfnLine(line);
    ++lines;
  }
  std::fclose(f);
  return lines;
}

}  // namespace km::ruvpanel
