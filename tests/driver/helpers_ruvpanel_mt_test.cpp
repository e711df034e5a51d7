// The scan panel's notification lock with callbacks on the library's threads: the lock waits for
// a running callback, and refuses the ones that come after it.
#include "driver/helpers/RuvPanelC.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// A host as its owner keeps one: registered once the whole object is built, withdrawn before any
// part of it goes.
template <class Host>
class Live final : public Host {
 public:
  Live() { this->Register(); }
  ~Live() override { this->Withdraw(); }
};

TEST(RuvPanelLockTest, LockWaitsForTheRunningCallbackThenRefuses) {
  km::test::ScopedRoot root;
  Live<BlockingDriver> driver;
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
  Live<BlockingDriver> driver;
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
    Live<AboutBoxDriver> driver;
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

// A driver whose first about box stays open until the test closes it; the later ones close at
// once.
class FirstAboutBoxDriver : public BlockingDriver {
 public:
  void ShowAboutDialog(HWND) override {
    if (first.exchange(false)) {
      shown.set_value();
      closed.get_future().wait();
    }
  }
  std::atomic<bool> first{true};
  std::promise<void> shown, closed;
};

// A withdrawal lets no command in while it waits for the one already running: commands that keep
// coming from other threads never hold it up, each finding no driver from then on.
TEST(RuvPanelLockTest, AWithdrawalThatWaitsLetsNoNewCommandIn) {
  km::test::ScopedRoot root;
  Live<FirstAboutBoxDriver> driver;
  std::thread library([&] { EXPECT_EQ(RuvPanelC::CommandCallback(&driver, 0, 9, 0, nullptr), 0); });
  driver.shown.get_future().wait();
  std::atomic<bool> withdrawn{false};
  std::thread end([&] {
    driver.Withdraw();
    withdrawn = true;
  });
  // Other threads' commands run until the withdrawal begins, and are refused from then on.
  std::vector<std::thread> callers;
  std::atomic<int> refused{0};
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // the fault: never
      while (std::chrono::steady_clock::now() < giveUp) {
        if (RuvPanelC::CommandCallback(&driver, 0, 9, 0, nullptr) == RuvPanelC::kErrNotReady) {
          refused.fetch_add(1);
          return;
        }
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(refused.load(), 4) << "commands still reached a driver being withdrawn";
  EXPECT_FALSE(withdrawn.load()) << "the withdrawal went ahead of the open about box";
  driver.closed.set_value();
  library.join();
  end.join();
  EXPECT_TRUE(withdrawn.load());
}

// A host whose about box and dialog registration run what the test gives them.
class NestingDriver : public BlockingDriver {
 public:
  void ShowAboutDialog(HWND) override {
    if (onAbout) onAbout();
  }
  void RegisterDialogWindow(HWND) override {
    if (onRegister) onRegister();
  }
  std::function<void()> onAbout, onRegister;
};

// Panel commands nest on one thread (a dialog's message loop runs the library's next command):
// a host withdrawn from inside them waits for none of this thread's calls, however deep, and
// answers no command afterwards.
TEST(RuvPanelLockTest, AWithdrawalInsideNestedCommandsOfTheThreadDoesNotWaitForThem) {
  km::test::ScopedRoot root;
  struct Case {
    const char* name;
    bool throughOther;  // A's about box, inside it B's, A withdrawn there; else A's command 1 inside A's about box
  };
  for (const Case& c : {Case{"A's command 1 inside A's about box", false}, Case{"B's about box inside A's", true}}) {
    SCOPED_TRACE(c.name);
    // Kept past a failure: a withdrawal that waits for itself never returns.
    auto* a = new Live<NestingDriver>;
    auto* b = new Live<NestingDriver>;
    int32_t innerAnswer = -1;
    int32_t registration = 0;
    auto withdrawA = [a] { a->Withdraw(); };
    if (c.throughOther) {
      b->onAbout = withdrawA;
      a->onAbout = [&innerAnswer, b] { innerAnswer = RuvPanelC::CommandCallback(b, 0, 9, 0, nullptr); };
    } else {
      a->onRegister = withdrawA;
      a->onAbout = [&innerAnswer, &registration, a] {
        innerAnswer = RuvPanelC::CommandCallback(a, 0, 1, 0, &registration);
      };
    }
    auto outer = std::async(std::launch::async, [a] { return RuvPanelC::CommandCallback(a, 0, 9, 0, nullptr); });
    if (outer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the withdrawal waits for the thread's own calls";
      std::quick_exit(1);
    }
    EXPECT_EQ(outer.get(), 0);
    EXPECT_EQ(innerAnswer, 0);
    EXPECT_EQ(RuvPanelC::CommandCallback(a, 0, 9, 0, nullptr), RuvPanelC::kErrNotReady);
    a->onAbout = nullptr;
    b->onAbout = nullptr;
    EXPECT_EQ(RuvPanelC::CommandCallback(b, 0, 9, 0, nullptr), 0) << "B stays registered";
    delete a;
    delete b;
  }
}

// Only a registered host takes commands: one being built or one made at the address of a host that
// went takes none before it registers, and none after its withdrawal.
TEST(RuvPanelLockTest, OnlyARegisteredHostTakesCommands) {
  km::test::ScopedRoot root;
  alignas(NestingDriver) unsigned char storage[sizeof(NestingDriver)];
  for (const char* which : {"first host", "host at the first's address"}) {
    SCOPED_TRACE(which);
    auto* host = new (storage) NestingDriver;
    int abouts = 0;
    host->onAbout = [&abouts] { ++abouts; };
    EXPECT_EQ(RuvPanelC::CommandCallback(host, 0, 9, 0, nullptr), RuvPanelC::kErrNotReady);
    host->Register();
    host->Register();  // once
    EXPECT_EQ(RuvPanelC::CommandCallback(host, 0, 9, 0, nullptr), 0);
    host->Withdraw();
    EXPECT_EQ(RuvPanelC::CommandCallback(host, 0, 9, 0, nullptr), RuvPanelC::kErrNotReady);
    EXPECT_EQ(abouts, 1);
    host->~NestingDriver();
  }
}

// A host that notes any call reaching it while it is not whole.
class WholeDriver : public BlockingDriver {
 public:
  explicit WholeDriver(std::atomic<int>& strays) : m_strays(strays) { m_whole = true; }
  ~WholeDriver() override { m_whole = false; }
  void ShowAboutDialog(HWND) override { Check(); }
  void RegisterDialogWindow(HWND) override { Check(); }

 private:
  void Check() {
    if (!m_whole.load()) ++m_strays;
  }
  std::atomic<bool> m_whole{false};
  std::atomic<int>& m_strays;
};

class LiveWholeDriver final : public WholeDriver {
 public:
  explicit LiveWholeDriver(std::atomic<int>& strays) : WholeDriver(strays) { Register(); }
  ~LiveWholeDriver() override { Withdraw(); }
};

// Hosts made and ended on three threads while the library's about and register commands go by
// address, to live hosts and to gone ones, on five: each command reaches a whole host or none.
TEST(RuvPanelLockTest, CommandsByAddressReachOnlyWholeHostsWhileHostsComeAndGo) {
  km::test::ScopedRoot root;
  constexpr int kMakers = 3;
  constexpr int kHostsEach = 11;  // 33 hosts in all
  constexpr int kCommanders = 5;
  std::atomic<int> strays{0};
  std::array<std::atomic<void*>, 8> addresses{};
  std::atomic<int> makersLeft{kMakers};
  std::vector<std::thread> threads;
  for (int m = 0; m < kMakers; ++m) {
    threads.emplace_back([&, m] {
      for (int i = 0; i < kHostsEach; ++i) {
        auto host = std::make_unique<LiveWholeDriver>(strays);
        addresses[static_cast<size_t>((m * kHostsEach + i) % addresses.size())] = host.get();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      --makersLeft;
    });
  }
  for (int t = 0; t < kCommanders; ++t) {
    threads.emplace_back([&, t] {
      int32_t data = 0;
      for (size_t n = static_cast<size_t>(t); makersLeft.load() > 0; ++n) {
        void* address = addresses[n % addresses.size()].load();
        const int32_t answer = RuvPanelC::CommandCallback(address, 0, n % 2 ? 9 : 1, 0, &data);
        EXPECT_TRUE(answer == 0 || answer == RuvPanelC::kErrNotReady) << answer;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(strays.load(), 0);
}

// A host that counts the commands and text requests reaching it.
class CountingDriver : public BlockingDriver {
 public:
  void RegisterDialogWindow(HWND) override { ++reached; }
  std::string LocaliseText(const char* text) override {
    ++reached;
    return text;
  }
  std::atomic<int> reached{0};
};

// The library's threads keep calling while the driver is withdrawn (as its end begins): from the
// withdrawal on, no command reaches the driver, whether it finds the driver's panel object (which
// goes only later in the end) or not, nor a text request.
TEST(RuvPanelLockTest, NothingOfTheLibraryReachesTheDriverAfterItsWithdrawal) {
  for (const bool withPanel : {true, false}) {
    SCOPED_TRACE(withPanel ? "the driver's panel object found" : "no panel object");
    km::test::ScopedRoot root;
    Live<CountingDriver> driver;
    std::unique_ptr<RuvPanelC> panel;
    if (withPanel) {
      panel = std::make_unique<RuvPanelC>(&driver);
      panel->UnlockNotificationMessage();
    }
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::vector<std::thread> library;
    for (int t = 0; t < 4; ++t) {
      library.emplace_back([&] {
        int32_t registration = 0;
        char16_t output[32] = {};
        const char16_t source[] = u"Brightness";
        for (uint32_t n = 0; !done.load(); ++n) {
          if (n % 2) {
            const int32_t answer = RuvPanelC::CommandCallback(&driver, 0, 1, 0, &registration);
            EXPECT_TRUE(answer == 0 || answer == RuvPanelC::kErrNotReady) << answer;
          } else {
            km::driver::PanelTextRequest request{sizeof request, 1, &driver, source, 0, output, 32};
            RuvPanelC::TextCallback(&request);
          }
          ++answered;
        }
      });
    }
    while (driver.reached.load() < 200) std::this_thread::yield();
    driver.Withdraw();
    const int atWithdrawal = driver.reached.load();
    // The library goes on for as many calls again.
    const int answeredThen = answered.load();
    while (answered.load() < 2 * answeredThen + 1000) std::this_thread::yield();
    done = true;
    for (std::thread& thread : library) thread.join();
    EXPECT_EQ(driver.reached.load(), atWithdrawal) << "calls reached the driver after its withdrawal";
    EXPECT_EQ(RuvPanelC::CommandCallback(&driver, 0, 1, 0, nullptr), RuvPanelC::kErrNotReady);
  }
}

}  // namespace
