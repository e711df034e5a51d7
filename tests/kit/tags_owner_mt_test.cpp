// The owner-thread rule: during a batch the scan thread works on the alternate value set and
// the host thread on the main set, each with its own save stack.
#include <gtest/gtest.h>

#include <barrier>
#include <functional>
#include <thread>
#include <vector>

#include "tags_fakes.h"
#include "testsupport/Codes.h"

using km::test::CodeOf;

namespace {

using tagtest::FakeDriver;
using tagtest::LongTag;

class OwnerThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.window = &window;
    for (LongTag* t : {&window, &level, &plain}) t->Initialize();
  }

  // Starts a batch as the page start does: scan copies first, then the scanning flag.
  void StartBatch() {
    for (SDKTagBaseC* t : driver.tags) t->CreateVersions();
    driver.scanning = true;
  }
  // Ends it as the scan thread does: flag and owner cleared, scan copies released.
  void EndBatch() {
    driver.scanning = false;
    driver.owner = std::thread::id();
    for (SDKTagBaseC* t : driver.tags) t->DeleteAlternateVersions();
  }

  FakeDriver driver;
  LongTag window{driver, "Window", TAG_WINDOW, -2, 3, 0};
  LongTag level{driver, "Level", 0x900, 0, 255, 10, {"Window"}};
  LongTag plain{driver, "Plain", 0x901, 0, 255, 10};
};

TEST_F(OwnerThreadTest, HostAndScanThreadSeeTheirOwnSets) {
  plain.SetLong(0, 1);
  window.SetLong(0, 1);
  level.SetLong(0, 50);
  StartBatch();
  std::barrier sync(2);
  int32_t scanSawPlain = 0, scanSawLevel = 0, scanAfterHostSet = 0;
  std::thread scan([&] {
    driver.BecomeOwner();
    scanSawPlain = plain.GetLong(0);
    scanSawLevel = level.GetLong(0);
    sync.arrive_and_wait();  // the host changes its values now
    sync.arrive_and_wait();
    scanAfterHostSet = plain.GetLong(0);
    plain.SetLong(0, 3);
    window.SetLong(0, -1);  // the scan thread's own window
    level.SetLong(0, 70);
  });
  sync.arrive_and_wait();
  plain.SetLong(0, 2);
  window.SetLong(0, 2);
  level.SetLong(0, 60);
  sync.arrive_and_wait();
  scan.join();

  EXPECT_EQ(scanSawPlain, 1);
  EXPECT_EQ(scanSawLevel, 50);
  EXPECT_EQ(scanAfterHostSet, 1);  // the host's change does not reach the batch
  EXPECT_EQ(plain.GetLong(0), 2);
  EXPECT_EQ(window.GetLong(0), 2);
  EXPECT_EQ(static_cast<int32_t>(level.GetVersion(LongTag::kAlternateSet, 1).At(0)), 70);  // window -1
  EXPECT_EQ(static_cast<int32_t>(level.GetVersion(LongTag::kMainSet, 1).At(0)), 0);

  EndBatch();
  EXPECT_FALSE(plain.HasAlternateVersions());
  EXPECT_EQ(plain.GetLong(0), 2);  // the host's value remains, the scan thread's is gone
  window.SetLong(0, 1);
  EXPECT_EQ(level.GetLong(0), 50);
}

// A value the scan thread stores into the batch's set reaches the main set when copied back,
// and outlasts the batch; without a batch's set nothing is copied.
TEST_F(OwnerThreadTest, TheBatchsSetCopiedBackIsTheMainSet) {
  plain.SetLong(0, 1);
  plain.SaveValue();
  plain.CopyAlternateToMain();
  EXPECT_EQ(plain.GetLong(0), 1);
  StartBatch();
  std::thread scan([&] {
    driver.BecomeOwner();
    plain.SetLong(0, 4);
    plain.CopyAlternateToMain();
  });
  scan.join();
  EXPECT_EQ(plain.GetLong(0), 4);
  EndBatch();
  EXPECT_EQ(plain.GetLong(0), 4);
  EXPECT_EQ(plain.GetSavedCount(), 1) << "the main set's saves stay";
  plain.RestoreValue();
  EXPECT_EQ(plain.GetLong(0), 1);
}

TEST_F(OwnerThreadTest, EachSetHasItsOwnSaveStack) {
  plain.SetLong(0, 5);
  plain.SaveValue();  // on the main set
  StartBatch();
  int32_t restoreOfHostSave = 0, afterOwnRestore = 0;
  std::thread scan([&] {
    driver.BecomeOwner();
    restoreOfHostSave = CodeOf([&] { plain.RestoreValue(); });
    plain.SetLong(0, 8);
    plain.SaveValue();
    plain.SetLong(0, 9);
    plain.RestoreValue();
    afterOwnRestore = plain.GetLong(0);
    plain.SaveValue();  // left on the scan copy's stack
  });
  scan.join();
  EXPECT_EQ(restoreOfHostSave, ZON_ERR_PARAM);
  EXPECT_EQ(afterOwnRestore, 8);
  EXPECT_EQ(plain.GetSavedCount(), 1);  // the host's save is still there
  EndBatch();

  // A save left on the scan copy's stack does not survive into the next batch.
  StartBatch();
  int32_t nextBatchRestore = 0;
  std::thread next([&] {
    driver.BecomeOwner();
    nextBatchRestore = CodeOf([&] { plain.RestoreValue(); });
  });
  next.join();
  EXPECT_EQ(nextBatchRestore, ZON_ERR_PARAM);
  EndBatch();
  plain.RestoreValue();
  EXPECT_EQ(plain.GetLong(0), 5);
}

// Each batch's copy is the main set as the batch starts, whatever the last batch's copy (whose
// arrays the next copy may be written into) held when it was released.
TEST_F(OwnerThreadTest, EachBatchCopiesTheMainSetAsItStarts) {
  struct Case {
    const char* name;
    std::function<void()> scanInFirstBatch;  // on the scan thread, during the first batch
    std::function<void()> hostBetween;       // on the host thread, between the two batches
  };
  const Case cases[] = {
      {"nothing changed", [] {}, [] {}},
      {"host value", [] {}, [&] { plain.SetLong(0, 7); }},
      {"scan thread's own value", [&] { plain.SetLong(0, 9); }, [] {}},
      {"scan value, then the host's back", [&] { plain.SetLong(0, 9); }, [&] { plain.SetLong(0, 9); }},
      {"host length", [] {}, [&] {
         plain.SetLength(3);
         plain.SetLong(2, 4);
       }},
      {"scan thread's own length", [&] { plain.SetLength(5); }, [] {}},
      {"save left on the scan copy", [&] {
         plain.SaveValue();
         plain.SetLong(0, 11);
       }, [] {}},
      {"host value of another window", [] {}, [&] {
         window.SetLong(0, 2);
         level.SetLong(0, 33);
         window.SetLong(0, 0);
       }},
  };
  auto scanSees = [&] {
    std::vector<int32_t> seen;
    std::thread scan([&] {
      driver.BecomeOwner();
      for (int32_t i = 0; i < plain.GetLength(); ++i) seen.push_back(plain.GetLong(i));
      window.SetLong(0, 2);
      seen.push_back(level.GetLong(0));
      window.SetLong(0, 0);
    });
    scan.join();
    return seen;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plain.SetLength(1);
    plain.SetLong(0, 1);
    StartBatch();
    std::thread scan([&] {
      driver.BecomeOwner();
      c.scanInFirstBatch();
    });
    scan.join();
    EndBatch();
    c.hostBetween();

    std::vector<int32_t> expected;
    for (int32_t i = 0; i < plain.GetLength(); ++i) expected.push_back(plain.GetLong(i));
    window.SetLong(0, 2);
    expected.push_back(level.GetLong(0));
    window.SetLong(0, 0);
    StartBatch();
    EXPECT_EQ(scanSees(), expected);
    EndBatch();
  }
}

TEST_F(OwnerThreadTest, OwnerUsesTheMainSetWhenNotScanning) {
  plain.SetLong(0, 4);
  for (SDKTagBaseC* t : driver.tags) t->CreateVersions();
  std::thread owner([&] {
    driver.BecomeOwner();
    plain.SetLong(0, 6);
  });
  owner.join();
  EXPECT_EQ(plain.GetLong(0), 6);
  EXPECT_EQ(static_cast<int32_t>(plain.GetVersion(LongTag::kAlternateSet, 0).At(0)), 4);
}

TEST_F(OwnerThreadTest, ScanningWithoutScanCopiesIsRefused) {
  driver.scanning = true;
  int32_t code = 0;
  std::thread scan([&] {
    driver.BecomeOwner();
    code = CodeOf([&] { plain.GetLong(0); });
  });
  scan.join();
  EXPECT_EQ(code, ZON_ERR_SOFTWARE);
  driver.scanning = false;
}

}  // namespace
