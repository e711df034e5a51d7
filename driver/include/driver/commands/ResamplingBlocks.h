// The blocks of re-sampling: the scanner keeps the last page in its memory and sends it again
// with other settings. RESCAN (0xC3) asks for one side again, DISCARD (0xC4) drops a side, and
// DEFINE SCAN MODE (0xD6) sets the scan mode of the pass with three 20-byte pages: scan mode
// (0x32), drop-out (0x36) and add-on (0x30).
//
// These pages differ from the ones the batch start sends (byte 7 of the scan-mode page is 1
// here, and the page has a margin field), so they live in their own namespace.
#pragma once

#include "kit/device/SDKCmdC.h"

// DEFINE SCAN MODE: its senders send it alike; each names the reserved bytes 2-3 as it declares
// the block (the re-sampling "reserved_1435"), which the trace's dump shows.
class DefineScanModeCDB : public SDKCmdC {
 public:
  explicit DefineScanModeCDB(const char* pszReservedName = "reserved_1435") : reserved{this, pszReservedName, 2} {}
  SDKCmdByteC OperationCode{this, "OperationCode", 0xD6};
  SDKCmdBitFieldC bitfield1{this};
  SDKCmdBitsC PF{this, "PF", 0x10, 1};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdBytesC reserved;
  SDKCmdByteC ParameterListLength{this, "ParameterListLength", 20};
  SDKCmdBitFieldC bitfield5{this};
  SDKCmdBitsC Link{this, "Link", 0x01};
  SDKCmdBitsC Flag{this, "Flag", 0x02};
  SDKCmdBitsC VendorUnique{this, "VendorUnique", 0xC0};
  SDKCmdEndC end{this, "DefineScanModeCDB"};
};

namespace resampling {

class RescanCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0xC3};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdBytesC reserved_1750{this, "reserved_1750", 1};
  SDKCmdBytesC reserved_1751{this, "reserved_1751", 1};
  SDKCmdByteC TransferLength{this, "TransferLength", 1};
  SDKCmdByteC Control{this, "Control", 0};
  SDKCmdEndC end{this, "RescanCDB"};
};

// 0 the front side, 1 the back side.
class RescanData : public SDKCmdC {
 public:
  SDKCmdByteC FrontBack{this, "FrontBack", 0};
  SDKCmdEndC end{this, "RescanData"};
};

class DiscardCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0xC4};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdBytesC reserved_1805{this, "reserved_1805", 1};
  SDKCmdBytesC reserved_1806{this, "reserved_1806", 1};
  SDKCmdByteC TransferLength{this, "TransferLength", 1};
  SDKCmdByteC Control{this, "Control", 0};
  SDKCmdEndC end{this, "DiscardCDB"};
};

// 0 the front side, 1 the back side.
class DiscardCDBData : public SDKCmdC {
 public:
  SDKCmdByteC Front{this, "Front", 0};
  SDKCmdEndC end{this, "DiscardCDBData"};
};

// The scan-mode page 0x32 with its mode parameter header.
class DefineScanModeData : public SDKCmdC {
 public:
  SDKCmdBytesC reserved_1446{this, "reserved_1446", 3};
  SDKCmdByteC BlockDescriptorLength{this, "BlockDescriptorLength", 0};
  SDKCmdBitFieldC bitfield4{this};
  SDKCmdBitsC PageCode{this, "PageCode", 0x3F, 0x32};
  SDKCmdByteC PageLength{this, "PageLength", 14};
  SDKCmdByteC ScanSide{this, "ScanSide", 0};  // 0 front, 1 back, 2 both
  SDKCmdByteC Reserved{this, "Reserved", 1};
  SDKCmdBytesC reserved_1454{this, "reserved_1454", 2};
  SDKCmdBitFieldC bitfield10{this};
  SDKCmdBitsC Platen{this, "Platen", 0x10};
  SDKCmdBitsC AUTO_SIZE{this, "AUTO_SIZE", 0x20};
  SDKCmdBitsC BATCH{this, "BATCH", 0x40, 1};
  SDKCmdBitsC MF{this, "MF", 0x80};
  SDKCmdBytesC reserved_1461{this, "reserved_1461", 1};
  SDKCmdWordC MaximumNumberOfDocumentsInBatchMode{this, "MaximumNumberOfDocumentsInBatchMode", 0};
  SDKCmdBytesC reserved_1463{this, "reserved_1463", 1};
  SDKCmdWordC AmountOfMargin{this, "AmountOfMargin", 0};  // bytes 15 and 16
  SDKCmdBytesC reserved_1465{this, "reserved_1465", 3};
  SDKCmdEndC end{this, "DefineScanModeData"};
};

// The drop-out page 0x36.
class DefineScanModeDataDropOut : public SDKCmdC {
 public:
  SDKCmdBytesC reserved_1525{this, "reserved_1525", 3};
  SDKCmdByteC BlockDescriptorLength{this, "BlockDescriptorLength", 0};
  SDKCmdBitFieldC bitfield4{this};
  SDKCmdBitsC Renewal{this, "Renewal", 0x80};
  SDKCmdBitsC DropOutPageCode{this, "DropOutPageCode", 0x3F, 0x36};
  SDKCmdByteC DropOutPageLength{this, "DropOutPageLength", 14};
  SDKCmdBytesC reserved_1532{this, "reserved_1532", 1};
  SDKCmdByteC EdgeEmphasisIntensity{this, "EdgeEmphasisIntensity", 0};
  SDKCmdBytesC reserved_1534{this, "reserved_1534", 1};
  SDKCmdByteC AEIntensity{this, "AEIntensity", 0};
  SDKCmdBytesC reserved_1536{this, "reserved_1536", 1};
  SDKCmdByteC FrontDropOutColor{this, "FrontDropOutColor", 0};
  SDKCmdByteC BackDropOutColor{this, "BackDropOutColor", 0};
  SDKCmdByteC FrontEmphasisColor{this, "FrontEmphasisColor", 0};
  SDKCmdByteC BackEmphasisColor{this, "BackEmphasisColor", 0};
  SDKCmdByteC FrontFilterMode{this, "FrontFilterMode", 0};
  SDKCmdByteC BackFilterMode{this, "BackFilterMode", 0};
  SDKCmdBitFieldC bitfield17{this};
  SDKCmdBitsC TextEmphasis{this, "TextEmphasis", 0x10};
  SDKCmdBitsC ComplementThinLine{this, "ComplementThinLine", 0x08};
  SDKCmdBitsC EraseNotch{this, "EraseNotch", 0x04};
  SDKCmdBitsC EraseWhiteDot{this, "EraseWhiteDot", 0x02};
  SDKCmdBitsC EraseBlackDot{this, "EraseBlackDot", 0x01};
  SDKCmdBytesC reserved_1550{this, "reserved_1550", 2};
  SDKCmdEndC end{this, "DefineScanModeDataDropOut"};
};

// The add-on page 0x30.
class DefineScanModeDataAddon : public SDKCmdC {
 public:
  SDKCmdBytesC reserved_1580{this, "reserved_1580", 3};
  SDKCmdByteC BlockDescriptorLength{this, "BlockDescriptorLength", 0};
  SDKCmdBitFieldC bitfield4{this};
  SDKCmdBitsC AddOnPageCode{this, "AddOnPageCode", 0x3F, 0x30};
  SDKCmdByteC AddOnPageLength{this, "AddOnPageLength", 14};
  SDKCmdBitFieldC bitfield6{this};
  SDKCmdBitsC Endorser{this, "Endorser", 0x04};
  SDKCmdBitsC Addon{this, "Addon", 0x02};
  SDKCmdBitsC Imprinter{this, "Imprinter", 0x01};
  SDKCmdBitFieldC bitfield7{this};
  SDKCmdBitsC DFDthickness{this, "DFDthickness", 0x02};
  SDKCmdBitsC DFDlength{this, "DFDlength", 0x01};
  SDKCmdBitFieldC bitfield8{this};
  SDKCmdBitsC MICREnable{this, "MICREnable", 0x04};
  SDKCmdBitFieldC bitfield9{this};
  SDKCmdBitsC ReSampling{this, "ReSampling", 0x08};
  SDKCmdBitsC ReSamplingCompatible{this, "ReSamplingCompatible", 0x01};
  SDKCmdBytesC reserved_1602{this, "reserved_1602", 10};
  SDKCmdEndC end{this, "DefineScanModeDataAddon"};
};

}  // namespace resampling
