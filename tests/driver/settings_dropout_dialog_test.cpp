// The drop-out colour dialog of the maker's dialog library as the driver opens it: from the
// custom-colour buttons' push functions, from the colour effect in a settings dialog and for the
// host's CustomDialog request, answered by a script; its refusals (a second request within a
// second, a missing library or export).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/settings/DropOutDialog.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"
#include "platform/timeapi.h"
#include "platform/ui/dialog.h"
#include "platform/ui/modal.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"
#include "platform/modules.h"
#include "runtime/hostobjects.h"
#include "settings_scanarea_zonmain_fixture.h"
#include "testsupport/MakerModules.h"

namespace {

constexpr uint16_t kCustomDialogTag = 0x75B;
constexpr int kDialogRed = 1001, kDialogGreen = 1002, kDialogBlue = 1003, kDialogRange = 1004;

// What the user does in the colour dialog: the values typed (none: as shown), then OK or Cancel.
struct ColourAnswer {
  bool bOk = true;
  int32_t lRed = -1, lGreen = -1, lBlue = -1, lRange = -1;
  std::string png;
};

class DropOutDialogTest : public km::test::ScanAreaZonMainTest {
 protected:
  void SetUp() override {
    ScanAreaZonMainTest::SetUp();
    // Each test's clock starts a minute after the last one's: the colour dialog's stamp is the
    // process's, and a dialog of an earlier test must not refuse this test's first.
    static uint64_t s_start = 100000;
    km::platform::SetTestClock({0, s_start, 0});
    s_start += 60000;
    km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "the colour dialog was left waiting"; });
    Open();
    // The fixture defaults each tag as it makes it, before the preset it notifies is made (a
    // start makes every tag first): DropOutRange's default goes in once more.
    Tags().DropOutRange.SetDefault();
  }
  void TearDown() override {
    for (uint32_t handle : m_records) km::runtime::UnregisterHostObject(handle);
    km::platform::ui::SetModalStallHandler(nullptr);
    km::platform::ClearTestClock();
    ScanAreaZonMainTest::TearDown();
  }
  void InstallDialogLibrary() { km::test::InstallMakerModule(m_root, "ruvdlg.so"); }
  // The custom drop-out colour, so that DropOutRGB and DropOutRange are offered.
  void OfferCustomColour() { Driver().pM->m_abColorFeatures[3] = 1; }

  // Runs op while the script answers every colour dialog it opens; the dialogs' captions and
  // the values they showed first ("r g b range").
  template <class Op>
  void Answer(const ColourAnswer& answer, Op op) {
    km::platform::ui::ModalScript script;
    script.Then([&](HWND dialog) {
      char text[1100] = "";
      GetWindowText(dialog, text, sizeof text);
      m_captions.push_back(text);
      std::string shown;
      for (int id : {kDialogRed, kDialogGreen, kDialogBlue, kDialogRange}) {
        GetDlgItemText(dialog, id, text, sizeof text);
        shown += (shown.empty() ? "" : " ") + std::string(text);
      }
      m_shown.push_back(shown);
      const std::pair<int, int32_t> typed[] = {
          {kDialogRed, answer.lRed}, {kDialogGreen, answer.lGreen}, {kDialogBlue, answer.lBlue}, {kDialogRange, answer.lRange}};
      for (auto [id, value] : typed) {
        if (value >= 0) SetDlgItemInt(dialog, id, static_cast<UINT>(value), FALSE);
      }
      if (!answer.png.empty()) {
        EXPECT_TRUE(km::platform::ui::SaveWindowPng(dialog, answer.png));
      }
    });
    script.Click(answer.bOk ? IDOK : IDCANCEL);
    op();
    m_bLeftOver = script.Remaining() != 0;
  }
  // The tag with window w selected.
  int32_t InWindow(SDKTagBaseC& tag, int32_t w) {
    Driver().SelectWindowValue(w);
    const int32_t v = tag.GetLong(0);
    Driver().SelectWindowValue(0);
    return v;
  }
  uint32_t Register(CustomDialogRequest& request) {
    const uint32_t handle = km::runtime::RegisterHostObject(&request, km::runtime::HostObjectKind::Record);
    m_records.push_back(handle);
    return handle;
  }
  // The next request is a second later, so no request is refused as too soon.
  static void ASecondLater() { km::platform::AdvanceTestClock(km::driver::kColorDialogInterval); }

  std::vector<std::string> m_captions, m_shown;
  bool m_bLeftOver = false;  // the script's steps were not all taken: no dialog came
  std::vector<uint32_t> m_records;
};

TEST_F(DropOutDialogTest, ThePushFunctionsEditTheirSidesFirstWindow) {
  InstallDialogLibrary();
  OfferCustomColour();
  PelmoTagSetC& tags = Tags();
  const std::string png = ::testing::TempDir() + "km310_dropout_colour.png";
  int32_t lResult = 1;
  Answer({true, 10, 20, 30, 100, png}, [&] { lResult = km::driver::SDKCustomDropoutFrontFunc(&Driver(), nullptr); });
  EXPECT_EQ(lResult, 0);
  EXPECT_EQ(m_captions, std::vector<std::string>{"Color Settings"});
  EXPECT_EQ(m_shown, std::vector<std::string>{"0 0 0 40"}) << "the window's values";
  EXPECT_EQ(InWindow(tags.DropOutRGB, 1), 0x1E140A);
  EXPECT_EQ(InWindow(tags.DropOutRange, 1), 100);
  EXPECT_EQ(InWindow(tags.DropOutRGB, -1), 0);
  EXPECT_EQ(InWindow(tags.DropOutRGB, 2), 0);
  EXPECT_TRUE(std::filesystem::exists(png));

  // The back's button, from another selected window: a cancel changes nothing, OK the first
  // back window; the Window setting stays.
  Driver().SelectWindowValue(2);
  ASecondLater();
  Answer({false, 1, 2, 3, 8, ""}, [&] { lResult = km::driver::SDKCustomDropoutBackFunc(&Driver(), nullptr); });
  EXPECT_EQ(lResult, ZON_ERR_CANCEL);
  EXPECT_EQ(Driver().GetWindowValue(), 2);
  EXPECT_EQ(InWindow(tags.DropOutRange, -1), 40);
  ASecondLater();
  Answer({true, 255, 0, 0, 358, ""}, [&] { lResult = km::driver::SDKCustomDropoutBackFunc(&Driver(), nullptr); });
  EXPECT_EQ(lResult, 0);
  EXPECT_EQ(InWindow(tags.DropOutRGB, -1), 0xFF);
  EXPECT_EQ(InWindow(tags.DropOutRange, -1), 358);
  EXPECT_EQ(InWindow(tags.DropOutRGB, 1), 0x1E140A);
  EXPECT_EQ(Driver().GetWindowValue(), 0) << "InWindow selected the common window";
}

TEST_F(DropOutDialogTest, ASecondRequestWithinASecondAndAMissingLibraryAreRefused) {
  // The driver keeps the dialog library loaded for the rest of the process once its colour
  // conversions used it: an earlier test of this program may have left it so.
  if (GetModuleHandle("ruvdlg.dll")) GTEST_SKIP() << "an earlier test of this process left the dialog library loaded";
  int32_t lColor = 0x123456, lRange = 40;
  // No library, then a library without the export: -4594, nothing changed.
  EXPECT_EQ(Driver().ShowCustomColorDialog(nullptr, nullptr, lColor, lRange), km::driver::kErrColorDialogLibrary);
  ASecondLater();
  km::test::InstallMakerModule(m_root, "ruvhelp.so");
  const std::string folder = std::string(km::test::kSharedFilesFolder) + "\\";
  std::filesystem::rename(m_root.Host(folder + "ruvhelp.so"), m_root.Host(folder + "ruvdlg.so"));
  EXPECT_EQ(Driver().ShowCustomColorDialog(nullptr, nullptr, lColor, lRange), km::driver::kErrColorDialogLibrary);
  EXPECT_EQ(lColor, 0x123456);

  InstallDialogLibrary();
  km::platform::AdvanceTestClock(km::driver::kColorDialogInterval - 1);
  int32_t lResult = 1;
  Answer({true, -1, -1, -1, 50, ""}, [&] { lResult = Driver().ShowCustomColorDialog(nullptr, "Mine", lColor, lRange); });
  EXPECT_EQ(lResult, ZON_ERR_CANCEL) << "within a second of the last request";
  EXPECT_TRUE(m_bLeftOver);
  km::platform::AdvanceTestClock(1);
  Answer({true, -1, -1, -1, 50, ""}, [&] { lResult = Driver().ShowCustomColorDialog(nullptr, "Mine", lColor, lRange); });
  EXPECT_EQ(lResult, 0);
  EXPECT_EQ(m_captions, std::vector<std::string>{"Mine"});
  EXPECT_EQ(lColor, 0x123456);
  EXPECT_EQ(lRange, 50);
  Answer({true, -1, -1, -1, 60, ""}, [&] { lResult = Driver().ShowCustomColorDialog(nullptr, nullptr, lColor, lRange); });
  EXPECT_EQ(lResult, ZON_ERR_CANCEL) << "the stamp is taken again when a dialog ends";
  EXPECT_EQ(lRange, 50);
  // The stamp is the process's: another driver's request within the second is refused too.
  std::unique_ptr<PelmoDriverC> other(static_cast<PelmoDriverC*>(CreateDriver()));
  Answer({true, -1, -1, -1, 60, ""}, [&] { lResult = other->ShowCustomColorDialog(nullptr, nullptr, lColor, lRange); });
  EXPECT_EQ(lResult, ZON_ERR_CANCEL);
  EXPECT_EQ(lRange, 50);
}

TEST_F(DropOutDialogTest, TheCustomColourEffectOpensTheDialogInASettingsDialog) {
  InstallDialogLibrary();
  OfferCustomColour();
  PelmoTagSetC& tags = Tags();
  // Outside a settings dialog no dialog opens.
  Answer({}, [&] { tags.ColorEffect.SetLong(0, 0x40582); });
  EXPECT_TRUE(m_bLeftOver);
  EXPECT_EQ(InWindow(tags.DropOut, 1), 4);
  tags.ColorEffect.SetLong(0, 0);

  Driver().m_bInDialog = 1;
  struct Case {
    const char* what;
    int32_t lWindow;
    bool bOk;
    int32_t lResult;
    bool bDialog;
    int32_t lDropOut, lColor;
  } cases[] = {
      {"window 2: no dialog", 2, true, 0, false, 4, 0},
      {"cancelled", 1, false, ZON_ERR_CANCEL, true, 0, 0},
      {"accepted", -1, true, 0, true, 4, 0x0A0B0C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASecondLater();
    m_captions.clear();
    int32_t lResult = 1;
    Driver().SelectWindowValue(c.lWindow);
    Answer({c.bOk, 0x0C, 0x0B, 0x0A, 200, ""}, [&] { lResult = tags.ColorEffect.SetEffect(0x40582); });
    Driver().SelectWindowValue(0);
    EXPECT_EQ(lResult, c.lResult);
    EXPECT_EQ(m_captions.size(), c.bDialog ? 1u : 0u);
    EXPECT_EQ(InWindow(tags.DropOut, c.lWindow), c.lDropOut);
    EXPECT_EQ(InWindow(tags.DropOutRGB, c.lWindow), c.lColor);
  }
  // Through the front face from the common window: the dialog for window 1 only.
  ASecondLater();
  m_captions.clear();
  Answer({true, 1, 0, 0, 10, ""}, [&] { tags.ColorEffectFront.SetLong(0, 0x40582); });
  EXPECT_EQ(m_captions.size(), 1u);
  EXPECT_EQ(InWindow(tags.DropOutRGB, 1), 1);
  EXPECT_EQ(InWindow(tags.DropOutRange, 1), 10);
  EXPECT_EQ(InWindow(tags.DropOutRGB, 2), 0);
  EXPECT_EQ(InWindow(tags.DropOut, 2), 4);
  Driver().m_bInDialog = 0;
}

TEST_F(DropOutDialogTest, CustomDialogRequests) {
  InstallDialogLibrary();
  PelmoTagSetC& tags = Tags();
  CustomDialogRequest dropOut{kCustomDialogRequestSize, nullptr, "Pick the colour", kCustomDialogDropOutColour, 0};
  CustomDialogRequest otherKind{kCustomDialogRequestSize, nullptr, "x", 2, 0};
  CustomDialogRequest shortOne{12, nullptr, "x", kCustomDialogDropOutColour, 0};
  // The model offers no custom colour: a drop-out request opens nothing and keeps the result.
  ASSERT_EQ(SetLong(kCustomDialogTag, static_cast<int32_t>(Register(otherKind))), 0);
  EXPECT_EQ(GetLong(kCustomDialogTag), ZON_ERR_SCANPARAM);
  Answer({}, [&] { EXPECT_EQ(SetLong(kCustomDialogTag, static_cast<int32_t>(Register(dropOut))), 0); });
  EXPECT_TRUE(m_bLeftOver);
  EXPECT_EQ(GetLong(kCustomDialogTag), ZON_ERR_SCANPARAM);
  ASSERT_EQ(SetLong(kCustomDialogTag, 0), 0);
  EXPECT_EQ(GetLong(kCustomDialogTag), 0);

  OfferCustomColour();
  struct Case {
    const char* what;
    uint32_t handle;
    ColourAnswer answer;
    int32_t lSetCode;   // the set's code in the high 16 bits of the host's result
    int32_t lResult;    // CustomDialog afterwards
    bool bDialog;
  } cases[] = {
      {"no record", 0, {}, 0, 0, false},
      {"another kind", Register(otherKind), {}, 0, ZON_ERR_SCANPARAM, false},
      {"a wrong size", Register(shortOne), {}, 0, ZON_ERR_SCANPARAM, false},
      {"an unknown handle", 0x7FFF1234, {}, 0, ZON_ERR_SCANPARAM, false},
      {"cancelled", Register(dropOut), {false, 9, 9, 9, 90, ""}, 0, ZON_ERR_CANCEL, true},
      {"accepted", Register(dropOut), {true, 0, 0, 0xFF, 300, ""}, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASecondLater();
    m_captions.clear();
    int32_t lSet = 1;
    Answer(c.answer, [&] { lSet = SetLong(kCustomDialogTag, static_cast<int32_t>(c.handle)); });
    EXPECT_EQ(lSet >> 16, c.lSetCode);
    EXPECT_EQ(GetLong(kCustomDialogTag), c.lResult);
    EXPECT_EQ(m_captions, c.bDialog ? std::vector<std::string>{"Pick the colour"} : std::vector<std::string>{});
  }
  // The accepted colour and range are in every window; the cancelled ones nowhere.
  for (int32_t w : {-2, -1, 1, 2}) {
    EXPECT_EQ(InWindow(tags.DropOutRGB, w), 0xFF0000) << w;
    EXPECT_EQ(InWindow(tags.DropOutRange, w), 300) << w;
  }
  // A caption longer than the bound is cut.
  const std::string longCaption(1500, 'c');
  CustomDialogRequest longOne{kCustomDialogRequestSize, nullptr, longCaption.c_str(), kCustomDialogDropOutColour, 0};
  ASecondLater();
  m_captions.clear();
  Answer({false, -1, -1, -1, -1, ""}, [&] { SetLong(kCustomDialogTag, static_cast<int32_t>(Register(longOne))); });
  EXPECT_EQ(m_captions, std::vector<std::string>{std::string(kCustomDialogCaptionMax, 'c')});
}

}  // namespace
