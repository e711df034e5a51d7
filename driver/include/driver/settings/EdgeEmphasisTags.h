// The model's edge emphasis:
//   - EdgeEmphasis (0x1415): the switch, 0 off, 1 on; on by default.
//   - EdgeEmphasisIntensity (0x1416): its level, 1 (soft) .. 5 (sharp), 3 by default; offered
//     while the switch is on. The scan-mode command carries it to the scanner, which sharpens
//     or softens the page itself.
//   - EdgeEmphasisEx (private): one face of both for the dialogs: it reads the level while the
//     switch is on, else the model's level for the off state (3), and a set switches emphasis
//     on at the level given.
#pragma once

#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"

class EdgeEmphasisC : public PelmoTagC<SDKTagLongC, TagMember::EdgeEmphasis> {
 public:
  // Not without the model's edge emphasis; always in the More settings dialog; else while no
  // text-enhancement mode 2 to 4 is in force.
  bool IsAvailable() override;
  // {0, 1}; the default is the model's "on" default as the process's first choice found it.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class EdgeEmphasisIntensityC : public PelmoTagC<SDKTagLongC, TagMember::EdgeEmphasisIntensity> {
 public:
  // While EdgeEmphasis reads 1.
  bool IsAvailable() override;
  // The model's range (1 .. 5, step 1), default and disabled value the model's level (3).
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class EdgeEmphasisExC : public PelmoTagC<SDKTagLongC, TagMember::EdgeEmphasisEx> {
 public:
  // EdgeEmphasis's availability.
  bool IsAvailable() override;
  // As EdgeEmphasisIntensity.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  // EdgeEmphasisIntensity while EdgeEmphasis is on, else the model's level (3).
  int32_t GetLong(int32_t index) override;
  // Stored, then EdgeEmphasis 1 and EdgeEmphasisIntensity the value, in that order, through
  // their member classes (their checks and change hooks apply).
  void SetLong(int32_t index, int32_t lValue) override;
};

using EdgeEmphasisDrvC = PelmoTagDrvC<EdgeEmphasisC>;
using EdgeEmphasisIntensityDrvC = PelmoTagDrvC<EdgeEmphasisIntensityC>;
using EdgeEmphasisExDrvC = PelmoTagDrvC<EdgeEmphasisExC>;
