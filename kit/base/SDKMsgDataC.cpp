// Data messages and their shared blocks.
#include "kit/base/SDKMsgDataC.h"

#include <cstring>
#include <new>

#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "platform/memory.h"

// ---- Shared blocks ----

SharedBuffer* SharedBuffer::Create(uint32_t dwSize) {
  // A size of 0 still allocates one byte, while the block records 0 as its size.
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[dwSize ? dwSize : 1]);
  if (!data) return nullptr;
  // If the block object itself can't be allocated, the unique_ptr frees the bytes and the caller
  // gets null, as above.
  return new (std::nothrow) SharedBuffer(std::move(data), dwSize);
}

void SharedBuffer::Release() {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
  // The acquire-release order makes the other holders' writes visible before the delete.
  if (m_lRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// ---- Data messages ----

SDKMsgDataBaseC::SDKMsgDataBaseC(int32_t lValue, uint8_t* pInline, uint32_t dwInline)
    : m_dwSize(dwInline), m_lValue(lValue), m_pInline(pInline), m_dwInline(dwInline) {}

SDKMsgDataBaseC::SDKMsgDataBaseC(int32_t lValue, uint8_t* pInline, uint32_t dwInline, SharedBuffer* pShared,
                                 int32_t lOffset, uint32_t dwSize)
    : m_dwSize(dwSize), m_lValue(lValue), m_lOffset(lOffset), m_pInline(pInline), m_dwInline(dwInline) {
  if (pShared) {
    // The offset is checked first so that the subtraction can't wrap. With a block of 0x2000 bytes
    // and offset 0x1800, a size of 0x800 fits and 0x801 throws.
    if (lOffset < 0 || lOffset > static_cast<int64_t>(pShared->Size()) ||
        dwSize > pShared->Size() - static_cast<uint32_t>(lOffset))
      throw ZON_ERR_PARAM;
    // Taken only after the checks, because a constructor that throws never runs its destructor and
    // the reference would leak.
    pShared->AddRef();
    m_pShared = pShared;
  } else {
    if (dwSize > dwInline) throw ZON_ERR_PARAM;
    m_lOffset = 0;
  }
}

SDKMsgDataBaseC::~SDKMsgDataBaseC() {
  if (!IsReleased()) Release();
}

uint32_t SDKMsgDataBaseC::GetCapacity() const {
  if (IsReleased()) return 0;
  if (!m_pShared) return m_dwInline;
  // Counts from the offset, so a 0x2000 byte block at offset 0x800 leaves 0x1800.
  return m_pShared->Size() - static_cast<uint32_t>(m_lOffset);
}

void SDKMsgDataBaseC::SetSize(uint32_t dwSize) {
  CheckNotReleased("using freed buffer");
  if (dwSize > GetCapacity()) throw ZON_ERR_PARAM;
  m_dwSize = dwSize;
}

void SDKMsgDataBaseC::CheckNotReleased(const char* pszWhat) const {
  if (!IsReleased()) return;
  SDKPrint(SDK_TRACE_UNKNOWN, "SDKMsgDataC: bad; %s\n", pszWhat);
  throw ZON_ERR_SOFTWARE;
}

uint8_t* SDKMsgDataBaseC::GetPtr() {
  CheckNotReleased("using freed buffer");
  return m_pShared ? m_pShared->Data() + m_lOffset : m_pInline;
}

const uint8_t* SDKMsgDataBaseC::GetPtr() const { return const_cast<SDKMsgDataBaseC*>(this)->GetPtr(); }

int32_t SDKMsgDataBaseC::Release() {
  if (IsReleased()) {
    SDKPrint(SDK_TRACE_UNKNOWN, "SDKMsgDataC: bad; freeing buffer twice\n");
    return ZON_ERR_SOFTWARE;
  }
  if (m_pShared) {
    m_pShared->Release();
    m_pShared = nullptr;
  }
  // The negative offset stays behind as the mark of a released message, since an inline message
  // has no shared pointer to tell it by.
  m_lOffset = -1;
  return 0;
}

template <uint32_t N>
SDKMsgC* SDKMsgDataC<N>::Clone() const {
  CheckNotReleased("using freed buffer");
  auto* copy = new (std::nothrow) SDKMsgDataC<N>(m_lValue);
  if (!copy) throw ZON_ERR_NOMEM;
  if (m_pShared) {
    // A clone shares the block instead of copying it, so bytes written through one message show in
    // the other. Inline bytes are copied below.
    m_pShared->AddRef();
    copy->m_pShared = m_pShared;
  }
  copy->m_lOffset = m_lOffset;
  copy->m_dwSize = m_dwSize;
  // Copies the whole inline buffer, one byte beyond N included, whatever the current size is.
  std::memcpy(copy->m_Buffer, m_Buffer, N + 1);
  return copy;
}

template <uint32_t N>
void* SDKMsgDataC<N>::operator new(size_t size) {
  void* p = operator new(size, std::nothrow);
  if (!p) throw std::bad_alloc();
  return p;
}

template <uint32_t N>
void* SDKMsgDataC<N>::operator new(size_t size, const std::nothrow_t&) noexcept {
  return km::platform::AllocateRecycledBlock(size);
}

template <uint32_t N>
void SDKMsgDataC<N>::operator delete(void* p) noexcept {
  km::platform::FreeRecycledBlock(p, sizeof(SDKMsgDataC<N>));
}

template <uint32_t N>
void SDKMsgDataC<N>::operator delete(void* p, const std::nothrow_t&) noexcept {
  // Called by the language when a constructor throws inside a nothrow new, for example on a bad
  // offset.
  km::platform::FreeRecycledBlock(p, sizeof(SDKMsgDataC<N>));
}

namespace {

template <uint32_t N>
SDKMsgDataBaseC* NewInline(uint32_t dwSize) {
  auto* msg = new (std::nothrow) SDKMsgDataC<N>();
  if (!msg) throw ZON_ERR_NOMEM;
  msg->SetSize(dwSize);
  return msg;
}

}  // namespace

// Picks the smallest inline size that fits: 0x1800 bytes go into the 0x2000 message, while 0x1000F
// bytes exceed them all and get a shared block.
SDKMsgDataBaseC* SDKNewDataMessage(uint32_t dwSize) {
  if (dwSize <= 0x1000) return NewInline<0x1000>(dwSize);
  if (dwSize <= 0x2000) return NewInline<0x2000>(dwSize);
  if (dwSize <= 0x10000) return NewInline<0x10000>(dwSize);
  if (dwSize <= 0x1000E) return NewInline<0x1000E>(dwSize);
  SharedBuffer* block = SharedBuffer::Create(dwSize);
  if (!block) throw ZON_ERR_NOMEM;
  auto* msg = new (std::nothrow) SDKMsgDataC<0x1000>(0, block, 0, dwSize);
  block->Release();  // the message holds its own reference
  // If the message could not be made, the Release above has already dropped the block's last
  // reference.
  if (!msg) throw ZON_ERR_NOMEM;
  return msg;
}

template class SDKMsgDataC<0x1000>;
template class SDKMsgDataC<0x2000>;
template class SDKMsgDataC<0x10000>;
template class SDKMsgDataC<0x1000E>;
template class SDKMsgDataC<0x100000>;
