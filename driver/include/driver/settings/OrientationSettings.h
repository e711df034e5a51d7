// The model's orientation settings and the scanner's option units:
//   - ScanOrientation (0x113): how the scanner reads the page; this model reads at 0 degrees
//     only (the private record allows no choice). A change sets the page orientation (1 or 3:
//     portrait, 2 or 4: landscape, the page size's limits widened for the turned page when the
//     scanner has option unit 8) and resets the inch area.
//   - DataOrientation (0x114): how the image is turned for the host, 1 .. 4 (0, 90, 180, 270
//     degrees). While a page is being scanned (the driver's own thread during a batch, page
//     loaded, the panel's prescan) the back of a duplex sheet reads 2 and 4 exchanged when
//     DuplexOrientation is 1.
//   - PageOrientation, FeedOrientation, TotalOrientation (by name): views of the two (the kit's);
//     PageOrientation reads 2 (landscape) while DataOrientation is 4.
//   - OptionUnit (0x718): the scanner's installed option units as bits; this scanner's
//     capability record carries none, so it reads 0; it cannot be set.
#pragma once

#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "kit/stdtags/OrientationTags.h"

class ScanOrientationC : public PelmoTagC<ScanOrientationBaseC, TagMember::ScanOrientation> {
 public:
  // The kit's list (at most four values) with the model's default while the model allows a
  // choice of scan orientation; otherwise only 1.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // "0 degrees", "90 degrees", "180 degrees", "270 degrees"; "unknown" for any other value.
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  const char* GetValueText(int32_t index, uint32_t dwMask) override;
  // A different value sets the page orientation first (not while the private record locks the
  // orientation, nor from inside this step); then the kit stores it and resets the inch area.
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class DataOrientationC : public PelmoTagC<DataOrientationBaseC, TagMember::DataOrientation> {
 public:
  bool IsAvailable() override { return true; }
  // {1, 2, 3, 4} with the model's default while the model allows a choice; otherwise only 1.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The kit's value, turned for the back of the sheet while a page is being scanned.
  int32_t GetLong(int32_t index) override;
  // The model's default data orientation.
  void GetDisabledValue(SDKLongC& value) override;
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class PageOrientationC : public PelmoTagC<PageOrientationBaseC, TagMember::PageOrientation> {
 public:
  // 2 while DataOrientation is 4, else the kit's view.
  int32_t GetLong(int32_t index) override;
};

class FeedOrientationC : public PelmoTagC<FeedOrientationBaseC, TagMember::FeedOrientation> {};

class TotalOrientationC : public PelmoTagC<TotalOrientationBaseC, TagMember::TotalOrientation> {};

class OptionUnitC : public PelmoTagC<SDKTagLongC, TagMember::OptionUnit> {
 public:
  // Bits 0 .. 3: option units 1 .. 4 installed, as the scanner's capability record reports them
  // at each read (0 before the driver has started, and when the record cannot be read). The
  // KM-310 reports none.
  int32_t GetLong(int32_t index) override;
  // The value cannot be set.
  void SetLong(int32_t /*index*/, int32_t /*lValue*/) override {}
  void SetDefaultOne() override {}
  // Any value, default 0: not the units read, so that a host's ask for the default sends the
  // scanner nothing.
  void GetChoice(SDKChoiceHolderC& holder) override;

  // Units 1, 2 and 4 (bit values 1, 2 and 8), read through the tag's check.
  virtual bool IsOptionBit0Set();
  virtual bool IsOptionBit1Set();
  virtual bool IsOptionBit3Set();
};

// Bit of OptionUnit: with this unit a turned scan orientation also turns the page size.
inline constexpr int32_t kOptionUnitTurnsPage = 0x08;

namespace km::driver {

// The localised text of an orientation code: 1 "0 degrees", 2 "90 degrees", 3 "180 degrees",
// 4 "270 degrees", any other "unknown".
const char* ScanOrientationText(PelmoTagDriverC& driver, int32_t lValue);

}  // namespace km::driver

using ScanOrientationDrvC = PelmoTagDrvC<ScanOrientationC>;
using DataOrientationDrvC = PelmoTagDrvC<DataOrientationC>;
using PageOrientationDrvC = PelmoTagDrvC<PageOrientationC>;
using FeedOrientationDrvC = PelmoTagDrvC<FeedOrientationC>;
using TotalOrientationDrvC = PelmoTagDrvC<TotalOrientationC>;
using OptionUnitDrvC = PelmoTagDrvC<OptionUnitC>;
