// The scan panel's settings pushed from one thread while the user changes a control on the panel,
// whose windows live on the panel library's own thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "classlib/CritSec.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/helpers/RuvPanelC.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "platform/threads.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/window.h"
#include "settings_started_fixture.h"
#include "testsupport/MakerModules.h"

namespace {

class ScanPanelPushRace : public lifetest::StartedDriverTest {
 protected:
  void SetUp() override {
    StartedDriverTest::SetUp();
    km::test::InstallMakerModule(m_root, "ruvpanel.so");
    StartOn(Usb());
    ASSERT_NE(Driver().pM->m_pRuvPanel, nullptr);
    m_hPanel = Driver().pM->m_pRuvPanel->GetWindowHandle(1);
    ASSERT_NE(m_hPanel, nullptr) << "the driver's start makes the panel";
  }
  // The brightness the panel's changes set, read under the lock they are applied under.
  int32_t Brightness() {
    CCritSecLock hold(Driver().pM->m_csPanelSend);
    return Tags().Member(TagMember::BrightnessEx).GetLong(0);
  }

  HWND m_hPanel = nullptr;
};

// The push holds the driver's panel lock and waits for the panel's thread to show each setting;
// the user's change arrives on that thread while the lock is held. The push ends, and the change
// is applied after it.
TEST_F(ScanPanelPushRace, AChangeOnThePanelDuringAnotherThreadsPushIsAppliedAfterIt) {
  ASSERT_EQ(Driver().SendSettingsToPanel(0, 0), 0);
  HWND slider = GetDlgItem(m_hPanel, 1004);
  ASSERT_NE(slider, nullptr) << "the pushed slider is shown";
  int lowest = 0, highest = 0;
  GetScrollRange(slider, SB_CTL, &lowest, &highest);
  const int32_t before = Brightness();
  const int32_t target = before == lowest + 5 ? lowest + 6 : lowest + 5;

  CCritSec& pushLock = Driver().pM->m_csPanelSend;
  std::promise<int32_t> pushed;
  std::future<int32_t> done = pushed.get_future();
  std::thread pusher([&] {
    // Held from before the change reaches the panel's thread to the end of the push.
    CCritSecLock hold(pushLock);
    PostMessage(m_hPanel, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, target), reinterpret_cast<LPARAM>(slider));
    Sleep(100);  // the panel's thread takes the change meanwhile
    pushed.set_value(Driver().SendSettingsToPanel(0, 0));
  });
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // The push and the panel's thread wait for each other: nothing can end either.
    std::fprintf(stderr, "FAILED ScanPanelPushRace: the push never ended (the panel's thread waits for its lock)\n");
    std::fflush(stderr);
    std::_Exit(1);
  }
  pusher.join();
  EXPECT_EQ(done.get(), 0);

  // The change was sent again once the push's messages were handled.
  int32_t value = Brightness();
  for (int i = 0; i < 500 && value != target; ++i) {
    Sleep(10);
    value = Brightness();
  }
  EXPECT_EQ(value, target) << "the user's change is kept";
}

}  // namespace
