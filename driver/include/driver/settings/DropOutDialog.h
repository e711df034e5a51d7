// The drop-out colour dialog of the maker's dialog library, as the driver opens it: from the
// colour-effect setting (ColorEffect), from the dialogs' custom-colour buttons (the push
// functions SDKCustomDropoutFrontFunc and SDKCustomDropoutBackFunc) and for the host through
// CustomDialog (0x75B), whose value is a request record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "platform/types.h"

class SDKDriverBaseC;

namespace km::driver {

// The colour dialog's library or its ShowColorDialogA is missing.
inline constexpr int32_t kErrColorDialogLibrary = -4594;
// The least time between two colour dialogs (milliseconds).
inline constexpr DWORD kColorDialogInterval = 1000;
// The dialog number whose help topic the colour dialog's Help shows.
inline constexpr int32_t kColorDialogHelpId = 25;

// Splits "face name/point size" at its last slash: the face into name, the size as the answer
// (0 when there is no number after it). Without a slash answers 0 and leaves name as it was.
int32_t SplitNameAndNumber(const char* pszText, std::string& name);

// The custom-colour buttons' push functions: the dialog for window 1 (the front) or -1 (the
// back); the dialog's result, ZON_ERR_SOFTWARE for a driver of another kind. The second
// argument is not read.
int32_t SDKCustomDropoutFrontFunc(SDKDriverBaseC* pDriver, HWND hOwner);
int32_t SDKCustomDropoutBackFunc(SDKDriverBaseC* pDriver, HWND hOwner);

}  // namespace km::driver

// The host's request of the colour dialog. The host registers it with the runtime
// (HostObjectKind::Record) and sets CustomDialog to the handle. In memory the window and the
// caption are pointer-sized; the fields keep the host record's order:
//   dwSize      u32      20, the host record's size; any other value is refused
//   hwndOwner   window   owner of the dialog (the active window when it is no window)
//   pszCaption  text     caption of the dialog, null for the dialog's own
//   dwKind      u32      1, the drop-out colour; any other kind is refused
//   dwReserved  u32      not read
struct CustomDialogRequest {
  uint32_t dwSize;
  HWND hwndOwner;
  const char* pszCaption;
  uint32_t dwKind;
  uint32_t dwReserved;
};
inline constexpr uint32_t kCustomDialogRequestSize = 20;
inline constexpr uint32_t kCustomDialogDropOutColour = 1;
// The longest caption taken from a request; a longer one is cut.
inline constexpr size_t kCustomDialogCaptionMax = 1024;

class CustomDialogC : public PelmoTagC<SDKTagLongC, TagMember::CustomDialog> {
 public:
  // Any value.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The result of the last request: 0, ZON_ERR_SCANPARAM (-4408) for a request the driver cannot
  // use, or the dialog's result.
  int32_t GetLong(int32_t) override { return m_lResult; }
  // The value is the handle of a registered CustomDialogRequest: 0 gives the result 0; an unknown
  // handle, a wrong size or kind give the result -4408 and nothing else (the set succeeds).
  // A drop-out colour request opens the dialog, while DropOutRGB is available, with the present
  // DropOutRGB and DropOutRange, which then take the chosen values in every window.
  void SetLong(int32_t index, int32_t lValue) override;

 private:
  int32_t m_lResult = 0;
};

using CustomDialogDrvC = PelmoTagDrvC<CustomDialogC>;
