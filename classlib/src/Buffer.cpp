/*
 * Keeps a growable block of bytes and, in CUIntBuffer, works on such a block as 32-bit elements.
 * In front of the data lie kOwnerBytes bytes holding the address of the CBuffer that owns the
 * block; Detach clears that word and Attach takes only a block whose word is null or already its
 * own. Append, Assign, Insert and LoadFromFile get their room from SetSize, which may move the
 * data, so pointers into the buffer do not outlive a growth. The kind kept with the block decides
 * how FreeMemory releases it.
 */
#include "classlib/Buffer.h"

#include <cstring>
#include <memory>
#include <new>

#include "classlib/ByteUtils.h"
#include "classlib/File.h"
#include "classlib/RetryRule.h"
#include "platform/clones.h"
#include "platform/memory.h"

namespace {

// Blocks from VirtualAlloc are rounded up to a multiple of this, 64 KB.
constexpr size_t kVirtualStep = 0x10000;

BYTE* BlockOf(BYTE* data) { return data - CBuffer::kOwnerBytes; }

// Copied as bytes, so the block needs no particular alignment. A null owner marks a block that is
// free to be attached.
void SetOwnerWord(BYTE* data, CBuffer* owner) { std::memcpy(BlockOf(data), &owner, sizeof owner); }

// A copy of bytes that lie inside the buffer's own block, so that growing it cannot pull the
// source away.
std::unique_ptr<BYTE[]> CopyIfInside(const CBuffer& buffer, const void*& bytes, DWORD count) {
  const BYTE* p = static_cast<const BYTE*>(bytes);
  const BYTE* data = buffer.GetData();
  // Bytes from elsewhere are left as they are and need no copy, so null is the usual answer here.
  if (!data || count == 0 || p < data || p >= data + buffer.GetCapacity()) return nullptr;
  std::unique_ptr<BYTE[]> copy(new (std::nothrow) BYTE[count]);
  if (copy) {
    std::memcpy(copy.get(), p, count);
    // The caller's pointer now leads to the copy, so the returned owner must live until the bytes
    // have been used.
    bytes = copy.get();
  }
  return copy;
}

}  // namespace

CBuffer::~CBuffer() { FreeMemory(); }

// The data pointer must not be null and must come from AllocateMemory, as the word in front of it
// is read unchecked.
CBuffer* CBuffer::GetOwner(const BYTE* data) {
  CBuffer* owner;
  std::memcpy(&owner, data - kOwnerBytes, sizeof owner);
  return owner;
}

// Leaves the members alone, so the caller can still copy from the old block. On failure capacity
// and kind stay unchanged too.
BYTE* CBuffer::AllocateMemory(DWORD size, DWORD& capacity, int& kind) {
  size_t blockSize = static_cast<size_t>(size) + kOwnerBytes;
  int blockKind = kHeap;
  if (blockSize > kHeapLimit) {
    // Rounds up to the next step: 0x12345 becomes 0x20000.
    blockSize = (blockSize + kVirtualStep - 1) / kVirtualStep * kVirtualStep;
    blockKind = kVirtual;
  }
  // The retry looks for null, hence the non-throwing new. The calling thread sleeps after each
  // failed attempt, so this can block for a while when memory is short.
  BYTE* block = RetryAllocation(
      GetRetryPolicy(),
      [&]() -> BYTE* {
        if (blockKind == kHeap) return new (std::nothrow) BYTE[blockSize];
        return static_cast<BYTE*>(
            VirtualAlloc(nullptr, blockSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
      },
      "retry CBuffer::AllocateMemory\r\n");
  if (!block) return nullptr;
  kind = blockKind;
  capacity = static_cast<DWORD>(blockSize - kOwnerBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu
                                                                      : blockSize - kOwnerBytes);
  BYTE* data = block + kOwnerBytes;
  SetOwnerWord(data, this);
  return data;
}

void CBuffer::FreeMemory() {
  if (m_pData) {
    // The release must match the allocation. VirtualFree with MEM_RELEASE wants the block's start
    // and a size of 0.
    if (m_nKind == kVirtual)
      VirtualFree(BlockOf(m_pData), 0, MEM_RELEASE);
    else
      delete[] BlockOf(m_pData);
  }
  // With everything reset, a second call, such as the destructor's, does nothing.
  m_pData = nullptr;
  m_dwSize = 0;
  m_dwCapacity = 0;
  m_nKind = kNone;
}

// Size 0 frees the block; any other size within the capacity only changes the stored size and
// keeps the block. Bytes gained by growing are not initialised.
bool CBuffer::SetSize(DWORD n) {
  if (n == 0) {
    FreeMemory();
    return true;
  }
  if (n <= m_dwCapacity) {
    m_dwSize = n;
    return true;
  }
  DWORD capacity = 0;
  int kind = kNone;
  BYTE* data = AllocateMemory(n, capacity, kind);
  if (!data) return false;
  // The new block is filled before the old one is freed, and a failed allocation has returned by
  // now with the old contents intact.
  if (m_dwSize) std::memcpy(data, m_pData, m_dwSize);
  FreeMemory();
  m_pData = data;
  m_dwSize = n;
  m_dwCapacity = n;  // the size asked for, not the rounded block
  m_nKind = kind;
  return true;
}

bool CBuffer::Append(const CBuffer& other) { return Append(other.m_pData, other.m_dwSize); }

bool CBuffer::Append(const void* bytes, DWORD count) {
  if (count == 0) return true;
  // Written as a subtraction so that the sum of the sizes cannot wrap past 32 bits.
  if (!bytes || count > 0xFFFFFFFFu - m_dwSize) return false;
  // When a buffer is appended to itself the source lies in the block that SetSize is about to
  // free.
  auto copy = CopyIfInside(*this, bytes, count);
  const DWORD old = m_dwSize;
  if (!SetSize(old + count)) return false;
  std::memcpy(m_pData + old, bytes, count);
  return true;
}

bool CBuffer::Assign(const CBuffer& other) {
  if (&other == this) return true;
  return Assign(other.m_pData, other.m_dwSize);
}

bool CBuffer::Assign(const void* bytes, DWORD count) {
  if (count && !bytes) return false;
  auto copy = CopyIfInside(*this, bytes, count);
  // A count of 0 ends in SetSize(0), which releases the memory.
  if (!SetSize(count)) return false;
  if (count) std::memmove(m_pData, bytes, count);
  return true;
}

bool CBuffer::Insert(DWORD position, const CBuffer& other) {
  return Insert(position, other.m_pData, other.m_dwSize);
}

bool CBuffer::Insert(DWORD position, const void* bytes, DWORD count) {
  // A position equal to the size is allowed and appends.
  if (position > m_dwSize) return false;
  if (count == 0) return true;
  if (!bytes || count > 0xFFFFFFFFu - m_dwSize) return false;
  auto copy = CopyIfInside(*this, bytes, count);
  const DWORD old = m_dwSize;
  if (!SetSize(old + count)) return false;
  // The tail moves up first, with memmove because the ranges can overlap. Putting xy at position 1
  // of ABCD moves BCD to 3 and gives AxyBCD.
  std::memmove(m_pData + position + count, m_pData + position, old - position);
  std::memcpy(m_pData + position, bytes, count);
  return true;
}

bool CBuffer::Remove(DWORD position, void* out, DWORD count) {
  if (position > m_dwSize) return false;
  // Cuts the count to what is there: 5 bytes at position 8 of 10 removes 2. Removing everything
  // keeps the block.
  if (count > m_dwSize - position) count = m_dwSize - position;
  if (count == 0) return true;
  if (out) std::memcpy(out, m_pData + position, count);
  std::memmove(m_pData + position, m_pData + position + count, m_dwSize - position - count);
  m_dwSize -= count;
  return true;
}

// Returns the new size; 0 stands for a failure as well as for an empty result.
DWORD CBuffer::operator+=(const CBuffer& other) { return Append(other) ? m_dwSize : 0; }

DWORD CBuffer::operator=(const CBuffer& other) { return Assign(other) ? m_dwSize : 0; }

CBuffer::State CBuffer::Detach() {
  State state{m_pData, m_dwSize, m_dwCapacity, m_nKind};
  // Without this Attach would refuse the block. From here on the returned state is the only hold
  // on the memory, and it must be attached somewhere to be freed.
  if (m_pData) SetOwnerWord(m_pData, nullptr);
  m_pData = nullptr;
  m_dwSize = 0;
  m_dwCapacity = 0;
  m_nKind = kNone;
  return state;
}

bool CBuffer::Attach(const State& state) {
  if (state.pData == m_pData && state.pData) return GetOwner(state.pData) == this;
  // A block that still has an owner is refused before this buffer's own memory is given up, so two
  // buffers never free the same block.
  if (state.pData && GetOwner(state.pData) != nullptr) return false;
  FreeMemory();
  m_pData = state.pData;
  m_dwSize = state.dwSize;
  m_dwCapacity = state.dwCapacity;
  m_nKind = state.pData ? state.nKind : kNone;
  if (m_pData) SetOwnerWord(m_pData, this);
  return true;
}

// Moves the block without copying it; the other buffer ends up empty and this one's former memory
// is freed.
bool CBuffer::Take(CBuffer& other) {
  if (&other == this) return true;
  return Attach(other.Detach());
}

void CBuffer::Fill(BYTE value) {
  if (m_pData && m_dwSize) std::memset(m_pData, value, m_dwSize);
}

void CBuffer::Invert() { InvertBytes(m_pData, m_dwSize); }

bool CBuffer::LoadFromFile(LPCSTR path) {
  CFile file;
  file.m_dwDesiredAccess = GENERIC_READ;
  file.m_dwCreationDisposition = OPEN_EXISTING;
  if (!file.Open(path)) return false;
  const DWORD size = file.GetSize();
  if (!SetSize(size)) return false;
  return size == 0 || file.Read(m_pData, size) == size;
}

bool CBuffer::SaveToFile(LPCSTR path) const {
  // An existing target is refused, never overwritten.
  if (!path || GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES) return false;
  CFile target(path);
  char folder[MAX_PATH];
  if (*target.GetFolder(folder, sizeof folder)) CreateDirectory(folder, nullptr);
  char temp[MAX_PATH];
  // With 0 as its number GetTempFileName creates the file itself, which is why it is opened with
  // TRUNCATE_EXISTING below. It lies in the target's folder, so the final name appears only once
  // all bytes are written.
  if (!GetTempFileName(folder, "CB", 0, temp)) return false;

  CFile file;
  file.m_dwCreationDisposition = TRUNCATE_EXISTING;
  DWORD written = 0;
  bool ok = file.Open(temp) != nullptr;
  if (ok && m_dwSize) {
    written = file.Write(m_pData, m_dwSize);
    ok = written == m_dwSize;
  }
  // Closed before the rename or the deletion, which an open handle could block.
  file.Close();
  if (!ok || !MoveFile(temp, path)) {
    DeleteFile(temp);
    return false;
  }
  return written > 0;
}

// ---- CUIntBuffer ----

bool CUIntBuffer::SetCount(DWORD n) {
  // Without this test 0x40000000 elements would wrap to 0 bytes, and SetSize would free the buffer
  // and report success.
  if (n > 0xFFFFFFFFu / 4) return false;
  return SetSize(n * 4);
}

void CUIntBuffer::Fill(DWORD value) {
  DWORD* p = GetData();
  for (DWORD i = 0; i < GetCount(); ++i) p[i] = value;
}

// The sum wraps modulo 2^32.
DWORD CUIntBuffer::Sum() const {
  const DWORD* p = GetData();
  DWORD sum = 0;
  for (DWORD i = 0; i < GetCount(); ++i) sum += p[i];
  return sum;
}

// The loops over elements are plain loops over distinct buffers, which the compiler vectorises
// (compiled for the processor's wider vectors too, picked when the library loads).
KM_CLONES("avx2", "default")
void CUIntBuffer::AddBytes(const BYTE* bytes, DWORD n) {
  // __restrict promises the compiler that the source does not overlap the elements, so bytes of
  // this same buffer must not be passed.
  DWORD* __restrict p = GetData();
  const BYTE* __restrict in = bytes;
  n = Cut(n);
  for (DWORD i = 0; i < n; ++i) p[i] += in[i];
}

void CUIntBuffer::Add(const CUIntBuffer& other) { Add(other.GetData(), other.GetCount()); }

void CUIntBuffer::Add(const DWORD* values, DWORD n) {
  DWORD* p = GetData();
  n = Cut(n);
  // No __restrict here: adding a buffer to itself is allowed and doubles each element.
  for (DWORD i = 0; i < n; ++i) p[i] += values[i];
}

KM_CLONES("avx2", "default")
void CUIntBuffer::SetFromBytes(const BYTE* bytes, DWORD n) {
  DWORD* __restrict p = GetData();
  const BYTE* __restrict in = bytes;
  n = Cut(n);
  for (DWORD i = 0; i < n; ++i) p[i] = in[i];
}

void CUIntBuffer::Copy(const CUIntBuffer& other) { Copy(other.GetData(), other.GetCount()); }

void CUIntBuffer::Copy(const DWORD* values, DWORD n) {
  n = Cut(n);
  if (n) std::memmove(GetData(), values, static_cast<size_t>(n) * 4);
}

KM_CLONES("avx2", "default")
void CUIntBuffer::ToBytes(BYTE* out, DWORD n) const {
  const DWORD* __restrict p = GetData();
  BYTE* __restrict to = out;
  n = Cut(n);
  // Keeps the low 8 bits only, without clamping: 300 becomes 44.
  for (DWORD i = 0; i < n; ++i) to[i] = static_cast<BYTE>(p[i]);
}

void CUIntBuffer::CopyTo(DWORD* out, DWORD n) const {
  n = Cut(n);
  if (n) std::memmove(out, GetData(), static_cast<size_t>(n) * 4);
}

void CUIntBuffer::CopyTo(CUIntBuffer& other) const { CopyTo(other.GetData(), other.GetCount()); }
