// The scan panel's settings and the scanner's and driver's information settings on the KM-310
// over the simulated scanner: the panel's choices from the capability bytes, PanelMode showing
// and hiding the panel, the scanner's keys, the counters on the wire, the product name, the last
// error and the icons.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands_model_fixture.h"
#include "devsim/Registry.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/settings/PanelInfoTags.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/tags/SDKChoiceHolderC.h"

namespace {

std::vector<int32_t> PanelInfoChoice(SDKTagBaseC& tag, int32_t* pDefault = nullptr) {
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  std::vector<int32_t> values;
  for (int32_t i = 0; i < holder->GetCount(); ++i) values.push_back(holder->GetLong(i));
  if (pDefault) *pDefault = static_cast<int32_t>(holder->GetLongDefault(0));
  return values;
}

TEST(PanelCapabilityChoiceTest, OffersWhatTheCapabilityBytesHold) {
  // none, type normal, type simple, mode never, mode auto, mode always
  struct Case {
    const char* name;
    BYTE caps[6];
    std::vector<int32_t> types;
    int32_t typeDefault;
    std::vector<int32_t> modes;
    int32_t modeDefault;
  } cases[] = {
      {"the model", {0, 0, 1, 1, 1, 0}, {2}, 2, {0, 1}, 1},
      {"the common start", {0, 1, 0, 1, 1, 1}, {1}, 1, {0, 1, 2}, 1},
      {"both types, never and always", {0, 1, 1, 1, 0, 1}, {1, 2}, 1, {0, 2}, 2},
      {"only never", {0, 0, 0, 1, 0, 0}, {0}, 0, {0}, 0},
      {"no panel at all", {1, 1, 1, 1, 1, 1}, {0}, 0, {0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelCapabilityChoice types{"types"};
    types.Build(c.caps, kPanelCapTypeNormal, 2, 1, 2);
    EXPECT_EQ(types.Values(), c.types);
    EXPECT_EQ(types.Default(), c.typeDefault);
    PanelCapabilityChoice modes{"modes"};
    modes.Build(c.caps, kPanelCapModeNever, 3, PanelModeC::kAuto, PanelModeC::kAlways);
    EXPECT_EQ(modes.Values(), c.modes);
    EXPECT_EQ(modes.Default(), c.modeDefault);
    // Built once: later capability bytes are not seen.
    const BYTE noPanel[6] = {1, 1, 1, 1, 1, 1};
    modes.Build(noPanel, kPanelCapModeNever, 3, PanelModeC::kAuto, PanelModeC::kAlways);
    EXPECT_EQ(modes.Values(), c.modes);
  }
}

// A driver that records the scan panel's show requests.
class PanelInfoDriver : public km::test::ModelCommandsDriver {
 public:
  void ShowScanPanel(int32_t iShowType, int32_t iFlag) override { shows.emplace_back(iShowType, iFlag); }
  std::vector<std::pair<int32_t, int32_t>> shows;
};

class PanelInfoTest : public km::test::ModelCommandsTest {
 protected:
  std::unique_ptr<km::test::ModelCommandsDriver> MakeDriver() override { return std::make_unique<PanelInfoDriver>(); }
  void SetUp() override {
    ModelCommandsTest::SetUp();
    Start(Usb());
    for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->Initialize();
    // The model's own panel capabilities (no operation-panel kind of its own).
    driver->pM->SetModelValues(false);
    ClearCommands();
  }
  PanelInfoDriver& d() { return static_cast<PanelInfoDriver&>(*driver); }
  PelmoTagSetC& Tags() { return driver->Tags(); }
  static km::devsim::Km310& Scanner() { return *km::devsim::AttachedScanners().at(0).target; }
  static std::vector<uint8_t> Opcodes() {
    std::vector<uint8_t> out;
    for (const auto& cdb : Commands()) out.push_back(cdb.at(0));
    return out;
  }
};

TEST_F(PanelInfoTest, ThePanelOffersTheModelsTypeAndModes) {
  int32_t lDefault = -1;
  EXPECT_EQ(PanelInfoChoice(Tags().PanelType, &lDefault), (std::vector<int32_t>{2}));
  EXPECT_EQ(lDefault, 2);
  EXPECT_EQ(PanelInfoChoice(Tags().PanelMode, &lDefault), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(lDefault, 1);
  EXPECT_STREQ(Tags().PanelType.GetChoiceText(0, 0), "Simple");
  EXPECT_STREQ(Tags().PanelMode.GetChoiceText(1, 0), "Auto");
  // Built once: later capability changes are not seen.
  driver->pM->m_abPanelKind[kPanelCapTypeNormal] = 1;
  EXPECT_EQ(PanelInfoChoice(Tags().PanelType), (std::vector<int32_t>{2}));
}

TEST_F(PanelInfoTest, PanelModeShowsAndHidesThePanel) {
  PanelModeC& mode = Tags().PanelMode;
  using Shows = std::vector<std::pair<int32_t, int32_t>>;
  struct Case {
    int32_t set;
    Shows shows;  // the show requests the set makes
  } cases[] = {
      {2, {{8, 0}}},  // always: shown, its window not being visible
      {2, {}},        // unchanged: nothing applied
      {1, {}},        // auto: nothing
      {0, {{0, 0}}},  // never: hidden
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    d().shows.clear();
    mode.SetLong(0, c.set);
    EXPECT_EQ(mode.UserGetLong(0), c.set);
    EXPECT_EQ(d().shows, c.shows);
  }
  // A restore applies the mode even when it is the same.
  mode.SaveValue();
  d().shows.clear();
  mode.RestoreValue();
  EXPECT_EQ(d().shows, (Shows{{0, 0}}));
  // The type only stores.
  d().shows.clear();
  Tags().PanelType.SetLong(0, 1);
  EXPECT_TRUE(d().shows.empty());
  EXPECT_TRUE(Opcodes().empty());
}

TEST_F(PanelInfoTest, ScannerButtonReportsLatchedKeysWithoutAPanelRead) {
  ScannerButtonC& button = Tags().ScannerButton;
  EXPECT_TRUE(button.IsAvailable());
  DriverPrivateData& data = *driver->pM;
  // The lamp's exchange reads and writes the panel; the key flags are read only when no latch
  // answered.
  const std::vector<uint8_t> kExchange = {0x28, 0x2A};
  const std::vector<uint8_t> kExchangeAndFlags = {0x28, 0x2A, 0x28};
  struct Case {
    const char* name;
    BYTE* latch;
    int32_t reads;
  } cases[] = {
      {"start latch", &data.m_bStartKeyPressed, 1},
      {"stop latch", &data.m_bStopRequested, 2},
      {"deferred stop latch", &data.m_bStopKeyDeferred, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *c.latch = 1;
    ClearCommands();
    EXPECT_EQ(button.GetLong(0), c.reads);
    EXPECT_EQ(*c.latch, 0) << "the read clears the latch";
    EXPECT_EQ(Opcodes(), kExchange);
  }
  // Nothing latched, nothing pressed: the panel's key flags are read.
  ClearCommands();
  EXPECT_EQ(button.GetLong(0), 0);
  EXPECT_EQ(Opcodes(), kExchangeAndFlags);
  EXPECT_TRUE(Logged("CheckButton return 00000000"));
  EXPECT_TRUE(Logged("ScannerButtonC::GetLong return 00000000"));
}

TEST_F(PanelInfoTest, ScannerButtonSeesTheKeysPressedOnTheScanner) {
  ScannerButtonC& button = Tags().ScannerButton;
  struct Case {
    std::vector<km::devsim::PanelKey> keys;
    int32_t reads;
  } cases[] = {
      {{km::devsim::PanelKey::Start}, 1},
      {{km::devsim::PanelKey::Stop}, 2},
      {{km::devsim::PanelKey::Start, km::devsim::PanelKey::Stop}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reads);
    for (km::devsim::PanelKey key : c.keys) Scanner().PressKey(key);
    EXPECT_EQ(button.GetLong(0), c.reads);
    EXPECT_EQ(driver->pM->m_bStartKeyPressed, 0);
    EXPECT_EQ(driver->pM->m_bStopRequested | driver->pM->m_bStopKeyDeferred, 0);
  }
}

TEST_F(PanelInfoTest, CountersAreReadAndWrittenOnTheScanner) {
  ScannerTotalCounterC& total = Tags().ScannerTotalCounter;
  ScannerPanelCounterC& panel = Tags().ScannerPanelCounter;
  EXPECT_TRUE(total.IsAvailable());
  EXPECT_FALSE(panel.IsAvailable()) << "the model keeps no panel counter of its own";

  EXPECT_EQ(total.GetLong(0), 0);
  ClearCommands();
  EXPECT_EQ(total.WriteCounter(1234), 1);
  EXPECT_EQ(Opcodes(), (std::vector<uint8_t>{0x28, 0x28, 0x2A})) << "read, refreshed and sent back";
  EXPECT_EQ(total.GetLong(0), 1234);
  EXPECT_EQ(total.SDKTagLongC::GetLong(0), 0) << "nothing is stored in the setting";

  // Unavailable, the panel counter is not written; once offered, it is.
  ClearCommands();
  EXPECT_EQ(panel.WriteCounter(42), 0);
  EXPECT_TRUE(Opcodes().empty());
  driver->pM->m_PanelCounter.bEnabled = 1;
  EXPECT_EQ(panel.WriteCounter(42), 1);
  EXPECT_EQ(Scanner().PanelCounter(), 42u);
  EXPECT_EQ(panel.GetLong(0), 42);
}

TEST_F(PanelInfoTest, ProductNameOnceStartedAndErrorsReadAsNothing) {
  ScannerProductInfoC& product = Tags().ScannerProductInfo;
  const std::string name = product.GetAscii();
  EXPECT_EQ(name.rfind("TARVEX ", 0), 0u) << name;
  EXPECT_GT(name.size(), 7u);
  driver->m_bStarted = false;
  EXPECT_STREQ(product.GetAscii(), "");
  ClearCommands();
  // Before the start the panel is not read: the counter reads 0.
  EXPECT_EQ(Tags().ScannerPanelCounter.GetLong(0), 0);
  EXPECT_TRUE(Opcodes().empty());
}

TEST_F(PanelInfoTest, TheDriversOwnAnswers) {
  LastErrorC& lastError = Tags().LastError;
  lastError.SetLong(0, -4502);
  for (int32_t index : {0, 1, 2}) EXPECT_EQ(lastError.GetLong(index), -4502) << index;
  lastError.SetLong(0, 7);
  EXPECT_EQ(lastError.GetLong(2), 7);

  int32_t lDefault = -1;
  EXPECT_EQ(PanelInfoChoice(Tags().DriverIcon16, &lDefault), (std::vector<int32_t>{0}));
  EXPECT_EQ(lDefault, 0);
  EXPECT_EQ(PanelInfoChoice(Tags().DriverIcon32), (std::vector<int32_t>{0}));

  // Without a scan panel: no button mode (which the host, checked against the choice, sees as its
  // default 1), an empty status, and no memory warning.
  EXPECT_EQ(Tags().StartButtonColor.UserGetLong(0), 0);
  EXPECT_EQ(Tags().StartButtonColor.GetLong(0), 1);
  Tags().StartButtonColor.SetLong(0, 2);
  EXPECT_EQ(Tags().StartButtonColor.UserGetLong(0), 0);
  EXPECT_STREQ(Tags().PanelStatusText.GetAscii(), "");
  Tags().PanelStatusText.SetAscii("ignored");
  EXPECT_STREQ(Tags().PanelStatusText.GetAscii(), "");
  EXPECT_STREQ(Tags().ScannerMemoryCheckComment.GetAscii(), "");
}

}  // namespace
