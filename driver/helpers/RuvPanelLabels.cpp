// The labels of the scan panel's setting controls, in the driver's language.
#include <array>
#include <mutex>
#include <string>

#include "driver/helpers/RuvPanelC.h"

namespace km::driver {

namespace {

constexpr const char* kEnglishLabels[PanelLabelTable::kCount] = {
    "Brightness", "Contrast", "Manual", "Automatic", "Paper source", "Page Size", "Dots per inch", "Prescan"};

// The one table of the process. Its texts do not move while it is made: records point into it.
struct LabelTable {
  std::mutex lock;
  bool bMade = false;
  std::array<std::string, PanelLabelTable::kCount> texts;
};

LabelTable& Labels() {
  static LabelTable table;
  return table;
}

}  // namespace

void PanelLabelTable::Build(RuvPanelHostC& driver) {
  LabelTable& table = Labels();
  std::lock_guard<std::mutex> guard(table.lock);
  if (table.bMade) return;
  for (int32_t i = 0; i < kCount; ++i) {
    std::string text = driver.LocaliseText(kEnglishLabels[i]);
    table.texts[static_cast<size_t>(i)] = text.empty() ? kEnglishLabels[i] : std::move(text);
  }
  table.bMade = true;
}

const char* PanelLabelTable::Text(int32_t lIndex) {
  if (lIndex < 0 || lIndex >= kCount) return nullptr;
  LabelTable& table = Labels();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.bMade ? table.texts[static_cast<size_t>(lIndex)].c_str() : "";
}

void PanelLabelTable::Free() {
  LabelTable& table = Labels();
  std::lock_guard<std::mutex> guard(table.lock);
  for (std::string& text : table.texts) std::string().swap(text);
  table.bMade = false;
}

}  // namespace km::driver
