// The blocks of the scanner's measurement reports on the last page: READ(10) with the vendor
// data type 0x80, the report chosen by the transfer identification. Every position and size is
// a signed 32-bit count in 1/1200 inch.
//
//   identification   command block                    data block
//   0                SizeDetectCDB                    SizeDetectData: the paper's bounding box
//   101              SizeDetectCDB                    SizeDetectData2: the measurable area
//   1                MarginDetectCDB                  MarginData: the margins
//   100              DeskewSizeDetectCDB              DeskewSizeDetectData: corners and slant
#pragma once

#include "kit/device/SDKCmdC.h"

inline constexpr uint16_t kSizeReportPaper = 0;
inline constexpr uint16_t kSizeReportMargins = 1;
inline constexpr uint16_t kSizeReportDeskew = 100;
inline constexpr uint16_t kSizeReportLimit = 101;

// The READ(10) of a report; the declarations below differ in name, length and reserved names.
class SizeReportCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x28};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdByteC TransferDataType{this, "TransferDataType", 0x80};
  SDKCmdBytesC reserved3;
  SDKCmdWordC TransferIdentification{this, "TransferIdentification", 0};
  SDKCmd3ByteC TransferLength;
  SDKCmdBytesC reserved9;
  SDKCmdEndC end;

 protected:
  SizeReportCDB(const char* pszName, uint32_t dwLength, const char* pszReserved3, const char* pszReserved9)
      : reserved3(this, pszReserved3, 1),
        TransferLength(this, "TransferLength", dwLength),
        reserved9(this, pszReserved9, 1),
        end(this, pszName) {}
};

class SizeDetectCDB : public SizeReportCDB {
 public:
  SizeDetectCDB() : SizeReportCDB("SizeDetectCDB", 16, "reserved_1862", "reserved_1865") {}
};

// The margin read declares the same block under the same name.
class MarginDetectCDB : public SizeReportCDB {
 public:
  MarginDetectCDB() : SizeReportCDB("SizeDetectCDB", 16, "reserved_2069", "reserved_2072") {}
};

class DeskewSizeDetectCDB : public SizeReportCDB {
 public:
  DeskewSizeDetectCDB() : SizeReportCDB("DeskewSizeDetectCDB", 40, "reserved_1441", "reserved_1444") {}
};

// A rectangle report: upper-left corner, width and length.
class SizeRectData : public SDKCmdC {
 public:
  SDKCmdDwordC UpperLeftX{this, "UpperLeftX"};
  SDKCmdDwordC UpperLeftY{this, "UpperLeftY"};
  SDKCmdDwordC Width{this, "Width"};
  SDKCmdDwordC Length{this, "Length"};
  SDKCmdEndC end;

 protected:
  explicit SizeRectData(const char* pszName) : end(this, pszName) {}
};

class SizeDetectData : public SizeRectData {
 public:
  SizeDetectData() : SizeRectData("SizeDetectData") {}
};

class SizeDetectData2 : public SizeRectData {
 public:
  SizeDetectData2() : SizeRectData("SizeDetectData2") {}
};

class MarginData : public SDKCmdC {
 public:
  SDKCmdDwordC Left{this, "Left"};
  SDKCmdDwordC Top{this, "Top"};
  SDKCmdDwordC Right{this, "Right"};
  SDKCmdDwordC Bottom{this, "Bottom"};
  SDKCmdEndC end{this, "MarginData"};
};

class DeskewSizeDetectData : public SDKCmdC {
 public:
  SDKCmdDwordC LeftTopX{this, "LeftTopX"};
  SDKCmdDwordC LeftTopY{this, "LeftTopY"};
  SDKCmdDwordC RightTopX{this, "RightTopX"};
  SDKCmdDwordC RightTopY{this, "RightTopY"};
  SDKCmdDwordC LeftBottomX{this, "LeftBottomX"};
  SDKCmdDwordC LeftBottomY{this, "LeftBottomY"};
  SDKCmdDwordC RightBottomX{this, "RightBottomX"};
  SDKCmdDwordC RightBottomY{this, "RightBottomY"};
  SDKCmdDwordC SlantVecterX{this, "SlantVecterX"};
  SDKCmdDwordC SlantVecterY{this, "SlantVecterY"};
  SDKCmdEndC end{this, "DeskewSizeDetectData"};
};
