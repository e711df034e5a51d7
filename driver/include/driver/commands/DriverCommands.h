// The driver's generic scanner command set: the commands every SCSI device answers (TEST UNIT
// READY, INQUIRY, RESERVE and RELEASE UNIT, MODE SELECT), image data reads, shading and gamma
// transfers, service data, the scanner's capability page, the largest transfer of the
// connection, and the diagnostics and firmware identity.
//
// Each operation builds its command blocks on its own stack and sends them through the I/O
// layer (DriverScsiIoC). Result forms differ by operation, as each one says: most return 0 and
// throw a failure code; the image read and the gamma transfers return 1 with the code in an
// out-parameter; the service-data transfers return 1 for success and 0 for failure; the
// shading read returns a new buffer or null.
//
// The driver class derives from this class (in place of DriverScsiIoC) and supplies what lives
// elsewhere in the driver: the private data these commands keep (CommandData), the model's
// options, the bytes per line of a resolution and the kit's maximum scan size.
//
// What the scanner says about itself (the standard INQUIRY data and the capability page) is
// kept per device: a second driver instance reads its own scanner again, and the driver calls
// ForgetDeviceIdentity whenever it opens a connection, so a re-attached or exchanged scanner is
// read again too.
//
// The scan set-up commands: SET WINDOW computed from the settings of a side's window, DEFINE
// SCAN MODE, OBJECT POSITION, SCAN and STOP BATCH of a batch, RESCAN, DISCARD and the scan-mode
// pages of a re-sampling pass, and the reads of what the scanner measured on a page. The window
// reads the settings and the page flow's scan area through protected operations whose defaults
// suit a driver without settings of its own (the kit's tag table, the whole scan area); the
// driver class answers them from its own settings and page flow.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "driver/commands/DriverScsiIo.h"
#include "driver/commands/ResamplingBlocks.h"
#include "driver/commands/SizeDetectionBlocks.h"
#include "driver/core/BoundedNumbers.h"
#include "driver/tagcatalog/TagMemberTable.h"
#include "kit/tags/SDKRatC.h"

class SDKDriverBaseC;
class SDKTagBaseC;

// A short image transfer: the scanner ended the page before the requested bytes.
inline constexpr int32_t ZON_ERR_SHORTREAD = -4700;

// The scanner's capabilities from INQUIRY page 0xF0.
struct InquiryInfo {
  uint16_t wBasicXResolution;
  uint16_t wBasicYResolution;
  uint8_t ucXResolutionStep;
  uint8_t ucYResolutionStep;
  uint16_t wMaxXResolution;
  uint16_t wMaxYResolution;
  uint16_t wMinXResolution;
  uint16_t wMinYResolution;
  uint16_t wStandardResolution;
  int32_t lWindowWidth;   // in 1 / basic X resolution inch
  int32_t lWindowLength;  // in 1 / basic Y resolution inch
  uint8_t ucFunction;
  // Filled only by the model's own capability read.
  int32_t lImprinter;
  int32_t lImprinter2;
  int32_t lUss;
  uint32_t dwSdramSize;  // the scanner's memory in bytes
  // The scanner's option units 1 .. 4: not 0 where the unit is installed.
  int32_t alOptionUnit[4] = {};
};

// The service data as callers see it.
struct ServiceDataRecord {
  int32_t lOffset;          // between the front and back images
  int32_t lSheetCount;      // sheets fed, the scanner's total
  int32_t lFrontLampTime;
  int32_t lBackLampTime;
  int32_t lVendorA;         // vendor bytes 68-71 of the previous read, 0 beyond +-2000
  int32_t lVendorB;         // vendor bytes 72-75 likewise
};

// One side's window as the last SET WINDOW of that side sent it, in pixels at the scan
// resolution, and whether the window is taken from the measured page area.
struct ScanWindowRecord {
  int32_t lUpperLeftX;
  int32_t lUpperLeftY;
  int32_t lWidth;
  int32_t lLength;
  uint8_t bMeasuredArea;  // set by the page flow: use the measured area under size detection
};

// A window rectangle in base-resolution units (1/1200 inch); right and bottom exclusive.
struct ScanWindowRect {
  int32_t lLeft;
  int32_t lTop;
  int32_t lRight;
  int32_t lBottom;
};

// Whether the page is read again from the scanner's memory with other settings.
struct ReSamplingModeRecord {
  int32_t lState = 0;  // 0 no page held, 1 the front asked for again, 2 the back asked for again
  uint8_t bDecided = 0;
  uint8_t bOn = 0;
  bool IsOn() const { return bDecided != 0 && bOn != 0; }
  void Clear() { *this = ReSamplingModeRecord{}; }
};

// The values of one SET WINDOW; zero means "from the settings" where it says so.
struct SetWindowParam {
  uint8_t bBack;              // the side: 0 front, 1 back
  uint8_t bReSampling;        // not read by the generic window
  int32_t lSamplesPerPixel;   // 0: composition and depth from the settings; 1 grey or bi-level; else colour
  int32_t lBitsPerSample;     // with samples set: 1 bi-level, else the bits per pixel sent
  int32_t lXResolution;       // 0: the XResolution setting
  int32_t lYResolution;       // 0: the YResolution setting
  int32_t lBinaryKind;        // a 1-bit request: 1 grey for later binarising, 2 halftone, else line art
  int32_t lBrightness;        // non-zero: its low byte is sent as brightness and threshold
  int32_t lReserved;          // carried, not read
};

// A scan area in base-resolution units, as the page flow computes it for a side.
struct ImageTerritory {
  int32_t lUpperLeftX;
  int32_t lUpperLeftY;
  int32_t lWidth;
  int32_t lLength;
};

// What the last SET WINDOW sent (the model's window): rotation (common, front and back copies),
// bits per pixel, composition, compression type, resolutions, upper-left corner (twice), size
// and window identifier, in device units where they are positions or sizes.
struct SentWindowRecord {
  // SET WINDOW's image composition of a colour window; every other composition is one sample.
  static constexpr int32_t kCompositionColour = 5;

  int32_t lRotation = 0;
  int32_t alRotation[2] = {0, 0};
  int32_t lBitsPerPixel = 0;
  int32_t lImageComposition = 0;
  int32_t lCompressionType = 0;
  int32_t lXResolution = 0;
  int32_t lYResolution = 0;
  int32_t lUpperLeftX = 0;
  int32_t lUpperLeftY = 0;
  int32_t lUpperLeftX2 = 0;
  int32_t lUpperLeftY2 = 0;
  int32_t lWidth = 0;
  int32_t lLength = 0;
  int32_t lWindowIdentifier = 0;

  // The samples of a pixel of the window as it was sent.
  int32_t SamplesPerPixel() const { return lImageComposition == kCompositionColour ? 3 : 1; }
};

// One side's raster as its last window asks for it.
struct SideRasterRecord {
  int32_t lResolution = 0;
  int32_t lPixelsPerLine = 0;
  int32_t lLines = 0;
  int32_t lRotation = 0;
  int32_t lBitsPerPixel = 0;
  int32_t lImageComposition = 0;
  int32_t lBytesPerLine = 0;  // even
  int32_t lBufferSize = 0;    // (lines + 16) x bytes per line
  // The window's upper-left corner in base-resolution units.
  int32_t lUpperLeftX = 0;
  int32_t lUpperLeftY = 0;

  // The bytes of one line as the scanner sends it: whole lines follow one another unpadded, so
  // this is lBytesPerLine before its rounding to an even count.
  int64_t SentLineBytes() const {
    const int64_t pixels = lPixelsPerLine;
    return lBitsPerPixel == 1 ? (pixels + 7) / 8 : lImageComposition == SentWindowRecord::kCompositionColour ? pixels * 3 : pixels;
  }
  // The bytes of the whole side as the scanner sends it.
  int64_t SentPageBytes() const { return int64_t{lLines} * SentLineBytes(); }
};

// The part of the driver's private data these commands read and write.
struct DriverCommandData {
  // Bytes the last image read requested but did not get; set by the sense analysis for a short
  // transfer and by the simulated read.
  int32_t lTransferResidue = 0;
  // Of the last SET WINDOW: bits per pixel, and the compression type (0x80 JPEG).
  int32_t lBitsPerPixel = 0;
  int32_t lCompressionType = 0;
  // [0] is set when image data of the page has begun to be read; the page flow clears it.
  uint8_t abImageRead[2] = {0, 0};
  // The simulated page image (owned by the page flow), its size, the bytes handed out so far,
  // and its source (kSimulationFromSettings: built from the image settings).
  const BYTE* pSimulationImage = nullptr;
  uint32_t dwSimulationSize = 0;
  uint32_t dwSimulationDelivered = 0;
  int32_t lSimulationSource = 0;
  // The scanner takes user gamma tables.
  bool bHardwareHasUserGamma = false;
  // The 128 bytes of the last successful service-data read.
  BYTE abServiceData[128] = {};

  // ---- Scan window and scan start ----
  // The unit of window positions and sizes: 1/1200 inch.
  uint16_t wBaseResolution = 1200;
  // The batch's SCAN command has been sent (the scanner-state reset clears it).
  bool bScanStarted = false;
  ReSamplingModeRecord ReSamplingMode = {};
  // Levels of the FilterAscBrightness scale.
  int32_t lFilterAscLevels = 9;
  // BitsPerSample recorded at the page start (the page's output bit depth), which the scan
  // windows follow.
  int32_t lPageBitsPerSample = 0;
  // Text-enhancement brightness (1..255) and contrast step (1..7).
  int32_t lTextEnhanceBrightness = 128;
  int32_t lTextEnhanceContrast = 4;
  // Per side, front [0] and back [1]: the last window in scan pixels, the window rectangle
  // recorded before the scan started, and the window's rotation.
  ScanWindowRecord aWindow[2] = {};
  ScanWindowRect aWindowRect[2] = {};
  int32_t alRotation[2] = {0, 0};
  // Of the last SET WINDOW (with lBitsPerPixel and lCompressionType above).
  int32_t lRotation = 0;
  int32_t lImageComposition = 0;
  // The BATCH bit of the last scan-mode page sent.
  bool bBatchMode = false;
  // Re-sampling passes of the page per side, front [0] and back [1]: each RESCAN of a side counts
  // one; SCAN and the end of the side's re-sampling clear it. The jam-less scan reads them.
  int32_t alReSamplingCounter[2] = {0, 0};

  // ---- The model's window, scan mode and shading ----
  SentWindowRecord SentWindow = {};
  SideRasterRecord aSideRaster[2] = {};
  // The batch's Compression value, latched at batch start (6: JPEG).
  int32_t lBatchCompression = 0;
  // The scan source the ScanType setting records: 1 flatbed, 2 the other sources, else 0.
  int32_t lScanSource = 0;
  // The batch's scan-ahead page limit latched at batch start, and the document limit of the last
  // scan-mode page sent.
  int32_t lScanAheadMaxPages = 0;
  uint16_t wBatchDocuments = 0;
  // The scanner identifier the shading data was last seen with (service data bytes 64-67).
  uint32_t dwShadingIdentifier = 0;
};

inline constexpr int32_t kSimulationFromSettings = 6;
inline constexpr int32_t kCompressionJpeg = 0x80;
inline constexpr uint32_t kStandardInquirySize = 400;

// The error-text library's "RuvGetMessage": (module name, -4431, hardware code, 0) gives the
// library's own text, or null when it has none.
using RuvGetMessageProc = const char* (*)(const char* pszModule, int32_t lError, int32_t lHardwareCode,
                                          int32_t lReserved);

class DriverCommandsC : public DriverScsiIoC {
 public:
  DriverCommandsC(SDKSTIPassthroughC& transport, SDKDriverBaseC& driver,
                  CommandStatisticsC* pStatistics = nullptr);
  ~DriverCommandsC() override;

  // ---- Basic device commands ----
  // 0, or the failure code (not thrown); the log gets a start line, and an end line on success.
  virtual int32_t TestUnitReady();
  // Sleeps `before` ms (negative: 0), tests once, sleeps `after` ms (negative: the option
  // "TestUnitReadyTime", default 0).
  virtual int32_t TestUnitReadyWait(int32_t iBefore, int32_t iAfter);
  // The 400-byte standard INQUIRY data of this device, read once. A failed read clears it and
  // throws.
  virtual const BYTE* GetStandardInquiry();
  virtual int32_t ReserveUnit();
  virtual int32_t ReleaseUnit();
  // The measurement-units page with the X resolution setting as divisor; failures throw.
  virtual int32_t ModeSelect();
  // The wait for a scanner still becoming ready before the window set-up: 0 here, without
  // talking to the scanner (the model waits).
  virtual int32_t CheckUnitReady();
  // Vendor, product and revision texts (each buffer may be null; 32 bytes each). Nothing while
  // the driver is not started; a simulated connection answers "TARVEX", the module name in upper
  // case and "Simulation Mode".
  void GetInquiryStrings(char* pszVendor, char* pszProduct, char* pszRevision);
  // Drops trailing blanks in place.
  static char* TrimInquiryText(char* pszText);

  // ---- Image data ----
  // One transfer of page image data into the buffer: 0, or 1 with the code in *pError
  // (-4700: short transfer, the residue in CommandData). Bilevel data is inverted.
  virtual int32_t ReadImageData(BYTE* pBuffer, uint32_t dwSize, int32_t* pError);
  // The same into a pipeline message's payload, whose used-bytes count becomes dwSize first.
  int32_t ReadImageDataToMessage(BYTE* pPayload, int32_t& iBytesUsed, uint32_t dwSize, int32_t* pError);

  // ---- Shading and gamma ----
  // A new buffer (delete[] by the caller) of GetByteSyncOf(resolution) bytes holding the
  // shading data of that kind, or null when the read failed. Throws -4500 without memory.
  virtual BYTE* ShadingRead(uint8_t ucKind, SDKRatC resolution);
  virtual BYTE* ShadingReadBack(uint8_t ucKind, SDKRatC resolution);
  // The gamma table of one gamma tag from the scanner into the tag, and back; 0, or 1 with
  // the code in *pError (-4501 for a tag outside the gamma table or missing, and for a table
  // shorter than 256 entries, which is then not sent).
  virtual int32_t ReadGammaTables(uint32_t dwTagId, int32_t* pError);
  virtual int32_t SendGammaTables(uint32_t dwTagId, int32_t* pError);
  // A 256-byte table under a transfer identification (low 16 bits).
  virtual int32_t SendGamma(uint32_t dwIdentification, const BYTE* pTable, int32_t* pError);
  // The transfer identification of a gamma tag, or 0 when it is not one.
  static uint16_t GammaIdentification(uint16_t wTagId);

  // ---- Service data (1 success, 0 failure) ----
  virtual int32_t ReadServiceData(ServiceDataRecord* pRecord);
  // Refreshes the stored copy first (ReadServiceData) and sends nothing when that read fails.
  virtual int32_t SendServiceData(const ServiceDataRecord* pRecord);

  // ---- Capabilities ----
  // The largest transfer of the connection: still image 0x7FFFFC (65,536 without the I/O
  // object), ASPI the host adapter's limit; 65,536 when nothing better is known.
  virtual int32_t GetMaxTransferBytes(uint8_t ucHostAdapter);
  // Copies the capability record into *pDestination, reading page 0xF0 first when it was not
  // read yet or when forced (only once the driver is started). Failures throw.
  virtual InquiryInfo* Inquiry(InquiryInfo* pDestination, bool bForce);

  // ---- Diagnostics and identification ----
  // The scanner's hardware error code, or the failure code of the read.
  int32_t ReceiveDiagnosticResults();
  // The text of a hardware error code: the error-text library's, else "Scanner hardware
  // problem: %03X". With a buffer: copies at most 256 bytes with the terminator and answers the
  // characters copied; without: the length the text needs with its terminator.
  int32_t GetHardwareErrorText(int32_t lHardwareCode, char* pszOut);
  // Firmware vendor (17 bytes) and version (9 bytes) texts; failures throw. They go into the
  // caller's buffers, not buffers kept for the process: they are this driver's scanner's, and
  // another driver's read would overwrite them while they are read.
  virtual void GetServiceIdentity(uint32_t dwSubMode, char* pszVendor, char* pszVersion);

  // Forgets the standard INQUIRY data and the capability record of the device.
  void ForgetDeviceIdentity();

  // ---- Scan window (SET WINDOW) ----
  // Packs the values into a SetWindowParam and calls SetWindowData.
  virtual int32_t SetWindowPrepare(uint8_t bBack, uint8_t bReSampling, int32_t lSamplesPerPixel,
                                   int32_t lBitsPerSample, int32_t lXResolution, int32_t lYResolution,
                                   int32_t lBinaryKind, int32_t lBrightness, int32_t lReserved);
  // Computes one side's window from the settings of that side's window and sends it; 0, failures
  // throw. The Window setting is back at its former value on return, also when it throws.
  virtual int32_t SetWindowData(const SetWindowParam* pParam);
  // Nothing here; the model's class sends its own window.
  virtual int32_t SetWindow();
  virtual void SetWindowAll();

  // ---- Scan start ----
  // DEFINE SCAN MODE with the scan-mode page; bit 0 of lBatch is the BATCH bit, which is also
  // kept in CommandData().bBatchMode before the command goes out. The further values are the
  // model's. Returns 0; failures throw.
  virtual int32_t DefineScanMode(int32_t lBatch, int32_t lValue2, int32_t lValue3, int32_t lValue4,
                                 int32_t lValue5, int32_t lValue6);
  // OBJECT POSITION: 0 unload, 1 load, 2 absolute positioning (low three bits sent).
  virtual int32_t ObjectPosition(uint8_t ucFunction);
  // SCAN of both windows (duplex) or of the front window; then clears the re-sampling counter of
  // the front side (bFront) or of the back side.
  virtual int32_t Scan(bool bDuplex, bool bFront);
  virtual int32_t StopBatch();

  // ---- Re-sampling: the page in the scanner's memory ----
  // RESCAN: the scanner sends the side (0 front, 1 back) of the stored page again.
  void RescanSide(uint8_t ucSide);
  // DISCARD: the scanner drops the side of the stored page.
  void DiscardSide(uint8_t ucSide);
  // DEFINE SCAN MODE with the scan-mode page, the drop-out page and the add-on page, in this
  // order, under one command block; a null scan-mode or add-on page is not sent. Logs
  // "DefineScanMode".
  void SendReSamplingScanMode(resampling::DefineScanModeData* pScanMode,
                              resampling::DefineScanModeDataDropOut& dropOut,
                              resampling::DefineScanModeDataAddon* pAddOn);

  // ---- Size detection: what the scanner measured on the last page ----
  // The paper's bounding box (identification 0), the measurable area (101), the margins (1) and
  // the corners with the slant (100). Failures throw.
  void ReadPaperSize(SizeDetectData& data);
  void ReadSizeLimit(SizeDetectData2& data);
  void ReadMargins(MarginData& data);
  void ReadDeskewSize(DeskewSizeDetectData& data);

 protected:
  // ---- Settings and scan-area geometry. The defaults read the kit's tag table by the
  //      setting's name and take the whole scan area; the driver class answers from its own
  //      settings and page flow. ----
  // A setting's value for the selected window: 0 when the driver has no such setting.
  virtual int32_t SettingLong(TagMember member);
  virtual void SetSettingLong(TagMember member, int32_t lValue);
  // A resolution setting, the rational truncated.
  virtual int32_t SettingResolution(TagMember member);
  // The Dither setting names the dither choice whose code is 2.
  virtual bool DitherIsCode2();
  // The page-size range in pixels at the resolution: largest page width and length as the
  // settings see it, then the scanner's largest width and length.
  virtual void GetPageSizeRangePixels(int32_t alOut[4], int32_t iResolution);
  // The side's scan area with a margin, in base-resolution units; iResolution2 non-zero: the
  // area is computed at that resolution and scaled back.
  virtual void ImageTerritoryPLUS_Margin(ImageTerritory& territory, const int32_t alArea[4],
                                         int32_t lMargin, int32_t iSide, int32_t iBaseResolution,
                                         int32_t iResolution2);
  // The scanner's largest window width and length in device units (capability page); the length
  // throws ZON_ERR_RESOLUTION when the page lacks a value.
  virtual int32_t GetMaxWidthAtResolution(int32_t iResolution);
  virtual int32_t LengthToDeviceUnits(int32_t iResolution);

  // ---- Supplied by the driver class ----
  virtual DriverCommandData& CommandData() = 0;
  // An option of section "Options" of the model's settings, through its row of the driver's
  // table of numbers (iDefault: when the key is missing).
  virtual int32_t OptionInt(km::driver::NumberKey key, int32_t iDefault) = 0;
  // Bytes per line of a scan at this resolution (the page flow's figure).
  virtual int32_t GetByteSyncOf(int32_t iResolution, int32_t a, int32_t b, int32_t c) = 0;

 public:
  // ---- Line and shading sizes ----
  // Bytes per scan line of the current side's window (0: the XResolution setting; samples and
  // bits below 1: from the settings). Here the capability record's largest window width rounded
  // up to a multiple of 4; ZON_ERR_SOFTWARE when that is not positive.
  virtual int32_t GetByteSync(int32_t iResolution, bool bNoOrientation, bool bPlainWidth, int32_t lSamplesPerPixel,
                              int32_t lBitsPerSample);
  // The size of the buffer ShadingRead hands out for a resolution.
  virtual int32_t ShadingBufferBytes(int32_t iResolution) { return GetByteSyncOf(iResolution, 0, 0, 0); }
  // What the shading load of the driver start asks: whether this is the first load (never here),
  // whether the scanner changed since the last question (here: at the first question only), and
  // the resolutions to load (none here).
  virtual bool IsFirstTime() { return false; }
  virtual bool ServiceDataChanged() { return !m_bServiceDataAsked.exchange(true); }
  virtual const SDKHostRational* GetDeviceDataState();

 protected:
  // The kit's maximum scan width and length in inches.
  virtual void GetMaxScanSize(SDKRatC& width, SDKRatC& length) = 0;

  SDKDriverBaseC& Driver() { return m_Driver; }
  // The kit's tag of the setting, found by its name once (null: the driver has no such setting).
  // The tag table is made with the driver; should it grow, every setting is looked up again.
  SDKTagBaseC* SettingTag(TagMember member);

  // The device's capability record and whether it holds a complete read, under the identity
  // lock; a model's own capability read keeps them too, so ForgetDeviceIdentity forgets it.
  // Kept per driver and forgotten at each open of the device, not once for the process: two
  // drivers of one process may drive two scanners, and a scanner reconnected or exchanged under
  // the same connection is asked again rather than answered from the last one's record.
  std::recursive_mutex m_IdentityLock;  // the two caches
  InquiryInfo m_InquiryInfo = {};
  bool m_bInquiryInfoRead = false;

 private:
  SDKDriverBaseC& m_Driver;
  // SettingTag's findings, and the count of tags they were found among.
  std::array<std::atomic<SDKTagBaseC*>, kTagMemberCount> m_apSettingTags{};
  std::atomic<int32_t> m_nSettingTagsOf{-1};
  // ServiceDataChanged was asked. Per driver, not once for the process: each driver's start loads
  // the shading of its own scanner, and a second driver would be told by the first one's question
  // that its scanner had not changed, and load none.
  std::atomic<bool> m_bServiceDataAsked{false};
  // The standard INQUIRY data and whether it was read: per driver for the same reason.
  BYTE m_abStandardInquiry[kStandardInquirySize] = {};
  bool m_bStandardInquiryRead = false;
};
