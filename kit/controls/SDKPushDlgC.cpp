// SDKPushDlgC: the push button that opens a dialog of the module.
#include "kit/controls/SDKPushDlgC.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKHostTagRequests.h"
#include "kit/base/SDKInstanceTable.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/errors.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"

namespace {

// Opens a dialog of the module by name and brackets it with the driver's saved tag values: they
// are saved before the dialog, flushed when it ends with 0 and restored on any other end. The
// SDK_DLG_KEEP_VALUES flag turns this bracket off. ParseText supplies the dialog name and the
// options that decide whether the button may be used, and creation applies them first; later
// Updates follow the hidden state, then the tag, then the conditional flag.
constexpr uint32_t kConditionalFlag = 0x2;
constexpr char kAboutDialog[] = "ABOUTDIALOG";

}  // namespace

// The name was allocated by OwnedCopy in ParseText; this class owns it and frees it as an array.
SDKPushDlgC::~SDKPushDlgC() { delete[] m_pszDialogName; }

void SDKPushDlgC::Register() { RegisterControlClass("SDKPushDlg", WndProc, COLOR_WINDOW + 1); }
void SDKPushDlgC::Unregister() { UnregisterControlClass("SDKPushDlg"); }

// An unconditional button is allowed even without a driver; a conditional one needs a driver with
// the 0x2 flag set.
bool SDKPushDlgC::IsAllowed() const {
  return !m_bConditional || (m_pDriver && (m_pDriver->m_dwDialogFlags & kConditionalFlag));
}

// Reads "name,label,condition,tag,shield", where everything after the name may be absent.
// "SETUP,Options,0,MyTag,1" gives dialog SETUP, label Options, tag MyTag and the shield;
// "SETUP,Options,1" gives a conditional button without a tag. The name is stored last, so a null
// label copy ends parsing before the tag and the name are set.
void SDKPushDlgC::ParseText(const char* pszText) {
  const char* text = pszText ? pszText : "";
  m_bConditional = 0;
  const char* first = std::strchr(text, ',');
  if (first) {
    const char* label = first + 1;
    const char* second = std::strchr(label, ',');
    size_t labelLength = std::strlen(label);
    if (second) {
      m_bConditional = std::strcmp(second + 1, "1") == 0 ? 1 : 0;
      labelLength = static_cast<size_t>(second - label);
    }
    m_pszLabel = OwnedCopy(label, labelLength);
    if (!m_pszLabel) return;
    if (second) {
      if (const char* third = std::strchr(second + 1, ',')) {
        const char* tag = third + 1;
        size_t tagLength = std::strlen(tag);
        if (const char* fourth = std::strchr(tag, ',')) {
          m_bShield = fourth[1] == '1' ? 1 : 0;
          tagLength = static_cast<size_t>(fourth - tag);
        }
        m_pszTagName = OwnedCopy(tag, tagLength);
      }
    }
  }
  const size_t nameLength = first ? static_cast<size_t>(first - text) : std::strlen(text);
  m_pszDialogName = OwnedCopy(text, nameLength);
}

void SDKPushDlgC::Update() {
  try {
    if (m_bHidden) {
      HideWithRelatedItems();
    } else if (m_pTag) {
      // A button with a tag follows that tag alone; the conditional flag is not asked.
      FollowTag();
    } else if (m_pszDialogName && *m_pszDialogName && IsAllowed()) {
      ShowBoth(true);
      EnableBoth(true);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

void SDKPushDlgC::OnPush() {
  if (!m_pDriver || !m_pszDialogName) return;
  SDKDriverBaseC& driver = *m_pDriver;
  auto params = std::make_unique<SDKDlgParamsC>();
  // Opening the about dialog with Shift and Control held turns on the tag info captions, which
  // SDKPushButtonC reads when its buttons are created. Nothing here turns them off again.
  if (std::strcmp(m_pszDialogName, kAboutDialog) == 0 && SDKShiftAndControlHeld()) driver.m_bShowTagInfo = true;
  if (m_hChild) SetFocus(m_hChild);
  params->m_pDriver = &driver;
  params->SetName(m_pszDialogName);
  const bool keepValues = (driver.m_dwDialogFlags & SDK_DLG_KEEP_VALUES) != 0;
  if (!keepValues) driver.TagSaveValue(0);
  HWND previousDialog = driver.m_hwndDialog;
  std::string shown;
  const INT_PTR end = SDKDialogBoxByName(driver, GetWrapper(), m_pszDialogName, *params, shown);
  // Fetched straight after the dialog call, because later calls may overwrite the thread's last
  // error before it is reported.
  const DWORD lastError = GetLastError();
  // Put back before the outcome is examined, so the flush, the restore and the handlers all see
  // the outer dialog as the current one.
  driver.m_hwndDialog = previousDialog;
  if (end == 0) {
    if (!keepValues) SDKHostTagRequestsC(driver).TagFlushValue(0);
    return;
  }
  // Restoring comes before UpdateControls, so the controls show the old values again and not those
  // left by the abandoned dialog.
  if (!keepValues) driver.TagRestoreValue(0);
  if (end == ZON_ERR_CANCEL)
    driver.SDKCallExitCancelHandler(shown.c_str());
  else
    SDKShowDialogError(lastError);
  driver.UpdateControls(1);
}

LRESULT SDKPushDlgC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKPushDlgC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // A push calls the host or runs a dialog, either of which may end the instance: the end waits
  // until this procedure has returned.
  const SDKInstanceUseC hold = SDKHoldInstance(control ? control->m_pDriver : nullptr);
  LRESULT answer = 0;
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        control = NewControl<SDKPushDlgC>(create);
        if (!control) return -1;
        // BS_NOTIFY is needed for the button to report BN_SETFOCUS and BN_KILLFOCUS, from which
        // m_bFocus is kept.
        const DWORD style = (static_cast<DWORD>(create->style) & kButtonWrapperStyles) | WS_CHILD | BS_NOTIFY;
        control->m_hChild = CreateChildOver(hwnd, create, "BUTTON", style);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        if (answer < 0) return answer;
        control->SetOpenerCaption(control->m_pszDialogName ? control->m_pszDialogName : "");
        if (!control->m_pszDialogName || !*control->m_pszDialogName) {
          control->EnableBoth(false);
        } else if (control->IsAllowed()) {
          control->ShowBoth(true);
          control->EnableBoth(true);
        } else {
          control->EnableBoth(false);
          control->ShowBoth(false);
          // While this is set, Update takes its first branch and hides the button with its related
          // items, without looking at the conditional flag again.
          control->m_bHidden = 1;
        }
        // A nonzero last argument makes the button draw the Windows elevation shield; it changes
        // only the look, not what a push does.
        if (control->m_bShield && control->m_hChild) SendMessage(control->m_hChild, BCM_SETSHIELD, 0, 1);
        return answer;
      }
      case WM_COMMAND:
        if (control) {
          switch (HIWORD(wParam)) {
            case BN_CLICKED: control->OnPush(); break;
            case BN_SETFOCUS: control->m_bFocus = 1; break;
            case BN_KILLFOCUS: control->m_bFocus = 0; break;
            default: break;
          }
        }
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      case BM_SETSTATE:
        // A button on a sheet-item panel acts when it is pressed down.
        if (wParam && control && SDKIsWindowClass(GetParent(hwnd), "SDKDialogPanel")) control->OnPush();
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}
