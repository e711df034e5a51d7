// The settings dialog component: a step's own settings in a dialog of the server. A bar-code
// step shows the codes it reads; any other step its settings text. The step keeps what the user
// confirms; with the dialog's flag set the bar-code page also shows the settings text.
#include <string>

#include "ComObject.h"
#include "IPSteps.h"
#include "platform/interfaces/ipcomponents.h"
#include "platform/msgbox.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

namespace km::ipcom {

// Shows a modal dialog for one step and writes the confirmed values straight into that step's
// settings. ShowSettings finds the step's core, picks the template by the kind of step and passes
// core and flag to the dialog procedure, which fills the controls at the start and reads them back
// on OK. The procedure's end value, 1 for OK and 0 for Cancel, becomes the caller's result.
HINSTANCE ServerInstance();

namespace {

namespace ip = km::ipcomp;

// kIdCode39 and kIdSettings share 101 because they belong to two different templates; the branch
// on IsBarcode decides which control the number means.
constexpr int kIdCode39 = 101, kIdCode128 = 102, kIdText = 103, kIdSettings = 101;

struct SettingsShowing {
  CStepCore* core;
  SHORT flag;
};

INT_PTR SettingsDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* showing = reinterpret_cast<SettingsShowing*>(GetWindowLongPtr(hwnd, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      showing = reinterpret_cast<SettingsShowing*>(lParam);
      // Later messages find the pointer here; until it is stored the slot reads as null, which the
      // test of showing on IDOK covers.
      SetWindowLongPtr(hwnd, DWLP_USER, lParam);
      CIPSettings& settings = showing->core->Settings();
      if (showing->core->IsBarcode()) {
        const int32_t mask = settings.Get("CodeTypes");
        CheckDlgButton(hwnd, kIdCode39, (mask & ip::kCodeTypeCode39) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(hwnd, kIdCode128, (mask & ip::kCodeTypeCode128) ? BST_CHECKED : BST_UNCHECKED);
        // On the bar-code page this text is for display: OK reads the two boxes and not this
        // control.
        if (showing->flag) SetDlgItemText(hwnd, kIdText, settings.Text().c_str());
        else ShowWindow(GetDlgItem(hwnd, kIdText), SW_HIDE);
      } else {
        SetWindowText(hwnd, (std::string(showing->core->Name()) + " Settings").c_str());
        SetDlgItemText(hwnd, kIdSettings, settings.Text().c_str());
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK && showing) {
        CIPSettings& settings = showing->core->Settings();
        if (showing->core->IsBarcode()) {
          // Clears just the two bits the page has boxes for, so other bits set in CodeTypes
          // survive an OK.
          int32_t mask = settings.Get("CodeTypes") & ~(ip::kCodeTypeCode39 | ip::kCodeTypeCode128);
          if (IsDlgButtonChecked(hwnd, kIdCode39) == BST_CHECKED) mask |= ip::kCodeTypeCode39;
          if (IsDlgButtonChecked(hwnd, kIdCode128) == BST_CHECKED) mask |= ip::kCodeTypeCode128;
          settings.Set("CodeTypes", mask);
        } else {
          char text[1024] = "";
          GetDlgItemText(hwnd, kIdSettings, text, sizeof text);
          if (!settings.Parse(text)) {
            MessageBeep(MB_ICONEXCLAMATION);
            SetFocus(GetDlgItem(hwnd, kIdSettings));
            return TRUE;  // the dialog stays for a text it can use
          }
        }
        EndDialog(hwnd, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(hwnd, 0);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

class CSettingsDialog final : public CDispatchImpl<ip::IIPSettingsDialog> {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return Answer(riid, ppv, {&ip::IID_IIPSettingsDialog});
  }
  HRESULT SetOwner(ULONG_PTR owner) override {
    m_owner = reinterpret_cast<HWND>(owner);
    return S_OK;
  }
  HRESULT ShowSettings(IUnknown* step, SHORT flag, LONG* pResult) override {
    if (pResult) *pResult = 0;
    CStepCore* core = CoreOf(step);
    if (!core) return step ? E_NOINTERFACE : E_POINTER;
    // Lives on this stack frame, which is long enough because DialogBoxParam returns only after
    // the dialog has ended.
    SettingsShowing showing{core, flag};
    const INT_PTR end = DialogBoxParam(ServerInstance(), core->IsBarcode() ? "IPBARCODESETTINGS" : "IPSTEPSETTINGS",
                                       m_owner ? m_owner : GetActiveWindow(), SettingsDialogProc,
                                       reinterpret_cast<LPARAM>(&showing));
    // DialogBoxParam gives -1 when the dialog cannot be created; *pResult then stays 0, as after
    // Cancel.
    if (end < 0) return E_FAIL;
    if (pResult) *pResult = static_cast<LONG>(end);
    return S_OK;
  }

 private:
  HWND m_owner = nullptr;
};

}  // namespace

IUnknown* NewSettingsDialog() { return static_cast<ip::IIPSettingsDialog*>(new CSettingsDialog); }

}  // namespace km::ipcom
