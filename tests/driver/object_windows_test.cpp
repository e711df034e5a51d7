// Window selection: the scoped Window guard, window counts and slots, and the questions the
// driver folds over every window.
#include <gtest/gtest.h>

#include "kit/base/ZonCodes.h"
#include "object_zonmain_fixture.h"
#include "settings_driver_fixture.h"

namespace {

using km::test::SettingsDriver;
using Windows = km::test::SettingsDriverTest;

TEST_F(Windows, GuardPutsTheWindowBackOnEveryExit) {
  driver->window = 2;
  {
    WindowGuard guard(*driver, -1);
    EXPECT_EQ(driver->window, -1);
    EXPECT_EQ(guard.Select(1), 1);
    EXPECT_EQ(guard.Current(), 1);
    EXPECT_EQ(guard.Saved(), 2);
  }
  EXPECT_EQ(driver->window, 2);

  EXPECT_EQ(km::test::CodeOf([&] {
              WindowGuard guard(*driver);
              guard.Select(-2);
              throw ZON_ERR_UNKNOWN;
            }),
            ZON_ERR_UNKNOWN);
  EXPECT_EQ(driver->window, 2);
}

TEST_F(Windows, MultipleWindowsInTheSettingsAndInTheScanner) {
  struct Case {
    int32_t front, back;
    bool settings;
  };
  for (const Case& c : {Case{1, 1, false}, Case{2, 1, true}, Case{1, 2, true}, Case{0, 0, false}}) {
    driver->Set(TagMember::WindowCountFront, c.front);
    driver->Set(TagMember::WindowCountBack, c.back);
    EXPECT_EQ(driver->HasMultipleWindows(), c.settings) << c.front << "/" << c.back;
  }
  driver->pM->m_nWindowCountFrontMax = 1;
  driver->pM->m_nWindowCountBackMax = 1;
  EXPECT_FALSE(driver->IsMultiWindow());
  driver->pM->m_nWindowCountBackMax = 2;
  EXPECT_TRUE(driver->IsMultiWindow());
}

// The division counts the windows in use, not the settings: with page-type detection on the
// settings read 2, while a model whose counts are fixed scans one window a side and detection
// windows count once.
class WindowsInUse : public km::test::ZonMainDriverTest {};

TEST_F(WindowsInUse, DivideByWindowCountDividesByTheWindowsInUse) {
  m_handle = OpenDriver();
  PelmoDriverC* driver = DriverOf(m_handle);
  LookUpStandardTags(*driver);
  PrepareTags(driver);
  PelmoTagSetC& tags = driver->Tags();
  const struct {
    const char* what;
    BYTE fixed;
    int32_t requested;
    bool detect;
    int32_t frontOnly, withBack;  // 5 and 9 divided
  } cases[] = {
      {"fixed counts", 1, 1, 0, 5, 5},
      {"fixed counts, detection on", 1, 1, 1, 5, 5},
      {"two front windows asked for", 0, 2, 0, 3, 3},
      {"two asked for, detection on", 0, 2, 1, 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    driver->pM->m_bSingleWindow = c.fixed;
    tags.ModeEx.SetLong(0, 0x380000);
    tags.WindowCountFront.SetFromHost(0, c.requested);
    // Automatic colour detection: two windows a side, each with page-type detection.
    if (c.detect) {
      tags.ModeEx.SetLong(0, 0x10000000);
      EXPECT_EQ(tags.WindowCountFront.UserGetLong(0), 2) << "the setting reads 2";
    }
    EXPECT_EQ(driver->DivideByWindowCount(5, false), c.frontOnly);
    EXPECT_EQ(driver->DivideByWindowCount(9, true), c.withBack);
    EXPECT_EQ(driver->DivideByWindowCount(0, true), 0);
  }
}

TEST_F(Windows, ReSamplingFlagSlots) {
  // Slots: front windows 1, 2 at 0, 1; back windows -1, -2 at 2, 3.
  BYTE* flags = driver->pM->m_bMulti_ReSamplingAutoSizeOnly;
  flags[0] = 0;
  flags[1] = 1;
  flags[2] = 1;
  flags[3] = 0;
  driver->Set(TagMember::WindowCountFront, 2);
  struct Case {
    int32_t window, selected;
    bool blankSkip, frontSide, reverse;
    BYTE expected;
  };
  const Case cases[] = {
      {-1, 0, false, true, false, 1},  // slot 2
      {2, 0, false, true, false, 1},
      {0, 0, false, true, false, 0},   // window 0 reads window 1
      {0, 2, false, true, false, 1},   // the selected window
      {1, 0, true, false, false, 1},   // blank skip on the back side: window -1
      {1, 0, true, true, true, 1},     // blank skip, front side read in reverse: -1
      {1, 0, true, true, false, 0},    // blank skip on the plain front side: window 1
  };
  for (const Case& c : cases) {
    driver->window = c.selected;
    driver->Set(TagMember::TagBlankSkip, c.blankSkip ? 1 : 0);
    driver->Set(TagMember::ReverseScanType, c.reverse ? 1 : 0);
    driver->pM->m_bFrontSide = c.frontSide ? 1 : 0;
    EXPECT_EQ(driver->GetReSamplingAutoSizeOnly(c.window), c.expected) << "window " << c.window;
  }
  // A window beyond the slots reads as 0 instead of past the array.
  driver->Set(TagMember::TagBlankSkip, 0);
  EXPECT_EQ(driver->GetReSamplingAutoSizeOnly(1000), 0);
  EXPECT_EQ(driver->GetReSamplingAutoSizeOnly(-1000), 0);
}

TEST_F(Windows, TextEnhancedMode2IsLookedForInEveryWindowOfThePage) {
  driver->Set(TagMember::WindowCountFront, 2);
  driver->Set(TagMember::WindowCountBack, 1);
  driver->Set(TagMember::FilterTextEnhancedEx, 1, -1);
  driver->Set(TagMember::FilterTextEnhancedMode, 2, -1);
  driver->Set(TagMember::FilterTextEnhancedMode, 2, 1);  // mode 2 without the filter on
  driver->window = 1;

  driver->pM->m_bDuplex = 0;
  EXPECT_FALSE(driver->HasTextEnhancedMode2());  // the back window is not part of the page
  driver->pM->m_bDuplex = 1;
  EXPECT_TRUE(driver->HasTextEnhancedMode2());
  EXPECT_EQ(driver->window, 1);

  driver->Set(TagMember::FilterTextEnhancedEx, 1, 2);
  driver->Set(TagMember::FilterTextEnhancedMode, 2, 2);
  driver->pM->m_bDuplex = 0;
  EXPECT_TRUE(driver->HasTextEnhancedMode2());
}

TEST_F(Windows, ResolutionLimitsCoverEveryWindowTheScannerCanHave) {
  driver->choiceLast[TagMember::WindowCountFront] = SDKRatC(2);
  driver->choiceLast[TagMember::WindowCountBack] = SDKRatC(2);
  driver->Set(TagMember::XResolution, 200);
  driver->Set(TagMember::YResolution, 200);
  driver->Set(TagMember::XResolution, SDKRatC(1201, 2), -2);  // 600.5
  driver->Set(TagMember::YResolution, 400, 2);
  driver->Set(TagMember::XResolution, 600, 3);  // beyond the scanner's windows
  driver->window = -1;

  ResolutionLimits limits;
  EXPECT_TRUE(driver->GetResolutionLimits(&limits));
  EXPECT_EQ(limits.lXResolution, 600);
  EXPECT_EQ(limits.lXNumerator, 1201);
  EXPECT_EQ(limits.lXDenominator, 2);
  EXPECT_EQ(limits.lYResolution, 400);
  EXPECT_EQ(limits.lYNumerator, 400);
  EXPECT_EQ(limits.lYDenominator, 1);
  EXPECT_EQ(driver->window, -1);
}

TEST_F(Windows, WindowsLeftToDeliver) {
  struct Case {
    int32_t scanAhead, scanType, front, back;
    int32_t trueAfter;  // the delivery that answers true; 0: none in ten
  };
  const Case cases[] = {
      {1, 4, 2, 2, 0},  // scanning ahead: no limit
      {0, 4, 2, 1, 3},  // both sides: front and back windows
      {0, 1, 2, 1, 2},  // one side: the front windows
  };
  for (const Case& c : cases) {
    driver->Set(TagMember::ScanAhead, c.scanAhead);
    driver->Set(TagMember::ScanType, c.scanType);
    driver->Set(TagMember::WindowCountFront, c.front);
    driver->Set(TagMember::WindowCountBack, c.back);
    driver->ResetWindowsLeft();
    int32_t first = 0;
    for (int32_t i = 1; i <= 10 && first == 0; ++i)
      if (driver->CountDeliveredWindow()) first = i;
    EXPECT_EQ(first, c.trueAfter) << "scan type " << c.scanType;
  }
  EXPECT_EQ(driver->pM->m_nWindowsLeft, 0);
  EXPECT_TRUE(driver->CountDeliveredWindow());  // stays at the page's end
}

}  // namespace
