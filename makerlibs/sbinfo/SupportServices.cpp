// The support library. It keeps the driver's small support record between driver instances in
// "<temp>\sbinfo.dat", answers whether a second start of a driver is allowed ("MultiStart" of
// section "Support" in "sbinfo.ini", the Windows folder; allowed unless it is 0), and can install
// a report of unexpected terminations ("<temp>\sbinfo.err").
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace {

constexpr uint32_t kRecordSize = 8;

std::string TempFile(const char* name) {
  char temp[MAX_PATH] = "";
  GetTempPath(sizeof(temp), temp);
  return std::string(temp) + name;
}

uint32_t Get32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The record is {size 8; value}; answers 1 when it was kept, 0 otherwise.
int32_t SuSaveBuffer(const void* pRecord, uint32_t cbRecord) {
  auto* record = static_cast<const uint8_t*>(pRecord);
  if (!record || cbRecord != kRecordSize || Get32(record) != kRecordSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string bytes(reinterpret_cast<const char*>(record), kRecordSize);
  return km::platform::WriteFileAtomically(TempFile("sbinfo.dat"), bytes) ? 1 : 0;
}

// Fills the record with the one kept; answers 1, or 0 when none was kept.
int32_t SuRestoreBuffer(void* pRecord, uint32_t cbRecord) {
  auto* record = static_cast<uint8_t*>(pRecord);
  if (!record || cbRecord != kRecordSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string bytes;
  if (!km::platform::ReadWholeFile(TempFile("sbinfo.dat"), bytes) || bytes.size() != kRecordSize ||
      Get32(reinterpret_cast<const uint8_t*>(bytes.data())) != kRecordSize)
    return 0;
  for (uint32_t i = 0; i < kRecordSize; ++i) record[i] = static_cast<uint8_t>(bytes[i]);
  return 1;
}

BOOL SuIsMultiStartChecked() { return GetPrivateProfileInt("Support", "MultiStart", 1, "sbinfo.ini") != 0; }

void ReportTermination() {
  km::platform::WriteFileAtomically(TempFile("sbinfo.err"), "The program ended unexpectedly.\r\n");
  std::abort();
}

// The handler that was in place before the library's, put back when the library goes.
std::terminate_handler g_pfnPrevious = nullptr;
bool g_bInstalled = false;

// Installs the termination report when asked for with (1, ...); answers 1 when it is in place.
int32_t SuSetExceptionHandler(int32_t lEnable, int32_t /*lReport*/, int32_t /*lQuiet*/) {
  if (lEnable == 0) return 0;
  if (!g_bInstalled) g_pfnPrevious = std::set_terminate(&ReportTermination);
  g_bInstalled = true;
  return 1;
}

BOOL Attach(HINSTANCE, DWORD dwReason, LPVOID) {
  if (dwReason == DLL_PROCESS_DETACH && g_bInstalled) {
    std::set_terminate(g_pfnPrevious);
    g_bInstalled = false;
  }
  return TRUE;
}

}  // namespace

using km::platform::Export;
KM_MODULE_EXPORTS(&Attach, nullptr, Export("SuSaveBuffer", &SuSaveBuffer), Export("SuRestoreBuffer", &SuRestoreBuffer),
                  Export("SuIsMultiStartChecked", &SuIsMultiStartChecked),
                  Export("SuSetExceptionHandler", &SuSetExceptionHandler))
