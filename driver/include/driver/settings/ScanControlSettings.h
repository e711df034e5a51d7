// The device-selection and scan-control settings of the model:
//   - Configurations, Config_1, ScannerID, Rescan: the device the driver opens (the kit's).
//   - Feeder: the kit's feeder flags as one value; ScanType: automatic, flatbed, feeder or duplex,
//     kept as DocumentPlace and ScanningSide; TwainScanMode: a TWAIN host's batch (0) or page
//     (1) mode.
//   - ManualTimeout, NopageTimeout: the manual-feed and no-page time-outs.
//   - MaxPages, ScanAhead, ScanAheadMaxPages, ScanAheadPages: the page counts and scanning ahead.
// Every choice is built per request from the driver's own values, so two drivers in one process
// never see each other's.
#pragma once

#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/stdtags/ConnectionTags.h"
#include "kit/stdtags/FeederTags.h"
#include "kit/stdtags/ResolutionTags.h"
#include "kit/stdtags/ScanControlTags.h"

// The tag id the scan panel hears when the sides or the feeding it shows change.
inline constexpr uint16_t TAG_RV_DRIVER_READPAGE = 0x84A;

// Values of ScanType.
inline constexpr int32_t kScanTypeAutomatic = 0;
inline constexpr int32_t kScanTypeFlatbed = 2;
inline constexpr int32_t kScanTypeFeeder = 3;
inline constexpr int32_t kScanTypeDuplex = 4;

// Bit of definition 11100: the feeder scans both sides (the one-sided feeder reads "Simplex").
inline constexpr int32_t kFeatureDuplexFeeder = 0x80;

class ConfigurationsC : public PelmoTagC<ConfigurationsBaseC, TagMember::Configurations> {};

class Config_1C : public PelmoTagC<Config_1BaseC, TagMember::Config_1> {
 public:
  // The driver object is its own device: the device list is the connections it finds.
  SDKDevC* GetDevice() override;
};

class ScannerIDC : public PelmoTagC<ScannerIDBaseC, TagMember::ScannerID> {};

class RescanC : public PelmoTagC<RescanBaseC, TagMember::Rescan> {};

class FeederC : public PelmoTagC<FeederBaseC, TagMember::Feeder> {
 public:
  // The one value of the kit's list.
  void GetChoice(SDKChoiceHolderC& holder) override;
};

class ScanTypeC : public PelmoTagC<ScanTypeBaseC, TagMember::ScanType> {
 public:
  // DocumentPlace 0 reads 0 (automatic), 1 reads 2 (flatbed), 2 reads 4 with ScanningSide 1 and
  // 3 otherwise; in the manual-feed case (ManualFeedOnScanThread) 0 and 2 read 3.
  int32_t GetLong(int32_t index) override;
  // Sets DocumentPlace and ScanningSide for the value (0: 0, 0; 2: 1, 0; 3: 2 and ScanningSide 0
  // when it was 1, nothing in the manual-feed case; 4: 2, 1; others nothing), then stores what it
  // reads; a change tells the scan panel.
  void SetLong(int32_t index, int32_t lValue) override;
  // A restore that changes the value tells the scan panel.
  void RestoreValue() override { RestoreValueAndNotify({TAG_RV_DRIVER_READPAGE}); }
  // 0, then 2 with a flatbed, 3 with a feeder, 4 with a duplex feeder outside TWAIN mode or in
  // batch mode; default the first.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // With a flatbed and a feeder; else outside TWAIN mode; else in batch mode.
  bool IsAvailable() override;
  void GetDisabledValue(SDKLongC& value) override { value = kScanTypeFeeder; }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }

  // The host's reading: 0 and 2 read 3 while ManualFeedEx is on.
  int32_t GetHostScanType(int32_t index);
  // The host's set: while the scan type reads 0 or 2 and ManualFeedEx is on, 2 first switches
  // manual feeding off and 3 is ignored; every other value is set as it is.
  void SetHostScanType(int32_t index, int32_t lValue);

 private:
  // The model's batch loop runs between its phases, on the driver's own thread, with
  // ManualFeedEx on.
  bool ManualFeedOnScanThread();
  MemberChoiceArray m_choices{5, "TagProc(1903) : delete [] m_choices"};  // the choice's values
};

class TwainScanModeC : public PelmoTagC<TwainScanModeBaseC, TagMember::TwainScanMode> {
 public:
  // Page mode (1) switches blank-page skipping off in every window first; no change notice.
  void SetLong(int32_t index, int32_t lValue) override;
  // {0} outside TWAIN mode; {0, 1} with default 0 in it.
  void GetChoice(SDKChoiceHolderC& holder) override;
  bool IsAvailable() override { return true; }
  // 1 for a TWAIN host scanning from the flatbed, else 0.
  void GetDisabledValue(SDKLongC& value) override;
  // A restore that changes the value clears the selected preset.
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class ManualTimeoutC : public PelmoTagC<ManualTimeoutBaseC, TagMember::ManualTimeout> {
 public:
  // 0x6A6 while the driver offers manual feed with a time-out, else 0 (found by name).
  int32_t GetTagID() override { return ManualTimeoutBaseC::GetTagID(); }
  // {0, -1}, default -1, whatever the model's time-out limits.
  void GetChoice(SDKChoiceHolderC& holder) override;
};

class NopageTimeoutC : public PelmoTagC<NopageTimeoutBaseC, TagMember::NopageTimeout> {};

class MaxPagesC : public PelmoTagC<MaxPagesBaseC, TagMember::MaxPages> {};

class ScanAheadC : public PelmoTagC<ScanAheadBaseC, TagMember::ScanAhead> {
 public:
  // 1 reads 0 while the driver expects the memory for scanning ahead to run short.
  int32_t GetLong(int32_t index) override;
  // Switching off runs the stop request's steps but leaves the driver's stop-request flag as it
  // was.
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class ScanAheadMaxPagesC : public PelmoTagC<ScanAheadMaxPagesBaseC, TagMember::ScanAheadMaxPages> {};

class ScanAheadPagesC : public PelmoTagC<ScanAheadPagesBaseC, TagMember::ScanAheadPages> {};

using ConfigurationsDrvC = PelmoTagDrvC<ConfigurationsC>;
using Config_1DrvC = PelmoTagDrvC<Config_1C>;
using ScannerIDDrvC = PelmoTagDrvC<ScannerIDC>;
using RescanDrvC = PelmoTagDrvC<RescanC>;
using FeederDrvC = PelmoTagDrvC<FeederC>;
using ScanTypeDrvC = PelmoTagDrvC<ScanTypeC>;
using TwainScanModeDrvC = PelmoTagDrvC<TwainScanModeC>;
using ManualTimeoutDrvC = PelmoTagDrvC<ManualTimeoutC>;
using NopageTimeoutDrvC = PelmoTagDrvC<NopageTimeoutC>;
using MaxPagesDrvC = PelmoTagDrvC<MaxPagesC>;
using ScanAheadDrvC = PelmoTagDrvC<ScanAheadC>;
using ScanAheadMaxPagesDrvC = PelmoTagDrvC<ScanAheadMaxPagesC>;
using ScanAheadPagesDrvC = PelmoTagDrvC<ScanAheadPagesC>;

namespace km::driver {

// The scan units of the model (definition 11100: bit 2 a feeder, bit 0 a flatbed, which the
// scanner may deny) and whether the feeder scans both sides; bCheckUnit as the driver's query.
struct ScanUnits {
  bool bFeeder = false;
  bool bFlatbed = false;
  bool bDuplexFeeder = false;
  bool Both() const { return bFeeder && bFlatbed; }
};
ScanUnits GetScanUnits(PelmoTagDriverC& driver, bool bCheckUnit);

}  // namespace km::driver
