// The scan panel's notification lock with callbacks on the library's threads: the lock waits for
// a running callback, and refuses the ones that come after it.
#include "driver/helpers/RuvPanelC.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTrace.h"
#include "testsupport/TempRoot.h"

namespace {

using km::driver::RuvPanelC;
using km::driver::RuvPanelHostC;

// A driver whose start-key operation blocks until the test releases it.
class BlockingDriver : public RuvPanelHostC {
 public:
  bool IsDeviceReady() override { return true; }
  bool IsDriverStarted() override { return true; }
  bool IsDriverTerminated() override { return false; }
  bool IsSimulated() override { return false; }
  bool IsTwainMode() override { return false; }
  int32_t SaveValueDepth() override { return 0; }
  std::atomic<bool>& ScanCancelFlag() override { return cancel; }
  std::atomic<bool>& ScanStopFlag() override { return stop; }
  uint32_t OptionWord() override { return 0; }
  uint32_t ModelStringId() override { return 0; }
  int32_t Language() override { return 0x409; }
  std::string ModuleNameText() override { return "KM310"; }
  std::string SectionName() override { return "KM-310"; }
  std::string LocaliseText(const char* text) override { return text; }
  std::string ErrorText(int32_t) override { return ""; }
  void RegisterDialogWindow(HWND) override {}
  void ShowAboutDialog(HWND) override {}
  void SaveAllTags(const char*, const char*) override {}
  void RestoreAllTags(const char*, const char*) override {}
  void UpdateControls(int32_t) override {}
  void StartKeyPressed() override {
    entered.set_value();
    release.get_future().wait();
    ++starts;
  }
  int32_t CheckDeviceChange() override { return 0; }

  std::atomic<bool> cancel{false}, stop{false};
  std::promise<void> entered, release;
  std::atomic<int> starts{0};
};

TEST(RuvPanelLockTest, LockWaitsForTheRunningCallbackThenRefuses) {
  km::test::ScopedRoot root;
  BlockingDriver driver;
  RuvPanelC panel(&driver);
  panel.UnlockNotificationMessage();

  std::thread library([&] { EXPECT_EQ(RuvPanelC::CommandCallback(&driver, 0, 21, 0, nullptr), 0); });
  driver.entered.get_future().wait();

  std::atomic<bool> locked{false};
  // The kit trace on, its lines captured: the debugger lines of the lock go there.
  std::mutex traceLock;
  std::string debugger;
  SDKTrace().End();
  SDKIniWriteString("Scanner", "SDKDebug", "-1");
  SDKTrace().Restart();
  SDKTrace().SetDebugOutput([&](const char* text) {
    std::lock_guard<std::mutex> hold(traceLock);
    debugger += text;
  });
  std::thread teardown([&] {
    panel.LockNotificationMessage();
    locked = true;
  });
  // The lock is taken at once for new callbacks, but waits for the running one.
  while (!panel.IsNotificationLocked()) std::this_thread::yield();
  EXPECT_EQ(RuvPanelC::CommandCallback(&driver, 0, 21, 0, nullptr), RuvPanelC::kErrLocked);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(locked.load());

  driver.release.set_value();
  library.join();
  teardown.join();
  SDKTrace().End();
  SDKTrace().SetDebugOutput(nullptr);
  SDKIniWriteString("Scanner", "SDKDebug", "0");
  SDKTrace().Restart();
  EXPECT_TRUE(locked.load());
  EXPECT_EQ(driver.starts.load(), 1);
  // The wait is bracketed in the debugger lines.
  const size_t start = debugger.find("LockNotificationMessage start\r\n");
  ASSERT_NE(start, std::string::npos) << debugger;
  EXPECT_NE(debugger.find("LockNotificationMessage finish\r\n", start), std::string::npos) << debugger;
}

TEST(RuvPanelLockTest, CallbacksRacingTheDestructionFindNothingOrFinish) {
  km::test::ScopedRoot root;
  BlockingDriver driver;
  driver.release.set_value();
  driver.entered.set_value();  // StartKeyPressed is not reached: command 9 only
  std::atomic<bool> done{false};
  auto* panel = new RuvPanelC(&driver);
  panel->UnlockNotificationMessage();
  std::thread library([&] {
    while (!done.load()) {
      int32_t answer = RuvPanelC::CommandCallback(&driver, 0, 9, 0, nullptr);
      EXPECT_TRUE(answer == 0 || answer == RuvPanelC::kErrLocked || answer == RuvPanelC::kErrNotReady) << answer;
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  panel->LockNotificationMessage();
  delete panel;
  // Without its panel the driver still answers the about command; the panel's own commands not.
  EXPECT_EQ(RuvPanelC::CommandCallback(&driver, 0, 9, 0, nullptr), 0);
  EXPECT_EQ(RuvPanelC::CommandCallback(&driver, 0, 21, 0, nullptr), RuvPanelC::kErrNotReady);
  done = true;
  library.join();
}

// A driver without its panel whose about box stays open until the test closes it, and which may
// withdraw itself from inside it (as a host that ends the driver from the box's message loop).
class AboutBoxDriver : public BlockingDriver {
 public:
  void ShowAboutDialog(HWND) override {
    shown.set_value();
    if (withdrawInside) Withdraw();
    closed.get_future().wait();
  }
  bool withdrawInside = false;
  std::promise<void> shown, closed;
};

// A host's withdrawal (the driver's end) waits for a panel command that is calling it; the commands
// after it find no driver; a withdrawal from inside the call does not wait for itself.
TEST(RuvPanelLockTest, TheHostsWithdrawalWaitsForTheCommandCallingIt) {
  for (const bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "withdrawn from inside the call" : "withdrawn from another thread");
    km::test::ScopedRoot root;
    AboutBoxDriver driver;
    driver.withdrawInside = inside;
    std::thread library([&] { EXPECT_EQ(RuvPanelC::CommandCallback(&driver, 0, 9, 0, nullptr), 0); });
    driver.shown.get_future().wait();
    std::atomic<bool> withdrawn{false};
    std::thread end;
    if (!inside) {
      end = std::thread([&] {
        driver.Withdraw();
        withdrawn = true;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_FALSE(withdrawn.load()) << "the withdrawal went ahead of the open about box";
    }
    driver.closed.set_value();
    library.join();
    if (end.joinable()) end.join();
    EXPECT_EQ(withdrawn.load(), !inside);
    EXPECT_EQ(RuvPanelC::CommandCallback(&driver, 0, 9, 0, nullptr), RuvPanelC::kErrNotReady);
  }
}

}  // namespace
