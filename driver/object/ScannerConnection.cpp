// Whether the model's scanner is attached through the Still Image service.
#include <string>

#include "classlib/DriverLog.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKTexts.h"
#include "kit/device/StiInterface.h"
#include "platform/modules.h"
#include "platform/text.h"

namespace {

// Looks for the model's scanner among the devices the Still Image service lists, and records the
// match in the settings. The driver's own table of descriptions is compared with the service's
// device descriptions, and the matching device's internal name supplies the connection text. A
// missing library, a failed service call or an exception ends as not found, and the session object
// gives back what was acquired on each of these paths.
constexpr size_t kInternalNameChars = 128;
constexpr size_t kEntryTextChars = 64;
constexpr size_t kConnectionChars = 63;
constexpr uint32_t kModelNameString = 150;

// What the check holds of the service, given back in reverse order.
struct StiSession {
  HMODULE hLibrary = nullptr;
  IStillImageW* pService = nullptr;
  // The service's code lives in the library, so it must be released before the library is
  // unloaded.
  ~StiSession() {
    if (pService) pService->Release();
    if (hLibrary) FreeLibrary(hLibrary);
  }
};

std::u16string InternalName(const STI_DEVICE_INFORMATIONW& device) {
  size_t n = 0;
  while (n < kInternalNameChars && device.szDeviceInternalName[n]) ++n;
  return std::u16string(device.szDeviceInternalName, n);
}

}  // namespace

bool SDKDriverC::CheckScannerConnection() {
  WriteLog("CheckScannerConnection");
  bool bFound = false;
  try {
    StiSession session;
    session.hLibrary = LoadLibraryEx("sti.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    auto create = session.hLibrary
                      ? reinterpret_cast<PFN_StiCreateInstanceW>(GetProcAddress(session.hLibrary, "StiCreateInstanceW"))
                      : nullptr;
    DWORD dwCount = 0;
    const STI_DEVICE_INFORMATIONW* pDevices = nullptr;
    // The tests run in order, so the list is read only after the service was created.
    if (create && create(GetModuleHandle(), sti::kVersion, &session.pService, nullptr) >= 0 && session.pService &&
        session.pService->GetDeviceList(0, 0, &dwCount, &pDevices) >= 0 && pDevices) {
      const StiDeviceEntry* pTable = GetStiDeviceList();
      for (const StiDeviceEntry* entry = pTable; entry && entry->pszDescription && !bFound; ++entry) {
        std::u16string text = km::platform::ToUtf16(entry->pszDescription);
        if (text.size() > kEntryTextChars) text.resize(kEntryTextChars);
        for (DWORD i = 0; i < dwCount && !bFound; ++i) {
          const STI_DEVICE_INFORMATIONW& device = pDevices[i];
          if (!device.pszDeviceDescription || text != device.pszDeviceDescription) continue;
          const std::u16string internal = InternalName(device);
          const size_t slash = internal.rfind(u'\\');
          if (slash == std::u16string::npos) continue;
          // Only the part after the last backslash is kept: an internal name ending in "\0001"
          // gives "STI - 0001".
          std::string connection = "STI - " + km::platform::FromUtf16(internal.substr(slash + 1));
          if (connection.size() > kConnectionChars) connection.resize(kConnectionChars);
          const std::string section = km::driver::ModuleSection();
          km::driver::SettingsIni::WriteString(section.c_str(), "Connection", connection.c_str());
          if (const char* model = GetModelNameText(kModelNameString))
            km::driver::SettingsIni::WriteString(section.c_str(), "Model", model);
          // Ends both loops, so the earliest table entry with a usable device wins, whatever the
          // service's order.
          bFound = true;
        }
      }
    }
  } catch (...) {
    bFound = false;
  }
  LogPrintf("CheckScannerConnection return %d", bFound ? 1 : 0);
  return bFound;
}
