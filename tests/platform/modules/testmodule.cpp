// A module for the module tests: exports by name and by ordinal, a version record, and an attach
// entry that reports to the test program through the program's own export "TestModuleEvent".
#include "platform/modules.h"

namespace {

int AreaDialogStart(int, int) { return 8; }
int Five() { return 5; }
int Twice(int v) { return 2 * v; }

void Report(DWORD reason) {
  using EventProc = void (*)(const char* module, DWORD reason);
  auto event =
      reinterpret_cast<EventProc>(GetProcAddress(GetModuleHandle(nullptr), "TestModuleEvent"));
  if (event) event(MODULE_NAME, reason);
}

// The unload notice of a process's end (a reserved argument that is not null) is reported as
// DLL_PROCESS_DETACH | 0x100.
BOOL Attach(HINSTANCE, DWORD reason, LPVOID reserved) {
  Report(reason | (reason == DLL_PROCESS_DETACH && reserved ? 0x100 : 0));
#ifdef KM_TESTMOD_REFUSE_ATTACH
  return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
#else
  return TRUE;
#endif
}

#ifdef KM_TESTMOD_NO_VERSION
constexpr const km::platform::VersionRecord* kRecord = nullptr;
#else
const km::platform::VersionString kStrings[] = {
    {"FileVersion", "2.5.0.17"},
    {"ProductName", "Test module"},
};
const km::platform::VersionRecord kVersion = {
    {2, 5, 0, 17}, {2, 5, 0, 0}, 0, 0x00040004u, 2, 0, 0x0409, 1200, kStrings, 2};
constexpr const km::platform::VersionRecord* kRecord = &kVersion;
#endif

}  // namespace

KM_MODULE_EXPORTS(&Attach, kRecord, km::platform::Export("_AREADIALOG_start@8", &AreaDialogStart),
                  km::platform::Export(5, &Five), km::platform::Export("Twice", 7, &Twice))
