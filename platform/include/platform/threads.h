// Threads: creation, exit codes, ids, recorded priorities, thread-local storage and sleeping.
//
// A thread object is a waitable kernel object, signalled when its thread ends; it outlives the
// thread while a handle to it is open, so GetExitCodeThread works after the end. Thread ids are
// small 32-bit numbers, unique for the life of the process; every thread gets one on first use,
// also threads not started by CreateThread. Priorities are recorded, not applied to the host.
//
// The OS thread that ran a routine of CreateThread may run the routine of a later one: the routine
// still gets a new id, a new thread object, the creator's signal mask and floating-point
// environment, and the layer's state of a new thread (last error, TLS slots, message queue and
// windows, COM initialisation). Per-thread state of one's own that must not pass from one routine
// to the next can be kept with GetCurrentThreadId, which differs for each routine.
#pragma once

#include "platform/types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID lpThreadParameter);

#define CREATE_SUSPENDED 0x00000004u
#define STILL_ACTIVE 259u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu
#define TLS_MINIMUM_AVAILABLE 64

// Starts `lpStartAddress(lpParameter)` on a new thread (held before its first instruction while
// CREATE_SUSPENDED, until ResumeThread). Stack size 0 means the default.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId);
// Ends the calling thread with an exit code. On a thread made by CreateThread the stack is unwound
// (destructors run) back to the start routine.
[[noreturn]] void ExitThread(DWORD dwExitCode);
// STILL_ACTIVE while the thread runs, then its exit code.
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
// The previous suspend count, or (DWORD)-1 with ERROR_INVALID_HANDLE.
DWORD ResumeThread(HANDLE hThread);

DWORD GetCurrentThreadId();
// A pseudo handle meaning "the calling thread" (needs no CloseHandle).
HANDLE GetCurrentThread();
DWORD GetThreadId(HANDLE hThread);

// THREAD_PRIORITY_* values only (ERROR_INVALID_PARAMETER otherwise).
BOOL SetThreadPriority(HANDLE hThread, int nPriority);
// THREAD_PRIORITY_ERROR_RETURN for a bad handle.
int GetThreadPriority(HANDLE hThread);

// Thread-local storage: a slot index valid in every thread, each thread with its own value
// (initially null). TlsFree clears the slot in every thread.
DWORD TlsAlloc();
BOOL TlsFree(DWORD dwTlsIndex);
// Sets the last error to ERROR_SUCCESS, so that a null value can be told from a bad index.
LPVOID TlsGetValue(DWORD dwTlsIndex);
BOOL TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue);

// Sleep(0) gives the rest of the time slice to another ready thread.
void Sleep(DWORD dwMilliseconds);
BOOL SwitchToThread();
