// The 1-bit steps on their own and in the page chain: binarising with its binarisers and
// polarity, the binary-image filter and the isolated dots across blocks, the transparency
// inversion, the quarter and half turns, the rotate-90 step, packing and the page-end test.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/FilterSteps.h"
#include "driver/imaging/BinaryWrappers.h"
#include "driver/imaging/Rotation.h"
#include "driver/imaging/RuvFilters.h"
#include "filter_fixture.h"
#include "platform/msgbox.h"
#include "platform/ui/window.h"
#include "testsupport/Codes.h"
#include "testsupport/MakerModules.h"

namespace {

namespace st = km::driver::state;
using km::driver::imaging::RotateImage;

constexpr int32_t kWholeBlock = 3;  // first and last

// An 8-bit grey image: black (0) on the left half of every line, white (255) on the right.
CImageInfo* HalfBlackGrey(LONG width, LONG height) {
  auto* image = new CImageInfo(width, height, 8, 1, PLANE_ORDER);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) image->SetByte(x, y, x < width / 2 ? 0 : 255);
  image->SetResolution(300, 300);
  return image;
}

// A 1-bit image, all clear, with the given set bits.
CImageInfo* BitsImage(LONG width, LONG height, const std::vector<std::pair<LONG, LONG>>& on = {}) {
  auto* image = new CImageInfo(width, height, 1, 1, PLANE_ORDER);
  std::memset(image->Buffer(), 0, image->BufferSize());
  for (auto [x, y] : on) image->SetBit(x, y, true);
  image->SetResolution(300, 300);
  image->MarkInverted(true);
  return image;
}

class ImagingBinary : public km::test::FilterThreadFixture {
 protected:
  void SetUp() override {
    FilterThreadFixture::SetUp();
    km::platform::ClearMessageBoxJournal();
    km::platform::SetMessageBoxPolicy(nullptr);
    for (const char* lib : {"ruvip.so", "tnlib32.so", "BinTable_Ex.so"}) km::test::InstallMakerModule(m_root, lib);
    params.lTrueBps = 1;
    params.lTrueSpp = 1;
    params.lPhotometric = 0;
    params.dwScannerState = st::kFrontSide;
    driver->BeginFilterProcess(&params);
  }
  void TearDown() override {
    driver->EndFilterProcess();
    FilterThreadFixture::TearDown();
  }
  km::driver::FilterObjectTable& Table() { return driver->m_FilterObjects[params.nFilterIndex]; }
  std::unique_ptr<CImageInfo> Binarize(CImageInfo* image, int32_t position = kWholeBlock) {
    return std::unique_ptr<CImageInfo>(driver->FltBinarize(image, &params, position, nullptr, 0));
  }

  CFilterParams params;
};

TEST_F(ImagingBinary, ThresholdBrightnessAndDiffusion) {
  struct Case {
    const char* name;
    int32_t brightness;
    uint32_t state;
    int32_t mode;
    int32_t slice;  // the library's slice level of the brightness passed (that + 1)
  } cases[] = {
      {"brightness 0 passes 127: the middle", 0, 0, km::ruvip::kBinalizeThreshold, 128},
      {"brightness 100 passes 155: a darker page", 100, 0, km::ruvip::kBinalizeThreshold, 156},
      {"error diffusion: mode 1, brightness 128", 60, st::kErrorDiffusion, km::ruvip::kBinalizeDiffusion, 129},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver->BeginFilterProcess(&params);
    params.lBrightness = c.brightness;
    params.dwScannerState = st::kFrontSide | c.state;
    auto out = Binarize(HalfBlackGrey(16, 4));
    ASSERT_NE(out, nullptr);
    auto* bin = Table().GetAs<CBinalise>(km::driver::kSlotBin);
    ASSERT_NE(bin, nullptr);
    EXPECT_EQ(bin->Params().lMode, c.mode);
    EXPECT_EQ(bin->Params().lSliceLevel, c.slice);
    EXPECT_EQ(out->Bps(), 1);
    EXPECT_EQ(out->XResolution(), 300);
  }
}

TEST_F(ImagingBinary, PolarityFollowsThePhotometricInterpretation) {
  struct Case {
    int32_t photometric;
    bool inverted;
    bool blackBit;  // the bit of a black pixel
  } cases[] = {{0, true, true}, {1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.photometric);
    params.lPhotometric = c.photometric;
    driver->BeginFilterProcess(&params);
    auto out = Binarize(HalfBlackGrey(16, 2));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->IsInverted(), c.inverted);
    EXPECT_EQ(out->GetBit(0, 1), c.blackBit);
    EXPECT_EQ(out->GetBit(15, 1), !c.blackBit);
  }
  // A page that is 1 bit already: white-is-zero makes it inverted (bits flipped).
  params.lPhotometric = 0;
  CImageInfo* bits = BitsImage(16, 1, {{3, 0}});
  bits->MarkInverted(false);
  auto same = Binarize(bits);
  ASSERT_EQ(same.get(), bits);
  EXPECT_TRUE(same->IsInverted());
  EXPECT_FALSE(same->GetBit(3, 0));
  EXPECT_TRUE(same->GetBit(4, 0));
  // Grey for the host: nothing happens.
  params.lTrueBps = 8;
  CImageInfo* grey = HalfBlackGrey(8, 1);
  auto kept = Binarize(grey);
  EXPECT_EQ(kept.get(), grey);
}

TEST_F(ImagingBinary, TextEnhancedBinarisers) {
  params.dwScannerState = st::kFrontSide | st::kTextEnhanced;
  // Mode 0: the adaptive binariser, one job for the page's three blocks.
  params.lTextEnhancedMode = 0;
  driver->BeginFilterProcess(&params);
  int32_t handle = 0;
  for (int32_t position : {1, 0, 2}) {
    auto out = Binarize(HalfBlackGrey(40, 8), position);
    ASSERT_NE(out, nullptr);
    auto* tonemark = Table().GetAs<CTonemark>(km::driver::kSlotBin);
    ASSERT_NE(tonemark, nullptr);
    if (position == 1) handle = tonemark->JobHandle();
    EXPECT_NE(handle, 0);
    EXPECT_EQ(tonemark->IsJobOpen(), position != 2) << position;
    if (position != 2) {
      EXPECT_EQ(tonemark->JobHandle(), handle) << "the same job";
    }
    EXPECT_TRUE(out->GetBit(2, 4)) << "black stays black";
    EXPECT_FALSE(out->GetBit(37, 4));
  }
  EXPECT_EQ(Table().GetAs<CTonemark>(km::driver::kSlotBin)->Params().afFactors[2], 21.0f);
  EXPECT_TRUE(km::platform::MessageBoxJournal().empty()) << "the icon window is there";

  // Mode 1: the table binariser; mode 3: ordered dither with the text-enhanced values.
  params.lTextEnhancedMode = 1;
  params.lTextEnhancedBrightness = -5;
  driver->BeginFilterProcess(&params);
  auto table = Binarize(HalfBlackGrey(40, 2));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Table().GetAs<CTableOutEx>(km::driver::kSlotBin)->GetBrightness(), -5);
  EXPECT_TRUE(table->IsInverted());
  EXPECT_TRUE(table->GetBit(1, 1));
  EXPECT_FALSE(table->GetBit(39, 1));

  params.lTextEnhancedMode = 3;
  params.lTextEnhancedBrightness = 0;
  params.lTextEnhancedContrast = 0;
  driver->BeginFilterProcess(&params);
  ASSERT_NE(Binarize(HalfBlackGrey(40, 2)), nullptr);
  auto* dither = Table().GetAs<CBinalise>(km::driver::kSlotBin);
  EXPECT_EQ(dither->Params().lMode, km::ruvip::kBinalizeDither);
  EXPECT_EQ(dither->Params().lEffectiveSlice, 4);

  // Mode 2 has no binariser: a box, no image, the step's code for the chain.
  params.lTextEnhancedMode = 2;
  driver->BeginFilterProcess(&params);
  EXPECT_EQ(Binarize(HalfBlackGrey(40, 2)), nullptr);
  const auto boxes = km::platform::MessageBoxJournal();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text.rfind("No Code Here", 0), 0u) << boxes.back().text;
  EXPECT_EQ(km::test::CodeOf([&] { driver->BlockFilterProcess(HalfBlackGrey(40, 2), &params, 0, nullptr); }),
            ZON_ERR_SOFTWARE);
}

TEST_F(ImagingBinary, AdaptiveBinariserWithoutItsIconWindowSaysSo) {
  CTonemark first;
  EXPECT_TRUE(km::platform::MessageBoxJournal().empty());
  HWND icon = FindWindow(km::tnlib32::kIconClass, km::tnlib32::kIconTitle);
  ASSERT_NE(icon, nullptr);
  DestroyWindow(icon);
  CTonemark second;  // goes on
  const auto boxes = km::platform::MessageBoxJournal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONINFORMATION);
  EXPECT_EQ(second.Params().alLevels[0], 245);
}

TEST_F(ImagingBinary, TableBinariserTracesWhetherItsLinesFitTheBuffers) {
  SetWriteLogMode(1);
  CTableOutEx table;
  std::unique_ptr<CImageInfo> grey(HalfBlackGrey(40, 4));
  CImageInfo fits(40, 4, 1, 1, PLANE_ORDER);
  EXPECT_EQ(table.Filter(fits, *grey), 1);
  CImageInfo shorter(40, 2, 1, 1, PLANE_ORDER);
  EXPECT_EQ(table.Filter(shorter, *grey), -1) << "the library refuses a destination without room";
  EXPECT_FALSE(shorter.IsInverted()) << "left as it was";
  CloseDriverLog();
  const std::vector<std::string> lines = km::test::DriverLogMessages(m_root);
  std::vector<std::string> checks;
  for (const std::string& line : lines)
    if (line.find("IsBad") != std::string::npos) checks.push_back(line);
  EXPECT_EQ(checks, (std::vector<std::string>{"  IsBadReadPtr()=0", "  IsBadWritePtr()=0", "  IsBadReadPtr()=0",
                                               "  IsBadWritePtr()=1"}));
}

TEST_F(ImagingBinary, BinaryFilterAcrossBlocksAndTheDustModes) {
  // Notch erase over three blocks of 100 lines: the library holds one line back until the last.
  params.dwScannerState = st::kFrontSide | st::kNotchErase;
  driver->BeginFilterProcess(&params);
  std::vector<LONG> heights;
  for (int32_t position : {1, 0, 2}) {
    std::unique_ptr<CImageInfo> out(driver->FltBinFilter(BitsImage(64, 100), &params, position, nullptr));
    ASSERT_NE(out, nullptr);
    heights.push_back(out->Height());
  }
  EXPECT_EQ(heights, (std::vector<LONG>{99, 100, 101}));

  struct Case {
    const char* name;
    int32_t mode;     // "GomiEraseMode"
    int32_t transparency;
    bool filterWorks;  // FltBinFilter removes the dot
    bool isolateWorks;
    bool inverted;     // the transparency inversion
  } cases[] = {
      {"mode 1: the binary filter's dust erase", 1, 0, true, false, false},
      {"mode 2: the isolated-dot step", 2, 0, false, true, false},
      {"mode 2 with a transparency: still inverted", 2, 1, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The process keeps the mode from its first read (of the root's settings): a root of the
    // case's own, where the driver's mode is the default read.
    km::test::ScopedRoot caseRoot;
    SetUp();
    driver->pM->m_lDustEraseMode = c.mode;
    params.dwScannerState = st::kFrontSide | st::kGomiErase;
    params.lTransparencyType = c.transparency;
    driver->BeginFilterProcess(&params);
    CImageInfo* dotted = BitsImage(32, 8, {{10, 4}});
    std::unique_ptr<CImageInfo> filtered(driver->FltBinFilter(dotted, &params, kWholeBlock, nullptr));
    ASSERT_NE(filtered, nullptr);
    EXPECT_EQ(filtered.get() != dotted, c.filterWorks);
    EXPECT_EQ(Table().Get(km::driver::kSlotBinFilter) != nullptr, c.filterWorks);
    if (c.inverted) filtered->Invert();  // back, to look at the dot
    EXPECT_EQ(filtered->GetBit(10, 4), !c.filterWorks);
    if (c.inverted) filtered->Invert();
    CImageInfo* before = filtered.release();
    std::unique_ptr<CImageInfo> cleaned(driver->FltIsolateErase(before, &params, kWholeBlock, nullptr));
    ASSERT_NE(cleaned, nullptr);
    EXPECT_EQ(cleaned.get() != before, c.isolateWorks);
    if (c.isolateWorks && !c.inverted) {
      EXPECT_FALSE(cleaned->GetBit(10, 4));
    }
    if (c.inverted) {
      EXPECT_EQ(cleaned->Buffer()[0], 0xFF) << "every byte inverted";
    }
    TearDown();
  }
  SetUp();
  // A transparency with no binary filter switched on: inverted byte by byte.
  params.dwScannerState = st::kFrontSide;
  params.lTransparencyType = 1;
  CImageInfo* plain = BitsImage(16, 2, {{0, 0}});
  std::unique_ptr<CImageInfo> inverted(driver->FltBinFilter(plain, &params, kWholeBlock, nullptr));
  ASSERT_EQ(inverted.get(), plain);
  EXPECT_EQ(inverted->Buffer()[0], 0x7F);
  EXPECT_EQ(inverted->Buffer()[inverted->Sync()], 0xFF);
}

TEST(ImagingRotateImage, AnglesAndFormats) {
  // 8-bit 2 x 3: (x, y) = 10 y + x.
  CImageInfo src(2, 3, 8, 1, PLANE_ORDER);
  for (LONG y = 0; y < 3; ++y)
    for (LONG x = 0; x < 2; ++x) src.SetByte(x, y, static_cast<BYTE>(10 * y + x + 1));
  CImageInfo turned(3, 2, 8, 1, PLANE_ORDER);
  RotateImage(turned, src, 90);
  EXPECT_EQ(turned.GetByte(2, 0), src.GetByte(0, 0));
  EXPECT_EQ(turned.GetByte(0, 1), src.GetByte(1, 2));
  CImageInfo minus(3, 2, 8, 1, PLANE_ORDER), plus(3, 2, 8, 1, PLANE_ORDER);
  RotateImage(minus, src, -90);
  RotateImage(plus, src, 270);
  EXPECT_TRUE(minus.Compare(plus));
  EXPECT_EQ(plus.GetByte(0, 0), src.GetByte(1, 0)) << "270: (x, y) to (y, W - 1 - x)";
  for (int32_t angle : {0, 45, 360}) {
    CImageInfo any(3, 2, 8, 1, PLANE_ORDER);
    EXPECT_EQ(km::test::CodeOf([&] { RotateImage(any, src, angle); }), ZON_ERR_SOFTWARE) << angle;
  }
  CImageInfo sixteen(2, 3, 16, 1, PLANE_ORDER), sixteenTurned(3, 2, 16, 1, PLANE_ORDER);
  EXPECT_EQ(km::test::CodeOf([&] { RotateImage(sixteenTurned, sixteen, 90); }), ZON_ERR_SOFTWARE);

  // Colour in both orders: every sample where the 8-bit map puts it.
  for (LONG order : {PIXEL_ORDER, PLANE_ORDER}) {
    SCOPED_TRACE(order);
    CImageInfo colour(5, 3, 8, 3, order), out(3, 5, 8, 3, order);
    auto at = [](CImageInfo& image, LONG x, LONG y, LONG s) -> BYTE& {
      return image.RGBOrder() == PLANE_ORDER ? *(image.PixelAddress(x, y) + s * image.Sync())
                                             : *(image.PixelAddress(0, y) + 3 * x + s);
    };
    for (LONG y = 0; y < 3; ++y)
      for (LONG x = 0; x < 5; ++x)
        for (LONG s = 0; s < 3; ++s) at(colour, x, y, s) = static_cast<BYTE>(50 * s + 10 * y + x);
    RotateImage(out, colour, 90);
    for (LONG y = 0; y < 3; ++y)
      for (LONG x = 0; x < 5; ++x)
        for (LONG s = 0; s < 3; ++s) EXPECT_EQ(at(out, 2 - y, x, s), at(colour, x, y, s)) << x << "," << y << "," << s;
  }

  // 1 bit, half turn: the spare bits of the line taken into account.
  std::unique_ptr<CImageInfo> bits(BitsImage(10, 2, {{0, 0}, {9, 1}}));
  std::unique_ptr<CImageInfo> half(BitsImage(10, 2));
  RotateImage(*half, *bits, 180);
  EXPECT_TRUE(half->GetBit(9, 1));
  EXPECT_TRUE(half->GetBit(0, 0));
  EXPECT_FALSE(half->GetBit(0, 1));
}

TEST_F(ImagingBinary, IsolatedDotsAcrossBlocksEqualTheWholePage) {
  // Dots on both sides of the block seams (lines 2/3 and 5/6 of blocks of 3): the step sizes each
  // block's destination by asking the library first, so the blocks give out 2, 3 and 4 lines and
  // together the same pixels as the page in one call.
  driver->pM->m_lDustEraseMode = 2;
  params.dwScannerState = st::kFrontSide | st::kGomiErase;
  const std::vector<std::pair<LONG, LONG>> dots = {{4, 2}, {9, 3}, {20, 5}, {21, 6}, {30, 7}, {40, 0}};
  driver->BeginFilterProcess(&params);
  std::unique_ptr<CImageInfo> whole(driver->FltIsolateErase(BitsImage(48, 9, dots), &params, kWholeBlock, nullptr));
  ASSERT_NE(whole, nullptr);
  ASSERT_EQ(whole->Height(), 9);
  driver->EndFilterProcess();

  driver->BeginFilterProcess(&params);
  std::unique_ptr<CImageInfo> page(BitsImage(48, 9, dots));
  std::vector<LONG> heights;
  std::vector<BYTE> joined;
  for (int32_t block = 0; block < 3; ++block) {
    auto* part = new CImageInfo(48, 3, 1, 1, PLANE_ORDER);
    std::memcpy(part->Buffer(), page->Buffer() + static_cast<size_t>(3 * block) * page->Sync(), 3u * page->Sync());
    part->SetResolution(300, 300);
    part->MarkInverted(true);
    const int32_t position = block == 0 ? 1 : block == 2 ? 2 : 0;
    std::unique_ptr<CImageInfo> out(driver->FltIsolateErase(part, &params, position, nullptr));
    ASSERT_NE(out, nullptr);
    heights.push_back(out->Height());
    joined.insert(joined.end(), out->Buffer(), out->Buffer() + static_cast<size_t>(out->Height()) * out->Sync());
  }
  EXPECT_EQ(heights, (std::vector<LONG>{2, 3, 4}));
  EXPECT_EQ(joined, std::vector<BYTE>(whole->Buffer(), whole->Buffer() + 9u * whole->Sync()));
  EXPECT_FALSE(whole->GetBit(4, 2)) << "a lone dot goes";
}

TEST_F(ImagingBinary, RotateNinetyTurnsFrontsClockwiseAndBacksAnticlockwise) {
  struct Case {
    const char* name;
    uint32_t side;
    std::pair<LONG, LONG> to;  // where source pixel (0, 0) lands in the 3 x 10 result
  } cases[] = {{"front", st::kFrontSide, {2, 0}}, {"back", 0, {0, 9}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    params.dwScannerState = st::kRotationPage | c.side;
    CImageInfo* page = BitsImage(10, 3, {{0, 0}});
    page->SetResolution(300, 200);
    std::unique_ptr<CImageInfo> out(driver->FltRotate90(page, &params, 7, nullptr));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Width(), 3);
    EXPECT_EQ(out->Height(), 10) << "16 lines made, 10 kept";
    EXPECT_EQ(out->XResolution(), 300);
    EXPECT_EQ(out->YResolution(), 200);
    EXPECT_TRUE(out->IsInverted());
    EXPECT_TRUE(out->GetBit(c.to.first, c.to.second));
    int set = 0;
    for (LONG y = 0; y < 10; ++y)
      for (LONG x = 0; x < 3; ++x) set += out->GetBit(x, y);
    EXPECT_EQ(set, 1);
  }
  params.dwScannerState = st::kFrontSide;
  CImageInfo* off = BitsImage(10, 3);
  std::unique_ptr<CImageInfo> same(driver->FltRotate90(off, &params, 7, nullptr));
  EXPECT_EQ(same.get(), off) << "rotate-90 off";
  // A colour page cannot be turned: the page chain fails with the step's code.
  params.dwScannerState = st::kRotationPage | st::kFrontSide | st::kShadingOff | st::kGammaStepOff | st::kEdgeOff;
  params.lTrueBps = 8;
  params.lTrueSpp = 3;
  params.lWidth = params.lAddScaleWidth = 4;
  params.lLength = params.lAddScaleLength = 2;
  auto* colour = new CImageInfo(4, 2, 8, 3, PLANE_ORDER);
  EXPECT_EQ(km::test::CodeOf([&] { driver->PageFilterProcess(colour, &params, nullptr, nullptr); }), ZON_ERR_SOFTWARE);
  // Nor a 16-bit grey page: the turn fails inside the step, and the chain, which still holds the
  // page, frees it once.
  params.lTrueBps = 16;
  params.lTrueSpp = 1;
  auto* deep = new CImageInfo(4, 2, 16, 1, PLANE_ORDER);
  EXPECT_EQ(km::test::CodeOf([&] { driver->PageFilterProcess(deep, &params, nullptr, nullptr); }), ZON_ERR_SOFTWARE);
}

TEST_F(ImagingBinary, PackingToTheOutputWidth) {
  // 1700 pixels in 4-byte lines of 216 bytes: lines of 213.
  params.lAddScaleWidth = 1700;
  CImageInfo* page = BitsImage(1700, 3, {{1699, 2}});
  ASSERT_EQ(page->Sync(), 216);
  std::unique_ptr<CImageInfo> packed(driver->FltPacking(page, &params, 7, nullptr));
  EXPECT_EQ(packed->Sync(), 213);
  EXPECT_TRUE(packed->GetBit(1699, 2));

  // An announced width wider than the lines: the lines grow first, the new bytes zero.
  params.lAddScaleWidth = 20;
  auto* narrow = new CImageInfo(16, 2, 8, 1, PLANE_ORDER);
  std::memset(narrow->Buffer(), 7, narrow->BufferSize());
  std::unique_ptr<CImageInfo> wide(driver->FltPacking(narrow, &params, 7, nullptr));
  EXPECT_EQ(wide->Width(), 20);
  EXPECT_EQ(wide->Sync(), 20);
  EXPECT_EQ(wide->GetByte(15, 1), 7);
  EXPECT_EQ(wide->GetByte(16, 1), 0);

  // Bottom-up: the last line first; the bit stays as it was.
  params.lAddScaleWidth = 8;
  params.dwScannerState = st::kBottomUp;
  auto* rows = new CImageInfo(8, 3, 8, 1, PLANE_ORDER);
  for (LONG y = 0; y < 3; ++y) std::memset(rows->Buffer() + y * rows->Sync(), static_cast<int>(y + 1), 8);
  std::unique_ptr<CImageInfo> flipped(driver->FltPacking(rows, &params, 7, nullptr));
  EXPECT_EQ(flipped->GetByte(0, 0), 3);
  EXPECT_EQ(flipped->GetByte(0, 2), 1);
  EXPECT_TRUE(params.dwScannerState & st::kBottomUp);

  // Width and length exchanged (rotate-90): the announced length is the width.
  params.dwScannerState = st::kRotationPage;
  params.lAddScaleWidth = 100;
  params.lAddScaleLength = 12;
  std::unique_ptr<CImageInfo> swapped(driver->FltPacking(BitsImage(16, 1), &params, 7, nullptr));
  EXPECT_EQ(swapped->Width(), 12);
  EXPECT_EQ(swapped->Sync(), 2);
}

TEST_F(ImagingBinary, PageEndRecordsTheBlankTest) {
  km::test::InstallMakerModule(m_root, "ruvip.so");
  params.bBlankPage = 7;
  std::unique_ptr<CImageInfo> page(BitsImage(64, 64));
  EXPECT_EQ(driver->FltPageEnd(page.get(), &params, 7, nullptr), page.get());
  EXPECT_EQ(params.bBlankPage, 7) << "no test asked";
  params.bCheckBlank = 1;
  params.lBlankParamB = 128;
  params.lBlankThreshold = 5;
  driver->FltPageEnd(page.get(), &params, 7, nullptr);
  EXPECT_EQ(params.bBlankPage, 1);
}

}  // namespace

namespace {

// Line art through both chains: a grey page asked for as 1 bit, white-is-zero.
class ImagingLineArt : public ImagingBinary {
 protected:
  void Describe(LONG width, LONG length, uint32_t state) {
    params.lWidth = params.lAddScaleWidth = width;
    params.lLength = params.lAddScaleLength = length;
    params.lBps = 8;
    params.dwScannerState = st::kGammaStepOff | st::kEdgeOff | st::kShadingOff | state;
  }
};

TEST_F(ImagingLineArt, BlocksComeOutBinarisedInLinesOfWholeBytes) {
  Describe(20, 6, st::kFrontSide);
  driver->BeginFilterProcess(&params);
  for (int block = 0; block < 2; ++block) {
    std::unique_ptr<CImageInfo> out(driver->BlockFilterProcess(HalfBlackGrey(20, 3), &params, 0, nullptr));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Bps(), 1);
    EXPECT_EQ(out->Sync(), 3) << "20 pixels in 3 bytes";
    EXPECT_TRUE(out->IsInverted());
    EXPECT_EQ(out->Buffer()[0], 0xFF);
    EXPECT_EQ(out->Buffer()[1], 0xC0);
    EXPECT_EQ(out->Buffer()[2] & 0xF0, 0x00);
  }
}

TEST_F(ImagingLineArt, PagesTurnByTheirSideAndAreJudgedBlank) {
  struct Case {
    const char* name;
    uint32_t side;
    bool blackAtTop;  // the left half (black) turns to the top for a front, to the bottom for a back
  } cases[] = {{"front: clockwise", st::kFrontSide, true}, {"back: anticlockwise", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Describe(64, 80, st::kRotationPage | c.side);
    params.bCheckBlank = 1;
    params.lBlankParamB = 128;
    params.lBlankThreshold = 5;
    driver->BeginFilterProcess(&params);
    std::unique_ptr<CImageInfo> out(driver->PageFilterProcess(HalfBlackGrey(64, 80), &params, nullptr, nullptr));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Width(), 80);
    EXPECT_EQ(out->Height(), 64);
    EXPECT_EQ(out->Sync(), 10) << "packed to the announced length";
    EXPECT_EQ(out->GetBit(40, 0), c.blackAtTop);
    EXPECT_EQ(out->GetBit(40, 63), !c.blackAtTop);
    EXPECT_EQ(params.bBlankPage, 0) << "half of it is black";
  }
  // A white page is flagged.
  Describe(64, 80, st::kFrontSide);
  params.bCheckBlank = 1;
  params.lBlankParamB = 128;
  params.lBlankThreshold = 5;
  driver->BeginFilterProcess(&params);
  auto* white = new CImageInfo(64, 80, 8, 1, PLANE_ORDER);
  std::memset(white->Buffer(), 250, white->BufferSize());
  white->SetResolution(300, 300);
  std::unique_ptr<CImageInfo> out(driver->PageFilterProcess(white, &params, nullptr, nullptr));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Sync(), 8);
  EXPECT_EQ(params.bBlankPage, 1);
}

}  // namespace
