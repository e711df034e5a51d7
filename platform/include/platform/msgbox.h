// Message boxes, headless.
//
// MessageBox never blocks and never draws by itself: every box is entered in a journal that tests
// read, handed to a trace hook the kit's trace can install, and answered by the presenter. The
// default presenter asks the policy; the default policy answers the box's default button
// (MB_DEFBUTTON1..4 of its button set). The window system may replace the presenter to show the
// box as a real window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

// Button sets.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_CANCELTRYCONTINUE 0x00000006u
#define MB_TYPEMASK 0x0000000Fu
// Icons.
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0u
// Default button.
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFBUTTON4 0x00000300u
#define MB_DEFMASK 0x00000F00u
// Modality and placement (recorded, no effect here).
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_HELP 0x00004000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

// Answers.
#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#ifndef IDABORT
#define IDABORT 3
#endif
#ifndef IDRETRY
#define IDRETRY 4
#endif
#ifndef IDIGNORE
#define IDIGNORE 5
#endif
#ifndef IDYES
#define IDYES 6
#endif
#ifndef IDNO
#define IDNO 7
#endif
#ifndef IDTRYAGAIN
#define IDTRYAGAIN 10
#endif
#ifndef IDCONTINUE
#define IDCONTINUE 11
#endif

namespace km::platform {

struct MessageBoxRecord {
  HWND owner = nullptr;
  std::string caption;
  std::string text;
  UINT type = 0;
  int answer = 0;  // set once the box is answered
};

// The buttons of a box's set, in order, and its default answer.
std::vector<int> MessageBoxButtons(UINT type);
int MessageBoxDefaultAnswer(UINT type);

// The policy answers a box; null restores the default (the default button). An answer that is
// not one of the box's buttons is replaced by the default button.
using MessageBoxPolicy = std::function<int(const MessageBoxRecord& box)>;
void SetMessageBoxPolicy(MessageBoxPolicy policy);

// The presenter shows a box and answers it; null restores the default, which asks the policy.
using MessageBoxPresenter = std::function<int(const MessageBoxRecord& box)>;
void SetMessageBoxPresenter(MessageBoxPresenter presenter);

// Called with every box as it is answered (for the trace); null removes the hook.
using MessageBoxTraceHook = std::function<void(const MessageBoxRecord& box)>;
void SetMessageBoxTraceHook(MessageBoxTraceHook hook);

// The number of MessageBeep calls so far.
size_t MessageBeepCount();

// The boxes shown so far (the most recent 1000), oldest first.
std::vector<MessageBoxRecord> MessageBoxJournal();
void ClearMessageBoxJournal();

}  // namespace km::platform

// A null caption reads "Error", as on Windows.
int MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
BOOL MessageBeep(UINT uType);
