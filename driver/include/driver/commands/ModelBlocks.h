// The KM-310's own command and data blocks: SET WINDOW with its 52-byte window (the model's
// window and the fixed window of SetWindow), the DEFINE SCAN MODE pages of a batch (scan mode
// 0x32, drop-out 0x36, add-on 0x30), and READ and SEND of the colour lattice, the colour tables
// and the shading data. Each block is built with its defaults written; the builders set the
// fields that vary. DEFINE SCAN MODE's command block is the one in ResamplingBlocks.h.
#pragma once

#include "driver/commands/ResamplingBlocks.h"
#include "kit/device/SDKCmdC.h"

namespace model {

// SET WINDOW (0x24) of one 52-byte parameter list.
class SetWindowCDB : public SDKCmdC {
 public:
  // The fields append themselves to the block through "this", and C++ builds members in
  // declaration order, so that order is the byte order on the wire. Moving a member changes the
  // command.
  SDKCmdByteC OperationCode{this, "OperationCode", 0x24};
  // Opens one byte that the following SDKCmdBitsC members share by mask; a new bit field must
  // stand behind the byte it belongs to.
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdBytesC reserved_1132{this, "reserved_1132", 1};
  SDKCmdBytesC reserved_1133{this, "reserved_1133", 1};
  SDKCmdBytesC reserved_1134{this, "reserved_1134", 1};
  SDKCmdBytesC reserved_1135{this, "reserved_1135", 1};
  // Has to match the size of the window sent with it: 8 header bytes plus the 44-byte descriptor
  // make 52. A field added to the window changes this value too.
  SDKCmd3ByteC TransferLength{this, "TransferLength", 52};
  SDKCmdByteC Control{this, "Control", 0};
  SDKCmdEndC end{this, "SetWindowCDB"};
};

// The window header and one 44-byte window descriptor; positions and sizes in 1/1200 inch.
class SetWindowData : public SDKCmdC {
 public:
  SDKCmdBytesC reserved_1141{this, "reserved_1141", 6};
  // Counts only the bytes behind this word, from WindowIdentifier (byte 8) to the last reserved
  // byte (51), so the 8 header bytes are not in it.
  SDKCmdWordC WindowDescripterLength{this, "WindowDescripterLength", 44};
  SDKCmdByteC WindowIdentifier{this, "WindowIdentifier", 0};
  // The number in a bit field's name is its byte offset in the block, here byte 9, which gives a
  // quick check of the layout after an edit.
  SDKCmdBitFieldC bitfield9{this};
  SDKCmdBitsC Auto{this, "Auto", 0x01};
  SDKCmdWordC XAxisResolution{this, "XAxisResolution", 300};
  SDKCmdWordC YAxisResolution{this, "YAxisResolution", 300};
  SDKCmdDwordC XAxisUpperLeft{this, "XAxisUpperLeft", 0};
  SDKCmdDwordC YAxisUpperLeft{this, "YAxisUpperLeft", 0};
  // The unit stays 1/1200 inch whatever the resolution fields say. A width of 10200 is 8.5 inches,
  // which gives 2550 pixels at 300 dpi.
  SDKCmdDwordC WindowWidth{this, "WindowWidth", 2544};
  SDKCmdDwordC WindowLength{this, "WindowLength", 3300};
  SDKCmdByteC Brightness{this, "Brightness", 0};
  SDKCmdByteC Threshold{this, "Threshold", 0};
  SDKCmdByteC Contrast{this, "Contrast", 0};
  SDKCmdByteC ImageComposition{this, "ImageComposition", 2};
  SDKCmdByteC BitsPerPixel{this, "BitsPerPixel", 8};
  SDKCmdWordC HalftonePattern{this, "HalftonePattern", 0};
  SDKCmdBitFieldC bitfield37{this};
  SDKCmdBitsC PaddingType{this, "PaddingType", 0x07};
  // Bit values are given relative to their mask: 2 under 0x70 puts 0x20 into byte 37, beside the
  // padding type in the low three bits.
  SDKCmdBitsC RGBFormat{this, "RGBFormat", 0x70, 2};
  SDKCmdBitsC RIF{this, "RIF", 0x80};
  SDKCmdWordC BitOrdering{this, "BitOrdering", 0};
  SDKCmdByteC CompressionType{this, "CompressionType", 0};
  SDKCmdByteC CompressionArgument{this, "CompressionArgument", 0};
  SDKCmdBytesC reserved_1167{this, "reserved_1167", 6};
  SDKCmdWordC Rotation{this, "Rotation", 0};
  SDKCmdBitFieldC bitfield50{this};
  SDKCmdBitsC HighSpeed{this, "HighSpeed", 0x80};
  SDKCmdBitsC GRC{this, "GRC", 0x08};
  SDKCmdBitsC AEmode{this, "AEmode", 0x03};
  SDKCmdBytesC reserved_1174{this, "reserved_1174", 1};
  // Closes the block at 52 bytes: offsets 0 to 51, the last one being the reserved byte behind
  // bitfield50.
  SDKCmdEndC end{this, "SetWindowData"};
};

// SetWindow's command block: bytes and values as SetWindowCDB.
class SetWindowFixedCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x24};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdBytesC reserved_1046{this, "reserved_1046", 1};
  SDKCmdBytesC reserved_1047{this, "reserved_1047", 1};
  SDKCmdBytesC reserved_1048{this, "reserved_1048", 1};
  SDKCmdBytesC reserved_1049{this, "reserved_1049", 1};
  SDKCmd3ByteC TransferLength{this, "TransferLength", 52};
  SDKCmdByteC Control{this, "Control", 0};
  // Carries the same name as the variable window's command, so a trace line that shows the name
  // does not tell the two apart.
  SDKCmdEndC end{this, "SetWindowCDB"};
};

// SetWindow's fixed window: 100 dpi, 10221 x 14028, grey, 8 bits; sent as built.
class SetWindowFixedData : public SDKCmdC {
 public:
  SDKCmdBytesC reserved_1055{this, "reserved_1055", 6};
  SDKCmdWordC WindowDescripterLength{this, "WindowDescripterLength", 44};
  SDKCmdByteC WindowIdentifier{this, "WindowIdentifier", 0};
  SDKCmdBitFieldC bitfield9{this};
  SDKCmdBitsC Auto{this, "Auto", 0x01};
  SDKCmdWordC XAxisResolution{this, "XAxisResolution", 100};
  SDKCmdWordC YAxisResolution{this, "YAxisResolution", 100};
  SDKCmdDwordC XAxisUpperLeft{this, "XAxisUpperLeft", 0};
  SDKCmdDwordC YAxisUpperLeft{this, "YAxisUpperLeft", 0};
  // In 1/1200 inch, 10221 is about 8.52 inches and the length of 14028 is 11.69 inches, so at 100
  // dpi the window spans about 852 by 1169 pixels.
  SDKCmdDwordC WindowWidth{this, "WindowWidth", 10221};
  SDKCmdDwordC WindowLength{this, "WindowLength", 14028};
  SDKCmdByteC Brightness{this, "Brightness", 0};
  SDKCmdByteC Threshold{this, "Threshold", 0};
  SDKCmdByteC Contrast{this, "Contrast", 0};
  SDKCmdByteC ImageComposition{this, "ImageComposition", 2};
  SDKCmdByteC BitsPerPixel{this, "BitsPerPixel", 8};
  SDKCmdWordC HalftonePattern{this, "HalftonePattern", 0};
  // Byte 37 has no RGBFormat member here, unlike SetWindowData; code written for one window class
  // does not fit the other unchanged.
  SDKCmdBitFieldC bitfield37{this};
  SDKCmdBitsC PaddingType{this, "PaddingType", 0x07};
  SDKCmdBitsC RIF{this, "RIF", 0x80};
  SDKCmdWordC BitOrdering{this, "BitOrdering", 0};
  SDKCmdByteC CompressionType{this, "CompressionType", 0};
  SDKCmdByteC CompressionArgument{this, "CompressionArgument", 0};
  SDKCmdBytesC reserved_1080{this, "reserved_1080", 6};
  // This byte and the next take the place of SetWindowData's Rotation word (bytes 48 and 49).
  // Without them bitfield50 would slip from offset 50 and the window would fall short of 52 bytes.
  SDKCmdByteC reserved_1081{this, "reserved_1081", 0};
  SDKCmdByteC reserved_1082{this, "reserved_1082", 0};
  SDKCmdBitFieldC bitfield50{this};
  SDKCmdBitsC GRC{this, "GRC", 0x08};
  SDKCmdBytesC reserved_1086{this, "reserved_1086", 1};
  SDKCmdEndC end{this, "SetWindowData"};
};

// The scan-mode page 0x32 of DEFINE SCAN MODE.
class DefineScanModeData : public SDKCmdC {
 public:
  SDKCmdBytesC reserved_1201{this, "reserved_1201", 3};
  // Zero means that no block descriptor follows the 4-byte header, so the page itself begins at
  // byte 4 with its code.
  SDKCmdByteC BlockDescriptorLength{this, "BlockDescriptorLength", 0};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC Renewal{this, "Renewal", 0x80};
  // The code fills the low six bits and shares its byte with Renewal: 0x32 alone, 0xB2 when
  // Renewal is set.
  SDKCmdBitsC PageCode{this, "PageCode", 0x3F, 0x32};
  // Counts the bytes behind itself. With the 4-byte header and the two bytes of code and length,
  // 14 makes the 20 bytes that DefineScanModeCDB announces as its ParameterListLength.
  SDKCmdByteC PageLength{this, "PageLength", 14};
  SDKCmdByteC ScanSide{this, "ScanSide", 0};  // 0 front, 1 back, 2 both, 3 both reversed
  SDKCmdByteC BothScanMode{this, "BothScanMode", 0};
  SDKCmdBytesC reserved_1210{this, "reserved_1210", 2};
  SDKCmdBitFieldC bitfield10{this};
  SDKCmdBitsC Platen{this, "Platen", 0x10};
  SDKCmdBitsC AUTO_SIZE{this, "AUTO_SIZE", 0x20};
  // On by default, so byte 10 starts with 0x40; setting MF as well makes it 0xC0. A sender that
  // does not want a batch has to clear it.
  SDKCmdBitsC BATCH{this, "BATCH", 0x40, 1};
  SDKCmdBitsC MF{this, "MF", 0x80};
  SDKCmdBytesC reserved_1217{this, "reserved_1217", 1};
  SDKCmdWordC MaximumNumberOfDocumentsInBatchMode{this, "MaximumNumberOfDocumentsInBatchMode", 0};
  SDKCmdBitFieldC bitfield14{this};
  // Sits in byte 14, which the re-sampling page of the same code keeps reserved; the margin word
  // lies at bytes 15 and 16 in both.
  SDKCmdBitsC Separation{this, "Separation", 0x80};
  SDKCmdWordC AmountOfMargin{this, "AmountOfMargin", 0};
  SDKCmdBytesC reserved_1223{this, "reserved_1223", 3};
  SDKCmdEndC end{this, "DefineScanModeData"};
};

// The drop-out page 0x36: the same page as the re-sampling passes send.
using DefineScanModeDataDropOut = resampling::DefineScanModeDataDropOut;

// The add-on page 0x30: feeder and detection options.
class DefineScanModeDataAddon : public SDKCmdC {
 public:
  SDKCmdBytesC reserved_1281{this, "reserved_1281", 3};
  SDKCmdByteC BlockDescriptorLength{this, "BlockDescriptorLength", 0};
  SDKCmdBitFieldC bitfield{this};
  // No Renewal member shares this byte, unlike the scan-mode and drop-out pages.
  SDKCmdBitsC AddOnPageCode{this, "AddOnPageCode", 0x3F, 0x30};
  SDKCmdByteC AddOnPageLength{this, "AddOnPageLength", 14};
  SDKCmdBitFieldC bitfield6{this};
  SDKCmdBitsC Endorser{this, "Endorser", 0x04};
  SDKCmdBitsC Addon{this, "Addon", 0x02};
  SDKCmdBitsC Imprinter{this, "Imprinter", 0x01};
  SDKCmdBitFieldC bitfield7{this};
  SDKCmdBitsC DeskewDetect{this, "DeskewDetect", 0x40};
  SDKCmdBitsC Deskew{this, "Deskew", 0x20};
  SDKCmdBitsC StapleDetect{this, "StapleDetect", 0x10};
  // The three DFD options are separate bits and can be combined: ultrasonic with length gives 0x05
  // in byte 7.
  SDKCmdBitsC DFDultrasonic{this, "DFDultrasonic", 0x04};
  SDKCmdBitsC DFDthickness{this, "DFDthickness", 0x02};
  SDKCmdBitsC DFDlength{this, "DFDlength", 0x01};
  SDKCmdBitFieldC bitfield8{this};
  SDKCmdBitsC DetectColorOrGray{this, "DetectColorOrGray", 0x80};
  SDKCmdBitsC MICREnable{this, "MICREnable", 0x04};
  SDKCmdBitsC Patchcode{this, "Patchcode", 0x02};
  SDKCmdBitsC Barcode{this, "Barcode", 0x01};
  SDKCmdBitFieldC bitfield9{this};
  SDKCmdBitsC HighSpdReduceMoire{this, "HighSpdReduceMoire", 0x80};
  SDKCmdBitsC HighQtyReduceMoire{this, "HighQtyReduceMoire", 0x40};
  SDKCmdBitsC RemoveBackPage{this, "RemoveBackPage", 0x20};
  SDKCmdBitsC ContinueScan{this, "ContinueScan", 0x10};
  SDKCmdBitsC ReSampling{this, "ReSampling", 0x08};
  SDKCmdBitsC AutoNewFile{this, "AutoNewFile", 0x04};
  SDKCmdBitsC VerifyScan{this, "VerifyScan", 0x02};
  // The eight members of byte 9 use up all its bits, so a further option needs another byte. The
  // re-sampling add-on page names this same bit ReSamplingCompatible.
  SDKCmdBitsC ReSamplingTraditional{this, "ReSamplingTraditional", 0x01};
  SDKCmdByteC DetectColorOrGray1{this, "DetectColorOrGray1", 0};
  SDKCmdByteC DetectColorOrGray2{this, "DetectColorOrGray2", 0};
  SDKCmdByteC DetectColorOrGray3{this, "DetectColorOrGray3", 0};
  SDKCmdByteC DetectColorOrGray4{this, "DetectColorOrGray4", 0};
  SDKCmdByteC RemoveBackPageSetting{this, "RemoveBackPageSetting", 0};
  // Pads the page to its 20 bytes; a new one-byte field placed before it must take one byte from
  // this count, or the length fields no longer agree.
  SDKCmdBytesC reserved_1310{this, "reserved_1310", 5};
  SDKCmdEndC end{this, "DefineScanModeDataAddon"};
};

// READ (0x28) and SEND (0x2A) of the colour lattice and the colour tables (data type 0x03).
class ColorDataCDB : public SDKCmdC {
 public:
  // The body runs after the member initialisers, so the value given here replaces the default 0x28
  // below. It is not checked; READ and SEND both fall in the 10-byte group of GetCdbLength, which
  // is this block's size.
  explicit ColorDataCDB(uint8_t ucOperation) { OperationCode.Set(ucOperation); }
  SDKCmdByteC OperationCode{this, "OperationCode", 0x28};
  SDKCmdBitFieldC bitfield1{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdByteC DataTypeCode{this, "DataTypeCode", 0x03};
  SDKCmdBytesC reserved_1331{this, "reserved_1331", 1};
  SDKCmdBitFieldC bitfield4{this};
  SDKCmdBitsC Download{this, "Download", 0x80};
  SDKCmdBitsC Back{this, "Back", 0x40};
  // Takes the low six bits, 0 to 63, beside the two flags: Back with colour type 2 gives 0x42 in
  // byte 4.
  SDKCmdBitsC ColorType{this, "ColorType", 0x3F};
  SDKCmdBytesC reserved_1336{this, "reserved_1336", 1};
  // The sender has to set this to the byte count of its table. Three bytes hold at most 0xFFFFFF,
  // or 16,777,215.
  SDKCmd3ByteC TransferLength{this, "TransferLength", 0};
  SDKCmdBitFieldC bitfield9{this};
  SDKCmdBitsC VendorUnique{this, "VendorUnique", 0xC0};
  SDKCmdBitsC Flag{this, "Flag", 0x02};
  SDKCmdBitsC Link{this, "Link", 0x01};
  // The name is ReadCDB for a SEND too; in a trace the first byte, 28 or 2A, tells the direction.
  SDKCmdEndC end{this, "ReadCDB"};
};

// READ of shading data (data type 0x90 or 0x91); Resolution is dots per inch / 10.
class ShadingReadCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x28};
  SDKCmdBitFieldC bitfield1{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  // Starts as 0x90; a read of type 0x91 has to set it. It is a different field from DataType, the
  // low four bits of byte 4.
  SDKCmdByteC DataTypeCode{this, "DataTypeCode", 0x90};
  SDKCmdBytesC reserved_1351{this, "reserved_1351", 1};
  SDKCmdBitFieldC bitfield4{this};
  SDKCmdBitsC DataType{this, "DataType", 0x0F};
  // The default 60 stands for 600 dpi, and 300 dpi is sent as 30. One byte in steps of ten cannot
  // express a resolution such as 305 dpi, nor one above 2550.
  SDKCmdByteC Resolution{this, "Resolution", 60};
  SDKCmd3ByteC TransferLength{this, "TransferLength", 0};
  SDKCmdBitFieldC bitfield9{this};
  SDKCmdBitsC VendorUnique{this, "VendorUnique", 0xC0};
  SDKCmdBitsC Flag{this, "Flag", 0x02};
  SDKCmdBitsC Link{this, "Link", 0x01};
  // Shares its name with ColorDataCDB; the data type in byte 2 (03 against 90 or 91) separates the
  // two in a trace.
  SDKCmdEndC end{this, "ReadCDB"};
};

}  // namespace model
