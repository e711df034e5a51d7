// A worker thread of the host ends the instance while the thread that owns the open extended
// dialog waits for that worker, in its own code or inside the dialog's Cancel callback. The
// worker's end answers at once; the dialog's thread carries the end out when it next handles its
// messages, or as it leaves the dialog's code.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

#include "ui_dialogend_fixture.h"

namespace {

using dialogend::DialogEndTest;
using dialogend::EndingRecord;
using km::runtime::HostObjectKind;
using namespace std::chrono_literals;

constexpr int32_t kPending = 1;

// The host's worker that ends the instance, and the wait of the dialog's thread for it.
struct EndingWorker {
  EndingRecord host;
  std::thread worker;
  std::atomic<int32_t> lAnswer{kPending};
  bool bAnsweredInTime = false;

  void Start() {
    worker = std::thread([this] { lAnswer = ZonMain(host.dwInstance, ZON_DRV_EDRIVER, 0, 0); });
  }
  // Waits for the worker's answer without handling messages, at most a few seconds.
  void Wait() {
    const auto giveUp = std::chrono::steady_clock::now() + 5s;
    while (lAnswer.load() == kPending && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
    bAnsweredInTime = lAnswer.load() != kPending;
  }
};
static_assert(offsetof(EndingWorker, host) == 0);

int32_t EndOnAWorkerCallback(SDKModelessHostRecord* pRecord) {
  auto* ending = reinterpret_cast<EndingWorker*>(pRecord);
  ++ending->host.iCalls;
  ending->Start();
  ending->Wait();
  return 0;
}

using DialogEndThreadsTest = DialogEndTest;

TEST_F(DialogEndThreadsTest, AWorkersEndIsCarriedOutByTheDialogsThread) {
  const struct {
    const char* pszCase;
    bool bInCallback;
  } kCases[] = {
      {"waiting in its own code", false},
      {"waiting inside the Cancel callback", true},
  };
  const uint32_t callback = Register(reinterpret_cast<void*>(&EndOnAWorkerCallback), HostObjectKind::DialogCallback);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszCase);
    StartSimulated();
    const size_t drivers = Drivers();
    EndingWorker ending;
    if (c.bInCallback) ending.host.record.dwCancelCallback = callback;
    HWND sheet = OpenExtendedDialog(ending.host);
    ASSERT_TRUE(sheet);
    if (c.bInCallback) {
      SendMessage(sheet, WM_COMMAND, IDCANCEL, 0);
      EXPECT_EQ(ending.host.iCalls, 1);
    } else {
      ending.Start();
      ending.Wait();
    }
    EXPECT_TRUE(ending.bAnsweredInTime) << "the worker's end waited for the dialog's thread";
    // The dialog's thread handles its messages again: the end left to it is carried out.
    PumpUntilGone(sheet);
    ending.worker.join();
    EXPECT_EQ(ending.lAnswer.load(), 0);
    EXPECT_FALSE(IsWindow(sheet));
    EXPECT_EQ(Drivers(), drivers - 1) << "the instance has ended";
    EXPECT_EQ(ZonMain(ending.host.dwInstance, ZON_DRV_EDRIVER, 0, 0), ZON_ERR_PARAM);
    m_instance.reset();
  }
}

// After a worker's end left to the dialog's thread, that thread goes through the sheet once more:
// it destroys the sheet itself, cancels it, handles its messages, or exits (which destroys its
// windows). The end is carried out once the sheet has gone, never inside its destruction, and
// the instance ends.
TEST_F(DialogEndThreadsTest, AnEndLeftToTheDialogsThreadWaitsForTheSheetToGo) {
  enum class Then { kDestroy, kCancel, kPump, kThreadExits };
  const struct {
    const char* pszCase;
    Then then;
  } kCases[] = {
      {"the host destroys the sheet", Then::kDestroy},
      {"the host cancels the sheet", Then::kCancel},
      {"the thread handles its messages", Then::kPump},
      {"the dialog's thread exits", Then::kThreadExits},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszCase);
    StartSimulated();
    const size_t drivers = Drivers();
    EndingWorker ending;
    HWND sheet = nullptr;
    auto endAndGoOn = [&] {
      sheet = OpenExtendedDialog(ending.host);
      if (!sheet) return;
      ending.Start();
      ending.Wait();
      switch (c.then) {
        case Then::kDestroy: DestroyWindow(sheet); break;
        case Then::kCancel:
          SendMessage(sheet, WM_COMMAND, IDCANCEL, 0);
          PumpUntilGone(sheet);
          break;
        case Then::kPump: PumpUntilGone(sheet); break;
        case Then::kThreadExits: break;
      }
    };
    if (c.then == Then::kThreadExits) {
      std::thread dialogs(endAndGoOn);
      dialogs.join();
    } else {
      endAndGoOn();
    }
    ASSERT_TRUE(sheet);
    ending.worker.join();
    EXPECT_TRUE(ending.bAnsweredInTime) << "the worker's end waited for the dialog's thread";
    EXPECT_EQ(ending.lAnswer.load(), 0);
    EXPECT_FALSE(IsWindow(sheet));
    EXPECT_EQ(Drivers(), drivers - 1) << "the instance has ended";
    EXPECT_EQ(ZonMain(ending.host.dwInstance, ZON_DRV_EDRIVER, 0, 0), ZON_ERR_PARAM);
    m_instance.reset();
  }
}

}  // namespace
