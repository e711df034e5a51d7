// Per-window settings: the apply-to-windows walk, the window-index mapping, the Window choice and
// the window counts the host reads and sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/flow/SideState.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/object/WindowHelpers.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKChoiceOneC.h"
#include "kit/tags/SDKTagLongC.h"
#include "object_zonmain_fixture.h"

namespace {

using km::test::Addr;
using km::test::TagParam;

// A per-window long setting that records the Window value at each checking set, and fails at
// one window when asked to.
class WindowSpyTagC : public SDKTagLongC {
 public:
  explicit WindowSpyTagC(PelmoDriverC& driver) : m_Driver(driver) {
    SetDriver(&driver);
    Initialize();
  }
  const char* GetName() override { return "WindowSpy"; }
  SDKIndexTagPair* GetIndexTags(int32_t& iCount) override {
    iCount = 1;
    return m_IndexTags;
  }
  void SetLongCheck(int32_t index, int32_t lValue) override {
    const int32_t w = m_Driver.GetWindowValue();
    windows.push_back(w);
    if (w == failAt) throw ZON_ERR_PARAM;
    SDKTagLongC::SetLongCheck(index, lValue);
  }

  std::vector<int32_t> windows;
  int32_t failAt = 0x7FFF;

  // The stored value of window w (versions from window -2).
  int32_t StoredAt(int32_t w) { return GetVersion(kMainSet, w + 2).At(0); }

 protected:
  PelmoDriverC& m_Driver;

 private:
  SDKIndexTagPair m_IndexTags[1] = {{nullptr, "Window"}};
};

// The spy as the model's per-window settings store: a set spreads over the windows, and the
// default is 10 + the window it is worked out at.
class SpreadingSpyTagC : public WindowSpyTagC {
 public:
  using WindowSpyTagC::WindowSpyTagC;
  void GetChoice(SDKChoiceHolderC& holder) override {
    holder.Set(new SDKChoiceOneLongC(10 + m_Driver.GetWindowValue()));
  }
  void SetLong(int32_t index, int32_t lValue) override {
    m_Driver.TagApplyToWindowsLong(*this, index, lValue, PELMO_SIDE_ALL);
  }
  void UserSetLong(int32_t index, int32_t lValue) override { SDKTagLongC::SetLong(index, lValue); }
};

class SettingsWindowTest : public km::test::ZonMainDriverTest {
 protected:
  PelmoDriverC* Open() {
    m_handle = OpenDriver();
    PelmoDriverC* driver = DriverOf(m_handle);
    // What the start looks up for the tags: the Window selector.
    driver->m_pTagWindow = &driver->Tags().Member(TagMember::Window);
    // The model the start finds: its section of the definitions.
    driver->m_nModel = km::driver::kModelSection;
    return driver;
  }
  int32_t HostGet(uint16_t tag, int32_t* result = nullptr) {
    int32_t value = -12345;
    const int32_t r = ZonMain(m_handle, ZON_TAG_GET_LONG, TagParam(tag), Addr(&value));
    if (result) *result = r;
    return value;
  }

};

constexpr uint16_t kWindowCountFrontId = 0x6AC;
constexpr uint16_t kWindowCountBackId = 0x6AB;

TEST_F(SettingsWindowTest, ApplyToWindowsWalksTheSidesInOrder) {
  PelmoDriverC* driver = Open();
  ASSERT_EQ(driver->pM->m_nWindowCountFrontMax, 2);
  ASSERT_EQ(driver->pM->m_nWindowCountBackMax, 2);
  const struct {
    int32_t selected;
    int32_t side;
    std::vector<int32_t> windows;
  } cases[] = {
      {0, PELMO_SIDE_ALL, {0, -2, -1, 1, 2}},
      {0, PELMO_SIDE_FRONT, {1, 2}},
      {0, PELMO_SIDE_BACK, {-2, -1}},
      {0, 3, {-2, -1, 1, 2}},  // both sides without the common values
      {1, PELMO_SIDE_ALL, {1}},
      {-2, PELMO_SIDE_FRONT, {-2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "window " << c.selected << " side " << c.side);
    WindowSpyTagC spy(*driver);
    ASSERT_TRUE(spy.IsPerWindow());
    driver->SelectWindowValue(c.selected);
    driver->TagApplyToWindowsLong(spy, 0, 7, c.side);
    EXPECT_EQ(spy.windows, c.windows);
    EXPECT_EQ(driver->GetWindowValue(), c.selected);
    driver->SelectWindowValue(0);
  }
}

TEST_F(SettingsWindowTest, WithFullAccessTheCommonSetIsLeftToTheWalkOverTheWindows) {
  PelmoDriverC* driver = Open();
  WindowSpyTagC spy(*driver);
  driver->SetIgnoreAvailability(true);
  driver->TagApplyToWindowsLong(spy, 0, 7, PELMO_SIDE_ALL);
  driver->SetIgnoreAvailability(false);
  EXPECT_EQ(spy.windows, (std::vector<int32_t>{-2, -1, 1, 2}));
  for (int32_t w : {-2, -1, 1, 2}) EXPECT_EQ(spy.StoredAt(w), 7) << w;
  EXPECT_EQ(driver->GetWindowValue(), 0);
}

// The default of every version: the windows before the common one take the common window's
// default (its spread comes after their own), the windows after it their own; the spread leaves
// those to the walk.
TEST_F(SettingsWindowTest, TheDefaultOfEveryWindowStoresTheWindowsAfterTheCommonOneOnce) {
  PelmoDriverC* driver = Open();
  SpreadingSpyTagC spy(*driver);
  spy.SetDefault();
  EXPECT_EQ(spy.windows, (std::vector<int32_t>{-2, -1, -2, -1, 1, 2}));
  const int32_t expected[] = {10, 10, 0, 11, 12};  // windows -2 .. 2; the common one keeps its item
  for (int32_t w = -2; w <= 2; ++w) EXPECT_EQ(spy.StoredAt(w), expected[w + 2]) << w;
  EXPECT_EQ(driver->GetWindowValue(), 0);
}

TEST_F(SettingsWindowTest, AFailingSetEndsTheWalkAtTheCommonWindow) {
  PelmoDriverC* driver = Open();
  WindowSpyTagC spy(*driver);
  spy.failAt = -1;
  try {
    driver->TagApplyToWindowsLong(spy, 0, 7, PELMO_SIDE_ALL);
    ADD_FAILURE() << "the failure passes on";
  } catch (int32_t code) {
    EXPECT_EQ(code, ZON_ERR_PARAM);
  }
  EXPECT_EQ(spy.windows, (std::vector<int32_t>{0, -2, -1}));
  EXPECT_EQ(driver->GetWindowValue(), 0);
}

TEST_F(SettingsWindowTest, ASettingNotKeptPerWindowIsSetOnce) {
  PelmoDriverC* driver = Open();
  SDKTagBaseC& scanType = driver->Tags().Member(TagMember::ScanType);
  ASSERT_FALSE(scanType.IsPerWindow());
  driver->TagApplyToWindowsLong(scanType, 0, 1, PELMO_SIDE_ALL);
  EXPECT_EQ(driver->GetWindowValue(), 0);
  EXPECT_EQ(driver->FrontWindowIndex(scanType), 0);
  EXPECT_EQ(driver->BackWindowIndex(scanType), 0);
}

TEST_F(SettingsWindowTest, WindowIndexMapsToItsFrontAndBackWindow) {
  PelmoDriverC* driver = Open();
  WindowSpyTagC spy(*driver);
  const struct {
    int32_t window, front, back;
  } cases[] = {{0, 1, -1}, {1, 1, -1}, {2, 2, -2}, {-1, 1, -1}, {-2, 2, -2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    driver->SelectWindowValue(c.window);
    EXPECT_EQ(driver->FrontWindowIndex(spy), c.front);
    EXPECT_EQ(driver->BackWindowIndex(spy), c.back);
  }
  driver->SelectWindowValue(0);
}

TEST_F(SettingsWindowTest, WindowOffersTheModelsWindows) {
  PelmoDriverC* driver = Open();
  SDKTagBaseC& window = driver->Tags().Member(TagMember::Window);
  SDKChoiceHolderC holder;
  window.GetChoice(holder);
  EXPECT_EQ(holder->GetFlags(), ZONCHOICEFLAG_RANGE);
  EXPECT_EQ(holder->GetLong(ZON_CHOICE_INDEX_FIRST), -2);
  EXPECT_EQ(holder->GetLong(ZON_CHOICE_INDEX_LAST), 2);
  EXPECT_EQ(holder->GetLongDefault(0), 0);
  EXPECT_STREQ(window.GetChoiceText(0, 0), " ");

  // The scan-window feature (definition 11100) alone keeps the range.
  driver->pM->m_nWindowCountFrontMax = 1;
  SDKChoiceHolderC feature;
  window.GetChoice(feature);
  EXPECT_EQ(feature->GetLong(ZON_CHOICE_INDEX_LAST), 1);

  // A model with one front window and no scan-window feature offers the common window only.
  driver->m_nModel = 0;
  SDKChoiceHolderC single;
  window.GetChoice(single);
  EXPECT_EQ(single->GetCount(), 1);
  EXPECT_EQ(single->GetLong(0), 0);
}

TEST_F(SettingsWindowTest, TheCheckedWindowReadKeepsToTheChoice) {
  PelmoDriverC* driver = Open();
  SDKTagLongC& window = driver->Tags().Window;
  // Stored values past the choice: the counts shrank after the store, or the model offers the
  // common window only.
  const struct {
    int32_t model, front, back, stored, read;
  } cases[] = {
      {km::driver::kModelSection, 2, 2, 1, 1},   {km::driver::kModelSection, 2, 2, -2, -2},
      {km::driver::kModelSection, 2, 2, 3, 2},   {km::driver::kModelSection, 2, 2, -3, -2},
      {km::driver::kModelSection, 1, 0, 2, 1},   {km::driver::kModelSection, 1, 0, -1, 0},
      {0, 1, 0, 1, 0},                           {0, 1, 0, -1, 0},
      {0, 3, 1, 2, 2},                           {0, 3, 1, -2, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " counts " << c.front << "/" << c.back << " stored "
                                    << c.stored);
    driver->m_nModel = c.model;
    driver->pM->m_nWindowCountFrontMax = c.front;
    driver->pM->m_nWindowCountBackMax = c.back;
    window.SDKTagLongC::SetLong(0, c.stored);
    EXPECT_EQ(window.GetLong(0), c.read);
    EXPECT_EQ(window.GetLongCheck(0, true), c.read);
  }
  window.SDKTagLongC::SetLong(0, 0);

  // A choice the host narrowed: a value taken out of it reads as the choice's default.
  driver->m_nModel = km::driver::kModelSection;
  driver->pM->m_nWindowCountFrontMax = 2;
  driver->pM->m_nWindowCountBackMax = 2;
  window.ModifyChoiceAddFirst(1);
  window.SDKTagLongC::SetLong(0, 1);
  EXPECT_EQ(window.GetLong(0), 0);
  window.SDKTagLongC::SetLong(0, 2);
  EXPECT_EQ(window.GetLong(0), 2);
  window.SDKTagLongC::SetLong(0, 0);
}

TEST_F(SettingsWindowTest, SelectingAWindowStartsAtItsMainArea) {
  PelmoDriverC* driver = Open();
  driver->m_pStdTags[StdTagSubWindow] = &driver->Tags().SubWindow;
  SDKTagLongC& subWindow = driver->Tags().SubWindow;
  for (int32_t w : {1, -1, 0}) {
    SCOPED_TRACE(w);
    subWindow.SDKTagLongC::SetLong(0, 3);
    driver->SelectWindowValue(w);
    EXPECT_EQ(driver->GetWindowValue(), w);
    EXPECT_EQ(subWindow.SDKTagLongC::GetLong(0), 0);
  }
}

TEST_F(SettingsWindowTest, FixedCountsReadOneAndIgnoreTheHostsSets) {
  PelmoDriverC* driver = Open();
  ASSERT_NE(driver->pM->m_bSingleWindow, 0);
  for (uint16_t id : {kWindowCountFrontId, kWindowCountBackId}) {
    SCOPED_TRACE(id);
    int32_t result = -1;
    EXPECT_EQ(HostGet(id, &result), 1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(HostSet(id, 2), 0);
    EXPECT_EQ(HostGet(id), 1);
  }
  EXPECT_EQ(driver->Tags().WindowCountFront.UserGetLong(0), 1);
  EXPECT_EQ(driver->Tags().WindowCountBack.UserGetLong(0), 1);
  EXPECT_EQ(driver->Tags().WindowCountFront.GetRequestedCount(), 1);
}

TEST_F(SettingsWindowTest, CountsTheHostMayChangeFollowItsRequest) {
  PelmoDriverC* driver = Open();
  driver->pM->m_bSingleWindow = 0;
  const struct {
    int32_t set;
    int32_t requested;
    int32_t read;
  } cases[] = {{2, 2, 2}, {3, 2, 2}, {0, 2, 2}, {1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    EXPECT_EQ(HostSet(kWindowCountFrontId, c.set), 0);
    EXPECT_EQ(driver->Tags().WindowCountFront.GetRequestedCount(), c.requested);
    EXPECT_EQ(HostGet(kWindowCountFrontId), c.read);
  }
}

TEST_F(SettingsWindowTest, PageTypeDetectionWindowsCountAsOne) {
  PelmoDriverC* driver = Open();
  driver->pM->m_bSingleWindow = 0;
  ASSERT_EQ(HostSet(kWindowCountFrontId, 2), 0);
  ASSERT_EQ(HostSet(kWindowCountBackId, 2), 0);
  driver->Tags().SamplesPerPixel = 3;  // the detection is offered for a colour front
  driver->Tags().DetectPageType.SetLong(0, 1);
  // The stored count reads 2 while detection is on, whatever was stored; the host sees one image.
  driver->Tags().WindowCountFront.SetLong(0, 1);
  EXPECT_EQ(driver->Tags().WindowCountFront.UserGetLong(0), 2);
  EXPECT_EQ(HostGet(kWindowCountFrontId), 1);
  EXPECT_EQ(HostGet(kWindowCountBackId), 1);
  EXPECT_EQ(driver->GetWindowValue(), 0);
}

TEST_F(SettingsWindowTest, DefaultsForgetTheRequestedCount) {
  PelmoDriverC* driver = Open();
  driver->pM->m_bSingleWindow = 0;
  ASSERT_EQ(HostSet(kWindowCountBackId, 2), 0);
  ASSERT_EQ(driver->Tags().WindowCountBack.GetRequestedCount(), 2);
  driver->Tags().WindowCountBack.SetDefault();
  EXPECT_EQ(driver->Tags().WindowCountBack.GetRequestedCount(), 1);
  EXPECT_EQ(driver->Tags().WindowCountBack.UserGetLong(0), 1);
}

}  // namespace

namespace {

TEST(SettingsSideState, RecomputedFromTheOneSideFlag) {
  DriverPrivateData record;
  record.m_lSideState = 7;
  EXPECT_EQ(km::driver::GetSideState(record, false), 7);
  record.m_bOneSide = 1;
  EXPECT_EQ(km::driver::GetSideState(record, true), 2);
  record.m_bOneSide = 0;
  EXPECT_EQ(km::driver::GetSideState(record, false), 2);
  EXPECT_EQ(km::driver::GetSideState(record, true), 3);
}

}  // namespace
