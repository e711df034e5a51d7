// The network manager: a property sheet of the network pages, opened by the host's dialogs
// through the exported push function.
#include <string>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKDialogExports.h"
#include "platform/ui/window.h"

namespace {
// Run flags added to the caller's: a property sheet whose changes are kept whatever its end.
constexpr uint32_t kManagerFlags = SDK_DLG_PROPERTY_SHEET | SDK_DLG_KEEP_VALUES;
constexpr size_t kDescriptionSize = 1024;
}  // namespace

void SDKDriverBaseC::NetworkManagerDialog(HWND hwndParent, uint32_t dwFlags) {
  SDKContextGuardC context(this);
  const char* pages = GetNetworkPageNames();
  if (!pages || !*pages) throw ZON_ERR_SOFTWARE;
  char description[kDescriptionSize];
  SDKCopyText(description, pages, sizeof description);
  std::string text = description;
  // The sheet builder puts the scanner's name in place of "%s".
  if (text.find(',') == std::string::npos) text += SDKLocalise(",Zonnet Manager for %s");
  if (text.size() >= kDescriptionSize) text.resize(kDescriptionSize - 1);
  SDKRunDialog(hwndParent, text.c_str(), dwFlags | kManagerFlags);
}

int32_t SDKNetworkDialogFunc(SDKDriverBaseC* pDriver, HWND hwnd) {
  if (!pDriver) return 0;
  HWND owner = hwnd ? GetParent(hwnd) : nullptr;
  pDriver->NetworkManagerDialog(owner ? owner : hwnd, 0x100);
  // The connection list is built afresh from what the manager recorded.
  pDriver->DiscardConnectionList();
  pDriver->UpdateControls(1);
  return 0;
}

std::span<const km::platform::ExportEntry> SDKNetworkDialogExports() {
  static const km::platform::ExportEntry entries[] = {
      km::platform::Export("_SDKNetworkDialogFunc@8", &SDKNetworkDialogFunc),
  };
  return entries;
}
