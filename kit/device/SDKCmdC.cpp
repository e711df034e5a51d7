// Command and data blocks: field layout, defaults and typed access.
#include "kit/device/SDKCmdC.h"

#include <array>
#include <cstring>
#include <new>

#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"

namespace {

// Shift of each mask: the position of its lowest set bit when the set bits form one run.
constexpr std::array<uint8_t, 256> MakeShiftTable() {
  std::array<uint8_t, 256> table{};
  for (int mask = 0; mask < 256; ++mask) {
    table[mask] = SDK_CMD_MASK_REJECTED;
    // Zero has no set bit, so the search below would never end; it keeps the rejected mark.
    if (mask == 0) continue;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    int run = mask >> shift;
    // A run of ones plus one shares no bit with the run. Mask 0x38 shifts by 3 to 7, and 7 & 8 is
    // 0, so 3 is stored. Mask 0x28 gives 5, and 5 & 6 is 4, so it stays rejected.
    if ((run & (run + 1)) == 0) table[mask] = static_cast<uint8_t>(shift);
  }
  return table;
}
constexpr std::array<uint8_t, 256> kShiftTable = MakeShiftTable();

}  // namespace

uint8_t SDKCmdMaskShift(uint8_t mask) { return kShiftTable[mask]; }

// ---- SDKCmdFieldC ----

SDKCmdFieldC::SDKCmdFieldC(SDKCmdC* pBlock, const char* pszName, int32_t lType, int32_t lSize,
                           uint8_t ucMask, uint32_t dwDefault, const BYTE* pDefaultBytes)
    : m_lType(lType),
      m_lSize(lSize),
      m_ucMask(ucMask),
      m_pszName(pszName),
      m_dwDefault(dwDefault),
      m_pDefaultBytes(pDefaultBytes) {
  // The block links the field by pointer and doesn't own it, so the field must stay at its address
  // while the block is used. The field has no place in the buffer until Init sets m_pData.
  pBlock->Append(this);
}

uint8_t SDKCmdFieldC::GetByte() const { return m_pData[0]; }

// Multi-byte values are stored high byte first whatever the host's order: bytes 0x12 0x34 read as
// 0x1234.
uint16_t SDKCmdFieldC::GetWord() const {
  return static_cast<uint16_t>(m_pData[0] << 8 | m_pData[1]);
}

uint32_t SDKCmdFieldC::Get3Byte() const {
  return static_cast<uint32_t>(m_pData[0]) << 16 | static_cast<uint32_t>(m_pData[1]) << 8 |
         m_pData[2];
}

int32_t SDKCmdFieldC::GetDword() const {
  // Assembled unsigned so that a high byte of 0x80 or more isn't shifted into a sign bit. FF FF FF
  // FE becomes -2 in the final cast.
  uint32_t v = static_cast<uint32_t>(m_pData[0]) << 24 | static_cast<uint32_t>(m_pData[1]) << 16 |
               static_cast<uint32_t>(m_pData[2]) << 8 | m_pData[3];
  return static_cast<int32_t>(v);
}

uint8_t SDKCmdFieldC::GetBits() const {
  if (m_ucMask == 0) return 0;
  // With mask 0x38 and shift 3, a byte of 0xB5 gives 0x30 >> 3 = 6.
  return static_cast<uint8_t>((m_pData[0] & m_ucMask) >> m_ucShift);
}

void SDKCmdFieldC::SetByte(uint32_t v) { m_pData[0] = static_cast<BYTE>(v); }

void SDKCmdFieldC::SetWord(uint32_t v) {
  m_pData[0] = static_cast<BYTE>(v >> 8);
  m_pData[1] = static_cast<BYTE>(v);
}

void SDKCmdFieldC::Set3Byte(uint32_t v) {
  m_pData[0] = static_cast<BYTE>(v >> 16);
  m_pData[1] = static_cast<BYTE>(v >> 8);
  m_pData[2] = static_cast<BYTE>(v);
}

void SDKCmdFieldC::SetDword(uint32_t v) {
  m_pData[0] = static_cast<BYTE>(v >> 24);
  m_pData[1] = static_cast<BYTE>(v >> 16);
  m_pData[2] = static_cast<BYTE>(v >> 8);
  m_pData[3] = static_cast<BYTE>(v);
}

void SDKCmdFieldC::SetBits(uint32_t v) {
  if (m_ucMask == 0) return;
  // Bits of the value that don't fit the mask are dropped: 9 into mask 0x38 becomes 0x48 & 0x38 =
  // 0x08, which reads back as 1. The byte's other bits are kept.
  uint32_t bits = ((v & 0xFF) << m_ucShift) & m_ucMask;
  m_pData[0] = static_cast<BYTE>((m_pData[0] & ~m_ucMask) | bits);
}

// Writes through m_pData, so it may run only after Init has placed the field.
void SDKCmdFieldC::SetDefault() {
  switch (m_lType) {
    case CMD_BYTE: SetByte(m_dwDefault); break;
    case CMD_WORD: SetWord(m_dwDefault); break;
    case CMD_3BYTE: Set3Byte(m_dwDefault); break;
    case CMD_DWORD: SetDword(m_dwDefault); break;
    // Clears the whole byte, sub-fields included, so it must run before the CMD_BITS fields that
    // share the byte set their defaults.
    case CMD_BITFIELD: m_pData[0] = 0; break;
    case CMD_BITS: SetBits(m_dwDefault); break;
    case CMD_BYTES:
    case CMD_BYTES2:
      if (m_lSize <= 0) break;
      if (m_pDefaultBytes) {
        // The default array must hold at least m_lSize bytes.
        memcpy(m_pData, m_pDefaultBytes, static_cast<size_t>(m_lSize));
      } else {
        memset(m_pData, 0, static_cast<size_t>(m_lSize));
      }
      break;
    default: break;
  }
}

// ---- SDKCmdC ----

SDKCmdC::~SDKCmdC() { delete[] m_pBuffer; }

// Adding at the tail keeps the list in construction order, which is also the byte order of the
// block.
void SDKCmdC::Append(SDKCmdFieldC* pField) {
  if (m_pLast) {
    m_pLast->m_pNext = pField;
  } else {
    m_pFirst = pField;
  }
  m_pLast = pField;
}

// Lays the fields out in list order, then gives each its default. Sizes 1, 1 (a bit field), 0 (its
// sub-field) and 2 give offsets 0, 1, 1 and 2 and a total of 4. Calling it again replaces the
// buffer and resets all values to their defaults.
int32_t SDKCmdC::Init(const char* pszName) {
  m_pszName = pszName ? pszName : "";
  // Summed in 64 bits so that large sizes reach the limit check below instead of wrapping.
  int64_t total = 0;
  for (SDKCmdFieldC* f = m_pFirst; f; f = f->m_pNext) {
    if (f->m_lSize > 0) total += f->m_lSize;
  }
  if (total > INT32_MAX) throw ZON_ERR_NOMEM;
  delete[] m_pBuffer;
  // An empty block still gets one byte, so the buffer pointer is usable. The parentheses zero the
  // memory, which covers bytes that no default writes.
  m_pBuffer = new (std::nothrow) BYTE[total > 0 ? static_cast<size_t>(total) : 1]();
  if (!m_pBuffer) throw ZON_ERR_NOMEM;

  int32_t result = 0;
  BYTE* position = m_pBuffer;
  for (SDKCmdFieldC* f = m_pFirst; f; f = f->m_pNext) {
    if (f->m_lType == CMD_BITS) {
      uint8_t shift = SDKCmdMaskShift(f->m_ucMask);
      if (shift == SDK_CMD_MASK_REJECTED) {
        // A zero mask turns the field off: GetBits returns 0 and SetBits does nothing. Layout goes
        // on, and the caller learns of it from the result.
        f->m_ucMask = 0;
        f->m_ucShift = 0;
        result = SDK_CMD_MASK_REJECTED;
      } else {
        f->m_ucShift = shift;
      }
      // A sub-field lives in the byte laid out before it; one declared first has none.
      f->m_pData = position > m_pBuffer ? position - 1 : nullptr;
      if (!f->m_pData) {
        f->m_ucMask = 0;
        f->m_pData = m_pBuffer;
        result = SDK_CMD_MASK_REJECTED;
      }
    } else {
      f->m_pData = position;
    }
    f->SetDefault();
    if (f->m_lSize > 0) position += f->m_lSize;
  }
  m_lSize = static_cast<int32_t>(total);
  return result;
}

// Declared after the last field, so that its constructor runs once the others are linked. A
// rejected mask is only traced, while an allocation failure thrown by Init passes through.
SDKCmdEndC::SDKCmdEndC(SDKCmdC* pBlock, const char* pszName) {
  if (pBlock->Init(pszName) != 0) {
    SDKPrint(0, "WARNING: Problem initializing CMD %s\n", pszName);
  }
}
