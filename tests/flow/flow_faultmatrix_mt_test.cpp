// Every fault the simulated scanner offers, at each step of a batch of three sheets (its start,
// the first sheet, the one in the middle, the last): the batch ends with the fault's code, the
// sides finished before it arrive whole, the driver ends the batch, and its next batch takes the
// sheets still in the feeder, whole.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devsim/PageGenerator.h"
#include "devsim/Renderer.h"
#include "devsim/Sense.h"
#include "host_batch.h"
#include "object_life_fixture.h"
#include "testhost/TestHost.h"

namespace {

constexpr uint16_t kMatrixPhotometric = 0x106;
constexpr int32_t kMatrixDpi = 150;
constexpr uint32_t kMatrixUnits = 1200;  // the MODE SELECT unit the driver sets
constexpr uint32_t kMatrixSheets = 3;
constexpr uint8_t kMatrixScanOpcode = 0x1B;  // SCAN: one per sheet

// A text page of A6 (105 x 148 mm in 1/1200 inch).
km::devsim::PageRecipe MatrixPage() {
  km::devsim::PageRecipe page;
  page.widthUnits = 4961;
  page.lengthUnits = 6992;
  return page;
}

// What a host got of one batch: the sides it took whole, and the failure that ended it with the
// request it came with (ZON_ERR_NOPAGE at a start page when the feeder ran empty).
struct MatrixBatch {
  std::vector<lifetest::HostSide> sides;
  int32_t code = 0;
  std::string request;
};

// Start stack; per side start page, forward, data until the side ends, end page, for at most
// maxSides sides; end stack, which must succeed whatever ended the batch.
MatrixBatch MatrixScan(lifetest::HostInstance& host, uint32_t maxSides = kMatrixSheets + 1) {
  MatrixBatch batch;
  km::testhost::ChainElement next;
  const std::array<uint32_t, 4> record = next.Record();
  EXPECT_EQ(host.Send(ZON_DRV_SETNEXT, reinterpret_cast<uintptr_t>(record.data())), 0);
  auto failed = [&batch](int32_t r, const char* request) {
    if (r == 0) return false;
    batch.code = r >> 16;
    batch.request = request;
    return true;
  };
  if (!failed(host.Send(ZON_DRV_SSTACK), "start stack")) {
    std::vector<uint8_t> buffer(0x8000);
    for (uint32_t n = 0; n < maxSides; ++n) {
      if (failed(host.Send(ZON_DRV_SPAGE), "start page")) break;
      lifetest::HostSide side = lifetest::TakeHostSide(host, next, buffer);
      const int32_t ended = host.Send(ZON_DRV_EPAGE);
      if (side.end != ZON_ERR_ENDZONE) {
        failed(static_cast<int32_t>(static_cast<uint32_t>(side.end) << 16), "data");
        break;
      }
      batch.sides.push_back(std::move(side));
      if (failed(ended, "end page")) break;
    }
  }
  EXPECT_EQ(host.Send(ZON_DRV_ESTACK), 0) << "end stack";
  host.Send(ZON_DRV_SETNEXT, 0, 0);
  return batch;
}

// Where in the batch the fault strikes.
enum class MatrixStep { Start, First, Middle, Last };

const char* StepName(MatrixStep step) {
  switch (step) {
    case MatrixStep::Start: return "start";
    case MatrixStep::First: return "first sheet";
    case MatrixStep::Middle: return "middle sheet";
    case MatrixStep::Last: return "last sheet";
  }
  return "?";
}

// The sheet (1-based) of a step; the start is before the first sheet.
uint32_t StepSheet(MatrixStep step) { return step == MatrixStep::Start ? 1 : static_cast<uint32_t>(step); }

// One fault as the simulated scanner's set-up gives it, at a sheet.
struct MatrixFault {
  const char* name;
  std::function<void(km::devsim::FaultConfig&, uint32_t sheet)> inject;
  int32_t code;
  bool bSheetSpent;  // the sheet the fault struck is out of the feeder
  // What the operator does before the next batch (nothing when empty).
  std::function<void(km::devsim::Km310&)> mend;
};

class FaultMatrix : public lifetest::DriverLife {
 protected:
  // A scanner with three generated sheets and the fault, rasterised at the scan's resolution at
  // the left edge, so that a window shows them pixel for pixel.
  void AttachScanner(const MatrixFault& fault, uint32_t sheet) {
    km::devsim::ResetScanners();
    km::devsim::DetachAllScanners();
    Install("sti");
    km::test::InstallMakerModule(m_root, "ruvip.so");
    km::devsim::SimConfig config = Usb();
    config.dpi = kMatrixDpi;
    config.centred = false;
    config.generated.assign(kMatrixSheets, MatrixPage());
    fault.inject(config.faults, sheet);
    km::devsim::AttachScanner(config);
    const std::string name = km::devsim::AttachedScanners().front().internalName;
    Option("Connection", ("STI - " + name.substr(name.rfind('\\') + 1)).c_str());
    // The driver's log is not read here, and writing it costs more than the pages.
    Option("WriteLog", "0");
  }
  // The sides are the generated sheets first, first + 1, ... as the scanner reads them.
  void ExpectSheets(const std::vector<lifetest::HostSide>& sides, uint32_t first) {
    for (size_t i = 0; i < sides.size(); ++i) {
      const uint32_t sheet = first + static_cast<uint32_t>(i);
      SCOPED_TRACE("sheet " + std::to_string(sheet));
      std::vector<uint8_t> clean = CleanSheet(sheet);
      if (sides[i].Tag(kMatrixPhotometric) == 0)
        for (uint8_t& b : clean) b = static_cast<uint8_t>(~b);  // WhiteIsZero
      ASSERT_EQ(sides[i].bytes.size(), clean.size());
      EXPECT_TRUE(sides[i].bytes == clean) << "the side differs from the generated sheet";
    }
  }
  // A generated sheet as the scanner sends it for the front window (the same in every batch of
  // the suite, so each sheet is rendered once).
  const std::vector<uint8_t>& CleanSheet(uint32_t sheet) {
    auto& clean = m_cleanSheets[sheet];
    if (clean.empty()) {
      const auto window = lifetest::LastSetWindow(0);
      EXPECT_TRUE(window);
      if (!window) return clean;
      const km::devsim::Side page = km::devsim::GeneratePage(MatrixPage(), kMatrixDpi, sheet);
      clean = km::devsim::RenderSide(page.image, {0, 0}, *window, kMatrixUnits, 0xFF,
                                     km::devsim::ToneTables::ForWindow(*window))
                  .bytes;
    }
    return clean;
  }

  std::map<uint32_t, std::vector<uint8_t>> m_cleanSheets;
};

TEST_F(FaultMatrix, EachFaultAtEachStepEndsTheBatchWithItsCode) {
  using Faults = km::devsim::FaultConfig;
  auto senseOnScan = [](km::devsim::SenseCode sense) {
    return [sense](Faults& f, uint32_t n) { f.senses.push_back({kMatrixScanOpcode, n, sense.key, sense.asc, sense.ascq}); };
  };
  const MatrixFault coverOpen{"cover open", [](Faults& f, uint32_t) { f.coverOpen = true; }, ZON_ERR_COVEROPEN,
                              false, [](km::devsim::Km310& scanner) { scanner.SetCoverOpen(false); }};
  const MatrixFault jam{"jam", [](Faults& f, uint32_t n) { f.jamAtSheet = n; }, ZON_ERR_PAPERJAM, true, {}};
  const MatrixFault doubleFeed{"double feed", [](Faults& f, uint32_t n) { f.doubleFeedAtSheet = n; },
                               ZON_ERR_DOUBLEFEED, true, {}};
  // Found while loading the sheet: the sheet stays in the feeder.
  const MatrixFault hardware{"hardware error",
                             [](Faults& f, uint32_t n) {
                               f.hardwareErrorCode = 0x1A2;
                               f.hardwareErrorAtSheet = n;
                             },
                             ZON_ERR_HARDWARE, false, {}};
  // A sense or an abort of the sheet's SCAN: the sheet is ejected.
  const MatrixFault skewed{"skewed sheet", senseOnScan(km::devsim::sense::kSkewed), ZON_ERR_SKEW, true, {}};
  const MatrixFault aborted{"aborted scan", [](Faults& f, uint32_t n) { f.aborts.push_back({kMatrixScanOpcode, n}); },
                            ZON_ERR_TIMEOUT, true, {}};
  // The scanner ends the side's data early: the side ends with the error, nothing made up for
  // what did not come, and the sheet is spent.
  const MatrixFault shortSide{"short side",
                              [](Faults& f, uint32_t n) {
                                f.shortSide = n;
                                f.shortSideBytes = 1000;
                              },
                              ZON_ERR_HARDWARE, true, {}};
  const struct {
    const MatrixFault& fault;
    MatrixStep step;
  } cases[] = {
      {coverOpen, MatrixStep::Start},
      {jam, MatrixStep::First},        {jam, MatrixStep::Middle},        {jam, MatrixStep::Last},
      {doubleFeed, MatrixStep::First}, {doubleFeed, MatrixStep::Middle}, {doubleFeed, MatrixStep::Last},
      {hardware, MatrixStep::First},   {hardware, MatrixStep::Middle},   {hardware, MatrixStep::Last},
      {skewed, MatrixStep::First},     {skewed, MatrixStep::Middle},     {skewed, MatrixStep::Last},
      {aborted, MatrixStep::First},    {aborted, MatrixStep::Middle},    {aborted, MatrixStep::Last},
      {shortSide, MatrixStep::First},  {shortSide, MatrixStep::Middle},  {shortSide, MatrixStep::Last},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault.name) + ", " + StepName(c.step));
    const uint32_t sheet = StepSheet(c.step);
    AttachScanner(c.fault, sheet);
    lifetest::HostInstance host(m_host);
    lifetest::StartGreyA6Driver(host, kMatrixDpi);

    MatrixBatch failed = MatrixScan(host);
    EXPECT_EQ(failed.code, c.fault.code) << "at " << failed.request;
    EXPECT_EQ(failed.sides.size(), sheet - 1) << "sides before the fault";
    ExpectSheets(failed.sides, 1);

    // The next batch takes the next sheet left in the feeder, or finds it empty.
    if (c.fault.mend) c.fault.mend(*km::devsim::AttachedScanners().front().target);
    const uint32_t nextSheet = c.fault.bSheetSpent ? sheet + 1 : sheet;
    const MatrixBatch again = MatrixScan(host, 1);
    if (nextSheet > kMatrixSheets) {
      EXPECT_EQ(again.code, ZON_ERR_NOPAGE) << "the next batch, at " << again.request;
      EXPECT_TRUE(again.sides.empty());
    } else {
      EXPECT_EQ(again.code, 0) << "the next batch, at " << again.request;
      ASSERT_EQ(again.sides.size(), 1u) << "the next batch";
      ExpectSheets(again.sides, nextSheet);
    }
    EXPECT_EQ(host.Close(), 0);
  }
}

}  // namespace
