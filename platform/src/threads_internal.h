// Private: what the layer keeps per thread, put back when a thread is reused.
//
// An OS thread that ran a routine of CreateThread's parks and may run the routine of a later
// CreateThread. In between, each kind of state the layer keeps for a thread goes back to how a
// new thread finds it, in the order below (the queue first: destroying the thread's windows runs
// their window procedures, which may still use the rest).
#pragma once

#include "platform/types.h"

namespace km::platform::internal {

// msgqueue.cpp: the thread's windows destroyed and its queue abandoned, as at a thread's end; the
// last message taken forgotten.
void EndThreadQueue();
// threads_tls.cpp: every TLS slot empty.
void ForgetThreadTlsValues();
// com.cpp: COM not initialised.
void ForgetThreadComInitialisation();
// ui/help.cpp: not waiting for the help button's click.
void LeaveThreadContextHelpMode();
// ui/commdlg_open.cpp: no common dialog error.
void ForgetThreadCommDlgError();
// lasterror.cpp: ERROR_SUCCESS.
void ForgetThreadLastError();

// threads.cpp: the process is ending and gives its libraries their unload notices (modules.cpp).
// The exiting thread's own state is gone by then: a thread that gets its id now gets no state
// (none could be put back).
void NoteProcessEnding();

}  // namespace km::platform::internal
