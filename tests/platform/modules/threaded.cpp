// A module whose export starts a thread on a routine of the module's own: the thread tests free
// the module once the routine has ended and the thread that ran it waits for other work.
#include <cstdint>

#include "platform/modules.h"
#include "platform/threads.h"

namespace {

DWORD Routine(LPVOID parameter) { return 17 + static_cast<DWORD>(reinterpret_cast<uintptr_t>(parameter)); }

HANDLE StartRoutine(DWORD add) {
  return CreateThread(nullptr, 0, Routine, reinterpret_cast<LPVOID>(static_cast<uintptr_t>(add)), 0, nullptr);
}

}  // namespace

KM_MODULE_EXPORTS(nullptr, nullptr, km::platform::Export("StartRoutine", &StartRoutine))
