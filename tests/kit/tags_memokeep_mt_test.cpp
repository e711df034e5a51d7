// The read memo kept from one request (or scan step) to the next on a thread: a value worked out
// in one is used in the next while nothing it rests on changed, and dropped by a store or a
// change between them, on this thread or another, and by a new driver in the old one's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <thread>

#include "kit/tags/SDKReadMemoC.h"
#include "tags_fakes.h"

namespace {

using namespace tagtest;

// A long whose range ends at the lower of another setting's validated value and a bound the
// driver keeps outside its settings; counts how often its choice is built.
class BoundedLong : public NamedTag<SDKTagLongC> {
 public:
  BoundedLong(std::string name, uint16_t id, SDKTagBaseC& cap, const int32_t& bound)
      : NamedTag(std::move(name), id), m_cap(cap), m_bound(bound) {}
  void GetChoice(SDKChoiceHolderC& holder) override {
    ++choices;
    holder.Set(new SDKChoiceRangeC(0, std::min(m_cap.GetLong(0), m_bound), 1, 0, 1, nullptr));
  }
  int choices = 0;

 private:
  SDKTagBaseC& m_cap;
  const int32_t& m_bound;
};

// A driver with a limit, a bound of its own and the setting that reads both.
struct KeptSettings {
  explicit KeptSettings(int32_t lLimit) {
    driver.window = &window;
    for (SDKTagBaseC* t : driver.tags) t->Initialize();
    window.UserSetLong(0, 1);
    limit.UserSetLong(0, lLimit);
    bounded.UserSetLong(0, 1000);  // above every range: reads as its range's end
  }

  // One setting request's read of the bounded setting.
  int32_t Request() {
    SDKReadMemoC::Scope request(&driver);
    return bounded.GetLong(0);
  }

  int32_t bound = 400;
  FakeDriver driver;
  Drv<RangeLong> window{driver, "Window", TAG_WINDOW, -1, 2, 1, 0};
  Drv<RangeLong> limit{driver, "Limit", 0x901, 0, 1000, 1, 500};
  Drv<BoundedLong> bounded{driver, "Bounded", 0x902, limit, bound};
};

class ReadMemoKeptTest : public ::testing::Test {
 protected:
  // How often the bounded setting was worked out, where the checking mode (which works every
  // kept value out again) is off.
  void ExpectWorkedOut(int times) {
    if (!SDKReadMemoC::IsChecking()) {
      EXPECT_EQ(s.bounded.choices, times);
    }
  }

  KeptSettings s{500};
};

TEST_F(ReadMemoKeptTest, AValueIsKeptFromOneRequestToTheNextUntilAChangeBetweenThem) {
  KeptSettings& k = s;
  const auto onAnotherThread = [](std::function<void()> f) { std::thread(std::move(f)).join(); };
  struct Case {
    const char* what;
    std::function<void()> between;  // between the two requests, outside both
    int32_t after;
    int workedOut = 2;  // the times the bounded setting is worked out, on either thread
  };
  const Case cases[] = {
      {"nothing", [] {}, 400, 1},
      {"a validated store of what it read", [&] { k.limit.SetLong(0, 200); }, 200},
      {"a raw store of what it read", [&] { k.limit.UserSetLong(0, 300); }, 300},
      {"a reported change of the driver's state", [&] { k.bound = 250, SDKReadMemoC::StateChanged(); }, 250},
      {"a request that is not a setting's",
       [&] {
         SDKReadMemoC::Change request;
         k.bound = 150;
       },
       150},
      {"a store on another thread", [&] { onAnotherThread([&] { k.limit.SetLong(0, 120); }); }, 120},
      {"a reported change on another thread that read the driver",
       [&] {
         onAnotherThread([&] {
           k.Request();
           k.bound = 90;
           SDKReadMemoC::StateChanged();
         });
       },
       90, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      SDKReadMemoC::Change reset;  // nothing kept from the case before
      s.limit.UserSetLong(0, 500);
      s.bound = 400;
    }
    s.bounded.choices = 0;
    ASSERT_EQ(s.Request(), 400);
    c.between();
    EXPECT_EQ(s.Request(), c.after);
    ExpectWorkedOut(c.workedOut);
  }
}

// A driver ended and another made at the same address, with the same settings: the values kept
// for the first are not the second's.
TEST(ReadMemoKeptDriverTest, ADriverInTheOldOnesPlaceStartsFromNothing) {
  alignas(KeptSettings) unsigned char storage[sizeof(KeptSettings)];
  auto* first = new (storage) KeptSettings(500);
  EXPECT_EQ(first->Request(), 400);
  first->~KeptSettings();
  auto* second = new (storage) KeptSettings(200);
  EXPECT_EQ(second->Request(), 200);
  second->~KeptSettings();
}

// Two drivers on one thread: each request reads its own driver's values.
TEST(ReadMemoKeptDriverTest, RequestsToTwoDriversKeepTheirValuesApart) {
  KeptSettings a(500), b(200);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(a.Request(), 400);
    EXPECT_EQ(b.Request(), 200);
  }
}

// While a batch runs, a thread made the scan's owner for a while (the scan panel's, say) reads the
// scan thread's own values, inside the scope it opened as another thread: what it kept before
// reading the others is not theirs, nor theirs its own after.
TEST(ReadMemoKeptDriverTest, AThreadMadeTheOwnerInsideAScopeReadsTheScanValues) {
  KeptSettings k(500);
  k.driver.scanning = true;
  for (SDKTagBaseC* t : k.driver.tags) t->CreateVersions();
  std::thread([&] {
    k.driver.BecomeOwner();
    k.limit.UserSetLong(0, 200);  // the scan's own values only
    k.driver.owner = std::thread::id{};
  }).join();
  {
    SDKReadMemoC::Scope scope(&k.driver);
    EXPECT_EQ(k.bounded.GetLong(0), 400);
    k.driver.BecomeOwner();
    EXPECT_EQ(k.bounded.GetLong(0), 200);
    k.driver.owner = std::thread::id{};
    EXPECT_EQ(k.bounded.GetLong(0), 400);
  }
  for (SDKTagBaseC* t : k.driver.tags) t->DeleteAlternateVersions();
  k.driver.scanning = false;
}

// A thread that scans one batch and then the next (a thread kept for the next batch): what it kept
// from the first batch's own values is not the next batch's, whose values are the settings again.
TEST(ReadMemoKeptDriverTest, AThreadThatScansTheNextBatchReadsThatBatchsValues) {
  KeptSettings k(500);
  k.driver.BecomeOwner();
  auto batch = [&](int32_t lOwnLimit) {
    k.driver.scanning = true;
    for (SDKTagBaseC* t : k.driver.tags) t->CreateVersions();
    int32_t lRead = 0;
    {
      SDKReadMemoC::Scope scope(&k.driver);
      lRead = k.bounded.GetLong(0);
      if (lOwnLimit >= 0) k.limit.SetLong(0, lOwnLimit);  // the batch's own change
      EXPECT_EQ(k.bounded.GetLong(0), lOwnLimit >= 0 ? std::min(lOwnLimit, 400) : 400);
    }
    for (SDKTagBaseC* t : k.driver.tags) t->DeleteAlternateVersions();
    k.driver.scanning = false;
    return lRead;
  };
  EXPECT_EQ(batch(200), 400);
  EXPECT_EQ(batch(-1), 400);
  k.driver.owner = std::thread::id{};
}

}  // namespace
