// Command and data blocks: a SCSI command descriptor block, a parameter page or any other
// fixed-layout record, declared as named, typed fields packed into one byte buffer.
//
// A block is a class derived from SDKCmdC whose members are its fields, in wire order, ended by
// an SDKCmdEndC member that names the block and lays it out:
//
//   class InquiryCDB : public SDKCmdC {
//    public:
//     SDKCmdByteC ucOpCode{this, "ucOpCode", 0x12};
//     SDKCmdBitFieldC bitfield{this};
//     SDKCmdBitsC LUN{this, "LUN", 0xE0, 0};
//     SDKCmd3ByteC TransferLength{this, "TransferLength", 0};
//     SDKCmdBytesC reserved_1{this, "reserved_1", 1};
//     SDKCmdEndC end{this, "InquiryCDB"};
//   };
//
// Fields point into the block's buffer, so a setter writes the final wire bytes. Multi-byte
// values are big-endian whatever the host. A bit sub-field lives in the bit-field byte declared
// before it; its mask must be one run of set bits (0x01, 0x06, 0xE0...), otherwise the layout
// reports 99, the constructor traces "WARNING: Problem initializing CMD %s" and the sub-field
// reads 0 and ignores writes. Values wider than a field lose their high bits.
//
// Blocks live on the stack of the operation that sends them; they cannot be copied.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Field types.
enum CMDType : int32_t {
  CMD_END = 0,       // the terminator
  CMD_BYTE = 1,      // unsigned byte
  CMD_WORD = 2,      // 16-bit value
  CMD_3BYTE = 3,     // 24-bit value
  CMD_DWORD = 4,     // 32-bit value
  CMD_BITFIELD = 5,  // a byte holding the bit sub-fields declared after it
  CMD_BITS = 6,      // bits of the preceding byte under a mask
  CMD_BYTES = 7,     // a run of raw bytes
  CMD_BYTES2 = 8,    // the same
};

// Shift of a valid sub-field mask (the position of its lowest set bit), 99 for a rejected one.
inline constexpr uint8_t SDK_CMD_MASK_REJECTED = 99;
uint8_t SDKCmdMaskShift(uint8_t mask);

class SDKCmdC;

// One field's descriptor.
class SDKCmdFieldC {
 public:
  SDKCmdFieldC(const SDKCmdFieldC&) = delete;
  SDKCmdFieldC& operator=(const SDKCmdFieldC&) = delete;

  uint8_t GetByte() const;
  uint16_t GetWord() const;
  uint32_t Get3Byte() const;
  int32_t GetDword() const;
  uint8_t GetBits() const;
  void SetByte(uint32_t v);
  void SetWord(uint32_t v);
  void Set3Byte(uint32_t v);
  void SetDword(uint32_t v);
  void SetBits(uint32_t v);
  // Writes the field's default by its type; an unknown type writes nothing.
  void SetDefault();

  BYTE* Data() const { return m_pData; }
  int32_t Type() const { return m_lType; }
  int32_t Size() const { return m_lSize; }
  uint8_t Mask() const { return m_ucMask; }
  const char* Name() const { return m_pszName; }
  const SDKCmdFieldC* Next() const { return m_pNext; }

 protected:
  // Appends the field to its block's list.
  SDKCmdFieldC(SDKCmdC* pBlock, const char* pszName, int32_t lType, int32_t lSize, uint8_t ucMask,
               uint32_t dwDefault, const BYTE* pDefaultBytes = nullptr);

 private:
  friend class SDKCmdC;
  BYTE* m_pData = nullptr;
  int32_t m_lType;
  int32_t m_lSize;
  uint8_t m_ucMask;
  uint8_t m_ucShift = 0;
  const char* m_pszName;
  uint32_t m_dwDefault;
  const BYTE* m_pDefaultBytes;  // byte runs: default bytes, or null for zeros
  SDKCmdFieldC* m_pNext = nullptr;
};

class SDKCmdC {
 public:
  SDKCmdC() = default;
  virtual ~SDKCmdC();
  SDKCmdC(const SDKCmdC&) = delete;
  SDKCmdC& operator=(const SDKCmdC&) = delete;

  // Lays the fields out in declaration order and writes their defaults: 0, or 99 when a
  // sub-field's mask was rejected. Throws ZON_ERR_NOMEM when the buffer cannot be had.
  int32_t Init(const char* pszName);

  int32_t GetSize() const { return m_lSize; }
  const char* GetName() const { return m_pszName; }
  BYTE* GetBuffer() const { return m_pBuffer; }
  const SDKCmdFieldC* GetFields() const { return m_pFirst; }

  // Prints the block as a table to the trace under the category.
  void Dump(int32_t lCategory) const;

 private:
  friend class SDKCmdFieldC;
  void Append(SDKCmdFieldC* pField);

  int32_t m_lSize = 0;
  BYTE* m_pBuffer = nullptr;
  const char* m_pszName = "";
  SDKCmdFieldC* m_pFirst = nullptr;
  SDKCmdFieldC* m_pLast = nullptr;
};

// ---- Field kinds, each with accessors in its own width ----

class SDKCmdByteC : public SDKCmdFieldC {
 public:
  SDKCmdByteC(SDKCmdC* pBlock, const char* pszName, uint8_t ucDefault = 0)
      : SDKCmdFieldC(pBlock, pszName, CMD_BYTE, 1, 0, ucDefault) {}
  uint8_t Set(uint8_t v) { SetByte(v); return v; }
  uint8_t Get() const { return GetByte(); }
};

class SDKCmdWordC : public SDKCmdFieldC {
 public:
  SDKCmdWordC(SDKCmdC* pBlock, const char* pszName, uint16_t wDefault = 0)
      : SDKCmdFieldC(pBlock, pszName, CMD_WORD, 2, 0, wDefault) {}
  uint16_t Set(uint16_t v) { SetWord(v); return v; }
  uint16_t Get() const { return GetWord(); }
};

class SDKCmd3ByteC : public SDKCmdFieldC {
 public:
  SDKCmd3ByteC(SDKCmdC* pBlock, const char* pszName, uint32_t dwDefault = 0)
      : SDKCmdFieldC(pBlock, pszName, CMD_3BYTE, 3, 0, dwDefault) {}
  uint32_t Set(uint32_t v) { Set3Byte(v); return v; }
  uint32_t Get() const { return Get3Byte(); }
};

class SDKCmdDwordC : public SDKCmdFieldC {
 public:
  SDKCmdDwordC(SDKCmdC* pBlock, const char* pszName, uint32_t dwDefault = 0)
      : SDKCmdFieldC(pBlock, pszName, CMD_DWORD, 4, 0, dwDefault) {}
  uint32_t Set(uint32_t v) { SetDword(v); return v; }
  int32_t Get() const { return GetDword(); }
};

// The byte that holds the bit sub-fields declared after it; no accessors.
class SDKCmdBitFieldC : public SDKCmdFieldC {
 public:
  explicit SDKCmdBitFieldC(SDKCmdC* pBlock, const char* pszName = "bitfield")
      : SDKCmdFieldC(pBlock, pszName, CMD_BITFIELD, 1, 0, 0) {}
};

class SDKCmdBitsC : public SDKCmdFieldC {
 public:
  SDKCmdBitsC(SDKCmdC* pBlock, const char* pszName, uint8_t ucMask, uint8_t ucDefault = 0)
      : SDKCmdFieldC(pBlock, pszName, CMD_BITS, 0, ucMask, ucDefault) {}
  uint8_t Set(uint8_t v) { SetBits(v); return v; }
  uint8_t Get() const { return GetBits(); }
};

// A run of raw bytes (reserved bytes, texts); zeros unless default bytes are given.
class SDKCmdBytesC : public SDKCmdFieldC {
 public:
  SDKCmdBytesC(SDKCmdC* pBlock, const char* pszName, int32_t lSize,
               const BYTE* pDefault = nullptr)
      : SDKCmdFieldC(pBlock, pszName, CMD_BYTES, lSize, 0, 0, pDefault) {}
  BYTE* Bytes() const { return Data(); }
};

// The last member of every block: lays the block out under its name and warns about a
// rejected sub-field mask.
class SDKCmdEndC {
 public:
  SDKCmdEndC(SDKCmdC* pBlock, const char* pszName);
};
