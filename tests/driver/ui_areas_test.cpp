// The scan areas of the KM-310's area dialog, opened for preview through ZonMain: drawn over the
// host's page with the grey veil, hit-tested, and edited by scripted mouse and keys, with every
// change read back by the host as the area's settings. The area rectangles' snapping and clamping
// and the veil's blend values are checked on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"
#include "kit/preview/SDKGrayHaze.h"
#include "kit/preview/SDKPrevImgC.h"
#include "kit/preview/SDKPreviewImage.h"
#include "platform/paths.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "runtime/hostobjects.h"
#include "testsupport/TempRoot.h"
#include "testsupport/PreviewHost.h"
#include "ui_dialogs_fixture.h"

namespace {

using km::runtime::HostObjectKind;

// The host paints a white page over the whole client area.
int32_t WhitePagePaint(uint32_t code, uint32_t data, uint32_t) {
  const uint32_t op = code & 0xFFFF, id = code >> 16;
  if (op == SDK_PAINT_READ) {
    if (const int32_t answer = previewhost::AnswerImageRead(id, data)) return answer;
  } else if (op == SDK_PAINT_PAINT) {
    auto* record = static_cast<SDKPaintRecord*>(km::runtime::ResolveHostObject(data, HostObjectKind::Record));
    HDC dc = record ? static_cast<HDC>(km::runtime::ResolveHostObject(record->hDC, HostObjectKind::Other)) : nullptr;
    if (!dc) return ZON_ERR_PARAM;
    RECT page{record->rcClient[0], record->rcClient[1], record->rcClient[2], record->rcClient[3]};
    FillRect(dc, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  return 0;
}

// One channel of white veiled with the grey 0xC0 at a constant alpha, as the blend computes it.
int Veiled(int under, int alpha) { return (0xC0 * alpha + under * (255 - alpha) + 127) / 255; }

void InstallBlendLibrary(const km::test::ScopedRoot& root,
                         km::platform::Folder where = km::platform::Folder::System) {
  namespace fs = std::filesystem;
  const std::string folder = root.Host(km::platform::FolderPath(where));
  fs::create_directories(folder);
  fs::copy_file(fs::path(KM_MSIMG32_MODULE_DIR) / "Msimg32.so", fs::path(folder) / "Msimg32.so",
                fs::copy_options::overwrite_existing);
}

// An area in eighths of an inch.
struct Eighths {
  int32_t x, y, width, length;
};

class AreaEditTest : public uitest::ModelDialogUiTest {
 protected:
  void SetUp() override {
    uitest::ModelDialogUiTest::SetUp();
    m_callback = km::runtime::RegisterHostFunction(&WhitePagePaint, HostObjectKind::PaintCallback);
  }
  void TearDown() override {
    uitest::ModelDialogUiTest::TearDown();
    km::runtime::UnregisterHostObject(m_callback);
  }

  // A started driver whose model allows three areas a side and lets the host set the counts.
  void StartWithAreas(bool blend = true) {
    if (blend) InstallBlendLibrary(m_root);
    m_instance.emplace(m_host);
    ASSERT_EQ(m_instance->Open(), 0);
    Driver().pM->m_nWindowCountFrontMax = 3;
    Driver().pM->m_nWindowCountBackMax = 3;
    Driver().pM->m_bSingleWindow = 0;
    ASSERT_EQ(m_instance->Start(), 0);
    ASSERT_EQ(Send(ZON_DRV_SET_PAINT_CALLBACK, m_callback, 7), 0);
  }

  // Through ZonMain, as the host reads and sets them.
  int32_t Get(uint16_t id) {
    int32_t value = -12345;
    EXPECT_EQ(Send(ZON_TAG_GET_LONG, id, reinterpret_cast<uintptr_t>(&value)), 0) << std::hex << id;
    return value;
  }
  void Put(uint16_t id, int32_t value) { EXPECT_EQ(Send(ZON_TAG_SET_LONG, id, static_cast<uint32_t>(value)), 0) << std::hex << id; }
  // The driver's own settings (the inch settings have no id the host could use).
  SDKTagBaseC& Setting(SDKStdTag tag) { return *Driver().StdTag(tag); }
  // The counts, the area (the KM-310 keeps one area for every window) in eighths of an inch,
  // then the current area.
  void PlaceAreas(int32_t front, int32_t back, const Eighths& a, int32_t current) {
    Setting(StdTagWindowCountFront).SetLong(0, front);
    Setting(StdTagWindowCountBack).SetLong(0, back);
    Setting(StdTagWindow).SetLong(0, current);
    Setting(StdTagXPositionInch).SetRational(0, SDKRatC(a.x, 8));
    Setting(StdTagYPositionInch).SetRational(0, SDKRatC(a.y, 8));
    Setting(StdTagImageWidthInch).SetRational(0, SDKRatC(a.width, 8));
    Setting(StdTagImageLengthInch).SetRational(0, SDKRatC(a.length, 8));
  }
  // The area as the host reads it, in pixels at 200 dpi (25 to the eighth of an inch), Window
  // put back as it was.
  RECT Area(int32_t w) {
    const int32_t was = Get(kWindow);
    Put(kWindow, w);
    const int32_t x = Get(0x11E), y = Get(0x11F);
    const RECT a{x, y, x + Get(0x100), y + Get(0x101)};
    Put(kWindow, was);
    return a;
  }
  // The count as the driver holds it: the KM-310 answers the host's read of a count with the
  // count the host asked for.
  int32_t Count(SDKStdTag tag) { return Setting(tag).GetLong(0); }
  // Makes area w current as the host would, and lets the dialog follow.
  void Current(int32_t w) {
    Put(kWindow, w);
    Driver().UpdateControls(1);
  }

  static constexpr uint16_t kWindow = 0x69A, kSubWindow = 0x6AD;

  // Opens the area dialog for preview, runs the step with the image window, then cancels.
  void WithAreaDialog(const std::function<void(HWND dialog, HWND image, SDKPrevImgC& object)>& step) {
    km::platform::ui::ModalScript script;
    script.Then([&](HWND dialog) {
      HWND preview = GetDlgItem(dialog, 1000);
      ASSERT_TRUE(preview);
      HWND image = FindWindowEx(preview, nullptr, "SDKPrevImg", nullptr);
      ASSERT_TRUE(image);
      auto* object = reinterpret_cast<SDKPrevImgC*>(GetWindowLongPtr(image, GWLP_USERDATA));
      ASSERT_TRUE(object);
      UpdateWindow(dialog);
      step(dialog, image, *object);
    });
    script.Command(IDCANCEL);
    const int32_t result = Send(zonmsg::kAreaDialog, 0, 0x8);
    EXPECT_TRUE(result == 0 || result == ZON_ERR_CANCEL) << result;
    EXPECT_EQ(script.Remaining(), 0u);
  }

  static void Mouse(HWND image, UINT message, int x, int y, WPARAM keys = 0) {
    SendMessage(image, message, keys, static_cast<LPARAM>(static_cast<uint16_t>(x) | static_cast<uint32_t>(y) << 16));
  }
  // A drag with the left button from one client point to another, then the paint that ends it.
  static void Drag(HWND image, POINT from, POINT to, WPARAM keys = 0) {
    Mouse(image, WM_LBUTTONDOWN, from.x, from.y, MK_LBUTTON | keys);
    Mouse(image, WM_MOUSEMOVE, (from.x + to.x) / 2, (from.y + to.y) / 2, MK_LBUTTON | keys);
    Mouse(image, WM_MOUSEMOVE, to.x, to.y, MK_LBUTTON | keys);
    Mouse(image, WM_LBUTTONUP, to.x, to.y, keys);
    UpdateWindow(image);
  }
  static void Key(HWND dialog, WPARAM key, UINT message = WM_KEYDOWN) {
    SendMessage(GetDlgItem(dialog, 1000), message, key, 0);
  }
  static COLORREF Pixel(HWND image, int x, int y) {
    HDC dc = GetDC(image);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(image, dc);
    return c;
  }
  static POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

  uint32_t m_callback = 0;
};

// Two front areas and a back area, all at the KM-310's one place: each framed and labelled (the
// labels side by side, the back one a line lower), the page outside veiled with alpha 128, the
// current area clear. The blend library is looked for at each paint: before it is installed
// nothing is veiled.
TEST_F(AreaEditTest, TheDialogDrawsEveryAreaAndVeilsThePageAroundTheCurrentOne) {
  StartWithAreas(false);
  PlaceAreas(2, 1, {8, 12, 40, 48}, 1);
  WithAreaDialog([&](HWND dialog, HWND image, SDKPrevImgC& object) {
    Current(1);
    RECT client{};
    GetClientRect(image, &client);
    auto grey = [](int v) { return static_cast<COLORREF>(RGB(v, v, v)); };
    {
      SCOPED_TRACE("without the blend library");
      InvalidateRect(image, nullptr, FALSE);
      UpdateWindow(image);
      EXPECT_EQ(Pixel(image, client.right - 3, client.bottom - 3), grey(255));
    }

    InstallBlendLibrary(m_root);
    InvalidateRect(image, nullptr, FALSE);
    UpdateWindow(dialog);
    km::test::SaveSnapshot(dialog, "km310_area_three_areas");
    const RECT current = object.PageToClient(object.GetAreaRect(1, 0));
    const POINT c = Centre(current);
    EXPECT_EQ(Pixel(image, c.x, c.y), grey(255));
    EXPECT_EQ(Pixel(image, client.right - 3, client.bottom - 3), grey(Veiled(255, 128)));
    EXPECT_EQ(Pixel(image, current.left, c.y - 10), static_cast<COLORREF>(0xC0C0C0));  // the frame, unveiled
    EXPECT_EQ(Get(kWindow), 1);

    // The veil switched off: the page shows as the host painted it.
    Driver().m_GrayHaze.bEnabled = 0;
    InvalidateRect(image, nullptr, FALSE);
    UpdateWindow(image);
    EXPECT_EQ(Pixel(image, client.right - 3, client.bottom - 3), grey(255));
  });
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// Mouse edits in one dialog, each case placing the areas it starts from.
TEST_F(AreaEditTest, DragsMoveAnAreaInsideThePageAndShiftDragsDrawNewOnes) {
  StartWithAreas();
  WithAreaDialog([&](HWND, HWND image, SDKPrevImgC& object) {
    RECT client{};
    GetClientRect(image, &client);
    {
      SCOPED_TRACE("a move stops at the page edge and keeps the size");
      PlaceAreas(1, 1, {8, 8, 24, 16}, 1);
      Current(1);
      const RECT before = Area(1);
      const POINT from = Centre(object.PageToClient(object.GetAreaRect(1, 0)));
      Drag(image, from, POINT{client.right + 150, from.y + 5});
      const RECT moved = Area(1);
      EXPECT_EQ(moved.right - moved.left, before.right - before.left);
      EXPECT_EQ(moved.bottom - moved.top, before.bottom - before.top);
      EXPECT_EQ(moved.right, 1700);  // 8.5 inches at 200 dpi: against the right edge
      EXPECT_GT(moved.top, before.top);
      EXPECT_EQ(object.m_lMode, 0);
      EXPECT_EQ(Get(kWindow), 1);
      EXPECT_EQ(Get(kSubWindow), 0);

      // Back to the left: the left edge stops at 0.
      const POINT again = Centre(object.PageToClient(object.GetAreaRect(1, 0)));
      Drag(image, again, POINT{-200, again.y});
      EXPECT_EQ(Area(1).left, 0);
      EXPECT_EQ(Area(1).right, before.right - before.left);
    }

    // A shift-drag draws a new area on the side the counts ask for.
    const struct {
      int32_t front, back, added;
    } cases[] = {{2, 1, -2}, {2, 2, 3}};
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "shift-drag, " << c.front << " front, " << c.back << " back");
      PlaceAreas(c.front, c.back, {8, 8, 16, 16}, 1);
      Current(1);
      Drag(image, POINT{client.right / 2, client.bottom / 2}, POINT{client.right - 10, client.bottom - 10}, MK_SHIFT);
      EXPECT_EQ(Count(c.added > 0 ? StdTagWindowCountFront : StdTagWindowCountBack), c.added > 0 ? c.added : -c.added);
      EXPECT_EQ(Get(kWindow), 1);
      const RECT drawn = Area(c.added);
      EXPECT_NEAR(drawn.left, 850, 10);  // from the middle of the page
      EXPECT_GT(drawn.right - drawn.left, 600);
    }
  });
}

// Key edits in one dialog, each case placing the areas it starts from.
TEST_F(AreaEditTest, InsertDeleteArrowsAndTabEditAndStepThroughTheAreas) {
  StartWithAreas();
  WithAreaDialog([&](HWND dialog, HWND, SDKPrevImgC& object) {
    // Insert adds a shrunk copy of the current area: 20 page pixels in from each side of the area
    // (400, 400, 1200, 1200), snapped to eighths of an inch (25 pixels) while Units is inches and
    // SnapCoords is on, else exact.
    const int32_t snapWas = Setting(StdTagSnapCoords).GetLong(0);
    const struct {
      int32_t snap;
      RECT expected;
    } inserts[] = {{1, {425, 425, 1175, 1175}}, {0, {420, 420, 1180, 1180}}};
    for (const auto& c : inserts) {
      SCOPED_TRACE(testing::Message() << "insert, snap " << c.snap);
      Setting(StdTagSnapCoords).SetLong(0, c.snap);
      PlaceAreas(1, 2, {16, 16, 32, 32}, -2);
      Current(-2);
      Key(dialog, VK_INSERT);
      EXPECT_EQ(Count(StdTagWindowCountBack), 3);
      EXPECT_EQ(Get(kWindow), -3);
      EXPECT_EQ(object.m_lWindow, -3);
      const RECT added = Area(-3);
      EXPECT_EQ(added.left, c.expected.left);
      EXPECT_EQ(added.top, c.expected.top);
      EXPECT_EQ(added.right, c.expected.right);
      EXPECT_EQ(added.bottom, c.expected.bottom);
      Key(dialog, VK_INSERT);  // a fourth back area is beyond the count's choice
      EXPECT_EQ(Count(StdTagWindowCountBack), 3);
      EXPECT_EQ(Get(kWindow), -3);
    }
    Setting(StdTagSnapCoords).SetLong(0, snapWas);

    {
      SCOPED_TRACE("delete beeps on a middle area and removes the last");
      PlaceAreas(3, 1, {8, 8, 16, 16}, 2);
      Current(2);
      const size_t beeps = km::platform::MessageBeepCount();
      Key(dialog, VK_DELETE);
      EXPECT_EQ(km::platform::MessageBeepCount(), beeps + 1);
      EXPECT_EQ(Count(StdTagWindowCountFront), 3);
      EXPECT_EQ(Get(kWindow), 2);

      Current(3);
      Key(dialog, VK_DELETE);
      EXPECT_EQ(Count(StdTagWindowCountFront), 2);
      EXPECT_EQ(Get(kWindow), 2);
    }
    {
      SCOPED_TRACE("delete resets the only area to the whole page");
      PlaceAreas(1, 1, {8, 8, 16, 16}, 1);
      Current(1);
      Key(dialog, VK_DELETE);
      EXPECT_EQ(Count(StdTagWindowCountFront), 1);
      const RECT reset = Area(1);
      EXPECT_EQ(reset.left, 0);
      EXPECT_EQ(reset.top, 0);
      EXPECT_EQ(reset.right, 1700);
      EXPECT_EQ(reset.bottom, 2200);
    }

    // The arrows and Tab step through the front areas, then the back ones.
    PlaceAreas(3, 2, {8, 8, 16, 16}, 1);
    const struct {
      int32_t from;
      WPARAM key;
      UINT message;
      int32_t to;
    } steps[] = {{3, VK_DOWN, WM_KEYDOWN, -1}, {-2, VK_DOWN, WM_KEYDOWN, 1}, {1, VK_UP, WM_KEYDOWN, -2},
                 {-1, VK_UP, WM_KEYDOWN, 3},   {2, VK_TAB, WM_CHAR, 3},       {-2, VK_TAB, WM_CHAR, 1}};
    for (const auto& c : steps) {
      SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
      Current(c.from);
      Key(dialog, c.key, c.message);
      EXPECT_EQ(Get(kWindow), c.to);
      EXPECT_EQ(object.m_lWindow, c.to);
    }
  });
}

// ---- Rectangles and blends on their own ----

TEST(AreaSnapping, PixelsSnapToTheUnitsGrid) {
  const SDKRatC dpi(200);
  const struct {
    int32_t units;
    RECT r;
    SDKRatC x, width;
  } cases[] = {
      {1, {100, 0, 300, 10}, SDKRatC(4, 8), SDKRatC(8, 8)},
      {2, {100, 0, 300, 10}, SDKRatC(120, 254), SDKRatC(260, 254)},
      {3, {100, 0, 300, 10}, SDKRatC(36, 72), SDKRatC(72, 72)},
      {3, {100, 0, 100, 10}, SDKRatC(36, 72), SDKRatC(1, 72)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "units " << c.units << " width " << c.r.right - c.r.left);
    SDKRatC out[4];
    SDKPrevImgC::PixelsToUnits(c.r, c.units, dpi, dpi, out);
    EXPECT_EQ(out[0], c.x);
    EXPECT_EQ(out[2], c.width);
  }
  // Pixels (or an unknown unit) leave the values as they were.
  SDKRatC kept[4] = {SDKRatC(5), SDKRatC(6), SDKRatC(7), SDKRatC(8)};
  SDKPrevImgC::PixelsToUnits(RECT{100, 0, 300, 10}, 0, dpi, dpi, kept);
  EXPECT_EQ(kept[0], SDKRatC(5));
}

TEST(AreaSnapping, SubAreasStayInsideTheirArea) {
  const RECT area{100, 100, 300, 300};
  const struct {
    RECT sub, expected;
  } rects[] = {
      {{120, 120, 200, 200}, {120, 120, 200, 200}},  // inside: unchanged
      {{50, 50, 400, 400}, {100, 100, 300, 300}},    // cut to the area
      {{290, 295, 500, 500}, {280, 280, 300, 300}},  // at least 20 pixels inside
      {{0, 0, 105, 90}, {100, 100, 120, 120}},
  };
  for (const auto& c : rects) {
    RECT s = c.sub;
    SDKPrevImgC::ClampSubRect(area, s);
    EXPECT_TRUE(s.left == c.expected.left && s.top == c.expected.top && s.right == c.expected.right &&
                s.bottom == c.expected.bottom)
        << s.left << "," << s.top << "," << s.right << "," << s.bottom;
  }

  const SDKRatC quarter(1, 4);
  const struct {
    SDKRatC x, y, w, l, ex, ey, ew, el;
  } inches[] = {
      {SDKRatC(1), SDKRatC(1), SDKRatC(1), SDKRatC(1), SDKRatC(1), SDKRatC(1), SDKRatC(1), SDKRatC(1)},
      {SDKRatC(1), SDKRatC(1), SDKRatC(1, 8), SDKRatC(0), SDKRatC(1), SDKRatC(1), quarter, quarter},
      {SDKRatC(3), SDKRatC(5), SDKRatC(2), SDKRatC(1), SDKRatC(2), SDKRatC(3), SDKRatC(2), SDKRatC(1)},
      {SDKRatC(-1), SDKRatC(0), SDKRatC(6), SDKRatC(1), SDKRatC(0), SDKRatC(0), SDKRatC(6), SDKRatC(1)},
  };
  for (const auto& c : inches) {
    SDKRatC x = c.x, y = c.y, w = c.w, l = c.l;
    SDKPrevImgC::ClampSubArea(SDKRatC(4), SDKRatC(4), x, y, w, l);
    EXPECT_EQ(x, c.ex);
    EXPECT_EQ(y, c.ey);
    EXPECT_EQ(w, c.ew);
    EXPECT_EQ(l, c.el);
  }
}

class AreaVeilTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    km::test::TempRootTest::SetUp();
    m_window = CreateWindowEx(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 60, 60, nullptr, nullptr, nullptr, nullptr);
    m_dc = GetDC(m_window);
  }
  void TearDown() override {
    ReleaseDC(m_window, m_dc);
    DestroyWindow(m_window);
    km::test::TempRootTest::TearDown();
  }
  void White() {
    const RECT all{0, 0, 60, 60};
    FillRect(m_dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  int Grey(int x, int y) { return GetPixel(m_dc, x, y) & 0xFF; }

  HWND m_window = nullptr;
  HDC m_dc = nullptr;
  SDKGrayHazeSettings m_settings;
  const RECT m_outer{0, 0, 60, 60};
};

TEST_F(AreaVeilTest, EachFurtherAreaIsVeiledDarkerUpToFullGrey) {
  InstallBlendLibrary(m_root);
  const RECT clip{10, 10, 30, 30};
  const struct {
    int32_t index, alpha;
  } steps[] = {{0, 160}, {1, 176}, {5, 240}, {6, 255}, {7, 255}};
  for (const auto& s : steps) {
    White();
    InGrayHaze veil(&m_settings, s.index, m_dc, m_outer, clip);
    EXPECT_TRUE(veil.Step());
    EXPECT_EQ(veil.Index(), s.index + 1);
    EXPECT_EQ(Grey(15, 15), Veiled(255, s.alpha)) << s.index;
    EXPECT_EQ(Grey(40, 40), 255);
  }
  // clipEnabled 0: the other areas get no veil of their own.
  m_settings.bClipEnabled = 0;
  White();
  InGrayHaze plain(&m_settings, 0, m_dc, m_outer, clip);
  EXPECT_TRUE(plain.Step());
  EXPECT_EQ(Grey(15, 15), 255);
}

TEST_F(AreaVeilTest, TheWindowVeilLeavesTheCurrentAreaClearAndNeedsItsLibrary) {
  const RECT current{10, 10, 30, 30};
  // The library is taken from the System folder only: one of the same name in the Windows
  // folder, which a bare name's search would reach, is not loaded.
  InstallBlendLibrary(m_root, km::platform::Folder::Windows);
  {
    White();
    OutGrayHaze veil(&m_settings, m_dc, m_outer, current);
    EXPECT_FALSE(veil.MakeClipWindow());
    EXPECT_FALSE(veil.Step());
    EXPECT_EQ(Grey(40, 40), 255);
  }
  InstallBlendLibrary(m_root);
  const struct {
    RECT clip;
    uint8_t enabled;
    int outside;
  } cases[] = {
      {current, 1, Veiled(255, 128)},
      {current, 0, 255},
      {m_outer, 1, 255},           // the current area is the whole window
      {RECT{5, 5, 5, 20}, 1, 255},  // an empty area
  };
  for (const auto& c : cases) {
    White();
    m_settings.bEnabled = c.enabled;
    OutGrayHaze veil(&m_settings, m_dc, m_outer, c.clip);
    veil.MakeClipWindow();
    veil.Step();
    EXPECT_EQ(Grey(40, 40), c.outside);
    EXPECT_EQ(Grey(15, 15), 255);
  }
}

TEST(AreaVeilSettings, BlendValuesOutsideTheByteFallBackToTheirDefaults) {
  SDKGrayHazeSettings s;
  s.Set(1, 0, 300, -1, 20);
  EXPECT_EQ(s.lBlendOnPreview, 128);
  EXPECT_EQ(s.lBlendInClip, 160);
  EXPECT_EQ(s.lStep, 20);
  EXPECT_EQ(s.bClipEnabled, 0);
}

}  // namespace
