// The model's margin settings in millimetres: Marginmm (0x14C5), the margin added around the
// scanned area, offered while the Margin switch (0x14C4) is on; MarginLengthEx, the dialogs' one
// selector over the pair (0 no margin, else the margin in millimetres), offered while Margin is;
// BorderMarginMM, the margin around the border the automatic detection finds, offered while
// BorderMode is 3 ("Auto-detect with Margin"). The KM-310 has no margin, so Margin is never
// available and Marginmm and MarginLengthEx read their disabled values (0); nor does it offer a
// border method, so BorderMarginMM reads 0 too.
//
// Their choice texts show the margin in the unit the host chose (Units): pixels at the X
// resolution, inches, centimetres, points or millimetres, with the user locale's decimal
// separator. Marginmm and MarginLengthEx offer the model's margin range, a millimetre apart.
// Values, value texts and text sets are the kit's.
#pragma once

#include <cstdint>
#include <string>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"

class SDKTagDriverC;

namespace km::driver {

// A margin of lMillimetres in the unit of Units (0 pixels at lXResolution dpi, 1 inches,
// 2 centimetres, 3 points, any other millimetres), the first '.' as the locale's separator.
std::string MarginUnitText(SDKTagDriverC& driver, int32_t lUnits, int32_t lXResolution, int32_t lMillimetres);

}  // namespace km::driver

template <TagMember M>
class MillimetreSettingC : public PelmoTagC<SDKTagLongC, M> {
 public:
  // Choice n in the host's unit.
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;

 private:
  // The choice text handed out, per tag rather than one buffer for each class in the process:
  // it is in this driver's unit and resolution, and another driver's (or thread's) text would
  // overwrite it while its caller reads it.
  std::string m_Text;
};

// The model's margin range (the private record's, -10 .. 10 mm on this model), step 1.
template <TagMember M>
class MarginRangeSettingC : public MillimetreSettingC<M> {
 public:
  void GetChoice(SDKChoiceHolderC& holder) override;
};

class MarginmmC : public MarginRangeSettingC<TagMember::Marginmm> {
 public:
  // While Margin is on.
  bool IsAvailable() override;
  // A change clears the selected preset.
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  // The private record's margin while there is none.
  void GetDisabledValue(SDKLongC& value) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class MarginLengthExC : public MarginRangeSettingC<TagMember::MarginLengthEx> {
 public:
  // As Margin.
  bool IsAvailable() override;
  // Marginmm while Margin is on, else 0. Stores nothing.
  int32_t GetLong(int32_t index) override;
  // 0 switches the margin off (Marginmm keeps its value); another value switches it on and sets
  // Marginmm to it (dropped where the margin cannot be switched on).
  void SetLong(int32_t index, int32_t lValue) override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
};

class BorderMarginMMC : public MillimetreSettingC<TagMember::BorderMarginMM> {
 public:
  // BorderMode's automatic detection with a margin.
  static constexpr int32_t kBorderWithMargin = 3;

  // While BorderMode reads 3.
  bool IsAvailable() override;
  // The private record's border-margin range, a millimetre apart, and its default.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
  // A change clears the selected preset.
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

using MarginmmDrvC = PelmoTagDrvC<MarginmmC>;
using MarginLengthExDrvC = PelmoTagDrvC<MarginLengthExC>;
using BorderMarginMMDrvC = PelmoTagDrvC<BorderMarginMMC>;
