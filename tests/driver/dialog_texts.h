// What the dialog suites read back: the message boxes shown, and the text of a dialog's item.
#pragma once

#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "platform/ui/dialog.h"

namespace dlgtest {

// The boxes shown since the last call: "caption|text".
inline std::vector<std::string> ShownBoxes() {
  std::vector<std::string> shown;
  for (const auto& box : km::platform::MessageBoxJournal()) shown.push_back(box.caption + "|" + box.text);
  km::platform::ClearMessageBoxJournal();
  return shown;
}

inline std::string DialogItemText(HWND dialog, int item) {
  char text[512] = "";
  GetDlgItemText(dialog, item, text, sizeof text);
  return text;
}

}  // namespace dlgtest
