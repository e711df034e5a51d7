// The model's scan-side, read-page and feeder settings:
//   - ScanSide (by name): one selector over ScanType, TagBlankSkip and TagSpreadSize: 0 one-sided
//     feeder, 2 duplex, 4 and 6 blank-page skip, 8 folio, 16 flatbed, 32 automatic.
//   - TagReadPage (by name): the read-page code the same settings and ReverseScanType make.
//   - FrontBack (by name): which side the page flow handles; each read sets the private record's
//     side flags, which the page flow relies on.
//   - TwainScanModeEx (by name): TwainScanMode and ScanAhead as one: 0 standard, 1 scan ahead,
//     2 one page at a time.
//   - TransferMode, DetectDoubleFeedUltrasonic, DuplexOrientation: offered by the scanner's
//     capabilities.
//   - FeederAlignment, FeederMaxWidth, FeederMaxLength, DocumentDetected: what the feeder reports.
//   - ManualFeedEx: NotSeparateButton and FeedOption as one selector (0 standard, 1 manual,
//     2 panel, 3 automatic feeding); FeedOption: the feeding method alone.
//   - TagBatchPartitionEx (by name): TagBatchPartition in its low 16 bits.
#pragma once

#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "driver/tagcatalog/TagChoices.h"

class ScanSideC : public PelmoTagC<SDKTagLongC, TagMember::ScanSide> {
 public:
  // Values of ScanSide.
  static constexpr int32_t kFeeder = 0;
  static constexpr int32_t kDuplex = 2;
  static constexpr int32_t kBlankSkip = 4;
  static constexpr int32_t kBlankSkipDuplex = 6;
  static constexpr int32_t kFolio = 8;
  static constexpr int32_t kFlatbed = 16;
  static constexpr int32_t kAutomatic = 32;

  // From ScanType, TagBlankSkip and TagSpreadSize.
  int32_t GetLong(int32_t index) override;
  // Sets ScanType, TagSpreadSize and TagBlankSkip for the value (any other value sets nothing);
  // a change tells the scan panel; then the side state is worked out again.
  void SetLong(int32_t index, int32_t lValue) override;
  // The values the scanner's units and capabilities allow; default the first.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // With a flatbed and a feeder; else while TwainScanMode is 0.
  bool IsAvailable() override;
  // 8 (folio) while TagSpreadSize is on; else automatic with both units, the flatbed with a
  // flatbed, else the one-sided feeder.
  void GetDisabledValue(SDKLongC& value) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  // A restore that changes the value tells the scan panel.
  void RestoreValue() override { RestoreValueAndNotifyPanel(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }

 private:
  void RestoreValueAndNotifyPanel();
  MemberChoiceArray m_choice{8, "TagProc(3878) : delete [] m_choice"};  // the choice's values
};

class TagReadPageC : public PelmoTagC<SDKTagLongC, TagMember::TagReadPage> {
 public:
  // Read-page codes: bit 0 back first, 2 duplex, 4 blank-page skip, 16 flatbed, 32 automatic.
  static constexpr int32_t kBackFirst = 1;
  static constexpr int32_t kBothSides = 2;
  static constexpr int32_t kBlankSkip = 4;
  static constexpr int32_t kFlatbed = 16;
  static constexpr int32_t kAutomatic = 32;

  int32_t GetLong(int32_t index) override;
  // Sets ReverseScanType from bit 0, ScanType and TagBlankSkip from the others; a change tells
  // the scan panel.
  void SetLong(int32_t index, int32_t lValue) override;
  // Automatic (and back first on a duplex model that reads the back first) with both units; the
  // flatbed with a flatbed; else the feeder's codes: one side, and on a duplex model both sides,
  // with blank-page skip where offered, back first where the model reads the back alone or first.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // While TwainScanMode is 0 (batch mode).
  bool IsAvailable() override;
  // 1 (back) while ReverseScanType is on, else 0 (front).
  void GetDisabledValue(SDKLongC& value) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }

 private:
  MemberChoiceArray m_choice{16, "TagProc(3766) : delete [] m_choice"};  // the choice's values
};

class FrontBackC : public PelmoTagC<SDKTagLongC, TagMember::FrontBack> {
 public:
  // 1 while the side the page flow handles is the front. Sets the private record's side flags
  // by TagReadPage: the front flag, whether a second side follows, and (while no scan runs) which
  // side comes first.
  int32_t GetLong(int32_t index) override;
  // {0, 1}, default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Stores nothing: forces the side (both side flags of the private record, 1 for any value but
  // 0) until the next read works it out again.
  void SetLong(int32_t index, int32_t lValue) override;
};

class TwainScanModeExC : public PelmoTagC<SDKTagLongC, TagMember::TwainScanModeEx> {
 public:
  // Only in TWAIN mode; with the flatbed only while ManualFeedEx is on.
  bool IsAvailable() override;
  // 2 while TwainScanMode's disabled value is 1; else 1 while ScanAhead is on; else 0.
  void GetDisabledValue(SDKLongC& value) override;
  // {0, 2} with the flatbed, else {0, 1, 2}; default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // 2 while TwainScanMode is 1; else 1 while ScanAhead is 1; else 0.
  int32_t GetLong(int32_t index) override;
  // Sets ScanAhead and TwainScanMode (0: 0, 0; 1: 1, 0; 2: 0, 1); a change clears the selected
  // preset; the scan panel hears of it.
  void SetLong(int32_t index, int32_t lValue) override;
  // A restore that changes the value clears the selected preset and tells the scan panel.
  void RestoreValue() override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
};

class TransferModeC : public PelmoTagC<SDKTagLongC, TagMember::TransferMode> {
 public:
  static constexpr int32_t kUncompressed = 0;

  // Saved while the scanner offers the transfer mode.
  bool IsPublic() override;
  // Where the scanner offers it: not for bitonal settings without page-type detection (unless
  // the More settings dialog is being served), nor while TagSpreadSize is on.
  bool IsAvailable() override;
  // {0, 1}, default 0; 0 while unavailable.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = kUncompressed; }
  // 1 reads 1 for an ordinary read while no prescan runs; otherwise 0 for a bitonal image and,
  // for other images, 1 only with Compression 1.
  int32_t GetLong(int32_t index) override;
  // A change clears the selected preset.
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class DetectDoubleFeedUltrasonicC : public PelmoTagC<SDKTagLongC, TagMember::DetectDoubleFeedUltrasonic> {
 public:
  // While the scanner detects double feeds by ultrasound and TagSpreadSize is off.
  bool IsAvailable() override;
  // {0, 1}, default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // A change clears the selected preset.
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class DuplexOrientationC : public PelmoTagC<SDKTagLongC, TagMember::DuplexOrientation> {
 public:
  // 1: the back side's quarter turns of 90 and 270 degrees are exchanged; 2: the back turns as
  // the front.
  static constexpr int32_t kExchangeBackTurns = 1;
  static constexpr int32_t kBackAsFront = 2;

  // While the scanner offers it and RecognizeDirection is off.
  bool IsAvailable() override;
  // {1, 2}; the default is the private record's as the process first built the choice.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The private record's, as it stands.
  void GetDisabledValue(SDKLongC& value) override;
  // A change clears the selected preset.
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class FeederAlignmentC : public PelmoTagC<SDKTagLongC, TagMember::FeederAlignment> {
 public:
  // The scanner's alignment; a scanner that reports none on a model with definition 11100 bit
  // 0x10 counts as 2.
  void GetChoice(SDKChoiceHolderC& holder) override;
};

class FeederMaxWidthC : public PelmoTagC<SDKTagLongC, TagMember::FeederMaxWidth> {
 public:
  // The widest page in millimetres (the longest while RuvScanOrientation turns by 90 or 270
  // degrees), plus 1.
  void GetChoice(SDKChoiceHolderC& holder) override;
};

class FeederMaxLengthC : public PelmoTagC<SDKTagLongC, TagMember::FeederMaxLength> {
 public:
  // As FeederMaxWidth with width and length exchanged.
  void GetChoice(SDKChoiceHolderC& holder) override;
};

class DocumentDetectedC : public PelmoTagC<SDKTagLongC, TagMember::DocumentDetected> {
 public:
  // 1 when the scanner finds a document (OBJECT POSITION), 0 when it answers with an error.
  int32_t GetLong(int32_t index) override;
  // 0 no document, 1 a document; default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
};

class ManualFeedExC : public PelmoTagC<SDKTagLongC, TagMember::ManualFeedEx> {
 public:
  static constexpr int32_t kStandard = 0;
  static constexpr int32_t kManual = 1;
  static constexpr int32_t kPanel = 2;
  static constexpr int32_t kAutomatic = 3;

  // 1 while NotSeparateButton is on, else FeedOption (0 while ManualFeedDlg is unavailable).
  int32_t GetLong(int32_t index) override;
  // 1 switches NotSeparateButton on; any other value switches it off and is the FeedOption, each
  // in every index; then the reading is stored.
  void SetLong(int32_t index, int32_t lValue) override;
  // FeedOption's values with 1 in order while NotSeparateButton is available and offers 1;
  // default the first.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Not while NotSeparateButton offers a single value other than 0, which is then the disabled
  // value.
  bool IsAvailable() override;
  void GetDisabledValue(SDKLongC& value) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }

 private:
  // The single value other than 0 that NotSeparateButton offers, or 0.
  int32_t FixedSeparation();
  MemberChoiceArray m_pChoices{4, "TagProc(1611) : delete [] m_pChoices"};  // the choice's values
};

class FeedOptionC : public PelmoTagC<SDKTagLongC, TagMember::FeedOption> {
 public:
  // 3 reads 2 with a flatbed and a feeder while the document lies on the flatbed.
  int32_t GetLong(int32_t index) override;
  // A change clears the selected preset.
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  // 0; 2 with panel feeding (definition 11100 bit 0x4000); 3 with automatic feeding (bit 0x8000)
  // unless the document lies on the flatbed; default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  void RestoreValue() override { RestoreValueAndNotify(); }

 private:
  MemberChoiceArray m_pChoices{4, "TagProc(1698) : delete [] m_pChoices"};  // the choice's values
};

class TagBatchPartitionExC : public PelmoTagC<SDKTagLongC, TagMember::TagBatchPartitionEx> {
 public:
  // TagBatchPartition's availability and choice.
  bool IsAvailable() override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  // TagBatchPartition in the low 16 bits.
  int32_t GetLong(int32_t index) override;
  // TagBatchPartition takes the low 16 bits.
  void SetLong(int32_t index, int32_t lValue) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;

 private:
  MemberChoiceArray m_choice{6, "TagProc(3561) : delete [] m_choice"};  // the choice's values
};

using ScanSideDrvC = PelmoTagDrvC<ScanSideC>;
using TagReadPageDrvC = PelmoTagDrvC<TagReadPageC>;
using FrontBackDrvC = PelmoTagDrvC<FrontBackC>;
using TwainScanModeExDrvC = PelmoTagDrvC<TwainScanModeExC>;
using TransferModeDrvC = PelmoTagDrvC<TransferModeC>;
using DetectDoubleFeedUltrasonicDrvC = PelmoTagDrvC<DetectDoubleFeedUltrasonicC>;
using DuplexOrientationDrvC = PelmoTagDrvC<DuplexOrientationC>;
using FeederAlignmentDrvC = PelmoTagDrvC<FeederAlignmentC>;
using FeederMaxWidthDrvC = PelmoTagDrvC<FeederMaxWidthC>;
using FeederMaxLengthDrvC = PelmoTagDrvC<FeederMaxLengthC>;
using DocumentDetectedDrvC = PelmoTagDrvC<DocumentDetectedC>;
using ManualFeedExDrvC = PelmoTagDrvC<ManualFeedExC>;
using FeedOptionDrvC = PelmoTagDrvC<FeedOptionC>;
using TagBatchPartitionExDrvC = PelmoTagDrvC<TagBatchPartitionExC>;

namespace km::driver {

// The localised text of the value at choice entry n of a tag's choice, by a function that names
// each value (in English, the fall-back when no translation exists).
const char* ChoiceValueText(SDKTagBaseC& tag, int32_t n, const char* (*pfnText)(PelmoTagDriverC&, int32_t),
                            PelmoTagDriverC& driver);

}  // namespace km::driver
