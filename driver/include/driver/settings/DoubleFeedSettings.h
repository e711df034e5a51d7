// The feeder's protections and a few feeder options:
//   - DetectDoubleFeedThickness (0x14C6), DetectDoubleFeedLength (0x14C7), DetectStaple (0x735),
//     VerifyCount (0x14D9): switches {0, 1}, offered where the scanner has the check (the private
//     record's feed checks). The scan-mode page carries them to the scanner.
//   - DetectDoubleFeedPosition (by name): which ultrasonic sensors report a double feed, a set of
//     bits (1 left, 2 centre, 4 right), 0 to 7, default 7; offered while
//     DetectDoubleFeedUltrasonic reads on.
//   - DetectDoubleFeedIndifferent{Start,End}PositionY_{Left,Center,Right} (by name): for each
//     sensor the start and the end of a zone of the page where a double feed is not reported. A
//     range from the private record's zone limits, read at every request; offered while the
//     sensor's bit of DetectDoubleFeedPosition is set. The driver keeps them for the host and sends
//     them nowhere.
//   - ScanMixture (0x75D): mixed page sizes in one batch {0, 1}, where the scanner offers it.
//   - FeederJamless (0x759): 0 off, 1 on with the driver's own jam recovery, 2 on in the scanner
//     only; where the scanner offers it. Any value but 0 sets the scan-mode page's ContinueScan;
//     the driver's jam handling acts on 1 alone.
//   - FeederPauseType (0x14A4): the one value 1.
// Each is one value for all windows; a change the host sees clears the selected preset. All but
// FeederPauseType are hidden on the scan panels of kinds 2, 4 and 8.
#pragma once

#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"

// What these settings share: 0 while unavailable, a change the host sees clears the selected
// preset, hidden on the scan panels of kinds 2, 4 and 8.
template <TagMember M>
class FeedSettingC : public PelmoTagC<SDKTagLongC, M> {
 public:
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
  void SetLong(int32_t index, int32_t lValue) override { this->SetLongAndNotify(index, lValue); }
  void RestoreValue() override { this->RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return this->PanelAvailable(TagPanelRule::HideOnKinds248); }
};

// An on/off switch offered while the scanner has the feed check at iCheck of the private
// record's feed checks (0 count, 1 thickness, 2 length, 3 ultrasonic, 4 staple).
template <TagMember M, int iCheck>
class FeedCheckSwitchC : public FeedSettingC<M> {
 public:
  bool IsAvailable() override;
  // {0, 1}, default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
};

class VerifyCountC : public FeedCheckSwitchC<TagMember::VerifyCount, 0> {};
class DetectDoubleFeedThicknessC : public FeedCheckSwitchC<TagMember::DetectDoubleFeedThickness, 1> {};
class DetectDoubleFeedLengthC : public FeedCheckSwitchC<TagMember::DetectDoubleFeedLength, 2> {};
class DetectStapleC : public FeedCheckSwitchC<TagMember::DetectStaple, 4> {};

class DetectDoubleFeedPositionC : public FeedSettingC<TagMember::DetectDoubleFeedPosition> {
 public:
  // While DetectDoubleFeedUltrasonic reads on (through its checks: off while it is unavailable).
  bool IsAvailable() override;
  // 0 to 7, default 7 (every sensor).
  void GetChoice(SDKChoiceHolderC& holder) override;
};

// The start (iEnd 0) or end (iEnd 1) of a sensor's zone without double-feed reports; iSensor 0
// left, 1 centre, 2 right: entry iSensor * 3 + iEnd of the private record's zone limits.
template <TagMember M, int iSensor, int iEnd>
class DoubleFeedZoneC : public FeedSettingC<M> {
 public:
  static constexpr int kEntry = iSensor * 3 + iEnd;
  // The sensor's bit of DetectDoubleFeedPosition: 1 left, 2 centre, 4 right.
  static constexpr int32_t kSensorBit = 1 << iSensor;

  // While the sensor's bit of DetectDoubleFeedPosition is set (0 while that is unavailable).
  bool IsAvailable() override;
  // The range of the zone limits as they stand: minimum, maximum, step, default.
  void GetChoice(SDKChoiceHolderC& holder) override;
};

class DetectDoubleFeedIndifferentStartPositionY_LeftC
    : public DoubleFeedZoneC<TagMember::DetectDoubleFeedIndifferentStartPositionY_Left, 0, 0> {};
class DetectDoubleFeedIndifferentEndPositionY_LeftC
    : public DoubleFeedZoneC<TagMember::DetectDoubleFeedIndifferentEndPositionY_Left, 0, 1> {};
class DetectDoubleFeedIndifferentStartPositionY_CenterC
    : public DoubleFeedZoneC<TagMember::DetectDoubleFeedIndifferentStartPositionY_Center, 1, 0> {};
class DetectDoubleFeedIndifferentEndPositionY_CenterC
    : public DoubleFeedZoneC<TagMember::DetectDoubleFeedIndifferentEndPositionY_Center, 1, 1> {};
class DetectDoubleFeedIndifferentStartPositionY_RightC
    : public DoubleFeedZoneC<TagMember::DetectDoubleFeedIndifferentStartPositionY_Right, 2, 0> {};
class DetectDoubleFeedIndifferentEndPositionY_RightC
    : public DoubleFeedZoneC<TagMember::DetectDoubleFeedIndifferentEndPositionY_Right, 2, 1> {};

class ScanMixtureC : public PelmoTagC<SDKTagLongC, TagMember::ScanMixture> {
 public:
  // Saved and offered while the scanner feeds mixed sizes.
  bool IsPublic() override;
  bool IsAvailable() override;
  // {0, 1}; the default is the private record's as the process first built the choice.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The private record's, as it stands.
  void GetDisabledValue(SDKLongC& value) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class FeederJamlessC : public FeedSettingC<TagMember::FeederJamless> {
 public:
  static constexpr int32_t kOff = 0;
  static constexpr int32_t kDriverRecovery = 1;
  static constexpr int32_t kScannerOnly = 2;

  // Saved and offered while the scanner feeds without stopping at a jam.
  bool IsPublic() override;
  bool IsAvailable() override;
  // {0, 1, 2}, default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
};

class FeederPauseTypeC : public PelmoTagC<SDKTagLongC, TagMember::FeederPauseType> {
 public:
  // The one value 1: any other value stored reads 1.
  void GetChoice(SDKChoiceHolderC& holder) override;
};

using DetectDoubleFeedThicknessDrvC = PelmoTagDrvC<DetectDoubleFeedThicknessC>;
using DetectStapleDrvC = PelmoTagDrvC<DetectStapleC>;
using DetectDoubleFeedLengthDrvC = PelmoTagDrvC<DetectDoubleFeedLengthC>;
using DetectDoubleFeedPositionDrvC = PelmoTagDrvC<DetectDoubleFeedPositionC>;
using DetectDoubleFeedIndifferentStartPositionY_LeftDrvC = PelmoTagDrvC<DetectDoubleFeedIndifferentStartPositionY_LeftC>;
using DetectDoubleFeedIndifferentEndPositionY_LeftDrvC = PelmoTagDrvC<DetectDoubleFeedIndifferentEndPositionY_LeftC>;
using DetectDoubleFeedIndifferentStartPositionY_CenterDrvC =
    PelmoTagDrvC<DetectDoubleFeedIndifferentStartPositionY_CenterC>;
using DetectDoubleFeedIndifferentEndPositionY_CenterDrvC = PelmoTagDrvC<DetectDoubleFeedIndifferentEndPositionY_CenterC>;
using DetectDoubleFeedIndifferentStartPositionY_RightDrvC = PelmoTagDrvC<DetectDoubleFeedIndifferentStartPositionY_RightC>;
using DetectDoubleFeedIndifferentEndPositionY_RightDrvC = PelmoTagDrvC<DetectDoubleFeedIndifferentEndPositionY_RightC>;
using VerifyCountDrvC = PelmoTagDrvC<VerifyCountC>;
using ScanMixtureDrvC = PelmoTagDrvC<ScanMixtureC>;
using FeederJamlessDrvC = PelmoTagDrvC<FeederJamlessC>;
using FeederPauseTypeDrvC = PelmoTagDrvC<FeederPauseTypeC>;
