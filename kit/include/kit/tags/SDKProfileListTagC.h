// SDKProfileListTagC: what a preset-selection tag (the driver's "ProfileNameSelect") adds after
// the operations of the tag base class: reloading its list of presets (the driver's
// BuildProfileList), and taking its state back when a modal property sheet was cancelled and the
// settings were put back. A tag class that selects presets derives from it beside its typed tag
// class; the driver reaches the two through its RefreshProfileList and CancelProfileSelection.
#pragma once

#include <cstdint>

class SDKProfileListTagC {
 public:
  virtual ~SDKProfileListTagC() = default;
  virtual void RefreshProfileList(int32_t iValue) = 0;
  virtual void CancelProfileSelection(int32_t iValue) = 0;
};
