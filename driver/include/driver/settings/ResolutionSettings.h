// The model's resolution settings, XResolution (0x11A) and YResolution (0x11B), in dots per inch.
//
// The kit's bases keep the two together (this model's Y set follows X) and offer the model's
// list, 150 .. 600 dpi. The model's classes add:
//   - one value per scan window while the driver can have more than one window on a side;
//   - availability: not while the host's DisableTags greys the resolutions in a kit dialog (the
//     stored value is reported then);
//   - after each change: the kit driver's inch limits of the area recounted at the new
//     resolution, the page size applied again, the selected preset cleared, the scan panel told
//     (the tag's own id), the below-400-dpi flag of the private record set from the requested
//     value, and, for X, the side state recomputed.
#pragma once

#include <cstdint>
#include <string>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "kit/stdtags/ResolutionTags.h"

// The common part of the two classes: Base is the kit's XResolutionBaseC or YResolutionBaseC.
template <class Base, TagMember M>
class ResolutionSettingC : public PelmoTagC<Base, M> {
 public:
  // Not while DisableTags greys the resolutions (bit 0x02) in a kit dialog.
  bool IsAvailable() override;
  // The stored value of index 0.
  void GetDisabledValue(SDKRatC& value) override { value = this->UserGetRational(0); }
  // "Window" while the driver can have more than one window on a side; else none.
  SDKIndexTagPair* GetIndexTags(int32_t& iCount) override;
  // The kit's set, then the follow-ups above when the value changed; the side state is worked
  // out again in any case.
  void SetRational(int32_t index, const SDKRatC& value) override;
  // The kit's restore; a change recounts the limits, clears the preset and tells the panel.
  void RestoreValue() override;
  bool IsAvailableOnPanel() override { return this->PanelAvailable(TagPanelRule::HideOnKinds248); }

  // While the private record lets the area limits follow the resolution: the kit driver's inch
  // limits of this axis recounted from its pixel limits (the smallest size at this resolution,
  // the largest extent at the model's highest resolution; the other axis's pixel limits while
  // TagRotationPage is on), then the page size's limits widened to it. X also recounts Y while the
  // model's Y resolution follows X for the current image kind.
  virtual void UpdateAreaLimits();

 private:
  SDKIndexTagPair m_WindowIndex[1] = {{nullptr, "Window"}};
};

class XResolutionC : public ResolutionSettingC<XResolutionBaseC, TagMember::XResolution> {
 public:
  // The model driver's GetResolutionChoice.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The kit's choice of the current image kind (any value before the start read the model's).
  void GetKitChoice(SDKChoiceHolderC& holder);
  // Choice n in whole dots per inch, in the localised "%d dpi".
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  void UpdateAreaLimits() override;

 private:
  // The choice text handed out, per tag rather than one buffer for the process: another
  // driver's (or thread's) text would overwrite it while its caller reads it.
  std::string m_Text;
};

class YResolutionC : public ResolutionSettingC<YResolutionBaseC, TagMember::YResolution> {
 public:
  // XResolution's choice, whatever the model defines for Y (this model's Y follows X).
  void GetChoice(SDKChoiceHolderC& holder) override;
};

using XResolutionDrvC = PelmoTagDrvC<XResolutionC>;
using YResolutionDrvC = PelmoTagDrvC<YResolutionC>;
