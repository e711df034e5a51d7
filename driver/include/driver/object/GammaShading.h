// The driver's calibration data for host-side image processing: the shading data the scanner
// measures (per channel and processing variant, one 16-bit entry per pixel of a line, for each
// resolution the driver keeps) and the gamma byte tables of the current settings (per channel
// and side). GammaShadingC loads and rebuilds them, hands a page its own copies, and sends gamma
// to the scanner before a scan.
//
// Buffers and tables are byte vectors; an empty one means "none". A shading buffer loaded here
// always holds 2 x lCount bytes, whatever size the read answered.
//
// Failures throw negative codes: -4500 without memory, -4523 for a missing record, -4408 for an
// unknown gamma table index.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/tags/SDKRatC.h"
#include "platform/types.h"

struct DriverPrivateData;

using ShadingBuffer = std::vector<BYTE>;
using GammaTable = std::vector<BYTE>;

struct SHADINGDATA {
  ShadingBuffer pbShadingDataColorB, pbShadingDataColorR, pbShadingDataColorG;
  ShadingBuffer pbShadingDataDropOutB, pbShadingDataDropOutR, pbShadingDataDropOutG;
  ShadingBuffer pbShadingDataGray;
  ShadingBuffer pbShadingDataBlack;
  ShadingBuffer pbShadingDataEmphasisR, pbShadingDataEmphasisG, pbShadingDataEmphasisB;
  ShadingBuffer pbShadingDataEnhancedBlack, pbShadingDataEnhancedGray;
  ShadingBuffer pbShadingDataEnhancedR, pbShadingDataEnhancedG, pbShadingDataEnhancedB;
  ShadingBuffer pbShadingDataEmphasisAndEnhancedR, pbShadingDataEmphasisAndEnhancedG,
      pbShadingDataEmphasisAndEnhancedB;
  int32_t lCount = 0;  // 16-bit entries per buffer
  int32_t lResNumerator = 0;
  int32_t lResDenominator = 0;
};

struct GAMMACOLORDATA {
  GammaTable pbGammaColorBinary;
  GammaTable pbGammaColorGray;
  GammaTable pbGammaColorRed;
  GammaTable pbGammaColorGreen;
  GammaTable pbGammaColorBlue;
};

// Shading data codes of the shading reads (100 and 101: black and grey of the black-and-grey-only
// scanners).
inline constexpr uint8_t kShadingBlack = 0;
inline constexpr uint8_t kShadingGray = 1;
inline constexpr uint8_t kShadingColorB = 4;  // codes 2-4: red, green, blue
inline constexpr uint8_t kShadingLastColorCode = 18;
inline constexpr uint8_t kShadingBlackOnly = 100;
inline constexpr uint8_t kShadingGrayOnly = 101;
// The field a shading code fills, or null for an unknown code.
ShadingBuffer SHADINGDATA::* ShadingField(uint8_t ucCode);

// Gamma tags.
inline constexpr uint16_t kTagGammaRedFront = 0x568;
inline constexpr uint16_t kTagGammaGreenFront = 0x569;
inline constexpr uint16_t kTagGammaBlueFront = 0x56A;
inline constexpr uint16_t kTagGammaGrayFront = 0x56B;
inline constexpr uint16_t kTagGammaRedBack = 0x706;
inline constexpr uint16_t kTagGammaGreenBack = 0x707;
inline constexpr uint16_t kTagGammaBlueBack = 0x708;
inline constexpr uint16_t kTagGammaGrayBack = 0x709;
inline constexpr uint16_t kTagGammaRedLength = 0x558;
inline constexpr uint16_t kTagGammaGreenLength = 0x559;
inline constexpr uint16_t kTagGammaBlueLength = 0x55A;
inline constexpr uint16_t kTagGammaGrayLength = 0x55B;
inline constexpr uint16_t kTagReverseScanType = 0x705;

// Transfer identifications of the linear gamma: set, grey; set, back side, grey.
inline constexpr uint32_t kGammaSendGrayFront = 0x8200;
inline constexpr uint32_t kGammaSendGrayBack = 0xC200;

// The capability page's function bit of a scanner that sends raw lines (no shading of its own):
// the host corrects them with the shading references it reads.
inline constexpr uint8_t kFunctionHostShading = 0x01;

// The resolutions whose shading data is kept, ended by a denominator of 0.
inline constexpr SDKHostRational kNoDeviceData[] = {{0, 0}};
inline constexpr SDKHostRational kModelDeviceData[] = {{600, 1}, {400, 1}, {300, 1}, {240, 1},
                                                       {200, 1}, {150, 1}, {100, 1}, {0, 0}};

// What the calibration data needs of the driver object.
class GammaShadingHostC {
 public:
  virtual ~GammaShadingHostC() = default;

  // Is this the first preparation in the process? Has the scanner's service data changed since
  // the last question?
  virtual bool IsFirstTime() = 0;
  virtual bool ServiceDataChanged() = 0;
  // The resolutions to keep shading data for (kModelDeviceData, kNoDeviceData...).
  virtual const SDKHostRational* GetDeviceDataState() = 0;
  // Bytes per line of a scan at this resolution.
  virtual int32_t GetByteSyncOf(int32_t iResolution) = 0;
  // One kind of shading data from the scanner, or from the driver's copy; empty when the read
  // failed. May throw.
  virtual ShadingBuffer ShadingRead(uint8_t ucCode, SDKRatC resolution) = 0;
  virtual ShadingBuffer ShadingReadBack(uint8_t ucCode, SDKRatC resolution) = 0;
  // The gamma transfers: 0, or 1 with the code in *pError.
  virtual int32_t SendGammaTables(uint32_t dwTagId, int32_t* pError) = 0;
  virtual int32_t SendGamma(uint32_t dwIdentification, const BYTE* pTable, int32_t* pError) = 0;
  // A tag's value, and one element of an array tag.
  virtual int32_t TagValue(uint16_t wTagId) = 0;
  virtual int32_t TagElement(uint16_t wTagId, int32_t iIndex) = 0;
};

class GammaShadingC {
 public:
  // The side, duplex, user-gamma and black-and-grey-only flags are read from the private record.
  GammaShadingC(GammaShadingHostC& host, DriverPrivateData& data) : m_Host(host), m_Data(data) {}
  GammaShadingC(const GammaShadingC&) = delete;
  GammaShadingC& operator=(const GammaShadingC&) = delete;

  // Loads the kept resolutions' shading data: from the driver's copy the first time in the
  // process, from the scanner whenever its service data changed. Answers 1.
  int32_t PrepareDeviceData();
  // Fills the record for one resolution (fromScanner: the scanner's reads, else the copy's).
  // A failed read leaves its field empty; a thrown one passes through, earlier fields stay
  // replaced. Answers 0.
  int32_t LoadShadingData(SHADINGDATA* pRecord, const SDKHostRational& resolution, bool bFromScanner);

  // A page's own copy; null when the record itself cannot be allocated.
  static std::unique_ptr<SHADINGDATA> CopyShadingData(const SHADINGDATA& source);
  // Empties every buffer; the record stays. Answers 0.
  static int32_t FreeShadingData(SHADINGDATA* pRecord);
  // A page's own copy, each table as long as its length tag says; null when the source has no
  // table at all.
  std::unique_ptr<GAMMACOLORDATA> CopyGammaData(const GAMMACOLORDATA& source);
  // Empties the five tables; the record stays. Answers 0.
  static int32_t FreeGammaColorData(GAMMACOLORDATA* pRecord);

  // Table 0-4: front binary, grey, green, red, blue; 5-9 the same for the back. Byte i is
  // element i of the gamma tag, for as many bytes as the length tag says.
  GammaTable BuildGammaTable(int32_t iIndex);
  // Rebuilds the five tables of the current side. Answers 0.
  int32_t RebuildGammaTables();
  // Sends the gamma tags of the sides in use when the scanner takes user gamma. Answers false.
  bool SendUserGammaTables();
  // Sends linear grey tables for both sides when the scanner takes user gamma. Answers false.
  bool DownloadGamma();

  // The record for a page scanned at this resolution when the scanner leaves the shading to the
  // host: kept while it holds this resolution and the page's line size, else loaded again, from
  // the driver's copy first and from the scanner when its service data changed. A reference the
  // scanner did not give whole (a read that failed or came short) would shade the page wrongly:
  // then the page fails with ZON_ERR_HARDWARE. Answers the record; what a read throws passes
  // through.
  const SHADINGDATA& ShadingForPage(const SDKHostRational& resolution);

  SHADINGDATA& ShadingData() { return m_ShadingData; }
  GAMMACOLORDATA& GammaFront() { return m_GammaFront; }
  GAMMACOLORDATA& GammaBack() { return m_GammaBack; }

 private:
  // The shading codes a load reads, in the order it reads them.
  std::vector<uint8_t> ShadingCodes() const;
  // The references every grey and colour page takes are there.
  bool HoldsPageReferences(const SHADINGDATA& data) const;

  GammaShadingHostC& m_Host;
  DriverPrivateData& m_Data;
  SHADINGDATA m_ShadingData;
  GAMMACOLORDATA m_GammaFront;
  GAMMACOLORDATA m_GammaBack;
};
