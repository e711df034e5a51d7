// Calls into the maker's support library.
#include "driver/core/SupportLibrary.h"

#include "driver/core/SharedFilesLoadLibrary.h"

namespace km::driver {

namespace {

constexpr const char kLibrary[] = "sbinfo.dll";

// The two exports as the support library defines them: the save only reads the record.
using SaveBufferProc = int32_t (*)(const void* pRecord, uint32_t cbRecord);
using BufferProc = int32_t (*)(void* pRecord, uint32_t cbRecord);
using CheckProc = BOOL (*)();
using HandlerProc = int32_t (*)(int32_t, int32_t, int32_t);

// An export of the library when the process has it loaded; never loads it.
FARPROC LoadedExport(const char* pszName) {
  // GetModuleHandle adds no reference, so the export is good only while something else keeps the
  // library loaded; the callers look it up anew each time.
  HMODULE hLibrary = GetModuleHandle(kLibrary);
  return hLibrary ? GetProcAddress(hLibrary, pszName) : nullptr;
}

void Put32(uint8_t* p, uint32_t v) {
  // Lowest byte first whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  // The top byte is widened to unsigned first, since shifting a value of 0x80 or more by 24 would
  // not fit a signed int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// Returns 0 without touching m_dwSize when the export is not available. Otherwise the record
// carries the size at offset 0 and the value at offset 4, the layout SuRestoreBuffer reads back.
int32_t SupportLibraryC::SuSaveBuffer() {
  auto pfn = reinterpret_cast<SaveBufferProc>(LoadedExport("SuSaveBuffer"));
  if (!pfn) return 0;
  m_dwSize = kRecordSize;
  uint8_t record[kRecordSize];
  Put32(record, m_dwSize);
  Put32(record + 4, m_dwValue);
  return pfn(record, kRecordSize);
}

int32_t SupportLibraryC::SuRestoreBuffer() {
  auto pfn = reinterpret_cast<BufferProc>(LoadedExport("SuRestoreBuffer"));
  if (!pfn) return 0;
  uint8_t record[kRecordSize] = {};
  int32_t lResult = pfn(record, kRecordSize);
  // Both members are taken over whatever the result says; as the record starts zeroed, an export
  // that writes nothing leaves them 0.
  m_dwSize = Get32(record);
  m_dwValue = Get32(record + 4);
  return lResult;
}

bool SupportLibraryC::SuIsMultiStartChecked() {
  auto pfn = reinterpret_cast<CheckProc>(LoadedExport("SuIsMultiStartChecked"));
  // Without the export the answer is true, not false.
  return pfn ? pfn() != 0 : true;
}

// Unlike the other calls, this one loads the library itself. The option only switches the call on:
// its value is not passed along.
int32_t SupportLibraryC::SuSetExceptionHandler(int32_t lExceptionHandlerOption) {
  if (lExceptionHandlerOption == 0) return 0;
  HMODULE hLibrary = SharedFilesLoadLibrary(kLibrary, nullptr, 0);
  if (!hLibrary) return 0;
  auto pfn = reinterpret_cast<HandlerProc>(GetProcAddress(hLibrary, "SuSetExceptionHandler"));
  if (!pfn) {
    FreeLibrary(hLibrary);
    return 0;
  }
  // The reference from the load is kept on this path, so the library stays mapped after the call.
  return pfn(1, 1, 1);
}

}  // namespace km::driver
