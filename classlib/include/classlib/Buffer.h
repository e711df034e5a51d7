// CBuffer: a growable byte buffer whose block comes from the heap up to 1 MB and from virtual
// memory above, allocated under the memory retry rule. Each block starts with the address of
// the CBuffer that owns it (kOwnerBytes, pointer-sized), the data following right after.
// Failures are reported by results (false, or 0 from the operators); nothing throws.
//
// CUIntBuffer views the same buffer as unsigned 32-bit counters.
#pragma once

#include "platform/types.h"

class CBuffer {
 public:
  enum Kind : int { kNone = 0, kHeap = 1, kVirtual = 2 };
  static constexpr DWORD kOwnerBytes = sizeof(void*);
  // Blocks (data plus owner word) up to this size come from the heap.
  static constexpr size_t kHeapLimit = 0x100000;

  // The four fields of a buffer, as Detach hands them over.
  struct State {
    BYTE* pData = nullptr;
    DWORD dwSize = 0;
    DWORD dwCapacity = 0;
    int nKind = kNone;
  };

  CBuffer() = default;
  virtual ~CBuffer();
  CBuffer(const CBuffer&) = delete;

  // A block for size data bytes under the retry rule: its data address (the owner word set to
  // this buffer), capacity and kind; null when none could be had.
  BYTE* AllocateMemory(DWORD size, DWORD& capacity, int& kind);
  void FreeMemory();

  // Grows to n bytes (a new block of exactly n, keeping the old bytes), shrinks keeping the
  // block, or frees it for 0. False, with the old contents kept, when no block could be had.
  bool SetSize(DWORD n);
  BYTE* GetData() const { return m_pData; }
  DWORD GetSize() const { return m_dwSize; }
  DWORD GetCapacity() const { return m_dwCapacity; }
  int GetKind() const { return m_nKind; }

  bool Append(const CBuffer& other);
  bool Append(const void* bytes, DWORD count);
  bool Assign(const CBuffer& other);
  bool Assign(const void* bytes, DWORD count);
  // False when position lies beyond the size.
  bool Insert(DWORD position, const CBuffer& other);
  bool Insert(DWORD position, const void* bytes, DWORD count);
  // Removes up to count bytes from position (copied to out when given). False when position lies
  // beyond the size.
  bool Remove(DWORD position, void* out, DWORD count);
  bool Delete(DWORD position, DWORD count) { return Remove(position, nullptr, count); }

  // The new size, or 0 when appending or assigning failed.
  DWORD operator+=(const CBuffer& other);
  DWORD operator=(const CBuffer& other);

  // Hands the block over: the buffer becomes empty and the block's owner word null.
  State Detach();
  // Frees the own block and takes a block that Detach gave out. False (nothing changed) for a
  // block that another buffer still owns.
  bool Attach(const State& state);
  bool Take(CBuffer& other);

  void Fill(BYTE value);
  void Zero() { Fill(0); }
  virtual void Invert();

  // Reads a whole existing file; true when every byte was read.
  bool LoadFromFile(LPCSTR path);
  // Writes the data to a new file (written to a temporary beside it and renamed into place);
  // false when the file exists already. True when some bytes were written.
  bool SaveToFile(LPCSTR path) const;

  // The buffer that owns a data block.
  static CBuffer* GetOwner(const BYTE* data);

 protected:
  BYTE* m_pData = nullptr;
  DWORD m_dwSize = 0;
  DWORD m_dwCapacity = 0;
  int m_nKind = kNone;
};

class CUIntBuffer : public CBuffer {
 public:
  CUIntBuffer() = default;
  ~CUIntBuffer() override = default;
  DWORD operator=(const CUIntBuffer& other) { return CBuffer::operator=(other); }

  bool SetCount(DWORD n);
  DWORD GetCount() const { return m_dwSize / 4; }
  DWORD* GetData() const { return reinterpret_cast<DWORD*>(m_pData); }

  // Element counts larger than the buffer's count are cut to it.
  void Fill(DWORD value);
  DWORD Sum() const;  // wraps
  void AddBytes(const BYTE* bytes, DWORD n);
  void Add(const CUIntBuffer& other);
  void Add(const DWORD* values, DWORD n);
  void SetFromBytes(const BYTE* bytes, DWORD n);
  void Copy(const CUIntBuffer& other);
  void Copy(const DWORD* values, DWORD n);
  // out[i] = the low 8 bits of element i.
  void ToBytes(BYTE* out, DWORD n) const;
  void CopyTo(DWORD* out, DWORD n) const;
  // Copies into the other buffer's storage, cut to its count.
  void CopyTo(CUIntBuffer& other) const;

 private:
  DWORD Cut(DWORD n) const { return n < GetCount() ? n : GetCount(); }
};
