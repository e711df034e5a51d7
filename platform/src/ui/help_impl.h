// Private: what the window system's input and the default procedure ask of the help part
// (help.cpp).
#pragma once

#include "platform/messages.h"

namespace km::platform::ui {

// The caption's help button was pressed: the next left button press asks for help.
void EnterContextHelpMode();
// A press while the thread waits for the help button's click: WM_HELP to the window pressed in
// its place; true when the press was taken.
bool TakeContextHelpClick(const MSG& m);
// Appends "<command> <data> <file>" to a log of the temporary folder; false when it cannot.
bool RecordHelpRequest(const char* pszLogName, UINT command, unsigned long long data, const char* pszFile);

}  // namespace km::platform::ui
