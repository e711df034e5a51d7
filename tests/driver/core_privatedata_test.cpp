// The driver's private record: its constructed state, the start values of an opening instance,
// the KM-310's own values over them, the resets of a start, and the timers and flag pairs.
#include "driver/core/DriverPrivateData.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "classlib/DriverLog.h"

namespace {

// This is the state before SetNewDriverValues has run: the image buffers are still null, and ids
// that name nothing are -1. The rationals already have a denominator of 1, so they are valid
// numbers from the start.
TEST(DriverPrivateData, ConstructedRecords) {
  DriverPrivateData pd;
  EXPECT_EQ(pd.m_ScannerSeparation.Get(), ScannerSeparation::None);
  EXPECT_EQ(pd.m_NoPageTimer.m_dwTimeout, 10000u);
  EXPECT_EQ(pd.m_NoPageTimer.m_bRunning, 0);
  EXPECT_EQ(pd.m_ManualFeedPanelWait.m_lId, -1);
  EXPECT_EQ(pd.m_ManualFeedPanelWait.m_lSecondId, -1);
  EXPECT_EQ(pd.m_ManualFeedPanelWait.m_lTimeout, 10000);
  EXPECT_EQ(pd.m_PanelCache.bValid, 0);
  EXPECT_EQ(pd.m_PanelCache.dwMaxAge, 1000u);
  EXPECT_EQ(pd.m_XPositionInch.GetDenominator(), 1);
  EXPECT_EQ(pd.m_BlankSkipSlice.maximum.GetDenominator(), 1);
  EXPECT_EQ(pd.m_pPageFrontImageBuffer, nullptr);
  EXPECT_EQ(pd.m_bVirtualScannerUsed, 0);
  EXPECT_EQ(pd.m_StartReset.alThird[5][2], 0);
}

// The record builds its sub-objects in this order, and destroys them in the reverse one (members
// are built in the order they lie in the record).
TEST(DriverPrivateData, SubObjectsAreBuiltInTheirOrder) {
  auto pd = std::make_unique<DriverPrivateData>();
  const std::vector<const void*> built = {
      &pd->m_BlankSkipSlice,  &pd->m_ScannerSeparation, &pd->m_BlankSkipFlags,      &pd->m_PageSideFlags,
      &pd->m_csStopRequest,   &pd->m_csPanelSettings,   &pd->m_csPanelSend,         &pd->m_NoPageTimer,
      &pd->m_ManualFeedPanelWait, &pd->m_AddonInfo,     &pd->m_XPositionInch,       &pd->m_PanelCache,
      &pd->m_PanelLog,        &pd->m_AppInfo,           &pd->m_XResolutionMax,      &pd->m_SideStateFront,
      &pd->m_csDeviceLock,    &pd->m_FrontReadState,    &pd->m_BackReadState,       &pd->m_csRestore,
      &pd->m_RuvDeskewFlags,  &pd->m_abTextModeFlags,   &pd->m_StartReset,          &pd->m_DialogName,
      &pd->m_ReadStarted};
  // std::less gives a total order over pointers, which the plain < operator does not promise for
  // separate members. The number in a failure is the index of the later member of the pair. A new
  // sub-object belongs in the list at the place where it is declared.
  for (size_t i = 1; i < built.size(); ++i) EXPECT_TRUE(std::less<const void*>()(built[i - 1], built[i])) << i;
}

// These are the values before any model is applied. The next tests lay the model's values over
// them, so a change here can also alter what a field the model leaves alone ends up with.
TEST(DriverPrivateData, CommonValuesOfAnOpeningInstance) {
  DriverPrivateData pd;
  pd.SetNewDriverValues();
  EXPECT_EQ(pd.m_lTransferGranule, 1);
  // The constructor leaves both page buffers null; it is this call that provides them.
  EXPECT_NE(pd.m_pPageFrontImageBuffer, nullptr);
  EXPECT_NE(pd.m_pPageBackImageBuffer, nullptr);
  EXPECT_EQ(pd.m_CommandData.wBaseResolution, 1200);
  EXPECT_EQ(pd.m_lXResolution, 300);
  EXPECT_EQ(pd.m_lYResolution, 300);
  EXPECT_EQ(pd.m_alEdge[0], -1);
  EXPECT_EQ(pd.m_alEdge[1], -1);
  EXPECT_EQ(pd.m_lJpegQuality, 75);
  EXPECT_EQ(pd.m_lMaxTime, 10);
  EXPECT_EQ(pd.m_iTwainScanMode, -1);
  EXPECT_EQ(pd.m_lIconDevice, -1);
  EXPECT_EQ(pd.m_lMemoryFactor, 2);
  EXPECT_EQ(pd.m_lDustEraseMode, 1);
  EXPECT_EQ(pd.m_BrightnessRange.lMaximum, 255);
  EXPECT_EQ(pd.m_BrightnessRange.lDefault, 128);
  // The midpoint of the brightness range: (255 - 1) / 2 + 1.
  EXPECT_EQ(pd.m_alTextEnhanceValues[1], 128);
  EXPECT_EQ(pd.m_BlankSkipSlice.maximum, SDKRatC(1, 5));
  // A maximum of 1/5 and a step of 1/500 make 100 steps from zero to the maximum. As rationals
  // they compare exactly, with no rounding.
  EXPECT_EQ(pd.m_BlankSkipSlice.step, SDKRatC(1, 500));
  // The largest signed 32-bit number, so the counter's range has no lower limit of its own.
  EXPECT_EQ(pd.m_TotalCounter.lMaximum, 2147483647);
  EXPECT_EQ(pd.m_alFeederAlignment[1], 99);
  // Only the agreement of the two fields is checked, not which value they share.
  EXPECT_EQ(pd.m_DetectPageTypeThreshold.bEnabled, pd.m_bDetectPageType);
  EXPECT_EQ(std::vector<BYTE>(pd.m_abPanelKind, pd.m_abPanelKind + 6), (std::vector<BYTE>{0, 1, 0, 1, 1, 1}));
  EXPECT_EQ(pd.m_abColorFeatures[10], 1);  // reverse scan
  EXPECT_EQ(pd.m_bVirtualScannerUsed, 0);
}

TEST(DriverPrivateData, LogSwitchEnablesThePanelLog) {
  for (WORD mode : {0, 1}) {
    // The mode is set before the record is built and filled, because the record takes its own
    // panel-log flag from it at that time.
    SetWriteLogMode(mode);
    DriverPrivateData pd;
    pd.SetNewDriverValues();
    EXPECT_EQ(pd.m_bPanelLogEnabled, mode);
  }
  // The log mode belongs to the process and not to the record, so it is switched off again for the
  // tests that run after this one.
  SetWriteLogMode(0);
}

TEST(DriverPrivateData, ModelValuesReplaceTheCommonOnes) {
  DriverPrivateData pd;
  pd.SetNewDriverValues();
  // The model's values go on top of the common ones, so this call comes second. The checks pick
  // fields whose common value differs: the granule goes from 1 to 2, the time from 10 to 1500, the
  // memory factor from 2 to 3.
  pd.SetModelValues(true);
  EXPECT_EQ(pd.m_lTransferGranule, 2);
  EXPECT_EQ(pd.m_lMaxTime, 1500);
  EXPECT_EQ(pd.m_lMemoryFactor, 3);
  EXPECT_EQ(pd.m_lDustEraseMode, 2);
  EXPECT_EQ(pd.m_bVirtualScannerUsed, 1);
  EXPECT_TRUE(pd.m_CommandData.bHardwareHasUserGamma);
  EXPECT_EQ(pd.m_MoireRemove.bEnabled, 1);
  EXPECT_EQ(pd.m_MoireRemove.alValue[0], 300);
  EXPECT_EQ(pd.m_MoireRemove.alValue[1], 400);
  EXPECT_EQ(pd.m_nWindowCountFrontMax, 2);
  EXPECT_EQ(pd.m_bSingleWindow, 1);
  EXPECT_EQ(pd.m_bTwainBatchsepDlg, 1);
  EXPECT_EQ(pd.m_bPanelPresent, 1);
  EXPECT_EQ(pd.m_BlankSkip.alValue[0], 1931188);
  EXPECT_EQ(pd.m_DetectPageTypeThreshold.alValue[1], 7);
  // The last entry, index 10, is the reverse-scan feature: the common values set it to 1 and the
  // model turns it off.
  EXPECT_EQ(std::vector<BYTE>(pd.m_abColorFeatures, pd.m_abColorFeatures + 11),
            (std::vector<BYTE>{1, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0}));
  // Left as they were.
  EXPECT_EQ(pd.m_ScanWait.lMaximum, 60);
  // The model writes no value of its own here, so the common one has to show through.
  EXPECT_EQ(pd.m_abImageFeatures[3], 0);

  // The panel values follow the scanner's panel.
  struct Case {
    bool panel;
    LONG state;
    std::vector<BYTE> kinds;
  };
  for (const Case& c : {Case{true, 26, {1, 0, 0, 1, 0, 0}}, Case{false, 0, {0, 0, 1, 1, 1, 0}}}) {
    // Each case gets a fresh record, so nothing the panel case wrote can make the case without a
    // panel pass.
    DriverPrivateData model;
    model.SetNewDriverValues();
    model.SetModelValues(c.panel);
    EXPECT_EQ(model.m_lPanelState, c.state) << c.panel;
    EXPECT_EQ(std::vector<BYTE>(model.m_abPanelKind, model.m_abPanelKind + 6), c.kinds) << c.panel;
    EXPECT_EQ(model.m_bFeedOption, 0) << "the model answers no to the feed-option question";
    const std::vector<double> plus(model.m_adBlankSkipPlus, model.m_adBlankSkipPlus + 14);
    // The fourteen numbers are seven pairs, a rising number followed by its value: 240 has 0.0,
    // 300 has 0.8 and 600 has 1.8. Inserting a single number would shift every pair after it.
    EXPECT_EQ(plus, (std::vector<double>{100, 0.0, 150, 0.0, 200, 0.0, 240, 0.0, 300, 0.8, 400, 1.1, 600, 1.8}));
    EXPECT_EQ(model.m_bNotSeparateButton, 0);
  }
}

TEST(DriverPrivateData, EveryStartResetsTheSameWay) {
  DriverPrivateData pd;
  pd.SetNewDriverValues();
  pd.SetModelValues(true);
  // Gives the fields a start must reset a value different from the one expected afterwards, so a
  // reset that skips one of them is noticed.
  auto dirty = [&] {
    pd.m_CommandData.ReSamplingMode = {2, 1, 1};
    pd.m_PageSideFlags.SetBoth();
    pd.m_ReadStarted.SetBoth();
    pd.m_bDriverTerminated = 1;
    pd.m_CommandData.alReSamplingCounter[0] = 4;
    pd.m_StartReset.alFirst[0][1] = 9;
    // This cell returns to 1, not to 0 as the constructor leaves it, so clearing the whole array
    // would not be enough.
    pd.m_StartReset.alThird[5][2] = 9;
  };
  // The third array resets in two halves: rows 0 to 2 get 0 in column 1, rows 3 to 5 get 1 in
  // columns 1 and 2.
  auto check = [&] {
    EXPECT_EQ(pd.m_CommandData.ReSamplingMode.lState, 0);
    EXPECT_EQ(pd.m_CommandData.ReSamplingMode.bOn, 0);
    EXPECT_TRUE(pd.m_PageSideFlags.Neither());
    EXPECT_TRUE(pd.m_ReadStarted.Neither());
    EXPECT_EQ(pd.m_bDriverTerminated, 0);
    EXPECT_EQ(pd.m_CommandData.alReSamplingCounter[0], 0);
    EXPECT_EQ(pd.m_lPageStep, 1);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(pd.m_StartReset.alFirst[i][1], 0);
      EXPECT_EQ(pd.m_StartReset.alSecond[i][2], 0);
      EXPECT_EQ(pd.m_StartReset.alThird[i][1], 0);
      EXPECT_EQ(pd.m_StartReset.alThird[3 + i][1], 1);
      EXPECT_EQ(pd.m_StartReset.alThird[3 + i][2], 1);
    }
  };
  // The second round starts from a dirtied record again, so resets done only at the first start
  // would fail here.
  for (int start = 0; start < 2; ++start) {
    dirty();
    pd.SetStartValues();
    check();
  }
  // The model's values survive a start.
  EXPECT_EQ(pd.m_bVirtualScannerUsed, 1);
}

// The bool picks one of the two sides. A new pair has neither flag set, which is why setting one
// side does not yet give Both.
TEST(DriverPrivateData, SideFlagPair) {
  SideFlagPair p;
  p.Set(false);
  EXPECT_TRUE(p.IsSet(false));
  EXPECT_FALSE(p.Both());
  // SetOnly also drops the other side's flag, the one set above, whereas Set leaves the other side
  // alone.
  p.SetOnly(true);
  EXPECT_FALSE(p.IsSet(false));
  EXPECT_TRUE(p.IsSet(true));
  p.SetBoth();
  EXPECT_TRUE(p.Both());
  // Clearing one side after SetBoth leaves the other standing, so Either still holds.
  p.Clear(true);
  EXPECT_TRUE(p.Either());
  p.ClearBoth();
  EXPECT_TRUE(p.Neither());
}

TEST(DriverPrivateData, TimersRunOutAndReset) {
  NoPageTimer wait;
  // A timer that was never started answers false, the same as one that has run out, so the result
  // alone does not tell the two apart.
  EXPECT_FALSE(wait.Wait(false));  // not started
  wait.Start();
  // The stop flag acts only on expiry: asking with true while time remains leaves the timer
  // running.
  EXPECT_TRUE(wait.Wait(true));
  // Moving the start back by 10001 against a time-out of 10000 makes the timer expire without the
  // test having to sleep.
  wait.m_dwStartTick -= 10001;  // the time-out has passed
  EXPECT_FALSE(wait.Wait(false));
  EXPECT_EQ(wait.m_bRunning, 1);  // kept without the stop flag
  // The same expiry asked about with the stop flag gives the same answer, but now also clears
  // m_bRunning.
  EXPECT_FALSE(wait.Wait(true));
  EXPECT_EQ(wait.m_bRunning, 0);

  Timer timer;
  // Set by hand before Start, so the later checks show that neither Start nor the expiry touches
  // it.
  timer.m_lSecondId = 7;
  timer.Start(3, 5);
  EXPECT_TRUE(timer.Wait());
  EXPECT_EQ(timer.m_lId, 3);
  timer.m_dwStartTick -= 10001;
  // This timer needs no stop flag: the Wait that finds the time used up puts the id back to -1 and
  // the value to 0 by itself.
  EXPECT_FALSE(timer.Wait());
  EXPECT_EQ(timer.m_lId, -1);
  EXPECT_EQ(timer.m_lSecondId, 7);  // kept by the expiry
  EXPECT_EQ(timer.m_lValue, 0);
  // Reset with true also clears the second id, which the expiry had left at 7.
  timer.Reset(true);
  EXPECT_EQ(timer.m_lSecondId, -1);

  ScannerSeparation separation;
  separation.SetNextPage();
  EXPECT_EQ(separation.Get(), ScannerSeparation::NextPage);
  separation.SetNone();
  EXPECT_EQ(separation.Get(), ScannerSeparation::None);
}

}  // namespace
