// Limits shared by the memory sources.
#pragma once

#include <cstddef>

namespace km::platform::internal {

// Larger requests fail with ERROR_NOT_ENOUGH_MEMORY before reaching the allocator (1 TB: far beyond
// any block the calling code asks for, and below what the host allocator refuses outright).
constexpr size_t kMaxAllocation = size_t{1} << 40;

// Unmaps the released virtual memory regions kept for reuse.
void TrimVirtualRegions();

}  // namespace km::platform::internal
