// The floating scan panel's settings and what the scanner and the driver report:
//   - PanelType, PanelMode: the panel's kind and when it shows, offered from the private record's
//     panel capability bytes (the choice is built at the first request and kept). A changed
//     PanelMode, and every restore of it, shows or hides the panel; every set tells the panel.
//   - StartButtonColor, PanelStatusText: the panel's start button state and status text.
//   - ScannerButton: the scanner's start (1) and stop (2) keys pressed since the last read.
//   - ScannerProductInfo: the scanner's INQUIRY vendor and product once the driver has started.
//   - ScannerPanelCounter, ScannerTotalCounter: the counters kept in the scanner.
//   - LastError: the last error code the driver returned to the host, whatever the index.
//   - ScannerMemoryCheckComment: why the present settings cannot scan (never, on this model).
//   - DriverIcon16, DriverIcon32: the driver's icons as registered handles (none in the module:
//     the value 0).
// Reads and writes of the scanner or the panel drop their errors: 0 or the empty text. Each
// instance answers its texts from buffers of its own.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "platform/types.h"
#include "platform/ui/handles.h"

// Indices of the private record's panel capability bytes (m_abPanelKind).
enum PanelCapability : int32_t {
  kPanelCapNone = 0,        // the model has no floating panel: type and mode offer only 0
  kPanelCapTypeNormal = 1,  // type 1
  kPanelCapTypeSimple = 2,  // type 2
  kPanelCapModeNever = 3,   // mode 0
  kPanelCapModeAuto = 4,    // mode 1
  kPanelCapModeAlways = 5,  // mode 2
};

// A list of values from the panel capability bytes, built once and kept with its default; freed
// with its tag after its delete line (the text given and the list's address).
class PanelCapabilityChoice {
 public:
  explicit PanelCapabilityChoice(const char* pszDeleteLine) : m_pszDeleteLine(pszDeleteLine) {}
  ~PanelCapabilityChoice();
  PanelCapabilityChoice(const PanelCapabilityChoice&) = delete;
  PanelCapabilityChoice& operator=(const PanelCapabilityChoice&) = delete;
  // The first call builds the list (any thread may ask; the others wait for it): entry i of the
  // capability bytes from first offers value i; the default is the first of the preferred values
  // offered. Nothing offered (or the model without a panel) gives {0}.
  void Build(const BYTE* pCapabilities, int32_t first, int32_t count, int32_t lPreferred, int32_t lSecond);
  const std::vector<int32_t>& Values() const { return m_Values; }
  int32_t Default() const { return m_lDefault; }

 private:
  const char* m_pszDeleteLine;
  std::once_flag m_Built;
  std::vector<int32_t> m_Values;
  int32_t m_lDefault = 0;
};

class PanelTypeC : public PelmoTagC<SDKTagLongC, TagMember::PanelType> {
 public:
  // 1 "Normal", 2 "Simple" as the model offers them.
  void GetChoice(SDKChoiceHolderC& holder) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  // A changed value applies the panel; a restore always does.
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override;
  // The type changes nothing on the panel: answers the value.
  virtual int32_t ApplyPanel();

 private:
  PanelCapabilityChoice m_Choice{KM_MEMBER_ARRAY_DELETE("PanelInfoTags", "m_pChoiceItem")};
};

class PanelModeC : public PelmoTagC<SDKTagLongC, TagMember::PanelMode> {
 public:
  static constexpr int32_t kNever = 0;
  static constexpr int32_t kAuto = 1;
  static constexpr int32_t kAlways = 2;
  // The panel's notification code of a new mode.
  static constexpr int32_t kPanelModeNotice = 23;

  bool IsAvailable() override { return true; }
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
  // 0 "Never show", 1 "Auto", 2 "Always show" as the model offers them.
  void GetChoice(SDKChoiceHolderC& holder) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  // A changed value applies the panel; every set tells the panel object the new mode.
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override;
  // Never: hides the panel; always: shows it unless its window is visible; auto: nothing.
  // Answers the mode.
  virtual int32_t ApplyPanel();

 private:
  PanelCapabilityChoice m_Choice{KM_MEMBER_ARRAY_DELETE("PanelInfoTags", "m_pChoiceItem")};
};

class StartButtonColorC : public PelmoTagC<SDKTagLongC, TagMember::StartButtonColor> {
 public:
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The driver's panel-button mode (0 without a panel or while PanelMode is 0).
  int32_t GetLong(int32_t index) override;
  // 1 and 2 set the panel's start and stop states; nothing is stored.
  void SetLong(int32_t index, int32_t lValue) override;
};

class PanelStatusTextC : public PelmoTagC<SDKTagAsciiC, TagMember::PanelStatusText> {
 public:
  // The driver's panel status text, which nothing fills.
  const char* GetAscii() override;
  // Asks the driver's panel mode; the text is not stored.
  void SetAscii(const char* pszText) override;
};

class ScannerButtonC : public PelmoTagC<SDKTagLongC, TagMember::ScannerButton> {
 public:
  static constexpr int32_t kStart = 1;
  static constexpr int32_t kStop = 2;

  // While the private record says the scanner's keys can be read.
  bool IsAvailable() override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The keys latched by panel reads (the latches are cleared), else the panel's key flags.
  int32_t GetLong(int32_t index) override;
};

class ScannerProductInfoC : public PelmoTagC<SDKTagAsciiC, TagMember::ScannerProductInfo> {
 public:
  // "vendor product" from the INQUIRY data once the driver has started, else empty.
  const char* GetAscii() override;

 private:
  // The text handed out, per tag rather than one buffer for the process: it names this driver's
  // scanner, and another driver's call would overwrite it with its own.
  char m_szText[64] = {};
};

class ScannerPanelCounterC : public PelmoTagC<SDKTagLongC, TagMember::ScannerPanelCounter> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  // The panel's counter as the scanner reports it.
  int32_t GetLong(int32_t index) override;
  // Puts the counter onto the scanner's panel; 0 when that failed.
  virtual int32_t WriteCounter(int32_t lValue);
};

class ScannerTotalCounterC : public PelmoTagC<SDKTagLongC, TagMember::ScannerTotalCounter> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  // The total page count of the scanner's service data.
  int32_t GetLong(int32_t index) override;
  // Replaces the total in the scanner's service data; 0 when that failed.
  virtual int32_t WriteCounter(int32_t lValue);
};

class LastErrorC : public PelmoTagC<SDKTagLongC, TagMember::LastError> {
 public:
  // Stores and keeps the code for every index.
  void SetLong(int32_t index, int32_t lValue) override;
  int32_t GetLong(int32_t index) override;
  // Any value, default 0 (not the code held), so that setting the default clears it.
  void GetChoice(SDKChoiceHolderC& holder) override;

 private:
  int32_t m_lLastError = 0;
};

class ScannerMemoryCheckCommentC : public PelmoTagC<SDKTagAsciiC, TagMember::ScannerMemoryCheckComment> {
 public:
  // The warning while the batch-start check refuses the settings, else empty.
  const char* GetAscii() override;

 private:
  // The comment handed out, per tag rather than one buffer for the process: it speaks of this
  // driver's settings, and another driver's call would overwrite it while its caller reads it.
  char m_szText[256] = {};
};

// The driver's icon of one size: loaded at the first choice request and kept. The host is given
// the icon as a 32-bit handle registered with the runtime (HostObjectKind::Other), never the
// icon's address cut to 32 bits; the handle lives as long as the icon.
class DriverIconC {
 public:
  static constexpr int32_t kFirstIconId = 150;

  explicit DriverIconC(int32_t iPixels) : m_iPixels(iPixels) {}
  ~DriverIconC();
  DriverIconC(const DriverIconC&) = delete;
  DriverIconC& operator=(const DriverIconC&) = delete;
  // The handle of the icon of device number n (150 + n), loaded once; 0 when the module has none.
  int32_t Handle(PelmoTagDriverC& driver);

 private:
  int32_t m_iPixels;
  bool m_bLoaded = false;
  HICON m_hIcon = nullptr;
  uint32_t m_dwHandle = 0;
};

class DriverIcon16C : public PelmoTagC<SDKTagLongC, TagMember::DriverIcon16> {
 public:
  void GetChoice(SDKChoiceHolderC& holder) override;

 private:
  DriverIconC m_Icon{16};
};

class DriverIcon32C : public PelmoTagC<SDKTagLongC, TagMember::DriverIcon32> {
 public:
  void GetChoice(SDKChoiceHolderC& holder) override;

 private:
  DriverIconC m_Icon{32};
};

using PanelTypeDrvC = PelmoTagDrvC<PanelTypeC>;
using PanelModeDrvC = PelmoTagDrvC<PanelModeC>;
using StartButtonColorDrvC = PelmoTagDrvC<StartButtonColorC>;
using PanelStatusTextDrvC = PelmoTagDrvC<PanelStatusTextC>;
using ScannerButtonDrvC = PelmoTagDrvC<ScannerButtonC>;
using ScannerProductInfoDrvC = PelmoTagDrvC<ScannerProductInfoC>;
using ScannerPanelCounterDrvC = PelmoTagDrvC<ScannerPanelCounterC>;
using ScannerTotalCounterDrvC = PelmoTagDrvC<ScannerTotalCounterC>;
using LastErrorDrvC = PelmoTagDrvC<LastErrorC>;
using ScannerMemoryCheckCommentDrvC = PelmoTagDrvC<ScannerMemoryCheckCommentC>;
using DriverIcon16DrvC = PelmoTagDrvC<DriverIcon16C>;
using DriverIcon32DrvC = PelmoTagDrvC<DriverIcon32C>;
