// The window classes of the kit's controls, registered while kit dialogs are open, and the
// common-controls library the controls use meanwhile.
#include "kit/controls/SDKCheckBoxC.h"
#include "kit/controls/SDKCheckListC.h"
#include "kit/controls/SDKComboBoxC.h"
#include "kit/controls/SDKCommonControlsC.h"
#include "kit/controls/SDKCustomColorC.h"
#include "kit/controls/SDKEditC.h"
#include "kit/controls/SDKHScrollC.h"
#include "kit/controls/SDKHSliderC.h"
#include "kit/controls/SDKHotLinkC.h"
#include "kit/controls/SDKIconC.h"
#include "kit/controls/SDKImageC.h"
#include "kit/controls/SDKImageListC.h"
#include "kit/controls/SDKListBoxC.h"
#include "kit/controls/SDKPreviewButtonC.h"
#include "kit/controls/SDKPushButtonC.h"
#include "kit/controls/SDKPushDlgC.h"
#include "kit/controls/SDKPushFuncC.h"
#include "kit/controls/SDKPushPropertiesC.h"
#include "kit/controls/SDKRadioC.h"
#include "kit/controls/SDKStaticC.h"
#include "kit/controls/SDKTimerC.h"
#include "kit/controls/SDKStaticPushFuncC.h"
#include "kit/controls/SDKVScrollC.h"
#include "kit/controls/ZonAnimateCtrl.h"
#include "kit/dialogs/SDKDialogTypes.h"
#include "kit/dialogs/SDKPropertySheet.h"
#include "kit/preview/SDKPreviewC.h"
#include "kit/preview/SDKUpdateC.h"

namespace {

// In the order of registration; they are unregistered in the reverse order.
const SDKControlClassEntry kKitControlClasses[] = {
    {"SDKCheckBox", &SDKCheckBoxC::Register, &SDKCheckBoxC::Unregister},
    {"SDKComboBox", &SDKComboBoxC::Register, &SDKComboBoxC::Unregister},
    {"SDKEdit", &SDKEditC::Register, &SDKEditC::Unregister},  // with "SDKEditSlider"
    {"SDKHScroll", &SDKHScrollC::Register, &SDKHScrollC::Unregister},
    {"SDKPreview", &SDKPreviewC::Register, &SDKPreviewC::Unregister},  // with "SDKPrevImg" and "SDKRuler"
    {"SDKUpdate", &SDKUpdateC::Register, &SDKUpdateC::Unregister},     // with "SDKUpdateImg"
    {"SDKPushButton", &SDKPushButtonC::Register, &SDKPushButtonC::Unregister},
    {"SDKPushDlg", &SDKPushDlgC::Register, &SDKPushDlgC::Unregister},
    {"SDKPushProperties", &SDKPushPropertiesC::Register, &SDKPushPropertiesC::Unregister},
    {"SDKPushFunc", &SDKPushFuncC::Register, &SDKPushFuncC::Unregister},
    {"SDKRadio", &SDKRadioC::Register, &SDKRadioC::Unregister},
    {"SDKStatic", &SDKStaticC::Register, &SDKStaticC::Unregister},
    {"SDKVScroll", &SDKVScrollC::Register, &SDKVScrollC::Unregister},
    {"SDKTimer", &SDKTimerC::Register, &SDKTimerC::Unregister},
    {"SDKPreviewButton", &SDKPreviewButtonC::Register, &SDKPreviewButtonC::Unregister},
    {"SDKIcon", &SDKIconC::Register, &SDKIconC::Unregister},
    {"SDKAnimate", &SDKAnimateC::Register, &SDKAnimateC::Unregister},
    {"SDKHSlider", &SDKHSliderC::Register, &SDKHSliderC::Unregister},
    {"SDKListBox", &SDKListBoxC::Register, &SDKListBoxC::Unregister},
    {"SDKHotLink", &SDKHotLinkC::Register, &SDKHotLinkC::Unregister},
    {"SDKCheckList", &SDKCheckListC::Register, &SDKCheckListC::Unregister},
    {"SDKOwnerDraw", &SDKImageC::Register, &SDKImageC::Unregister},
    {"SDKImageList", &SDKImageListC::Register, &SDKImageListC::Unregister},
    {"SDKDialogPanel", &SDKDialogPanelC::Register, &SDKDialogPanelC::Unregister},
    {"SDKStaticPushFunc", &SDKStaticPushFuncC::Register, &SDKStaticPushFuncC::Unregister},
    {"SDKCustomColor", &SDKCustomColorC::Register, &SDKCustomColorC::Unregister},
};

}  // namespace

// Hands out a view of the static table above, which lasts as long as the module. A caller can pass
// it straight to SDKControlClassesC, which keeps the span and not a copy: whatever array is given
// there must outlive the object, since the destructor reads it again.
std::span<const SDKControlClassEntry> SDKKitControlClasses() { return kKitControlClasses; }

// The animation display class ("ZonAnimateCtrlNew") is registered once the controls' classes are,
// and unregistered after them, as the dialogs that hold this object register it beside it.
SDKControlClassesC::SDKControlClassesC(std::span<const SDKControlClassEntry> classes) : m_Classes(classes) {
  // Counts the entries whose registration has finished. It lives outside the try block because the
  // handler needs it to know how far the loop came.
  size_t made = 0;
  try {
    // The count goes up only after Register has returned. If the third entry throws, made is still
    // 2, so the handler unregisters entries 1 and 0 and leaves the failed one alone.
    for (; made < m_Classes.size(); ++made) m_Classes[made].pfnRegister();
  } catch (...) {
    while (made > 0) m_Classes[--made].pfnUnregister();
    // The caller must see the failure. The destructor does not run for an object whose constructor
    // threw, which is why the handler undoes the registrations itself.
    throw;
  }
  // Reached only when the whole table is registered.
  RegisterAnimateClass();
  // Held as a member, so it goes away after the destructor's body has run; the common controls
  // thus stay available until the classes that use them are unregistered.
  m_pCommonControls = std::make_unique<SDKCommonControlsC>();
}

SDKControlClassesC::~SDKControlClassesC() {
  // The index runs from size down to 1 and is used minus one, because an unsigned counter that
  // tested for zero or more would never end. An empty span skips the loop.
  for (size_t i = m_Classes.size(); i > 0; --i) m_Classes[i - 1].pfnUnregister();
  UnregisterAnimateClass();
}
