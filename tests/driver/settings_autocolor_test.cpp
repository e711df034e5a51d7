// The automatic colour detection step: the scanner's verdict asked once per side, and which of
// a side's windows reaches the host.
#include <gtest/gtest.h>

#include <memory>

#include "driver/commands/PanelCommands.h"
#include "driver/object/PageFinish.h"
#include "kit/base/ZonCodes.h"
#include "settings_driver_fixture.h"

namespace {

// The scanner's verdict as the test scripts it, with the number of queries.
struct ColourVerdict {
  bool bColour = true;
  int32_t lFailure = 0;  // thrown when not 0
  int queries = 0;
};

class ScriptedVerdictCommands : public DriverPanelCommandsC {
 public:
  ScriptedVerdictCommands(SDKDriverC& driver, DriverPrivateData& data, PanelCommandHostC& host,
                          ColourVerdict& verdict)
      : DriverPanelCommandsC(driver, data, driver, host), m_Verdict(verdict) {}
  bool GetColorMode() override {
    ++m_Verdict.queries;
    if (m_Verdict.lFailure) throw m_Verdict.lFailure;
    return m_Verdict.bColour;
  }

 private:
  ColourVerdict& m_Verdict;
};

class AutoColorDriver : public km::test::SettingsDriver {
 public:
  std::unique_ptr<DriverPanelCommandsC> MakePanelCommands() override {
    return std::make_unique<ScriptedVerdictCommands>(*this, *pM, PanelCommandHostOf(), verdict);
  }
  ColourVerdict verdict;
};

class AutoColorStep : public km::test::TransportTest {
 protected:
  void SetUp() override {
    km::test::TransportTest::SetUp();
    driver = std::make_unique<AutoColorDriver>();
    // Two windows a side: 1 and -1 colour, 2 and -2 black and white.
    driver->Set(TagMember::DetectPageType, 1);
    driver->Set(TagMember::WindowCountFront, 2);
    driver->Set(TagMember::WindowCountBack, 2);
    for (int32_t w : {1, -1}) {
      driver->Set(TagMember::SamplesPerPixel, 3, w);
      driver->Set(TagMember::BitsPerSample, 8, w);
    }
    for (int32_t w : {2, -2}) {
      driver->Set(TagMember::SamplesPerPixel, 1, w);
      driver->Set(TagMember::BitsPerSample, 1, w);
    }
    driver->pM->m_bFrontSide = 1;
  }
  void TearDown() override {
    driver.reset();
    km::test::TransportTest::TearDown();
  }
  // Whether the window's image goes to the host; the object marks a transferred window as the
  // page flow does.
  bool Transfers(AutoColorC& step, int32_t lWindow) {
    driver->window = lWindow;
    const bool bTransfer = step.SkipImageTransfer(*driver);
    if (bTransfer) step.MarkImageSent();
    return bTransfer;
  }
  std::unique_ptr<AutoColorDriver> driver;
};

TEST_F(AutoColorStep, TheVerdictPicksTheWindowOfTheSide) {
  struct Format {
    int32_t samples;
    int32_t bits;
  };
  const struct {
    const char* name;
    bool bColour;
    Format window1;
    Format window2;
    bool transfer1;
    bool transfer2;
  } cases[] = {
      {"colour", true, {3, 8}, {1, 1}, true, false},
      // Window 2 is the last of the side and nothing went before it.
      {"black and white", false, {3, 8}, {1, 1}, false, true},
      {"colour in 16 bits", true, {3, 16}, {1, 1}, false, true},
      // The bit depth does not count for black and white.
      {"black and white, grey first window", false, {1, 8}, {3, 8}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver->verdict = ColourVerdict{c.bColour};
    driver->Set(TagMember::SamplesPerPixel, c.window1.samples, 1);
    driver->Set(TagMember::BitsPerSample, c.window1.bits, 1);
    driver->Set(TagMember::SamplesPerPixel, c.window2.samples, 2);
    driver->Set(TagMember::BitsPerSample, c.window2.bits, 2);
    AutoColorC step;
    EXPECT_EQ(Transfers(step, 1), c.transfer1);
    EXPECT_EQ(Transfers(step, 2), c.transfer2);
    EXPECT_EQ(driver->verdict.queries, 1);  // once a side
    EXPECT_EQ(step.GetResult(*driver), c.bColour ? AutoColorC::kColor : AutoColorC::kBlackAndWhite);
  }
}

TEST_F(AutoColorStep, AFailedQuerySkipsAllButTheLastWindowAndIsNotRepeatedBeforeInit) {
  driver->verdict.lFailure = ZON_ERR_HARDWARE;
  AutoColorC step;
  driver->window = 1;
  EXPECT_THROW(
      {
        try {
          step.SkipImageTransfer(*driver);
        } catch (int32_t lCode) {
          EXPECT_EQ(lCode, ZON_ERR_HARDWARE);
          throw;
        }
      },
      int32_t);
  EXPECT_EQ(step.GetResult(*driver), AutoColorC::kQueryFailed);
  EXPECT_FALSE(Transfers(step, 1));
  EXPECT_TRUE(Transfers(step, 2));
  EXPECT_EQ(driver->verdict.queries, 1);
  // The next side asks again.
  step.Init();
  driver->verdict = ColourVerdict{true};
  EXPECT_TRUE(Transfers(step, 1));
  EXPECT_EQ(driver->verdict.queries, 1);
}

TEST_F(AutoColorStep, TheBackSideCountsItsOwnWindows) {
  driver->pM->m_bFrontSide = 0;
  driver->verdict = ColourVerdict{false};
  // Three windows on the front, two on the back: -2 is the back's last.
  driver->Set(TagMember::WindowCountFront, 3);
  AutoColorC step;
  EXPECT_FALSE(Transfers(step, -1));
  EXPECT_TRUE(Transfers(step, -2));
  // On the front, window 2 is not the last: it is judged by the verdict, and passes as the
  // black-and-white window.
  step.Init();
  driver->pM->m_bFrontSide = 1;
  driver->Set(TagMember::SamplesPerPixel, 3, 2);
  EXPECT_FALSE(Transfers(step, 2));
}

TEST_F(AutoColorStep, TheDriverAsksThroughTheBatchsObject) {
  // No object: nothing is asked.
  EXPECT_FALSE(driver->AutoColorProc());
  EXPECT_FALSE(driver->CheckDetectPageType());
  driver->MakeAutoColor();
  ASSERT_NE(driver->pM->m_pcAutoColor, nullptr);
  AutoColorC* pStep = driver->pM->m_pcAutoColor.get();
  driver->MakeAutoColor();  // kept for the batch
  EXPECT_EQ(driver->pM->m_pcAutoColor.get(), pStep);
  driver->verdict = ColourVerdict{true};
  EXPECT_TRUE(driver->AutoColorProc());
  EXPECT_EQ(driver->verdict.queries, 1);
  // The page flow's test: the colour window passes, the black-and-white one is skipped.
  driver->window = 1;
  EXPECT_FALSE(driver->CheckDetectPageType());
  pStep->MarkImageSent();
  driver->window = 2;
  EXPECT_TRUE(driver->CheckDetectPageType());
  // Without detection the test never skips.
  driver->Set(TagMember::DetectPageType, 0);
  EXPECT_FALSE(driver->CheckDetectPageType());
  // A failed query passes through.
  pStep->Init();
  driver->verdict.lFailure = ZON_ERR_HARDWARE;
  EXPECT_THROW(driver->AutoColorProc(), int32_t);
}

}  // namespace
