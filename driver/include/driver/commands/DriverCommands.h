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
#pragma once

#include <cstdint>
#include <mutex>

#include "driver/commands/DriverScsiIo.h"
#include "kit/tags/SDKRatC.h"

class SDKDriverBaseC;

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
  int32_t lSdramSize;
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
  // the code in *pError (-4501 for a tag outside the gamma table or missing).
  virtual int32_t ReadGammaTables(uint32_t dwTagId, int32_t* pError);
  virtual int32_t SendGammaTables(uint32_t dwTagId, int32_t* pError);
  // A 256-byte table under a transfer identification (low 16 bits).
  virtual int32_t SendGamma(uint32_t dwIdentification, const BYTE* pTable, int32_t* pError);
  // The transfer identification of a gamma tag, or 0 when it is not one.
  static uint16_t GammaIdentification(uint16_t wTagId);

  // ---- Service data (1 success, 0 failure) ----
  virtual int32_t ReadServiceData(ServiceDataRecord* pRecord);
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
  // Firmware vendor (17 bytes) and version (9 bytes) texts; failures throw.
  virtual void GetServiceIdentity(uint32_t dwSubMode, char* pszVendor, char* pszVersion);

  // Forgets the standard INQUIRY data and the capability record of the device.
  void ForgetDeviceIdentity();

 protected:
  // ---- Supplied by the driver class ----
  virtual DriverCommandData& CommandData() = 0;
  // An option of section "Options" of the model's settings.
  virtual int32_t OptionInt(const char* pszKey, int32_t iDefault) = 0;
  // Bytes per line of a scan at this resolution (the page flow's figure).
  virtual int32_t GetByteSyncOf(int32_t iResolution, int32_t a, int32_t b, int32_t c) = 0;
  // The kit's maximum scan width and length in inches.
  virtual void GetMaxScanSize(SDKRatC& width, SDKRatC& length) = 0;

  SDKDriverBaseC& Driver() { return m_Driver; }

 private:
  SDKDriverBaseC& m_Driver;
  std::recursive_mutex m_IdentityLock;  // the two caches below
  BYTE m_abStandardInquiry[kStandardInquirySize] = {};
  bool m_bStandardInquiryRead = false;
  InquiryInfo m_InquiryInfo = {};
  bool m_bInquiryInfoRead = false;
};
