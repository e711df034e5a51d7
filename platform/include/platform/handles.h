// The process-wide table of kernel objects behind HANDLE values.
// Every object kind (file, event, thread, mutex, find search...) derives from KernelObject;
// CloseHandle drops the table's reference, and an object lives on while a waiter still holds it.
#pragma once

#include <memory>

#include "platform/types.h"

namespace km::platform {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Short kind name for diagnostics ("file", "event", ...).
  virtual const char* Kind() const = 0;
};

// Sets ERROR_INVALID_HANDLE as the calling thread's last error.
void SetInvalidHandleError();

// Enters an object in the table and returns its new handle (never null or INVALID_HANDLE_VALUE).
HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);

// The object behind a handle, or null for an unknown or closed handle.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

// The object behind a handle when it is of kind T; otherwise null with ERROR_INVALID_HANDLE set.
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  auto obj = std::dynamic_pointer_cast<T>(LookupHandle(handle));
  if (!obj) SetInvalidHandleError();
  return obj;
}

// Removes a handle from the table; false for an unknown handle.
bool UnregisterHandle(HANDLE handle);

// Number of open handles (for leak checks in tests).
size_t OpenHandleCount();

}  // namespace km::platform

// Closes any kernel object handle. FALSE with ERROR_INVALID_HANDLE for an unknown handle.
BOOL CloseHandle(HANDLE hObject);
BOOL DuplicateHandle(HANDLE hSourceProcess, HANDLE hSource, HANDLE hTargetProcess, PHANDLE lpTarget,
                     DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions);
#define DUPLICATE_SAME_ACCESS 0x00000002
#define DUPLICATE_CLOSE_SOURCE 0x00000001
