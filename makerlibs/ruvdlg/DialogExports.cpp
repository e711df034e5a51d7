// The dialog library's export table; the gamma dialog's curve view is registered while the
// library is loaded.
#include "ColorConversion.h"
#include "ColorDialog.h"
#include "GammaDialog.h"
#include "platform/modules.h"

namespace {

BOOL AttachDialogLibrary(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  if (dwReason == DLL_PROCESS_ATTACH) km::ruvdlg::RegisterGammaCurveView(hInstance);
  if (dwReason == DLL_PROCESS_DETACH) km::ruvdlg::UnregisterGammaCurveView(hInstance);
  return TRUE;
}

}  // namespace

using km::platform::Export;
KM_MODULE_EXPORTS(&AttachDialogLibrary, nullptr, Export("ColorRGBtoHSV", &km::ruvdlg::ColorRGBtoHSV),
                  Export("ColorHSVtoRGB", &km::ruvdlg::ColorHSVtoRGB),
                  Export("ShowColorDialogA", &km::ruvdlg::ShowColorDialogA),
                  Export("ShowGammaDialogA", &km::ruvdlg::ShowGammaDialogA))
