// The device interface's defaults and the device lock count.
#include <gtest/gtest.h>

#include <vector>

#include "kit/base/ZonCodes.h"
#include "kit/device/SDKDevC.h"
#include "platform/msgbox.h"

namespace {

// Counts the physical lock and unlock calls; the lock can be made to fail.
class CountingDevice : public SDKDevC {
 public:
  void Lock() override {
    // Counted before the throw, so a failed attempt shows in the number as well.
    ++locks;
    if (failLock) throw ZON_ERR_LOCK;
  }
  void Unlock() override { ++unlocks; }
  int locks = 0;
  int unlocks = 0;
  bool failLock = false;
};

// Raising and lowering differ: Lock() runs at each raise, even a nested one, while Unlock() waits
// until the count is back to 0.
TEST(DeviceLockCount, NestedHoldsLockOnEveryRaiseAndUnlockOnceAtTheEnd) {
  CountingDevice d;
  d.LockDeviceThrow();
  d.LockDeviceThrow();
  EXPECT_EQ(d.GetLockCount(), 2);
  EXPECT_EQ(d.locks, 2);
  d.UnlockDeviceThrow();
  EXPECT_EQ(d.unlocks, 0);
  d.UnlockDeviceThrow();
  EXPECT_EQ(d.unlocks, 1);
  EXPECT_EQ(d.GetLockCount(), 0);
}

TEST(DeviceLockCount, AnUnlockBelowZeroFailsWithoutUnlocking) {
  CountingDevice d;
  // Caught by hand because EXPECT_THROW checks the type of what is thrown but not its value.
  try {
    d.UnlockDeviceThrow();
    FAIL() << "no error";
  } catch (int32_t code) {
    EXPECT_EQ(code, -4629);
  }
  EXPECT_EQ(d.unlocks, 0);
  EXPECT_EQ(d.GetLockCount(), 0);  // the stray unlock leaves no debt
  d.LockDeviceThrow();
  d.UnlockDeviceThrow();
  EXPECT_EQ(d.unlocks, 1);
}

// The count goes up before Lock() is tried and stays up when that throws. A caller must therefore
// unlock after a failed lock too, and that unlock reaches the device.
TEST(DeviceLockCount, AFailedLockLeavesTheCountForTheCallersUnlock) {
  CountingDevice d;
  d.failLock = true;
  EXPECT_THROW(d.LockDeviceThrow(), int32_t);
  EXPECT_EQ(d.GetLockCount(), 1);
  d.UnlockDeviceThrow();
  EXPECT_EQ(d.GetLockCount(), 0);
  EXPECT_EQ(d.unlocks, 1);
}

TEST(DeviceLockCount, DestroyingAHeldDeviceTellsTheUser) {
  km::platform::ClearMessageBoxJournal();
  {
    // The inner block ends the device's life before the journal is read; the message comes from
    // its destructor.
    CountingDevice d;
    d.LockDeviceThrow();
  }
  auto boxes = km::platform::MessageBoxJournal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Error in SDKDevC::~SDKDevC, Lock count not 0.");
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[0].owner, nullptr);
}

TEST(DeviceDefaults, OfferTheSingleConnectionNone) {
  SDKDevC d;
  const char* name = nullptr;
  const char* description = nullptr;
  d.IterateBegin();
  ASSERT_TRUE(d.IterateNext(name, description));
  EXPECT_STREQ(name, "None");
  EXPECT_STREQ(description, "n/a");
  EXPECT_FALSE(d.IterateNext(name, description));
  // Starting again rewinds the iteration, so the one entry is offered a second time.
  d.IterateBegin();
  EXPECT_TRUE(d.IterateNext(name, description));
}

TEST(DeviceDefaults, AreHarmless) {
  SDKDevC d;
  EXPECT_EQ(d.SetTimeout(1234), 1234);
  EXPECT_TRUE(d.Match("12", "1", 36));
  EXPECT_FALSE(d.MatchSTI(nullptr));
  // Filled with 0xAA so that the clearing can be seen: Read reports 0 bytes and still zeroes the
  // buffer.
  std::vector<BYTE> buffer(8, 0xAA);
  EXPECT_EQ(d.Read(buffer.data(), 8), 0);
  EXPECT_EQ(buffer, std::vector<BYTE>(8, 0));
  EXPECT_NO_THROW(d.CheckResult(0, nullptr));
  EXPECT_NO_THROW(d.CheckResult(5, nullptr));
  // The negative result throws, while 0 and the positive 5 above pass.
  EXPECT_THROW(d.CheckResult(-4561, nullptr), int32_t);
  EXPECT_EQ(d.GetAspiFileVersion(), 0u);
  EXPECT_FALSE(d.IsSimulated());
  // The simulated state is a plain flag that is off in a new device and follows this call.
  d.SetStateFlag(true);
  EXPECT_TRUE(d.IsSimulated());
}

}  // namespace
