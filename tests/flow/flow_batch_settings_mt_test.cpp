// The settings a batch scans with, through ZonMain with the driver's scan thread and the model's
// filter thread running: a host that changes the resolution from its yield callback while the
// scan thread is inside the batch start and the page starts does not reach the batch (every
// window and every page keeps the value the batch began with); the host reads its own value
// meanwhile, and the next batch scans with it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devsim/Registry.h"
#include "devsim/Renderer.h"
#include "devsim/Target.h"
#include "driver/flow/ScanStep.h"
#include "host_batch.h"
#include "kit/stdtags/ScanControlTags.h"
#include "object_life_fixture.h"
#include "runtime/hostobjects.h"
#include "testhost/TestHost.h"

namespace {

constexpr uint16_t kHeldImageWidth = 0x100;
constexpr uint16_t kHeldXResolution = 0x11A;
constexpr uint16_t kHeldYResolution = 0x11B;
constexpr int32_t kHeldBatchDpi = 150;
constexpr int32_t kHeldA6WidthUnits = 4961;  // 105 mm in 1/1200 inch

int32_t HeldPixels(int32_t dpi) { return static_cast<int32_t>(static_cast<int64_t>(kHeldA6WidthUnits) * dpi / 1200); }

int32_t HeldSetResolution(lifetest::HostInstance& host, int32_t dpi) {
  for (uint16_t tag : {kHeldXResolution, kHeldYResolution}) {
    int32_t value[2] = {dpi, 1};
    if (const int32_t r = host.Send(ZON_TAG_SET_RATIONAL, tag, reinterpret_cast<uintptr_t>(value)); r != 0) return r;
  }
  return 0;
}

int32_t HeldHostResolution(lifetest::HostInstance& host) {
  int32_t value[2] = {0, 0};
  if (host.Send(ZON_TAG_GET_RATIONAL, kHeldXResolution, reinterpret_cast<uintptr_t>(value)) != 0) return -1;
  return value[1] == 0 ? -1 : value[0] / value[1];
}

// The host's side of the changes: the scan thread, inside a step, asks for one and waits; the
// host thread makes it from its yield callback, which the driver calls while the host waits for
// the batch. A host that does not wait (it ends the batch) leaves the scan thread to go on after
// a while without a change.
class HeldHostChanges {
 public:
  explicit HeldHostChanges(lifetest::HostInstance& host) : m_host(host) {
    s_pCurrent = this;
    m_yield = km::runtime::RegisterHostFunction(&Yield, km::runtime::HostObjectKind::YieldCallback);
  }
  ~HeldHostChanges() {
    km::runtime::UnregisterHostObject(m_yield);
    s_pCurrent = nullptr;
  }
  uint32_t YieldHandle() const { return m_yield; }

  // On the scan thread: true once the host has set the resolution to dpi.
  bool Ask(int32_t dpi) {
    std::unique_lock lock(m_lock);
    m_asked = dpi;
    m_taken = false;
    m_done = false;
    if (!m_changed.wait_for(lock, std::chrono::seconds(1), [this] { return m_done || m_taken; })) m_asked = 0;
    m_changed.wait(lock, [this] { return m_done || !m_taken; });
    m_asked = 0;
    return m_done;
  }
  // What went wrong on the host's side.
  std::vector<std::string> Failures() {
    std::lock_guard lock(m_lock);
    return m_failures;
  }

 private:
  static int32_t Yield() {
    if (HeldHostChanges* self = s_pCurrent) self->Serve();
    return 0;
  }
  void Serve() {
    int32_t dpi = 0;
    {
      std::lock_guard lock(m_lock);
      if (m_asked == 0 || m_taken) return;
      dpi = m_asked;
      m_taken = true;
    }
    m_changed.notify_all();
    std::vector<std::string> failures;
    if (HeldSetResolution(m_host, dpi) != 0) failures.push_back("set " + std::to_string(dpi));
    if (HeldHostResolution(m_host) != dpi) failures.push_back("host read after setting " + std::to_string(dpi));
    {
      std::lock_guard lock(m_lock);
      m_failures.insert(m_failures.end(), failures.begin(), failures.end());
      m_done = true;
    }
    m_changed.notify_all();
  }

  static inline HeldHostChanges* s_pCurrent = nullptr;
  lifetest::HostInstance& m_host;
  uint32_t m_yield = 0;
  std::mutex m_lock;
  std::condition_variable m_changed;
  int32_t m_asked = 0;  // the resolution the scan thread waits for; 0 none
  bool m_taken = false;
  bool m_done = false;
  std::vector<std::string> m_failures;
};

class SettingsHeldForTheBatch : public lifetest::DriverLife {
 protected:
  // A simplex scanner on Still Image with A6 text sheets, the driver's connection.
  void AttachScanner(size_t sheets) {
    km::devsim::ResetScanners();
    km::devsim::DetachAllScanners();
    Install("sti");
    km::test::InstallMakerModule(m_root, "ruvip.so");
    km::devsim::SimConfig config = Usb();
    config.dpi = kHeldBatchDpi;
    config.centred = false;
    km::devsim::PageRecipe page;
    page.kind = km::devsim::PageKind::Text;
    page.widthUnits = kHeldA6WidthUnits;
    page.lengthUnits = 6992;
    config.generated.assign(sheets, page);
    km::devsim::AttachScanner(config);
    const std::string name = km::devsim::AttachedScanners().front().internalName;
    Option("Connection", ("STI - " + name.substr(name.rfind('\\') + 1)).c_str());
  }
};

// One batch is one sheet, or with scan ahead every sheet of the feeder; the batch copies the
// settings when its start page comes.
TEST_F(SettingsHeldForTheBatch, AHostChangeDuringTheBatchAndPageStartsWaitsForTheNextBatch) {
  const struct {
    const char* name;
    bool scanAhead;
    size_t sheets;
  } cases[] = {
      {"a sheet a batch", false, 1},
      {"scan ahead, three sheets a batch", true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AttachScanner(c.sheets);
    lifetest::HostInstance host(m_host);
    lifetest::StartGreyA6Driver(host, kHeldBatchDpi);
    if (c.scanAhead) {
      ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, TAG_SCANAHEAD, 1), 0);
      ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, TAG_SCANAHEADMAXPAGES, 0), 0);
    }
    SDKDriverC& driver = host.Driver();
    km::devsim::Km310& scanner = *km::devsim::AttachedScanners().front().target;
    scanner.ClearCommandLog();

    // Before each command the scan thread sends inside the batch start or a page start, the host
    // sets the resolution to 300 or 200 in turn and reads it back.
    HeldHostChanges changes(host);
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, TAG_YIELDPROC, changes.YieldHandle()), 0);
    const std::thread::id hostThread = std::this_thread::get_id();
    uint32_t stepsChanged = 0;
    int32_t count = 0;
    int32_t lastSet = kHeldBatchDpi;
    scanner.SetAnswerHook([&](const uint8_t* cdb, size_t, uint8_t*, uint32_t, km::devsim::Direction,
                              km::devsim::ExecResult&) {
      if (std::this_thread::get_id() == hostThread || !driver.IsOwnerThread()) return;
      // Not inside an inquiry: the driver holds the scanner's identity record while the scanner
      // answers it, and a host's change of the resolution reads that record (the option units);
      // held in lock-step with the host here, neither could go on.
      if (cdb[0] == 0x12) return;
      const uint32_t steps =
          driver.pM->m_dwStepInProgress.load() & (km::driver::kStepBatchStart | km::driver::kStepPageStart);
      if (steps == 0) return;
      const int32_t dpi = count % 2 == 0 ? 300 : 200;
      if (!changes.Ask(dpi)) return;
      stepsChanged |= steps;
      lastSet = dpi;
      ++count;
    });
    const std::vector<lifetest::HostSide> sides = lifetest::ScanHostBatch(host, c.sheets);
    scanner.SetAnswerHook({});
    // The end stack leaves the batch's scan thread running: it finishes the batch, or with scan
    // ahead starts the page after the last sheet. The host clears the pages scanned ahead, which
    // ends that thread, before it puts the sheets back; else the old batch could scan them, or
    // its no-page could answer the next batch's start page.
    EXPECT_GE(host.Send(ZON_DRV_SCANAHEADCLEAR), 0);
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, TAG_YIELDPROC, 0), 0);

    EXPECT_EQ(changes.Failures(), std::vector<std::string>{});
    EXPECT_NE(stepsChanged & km::driver::kStepBatchStart, 0u) << "no change during the batch start";
    EXPECT_NE(stepsChanged & km::driver::kStepPageStart, 0u) << "no change during a page start";
    ASSERT_EQ(sides.size(), c.sheets);
    for (const lifetest::HostSide& side : sides) {
      EXPECT_EQ(side.end, ZON_ERR_ENDZONE);
      EXPECT_EQ(side.Tag(kHeldImageWidth), HeldPixels(kHeldBatchDpi));
    }
    const std::vector<km::devsim::Window> windows = lifetest::SetWindows(0);
    EXPECT_FALSE(windows.empty());
    for (const km::devsim::Window& window : windows) {
      EXPECT_EQ(window.xResolution, kHeldBatchDpi);
      EXPECT_EQ(window.yResolution, kHeldBatchDpi);
    }
    EXPECT_EQ(HeldHostResolution(host), lastSet);

    // The next batch, on the sheets put back, scans at the host's value.
    scanner.Reset();
    const std::vector<lifetest::HostSide> next = lifetest::ScanHostBatch(host, 1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].Tag(kHeldImageWidth), HeldPixels(lastSet));
    const std::vector<km::devsim::Window> nextWindows = lifetest::SetWindows(0);
    EXPECT_FALSE(nextWindows.empty());
    for (const km::devsim::Window& window : nextWindows) EXPECT_EQ(window.xResolution, lastSet);
    EXPECT_EQ(host.Close(), 0);
  }
}

}  // namespace
