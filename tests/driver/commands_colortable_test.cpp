// The KM-310's colour tables on the simulated scanner: the lattice read once per driver object,
// the cells a target colour and hue range select for drop-out and for emphasis, the side a window
// belongs to, and the table of no cell.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "commands_window_fixture.h"
#include "driver/core/ColorConversion.h"
#include "testsupport/MakerModules.h"

namespace km::test {
namespace {

// The simulated scanner's lattice level of a vertex index.
uint32_t LatticeLevel(uint32_t n) { return (n * 255 + 4) / 8; }

class ModelColourTable : public WindowSettingsTest {
 protected:
  void SetUp() override {
    WindowSettingsTest::SetUp();
    // The dialog library has to be in place before the driver starts. HueOf also converts its
    // colours through DialogLibrary.
    InstallMakerModule(m_root, "ruvdlg.so");
    StartWindowed();
  }
  // Sends one table and answers its cells (the entries before the 8-byte trailer).
  std::set<uint16_t> Cells(int32_t window, bool dropOut, uint32_t rgb, uint32_t range) {
    // The log is emptied first so that the size check below counts this upload alone.
    ClearCommands();
    driver->SendColorTable(window, dropOut, !dropOut, rgb, range);
    const std::vector<Bytes> tables = DataOf(0x2A);
    EXPECT_EQ(tables.size(), 1u);
    std::set<uint16_t> cells;
    // A failed EXPECT does not end the helper, so this return keeps back() from running on an
    // empty vector.
    if (tables.empty()) return cells;
    const Bytes& t = tables.back();
    EXPECT_EQ(static_cast<uint32_t>(Be32At(t, t.size() - 8)), rgb);
    EXPECT_EQ(static_cast<uint32_t>(Be32At(t, t.size() - 4)), range);
    // Each entry is two bytes, high byte first, with one index per hex digit: cell (7, 6, 6) is
    // 0x766. The bound i + 8 stops before the trailer without subtracting from an unsigned size.
    for (size_t i = 0; i + 8 < t.size(); i += 2) cells.insert(static_cast<uint16_t>(t[i] << 8 | t[i + 1]));
    return cells;
  }
  // The hue of a cell's average colour, and whether it is achromatic.
  static uint32_t HueOf(uint32_t i, uint32_t j, uint32_t k, bool* pAchromatic, uint32_t* pSaturation = nullptr,
                        uint32_t* pValue = nullptr) {
    // A cell lies between two neighbouring levels on each axis. Index 7 averages 223 and 255 to
    // 239, index 0 averages 0 and 32 to 16. A cell counts as achromatic when all three averages
    // share their top three bits.
    const uint32_t r = (LatticeLevel(i) + LatticeLevel(i + 1)) / 2;
    const uint32_t g = (LatticeLevel(j) + LatticeLevel(j + 1)) / 2;
    const uint32_t b = (LatticeLevel(k) + LatticeLevel(k + 1)) / 2;
    *pAchromatic = (r & 0xE0) == (g & 0xE0) && (g & 0xE0) == (b & 0xE0);
    // Red is in the low byte, so 0x0000FF is red and 0x00FF00 is green.
    const uint32_t colour = r | g << 8 | b << 16;
    uint32_t hsv[3] = {};
    km::driver::ColorRGBtoHSV(km::driver::DialogLibrary(), &colour, hsv);
    if (pSaturation) *pSaturation = hsv[1];
    if (pValue) *pValue = hsv[2];
    return hsv[0];
  }
  // Hues lie on a circle of 360 degrees: 350 and 0 are 10 apart, not 350.
  static uint32_t HueDistance(uint32_t a, uint32_t b) {
    const uint32_t d = a > b ? a - b : b - a;
    return d > 180 ? 360 - d : d;
  }
};

TEST_F(ModelColourTable, ATargetNoCellMatchesSendsTheEmptyTable) {
  // A fully saturated colour of a hue that no chromatic cell has.
  std::set<uint32_t> hues;
  for (uint32_t i = 0; i < 8; ++i)
    for (uint32_t j = 0; j < 8; ++j)
      for (uint32_t k = 0; k < 8; ++k) {
        bool achromatic = false;
        const uint32_t hue = HueOf(i, j, k, &achromatic);
        if (!achromatic) hues.insert(hue);
      }
  uint32_t target = 0;
  // Takes the first hue that is missing from the set. Zero can mark "none found" because a colour
  // of full value is never black.
  for (uint32_t h = 0; h < 360 && target == 0; ++h) {
    if (hues.count(h)) continue;
    const uint32_t hsv[3] = {h, 255, 255};
    uint32_t colour = 0, back[3] = {};
    km::driver::ColorHSVtoRGB(km::driver::DialogLibrary(), hsv, &colour);
    km::driver::ColorRGBtoHSV(km::driver::DialogLibrary(), &colour, back);
    // Eight-bit colours cannot express every hue exactly, so a candidate counts only if it
    // survives the way to RGB and back.
    if (back[0] == h) target = colour;
  }
  ASSERT_NE(target, 0u);
  ClearCommands();
  driver->SendColorTable(1, true, false, target, 1);
  // The single entry 0x0FFF names no cell, as indexes end at 7. The trailer is zero here instead
  // of holding colour and range, which is why this test does not go through Cells.
  EXPECT_EQ(DataOf(0x2A).at(0), (Bytes{0x0F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(CommandsOf(0x2A).at(0), (Bytes{0x2A, 0, 0x03, 0, 0x9D, 0, 0, 0, 10, 0}));
}

TEST_F(ModelColourTable, DropOutSelectsTheCellsWithinHalfTheRangeAcrossTheWrap) {
  const std::set<uint16_t> cells = Cells(1, true, 0x0000FF, 60);  // red: hue 0
  ASSERT_FALSE(cells.empty());
  bool wrapped = false;
  for (uint32_t i = 0; i < 8; ++i) {
    for (uint32_t j = 0; j < 8; ++j) {
      for (uint32_t k = 0; k < 8; ++k) {
        bool achromatic = false;
        const uint32_t hue = HueOf(i, j, k, &achromatic);
        // A range of 60 reaches 30 degrees to either side of the target. All 512 cells are
        // compared, so a wrongly selected cell fails as well as a missing one.
        const bool expected = !achromatic && HueDistance(hue, 0) <= 30;
        const uint16_t entry = static_cast<uint16_t>(i << 8 | j << 4 | k);
        EXPECT_EQ(cells.count(entry) == 1, expected) << i << j << k << " hue " << hue;
        wrapped = wrapped || (expected && hue > 180);
      }
    }
  }
  EXPECT_TRUE(wrapped);  // a hue just below 360 is near red too
}

TEST_F(ModelColourTable, ARangeOfOneSelectsTheTargetHueOnly) {
  bool achromatic = false;
  const uint32_t hue = HueOf(7, 0, 0, &achromatic);
  ASSERT_FALSE(achromatic);
  // The target is exactly the average colour of cell (7, 0, 0), 239 red with 16 green and 16 blue,
  // so at least that cell must match.
  const uint32_t target = (LatticeLevel(7) + LatticeLevel(8)) / 2 | ((LatticeLevel(0) + LatticeLevel(1)) / 2) << 8 |
                          ((LatticeLevel(0) + LatticeLevel(1)) / 2) << 16;
  const std::set<uint16_t> cells = Cells(1, true, target, 1);
  EXPECT_EQ(cells.count(0x700), 1u);
  for (uint16_t entry : cells) {
    bool a = false;
    EXPECT_EQ(HueOf(entry >> 8, (entry >> 4) & 0xF, entry & 0xF, &a), hue) << std::hex << entry;
  }
}

// The cell averages 239, 207, 207. The three assertions first confirm that it is chromatic, pale
// and light, and drop-out must still select it, so its absence below is due to emphasis alone.
TEST_F(ModelColourTable, EmphasisLeavesOutPaleLightCells) {
  // Cell (7, 6, 6) is a pale red: saturation below 85, value above 170.
  bool achromatic = false;
  uint32_t saturation = 0, value = 0;
  HueOf(7, 6, 6, &achromatic, &saturation, &value);
  ASSERT_FALSE(achromatic);
  ASSERT_LT(saturation, 85u);
  ASSERT_GT(value, 170u);
  EXPECT_EQ(Cells(1, true, 0x0000FF, 60).count(0x766), 1u);
  const std::set<uint16_t> emphasis = Cells(1, false, 0x0000FF, 60);
  EXPECT_EQ(emphasis.count(0x766), 0u);
  EXPECT_EQ(emphasis.count(0x700), 1u);
  EXPECT_EQ(CommandsOf(0x2A).at(0).at(4), 0xBC);
}

TEST_F(ModelColourTable, WindowsAboveZeroAreTheFrontAndTheLatticeIsReadOnce) {
  ClearCommands();
  // Zero and negative windows go to the back side, code 0xDD. Four uploads share the one lattice
  // read made by the first.
  for (int32_t window : {1, 2, 0, -1}) driver->SendColorTable(window, true, false, 0x0000FF, 60);
  std::vector<uint8_t> sides;
  for (const Bytes& cdb : CommandsOf(0x2A)) sides.push_back(cdb.at(4));
  EXPECT_EQ(sides, (std::vector<uint8_t>{0x9D, 0x9D, 0xDD, 0xDD}));
  EXPECT_EQ(CommandsOf(0x28).size(), 1u);
  EXPECT_EQ(driver->m_bVertexColorReceived, 1);
}

// Leaves the start to the test, because the fault must be in the configuration before the scanner
// is attached.
class ModelColourTableRead : public WindowSettingsTest {
 protected:
  void SetUp() override {
    WindowSettingsTest::SetUp();
    InstallMakerModule(m_root, "ruvdlg.so");
  }
};

TEST_F(ModelColourTableRead, AFailedLatticeReadIsTriedAgainAtTheNextUpload) {
  devsim::SimConfig config = Usb();
  config.faults.senses.push_back({0x28, 1, 4, 0x44, 0x00});
  StartWindowed(config);
  EXPECT_THROW(driver->SendColorTable(1, true, false, 0x0000FF, 60), int32_t);
  EXPECT_EQ(driver->m_bVertexColorReceived, 0);
  // Without the lattice no table goes out, and the flag stays 0 so that the next upload reads
  // again.
  EXPECT_TRUE(CommandsOf(0x2A).empty());
  driver->SendColorTable(1, true, false, 0x0000FF, 60);
  driver->SendColorTable(-1, false, true, 0x00FF00, 90);
  const std::vector<Bytes> reads = CommandsOf(0x28);
  ASSERT_EQ(reads.size(), 2u);
  // The length 0x0B64 is 2916 bytes, which equals 4 bytes for each of the 9 x 9 x 9 vertices. The
  // third upload adds no read.
  EXPECT_EQ(reads[1], (Bytes{0x28, 0, 0x03, 0, 0x1C, 0, 0, 0x0B, 0x64, 0}));
  EXPECT_EQ(CommandsOf(0x2A).size(), 2u);
}

}  // namespace
}  // namespace km::test
