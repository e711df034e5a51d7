// The read memo kept from one request (or scan step) to the next on a thread: a value worked out
// in one is used in the next while nothing it rests on changed, and dropped by a store or a
// change between them, on this thread or another, and by a new driver in the old one's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <ostream>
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

// A long whose range ends at 100 plus the depth of another setting's save stack, as the thread
// sees it; counts how often its choice is built.
class SavedDepthLong : public NamedTag<SDKTagLongC> {
 public:
  SavedDepthLong(std::string name, uint16_t id, SDKTagC<SDKLongC>& cap) : NamedTag(std::move(name), id), m_cap(cap) {}
  void GetChoice(SDKChoiceHolderC& holder) override {
    ++choices;
    holder.Set(new SDKChoiceRangeC(0, 100 + m_cap.GetSavedCount(), 1, 0, 1, nullptr));
  }
  int choices = 0;

 private:
  SDKTagC<SDKLongC>& m_cap;
};

// A limit the driver keeps in a member of its own instead of the kit's value tables.
class KeptApartLong : public NamedTag<SDKTagLongC> {
 public:
  using NamedTag::NamedTag;
  int32_t GetLong(int32_t) override { return stored; }
  void SetLong(int32_t, int32_t lValue) override { stored = lValue; }
  void GetChoice(SDKChoiceHolderC& holder) override { holder.Set(new SDKChoiceRangeC(0, 1000, 1, 500, 1, nullptr)); }
  int32_t stored = 500;
};
static_assert(sdk_detail::kOwnLongStore<KeptApartLong>);

// The settings of KeptSettings, two more limits (one kept apart) with a reader each, and a reader
// of the first limit's save stack.
struct BatchSettings : KeptSettings {
  BatchSettings() : KeptSettings(500) {
    for (SDKTagBaseC* t : {static_cast<SDKTagBaseC*>(&other), static_cast<SDKTagBaseC*>(&otherBounded),
                           static_cast<SDKTagBaseC*>(&apart), static_cast<SDKTagBaseC*>(&apartBounded),
                           static_cast<SDKTagBaseC*>(&depth)})
      t->Initialize();
    other.UserSetLong(0, 500);
    for (SDKTagBaseC* t : {static_cast<SDKTagBaseC*>(&otherBounded), static_cast<SDKTagBaseC*>(&apartBounded),
                           static_cast<SDKTagBaseC*>(&depth)})
      t->UserSetLong(0, 1000);
  }

  // What the batch's scan thread reads at one of its steps.
  struct Reads {
    int32_t bounded, otherBounded, apartBounded, depth;
    bool operator==(const Reads&) const = default;
    friend void PrintTo(const Reads& r, std::ostream* os) {
      *os << "{" << r.bounded << ", " << r.otherBounded << ", " << r.apartBounded << ", " << r.depth << "}";
    }
  };
  Reads Step() {
    SDKReadMemoC::Scope step(&driver);
    return {bounded.GetLong(0), otherBounded.GetLong(0), apartBounded.GetLong(0), depth.GetLong(0)};
  }
  int Worked() const { return bounded.choices + otherBounded.choices + apartBounded.choices + depth.choices; }

  Drv<RangeLong> other{driver, "Other", 0x903, 0, 1000, 1, 500};
  Drv<BoundedLong> otherBounded{driver, "OtherBounded", 0x904, other, bound};
  Drv<KeptApartLong> apart{driver, "Apart", 0x905};
  Drv<BoundedLong> apartBounded{driver, "ApartBounded", 0x906, apart, bound};
  Drv<SavedDepthLong> depth{driver, "Depth", 0x907, limit};
};

// One scan thread scans batch after batch, as the page flow's pooled thread does: the host
// thread copies the settings for each batch, the scan thread reads them at its steps and
// releases its copy at the end. What its memo kept in one batch serves the next exactly where
// the next batch's copy reads the same; whatever differs (the batch's own changes left at its
// end, the host's stores between the batches, a second copy over a batch's own set) is seen.
TEST(ReadMemoBatchTest, TheScanThreadKeepsWhatTheNextBatchReadsAlike) {
  BatchSettings s;
  const auto onHost = [](std::function<void()> f) { std::thread(std::move(f)).join(); };
  const auto copy = [&] {
    onHost([&] {
      for (SDKTagBaseC* t : s.driver.tags) t->CreateVersions();
    });
  };
  const auto nothing = [] {};
  using Reads = BatchSettings::Reads;
  const Reads same{400, 400, 400, 100};
  struct Case {
    const char* what;
    std::function<void()> inBatch;  // on the scan thread, in the first batch before its step
    std::function<void()> between;  // on the scan thread after the first batch's end (onHost: on another)
    Reads first, second;            // what each batch's step reads
    int workedOut;                  // the settings the second batch works out again
    bool bReleased = true;          // the first batch's copy is released at its end
  };
  const Case cases[] = {
      {"nothing", nothing, nothing, same, same, 0},
      {"the batch's own store, left at its end", [&] { s.limit.SetLong(0, 200); }, nothing, {200, 400, 400, 100}, same,
       2},
      {"the batch's own store, undone before its end",
       [&] {
         s.limit.SetLong(0, 200);
         s.limit.SetLong(0, 500);
       },
       nothing, same, same, 0},
      {"a save left on the batch's stack", [&] { s.limit.SaveValue(); }, nothing, {400, 400, 400, 101}, same, 2},
      {"a second copy over the batch's own store", [&] { s.limit.SetLong(0, 200); }, nothing, {200, 400, 400, 100},
       same, 2, false},
      {"a store of the host between the batches", nothing, [&] { onHost([&] { s.limit.SetLong(0, 300); }); }, same,
       {300, 400, 400, 100}, 2},
      {"a raw store of the host between the batches", nothing,
       [&] { onHost([&] { s.other.UserSetLong(0, 300); }); }, same, {400, 300, 400, 100}, 1},
      {"a store of the host of a setting kept apart", nothing, [&] { onHost([&] { s.apart.SetLong(0, 350); }); },
       same, {400, 400, 350, 100}, 1},
      {"a store of the scan thread between its batches", nothing, [&] { s.other.SetLong(0, 250); }, same,
       {400, 250, 400, 100}, 1},
      {"more stores between the batches than the log names",
       nothing, [&] {
         onHost([&] {
           s.limit.SetLong(0, 300);
           for (int i = 0; i < 300; ++i) s.other.SetLong(0, 600 + i % 2);
           s.other.SetLong(0, 500);
         });
       },
       same, {300, 400, 400, 100}, 4},
      {"a reported change of the driver's state",
       nothing, [&] {
         onHost([&] {
           s.Request();
           s.bound = 250;
           SDKReadMemoC::StateChanged();
         });
       },
       same, {250, 250, 250, 100}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      SDKReadMemoC::Change reset;  // nothing kept on this thread from the case before
      s.limit.UserSetLong(0, 500);
      s.other.UserSetLong(0, 500);
      s.apart.SetLong(0, 500);
      s.bound = 400;
    }
    std::thread([&] {  // a new scan thread for each case: it starts from nothing
      s.driver.BecomeOwner();
      const auto batch = [&](const std::function<void()>& inBatch, bool bRelease) {
        copy();
        s.driver.scanning = true;
        inBatch();
        const Reads reads = s.Step();
        s.driver.scanning = false;
        if (bRelease) {
          for (SDKTagBaseC* t : s.driver.tags) t->DeleteAlternateVersions();
        }
        return reads;
      };
      EXPECT_EQ(batch(c.inBatch, c.bReleased), c.first);
      c.between();
      const int before = s.Worked();
      EXPECT_EQ(batch(nothing, true), c.second);
      if (!SDKReadMemoC::IsChecking()) {
        EXPECT_EQ(s.Worked() - before, c.workedOut);
      }
      s.driver.owner = std::thread::id{};
    }).join();
  }
}

}  // namespace
