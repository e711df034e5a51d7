// PanelButtonLabels: which text each button of the floating scan panel reads. The panel's
// creation asks for the button types 1, 2 and 3 of the dialog items 1025, 1024 and 1023.
#pragma once

#include <cstdint>

class PanelButtonLabels {
 public:
  // The text kinds: the start text, the stop text, no text.
  static constexpr int32_t kStartText = 5;
  static constexpr int32_t kStopText = 6;
  static constexpr int32_t kNoText = 0;

  virtual ~PanelButtonLabels() = default;

  // 6 for type 2, 0 for type 3, 5 for any other type.
  int32_t GetButtonTextKind(int32_t lButtonType) const {
    return lButtonType == 2 ? kStopText : lButtonType == 3 ? kNoText : kStartText;
  }
  bool IsLabelled() const { return true; }
  // The untranslated text of a kind ("Start~button", "Stop~button"); null for no text.
  static constexpr const char* TextOfKind(int32_t lKind) {
    return lKind == kStartText ? "Start~button" : lKind == kStopText ? "Stop~button" : nullptr;
  }
};
