// Further operations of the common driver class: host defaults beside the host program, error
// texts and boxes, the blank-skip slice conversion, the dust-erase mode,
// the memory check and the active page buffer.
#include <cstring>
#include <string>

#include "classlib/DriverLog.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/modules.h"
#include "platform/msgbox.h"
#include "platform/ui/window.h"

namespace {

// The path buffer has one character more than this, which is the size told to GetModuleFileName.
constexpr DWORD kHostPathChars = 520;
constexpr size_t kErrorTextChars = 1024;

}  // namespace

int32_t SDKDriverC::RestoreHostIniDefaults() {
  char path[kHostPathChars + 1] = "";
  const DWORD n = GetModuleFileName(nullptr, path, kHostPathChars);
  // A path that does not fit is cut and answered with the full buffer size, so a count equal to
  // the limit counts as a failure too.
  if (n == 0 || n >= kHostPathChars) return ZON_ERR_SOFTWARE;
  const std::string file = std::string(path) + "." + km::driver::ModuleSection() + ".ini";
  if (GetFileAttributes(file.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
  const std::string section = GetSectionName();
  TagRestoreFile(reinterpret_cast<uintptr_t>(section.c_str()), reinterpret_cast<uintptr_t>(file.c_str()));
  return 0;
}

// The kit's defaults come first and the host's file is laid over them; the other way round the kit
// would overwrite the file's values. The answer is the kit's alone, so a failed restore does not
// show in it.
int32_t SDKDriverC::DefaultAllTags(HWND hwndPage, const char* pszTemplate) {
  const int32_t lResult = SDKDriverBaseC::DefaultAllTags(hwndPage, pszTemplate);
  RestoreHostIniDefaults();
  // The kit's body refreshed the sheet before the file's values came: the sheet shows them too.
  UpdateControls(1);
  return lResult;
}

bool SDKDriverC::GetDriverErrorText(int32_t lValue, char* pszText) {
  const uint32_t dwValue = static_cast<uint32_t>(lValue);
  // A value may be a plain small negative code or carry its code in the upper half. -4523 is
  // 0xFFFFEE55 and is taken whole; 0xEE550002 has 0xEE55 above, which as a signed 16-bit number is
  // -4523 again.
  const int32_t lCode = (dwValue >> 16) == 0xFFFF ? lValue : static_cast<int16_t>(dwValue >> 16);
  // Without a stored hardware code the general text for the value is used instead.
  if (lCode == ZON_ERR_HARDWARE && pM && pM->m_dwHardwareErrorCode != 0) {
    GetHardwareErrorText(static_cast<int32_t>(pM->m_dwHardwareErrorCode), pszText);
    return true;
  }
  return GetString(dwValue, pszText) != 0;
}

// The lookup's answer is not tested: the text starts empty, so a code without a text still brings
// up a box. A null caption takes string -129, a null window the active one.
int32_t SDKDriverC::MessageBoxById(HWND hWnd, int32_t lCode, const char* pszCaption, UINT uStyle) {
  char text[kErrorTextChars] = "";
  GetDriverErrorText(lCode, text);
  char caption[kErrorTextChars] = "";
  if (!pszCaption) {
    GetString(static_cast<uint32_t>(-129), caption);
    pszCaption = caption;
  }
  return MessageBox(hWnd ? hWnd : GetActiveWindow(), text, pszCaption, uStyle);
}

// Levels up to 50 map one to one to thousandths, and above that each step counts three: 50 gives
// 50/1000, 60 gives 80/1000 and 100 gives 200/1000. Both branches meet at 50.
SDKRatC SDKDriverC::BlankSkipSliceToRatio(int32_t lLevel) {
  return SDKRatC(lLevel > 50 ? 3 * lLevel - 100 : lLevel, 1000);
}

int32_t SDKDriverC::BlankSkipRatioToSlice(const SDKRatC& ratio) {
  if (ratio.GetDenominator() == 0) return 0;
  // Widened to 64 bits so that the product with 1000 cannot overflow. The division by three below
  // drops the remainder, so 80, 81 and 82 thousandths all come back as level 60.
  const int32_t v = static_cast<int32_t>(static_cast<int64_t>(ratio.GetNumerator()) * 1000 / ratio.GetDenominator());
  return v > 50 ? (v - 50) / 3 + 50 : v;
}

int32_t SDKDriverC::GetGomiEraseMode() { return pM->m_CachedOptions.GomiEraseMode(pM->m_lDustEraseMode); }

bool SDKDriverC::WillBeMemoryNotEnough() {
  WriteLog("WillBeMemoryNotEnough");
  return false;
}

// The front buffer wins when both are active, and it is also the answer when neither is; the
// result is null if there is no front buffer then.
PageBuffer* SDKDriverC::GetActivePageBuffer() {
  PageBuffer* front = pM->m_pPageFrontImageBuffer.get();
  PageBuffer* back = pM->m_pPageBackImageBuffer.get();
  if (front && front->m_bActive) return front;
  if (back && back->m_bActive) return back;
  return front;
}
