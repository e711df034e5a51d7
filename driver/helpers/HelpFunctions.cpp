// Help topics of the driver's dialogs.
#include "driver/helpers/HelpFunctions.h"

#include "platform/ui/help.h"
#include "platform/ui/window.h"

namespace km::driver {

namespace {

using RuvHelpProc = BOOL (*)(HWND, const char*, uint32_t, uintptr_t);

struct HelpContext {
  int32_t dialogId;
  uint32_t context;
};

// Several dialogs may share one topic (20 and 22 both give 105), but an id belongs here only once,
// because the lookup takes the first match. An id that is not listed gives 0, which ShowHelpTopic
// turns into the help finder.
constexpr HelpContext kHelpContexts[] = {
    {2, 102},  {5, 102},  {4, 201},  {6, 203},  {7, 103},  {8, 104},  {10, 101}, {12, 301},
    {13, 302}, {14, 107}, {15, 108}, {17, 106}, {20, 105}, {22, 105}, {25, 109}, {26, 111},
    {27, 112}, {28, 110}, {30, 401}, {35, 401}, {31, 402}, {32, 403}, {36, 403}, {33, 404},
    {37, 404}, {34, 405},
};

}  // namespace

// Only a library that is not loaded leads to WinHelp; a loaded one that lacks this export gives 0
// and shows nothing.
BOOL HelpDll::RuvHelpA(HWND hWnd, const char* pszFile, uint32_t uCommand, uintptr_t dwData) const {
  // Without the maker's help library the help file goes to the system's help viewer.
  if (!IsLoaded()) return WinHelp(hWnd, pszFile, uCommand, dwData);
  auto pfn = reinterpret_cast<RuvHelpProc>(m_library.Find("RuvHelpA"));
  return pfn ? pfn(hWnd, pszFile, uCommand, dwData) : 0;
}

int32_t HelpDll::SetModuleHandle(HMODULE hModule) const {
  auto pfn = reinterpret_cast<int32_t (*)(HMODULE)>(m_library.Find("RuvSetModuleHandle"));
  return pfn ? pfn(hModule) : 0;
}

int32_t HelpDll::SetLanguageId(uint16_t wLanguage) const {
  auto pfn = reinterpret_cast<int32_t (*)(uint16_t)>(m_library.Find("RuvSetLanguageID"));
  return pfn ? pfn(wLanguage) : 0;
}

// One object serves all callers; it is built once, on the first call, even when several threads
// ask together.
const HelpDll& ModuleHelpDll() {
  static const HelpDll s_help;
  return s_help;
}

uint32_t DefaultHelpContextId(int32_t lDialogId) {
  for (const HelpContext& c : kHelpContexts)
    if (c.dialogId == lDialogId) return c.context;
  return 0;
}

uint32_t HelpDriverC::GetHelpContextId(int32_t lDialogId) { return DefaultHelpContextId(lDialogId); }

// A missing driver is the only failure (-1). Without a scan panel there is no help file to name,
// so nothing is shown and the answer is still 0, as it is whatever the help call returns.
int32_t ShowHelpTopic(HWND hOwner, const HelpTopicRequest& request, const HelpDll& help) {
  if (!request.pDriver) return -1;
  RuvPanelC* pPanel = request.pDriver->HelpScanPanel();
  if (!pPanel) return 0;
  uint32_t uContext = request.pDriver->GetHelpContextId(request.lDialogId);
  if (uContext != 0)
    help.RuvHelpA(hOwner, pPanel->GetHelpFile(), HELP_CONTEXT, uContext);
  else
    help.RuvHelpA(hOwner, pPanel->GetHelpFile(), HELP_FINDER, 0);
  return 0;
}

int32_t SDKHelpFunc(HelpDriverC* pDriver, HWND hOwner) {
  int32_t lDialogId = pDriver ? pDriver->FindDialogId(pDriver->CurrentDialogWindow()) : 0;
  return ShowHelpTopic(hOwner, {pDriver, lDialogId});
}

// The dialog is identified by the first child window of hWnd, while hWnd itself is the owner
// passed to the help call.
int32_t SDKHelpFuncChild(HelpDriverC* pDriver, HWND hWnd) {
  int32_t lDialogId = pDriver ? pDriver->FindDialogId(GetWindow(hWnd, GW_CHILD)) : 0;
  return ShowHelpTopic(hWnd, {pDriver, lDialogId});
}

int32_t SetLocaleEnable() { return 1; }

}  // namespace km::driver
