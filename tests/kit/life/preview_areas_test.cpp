// The image window's areas on a started kit driver whose areas each have a place of their own
// (three front, two back): what lies under the pointer, the cursor it asks for, the veil each
// area gets, and a page of no extent.
#include <gtest/gtest.h>

#include <filesystem>

#include "LifeDriver.h"
#include "kit/preview/SDKPrevImgC.h"
#include "kit/preview/SDKPreviewC.h"
#include "platform/paths.h"
#include "platform/ui/gdi.h"
#include "platform/ui/paint.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "testsupport/TempRoot.h"

namespace {

using lifetest::LifeDriverC;
using lifetest::LongTag;

class AreasDriverC : public LifeDriverC {
 public:
  AreasDriverC() {
    window.minValue = -2;
    window.maxValue = 3;
  }
  LongTag countFront{*this, "WindowCountFront", 0x6AC, 1, 3, 1};
  LongTag countBack{*this, "WindowCountBack", 0x6AB, 0, 2, 0};
  LongTag subCount{*this, "SubWindowCount", 0x6AF, 0, 0, 0};
};

// An area in tenths of an inch, which the 170 x 220 window shows at 2 pixels each.
struct Tenths {
  int32_t w, x, y, width, length;
};

int Veil(int under, int alpha) { return (0xC0 * alpha + under * (255 - alpha) + 127) / 255; }

// A letter page at 200 dpi shown in a window of 170 x 220: a tenth of an inch is 2 pixels.
class PreviewAreasTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    km::test::TempRootTest::SetUp();
    d.table = lifetest::ModelTable({});
    d.OpenAndStart();
    d.xResolution.SetRational(0, SDKRatC(200));
    d.yResolution.SetRational(0, SDKRatC(200));
    m_owner.Attach(&d);
    m_owner.m_XResolution = m_owner.m_YResolution = SDKRatC(200, 1);
    m_owner.m_lPageWidth = 1700;
    m_owner.m_lPageLength = 2200;
    m_window = CreateWindowEx(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 170, 220, nullptr, nullptr, nullptr, nullptr);
    m_image.m_hwnd = m_window;
    m_image.m_pOwner = &m_owner;
    m_image.m_hLabelFont = SDKPrevImgC::CreateFontFromSpec("MS Sans Serif/8");
    m_image.m_hFramePen = CreatePen(PS_SOLID, 3, 0xC0C0C0);
    UpdateWindow(m_window);  // the window's own first paint, before ours
    m_dc = GetDC(m_window);
  }
  void TearDown() override {
    ReleaseDC(m_window, m_dc);
    m_image.m_hwnd = nullptr;
    DestroyWindow(m_window);
    km::test::TempRootTest::TearDown();
  }
  void Place(int32_t front, int32_t back, std::initializer_list<Tenths> areas, int32_t current) {
    d.countFront.SetLong(0, front);
    d.countBack.SetLong(0, back);
    for (const Tenths& a : areas) {
      d.window.SetLong(0, a.w);
      d.xPositionInch.SetRational(0, SDKRatC(a.x, 10));
      d.yPositionInch.SetRational(0, SDKRatC(a.y, 10));
      d.imageWidthInch.SetRational(0, SDKRatC(a.width, 10));
      d.imageLengthInch.SetRational(0, SDKRatC(a.length, 10));
    }
    d.window.SetLong(0, current);
    m_image.m_lWindow = current;
  }
  int Grey(int x, int y) { return static_cast<int>(GetPixel(m_dc, x, y) & 0xFF); }
  // A white page, then the areas over it.
  void Paint() {
    const RECT all{0, 0, 170, 220};
    FillRect(m_dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    m_image.paintWindows(m_dc, all);
  }
  void InstallBlendLibrary() {
    namespace fs = std::filesystem;
    const std::string folder = m_root.Host(km::platform::FolderPath(km::platform::Folder::System));
    fs::create_directories(folder);
    fs::copy_file(fs::path(KM_MSIMG32_MODULE_DIR) / "Msimg32.so", fs::path(folder) / "Msimg32.so",
                  fs::copy_options::overwrite_existing);
  }

  AreasDriverC d;
  SDKPreviewC m_owner;
  SDKPrevImgC m_image;
  HWND m_window = nullptr;
  HDC m_dc = nullptr;
};

TEST_F(PreviewAreasTest, HandlesComeBeforeBordersAndTheSmallerOfTwoAreasWins) {
  // Area 1 current at (20, 20, 60, 60); 2 inside the larger -1; 3 and -2 the same.
  Place(3, 2,
        {{1, 10, 10, 20, 20}, {2, 40, 40, 20, 20}, {-1, 35, 35, 30, 30}, {3, 10, 80, 20, 10}, {-2, 10, 80, 20, 10}},
        1);
  const struct {
    int x, y;
    int32_t area;
    uint32_t flags;
    LPCSTR cursor;  // null: not asked
  } cases[] = {
      {18, 18, 1, 0x103, IDC_SIZENWSE},     // 2 pixels outside the top-left corner
      {24, 24, 1, 0x3, IDC_SIZEALL},        // inside only
      {42, 21, 1, 0x2003, IDC_SIZENS},      // the top handle wins over the top border
      {48, 21, 1, 0x10003, IDC_UPARROW},    // the top border
      {61, 40, 1, 0x4003, IDC_SIZEWE},      // the right handle, just outside
      {100, 100, 2, 0x1, IDC_ARROW},        // inside 2 and -1: the smaller
      {75, 100, -1, 0x1, nullptr},          // inside -1 only
      {70, 100, -1, 0x20001, IDC_UPARROW},  // the left border of another area
      {40, 170, -2, 0x1, nullptr},          // 3 and -2 the same: the one tested last
      {150, 200, SDKPrevImgC::kNoArea, 0, IDC_ARROW},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    uint32_t flags = 0xFFFF;
    RECT rect{};
    int32_t sub = -1;
    EXPECT_EQ(m_image.hitTest(c.x, c.y, &flags, &rect, &sub), c.area);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(sub, 0);
    if (c.cursor) {
      EXPECT_EQ(m_image.SetAreaCursor(flags), LoadCursor(nullptr, c.cursor));
    }
  }
  EXPECT_EQ(d.window.GetLong(0), 1);  // the tests put Window back
  // In colour-pick mode nothing is hit.
  m_image.m_lMode = 7;
  uint32_t flags = 0xFFFF;
  RECT rect{};
  int32_t sub = -1;
  EXPECT_EQ(m_image.hitTest(24, 24, &flags, &rect, &sub), 0);
  EXPECT_EQ(flags, 0u);
  m_image.m_lMode = 0;
  // The module carries no dropper cursor: the ordinary rules give the arrow.
  EXPECT_EQ(m_image.SetAreaCursor(0x100000), LoadCursor(nullptr, IDC_ARROW));
  // Areas that cannot be changed keep the arrow.
  d.m_dwDialogFlags = 0x8000;
  EXPECT_EQ(m_image.SetAreaCursor(0x103), LoadCursor(nullptr, IDC_ARROW));
  d.m_dwDialogFlags = 0;
}

TEST_F(PreviewAreasTest, EachOtherAreaGetsAVeilOfItsOwnAndTheCurrentOneStaysClear) {
  InstallBlendLibrary();
  Place(3, 1, {{1, 10, 10, 20, 20}, {2, 40, 10, 20, 20}, {3, 10, 40, 20, 20}, {-1, 40, 40, 20, 20}}, 1);
  Paint();
  EXPECT_EQ(Grey(40, 40), 255);                          // the current area
  EXPECT_EQ(Grey(150, 200), Veil(255, 128));             // the page outside
  EXPECT_EQ(Grey(100, 40), Veil(Veil(255, 160), 128));   // area 2, the first other
  EXPECT_EQ(Grey(40, 100), Veil(Veil(255, 176), 128));   // area 3
  EXPECT_EQ(Grey(100, 100), Veil(Veil(255, 192), 128));  // back area -1
  EXPECT_EQ(GetPixel(m_dc, 20, 30) & 0xFFFFFF, 0xC0C0C0u);  // the current frame, unveiled
  EXPECT_EQ(d.window.GetLong(0), 1);

  d.m_GrayHaze.bEnabled = 0;
  Paint();
  for (POINT p : {POINT{150, 200}, POINT{100, 40}, POINT{100, 100}}) EXPECT_EQ(Grey(p.x, p.y), 255);
  d.m_GrayHaze.bEnabled = 1;
  d.m_GrayHaze.bClipEnabled = 0;
  Paint();
  EXPECT_EQ(Grey(100, 40), Veil(255, 128));  // only the window's veil
}

TEST_F(PreviewAreasTest, APageOrWindowOfNoExtentMapsToNothing) {
  const RECT r{100, 100, 300, 300};
  const RECT shown = m_image.PageToClient(r);
  EXPECT_EQ(shown.left, 10);
  EXPECT_EQ(shown.right, 30);
  for (int32_t* extent : {&m_owner.m_lPageWidth, &m_owner.m_lPageLength}) {
    const int32_t kept = *extent;
    *extent = 0;
    const RECT none = m_image.PageToClient(r);
    const RECT back = m_image.ClientToPage(r, true);
    EXPECT_TRUE(none.left == 0 && none.top == 0 && none.right == 0 && none.bottom == 0);
    EXPECT_TRUE(back.left == 0 && back.top == 0 && back.right == 0 && back.bottom == 0);
    *extent = kept;
  }
  SetWindowPos(m_window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER);
  const RECT none = m_image.ClientToPage(r, true);
  EXPECT_TRUE(none.right == 0 && none.bottom == 0);
}

}  // namespace
