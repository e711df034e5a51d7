// PelmoDriverC: the KM-310's driver class, the one kind of driver object the library makes
// (CreateDriver). It adds the scanner's vertex-colour lattice and the model's values of the
// private record; the virtual-scanner wrapper it uses is the command routing's (m_VirtualScanner).
#pragma once

#include <atomic>
#include <cstdint>

#include "driver/commands/PelmoPanelCommands.h"
#include "driver/object/PanelTexts.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgDataC.h"

namespace km::driver {
// Set once a driver object of the process asked IsFirstTime. Process-wide as the shading cache's
// rule has it: only the first driver object of a process takes its shading from the cache file.
std::atomic<bool>& ShadingFirstLoadTaken();
}  // namespace km::driver

class PelmoDriverC : public SDKDriverC {
 public:
  PelmoDriverC();
  ~PelmoDriverC() override;

  // The common opening, then the model's values and a lattice to be built again.
  void NewDriver() override;
  // {"TARVEX KM-310 USB", 150, USB}.
  const StiDeviceEntry* GetStiDeviceList() override;
  // The model's display name, "Tarvex KM-310", is the driver's one model (number 150).
  const char* GetModelNameText(int32_t nModel) override;
  // The common start, then the capability record (failures ignored).
  void StartDriver() override;
  // The common restart, then RESERVE UNIT (failures logged).
  void RestartDriver() override;
  // The side a page step works on (a spread sheet's steps turn from one to the other): the
  // settings of each side read apart.
  int32_t GetReadState() override;

  // ---- geometry: the model's answers ----
  // 4: the KM-310's kind.
  int32_t GetModelKind() override { return 4; }
  // ---- end geometry ----
  // ---- h36: the model's scan field and forward tags ----
  // The scanner field: the page rectangle (detected, full, or the window's area clamped into the
  // field), turned by RuvScanOrientation inside the A area, widened by Marginmm (not with the
  // automatic size), centred in the feeder and kept inside the largest width; at the origin.
  int32_t ComputeImagePLUS(ImageTerritoryData* pTerritory, const int32_t* pDots, const InquiryInfo& info,
                           ScanAreaPixelData pixels, int32_t iUnused, int32_t lResolution, int32_t iFlag,
                           int32_t lResolution2) override;
  // The page image inside the field: the detected paper (turned while the direction is pending),
  // the B area, or the window's area turned by DataOrientation and clamped; widened, centred and
  // kept inside the largest area like the field.
  int32_t ComputeTrueImagePLUS(ImageTerritoryData* pTerritory, const int32_t* pDots, const InquiryInfo& info,
                               ScanAreaPixelData pixels, int32_t iUnused, int32_t lResolution, int32_t iFlag,
                               int32_t lResolution2) override;
  // GetImageRotation with the recognised direction.
  int32_t PageRotationAngle() override;
  int32_t GetPanelType() override { return 1; }
  // The kit's page tags, then the image tags and the forward-tags record of the page.
  void ScanForwardTagsProc(uint32_t dwFlags) override;
  void ScanForwardTagsPage(CFilterParams* pTIP, uint8_t bNoOrientation, int32_t lResolution, uint8_t bPlainWidth,
                           int32_t lSamplesPerPixel, int32_t lBitsPerSample) override;
  // ---- end h36 ----
  // ---- heavy: heaviest image and scanner adjustment ----
  // The common merge; when the two descriptions differ in depth, resolution, dither, text
  // enhancement or area, or enhanced colour is on, the result is 8 bits without dither and
  // text-enhancement mode.
  bool CompareHeavyImages(const HEAVYIMAGEINFO* pFirst, const HEAVYIMAGEINFO* pSecond,
                          HEAVYIMAGEINFO* pResult) override;
  // "<maker folder><module>\shadecal.exe" with "-card %d -target %d -lang %d -ignore_multiple";
  // false when the maker's folder is unknown.
  bool RunMaintenanceTool(char* pszPath, uint32_t dwPathSize, char* pszArguments,
                          uint32_t dwArgumentSize) override;
  // ---- end heavy ----
  // ---- commands: the model's scanner commands through the virtual scanner ----
  // Opens the connection; what the previous scanner said about itself is forgotten first, so a
  // re-attached or exchanged scanner is read again.
  void Open(const char* pszConnection) override;
  // The capability record from the 40-byte page 0xF0: the maximum window width is always 5104,
  // and the USS and memory-size members are filled. A simulated connection reports basic
  // resolutions 600, window length 8400, 128 MiB and no imprinter. A basic resolution of 0 throws
  // ZON_ERR_RESOLUTION and leaves the record unread (the destination is not written), so the
  // next call reads again. Before the driver is started nothing is sent.
  InquiryInfo* Inquiry(InquiryInfo* pDestination, bool bForce) override;
  // TEST UNIT READY up to four times while the scanner answers ZON_ERR_NOTREADY, pausing 100,
  // 200, 400 and 800 ms after each such answer: 0, ZON_ERR_NOTREADY, or the first other failure.
  int32_t CheckUnitReady() override;
  // MODE SELECT declaring the device unit (1/1200 inch), whatever the resolution settings.
  int32_t ModeSelect() override;
  // OBJECT POSITION. For types 1 and 2: while automatic colour detection is in use, the last
  // window of the side needs nothing more; otherwise, before a scan and with the option
  // "ObjectPosition" set, the user confirms the paper (any answer but Yes: ZON_ERR_NOPAGE).
  int32_t ObjectPosition(uint8_t ucType) override;
  // SCAN of both windows, or of the front (0) or back (1) window; then the side's re-sampling
  // counter is cleared (the front one when bFront). A failed SCAN leaves the counters.
  int32_t Scan(bool bDuplex, bool bFront) override;
  // STOP BATCH is the six-byte command of the generic set.

 protected:
  // The address-space map into the driver log, after the virtual scanner ran out of memory.
  void DumpAddressSpace() override;

 public:
  // ---- end commands ----
  // ---- window: page area, transfer sizes, scan window, scan mode, colour tables, shading ----
  // The page area in inches, four rationals: A width and length (as placed for scanning), B width
  // and length (for the image); a flag other than 0 leaves out the turn of the settings'
  // orientation (the callers pass whether the text direction is recognised). ZON_ERR_UNKNOWN
  // without a record, ZON_ERR_RESOLUTION when the scanner reports a basic resolution of 0.
  void GetPageSizeRange(SDKRatC* pOut, int32_t iFlag) override;
  // The same in dots at the resolution (0: the XResolution and YResolution settings), truncated:
  // the common body over the model's range.
  void GetPageSizeRangePixels(int32_t* pOut, int32_t iResolution, int32_t iFlag) override;
  // The two above by the names the model's geometry uses: the output given back.
  SDKRatC* GetScanAreaInches(SDKRatC* pOut, bool bNoOrientation);
  int32_t* GetScanAreaDots(int32_t* pOut, int32_t iResolution, bool bNoOrientation);
  // The angle (0, 90, 180 or 270) by which the page image is turned.
  virtual int32_t* GetImageRotation(int32_t* pAngle, bool bUseDirection);
  // The scanner's largest window width in dots at the resolution (0: the XResolution setting).
  int32_t GetMaxWidthAtResolution(int32_t iResolution) override;
  // Bytes per scan line of the current side's window.
  int32_t GetByteSync(int32_t iResolution, bool bNoOrientation, bool bPlainWidth, int32_t lSamplesPerPixel,
                      int32_t lBitsPerSample) override;
  // Bytes per line of a width in pixels (samples and bits below 1: from the settings);
  // ZON_ERR_SOFTWARE below 1.
  virtual int32_t GetSyncFromWidth(int32_t lWidth, bool bPlainWidth, int32_t lSamplesPerPixel, int32_t lBitsPerSample);
  // The transfer plan of a READ of at most dwMaxBytes: lines per transfer, bytes per line, bytes
  // per transfer (a whole, even number of lines where it can be, and a multiple of the transfer
  // granularity). ZON_ERR_SOFTWARE when no line fits or the line size is 0.
  struct TransferPlan {
    int32_t lLines = 0;
    int32_t lBytesPerLine = 0;
    int32_t lBytes = 0;
  };
  virtual TransferPlan* ReadTransferByteCalc(TransferPlan* pOut, uint32_t dwMaxBytes, int32_t iResolution,
                                             bool bNoOrientation, bool bPlainWidth, int32_t lSamplesPerPixel,
                                             int32_t lBitsPerSample);
  // 16-bit big-endian samples to 8 bits in place: the top ten bits times (a - b) / c; the block's
  // size is halved. False (nothing changed) for c = 0 or no block.
  virtual bool CopyImageRect2(SDKMsgDataBaseC* pData, uint32_t a, uint32_t b, uint32_t c);

  // Builds and sends one side's 52-byte window from the settings of that side's window (or the
  // request's values), records SentWindow, the side's raster and, without automatic size, the
  // side's size in pixels. The Window setting is back at its former value afterwards, also when
  // it throws. 0.
  int32_t SetWindowData(const SetWindowParam* pParam) override;
  // The fixed window (100 dpi, 10221 x 14028, grey 8 bits). 0.
  int32_t SetWindow() override;
  // MODE SELECT, then the fixed window.
  void SetWindowAll() override;
  // DEFINE SCAN MODE: the scan-mode page, the drop-out page and (unless a scan is running) the
  // add-on page, then each side's drop-out table, or else its emphasis table, when its colour is
  // a user colour (4). 0; a failing command throws and what follows it is not sent.
  int32_t DefineScanMode(int32_t lBatch, int32_t lSamplesPerPixel, int32_t lBitsPerSample, int32_t lDropOut,
                         int32_t lDropOutRgb, int32_t lDropOutRange) override;

  // The colour table of the side that the window belongs to (front for window > 0): the lattice
  // cells whose average hue lies within half the range of the target colour's hue.
  virtual void SendColorTable(int32_t lWindow, bool bDropOut, bool bColorEmphasis, uint32_t dwRgb, uint32_t dwRange);
  // Reads the scanner's vertex-colour lattice once per driver object.
  virtual void ReadVertexColors();
  virtual bool IsCellInColorRange(int32_t i, int32_t j, int32_t k, uint32_t dwHue, uint32_t dwSaturation,
                                  uint32_t dwValue, uint32_t dwRange, bool bColorEmphasis);
  virtual bool IsColorInRange(uint32_t dwColor, uint32_t dwHue, uint32_t dwSaturation, uint32_t dwValue,
                              uint32_t dwRange, bool bColorEmphasis);
  // SEND of a table: the 16-bit entries, then the target colour and range (virtual scanner only).
  virtual void SendColorTableData(bool bFront, bool bDropOut, const uint16_t* pEntries, int32_t lCount, uint32_t dwRgb,
                                  uint32_t dwRange);
  virtual void SendEmptyColorTable(bool bFront, bool bDropOut);

  // Shading data of a kind (0-7) at a resolution: a new buffer (delete[]) of ShadingBufferBytes
  // holding the two de-interleaved halves, or null on any failure. ShadingRead reads the scanner
  // and stores the record in the scanner's cache file; ShadingReadBack takes the record from the
  // file and reads the scanner when the file has none that fits.
  BYTE* ShadingRead(uint8_t ucKind, SDKRatC resolution) override;
  BYTE* ShadingReadBack(uint8_t ucKind, SDKRatC resolution) override;
  int32_t ShadingBufferBytes(int32_t iResolution) override { return 2 * GetByteSyncOf(iResolution, 0, 0, 0); }
  // Even bytes to the first half, odd bytes to the second; nothing for an odd size.
  static void DeinterleaveShading(BYTE* pBuffer, uint32_t dwSize);
  // The cache file's Windows path; null for a null buffer or when the maker's folder is unknown.
  virtual char* GetShadingFileName(char* pszPath);
  // The scanner identifier of the service data differs from the one last seen (which it becomes).
  bool ServiceDataChanged() override;
  // True on the first call in the process only (ShadingFirstLoadTaken): the first driver object
  // of a process prefers the cache file at its shading load, later ones read the scanner.
  bool IsFirstTime() override;
  // The resolutions whose shading data is kept.
  const SDKHostRational* GetDeviceDataState() override;

  // The scan panel's item texts as the driver last set them (CreateScanPanel, SetPanelState).
  PanelTextsC m_PanelTexts;

  // The lattice: red in bits 7-0, green 15-8, blue 23-16; [i][j][k] along red, green, blue.
  static constexpr int32_t kVertexCount = 9;
  uint32_t m_VertexColor[kVertexCount][kVertexCount][kVertexCount] = {};
  uint8_t m_bVertexColorReceived = 0;

 protected:
  // The text-enhancement values as the scanner and the page's filters take them: the settings'
  // scan values (the brightness of the table mode mapped onto 50 .. -50).
  virtual int32_t TextEnhanceBrightnessScanValue();
  virtual int32_t TextEnhanceContrastScanValue();
  // Releases the operation panel's separation key before a separated page: the panel record is
  // read, its separation key cleared and the record sent back (the scanner keeps the key latched
  // until then). The caller holds the scan-state lock.
  virtual void ReleaseSeparationKey();

 public:
  // ---- end window ----
  // ---- panel: the operation panel, the start-key wait and the model's small answers ----
  // The KM-310's panel command set (PelmoPanelCommandsC).
  std::unique_ptr<DriverPanelCommandsC> MakePanelCommands() override;
  PelmoPanelCommandsC& PelmoPanel();
  // The panel's key flags (0x10000 start, 0x20000 stop, 0x40000 new file), read at most once a
  // second (0 without a command in between); a start or stop latched by an earlier panel read
  // counts once. NotSeparateButton follows the manual-feed key. ZON_ERR_NOPAGE reads as no
  // keys; other failures are thrown. A request of 0x100 reads with transfer identification 0x100.
  uint32_t ReadPanelFlags(int32_t lRequest) override;
  // One poll of a wait for the start key: the panel's flags; a latched stop replaces them; a start
  // feeds the document (dropped when there is none); manual feed 1 starts on a positioned sheet,
  // 3 on a document lying in the feeder longer than the TagScanWait delay (0 counts as 3 and is
  // set so); stop while the driver ends. The first poll of a separation wait only reads.
  uint32_t WaitForStartKey() override;
  // The scan panel's start key: the panel is read unless a settings dialog is open; 0.
  int32_t StartKeyPressed() override;
  // The common check, then the panel flags and TEST UNIT READY; a failed panel read gives its
  // code with the flags 0.
  int32_t PrescanTimer(uint32_t* pdwFlags) override;
  // The common waits with the start lamp lit meanwhile (put back after).
  int32_t Prescan() override;
  uint32_t PanelSeparation(void* pfnYield, int32_t lMode, int32_t lInterval) override;
  // The kit's panel step, then the kept panel state cleared: this model's panel read feeds no
  // option (the panel is still read for a model that does, NotSeparateButton following its
  // manual-feed key; errors are logged, not passed on).
  void ScanReadPanel() override;
  // The scan panel's texts: its buttons (1025 start, 1024 stop, 1023 none) and its state line
  // (1026: "Scanning..." while scanning without bit 0, else "Waiting for user operation...").
  bool CreateScanPanel(int32_t iFlag) override;
  int32_t SetPanelState(int32_t lState, int32_t lValue) override;
  // One of those texts on the panel's window, sent unless the item shows it already (PanelTextsC).
  void SetPanelText(km::driver::RuvPanelC& panel, HWND hWnd, int32_t lItem, const std::string& text);
  // The common maximum, at most 4 MiB.
  int32_t GetMaxTransferBytes(uint8_t ucHostAdapter) override;
  // The page is checked by the driver's software (blank skip, size) rather than by the scanner.
  bool IsImageDetectBySoftware() override;
  bool IsBlankSkipByScanner() override;
  bool IsPatchCodeDetected(int32_t lValue) override;
  // The settings dialogs as property sheets of the model's tabs ("|" between the tab names, then
  // "," and the caption); the sheet flag is always 1.
  void GetDialogName(int32_t iKind, char* pszName, uint8_t* pbSheet, uint32_t* pdwFlags) override;
  // The settings sheet's buttons: 8466, OK, Cancel, Default, Help (all on the right).
  const int32_t* GetSheetButtonIds() override;
  // The KM-310 imprints only by its add-on: the ADDONONLY dialog templates.
  bool IsAddonOnlyModel() override { return true; }
  const char* GetAddonDialogName() override;
  const char* GetAddonPreviewDialogName() override;
  const char* GetAddonCounterDialogName() override;
  // The current side's size record at the origin (left and top 0).
  void SetWindowSides(ScanArea* pSides) override;
  // The model never refuses a batch start: clears the one-side flag and answers it (false).
  bool CheckBatchStart(int32_t lUnused) override;
  bool HasSizeNotice() override { return true; }
  // The model's size notice: the paper measured on the page of the current side (re-sampling
  // on: the buffer given, else the current side's; off: the front buffer, read first when no
  // buffer holds a page) becomes the side's size record and the window's scan area. Answers
  // the side's bSizeNotice.
  bool SizeNotice(int32_t lFlag, int32_t lUnused, PageBuffer* pBuffer) override;
  int32_t GetDefaultResolution() override { return 300; }
  bool IsVirtualScanAvailable() override { return true; }
  // Custom page sizes from 50 mm (500/254 inch) wide and 53.9 mm (539/254 inch) long up to the
  // driver's default maxima; 0.
  int32_t PageSizeDialogHook(PageExtentRecord* pWidth, PageExtentRecord* pLength) override;
  // The common maximum length with the largest margin (m_lAreaMarginMm) added above and below.
  void GetMaxLengthRational(SDKRatC& length) override;

 protected:
  // The kit's image type of the current settings (0 bitonal, 1 grey, 2 colour), as the software
  // detection asks it.
  virtual int32_t DetectionImageType() { return GetImageType(); }

 public:
  // ---- end panel ----
  // ---- sheetside: the model's forward-tags body ----
  // The model's tags and forward-tags record of the page (ScanForwardTagsProc).
  void _ScanForwardTags(uint32_t dwFlags) override;
  // The transfer plan of ReadTransferByteCalc.
  void CalcReadTransfer(uint32_t dwCapacity) override;
  // ---- end sheetside ----
  // ---- h35: the read rounds ----
  // The page area with the deskew margin, at the X resolution.
  bool ReadRoundFrameSize(int32_t* plWidth, int32_t* plLength) override;
  // ManualFeedEx 1 makes the page start a manual feed.
  void GetManualFeedState(int32_t* pbPanelWait, int32_t* pbManualFeed, int32_t* pbIgnoreStop) override;
  // ---- end h35 ----
  // ---- hsave ----
  // The host's settings file (ZON_TAG_SAVE_FILEEX, ZON_TAG_RESTORE_FILEEX; driver/settings/
  // SettingsFile.cpp): nothing before the driver has started; a TWAIN front end's null file name
  // becomes the default settings file; the host's callback is reached through a filter of the
  // call that traces each value and, on a restore, leaves the skipped keys alone and re-applies a
  // few settings through their setters, after which the dependent settings are brought back into
  // line.
  void TagSaveFileEx(uintptr_t lParam1, uintptr_t lParam2) override;
  void TagRestoreFileEx(uintptr_t lParam1, uintptr_t lParam2) override;
  // ---- end hsave ----
};
