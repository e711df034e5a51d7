// Attach and detach, and sending a message into the host's driver chain.
#include <atomic>
#include <cstring>

#include "runtime/hostobjects.h"
#include "runtime/vn1.h"

namespace km::runtime {
namespace {

// Counts attachments in one shared atomic, and forwards a message through the function handle held
// in the first four bytes of a context block.
std::atomic<int>& Attached() {
  static std::atomic<int> count{0};
  return count;
}

}  // namespace

int32_t Attach() {
  ++Attached();
  return 0;
}

int32_t Detach() {
  int n = Attached().load();
  // A failed exchange reloads n, so the test for zero runs again and racing detaches cannot take
  // the count below 0.
  while (n > 0 && !Attached().compare_exchange_weak(n, n - 1)) {
  }
  return n > 0 ? 0 : kErrParam;
}

int AttachCount() { return Attached().load(); }

int32_t ChainSend(uintptr_t ownHandle, WORD code, uintptr_t param1, uintptr_t param2) {
  if (ownHandle > UINT32_MAX) return kErrParam;
  const void* block =
      ResolveHostObject(static_cast<uint32_t>(ownHandle), HostObjectKind::ContextBlock);
  if (!block) return kErrParam;
  uint8_t word[4];
  std::memcpy(word, block, sizeof(word));
  // The handle is stored low byte first: bytes 01 00 00 48 give 0x48000001. A zero word names no
  // function, and the send then succeeds with 0.
  uint32_t function = uint32_t{word[0]} | uint32_t{word[1]} << 8 | uint32_t{word[2]} << 16 |
                      uint32_t{word[3]} << 24;
  if (function == 0) return 0;
  auto proc = ResolveHostFunction<int32_t(uintptr_t, uint32_t, uintptr_t, uintptr_t)>(
      function, HostObjectKind::MessageFunction);
  if (!proc) return kErrParam;
  return proc(ownHandle, code, param1, param2);
}

}  // namespace km::runtime
