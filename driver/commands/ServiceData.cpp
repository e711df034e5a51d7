// READ and SEND of the scanner's 128 bytes of service data.
#include <cstring>

#include "classlib/DriverLog.h"
#include "driver/commands/DriverCommands.h"

namespace {

// Reads and writes the scanner's 128 bytes of service data through one command template, which the
// operation code turns into a read (0x28) or a send (0x2A). A read decodes the counters into the
// caller's record and keeps the raw bytes in the shared command data. A send first refreshes that
// copy, then returns its vendor half together with the caller's new counters.
template <uint8_t OperationCode>
class ServiceCDB : public SDKCmdC {
 public:
  // Members are constructed in declaration order, whatever the order here, so the reserved byte
  // still comes between the data type code and the bit field.
  ServiceCDB(const char* pszName, const char* pszReserved) : reserved(this, pszReserved, 1), end(this, pszName) {}
  SDKCmdByteC OperationCode_{this, "OperationCode", OperationCode};
  SDKCmdBitFieldC bitfield1{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdByteC DataTypeCode{this, "DataTypeCode", 0x8C};
  SDKCmdBytesC reserved;
  SDKCmdBitFieldC bitfield4{this};
  SDKCmdBitsC DataType{this, "DataType", 0x0F};
  SDKCmdByteC Resolution{this, "Resolution", 0};
  SDKCmd3ByteC TransferLength{this, "TransferLength", OperationCode == 0x2A ? 128 : 0};
  SDKCmdByteC Control{this, "Control", 0};
  SDKCmdEndC end;
};

// Four dwords and 48 reserved bytes put the vendor area at offset 64, and its 64 bytes complete
// the 128. Code that indexes the stored copy relies on these offsets.
class ReadServiceDataBlock : public SDKCmdC {
 public:
  SDKCmdDwordC FrontBackOffset{this, "FrontBackOffset"};
  SDKCmdDwordC PaperSupply{this, "PaperSupply"};
  SDKCmdDwordC FrontLightOnTime{this, "FrontLightOnTime"};
  SDKCmdDwordC BackLightOnTime{this, "BackLightOnTime"};
  SDKCmdBytesC reserved_1361{this, "reserved_1361", 48};
  SDKCmdBytesC VendorUnique{this, "VendorUnique", 64};
  SDKCmdEndC end{this, "ReadServiceData"};
};

class SendServiceDataBlock : public SDKCmdC {
 public:
  SDKCmdBytesC reserved_1428{this, "reserved_1428", 4};
  SDKCmdDwordC PaperSupply{this, "PaperSupply"};
  SDKCmdDwordC FrontLightOnTime{this, "FrontLightOnTime"};
  SDKCmdDwordC BackLightOnTime{this, "BackLightOnTime"};
  SDKCmdBytesC reserved_1432{this, "reserved_1432", 48};
  SDKCmdBytesC VendorUnique{this, "VendorUnique", 64};
  SDKCmdEndC end{this, "SendServiceData"};
};

constexpr uint32_t kServiceSize = 128;

// A signed big-endian vendor value of the stored copy; 0 beyond +-2000.
int32_t VendorValue(const BYTE* pBytes) {
  // Widening before the shifts keeps a high first byte out of signed arithmetic: FF FF FE 0C gives
  // -500. A value such as 2001 becomes 0, not the limit.
  uint32_t raw = (uint32_t{pBytes[0]} << 24) | (uint32_t{pBytes[1]} << 16) | (uint32_t{pBytes[2]} << 8) | pBytes[3];
  int32_t value = static_cast<int32_t>(raw);
  return value < -2000 || value > 2000 ? 0 : value;
}

}  // namespace

// Returns 1 on success and 0 when the read throws a code; a failed read leaves both the record and
// the stored copy as they were. A null record only refreshes the copy.
int32_t DriverCommandsC::ReadServiceData(ServiceDataRecord* pRecord) {
  ServiceCDB<0x28> cdb("ReadCDB", "reserved_1345");
  ReadServiceDataBlock block;
  cdb.TransferLength.Set(kServiceSize);
  WriteLog("Read Service Data");
  try {
    ReadData(&cdb, &block, kServiceSize);
  } catch (int32_t) {
    return 0;
  }
  DriverCommandData& data = CommandData();
  if (pRecord) {
    pRecord->lOffset = block.FrontBackOffset.Get();
    pRecord->lSheetCount = block.PaperSupply.Get();
    pRecord->lFrontLampTime = block.FrontLightOnTime.Get();
    pRecord->lBackLampTime = block.BackLightOnTime.Get();
    // The vendor values come from the copy of the previous read.
    pRecord->lVendorA = VendorValue(data.abServiceData + 68);
    pRecord->lVendorB = VendorValue(data.abServiceData + 72);
  }
  // Must stay after the record is filled, or the vendor values above would come from this read.
  std::memcpy(data.abServiceData, block.GetBuffer(), kServiceSize);
  return 1;
}

int32_t DriverCommandsC::SendServiceData(const ServiceDataRecord* pRecord) {
  // No record counts as success, and the scanner is not contacted.
  if (!pRecord) return 1;
  // The vendor area goes back as the scanner holds it now: without a fresh copy nothing is sent,
  // so an older copy never overwrites what the scanner has.
  if (!ReadServiceData(nullptr)) return 0;
  ServiceCDB<0x2A> cdb("SendServiceCDB", "reserved_1418");
  SendServiceDataBlock block;
  // Offset 64 is where the vendor area starts in both the read and the send layout.
  std::memcpy(block.VendorUnique.Bytes(), CommandData().abServiceData + 64, 64);
  block.PaperSupply.Set(static_cast<uint32_t>(pRecord->lSheetCount));
  block.FrontLightOnTime.Set(static_cast<uint32_t>(pRecord->lFrontLampTime));
  block.BackLightOnTime.Set(static_cast<uint32_t>(pRecord->lBackLampTime));
  try {
    WriteData(&cdb, &block, 0);
  } catch (int32_t) {
    return 0;
  }
  return 1;
}
