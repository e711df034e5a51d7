// The detection binders and the operations on whole pages built on them: the blank-page test
// with its resolution correction, the paper's width on the backing, the text direction of turned
// pages, the side-by-side join and the punch-hole wrapper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "classlib/PrivateTemp.h"
#include "classlib/RegistryKey.h"
#include "driver/imaging/BinaryWrappers.h"
#include "driver/imaging/DetectionBinders.h"
#include "filter_fixture.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "testsupport/Codes.h"
#include "testsupport/MakerModules.h"

namespace {

// A white 1-bit page (black as set bits) at a resolution.
std::unique_ptr<CImageInfo> WhiteBits(LONG width, LONG height, LONG resolution) {
  auto image = std::make_unique<CImageInfo>(width, height, 1, 1, PLANE_ORDER);
  std::memset(image->Buffer(), 0, image->BufferSize());
  image->SetResolution(resolution, resolution);
  image->MarkInverted(true);
  return image;
}

// count 2 x 2 black squares (4 marks each) in rows from (x0, y0), 4 pixels apart.
void PutSquares(CImageInfo& image, LONG x0, LONG y0, int count, int perRow) {
  for (int i = 0; i < count; ++i) {
    const LONG x = x0 + 4 * (i % perRow), y = y0 + 4 * (i / perRow);
    for (LONG dy = 0; dy < 2; ++dy)
      for (LONG dx = 0; dx < 2; ++dx) image.SetBit(x + dx, y + dy, true);
  }
}

// Lines of "text" at 300 dpi: letter bodies 20 pixels high, every third letter with an
// ascender of 12 above the body, every seventh with a descender of 8 below; the lines start at
// different columns, as lines of text do.
std::unique_ptr<CImageInfo> TextPage(LONG width, LONG height) {
  auto page = WhiteBits(width, height, 300);
  for (LONG top = 60, line = 0; top + 60 < height; top += 60, ++line) {
    int letter = 0;
    for (LONG x = 40 + (line * 7) % 18; x + 14 < width - 40; x += 18, ++letter) {
      if (letter % 6 == 5) continue;  // a space between words
      const LONG up = letter % 3 == 0 ? 12 : 0;
      const LONG down = letter % 7 == 0 ? 8 : 0;
      for (LONG y = top - up; y < top + 20 + down; ++y) {
        const bool stem = y < top || y >= top + 20;
        for (LONG dx = 0; dx < (stem ? 3 : 12); ++dx) page->SetBit(x + dx, y, true);
      }
    }
  }
  return page;
}

class ImagingDetections : public km::test::FilterThreadFixture {
 protected:
  void SetUp() override {
    FilterThreadFixture::SetUp();
    km::platform::ClearMessageBoxJournal();
    km::platform::SetMessageBoxPolicy(nullptr);
    for (const char* lib : {"ruvip.so", "orient20.so", "ImgWork.so"}) km::test::InstallMakerModule(m_root, lib);
    std::memset(driver->pM->m_adBlankSkipPlus, 0, sizeof(driver->pM->m_adBlankSkipPlus));
  }
};

TEST_F(ImagingDetections, BlankPageByMarkCountAndResolution) {
  struct Case {
    const char* name;
    LONG resolution;
    std::vector<double> table;
    int32_t threshold;
    BOOL blank;
  } cases[] = {
      {"300 dpi, no entry: 1200 / 3 = 400, threshold 401", 300, {}, 401, TRUE},
      {"threshold 400 is not above 400", 300, {}, 400, FALSE},
      {"threshold 0: never blank", 300, {}, 0, FALSE},
      {"200 dpi with {200, 1.5}: 1200 / 3.5", 200, {100, 0.4, 200, 1.5}, 343, TRUE},
      {"200 dpi with {200, 1.5}, below 342.9", 200, {100, 0.4, 200, 1.5}, 342, FALSE},
      {"a (0, 0) pair ends the table: 1200 / 2", 200, {100, 0.4, 0, 0, 200, 1.5}, 500, FALSE},
      {"a full table without the resolution", 300, {1, 1, 2, 1, 3, 1, 4, 1, 5, 1, 6, 1, 7, 1}, 401, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(driver->pM->m_adBlankSkipPlus, 0, sizeof(driver->pM->m_adBlankSkipPlus));
    std::copy(c.table.begin(), c.table.end(), driver->pM->m_adBlankSkipPlus);
    auto page = WhiteBits(400, 400, c.resolution);
    PutSquares(*page, 60, 60, 300, 20);  // 1200 marks, away from the edges
    EXPECT_EQ(driver->IsBlankPage(page.get(), 0, 128, c.threshold), c.blank);
  }
  EXPECT_FALSE(driver->IsBlankPage(nullptr, 0, 128, 100));
}

// The dark pixels a page's words hold decide a blank page only when they cannot reach the count
// that proves it is not blank; otherwise the marks are counted. 300 dpi, threshold 10: 30 marks
// prove a page is not blank.
TEST_F(ImagingDetections, BlankPageCountsOnlyWhatTheDecisionNeeds) {
  struct Case {
    const char* name;
    LONG width;
    int dust;     // lone dots, 8 pixels apart: dark but no marks
    int squares;  // 2 x 2 squares: 4 marks each
    bool inverted;
    BOOL blank;
    LONG squareX = 200;  // the squares' first column
    int perRow = 10;
  } cases[] = {
      {"white", 400, 0, 0, true, TRUE},
      {"dust below the proof", 400, 29, 0, true, TRUE},
      {"dust past the proof, no mark", 400, 200, 0, true, TRUE},
      {"7 squares: 28 marks", 400, 0, 7, true, TRUE},
      {"8 squares: 32 marks", 400, 0, 8, true, FALSE},
      {"8 squares among dust", 400, 100, 8, true, FALSE},
      {"white as set bits", 400, 0, 0, false, TRUE},
      {"white as set bits, 8 squares", 400, 0, 8, false, FALSE},
      {"a width of whole bytes but not words", 392, 0, 0, false, TRUE},
      {"an odd width, the padding's bits set", 397, 0, 0, true, TRUE},
      // Marks where a line's bytes are read one by one: past its whole blocks of 32 and 64
      // bytes, and in the used bits of its last byte.
      {"7 squares past the whole blocks", 400, 0, 7, true, TRUE, 360, 1},
      {"8 squares past the whole blocks", 400, 0, 8, true, FALSE, 360, 1},
      {"8 squares past two whole blocks", 560, 0, 8, true, FALSE, 530, 1},
      {"8 squares in the last byte's used bits", 397, 0, 8, true, FALSE, 394, 1},
      {"8 squares in the last byte's used bits, white as set bits", 397, 0, 8, false, FALSE, 394, 1},
      {"7 squares in the last byte's used bits", 397, 0, 7, true, TRUE, 394, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = WhiteBits(c.width, 400, 300);
    for (int i = 0; i < c.dust; ++i) page->SetBit(40 + 8 * (i % 40), 40 + 8 * (i / 40), true);
    PutSquares(*page, c.squareX, 300, c.squares, c.perRow);
    for (LONG y = 0; y < page->Height(); ++y) {  // the bits past the width set (dark here)
      BYTE* line = page->Buffer() + y * page->Sync();
      for (LONG x = c.width; x < page->Sync() * 8; ++x) line[x / 8] = static_cast<BYTE>(line[x / 8] | (0x80 >> (x % 8)));
    }
    if (!c.inverted) {
      page->Invert();
      page->MarkInverted(false);
    }
    EXPECT_EQ(driver->IsBlankPage(page.get(), 0, 128, 10), c.blank);
  }
}

// A bi-level page whose dark pixels cannot make it not blank is answered without the maker's
// library; a page that needs its marks counted needs the library, and without it the user is
// told which file is missing.
TEST_F(ImagingDetections, ABlankBiLevelPageNeedsNoLibrary) {
  std::filesystem::remove(m_root.Host(std::string(km::test::kSharedFilesFolder) + "\\ruvip.so"));
  auto page = WhiteBits(400, 400, 300);
  PutSquares(*page, 200, 300, 7, 10);
  EXPECT_TRUE(driver->IsBlankPage(page.get(), 0, 128, 10));
  EXPECT_EQ(GetModuleHandle("RUVIP.DLL"), nullptr) << "not loaded";
  EXPECT_TRUE(km::platform::MessageBoxJournal().empty());
  PutSquares(*page, 200, 340, 1, 10);  // 32 dark pixels: the marks must be counted
  EXPECT_EQ(km::test::CodeOf([&] { driver->IsBlankPage(page.get(), 0, 128, 10); }), ZON_ERR_NOLIBRARY);
  ASSERT_FALSE(km::platform::MessageBoxJournal().empty());
  EXPECT_NE(km::platform::MessageBoxJournal().back().text.find("RUVIP.DLL"), std::string::npos);
}

// The filter thread's hold keeps the image library loaded between the binders that use it.
TEST_F(ImagingDetections, HeldImageLibraryOutlivesItsBinders) {
  driver->AcquireImageLibrary();
  { CBlankPageDll blank(0, 128, 1); }
  EXPECT_NE(GetModuleHandle("RUVIP.DLL"), nullptr) << "held";
  driver->ReleaseImageLibrary();
  EXPECT_EQ(GetModuleHandle("RUVIP.DLL"), nullptr) << "let go";
  { CBlankPageDll blank(0, 128, 1); }
  EXPECT_EQ(GetModuleHandle("RUVIP.DLL"), nullptr) << "freed with its last binder";
}

TEST_F(ImagingDetections, BlankPageBinderCountsMarksNotDust) {
  auto page = WhiteBits(200, 200, 100);
  PutSquares(*page, 40, 40, 10, 5);
  page->SetBit(150, 150, true);  // a lone dot: dust
  CBlankPageDll blank(0, 128, 1);
  blank.Record().lOptions = 257;
  EXPECT_EQ(blank.IsBlankPage(page->GetHeader()), 0);
  EXPECT_EQ(blank.Record().lMarks, 40u);
  EXPECT_EQ(blank.Record().lPolarity, 1) << "1 bit: the constructor's flag";
  EXPECT_EQ(blank.Record().wLimit, 30000);
  EXPECT_EQ(blank.GetTagId(), 0x1540);
  FILTERIMAGEREQUEST* request = blank.GetImageRequest();
  EXPECT_EQ(request->lBitsPerSample, 1);
  EXPECT_EQ(request->lXResolution, 100);

  // Grey: the opposite flag, and the level decides what is dark.
  CImageInfo grey(64, 64, 8, 1, PLANE_ORDER);
  std::memset(grey.Buffer(), 240, grey.BufferSize());
  for (LONG y = 20; y < 24; ++y)
    for (LONG x = 20; x < 24; ++x) grey.SetByte(x, y, 100);
  CBlankPageDll dark(0, 128, 0);
  dark.Record().lOptions = 257;
  dark.IsBlankPage(grey.GetHeader());
  EXPECT_EQ(dark.Record().lPolarity, 1);
  EXPECT_EQ(dark.Record().lMarks, 16u);
  CBlankPageDll lower(0, 90, 0);
  lower.Record().lOptions = 257;
  lower.IsBlankPage(grey.GetHeader());
  EXPECT_EQ(lower.Record().lMarks, 0u) << "100 is not below 90";
}

TEST_F(ImagingDetections, PaperWidthOnTheBacking) {
  // Dark backing (20) with paper (230) over columns 30 to 129.
  CImageInfo scan(160, 40, 8, 1, PLANE_ORDER);
  for (LONG y = 0; y < 40; ++y)
    for (LONG x = 0; x < 160; ++x) scan.SetByte(x, y, x >= 30 && x < 130 ? 230 : 20);
  scan.SetResolution(100, 100);
  CDetectWidthDll width(true);
  width.SetDefaultRect(0, 5, 160, 30);
  width.SetMargins(2000, 2000);
  width.SetThreshold(50);
  ASSERT_NE(width.Detect(scan.GetHeader()), nullptr);
  EXPECT_EQ(width.X(), 30);
  EXPECT_EQ(width.Width(), 100);
  EXPECT_EQ(width.Y(), 5) << "no height detected: the default's";
  EXPECT_EQ(width.Height(), 30);

  // All backing: no answer, the default rectangle.
  std::memset(scan.Buffer(), 20, scan.BufferSize());
  CDetectWidthDll frame(false);
  frame.SetMargins(2000, 2000);
  frame.SetDefaultRect(100, 100, 50, 50);
  EXPECT_EQ(frame.Detect(scan.GetHeader()), nullptr);
  EXPECT_EQ((std::vector<int32_t>{frame.X(), frame.Y(), frame.Width(), frame.Height()}),
            (std::vector<int32_t>{100, 100, 50, 50}));

  // Widened, then held to a rectangle.
  frame.ExpandRect(10, 20);
  EXPECT_EQ((std::vector<int32_t>{frame.X(), frame.Y(), frame.Width(), frame.Height()}),
            (std::vector<int32_t>{90, 80, 70, 90}));
  frame.ClipRect(0, 0, 150, 150);
  EXPECT_EQ((std::vector<int32_t>{frame.X(), frame.Y(), frame.Width(), frame.Height()}),
            (std::vector<int32_t>{90, 80, 60, 70}));
}

TEST_F(ImagingDetections, OutlineMasksTheBacking) {
  struct Probe {
    LONG x, y;
    BYTE value;
    const char* what;
  };
  // A bi-level case takes the levels dithered with a 4 x 4 ordered pattern (black as set bits);
  // its probes read 1 for black.
  struct Case {
    const char* name;
    LONG width, height, dpi;
    BYTE (*pixel)(LONG x, LONG y);
    std::vector<Probe> probes;
    LONG bits = 8;
  } cases[] = {
      {"a sheet with a slanted left edge filling the scan", 60, 30, 100,
       [](LONG x, LONG y) -> BYTE { return x >= 10 + y / 3 && x < 50 ? 200 : 10; },
       {{5, 0, 255, "backing left of the paper is white now"},
        {18, 29, 255, "backing left of the slanted edge"},
        {55, 10, 255, "backing right of the paper"},
        {30, 10, 200, "the paper stays"}}},
      // At 50 dpi the 2-inch margins are 100 pixels: the sheet ends well inside them.
      {"a narrow sheet on a wide scan, one line dark across", 600, 300, 50,
       [](LONG x, LONG y) -> BYTE { return y != 150 && x >= 20 && x < 300 ? 200 : 10; },
       {{450, 10, 255, "backing right of the sheet, inside the margins"},
        {150, 10, 200, "the paper stays"},
        {10, 150, 255, "a line without light: backing left of the margin"},
        {450, 150, 10, "a line without light: paper assumed inside the margins"}}},
      // A dark backing dithered has light dots on every line: the sheet is where light runs long.
      {"a sheet on a dark backing, dithered", 120, 60, 100,
       [](LONG x, LONG y) -> BYTE { return x == 50 && y == 20 ? 0 : x >= 20 && x < 90 && y < 45 ? 255 : 48; },
       {{5, 8, 0, "backing left of the sheet is white now"},
        {101, 8, 0, "backing right of the sheet"},
        {49, 52, 0, "backing below the sheet"},
        {50, 20, 1, "the mark on the sheet stays"}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static constexpr int kOrder[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    CImageInfo scan(c.width, c.height, c.bits, 1, PLANE_ORDER);
    if (c.bits == 1) {
      std::memset(scan.Buffer(), 0, scan.BufferSize());
      scan.MarkInverted(true);
    }
    for (LONG y = 0; y < c.height; ++y)
      for (LONG x = 0; x < c.width; ++x) {
        const BYTE level = c.pixel(x, y);
        if (c.bits == 1) {
          scan.SetBit(x, y, level <= kOrder[y % 4][x % 4] * 16 + 8);
        } else {
          scan.SetByte(x, y, level);
        }
      }
    scan.SetResolution(c.dpi, c.dpi);
    {
      COutlineDll outline;
      outline.SetOutlineValues(2000, 2000);
      outline.SetOutlineParamA(50);
      outline.SetOutlineParamB(0);
      ASSERT_TRUE(outline.DetectOutline(scan.GetHeader()));
      ASSERT_TRUE(outline.MaskImage(scan.GetHeader()));
      EXPECT_NE(outline.Record().lHandle, 0);
    }
    for (const Probe& p : c.probes) {
      const BYTE value = c.bits == 1 ? static_cast<BYTE>(scan.GetBit(p.x, p.y)) : scan.GetByte(p.x, p.y);
      EXPECT_EQ(value, p.value) << p.what;
    }
  }
}

TEST_F(ImagingDetections, TextDirectionOfTurnedPages) {
  std::unique_ptr<CImageInfo> upright = TextPage(600, 420);
  CRecognizeDirectionDll recognize;
  EXPECT_EQ(recognize.GetImageRequest()->lXResolution, 300);
  // The page turned clockwise by an angle: the direction found is that angle. The library reads
  // the page in its normal polarity, as the page flow hands it over.
  for (const LONG angle : {0, 90, 180, 270}) {
    SCOPED_TRACE(angle);
    std::unique_ptr<CImageInfo> page = angle ? upright->Rotate(angle) : upright->Clone();
    ASSERT_NE(page, nullptr);
    page->SetNormal(true);
    int32_t direction = -1;
    EXPECT_EQ(recognize.Recognize(page->GetHeader(), &direction), 0);
    EXPECT_EQ(direction, angle);
  }
  auto blank = WhiteBits(300, 300, 300);
  blank->SetNormal(true);
  int32_t none = -1;
  EXPECT_EQ(recognize.Recognize(blank->GetHeader(), &none), -1);
  EXPECT_EQ(none, 0);
}

TEST_F(ImagingDetections, SideBySideJoin) {
  struct Case {
    const char* name;
    LONG leftWidth, leftHeight, rightWidth, rightHeight;
    int32_t flags;
    LONG width, stride, height;
  } cases[] = {
      {"byte lines", 100, 50, 60, 80, 1, 160, 160, 80},
      {"4-byte lines, already whole", 100, 50, 60, 80, 0, 160, 160, 80},
      {"4-byte lines", 101, 50, 60, 80, 0, 161, 164, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* left = new CImageInfo(c.leftWidth, c.leftHeight, 8, 1, PLANE_ORDER);
    auto* right = new CImageInfo(c.rightWidth, c.rightHeight, 8, 1, PLANE_ORDER);
    std::memset(left->Buffer(), 10, left->BufferSize());
    std::memset(right->Buffer(), 20, right->BufferSize());
    left->SetResolution(200, 150);
    std::unique_ptr<CImageInfo> joined(driver->PutImageOnSide(left, right, c.flags, 0));
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->Width(), c.width);
    EXPECT_EQ(joined->Sync(), c.stride);
    EXPECT_EQ(joined->Height(), c.height);
    EXPECT_EQ(joined->YResolution(), 150);
    EXPECT_EQ(joined->GetByte(0, 49), 10);
    EXPECT_EQ(joined->GetByte(0, 50), 0xFF) << "the short left half is filled white";
    EXPECT_EQ(joined->GetByte(c.leftWidth, 79), 20);
  }
  // 1 bit: the right image's bits start at bit 9; black fill for colour 1.
  auto left = WhiteBits(9, 2, 100);
  auto right = WhiteBits(7, 1, 100);
  left->SetBit(8, 0, true);
  right->SetBit(0, 0, true);
  right->SetBit(6, 0, true);
  std::unique_ptr<CImageInfo> bits(driver->PutImageOnSide(left.release(), right.release(), 1, 1));
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(bits->Sync(), 2);
  EXPECT_EQ(bits->Buffer()[0], 0x00);
  EXPECT_EQ(bits->Buffer()[1], 0xC1) << "bit 8 of the left, bits 9 and 15 of the right";
  EXPECT_EQ(bits->Buffer()[3], 0x7F) << "the right's missing line is black";
  EXPECT_TRUE(bits->IsInverted());

  // Different polarities of grey: refused, both images gone (the leak check sees to it).
  auto* a = new CImageInfo(4, 2, 8, 1, PLANE_ORDER);
  auto* b = new CImageInfo(4, 2, 8, 1, PLANE_ORDER);
  a->MarkInverted(true);
  EXPECT_EQ(km::test::CodeOf([&] { driver->PutImageOnSide(a, b, 1, 0); }), ZON_ERR_SOFTWARE);
  // Different polarities of 1 bit: the left one is switched.
  auto one = WhiteBits(8, 1, 100);
  auto other = WhiteBits(8, 1, 100);
  other->MarkInverted(false);
  std::unique_ptr<CImageInfo> agreed(driver->PutImageOnSide(one.release(), other.release(), 1, 0));
  EXPECT_FALSE(agreed->IsInverted());
  EXPECT_EQ(agreed->Buffer()[0], 0xFF);
  // One image missing: the other comes back.
  auto* alone = new CImageInfo(4, 2, 8, 1, PLANE_ORDER);
  std::unique_ptr<CImageInfo> back(driver->PutImageOnSide(nullptr, alone, 1, 0));
  EXPECT_EQ(back.get(), alone);
}

TEST_F(ImagingDetections, SideBySideInputsAreDumpedToThePrivateTemporaryFolder) {
  driver->m_lpregGeneral = std::make_unique<CRegistryKey>();
  ASSERT_EQ(driver->m_lpregGeneral->CreateCurrentUser("Software\\Tarvex Imaging Inc.\\KM310\\General"), ERROR_SUCCESS);
  driver->m_lpregGeneral->SetDWORD(3, "DebugObahanLeft");
  driver->m_lpregGeneral->SetDWORD(5, "DebugObahanRight");
  std::string folder;
  ASSERT_TRUE(GetPrivateTempFolder(folder));
  auto host = [&](const char* name) { return *km::platform::MapPath(folder + name); };
  std::unique_ptr<CImageInfo> joined(
      driver->PutImageOnSide(new CImageInfo(4, 2, 8, 1, PLANE_ORDER), new CImageInfo(4, 2, 8, 1, PLANE_ORDER), 1, 0));
  EXPECT_TRUE(km::test::HostFileExists(host("DebugObahanLeft003.bmp")));
  EXPECT_TRUE(km::test::HostFileExists(host("DebugObahanRight005.bmp")));
  EXPECT_EQ(driver->m_lpregGeneral->GetDWORD("DebugObahanLeft", 0), 4u);
  EXPECT_EQ(driver->m_lpregGeneral->GetDWORD("DebugObahanRight", 0), 6u);
  // 16 bits per sample: TIFF files, written before the join refuses the depth.
  EXPECT_EQ(km::test::CodeOf([&] {
              driver->PutImageOnSide(new CImageInfo(4, 8, 2, 16, 1, PLANE_ORDER), new CImageInfo(4, 8, 2, 16, 1, PLANE_ORDER),
                                     1, 0);
            }),
            ZON_ERR_SOFTWARE);
  EXPECT_TRUE(km::test::HostFileExists(host("DebugObahanLeft004.tif")));
  EXPECT_TRUE(km::test::HostFileExists(host("DebugObahanRight006.tif")));
}

TEST_F(ImagingDetections, PunchHolesNearTheEdges) {
  // 100 dpi: a disc of 6 mm (about 24 pixels) near the left edge, one in the middle, a bar.
  auto page = WhiteBits(400, 300, 100);
  auto disc = [&](LONG cx, LONG cy, LONG r) {
    for (LONG y = cy - r; y <= cy + r; ++y)
      for (LONG x = cx - r; x <= cx + r; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) page->SetBit(x, y, true);
  };
  disc(30, 150, 12);
  disc(200, 150, 12);
  for (LONG x = 10; x < 60; ++x) page->SetBit(x, 40, true);
  page->MarkInverted(false);
  page->Invert();  // a normal page: black as clear bits
  SetWriteLogMode(1);
  {
    // Made and destroyed, the remover says so under the base's name.
    CImgDeleteHole another(1, 2);
  }
  const std::vector<std::string> life = km::test::DriverLogMessages(m_root);
  SetWriteLogMode(0);
  const auto made = std::find(life.begin(), life.end(), "RuvCFilter::constructor");
  ASSERT_NE(made, life.end());
  EXPECT_NE(std::find(made, life.end(), "RuvCFilter::destructor"), life.end());
  CImgDeleteHole holes;
  EXPECT_EQ(holes.GetTagId(), 0x763);
  EXPECT_EQ(holes.DeleteHoles1(*page, 0), 0);
  EXPECT_TRUE(page->IsInverted()) << "switched to black as set bits, and left so";
  EXPECT_FALSE(page->GetBit(30, 150)) << "the hole is filled";
  EXPECT_TRUE(page->GetBit(200, 150)) << "a disc in the middle stays";
  EXPECT_TRUE(page->GetBit(30, 40)) << "a line stays";

  CImageInfo grey(16, 16, 8, 1, PLANE_ORDER);
  CImageInfo target(16, 16, 8, 1, PLANE_ORDER);
  EXPECT_EQ(holes.Filter(target, grey), -1);

  // From a source into a destination, and only where a mask allows it.
  disc(30, 150, 12);
  disc(370, 60, 12);
  auto copy = WhiteBits(400, 300, 100);
  auto mask = WhiteBits(400, 300, 100);
  for (LONG y = 0; y < 300; ++y)
    for (LONG x = 0; x < 200; ++x) mask->SetBit(x, y, true);  // the left half only
  EXPECT_EQ(holes.DeleteHolesMasked(*copy, *mask, *page), 0);
  EXPECT_FALSE(copy->GetBit(30, 150));
  EXPECT_TRUE(copy->GetBit(370, 60)) << "outside the mask";
  EXPECT_TRUE(copy->GetBit(200, 150));
  EXPECT_TRUE(page->GetBit(30, 150)) << "the source is left as it was";
  auto whole = WhiteBits(400, 300, 100);
  EXPECT_EQ(holes.Filter(*whole, *page), 0);
  EXPECT_FALSE(whole->GetBit(370, 60));
}

}  // namespace
