// The availability of a setting on the floating scan panel (IsPanelAvailable), by the panel's
// kind. Without a panel, and on a kind that neither rule names, it is the setting's availability.
#pragma once

#include <cstdint>

enum class TagPanelRule : uint8_t {
  HideOnKinds248,  // kind 1: available as the setting is; kinds 2, 4 and 8: not available
  HideOnKinds28,   // kinds 1 and 4: available as the setting is; kinds 2 and 8: not available
};

// iPanelKind is the kind the panel reports, 0 without a panel; only its low four bits count.
constexpr bool PanelAvailability(TagPanelRule rule, bool bAvailable, int32_t iPanelKind) {
  switch (iPanelKind & 0xF) {
    case 2:
    case 8:
      return false;
    case 4:
      return rule == TagPanelRule::HideOnKinds28 && bAvailable;
    default:
      return bAvailable;
  }
}
