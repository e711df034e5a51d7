// The prescan through the scan panel, on a driver started through ZonMain on the simulated
// scanner with the panel library's stand-in: the library's prescan exchange and how the driver
// ends it, the image record, the prescan timer, the panel's wait between pages, and whole batches
// scanned with TagPreScan on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "devsim/Registry.h"
#include "classlib/ImageInfo.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/filter/FilterParams.h"
#include "driver/flow/ReSampling.h"
#include "driver/helpers/RuvPanelC.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "host_batch.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKReadMemoC.h"
#include "platform/files.h"
#include "platform/interfaces/imageheader.h"
#include "platform/interfaces/scanpanel.h"
#include "platform/messages.h"
#include "platform/threads.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/geometry.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"
#include "settings_started_fixture.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

constexpr uint16_t kPrescanTagPreScan = 0x70F;
constexpr uint16_t kPrescanPrescanMode = 0x70E;
constexpr uint16_t kPrescanTagDeleteHole = 0x763;
constexpr uint16_t kPrescanTagBrightness = 0x502;
constexpr uint16_t kPrescanTagTwainBrightness = 0x87D;
constexpr int32_t kPrescanCancelledCode = -4701;
constexpr int32_t kPrescanGoBackCode = -4704;
constexpr uint32_t kPrescanStop = 0x20000;

// The code a prescan throws, or its answer.
int32_t PrescanOutcome(SDKDriverC& driver) {
  try {
    return driver.Prescan();
  } catch (int32_t code) {
    return code;
  }
}


class PanelPrescanTest : public lifetest::StartedDriverTest {
 protected:
  void SetUp() override {
    StartedDriverTest::SetUp();
    km::test::InstallMakerModule(m_root, "ruvpanel.so");
  }
  void TearDown() override {
    // The stand-in's prescan state lives as long as the library: back to its defaults.
    if (m_instance && Panel()) {
      Script(0, 0);
      Panel()->CallDll("", km::ruvpanel::kSetPrescanImageFile, 0, nullptr);
    }
    if (m_panelThread.joinable()) {
      PostThreadMessage(m_panelThreadId.load(), WM_QUIT, 0, 0);
      m_panelThread.join();
    }
    StartedDriverTest::TearDown();
  }
  // A scanner with the given number of generated A6 pages (text unless asked) at 100 dpi, the
  // panel shown.
  void StartWithPages(size_t pages, km::devsim::PageKind kind = km::devsim::PageKind::Text) {
    km::devsim::SimConfig config = Usb();
    config.generated.assign(pages, A6(kind));
    StartWithPanel(config);
  }
  static km::devsim::PageRecipe A6(km::devsim::PageKind kind) {
    km::devsim::PageRecipe page;
    page.kind = kind;
    page.widthUnits = 105 * 12000 / 254;
    page.lengthUnits = 148 * 12000 / 254;
    return page;
  }
  // The scanner of the set-up, the panel shown, A6 pages asked for at the resolution (after the
  // settings that change the page's size, which `first` makes).
  void StartWithPanel(km::devsim::SimConfig config, const std::function<void()>& first = {}, int32_t dpi = 100) {
    config.dpi = dpi;
    StartOn(config);
    ASSERT_NE(Panel(), nullptr);
    if (first) first();
    Panel()->SendScannerInfo();
    // The panel's window lives on a thread of its own that serves its messages, as the panel
    // library's does.
    std::atomic<int> created{0};
    m_panelThread = std::thread([this, &created] {
      MSG msg;
      PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue
      m_panelThreadId = GetCurrentThreadId();
      created = Panel()->CreatePanel(nullptr, 0) != 0 ? 1 : -1;
      while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
      Panel()->DestroyPanel();
    });
    while (created.load() == 0) Sleep(1);
    ASSERT_EQ(created.load(), 1);
    const char kA6[] = "A6 - 105 x 148 mm";
    ASSERT_EQ(m_instance->Send(ZON_TAG_SET_ASCII, 0x50E, reinterpret_cast<uintptr_t>(kA6)), 0);
    for (uint16_t tag : {uint16_t{0x11A}, uint16_t{0x11B}}) {
      int32_t resolution[2] = {dpi, 1};
      ASSERT_EQ(m_instance->Send(ZON_TAG_SET_RATIONAL, tag, reinterpret_cast<uintptr_t>(resolution)), 0);
    }
  }
  km::driver::RuvPanelC* Panel() { return Driver().pM->m_pRuvPanel; }
  // One batch of one side through ZonMain with TagPreScan on.
  std::vector<lifetest::HostSide> ScanWithPrescan() {
    EXPECT_EQ(Set(kPrescanTagPreScan, 1), 0);
    EXPECT_EQ(Get(kPrescanTagPreScan), 1);
    std::vector<lifetest::HostSide> sides = lifetest::ScanHostBatch(*m_instance, 1);
    // The batch's thread may still tell the panel the settings as the batch left them.
    for (int i = 0; i < 500 && Driver().m_dwScanThreadId.load() != 0; ++i) Sleep(10);
    EXPECT_EQ(Driver().m_dwScanThreadId.load(), 0u);
    return sides;
  }
  std::thread m_panelThread;
  std::atomic<DWORD> m_panelThreadId{0};
  // What the library's next prescans do.
  void Script(int32_t passes, int32_t ending, int32_t changeControl = 0, int32_t changeValue = 0,
              uint32_t recordSize = sizeof(IMAGEINFOHEADER), int32_t viewFlags = 0) {
    km::ruvpanel::PanelPrescanScript script{sizeof(script), passes,       recordSize, ending,
                                            viewFlags,      changeControl, changeValue};
    ASSERT_EQ(Panel()->CallDll(nullptr, km::ruvpanel::kSetPrescanScript, 0, &script), 0);
  }
  std::string PrescanFile() { return Driver().pM->m_szPrescanFile; }
  bool FileThere(const std::string& path) {
    const bool windows = path.size() > 2 && path[1] == ':';
    return km::test::HostFileExists(windows ? m_root.Host(path) : path);
  }
  // Some bytes in a side's page buffer, as a page read leaves them.
  void HoldPage(bool front) {
    DriverPrivateData& d = *Driver().pM;
    PageBuffer* buffer = front ? d.m_pPageFrontImageBuffer.get() : d.m_pPageBackImageBuffer.get();
    ASSERT_NE(buffer, nullptr);
    const uint8_t bytes[64] = {1, 2, 3};
    buffer->Write(bytes, sizeof bytes);
  }
  uint64_t Held(bool front) {
    DriverPrivateData& d = *Driver().pM;
    PageBuffer* buffer = front ? d.m_pPageFrontImageBuffer.get() : d.m_pPageBackImageBuffer.get();
    return buffer ? buffer->GetSize() : 0;
  }
  int32_t Callback(int32_t code, intptr_t flags, void* record) {
    return SDKDriverC::DriverPrescanProc(&Driver().PanelHost(), 0, code, flags, record);
  }
  int32_t Count(const std::string& text) {
    const std::string log = Log();
    int32_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
};

// ---- The exchange with the library ----

TEST_F(PanelPrescanTest, ThePrescanEndsAsTheLibraryAnswers) {
  StartWithPages(1);
  struct Case {
    int32_t ending;
    int32_t expected;  // Prescan's answer or the code it throws
  };
  const Case cases[] = {{0, 1}, {kPrescanGoBackCode, 1}, {ZON_ERR_CANCEL, kPrescanCancelledCode}, {-4999, -4999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    Script(0, c.ending);
    EXPECT_EQ(PrescanOutcome(Driver()), c.expected);
    EXPECT_FALSE(Driver().pM->m_bPanelPrescan.load());
    EXPECT_EQ(Driver().pM->m_dwPrescanThreadId.load(), 0u);
  }
  EXPECT_NE(Log().find("DriverPrescanProc(RUV_PRESCAN_READIMAGE) End"), std::string::npos);
}

TEST_F(PanelPrescanTest, ACancelErasesBothSidesAndAnAcceptKeepsNothing) {
  StartWithPages(1);
  struct Case {
    int32_t ending;
    int32_t expected;
  };
  for (const Case& c : {Case{ZON_ERR_CANCEL, kPrescanCancelledCode}, Case{0, 1}}) {
    SCOPED_TRACE(c.ending);
    HoldPage(true);
    HoldPage(false);
    Script(0, c.ending);
    EXPECT_EQ(PrescanOutcome(Driver()), c.expected);
    EXPECT_EQ(Held(true), 0u);
    EXPECT_EQ(Held(false), 0u);
  }
}

// A prescan that ends without its page leaves nothing for the next page: the separation state,
// both sides' measured rectangles and corners go in every case, the page's pending separation with
// a cancel.
TEST_F(PanelPrescanTest, APrescanEndedWithoutItsPageLeavesNoSeparationBehind) {
  StartWithPages(1);
  DriverPrivateData& d = *Driver().pM;
  struct Case {
    int32_t ending;
    uint8_t pendingAfter;
  };
  for (const Case& c : {Case{ZON_ERR_CANCEL, 0}, Case{-4999, 1}}) {
    SCOPED_TRACE(c.ending);
    d.m_lSeparation = 2;
    d.m_bBatchSepPending = 1;
    d.m_ScannerSeparation.SetThisPage();
    for (int side = 0; side < 2; ++side) {
      d.m_SpreadSizeDetect[side].bValid = 1;
      d.m_SpreadSizeDetect[side].paper[2] = SDKRatC(17, 2);
      d.m_DeskewInfo[side].isPrecise = 1;
      d.m_DeskewInfo[side].rightTop = {1000, 20};
    }
    Script(0, c.ending);
    EXPECT_LT(PrescanOutcome(Driver()), 0);
    EXPECT_EQ(d.m_lSeparation, 0);
    EXPECT_EQ(d.m_ScannerSeparation.Get(), ScannerSeparation::None);
    EXPECT_EQ(d.m_bBatchSepPending, c.pendingAfter);
    for (int side = 0; side < 2; ++side) {
      SCOPED_TRACE(side == 0 ? "front" : "back");
      EXPECT_FALSE(d.m_SpreadSizeDetect[side].bValid);
      EXPECT_EQ(d.m_SpreadSizeDetect[side].paper[2], SDKRatC(0));
      EXPECT_EQ(d.m_DeskewInfo[side].isPrecise, 0);
      EXPECT_EQ(d.m_DeskewInfo[side].rightTop.x, 0);
    }
  }
  d.m_bBatchSepPending = 0;
}

// The page a prescan pass read: its image is made once and shown again while brightness and
// contrast stand (the exposure adjustment counts only with the automatic exposure on); a change
// makes it again from the page the first processing prepared.
TEST_F(PanelPrescanTest, ThePrescanImageIsMadeAgainWhenItsValuesChange) {
  StartWithPages(1);
  std::vector<uint8_t> page(2 * 1024 * 1024);  // more lines than the A6 page at 100 dpi has
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7);
  PageBuffer& front = *Driver().pM->m_pPageFrontImageBuffer;
  front.Write(page.data(), static_cast<DWORD>(page.size()));
  uint8_t record[sizeof(IMAGEINFOHEADER)] = {sizeof(IMAGEINFOHEADER)};
  ASSERT_EQ(Driver().PrescanPrepareImage(record, nullptr), 0);
  ASSERT_NE(front.pPage, nullptr);
  ASSERT_TRUE(front.bImageFilterDone);
  const CImageInfo* made = front.pPage;
  const LONG width = made->Width(), height = made->Height(), bps = made->Bps();
  EXPECT_EQ(Driver().PrescanPrepareImage(record, nullptr), 0);
  EXPECT_EQ(front.pPage, made) << "the values stand: shown again";
  ASSERT_FALSE(Driver().IsBrightnessAutoOn());
  Tags().AEAdjustment.SDKTagLongC::SetLong(0, Tags().AEAdjustment.SDKTagLongC::GetLong(0) + 1);
  EXPECT_EQ(Driver().PrescanPrepareImage(record, nullptr), 0);
  EXPECT_EQ(front.pPage, made) << "no automatic exposure: its adjustment does not count";

  const int32_t brightness = Get(kPrescanTagBrightness) == 100 ? 120 : 100;
  ASSERT_EQ(Set(kPrescanTagBrightness, brightness), 0);
  ASSERT_EQ(Get(kPrescanTagBrightness), brightness);
  EXPECT_EQ(Driver().PrescanPrepareImage(record, nullptr), 0) << "made again, not refused";
  ASSERT_NE(front.pPage, nullptr);
  IMAGEINFOHEADER header{};
  std::memcpy(&header, record, sizeof header);
  EXPECT_EQ(header.dwSize, sizeof(IMAGEINFOHEADER));
  EXPECT_EQ(static_cast<LONG>(header.lWidth), front.pPage->Width());
  EXPECT_EQ(static_cast<LONG>(header.lHeight), front.pPage->Height());
  EXPECT_EQ(front.pPage->Width(), width) << "the same page";
  EXPECT_EQ(front.pPage->Height(), height);
  EXPECT_EQ(front.pPage->Bps(), bps);
}

TEST_F(PanelPrescanTest, AShortImageRecordIsRefusedAfterTheSettingsWereSaved) {
  StartWithPages(1);
  ASSERT_FALSE(PrescanFile().empty());
  DeleteFile(PrescanFile().c_str());
  uint8_t record[48] = {48};
  EXPECT_EQ(Driver().PrescanPrepareImage(record, nullptr), ZON_ERR_PARAM);
  EXPECT_TRUE(FileThere(PrescanFile())) << PrescanFile();
  EXPECT_EQ(Driver().PrescanPrepareImage(nullptr, nullptr), ZON_ERR_PARAM);
  uint8_t full[sizeof(IMAGEINFOHEADER)] = {sizeof(IMAGEINFOHEADER)};
  EXPECT_EQ(Driver().PrescanPrepareImage(full, nullptr), ZON_ERR_PARAM) << "no page held";
  // The same record from the library's image pass: the page is read, the record refused, and the
  // library's prescan ends with the refusal.
  DeleteFile(PrescanFile().c_str());
  Script(1, 0, 0, 0, 48);
  EXPECT_EQ(PrescanOutcome(Driver()), ZON_ERR_PARAM);
  EXPECT_TRUE(FileThere(PrescanFile()));
  EXPECT_EQ(Count("DriverPrescanProc(RUV_PRESCAN_FILTERIMAGE) End"), 1);
}

TEST_F(PanelPrescanTest, TheCallbacksCodesTimerAndViewEnd) {
  StartWithPages(1);
  EXPECT_EQ(Callback(1000, 0, nullptr), -4403);
  EXPECT_EQ(Callback(1005, 0, nullptr), -4403);

  // The timer: cancelling while the driver ends or the scan is cancelled; a failed filter thread,
  // which makes no prescan image, is not the timer's to answer.
  struct Case {
    const char* name;
    bool ending, cancelled, filterFailed;
    int32_t expected;
    uint32_t flags;
  };
  const Case cases[] = {
      {"running", false, false, false, 0, 0},
      {"the driver ending", true, false, false, ZON_ERR_CANCEL, kPrescanStop},
      {"the scan cancelled", false, true, false, ZON_ERR_CANCEL, kPrescanStop},
      {"the filter thread failed", false, false, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Driver().pM->m_bDriverTerminated = c.ending ? 1 : 0;
    Driver().m_bScanCancel.store(c.cancelled);
    std::atomic_ref<uint8_t>(Driver().m_bFilterThreadEnded).store(c.filterFailed ? 1 : 0);
    uint32_t flags = 0x1234;
    EXPECT_EQ(Callback(km::ruvpanel::kPrescanTimer, 0, &flags), c.expected);
    if (c.expected != 0) {
      EXPECT_EQ(flags, c.flags);
    }
    // The library ends a prescan whose timer cancelled with -4526: the driver throws -4701.
    Script(0, 0);
    EXPECT_EQ(PrescanOutcome(Driver()), c.expected == 0 ? 1 : kPrescanCancelledCode);
  }
  Driver().pM->m_bDriverTerminated = 0;
  Driver().m_bScanCancel.store(false);
  std::atomic_ref<uint8_t>(Driver().m_bFilterThreadEnded).store(0);

  // The view's end sets the panel's prescan state only with flag 2.
  Driver().SetPanelState(1, 0);
  EXPECT_EQ(Callback(km::ruvpanel::kPrescanViewFinish, 1, nullptr), 0);
  EXPECT_EQ(Panel()->GetPanelKind(2), 1u);
  EXPECT_EQ(Callback(km::ruvpanel::kPrescanViewFinish, 2, nullptr), 0);
  EXPECT_EQ(Panel()->GetPanelKind(2), 4u);
}

TEST_F(PanelPrescanTest, AnImagePassWithAnEmptyFeederEndsWithACode) {
  StartWithPages(0);
  Script(1, 0);
  EXPECT_EQ(PrescanOutcome(Driver()), ZON_ERR_NOPAGE) << "no page: the pass fails and the prescan with it";
  EXPECT_EQ(Held(true), 0u);
  // A pass while the scanner is not scanning reads nothing and says so.
  uint8_t record[sizeof(IMAGEINFOHEADER)] = {sizeof(IMAGEINFOHEADER)};
  EXPECT_EQ(Driver().PrescanReadPage(0, record), ZON_ERR_NOPAGE);
}

TEST_F(PanelPrescanTest, APageReadWhileTheScannerIsNotScanningEndsWithACode) {
  StartWithPages(1);
  ASSERT_FALSE(Driver().pM->m_ScannerState.bScan);
  for (int32_t mode : {km::driver::kPreScanIntoPageBuffers, km::driver::kPreScanIntoBuffer}) {
    SCOPED_TRACE(mode);
    PageBuffer buffer;
    int32_t code = 0;
    try {
      Driver().PreScanGetImage(mode, &buffer, nullptr);
    } catch (int32_t thrown) {
      code = thrown;
    }
    EXPECT_EQ(code, ZON_ERR_NOPAGE);
    EXPECT_EQ(buffer.GetSize(), 0u);
    EXPECT_EQ(Held(true), 0u);
  }
}

// ---- The panel's wait between pages ----

TEST_F(PanelPrescanTest, AStopAlreadyAskedForEndsThePanelWaitAtOnce) {
  StartWithPages(1);
  DriverPrivateData& d = *Driver().pM;
  Driver().SetPanelState(1, 0);
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    (which == 0 ? d.m_bStopRequested : d.m_bStopKeyDeferred) = 1;
    EXPECT_EQ(Driver().PanelSeparation(nullptr, 2, 1), kPrescanStop);
    EXPECT_EQ(d.m_bStopRequested, 0);
    EXPECT_EQ(d.m_bStopKeyDeferred, 0);
    EXPECT_EQ(Panel()->GetPanelKind(2), 1u) << "the wait never began";
  }
}

TEST_F(PanelPrescanTest, ThePanelWaitEndsWithTheKeyPressedOnThePanel) {
  StartWithPages(1);
  DriverPrivateData& d = *Driver().pM;
  struct Case {
    const char* name;
    int32_t button;
    uint32_t flags;
    uint32_t stateAfter;  // the panel's state after the wait
  };
  const Case cases[] = {{"start", 1000, 0x10000, 2}, {"stop", 1001, kPrescanStop, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Driver().SetPanelState(1, 0);
    d.m_ScannerSeparation.SetNextPage();
    d.m_lSeparation = 2;  // an earlier wait's batch partition
    SendMessage(Panel()->GetWindowHandle(1), WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), 0);
    EXPECT_EQ(Driver().PanelSeparation(nullptr, 2, 1) & 0x30000, c.flags);
    EXPECT_EQ(d.m_lSeparation, 0) << "no partition asked for by this wait";
    EXPECT_EQ(Panel()->GetPanelKind(2), c.stateAfter);
    EXPECT_FALSE(d.m_bSeparationWaitEntered.load());
    if (c.flags == kPrescanStop) {
      EXPECT_EQ(d.m_ScannerSeparation.Get(), ScannerSeparation::None);
    }
  }
}

// What the panel's wait saw of the panel window at its first poll: shown, and in front of every
// other window.
struct PanelAtWait {
  HWND panel = nullptr;
  bool polled = false;
  bool visible = false;
  bool inFront = false;
};
PanelAtWait g_panelAtWait;

uint32_t SeePanelDuringWait(km::driver::RuvPanelHostC*) {
  if (!g_panelAtWait.polled) {
    g_panelAtWait.polled = true;
    g_panelAtWait.visible = IsWindowVisible(g_panelAtWait.panel) != FALSE;
    g_panelAtWait.inFront = GetTopWindow(nullptr) == g_panelAtWait.panel;
  }
  return 0;
}

// While it waits for the user's Start between sheets, a panel hidden behind other windows is shown
// in front of them when PanelMode is on, and left as it was with PanelMode 0.
TEST_F(PanelPrescanTest, ThePanelWaitShowsThePanelInFrontWithPanelModeOn) {
  StartWithPages(1);
  constexpr uint16_t kPanelMode = 0x70D;
  HWND panel = Panel()->GetWindowHandle(1);
  ASSERT_NE(panel, nullptr);
  // Another application's window above the panel.
  HWND cover = CreateWindowEx(0, "STATIC", "cover", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(cover, nullptr);
  struct Case {
    int32_t panelMode;
    bool shown;
  };
  for (const Case c : {Case{1, true}, Case{0, false}}) {
    SCOPED_TRACE(c.panelMode);
    ASSERT_EQ(Set(kPanelMode, c.panelMode), 0);
    ASSERT_EQ(Get(kPanelMode), c.panelMode);
    Panel()->ShowPanel(0);
    SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ASSERT_NE(GetTopWindow(nullptr), panel);
    g_panelAtWait = PanelAtWait{panel};
    // The user has pressed Start already: the wait ends at its first poll.
    SendMessage(panel, WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED), 0);
    EXPECT_EQ(Driver().PanelSeparation(reinterpret_cast<void*>(&SeePanelDuringWait), 2, 1) & 0x10000u, 0x10000u);
    ASSERT_TRUE(g_panelAtWait.polled);
    EXPECT_EQ(g_panelAtWait.visible, c.shown);
    EXPECT_EQ(g_panelAtWait.inFront, c.shown);
    EXPECT_EQ(GetWindowLong(panel, GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "not left topmost";
  }
  DestroyWindow(cover);
}

// ---- Whole batches ----

// With Margin on the prescan image keeps the scan margin around the page its automatic size
// finds, as the page delivered does.
TEST_F(PanelPrescanTest, ThePrescanImageKeepsTheMarginAroundAPageFoundByItsSize) {
  km::test::InstallMakerModule(m_root, "ruvip.so");
  StartWithPages(2);
  constexpr uint16_t kAutoSize = 0x57B, kMargin = 0x14C4, kMarginMm = 0x14C5;
  // A model with the scan margin: on or off, 0 to 20 mm.
  Driver().pM->m_Margin.bEnabled = 1;
  Driver().pM->m_Margin.lMinimum = 0;
  Driver().pM->m_Margin.lMaximum = 20;
  SDKReadMemoC::StateChanged();
  ASSERT_EQ(Set(kAutoSize, 1), 0);
  ASSERT_EQ(Get(kAutoSize), 1) << "automatic size not offered";
  const std::string png = m_root.HostPath() + "/margin.png";
  ASSERT_EQ(Panel()->CallDll(png.c_str(), km::ruvpanel::kSetPrescanImageFile, 0, nullptr), 0);
  std::vector<std::pair<LONG, LONG>> sizes;
  for (const int32_t margin : {0, 1}) {
    SCOPED_TRACE(margin);
    ASSERT_EQ(Set(kMargin, margin), 0);
    ASSERT_EQ(Get(kMargin), margin);
    if (margin) {
      ASSERT_EQ(Set(kMarginMm, 10), 0);
      ASSERT_EQ(Get(kMarginMm), 10);
    }
    DeleteFile(png.c_str());
    Script(1, 0);
    const std::vector<lifetest::HostSide> sides = ScanWithPrescan();
    ASSERT_EQ(sides.size(), 1u) << Log();
    HBITMAP image = km::platform::ui::LoadBitmapPng(png);
    ASSERT_TRUE(image) << "the library wrote no prescan image";
    BITMAP info{};
    GetObject(image, sizeof info, &info);
    DeleteObject(image);
    EXPECT_EQ(info.bmWidth, sides[0].Tag(0x100)) << "as the page delivered";
    EXPECT_EQ(info.bmHeight, sides[0].Tag(0x101));
    sizes.emplace_back(info.bmWidth, info.bmHeight);
  }
  ASSERT_EQ(sizes.size(), 2u);
  // 10 mm at 200 dpi: the scan's 78-pixel margin, which the prescan's processing keeps as
  // 78 * 1000 / 200 * 255 / 10000 = 9 mm (70 pixels) of border at least on every side of the page
  // it finds.
  ASSERT_EQ(Tags().XResolution.GetRational(0).ToLong(), 200);
  const LONG kept = 9 * 200 * 10 / 254;
  EXPECT_GE(sizes[1].first - sizes[0].first, 2 * kept);
  EXPECT_GE(sizes[1].second - sizes[0].second, 2 * kept);
}

// The scan thread switches an automatic prescan off once it is done; the switch the host keeps
// follows, so saving and restoring the settings after the batch leaves it off.
TEST_F(PanelPrescanTest, TheAutomaticPrescanSwitchedOffByTheBatchStaysOffForTheHost) {
  StartWithPages(1);
  ASSERT_EQ(Get(kPrescanPrescanMode), 1) << "Auto";
  Script(1, 0);
  ASSERT_EQ(ScanWithPrescan().size(), 1u) << Log();
  EXPECT_EQ(Get(kPrescanTagPreScan), 0);
  EXPECT_EQ(Tags().TagPreScan.SDKTagLongC::GetLong(0), 0) << "the main values";
  ASSERT_EQ(m_instance->Send(ZON_TAG_SAVE_VALUE, kPrescanTagPreScan), 0);
  ASSERT_EQ(m_instance->Send(ZON_TAG_RESTORE_VALUE, kPrescanTagPreScan), 0);
  EXPECT_EQ(Get(kPrescanTagPreScan), 0);
}

// A folded sheet (TagSpreadSize) is prescanned as the page flow delivers it: both sides joined, the
// back right of the front, one image about twice a side's width.
TEST_F(PanelPrescanTest, AFoldedSheetIsPrescannedAsItsTwoSidesJoined) {
  km::devsim::SimConfig config = Usb();
  config.duplex = true;
  config.generated = {A6(km::devsim::PageKind::Text), A6(km::devsim::PageKind::Blank)};
  km::test::InstallMakerModule(m_root, "ruvip.so");
  StartWithPanel(config, [this] {
    // A model that offers folded documents, its sides grey (at 200 dpi).
    DriverPrivateData& d = *Driver().pM;
    d.m_abTransferFeatures[1] = d.m_bSpreadSize = 1;
    Tags().TagSpreadSize.SetLong(0, 1);
    ASSERT_EQ(m_instance->Send(ZON_TAG_SET_LONG, 0x115, 1), 0);
    ASSERT_EQ(m_instance->Send(ZON_TAG_SET_LONG, 0x102, 8), 0);
  }, 200);
  ASSERT_EQ(Tags().TagSpreadSize.GetLong(0), 1);
  const std::string png = m_root.HostPath() + "/folded.png";
  ASSERT_EQ(Panel()->CallDll(png.c_str(), km::ruvpanel::kSetPrescanImageFile, 0, nullptr), 0);
  Script(1, 0);

  const std::vector<lifetest::HostSide> sides = ScanWithPrescan();
  ASSERT_EQ(sides.size(), 1u) << "one page for the sheet\n" << Log();
  EXPECT_EQ(Count("DriverPrescanProc(RUV_PRESCAN_FILTERIMAGE) End"), 1);
  HBITMAP image = km::platform::ui::LoadBitmapPng(png);
  ASSERT_TRUE(image) << "the library wrote no prescan image";
  BITMAP info{};
  GetObject(image, sizeof info, &info);
  // A side as the scanner read it.
  const auto window = lifetest::LastSetWindow(0);
  ASSERT_TRUE(window);
  const int sideWidth = window->PixelsPerLine(1200);
  EXPECT_GT(info.bmWidth, 19 * sideWidth / 10) << "both sides side by side";
  EXPECT_LT(info.bmWidth, 21 * sideWidth / 10);
  EXPECT_EQ(info.bmHeight, window->Lines(1200)) << "a side's length";
  EXPECT_EQ(info.bmWidth, sides[0].Tag(0x100)) << "the page delivered is the image prescanned";
  // The text of the front on the left, the blank back on the right.
  auto ink = [&](int x0, int x1) {
    int n = 0;
    for (int y = 0; y < info.bmHeight; y += 2)
      for (int x = x0; x < x1; x += 2) n += (km::platform::ui::BitmapPixel(image, x, y) & 0xFF) < 0x80 ? 1 : 0;
    return n;
  };
  EXPECT_GT(ink(0, info.bmWidth / 2), 200) << "the front's text";
  EXPECT_EQ(ink(info.bmWidth / 2 + 5, info.bmWidth), 0) << "the blank back";
  DeleteObject(image);
}

// The user moves the brightness slider on the panel while looking at the prescan image.
TEST_F(PanelPrescanTest, AnAcceptedPrescanKeepsTheChangeMadeOnThePanelAndDeliversThePage) {
  StartWithPages(1);
  const int32_t before = Tags().BrightnessManual.GetLong(0);
  const std::string png = m_root.HostPath() + "/prescan.png";
  ASSERT_EQ(Panel()->CallDll(png.c_str(), km::ruvpanel::kSetPrescanImageFile, 0, nullptr), 0);
  // The driver's own copy of the prescan image, written only into the debug image folder.
  std::filesystem::create_directories(m_root.Host("C:\\Debug"));
  Option("DebugImageFolder", "C:\\Debug");
  Script(2, 0, 1004, before + 20);

  const std::vector<lifetest::HostSide> sides = ScanWithPrescan();
  ASSERT_EQ(sides.size(), 1u) << Log();
  EXPECT_EQ(sides[0].end, ZON_ERR_ENDZONE);
  EXPECT_FALSE(sides[0].bytes.empty());
  EXPECT_EQ(Count("DriverPrescanProc(RUV_PRESCAN_FILTERIMAGE) End"), 2) << "each pass reads the page again";
  EXPECT_EQ(Count("_ReceiveSettings end"), 1);
  EXPECT_EQ(Tags().BrightnessManual.GetLong(0), before + 20);
  EXPECT_TRUE(km::test::HostFileExists(png)) << "the library wrote the prescan image";
  EXPECT_TRUE(km::test::HostFileExists(m_root.Host("C:\\Debug\\prescan.bmp")));
}

// The image pass filters the page inside the page's own filter frame, and writes the page as
// loaded from the buffer as the debug image "prescan.bmp" (not the page flow's "filterproc.bmp").
TEST_F(PanelPrescanTest, TheImagePassFiltersInItsOwnFrameAndDumpsTheLoadedPage) {
  km::test::InstallMakerModule(m_root, "ruvip.so");
  km::devsim::SimConfig config = Usb();
  config.rawShading = true;
  config.generated = {A6(km::devsim::PageKind::Grey)};
  StartWithPanel(config, [this] {
    ASSERT_EQ(m_instance->Send(ZON_TAG_SET_LONG, 0x115, 1), 0);
    ASSERT_EQ(m_instance->Send(ZON_TAG_SET_LONG, 0x102, 8), 0);
  });
  std::filesystem::create_directories(m_root.Host("C:\\Debug"));
  Option("DebugImageFolder", "C:\\Debug");
  Script(1, 0);
  ASSERT_EQ(ScanWithPrescan().size(), 1u) << Log();
  const std::string log = Log();
  const size_t start = log.find("DriverPrescanProc(RUV_PRESCAN_FILTERIMAGE) Start");
  const size_t end = log.find("DriverPrescanProc(RUV_PRESCAN_FILTERIMAGE) End");
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string pass = log.substr(start, end - start);
  const size_t begin = pass.find("BeginFilterProcess(pTIP=");
  const size_t filter = pass.find("PageFilterProcess Start");
  const size_t close = pass.find("EndFilterProcess");
  ASSERT_NE(begin, std::string::npos) << pass;
  ASSERT_NE(filter, std::string::npos) << pass;
  ASSERT_NE(close, std::string::npos) << pass;
  EXPECT_LT(begin, filter);
  EXPECT_LT(filter, close);
  EXPECT_TRUE(km::test::HostFileExists(m_root.Host("C:\\Debug\\prescan.bmp")));
  EXPECT_FALSE(km::test::HostFileExists(m_root.Host("C:\\Debug\\filterproc.bmp")));
}

TEST_F(PanelPrescanTest, GoingBackRestoresTheSettingsThePrescanBeganWith) {
  StartWithPages(1);
  const int32_t before = Tags().BrightnessManual.GetLong(0);
  // Every brightness the host reads: its own, the TWAIN front end's, and the one the panel and
  // the dialogs show.
  auto brightnesses = [&] {
    int32_t twain[2] = {0, 0};
    EXPECT_EQ(m_instance->Send(ZON_TAG_GET_RATIONAL, kPrescanTagTwainBrightness, reinterpret_cast<uintptr_t>(twain)), 0);
    return std::vector<int32_t>{Get(kPrescanTagBrightness), twain[0], twain[1], Tags().BrightnessEx.GetLong(0)};
  };
  const std::vector<int32_t> host = brightnesses();
  Script(2, kPrescanGoBackCode, 1004, before + 20);

  const std::vector<lifetest::HostSide> sides = ScanWithPrescan();
  ASSERT_EQ(sides.size(), 1u) << Log();
  EXPECT_EQ(Count("DriverPrescanProc(RUV_PRESCAN_FILTERIMAGE) End"), 2);
  EXPECT_EQ(Count("_ReceiveSettings end"), 1);
  EXPECT_EQ(Tags().BrightnessManual.GetLong(0), before) << "the change on the panel is undone";
  EXPECT_EQ(brightnesses(), host);
}

// The prescan image of a punched page shows its holes unless punch-hole removal is on: the
// removal's images are read before the page, on the panel's thread acting for the batch's.
TEST_F(PanelPrescanTest, ThePrescanImageOfAPunchedPageLosesItsHolesWithHoleRemovalOn) {
  km::test::InstallMakerModule(m_root, "ImgWork.so");
  StartWithPages(2, km::devsim::PageKind::Holes);
  const std::string png = m_root.HostPath() + "/holes.png";
  ASSERT_EQ(Panel()->CallDll(png.c_str(), km::ruvpanel::kSetPrescanImageFile, 0, nullptr), 0);
  // Dark pixels in a 7 x 7 square about a point of the image.
  auto dark = [](HBITMAP image, int cx, int cy) {
    int n = 0;
    for (int y = cy - 3; y <= cy + 3; ++y)
      for (int xx = cx - 3; xx <= cx + 3; ++xx) n += (km::platform::ui::BitmapPixel(image, xx, y) & 0xFF) < 0x80 ? 1 : 0;
    return n;
  };
  struct Case {
    int32_t deleteHole;
    bool holesShow;
  };
  for (const Case c : {Case{0, true}, Case{1, false}}) {
    SCOPED_TRACE(c.deleteHole);
    DeleteFile(png.c_str());
    ASSERT_EQ(Set(kPrescanTagDeleteHole, c.deleteHole), 0);
    Script(1, 0);
    ASSERT_EQ(ScanWithPrescan().size(), 1u) << Log();
    HBITMAP image = km::platform::ui::LoadBitmapPng(png);
    ASSERT_TRUE(image) << "the library wrote no prescan image";
    BITMAP info{};
    GetObject(image, sizeof info, &info);
    // The A6 page fills the image.
    const double perMm = info.bmWidth / 105.0;
    const int x = static_cast<int>(12 * perMm);
    const int paperX = static_cast<int>(5 * perMm);
    for (double mm : {-40.0, 40.0}) {
      const int y = static_cast<int>(info.bmHeight / 2.0 + mm * perMm);
      EXPECT_EQ(dark(image, paperX, y), 0) << "paper beside the hole at " << mm;
      if (c.holesShow)
        EXPECT_GT(dark(image, x, y), 40) << "the hole at " << mm;
      else
        EXPECT_LT(dark(image, x, y), 5) << "the hole at " << mm;
    }
    DeleteObject(image);
    // The removal's images go once the image is made, the free logged at its place.
    const std::string log = Log();
    const size_t freed = log.find(") : delete pDeleteHoleParams 0x");
    EXPECT_EQ(freed != std::string::npos, c.deleteHole != 0);
    if (freed != std::string::npos) {
      EXPECT_EQ(log.rfind("DriverPanelCommands(", freed), log.rfind("  ", freed) + 2);
    }
  }
}

// A scanner that sends its grey lines raw leaves the shading to the driver: the prescan image is
// made from shading-corrected lines, as the page the host receives is.
TEST_F(PanelPrescanTest, ThePrescanImageOfRawLinesIsShadingCorrected) {
  km::test::InstallMakerModule(m_root, "ruvip.so");
  km::devsim::SimConfig config = Usb();
  config.rawShading = true;
  config.centred = false;
  config.generated = {A6(km::devsim::PageKind::Grey)};
  StartWithPanel(config, [this] {
    ASSERT_EQ(m_instance->Send(ZON_TAG_SET_LONG, 0x115, 1), 0);
    ASSERT_EQ(m_instance->Send(ZON_TAG_SET_LONG, 0x102, 8), 0);
  });
  const std::string png = m_root.HostPath() + "/raw.png";
  ASSERT_EQ(Panel()->CallDll(png.c_str(), km::ruvpanel::kSetPrescanImageFile, 0, nullptr), 0);
  Script(1, 0);
  const std::vector<lifetest::HostSide> sides = ScanWithPrescan();
  ASSERT_EQ(sides.size(), 1u) << Log();
  HBITMAP image = km::platform::ui::LoadBitmapPng(png);
  ASSERT_TRUE(image) << "the library wrote no prescan image";
  BITMAP info{};
  GetObject(image, sizeof info, &info);
  const int32_t width = sides[0].Tag(0x100), length = sides[0].Tag(0x101);
  ASSERT_EQ(info.bmWidth, width);
  ASSERT_EQ(info.bmHeight, length);
  ASSERT_EQ(sides[0].bytes.size(), static_cast<size_t>(width) * static_cast<size_t>(length));
  const bool whiteIsZero = sides[0].Tag(0x106) == 0;
  size_t beyondTwo = 0;
  for (int32_t y = 0; y < length; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const int shown = static_cast<int>(km::platform::ui::BitmapPixel(image, x, y) & 0xFF);
      const uint8_t byte = sides[0].bytes[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      const int delivered = whiteIsZero ? 255 - byte : byte;
      beyondTwo += std::abs(shown - delivered) > 2;
    }
  DeleteObject(image);
  // Raw lines shown uncorrected would differ almost everywhere.
  EXPECT_LT(beyondTwo, static_cast<size_t>(width) * static_cast<size_t>(length) / 100);
}

// The prescan image's block follows the page as the scanner's window sent it, whatever the host
// asks of the delivered page: a JPEG window's page is decoded (bytes that are no JPEG stream fail
// as such, not read as lines), a page of lines read as lines. With automatic size the block takes
// the measured sheet's size, and the driver records that the panel shows a prescan image of that
// size.
TEST_F(PanelPrescanTest, ThePrescanBlockFollowsTheWindowAndTheMeasuredSheet) {
  km::test::InstallMakerModule(m_root, "ruvip.so");
  km::devsim::SimConfig config = Usb();
  config.generated = {A6(km::devsim::PageKind::Text)};
  StartWithPanel(config, [this] {
    ASSERT_EQ(m_instance->Send(ZON_TAG_SET_LONG, 0x115, 1), 0);
    ASSERT_EQ(m_instance->Send(ZON_TAG_SET_LONG, 0x102, 8), 0);
  });
  DriverPrivateData& d = *Driver().pM;
  PageBuffer& front = *d.m_pPageFrontImageBuffer;
  std::vector<uint8_t> page(1024 * 1024, 0xC0);
  front.Write(page.data(), static_cast<DWORD>(page.size()));
  uint8_t record[sizeof(IMAGEINFOHEADER)] = {sizeof(IMAGEINFOHEADER)};
  d.m_CommandData.lCompressionType = 0x80;  // a JPEG window
  EXPECT_NE(Driver().PrescanPrepareImage(record, nullptr), 0) << "lines are no JPEG stream";
  EXPECT_EQ(front.pPage, nullptr);
  d.m_CommandData.lCompressionType = 0;  // the window sent lines
  ASSERT_EQ(Driver().PrescanPrepareImage(record, nullptr), 0) << Log();
  ASSERT_NE(front.pPage, nullptr);
  EXPECT_EQ(d.m_bPrescanSelect, 1);

  EXPECT_EQ(d.m_alPrescanSelect[0], front.Params().lWidth) << "the window's width";
  EXPECT_EQ(d.m_alPrescanSelect[1], front.Params().lLength);

  // Automatic size: the A6 sheet as the scanner measured it, at the scan's resolution.
  front.Clear();
  ASSERT_EQ(Set(0x57B, 1), 0);
  ASSERT_EQ(Get(0x57B), 1) << "automatic size not offered";
  Script(1, 0);
  ASSERT_EQ(ScanWithPrescan().size(), 1u) << Log();
  const double dpi = Tags().XResolution.GetRational(0).ToLong();
  EXPECT_NEAR(d.m_alPrescanSelect[0], 105 * dpi / 25.4, 2);
  EXPECT_NEAR(d.m_alPrescanSelect[1], 148 * dpi / 25.4, 2);
}

}  // namespace
