// Data messages: a block of image data in the page stream.
//
// A data message holds its bytes in its own inline buffer (SDKMsgDataC<N>, N + 1 bytes), or
// refers by offset to a SharedBuffer that several messages share without copying. A message
// built with its own buffer starts with size N; its producer sets the size of what it wrote.
//
// Release drops the message's hold on its data. A released message has no data any more: using
// it (GetPtr, Clone) or releasing it again is a fault of the caller, reported as ZON_ERR_SOFTWARE
// with a trace line. Deleting a message releases it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

#include "kit/base/SDKMsgC.h"

// A reference-counted block of data. The count changes atomically, so messages sharing a block
// may be released on different threads; the last Release deletes the block.
class SharedBuffer {
 public:
  // A block of dwSize bytes with one reference; null when there is no memory.
  static SharedBuffer* Create(uint32_t dwSize);
  SharedBuffer(const SharedBuffer&) = delete;
  SharedBuffer& operator=(const SharedBuffer&) = delete;

  void AddRef() { m_lRefs.fetch_add(1, std::memory_order_relaxed); }
  void Release();
  uint8_t* Data() { return m_pData.get(); }
  uint32_t Size() const { return m_dwSize; }
  int32_t RefCount() const { return m_lRefs.load(); }

 private:
  SharedBuffer(std::unique_ptr<uint8_t[]> pData, uint32_t dwSize) : m_pData(std::move(pData)), m_dwSize(dwSize) {}
  ~SharedBuffer() = default;

  std::atomic<int32_t> m_lRefs{1};
  std::unique_ptr<uint8_t[]> m_pData;
  uint32_t m_dwSize;
};

// The data message's fields and operations; SDKMsgDataC<N> adds the inline buffer.
class SDKMsgDataBaseC : public SDKMsgC {
 public:
  ~SDKMsgDataBaseC() override;
  int32_t GetType() const override { return SDK_MSG_DATA; }

  // Bytes of image data in the message.
  uint32_t GetSize() const { return m_dwSize; }
  // Sets the size of the data written; more than the message can hold is ZON_ERR_PARAM.
  void SetSize(uint32_t dwSize);
  // The most the message can hold: N, or the shared block's bytes from the offset on.
  uint32_t GetCapacity() const;
  // The value given to the constructor (0 for ordinary data; the colour plane of plane data).
  int32_t GetValue() const { return m_lValue; }
  void SetValue(int32_t lValue) { m_lValue = lValue; }
  SharedBuffer* GetSharedBuffer() const { return m_pShared; }
  // The position of the data in the shared block; -1 once released.
  int32_t GetOffset() const { return m_lOffset; }

  // The message's bytes: its inline buffer, or the shared block's data plus the offset.
  uint8_t* GetPtr();
  const uint8_t* GetPtr() const;

  // Drops the hold on the data: 0, or ZON_ERR_SOFTWARE when the message was released already.
  int32_t Release();
  bool IsReleased() const { return m_lOffset == -1; }

 protected:
  // With its own buffer: size N, no shared block, offset 0.
  SDKMsgDataBaseC(int32_t lValue, uint8_t* pInline, uint32_t dwInline);
  // On a shared block (one more reference is taken), or on its own buffer when pShared is null.
  // An offset and size that do not lie inside the block are ZON_ERR_PARAM.
  SDKMsgDataBaseC(int32_t lValue, uint8_t* pInline, uint32_t dwInline, SharedBuffer* pShared, int32_t lOffset,
                  uint32_t dwSize);
  // ZON_ERR_SOFTWARE with a trace line when the message was released.
  void CheckNotReleased(const char* pszWhat) const;

  uint32_t m_dwSize;
  int32_t m_lValue;
  SharedBuffer* m_pShared = nullptr;
  int32_t m_lOffset = 0;
  uint8_t* m_pInline;
  uint32_t m_dwInline;
};

template <uint32_t N>
class SDKMsgDataC final : public SDKMsgDataBaseC {
 public:
  static constexpr uint32_t kCapacity = N;

  explicit SDKMsgDataC(int32_t lValue = 0) : SDKMsgDataBaseC(lValue, m_Buffer, N) {}
  SDKMsgDataC(int32_t lValue, SharedBuffer* pShared, int32_t lOffset, uint32_t dwSize)
      : SDKMsgDataBaseC(lValue, m_Buffer, N, pShared, lOffset, dwSize) {}

  // The same data: a new reference on the shared block, and a copy of the inline buffer.
  SDKMsgC* Clone() const override;

  // A message with a large buffer (a megabyte: one or more for every page read) takes its memory
  // from the platform's recycled blocks, so that the next message of its size reuses it.
  static void* operator new(size_t size);
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const std::nothrow_t&) noexcept;

 private:
  uint8_t m_Buffer[N + 1];
};

// A data message that holds at least dwSize bytes, with its size set to dwSize: the smallest
// inline buffer that fits, else a block of its own. Throws ZON_ERR_NOMEM.
SDKMsgDataBaseC* SDKNewDataMessage(uint32_t dwSize);

extern template class SDKMsgDataC<0x1000>;
extern template class SDKMsgDataC<0x2000>;
extern template class SDKMsgDataC<0x10000>;
extern template class SDKMsgDataC<0x1000E>;
extern template class SDKMsgDataC<0x100000>;
