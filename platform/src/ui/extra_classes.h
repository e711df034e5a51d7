// Private: the window classes beside the standard controls: the rich-edit box of "riched32.dll"
// and the plain child classes of the maker's dialogs.
#pragma once

#include "platform/modules.h"
#include "platform/ui/window.h"

namespace km::platform::ui {

struct WindowManager;

// "RICHEDIT": a multi-line, read-only text box (the edit box's text and scrolling, on the
// window colour). The class exists from the start, as the common controls' do.
void RegisterRichEditClass(WindowManager& m);
LRESULT RichEditProc(HWND h, UINT msg, WPARAM w, LPARAM l);
bool IsRichEditWindow(HWND h);
// The export table of the system's "riched32.dll" (none; its version record).
const ModuleExports* RichEditExports();

// "RuvImprinterSettingClass" (an imprint preview), "RuvImprinterStatusClass" (a status picture),
// "RuvBitmapButtonClass" (a picture button that reports BN_CLICKED) and
// "RuvProgressAnimationClass" (a progress bar of moving blocks).
void RegisterPlainChildClasses(WindowManager& m);

}  // namespace km::platform::ui
