// Shading data reads and gamma table transfers.
#include <memory>
#include <new>

#include "classlib/DriverLog.h"
#include "driver/commands/DriverCommands.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKTagBaseC.h"

namespace {

// Reads shading data into a new buffer and moves 256-byte gamma tables between kit tags and the
// scanner. A shading kind selects the data type fields of the read command, while a gamma tag id
// is mapped to the identification word that names the table. The gamma calls return 0 on success
// and 1 on failure with the code in the error argument. Shading reads instead return a buffer, or
// null when the transfer throws a code.
class ShadingReadCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x28};
  SDKCmdBitFieldC bitfield1{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  // This code and the transfer length are placeholders that the shading read sets for each call.
  SDKCmdByteC DataTypeCode{this, "DataTypeCode", 0};
  SDKCmdBytesC reserved_1096{this, "reserved_1096", 1};
  SDKCmdBitFieldC bitfield4{this};
  SDKCmdBitsC DataType{this, "DataType", 0x0F};
  SDKCmdByteC Resolution{this, "Resolution", 0};
  SDKCmd3ByteC TransferLength{this, "TransferLength", 0};
  SDKCmdByteC Control{this, "Control", 0};
  SDKCmdEndC end{this, "ReadCDB"};
};

class ReadGammaCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x28};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdByteC DataTypeCode{this, "DataTypeCode", 0x03};
  SDKCmdBytesC reserved_1223{this, "reserved_1223", 1};
  SDKCmdWordC TransferIdentification{this, "TransferIdentification", 0};
  SDKCmd3ByteC TransferLength{this, "TransferLength", 256};
  SDKCmdByteC Control{this, "Control", 0};
  SDKCmdEndC end{this, "ReadGammaCDB"};
};

class SendGammaCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x2A};
  SDKCmdBytesC reserved_1309{this, "reserved_1309", 1};
  SDKCmdByteC DataTypeCode{this, "DataTypeCode", 0x03};
  SDKCmdBytesC reserved_1311{this, "reserved_1311", 1};
  SDKCmdWordC TransferIdentification{this, "TransferIdentification", 0};
  SDKCmd3ByteC TransferLength{this, "TransferLength", 256};
  SDKCmdBytesC reserved_1314{this, "reserved_1314", 1};
  SDKCmdEndC end{this, "SendGammaCDB"};
};

// Shading kind -> data type code and data type (-1: left at its default).
struct ShadingSelect {
  BYTE code;
  int type;
};
// An unlisted kind, such as 8, is read like kind 0.
ShadingSelect SelectShading(uint8_t kind) {
  switch (kind) {
    case 0: return {0x90, 0};
    case 1: return {0x91, 7};
    case 2: return {0x91, 12};
    case 3: return {0x91, 10};
    case 4: return {0x91, 9};
    case 5: return {0x91, 4};
    case 6: return {0x91, 2};
    case 7: return {0x91, 1};
    case 100: return {0x90, -1};
    case 101: return {0x91, -1};
    default: return {0x90, 0};
  }
}

struct GammaRow {
  uint16_t tag;
  uint16_t identification;
};
// In each pair the back's identification is the front's plus 0x4000: 0x8200 and 0xC200 for grey.
constexpr GammaRow kGammaTags[] = {
    {0x56B, 0x8200}, {0x709, 0xC200},  // grey front, back
    {0x568, 0x9000}, {0x706, 0xD000},  // red
    {0x569, 0x8800}, {0x707, 0xC800},  // green
    {0x56A, 0x8400}, {0x708, 0xC400},  // blue
};

constexpr uint32_t kGammaSize = 256;

// The 256-byte buffer of one gamma transfer; its delete is traced with the line of the operation
// that made it, as every buffer this unit frees.
class GammaBuffer {
 public:
  explicit GammaBuffer(int iLine) : m_pBuffer(new (std::nothrow) BYTE[kGammaSize]), m_iLine(iLine) {}
  ~GammaBuffer() {
    if (!m_pBuffer) return;
    LogPrintf("ShadingGamma(%d) : delete [] pBuffer 0x%08x", m_iLine,
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pBuffer)));
    delete[] m_pBuffer;
  }
  GammaBuffer(const GammaBuffer&) = delete;
  GammaBuffer& operator=(const GammaBuffer&) = delete;
  explicit operator bool() const { return m_pBuffer != nullptr; }
  BYTE* get() const { return m_pBuffer; }

 private:
  BYTE* m_pBuffer;
  int m_iLine;
};

}  // namespace

// 0 means the tag has no gamma table, so no row may use 0 as its identification.
uint16_t DriverCommandsC::GammaIdentification(uint16_t wTagId) {
  for (const GammaRow& row : kGammaTags)
    if (row.tag == wTagId) return row.identification;
  return 0;
}

// The caller owns the returned buffer and must free it with delete[]. Running out of memory
// throws, unlike a failed read, which frees the buffer and returns null.
BYTE* DriverCommandsC::ShadingRead(uint8_t ucKind, SDKRatC resolution) {
  int32_t r = resolution.ToLong();
  int32_t size = GetByteSyncOf(r, 0, 0, 0);
  if (size < 0) size = 0;
  // A size of 0 still allocates one byte, so a successful read never returns null.
  BYTE* pBuffer = new (std::nothrow) BYTE[size > 0 ? size : 1];
  if (!pBuffer) {
    LogPrintf("ShadingGamma(%d) : throw %d", __LINE__, static_cast<int>(ZON_ERR_NOMEM));
    throw ZON_ERR_NOMEM;
  }
  ShadingReadCDB cdb;
  ShadingSelect select = SelectShading(ucKind);
  cdb.DataTypeCode.Set(select.code);
  if (select.type >= 0) cdb.DataType.Set(static_cast<uint8_t>(select.type));
  cdb.TransferLength.Set(static_cast<uint32_t>(size));
  // The command holds the resolution in tens: 300 is sent as 30, and 2559 is the highest value
  // whose quotient fits the byte.
  cdb.Resolution.Set(static_cast<uint8_t>(r / 10));
  try {
    ReadDataBuffer(&cdb, pBuffer, static_cast<uint32_t>(size));
  } catch (int32_t) {
    LogPrintf("ShadingGamma(%d) : delete [] pBuffer 0x%08x", __LINE__,
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(pBuffer)));
    delete[] pBuffer;
    return nullptr;
  }
  WriteLog("Read");
  return pBuffer;
}

const SDKHostRational* DriverCommandsC::GetDeviceDataState() {
  // Static storage keeps the returned pointer valid after the call; the caller must not free it.
  static constexpr SDKHostRational kNone[] = {{0, 0}};
  return kNone;
}

BYTE* DriverCommandsC::ShadingReadBack(uint8_t ucKind, SDKRatC resolution) { return ShadingRead(ucKind, resolution); }

// The error argument must not be null: it is written without a check on each failure and left
// alone on success.
int32_t DriverCommandsC::ReadGammaTables(uint32_t dwTagId, int32_t* pError) {
  // Only the low 16 bits select the table, so 0x1056B is taken as 0x56B.
  uint16_t wTag = static_cast<uint16_t>(dwTagId & 0xFFFF);
  uint16_t wIdentification = GammaIdentification(wTag);
  // The driver is asked for the tag only when the id has a gamma row, so other tags are refused
  // even if they exist.
  SDKTagBaseC* pTag = wIdentification ? Driver().FindTag(wTag) : nullptr;
  if (!pTag) {
    *pError = ZON_ERR_PARAM;
    return 1;
  }
  GammaBuffer table(__LINE__);
  if (!table) {
    *pError = ZON_ERR_NOMEM;
    return 1;
  }
  ReadGammaCDB cdb;
  cdb.TransferIdentification.Set(wIdentification);
  cdb.TransferLength.Set(kGammaSize);
  try {
    ReadDataBuffer(&cdb, table.get(), kGammaSize);
  } catch (int32_t code) {
    *pError = code;
    return 1;
  }
  // The tag is changed only after the whole table has arrived, so a failed transfer leaves its old
  // values.
  for (uint32_t i = 0; i < kGammaSize; ++i) pTag->SetLong(static_cast<int32_t>(i), table.get()[i]);
  return 0;
}

int32_t DriverCommandsC::SendGammaTables(uint32_t dwTagId, int32_t* pError) {
  uint16_t wTag = static_cast<uint16_t>(dwTagId & 0xFFFF);
  uint16_t wIdentification = GammaIdentification(wTag);
  SDKTagBaseC* pTag = wIdentification ? Driver().FindTag(wTag) : nullptr;
  if (!pTag) {
    *pError = ZON_ERR_PARAM;
    return 1;
  }
  GammaBuffer table(__LINE__);
  if (!table) {
    *pError = ZON_ERR_NOMEM;
    return 1;
  }
  // A table shorter than the scanner's (a gamma file may shorten one) is not sent at all.
  try {
    // The table is collected in full before anything is sent. Each value keeps only its low byte,
    // so 300 would go out as 44.
    for (uint32_t i = 0; i < kGammaSize; ++i)
      table.get()[i] = static_cast<BYTE>(pTag->GetLong(static_cast<int32_t>(i)) & 0xFF);
  } catch (int32_t code) {
    *pError = code;
    return 1;
  }
  // The buffer is freed only after this call has returned, so the table stays valid throughout the
  // transfer.
  return SendGamma(wIdentification, table.get(), pError);
}

// Takes the identification word itself, not a tag id, and does not check it against the gamma
// rows. The table must hold at least 256 bytes.
int32_t DriverCommandsC::SendGamma(uint32_t dwIdentification, const BYTE* pTable, int32_t* pError) {
  SendGammaCDB cdb;
  cdb.TransferIdentification.Set(static_cast<uint16_t>(dwIdentification & 0xFFFF));
  cdb.TransferLength.Set(kGammaSize);
  try {
    WriteDataBuffer(&cdb, pTable, kGammaSize);
  } catch (int32_t code) {
    *pError = code;
    return 1;
  }
  return 0;
}
