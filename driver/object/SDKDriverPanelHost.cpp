// The scan panel's questions to its driver.
#include <atomic>
#include <cstring>

#include "classlib/DriverLog.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "platform/devnotify.h"

// Answers the scan panel by forwarding its questions and commands to the driver behind m_Driver,
// or to the kit's runtime for the language and dialog registration. Queries that go through pM
// give false or 0 while it is null. The cancel and stop flags are handed out as references, so the
// panel works on the driver's own atomics and not on copies. Both device-change notices end in a
// restart of the driver.
bool SDKDriverPanelHostC::IsDeviceReady() { return m_Driver.m_bStarted; }
bool SDKDriverPanelHostC::IsDriverStarted() { return m_Driver.m_bStarted; }
// The flag is a plain BYTE, so the atomic_ref is what makes this read atomic.
bool SDKDriverPanelHostC::IsDriverTerminated() { return m_Driver.pM && std::atomic_ref<BYTE>(m_Driver.pM->m_bDriverTerminated).load() != 0; }
bool SDKDriverPanelHostC::IsSimulated() { return m_Driver.SDKDevC::IsSimulated(); }
bool SDKDriverPanelHostC::IsTwainMode() { return m_Driver.pM && m_Driver.pM->m_bTwainMode != 0; }
int32_t SDKDriverPanelHostC::SaveValueDepth() { return m_Driver.pM ? m_Driver.pM->m_nSaveValueDepth : 0; }
std::atomic<bool>& SDKDriverPanelHostC::ScanCancelFlag() { return m_Driver.m_bScanCancel; }
std::atomic<bool>& SDKDriverPanelHostC::ScanStopFlag() { return m_Driver.m_bScanStop; }
uint32_t SDKDriverPanelHostC::OptionWord() { return m_Driver.m_dwScanOptions; }
uint32_t SDKDriverPanelHostC::ModelStringId() {
  // A model number of zero or below becomes 0; a cast alone would turn -1 into 4294967295.
  return m_Driver.m_nModel > 0 ? static_cast<uint32_t>(m_Driver.m_nModel) : 0;
}
int32_t SDKDriverPanelHostC::Language() { return SDKRtCurrentLanguage(0); }
std::string SDKDriverPanelHostC::ModuleNameText() { return m_Driver.m_szModuleName; }
std::string SDKDriverPanelHostC::SectionName() { return m_Driver.GetSectionName(); }
std::string SDKDriverPanelHostC::LocaliseText(const char* pszText) {
  const char* text = m_Driver.SDKDriverBaseC::LocaliseText(pszText);
  // A std::string must not be built from a null pointer, so no text becomes an empty one.
  return text ? text : "";
}
std::string SDKDriverPanelHostC::ErrorText(int32_t lCode) {
  char text[1024] = "";
  m_Driver.GetDriverErrorText(lCode, text);
  return text;
}
void SDKDriverPanelHostC::RegisterDialogWindow(HWND hWnd) { SDKRtRegisterDialog(hWnd); }
void SDKDriverPanelHostC::ShowAboutDialog(HWND hWnd) { m_Driver.AboutDialog(reinterpret_cast<uintptr_t>(hWnd)); }
void SDKDriverPanelHostC::SaveAllTags(const char* pszFile, const char* pszSection) {
  // The section goes first and the file second, the reverse of this method's own parameters.
  m_Driver.TagSaveFile(reinterpret_cast<uintptr_t>(pszSection), reinterpret_cast<uintptr_t>(pszFile));
}
void SDKDriverPanelHostC::RestoreAllTags(const char* pszFile, const char* pszSection) {
  m_Driver.TagRestoreFile(reinterpret_cast<uintptr_t>(pszSection), reinterpret_cast<uintptr_t>(pszFile));
}
void SDKDriverPanelHostC::UpdateControls(int32_t iFlag) { m_Driver.UpdateControls(iFlag); }
void SDKDriverPanelHostC::StartKeyPressed() { m_Driver.StartKeyPressed(); }
int32_t SDKDriverPanelHostC::CheckDeviceChange() {
  WriteLog("DBT_DEVNODES_CHANGED");
  m_Driver.RestartDriver();
  return 1;
}
bool SDKDriverPanelHostC::DeviceNoticeMatchesScanner(const void* pNotice) {
  return m_Driver.DeviceNoticeMatchesScanner(pNotice);
}
int32_t SDKDriverPanelHostC::ScannerDeviceChanged(intptr_t wEvent) {
  // Any event other than an arrival is logged as a removal; the restart is the same for both.
  WriteLog(wEvent == DBT_DEVICEARRIVAL ? "DBT_DEVICEARRIVAL" : "DBT_DEVICEREMOVECOMPLETE");
  m_Driver.RestartDriver();
  return 1;
}
