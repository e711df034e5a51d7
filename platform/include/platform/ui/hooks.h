// Thread message hooks of the "get message" kind: a hook procedure sees every message the
// thread's GetMessage or PeekMessage takes (wParam PM_REMOVE or PM_NOREMOVE, lParam the MSG,
// which it may change) before the caller does. Hooks of a thread form a chain, the newest first;
// a procedure passes the message on with CallNextHookEx.
#pragma once

#include "platform/types.h"

struct HHOOK__;
using HHOOK = HHOOK__*;
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

#define WH_GETMESSAGE 3
#define HC_ACTION 0

// Only WH_GETMESSAGE, for the calling thread (dwThreadId 0 or its own id); null with
// ERROR_INVALID_PARAMETER otherwise.
HHOOK SetWindowsHookEx(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
// The next hook's answer, 0 at the end of the chain.
LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);
BOOL UnhookWindowsHookEx(HHOOK hhk);

namespace km::platform::ui {
// Number of hooks installed in the process (tests).
size_t HookCount();
}  // namespace km::platform::ui
