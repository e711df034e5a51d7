// The read memo of validated reads: a setting other settings depend on is worked out once per
// request, and no read in the request sees a value from before a store, whether the store goes
// to the kit's value tables, to a setting that keeps its value elsewhere, or to anything a
// nested request changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kit/tags/SDKReadMemoC.h"
#include "tags_fakes.h"

namespace {

using namespace tagtest;

// A long whose range ends at another setting's validated value; counts how often its choice is
// built.
class CappedLong : public NamedTag<SDKTagLongC> {
 public:
  CappedLong(std::string name, uint16_t id, SDKTagBaseC& cap, std::vector<std::string> selectors = {})
      : NamedTag(std::move(name), id, std::move(selectors)), m_cap(cap) {}
  void GetChoice(SDKChoiceHolderC& holder) override {
    ++choices;
    if (onChoice) onChoice();
    holder.Set(new SDKChoiceRangeC(0, m_cap.GetLong(0), 1, 0, 1, nullptr));
  }
  int choices = 0;
  std::function<void()> onChoice;  // a read with a side effect

 private:
  SDKTagBaseC& m_cap;
};

// A long kept outside the kit's value tables, as a driver keeps some settings in its own members.
class OutsideLong : public NamedTag<SDKTagLongC> {
 public:
  using NamedTag::NamedTag;
  int32_t GetLong(int32_t) override { return stored; }
  void SetLong(int32_t, int32_t lValue) override { stored = lValue; }
  void SaveValue() override { saved = stored; }
  void RestoreValue() override { stored = saved; }
  void GetChoice(SDKChoiceHolderC& holder) override { holder.Set(new SDKChoiceRangeC(0, 1000, 1, 100, 1, nullptr)); }
  int32_t stored = 100;
  int32_t saved = 0;
};

static_assert(!sdk_detail::kOwnLongStore<RangeLong>);
static_assert(sdk_detail::kOwnLongStore<OutsideLong>);
static_assert(!sdk_detail::kOwnRestore<RangeLong> && sdk_detail::kOwnRestore<OutsideLong>);

class ReadMemoTest : public ::testing::Test {
 protected:
  // How often a choice was built, where the memo's checking mode (which works every kept value
  // out again) is off.
  void ExpectBuilt(const CappedLong& tag, int times) {
    if (!SDKReadMemoC::IsChecking()) {
      EXPECT_EQ(tag.choices, times);
    }
  }

  void SetUp() override {
    driver.window = &window;
    for (SDKTagBaseC* t : driver.tags) t->Initialize();
    // Window 1 holds 300, window 2 holds 50 (raw stores, outside any request).
    for (auto [w, v] : {std::pair{1, 300}, {2, 50}}) {
      window.UserSetLong(0, w);
      capped.UserSetLong(0, v);
    }
    window.UserSetLong(0, 1);
    limit.UserSetLong(0, 500);
    cappedByOutside.UserSetLong(0, 80);
  }

  FakeDriver driver;
  Drv<RangeLong> window{driver, "Window", TAG_WINDOW, -1, 2, 1, 0};
  Drv<RangeLong> limit{driver, "Limit", 0x901, 0, 1000, 1, 500};
  Drv<OutsideLong> outside{driver, "Outside", 0x902};
  Drv<CappedLong> capped{driver, "Capped", 0x903, limit, Names{"Window"}};
  Drv<CappedLong> cappedByOutside{driver, "CappedByOutside", 0x904, outside};
};

TEST_F(ReadMemoTest, ASettingIsWorkedOutOncePerRequest) {
  capped.GetLong(0);
  capped.GetLong(0);
  ExpectBuilt(capped, 2);  // no request: every read works it out
  {
    SDKReadMemoC::Scope request(&driver);
    EXPECT_EQ(capped.GetLong(0), 300);
    EXPECT_EQ(capped.GetLong(0), 300);
    ExpectBuilt(capped, 3);
  }
  capped.GetLong(0);
  ExpectBuilt(capped, 4);  // outside a request the memo is neither used nor filled
}

TEST_F(ReadMemoTest, NoReadAfterAStoreSeesTheValueFromBeforeIt) {
  struct Case {
    const char* what;
    std::function<void()> prepare;  // before the request
    std::function<void()> store;    // inside it, between two reads
    Drv<CappedLong>* reader;
    int32_t expected;
  };
  const auto nothing = [] {};
  const Case cases[] = {
      {"validated set", nothing, [&] { limit.SetLong(0, 200); }, &capped, 200},
      {"raw store", nothing, [&] { limit.UserSetLong(0, 200); }, &capped, 200},
      {"default", nothing, [&] { limit.SetDefault(); }, &capped, 300},
      {"restore", [&] { limit.UserSetLong(0, 150), limit.SaveValue(); }, [&] { limit.RestoreValue(); }, &capped, 150},
      {"setting kept outside the tables", nothing, [&] { outside.SetLong(0, 20); }, &cappedByOutside, 20},
      {"raw store kept outside the tables", nothing, [&] { outside.UserSetLong(0, 20); }, &cappedByOutside, 20},
      {"restore kept outside the tables", [&] { outside.stored = 30, outside.SaveValue(); }, [&] { outside.RestoreValue(); },
       &cappedByOutside, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    limit.UserSetLong(0, 250);
    outside.SetLong(0, 50);  // through its store: the values kept from the case before go
    SDKReadMemoC::Scope request(&driver);
    ASSERT_EQ(c.reader->GetLong(0), c.reader == &capped ? 250 : 50);
    c.store();
    EXPECT_EQ(c.reader->GetLong(0), c.expected);
  }
}

TEST_F(ReadMemoTest, AValueWorkedOutAcrossAStoreIsNotKept) {
  capped.onChoice = [&] { limit.UserSetLong(0, limit.UserGetLong(0) - 100); };
  SDKReadMemoC::Scope request(&driver);
  EXPECT_EQ(capped.GetLong(0), 300);  // limit 400
  EXPECT_EQ(capped.GetLong(0), 300);  // worked out again: limit 300
  ExpectBuilt(capped, 2);
  EXPECT_EQ(limit.UserGetLong(0), 300);
}

TEST_F(ReadMemoTest, TheSelectedWindowIsPartOfTheKeyAndChoosingOneKeepsTheMemo) {
  SDKReadMemoC::Scope request(&driver);
  EXPECT_EQ(capped.GetLong(0), 300);
  window.SetLong(0, 2);
  EXPECT_EQ(capped.GetLong(0), 50);
  window.SetLong(0, 1);
  EXPECT_EQ(capped.GetLong(0), 300);
  ExpectBuilt(capped, 2);
}

TEST_F(ReadMemoTest, FullAccessIsPartOfTheKey) {
  capped.available = false;
  SDKReadMemoC::Scope request(&driver);
  EXPECT_EQ(capped.GetLong(0), 0);  // the disabled value
  driver.fullAccess = true;
  EXPECT_EQ(capped.GetLong(0), 300);
}

TEST_F(ReadMemoTest, AChangeTurnsTheMemoOffUntilItEnds) {
  SDKReadMemoC::Scope request(&driver);
  capped.GetLong(0);
  {
    // A request made from inside this one (or a setting's own store): anything may change.
    SDKReadMemoC::Change nested;
    EXPECT_FALSE(SDKReadMemoC::IsActive());
    capped.GetLong(0);
    capped.GetLong(0);
    ExpectBuilt(capped, 3);
    outside.stored = 10;  // a driver member, which no store reports
    {
      // A stretch of validated reads around a raw store uses the memo again, from empty.
      SDKReadMemoC::Resume reads;
      EXPECT_EQ(cappedByOutside.GetLong(0), 10);
      limit.UserSetLong(0, 120);
      EXPECT_EQ(capped.GetLong(0), 120);
      EXPECT_EQ(capped.GetLong(0), 120);
      ExpectBuilt(capped, 4);
    }
    EXPECT_FALSE(SDKReadMemoC::IsActive());
  }
  EXPECT_TRUE(SDKReadMemoC::IsActive());
  outside.stored = 30;  // unreported, but the change's end emptied the memo before it
  EXPECT_EQ(cappedByOutside.GetLong(0), 30);
}

// Outside a change the memo is already on: a stretch of reads marked as such keeps what it holds.
TEST_F(ReadMemoTest, ResumingOutsideAChangeKeepsTheMemo) {
  SDKReadMemoC::Scope request(&driver);
  EXPECT_EQ(capped.GetLong(0), 300);
  {
    SDKReadMemoC::Resume reads;
    EXPECT_EQ(capped.GetLong(0), 300);
  }
  EXPECT_EQ(capped.GetLong(0), 300);
  ExpectBuilt(capped, 1);
}

// What a kept value read decides what a store drops: a store of anything it read, directly or
// through a validated read nested in its work (worked out there or found kept), drops it; a
// store of a setting it did not read keeps it.
class ReadMemoDependencyTest : public ReadMemoTest {
 protected:
  void SetUp() override {
    ReadMemoTest::SetUp();
    chained.UserSetLong(0, 1000);  // above every cap: reads as its cap, capped's value
    for (auto [s, v] : {std::pair{0, 40}, {1, 90}}) {  // side 1 selected
      side.UserSetLong(0, s);
      perSide.UserSetLong(0, v);
    }
  }

  Drv<RangeLong> side{driver, "Side", 0x905, 0, 1, 1, 0};
  Drv<CappedLong> chained{driver, "Chained", 0x906, capped};
  Drv<CappedLong> perSide{driver, "PerSide", 0x907, limit, Names{"Side"}};
  Drv<RangeLong> unrelated{driver, "Unrelated", 0x908, 0, 1000, 1, 7};
};

TEST_F(ReadMemoDependencyTest, AStoreDropsTheValuesThatReadItAndKeepsTheOthers) {
  struct Case {
    const char* what;
    std::function<void()> store;
    int32_t chainedAfter;
    int cappedBuilt;  // capped's choice built again for the second read of chained
  };
  const Case cases[] = {
      {"a setting read by a nested read", [&] { limit.SetLong(0, 200); }, 200, 1},
      {"the nested read's own value", [&] { capped.SetLong(0, 120); }, 120, 1},
      {"a setting nothing read", [&] { unrelated.SetLong(0, 9); }, 300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    limit.UserSetLong(0, 500);
    capped.UserSetLong(0, 300);
    capped.choices = chained.choices = 0;
    SDKReadMemoC::Scope request(&driver);
    ASSERT_EQ(chained.GetLong(0), 300);
    c.store();
    EXPECT_EQ(chained.GetLong(0), c.chainedAfter);
    ExpectBuilt(capped, 1 + c.cappedBuilt);
    ExpectBuilt(chained, 1 + c.cappedBuilt);
  }
}

TEST_F(ReadMemoDependencyTest, AKeptNestedReadPassesWhatItReadToTheReadAroundIt) {
  SDKReadMemoC::Scope request(&driver);
  EXPECT_EQ(capped.GetLong(0), 300);  // kept first, on its own
  EXPECT_EQ(chained.GetLong(0), 300);  // finds capped kept: rests on limit all the same
  ExpectBuilt(capped, 1);
  limit.SetLong(0, 250);
  EXPECT_EQ(chained.GetLong(0), 250);
}

// A read of a state the driver moves without a report is worked out every time, and so is
// every read that rests on it.
TEST_F(ReadMemoDependencyTest, AReadOfAnUnreportedStateIsNeverKept) {
  capped.onChoice = [] { SDKReadMemoC::NoteStateRead(); };
  SDKReadMemoC::Scope request(&driver);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(chained.GetLong(0), 300);
  ExpectBuilt(capped, 2);
  ExpectBuilt(chained, 2);
}

TEST_F(ReadMemoDependencyTest, AStoreOfASelectorOtherThanTheWindowDropsTheValuesItSelected) {
  SDKReadMemoC::Scope request(&driver);
  EXPECT_EQ(perSide.GetLong(0), 90);
  side.SetLong(0, 0);
  EXPECT_EQ(perSide.GetLong(0), 40);
  side.SetLong(0, 1);
  EXPECT_EQ(perSide.GetLong(0), 90);
}

// The driver's own state that settings read besides their values (a mode, a side).
struct DriverState {
  int32_t mode = 10;
};

// A long kept in the driver's state; its store reports the change where it makes it.
class StateLong : public NamedTag<SDKTagLongC> {
 public:
  StateLong(std::string name, uint16_t id, DriverState& state) : NamedTag(std::move(name), id), m_state(state) {}
  int32_t GetLong(int32_t) override { return m_state.mode; }
  void SetLong(int32_t, int32_t lValue) override {
    if (beforeStore) beforeStore();
    m_state.mode = lValue;
    SDKReadMemoC::StateChanged();
    if (afterStore) afterStore();
  }
  void GetChoice(SDKChoiceHolderC& holder) override { holder.Set(new SDKChoiceRangeC(0, 1000, 1, 10, 1, nullptr)); }
  std::function<void()> beforeStore, afterStore;  // reads made inside the store

 private:
  DriverState& m_state;
};

// A long whose range ends at ten times the driver's mode, read from the state itself.
class CappedByStateLong : public NamedTag<SDKTagLongC> {
 public:
  CappedByStateLong(std::string name, uint16_t id, DriverState& state)
      : NamedTag(std::move(name), id), m_state(state) {}
  void GetChoice(SDKChoiceHolderC& holder) override {
    holder.Set(new SDKChoiceRangeC(0, m_state.mode * 10, 1, 0, 1, nullptr));
  }

 private:
  DriverState& m_state;
};

// A long that stores into another setting and reads from it, and defaults it.
class ForwardingLong : public NamedTag<SDKTagLongC> {
 public:
  ForwardingLong(std::string name, uint16_t id, SDKTagBaseC& target)
      : NamedTag(std::move(name), id), m_target(target) {}
  int32_t GetLong(int32_t) override { return m_target.UserGetLong(0); }
  void SetLong(int32_t, int32_t lValue) override { m_target.SetLong(0, lValue); }
  void SetDefault() override { m_target.SetDefault(); }
  void GetChoice(SDKChoiceHolderC& holder) override { holder.Set(new SDKChoiceRangeC(0, 1000, 1, 500, 1, nullptr)); }

 private:
  SDKTagBaseC& m_target;
};

static_assert(sdk_detail::kOwnLongStore<ForwardingLong> && sdk_detail::kOwnDefault<ForwardingLong>);

// A setting's own store keeps the memo on: what it makes stale is dropped (through the settings
// it stores into, the setting itself, or the state it reports), and every other kept value stays.
class ReadMemoOwnStoreTest : public ReadMemoTest {
 protected:
  void SetUp() override {
    ReadMemoTest::SetUp();
    cappedByState.UserSetLong(0, 1000);  // reads as its cap: ten times the mode
    other.UserSetLong(0, 70);
    cappedByOther.UserSetLong(0, 1000);  // reads as other's value
  }

  // The reader of a setting nothing below stores, worked out once in the whole request (or
  // times times).
  void ExpectOtherKept(int times = 1) {
    EXPECT_EQ(cappedByOther.GetLong(0), 70);
    ExpectBuilt(cappedByOther, times);
  }

  DriverState state;
  Drv<ForwardingLong> forward{driver, "Forward", 0x909, limit};
  Drv<StateLong> mode{driver, "Mode", 0x90A, state};
  Drv<CappedByStateLong> cappedByState{driver, "CappedByState", 0x90B, state};
  Drv<RangeLong> other{driver, "Other", 0x90C, 0, 1000, 1, 70};
  Drv<CappedLong> cappedByOther{driver, "CappedByOther", 0x90D, other};
};

TEST_F(ReadMemoOwnStoreTest, AnOwnStoreDropsWhatItMakesStaleAndKeepsTheRest) {
  struct Case {
    const char* what;
    std::function<void()> store;
    std::function<int32_t()> read;
    int32_t before, after;
    int otherBuilt = 1;  // a reported state empties the memo
  };
  const Case cases[] = {
      {"forwarding to another setting", [&] { forward.SetLong(0, 200); }, [&] { return capped.GetLong(0); }, 250,
       200},
      {"forwarded default", [&] { forward.SetDefault(); }, [&] { return capped.GetLong(0); }, 250, 300},
      {"keeping its value in the tag", [&] { outside.SetLong(0, 20); }, [&] { return cappedByOutside.GetLong(0); },
       80, 20},
      {"keeping its value in the driver's state", [&] { mode.SetLong(0, 5); },
       [&] { return cappedByState.GetLong(0); }, 100, 50, 2},
      {"restoring a value kept in the tag", [&] { outside.RestoreValue(); },
       [&] { return cappedByOutside.GetLong(0); }, 80, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    limit.UserSetLong(0, 250);
    state.mode = 10;
    outside.stored = 100;
    outside.saved = 0;
    SDKReadMemoC::StateChanged();  // the members above, set directly
    cappedByOther.choices = 0;
    SDKReadMemoC::Scope request(&driver);
    ExpectOtherKept();
    EXPECT_EQ(c.read(), c.before);
    c.store();
    EXPECT_EQ(c.read(), c.after);
    ExpectOtherKept(c.otherBuilt);
  }
}

// Inside the store the memo serves every other setting; a read of the setting being stored is
// worked out each time, so it sees the value before the store and after it.
TEST_F(ReadMemoOwnStoreTest, InsideAnOwnStoreTheStoredSettingIsNeverKept) {
  std::vector<int32_t> seen;
  mode.beforeStore = [&] {
    EXPECT_TRUE(SDKReadMemoC::IsActive());
    seen.push_back(mode.GetLong(0));
    ExpectOtherKept();
  };
  mode.afterStore = [&] { seen.push_back(mode.GetLong(0)); };
  SDKReadMemoC::Scope request(&driver);
  ExpectOtherKept();
  EXPECT_EQ(mode.GetLong(0), 10);
  mode.SetLong(0, 4);
  EXPECT_EQ(seen, (std::vector<int32_t>{10, 4}));
  EXPECT_EQ(mode.GetLong(0), 4);
  EXPECT_EQ(cappedByState.GetLong(0), 40);
}

// The driver's start defaults every setting, and the host's restore puts every setting back, in
// one request: each read between the stores sees the values stored so far.
TEST_F(ReadMemoOwnStoreTest, EverySettingDefaultedOrRestoredInOneRequestReadsFresh) {
  using Values = std::vector<int32_t>;
  const auto read = [&] { return Values{forward.GetLong(0), outside.GetLong(0), mode.GetLong(0)}; };
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::function<void(SDKTagBaseC&)> op;
    Values before, after;
  };
  const Case cases[] = {
      {"default pass", [&] { limit.UserSetLong(0, 250), outside.stored = 30, state.mode = 4; },
       [](SDKTagBaseC& t) { t.SetDefault(); }, {250, 30, 4}, {500, 100, 10}},
      {"restore of every setting",
       [&] {
         for (SDKTagBaseC* t : driver.tags) t->SaveValue();
         limit.UserSetLong(0, 900);
         outside.stored = 300;
       },
       [](SDKTagBaseC& t) { t.RestoreValue(); }, {900, 300, 10}, {500, 100, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    SDKReadMemoC::StateChanged();  // the members it set directly
    SDKReadMemoC::Scope request(&driver);
    EXPECT_EQ(read(), c.before);
    for (SDKTagBaseC* t : driver.tags) {
      c.op(*t);
      read();  // what the next setting's checks read along the way
    }
    EXPECT_EQ(read(), c.after);
  }
}

TEST_F(ReadMemoTest, ATagOfAnotherDriverIsNotKept) {
  FakeDriver other;
  Drv<RangeLong> otherLimit{other, "Limit", 0x901, 0, 1000, 1, 500};
  Drv<CappedLong> otherCapped{other, "Capped", 0x903, otherLimit};
  otherLimit.Initialize();
  otherCapped.Initialize();
  otherCapped.UserSetLong(0, 40);
  SDKReadMemoC::Scope request(&driver);
  otherCapped.GetLong(0);
  otherCapped.GetLong(0);
  ExpectBuilt(otherCapped, 2);
}

// A driver with a sub window and a state of its own that settings read (GetReadState).
class KeyPartsDriver : public FakeDriver {
 public:
  SDKTagBaseC* GetSubWindowTag() override { return subWindow; }
  int32_t GetReadState() override { return readState; }
  SDKTagBaseC* subWindow = nullptr;
  int32_t readState = 0;
};

// A long whose range ends at 100 plus ten for each step of the driver's read state.
class StateRangeLong : public NamedTag<SDKTagLongC> {
 public:
  StateRangeLong(std::string name, uint16_t id, const KeyPartsDriver& driver)
      : NamedTag(std::move(name), id), m_driver(driver) {}
  void GetChoice(SDKChoiceHolderC& holder) override {
    holder.Set(new SDKChoiceRangeC(0, 100 + 10 * m_driver.readState, 1, 0, 1, nullptr));
  }

 private:
  const KeyPartsDriver& m_driver;
};

// Each part of a read's key, changed between two reads in one request, gives the second read its
// own value: a value kept under one key is never found under another that differs in one part.
TEST_F(ReadMemoTest, AValueKeptUnderOneKeyIsNotFoundUnderAnother) {
  KeyPartsDriver keyDriver;  // its own driver: the fixture's has neither a sub window nor a read state
  Drv<RangeLong> window{keyDriver, "Window", TAG_WINDOW, -1, 2, 1, 0};
  Drv<RangeLong> subWindow{keyDriver, "SubWindow", 0x910, 0, 2, 1, 0};
  Drv<RangeLong> perWindow{keyDriver, "PerWindow", 0x911, 0, 1000, 1, 0, Names{"Window"}};
  Drv<RangeLong> perSubWindow{keyDriver, "PerSubWindow", 0x912, 0, 1000, 1, 0, Names{"SubWindow"}};
  Drv<RangeLong> twoItems{keyDriver, "TwoItems", 0x913, 0, 1000, 1, 0};
  Drv<StateRangeLong> byState{keyDriver, "ByState", 0x914, keyDriver};
  Drv<CappedLong> disabled{keyDriver, "Disabled", 0x915, twoItems};
  keyDriver.window = &window;
  keyDriver.subWindow = &subWindow;
  for (SDKTagBaseC* t : keyDriver.tags) t->Initialize();
  for (auto [w, v] : {std::pair{1, 10}, {2, 20}}) {
    window.UserSetLong(0, w);
    perWindow.UserSetLong(0, v);
    subWindow.UserSetLong(0, w);
    perSubWindow.UserSetLong(0, v);
  }
  twoItems.SetLength(2);
  twoItems.UserSetLong(0, 30);
  twoItems.UserSetLong(1, 40);
  byState.UserSetLong(0, 1000);
  disabled.UserSetLong(0, 5);
  disabled.available = false;

  struct Case {
    const char* part;
    std::function<int32_t()> read;
    std::function<void()> change;  // inside the request, between the two reads
    int32_t before, after;
  };
  const Case cases[] = {
      {"window", [&] { return perWindow.GetLong(0); }, [&] { window.SetLong(0, 1); }, 20, 10},
      {"sub window", [&] { return perSubWindow.GetLong(0); }, [&] { subWindow.SetLong(0, 1); }, 20, 10},
      {"read state", [&] { return byState.GetLong(0); }, [&] { keyDriver.readState = 2; }, 100, 120},
      {"full access", [&] { return disabled.GetLong(0); }, [&] { keyDriver.fullAccess = true; }, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    window.UserSetLong(0, 2);
    subWindow.UserSetLong(0, 2);
    keyDriver.readState = 0;
    keyDriver.fullAccess = false;
    SDKReadMemoC::Scope request(&keyDriver);
    EXPECT_EQ(c.read(), c.before);
    c.change();
    EXPECT_EQ(c.read(), c.after);
  }
  // The index: both items of one setting, read in turn.
  SDKReadMemoC::Scope request(&keyDriver);
  EXPECT_EQ(twoItems.GetLong(0), 30);
  EXPECT_EQ(twoItems.GetLong(1), 40);
  EXPECT_EQ(twoItems.GetLong(0), 30);
}

}  // namespace
