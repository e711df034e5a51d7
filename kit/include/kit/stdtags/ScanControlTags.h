// The kit's built-in classes of the tags that steer a batch rather than the image: scan type and
// feeding, page counts, scan-ahead, the no-page time-out, the host's yield callback, the transfer
// buffer size, the device-selection text and the flags that tell the host which extra dialogs
// the driver has. The model's tag classes derive from them and add texts, availability and, for
// ScanType and TwainScanMode, the choices.
//
// Values that come from the driver (the scan-option mask, the maximum page count) are read from
// the owning driver at every request, so two drivers in one process never see each other's.
#pragma once

#include <cstdint>

#include "kit/tags/SDKTagAsciiC.h"
#include "kit/tags/SDKTagLongC.h"

inline constexpr uint16_t TAG_CONFIGURATIONS = 0x600;
inline constexpr uint16_t TAG_SCANAHEADPAGES = 0x515;
inline constexpr uint16_t TAG_YIELDPROC = 0x513;
inline constexpr uint16_t TAG_EXTENDEDDIALOG = 0x690;
inline constexpr uint16_t TAG_MORESETTINGS = 0x512;
inline constexpr uint16_t TAG_BUFSIZE = 0x507;
inline constexpr uint16_t TAG_SCANTYPE = 0x514;
inline constexpr uint16_t TAG_TWAINSCANMODE = 0x14F3;
inline constexpr uint16_t TAG_MAXPAGES = 0x504;

// Configurations: the one text "Select Device", localised.
class ConfigurationsBaseC : public SDKTagAsciiC {
 public:
  int32_t GetTagID() override { return TAG_CONFIGURATIONS; }
  bool IsPublic() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
};

// ScanAhead: 0 or 1; setting 0 stops a batch that scans ahead.
class ScanAheadBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_SCANAHEAD; }
  bool IsPublic() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override;
};

// ScanAheadMaxPages: 0 .. the driver's maximum page count.
class ScanAheadMaxPagesBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_SCANAHEADMAXPAGES; }
  bool IsPublic() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
};

// ScanAheadPages: the number of pages the scan queue holds ahead of the host, read live.
class ScanAheadPagesBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_SCANAHEADPAGES; }
  bool IsPublic() override { return false; }
  int32_t GetLong(int32_t index) override;
};

// YieldProc: the runtime handle of the host's yield callback (0 for none). An unknown handle is
// refused with ZON_ERR_PARAM and nothing changes; a known one becomes the page flow's yield.
class YieldProcBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_YIELDPROC; }
  bool IsPublic() override { return false; }
  void SetLong(int32_t index, int32_t lValue) override;
};

// NopageTimeout: 100 .. 32000, default 250.
class NopageTimeoutBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_NOPAGETIMEOUT; }
  bool IsPublic() override { return true; }
  void GetChoice(SDKChoiceHolderC& holder) override;
};

// ExtendedDialog: 1 when the driver module has the dialog "EXTENDEDDIALOG" in US English, else 0;
// fixed when the tag is initialised.
class ExtendedDialogBaseC : public SDKTagLongC {
 public:
  void Initialize() override;
  int32_t GetTagID() override { return TAG_EXTENDEDDIALOG; }
  bool IsPublic() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  uint8_t GetExtendedDialogFlag() const { return m_bExtendedDialog; }

 private:
  uint8_t m_bExtendedDialog = 0;
};

// MoreSettings: 1 when the driver names a More dialog, else 0; fixed when the tag is initialised.
class MoreSettingsBaseC : public SDKTagLongC {
 public:
  void Initialize() override;
  int32_t GetTagID() override { return TAG_MORESETTINGS; }
  bool IsPublic() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  uint8_t GetMoreDialogFlag() const { return m_bMoreDialog; }

 protected:
  // The name of the driver's More dialog into a buffer of iSize bytes; empty when it has none.
  // The kit's answer is empty.
  virtual void GetMoreDialogName(char* pszBuffer, int32_t iSize);

 private:
  uint8_t m_bMoreDialog = 0;
};

// Bufsize: 8192.
class BufsizeBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_BUFSIZE; }
  bool IsPublic() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
};

// Feeder: the driver's scan-option mask.
class FeederBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_FEEDER; }
  bool IsPublic() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
};

// ScanType: the model supplies the choice; the kit names the values.
class ScanTypeBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_SCANTYPE; }
  bool IsPublic() override { return true; }
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
};

// TwainScanMode: 0 "Batch", 1 "Page".
class TwainScanModeBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_TWAINSCANMODE; }
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
};

// MaxPages: the driver's maximum page count.
class MaxPagesBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_MAXPAGES; }
  bool IsPublic() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
};

// The display texts of the ScanType and TwainScanMode values (English, before localisation).
const char* ScanTypeText(int32_t lValue);
const char* TwainScanModeText(int32_t lValue);
