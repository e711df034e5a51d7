// The edit boxes of the model's dialogs write a setting back only when the user typed into one:
// a box that merely shows a value the user never touched leaves it as it is, however its text
// rounds the value (a fraction of an inch written out, centimetres, whole pixels, a limit).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kit/base/ZonCodes.h"
#include "kit/controls/SDKEditC.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "ui_dialogs_fixture.h"

namespace {

// The module's dialog templates that hold an edit box of the kit (its class name, as the
// template stores it, in UTF-16).
std::vector<std::string> DialogsWithEditBoxes() {
  std::vector<uint8_t> needle;
  for (const char* p = "SDKEdit"; *p; ++p) needle.insert(needle.end(), {static_cast<uint8_t>(*p), 0});
  needle.insert(needle.end(), {0, 0});
  std::vector<std::string> names;
  for (size_t i = 0; i < kDriverResources.count; ++i) {
    const auto& entry = kDriverResources.entries[i];
    if (std::strcmp(entry.type, "#5") != 0) continue;
    const uint8_t* end = entry.data + entry.size;
    if (std::search(entry.data, end, needle.begin(), needle.end()) != end) names.push_back(entry.name);
  }
  return names;
}

struct EditBox {
  HWND hEdit;        // the box the focus goes to
  SDKTagBaseC* pTag;
};

std::vector<EditBox> EditBoxesOf(HWND dialog) {
  std::vector<EditBox> boxes;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM param) -> BOOL {
        char cls[32] = "";
        GetClassName(child, cls, sizeof cls);
        if (std::strcmp(cls, "SDKEdit") != 0) return TRUE;
        auto* control = reinterpret_cast<SDKEditC*>(GetWindowLongPtr(child, GWLP_USERDATA));
        if (control && control->m_pTag)
          reinterpret_cast<std::vector<EditBox>*>(param)->push_back({control->m_hChild, control->m_pTag});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&boxes));
  return boxes;
}

// A setting's value as a text that tells any two values apart.
std::string ValueOf(SDKTagBaseC& tag) {
  switch (tag.GetType()) {
    case 5: {
      const SDKRatC r = tag.GetRational(0);
      return std::to_string(r.GetNumerator()) + "/" + std::to_string(r.GetDenominator());
    }
    case 2: {
      const char* text = tag.GetAscii();
      return std::string("\"") + (text ? text : "") + "\"";
    }
    default:
      return std::to_string(tag.GetLong(0));
  }
}

// The awkward values, in turn: a third above the minimum (whole pixels and centimetres round
// it; a setting with limits of its own may raise it to a minimum the text rounds), four and a
// third (inches written out as a decimal), a value just under three that the decimal text rounds
// at its last digit, and a six-hundredth of an inch under the maximum (a third of a pixel at
// 200 dpi). Each is kept within the setting's range.
constexpr int kValueSets = 4;

void SetAwkward(SDKTagBaseC& tag, int k) {
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  switch (tag.GetType()) {
    case 5: {
      // A setting that offers any value keeps it within limits of its own.
      const bool range = holder->GetFlags() == ZONCHOICEFLAG_RANGE;
      const SDKRatC lo = range ? holder->GetRational(ZON_CHOICE_INDEX_FIRST) : SDKRatC(0);
      const SDKRatC hi = range ? holder->GetRational(ZON_CHOICE_INDEX_LAST) : SDKRatC(100);
      const SDKRatC wanted[kValueSets] = {lo + SDKRatC(1, 3), lo + SDKRatC(13, 3), lo + SDKRatC(32767, 10923),
                                          hi - SDKRatC(1, 600)};
      tag.SetRational(0, std::clamp(wanted[k], lo, hi));
      return;
    }
    case 2: {
      const char* names[kValueSets] = {"A third", "  4 1/3\"  ", "2.99991", "Custom size 1234567890 12345678"};
      tag.SetAscii(names[k]);
      return;
    }
    default: {
      if (holder->GetFlags() != ZONCHOICEFLAG_RANGE) {
        tag.SetLong(0, holder->GetLong(k % holder->GetCount()));
        return;
      }
      const int32_t lo = holder->GetLong(ZON_CHOICE_INDEX_FIRST), hi = holder->GetLong(ZON_CHOICE_INDEX_LAST);
      const int32_t wanted[kValueSets] = {lo + 1, lo + (hi - lo) / 3, lo, hi};
      tag.SetLong(0, std::clamp(wanted[k], lo, hi));
      return;
    }
  }
}

class ModelEditBoxesTest : public uitest::ModelDialogUiTest {};

// Every edit box of every dialog, under every unit: the settings are given awkward values while
// the dialog is open and the boxes follow; then the user clicks into a box and tabs on without
// typing, through the boxes after it and off the last one. No setting may change.
TEST_F(ModelEditBoxesTest, LeavingABoxNobodyTypedIntoKeepsItsSetting) {
  StartSimulated();
  SDKTagBaseC& units = Tags().Units;
  SDKChoiceHolderC unitChoice;
  units.GetChoice(unitChoice);
  std::vector<int32_t> unitValues;
  for (int32_t i = 0; i < unitChoice->GetCount(); ++i) unitValues.push_back(unitChoice->GetLong(i));
  ASSERT_EQ(unitValues, (std::vector<int32_t>{0, 1, 2}));  // pixels, inches, centimetres

  std::set<std::string> walked;  // the settings whose boxes the focus went through
  for (const std::string& name : DialogsWithEditBoxes()) {
    SCOPED_TRACE(name);
    km::platform::ui::ModalScript script;
    script.Then([&](HWND dialog) {
      Boxes();  // the boxes of the controls this driver has no setting for
      const std::vector<EditBox> boxes = EditBoxesOf(dialog);
      HWND park = GetDlgItem(dialog, IDCANCEL);
      ASSERT_TRUE(park);
      // The unit changes at every turn, so that every box shows a new text; the box clicked
      // into moves on at every turn, so that (in a dialog of up to four boxes) each is the first
      // under every unit.
      for (int k = 0; k < kValueSets && !boxes.empty(); ++k) {
        for (size_t u = 0; u < unitValues.size(); ++u) {
          const EditBox& first = boxes[(static_cast<size_t>(k) + u) % boxes.size()];
          SCOPED_TRACE("Units " + std::to_string(unitValues[u]) + ", value set " + std::to_string(k) + ", from " +
                       first.pTag->GetName());
          SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(park), TRUE);
          units.SetLong(0, unitValues[u]);
          for (const EditBox& box : boxes) SetAwkward(*box.pTag, k);
          Driver().UpdateControls(0);
          std::vector<std::string> before;
          for (const EditBox& box : boxes) before.push_back(ValueOf(*box.pTag));

          // A click into the box, then Tab as far as the parked button.
          SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first.hEdit), TRUE);
          if (GetFocus() != first.hEdit) continue;  // not offered now (disabled or hidden)
          walked.insert(first.pTag->GetName());
          for (int step = 0; step < 100 && GetFocus() != park; ++step) SendMessage(dialog, WM_NEXTDLGCTL, 0, 0);
          EXPECT_EQ(GetFocus(), park) << "the tab order does not come round";
          for (size_t i = 0; i < boxes.size(); ++i) {
            char text[256] = "";
            GetWindowText(boxes[i].hEdit, text, sizeof text);
            EXPECT_EQ(ValueOf(*boxes[i].pTag), before[i]) << boxes[i].pTag->GetName() << " shown as \"" << text << "\"";
          }
          EXPECT_EQ(Boxes(), std::vector<std::string>{});
        }
      }
    });
    script.Command(IDCANCEL);
    Driver().SDKRunDialog(nullptr, name.c_str(), 0);
    EXPECT_EQ(script.Remaining(), 0u) << "did not open";
    Boxes();
  }
  // The boxes of the scan area and of a page size of the user's own took part.
  for (const char* setting : {"XPositionInch", "YPositionInch", "ImageWidthInch", "ImageLengthInch",
                              "CustomPageSize", "CustomPageWidthInch", "CustomPageLengthInch"})
    EXPECT_TRUE(walked.count(setting)) << setting;
}

}  // namespace
