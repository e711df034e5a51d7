// The process-wide table of kernel objects behind HANDLE values.
// Every object kind (file, event, thread, mutex, find search...) derives from KernelObject;
// CloseHandle drops the table's reference, and an object lives on while a waiter still holds it.
#pragma once

#include <memory>
#include <type_traits>
#include <typeinfo>

#include "platform/types.h"

namespace km::platform {

class Waitable;

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Short kind name for diagnostics ("file", "event", ...).
  virtual const char* Kind() const = 0;
  // The object as one the wait functions accept (sync.h), or null.
  virtual Waitable* AsWaitable() { return nullptr; }
};

// Sets ERROR_INVALID_HANDLE as the calling thread's last error.
void SetInvalidHandleError();

// Enters an object in the table and returns its new handle (never null or INVALID_HANDLE_VALUE).
HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);

// The object behind a handle, or null for an unknown or closed handle.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

// The object behind a handle when it is of kind T; otherwise null with ERROR_INVALID_HANDLE set.
// A final T is told by the object's exact type, without a search of its class hierarchy.
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  std::shared_ptr<T> typed;
  if constexpr (std::is_final_v<T>) {
    if (auto obj = LookupHandle(handle)) {
      const KernelObject& object = *obj;
      if (typeid(object) == typeid(T)) typed = std::static_pointer_cast<T>(std::move(obj));
    }
  } else {
    typed = std::dynamic_pointer_cast<T>(LookupHandle(handle));
  }
  if (!typed) SetInvalidHandleError();
  return typed;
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
