// Host objects behind 32-bit handles.
//
// The host interface passes callbacks and records in 32-bit values. On this build an address does
// not fit, so whoever hands such an object across registers it here and passes the handle; the
// receiver resolves the handle for the kind it expects. An unknown handle, or one of another
// kind, resolves to null: the caller refuses it (ZON_ERR_PARAM). Nothing probes memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace km::runtime {

enum class HostObjectKind : uint32_t {
  MessageFunction = 1,  // ZonMessageProc: a host or chain message function
  YieldCallback,        // YieldProc
  PaintCallback,
  PreviewCallback,
  DialogCallback,  // custom dialog and batch-separation dialog callbacks
  ContextBlock,    // a driver instance's context block
  ChainElement,    // an element of the host's driver chain
  Record,          // a request record handed over by address
  Other,
  Text,            // a zero-terminated text (the tag a check list's entry names)
};

// A handle (never 0) for the object; the same object and kind give the same handle again.
// 0 for a null object.
uint32_t RegisterHostObject(void* object, HostObjectKind kind);
// The object, or null for 0, an unknown handle or a handle of another kind.
void* ResolveHostObject(uint32_t handle, HostObjectKind kind);
// false for an unknown handle.
bool UnregisterHostObject(uint32_t handle);
// Number of registered objects (for leak checks in tests).
size_t HostObjectCount();

template <class F>
uint32_t RegisterHostFunction(F* function, HostObjectKind kind) {
  return RegisterHostObject(reinterpret_cast<void*>(function), kind);
}
template <class F>
F* ResolveHostFunction(uint32_t handle, HostObjectKind kind) {
  return reinterpret_cast<F*>(ResolveHostObject(handle, kind));
}

}  // namespace km::runtime
