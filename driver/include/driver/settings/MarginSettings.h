// The model's margin settings in millimetres: Marginmm (0x14C5), the margin added around the
// scanned area; MarginLengthEx, the dialogs' margin selector; BorderMarginMM, the margin of the
// automatic border detection.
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
  std::string m_Text;
};

// The model's margin range (the private record's, -10 .. 10 mm on this model), step 1.
template <TagMember M>
class MarginRangeSettingC : public MillimetreSettingC<M> {
 public:
  void GetChoice(SDKChoiceHolderC& holder) override;
};

class MarginmmC : public MarginRangeSettingC<TagMember::Marginmm> {};
class MarginLengthExC : public MarginRangeSettingC<TagMember::MarginLengthEx> {};
class BorderMarginMMC : public MillimetreSettingC<TagMember::BorderMarginMM> {};

using MarginmmDrvC = PelmoTagDrvC<MarginmmC>;
using MarginLengthExDrvC = PelmoTagDrvC<MarginLengthExC>;
using BorderMarginMMDrvC = PelmoTagDrvC<BorderMarginMMC>;
