// Slider glyphs: geometry by pixel probes on the rendered overlay windows, the glyph factory, and
// a snapshot of a dialog with the four glyphs at the ends of two sliders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "classlib/SliderGlyphs.h"
#include "platform/errors.h"
#include "platform/msgbox.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/paint.h"
#include "platform/ui/resources.h"
#include "platform/ui/snapshot.h"

using namespace km::platform::ui;

namespace {

constexpr COLORREF kGlyphBlack = 0x000000;
constexpr COLORREF kGlyphGrey = 0x808080;
constexpr COLORREF kGlyphLightGrey = 0xC0C0C0;
constexpr COLORREF kGlyphWhite = 0xFFFFFF;

// One letter per colour, for readable failure output.
char Letter(COLORREF c) {
  if (c == kGlyphBlack) return '#';
  if (c == kGlyphWhite) return 'o';
  if (c == kGlyphGrey) return '+';
  if (c == GetSysColor(COLOR_BTNFACE)) return '.';
  if (c == kGlyphLightGrey) return ':';
  return '?';
}

std::string Picture(HBITMAP bmp) {
  BITMAP bm{};
  GetObject(bmp, sizeof bm, &bm);
  std::string out = "\n";
  for (int y = 0; y < bm.bmHeight; ++y) {
    for (int x = 0; x < bm.bmWidth; ++x) out += Letter(BitmapPixel(bmp, x, y));
    out += '\n';
  }
  return out;
}

LRESULT HostProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

std::filesystem::path SnapshotDir() {
  const char* dir = getenv("KM310_SNAPSHOT_DIR");
  auto out = dir ? std::filesystem::path(dir)
                 : std::filesystem::read_symlink("/proc/self/exe").parent_path() / "snapshots";
  std::filesystem::create_directories(out);
  return out;
}

// Writes the bitmap enlarged `factor` times, each pixel a square.
bool SaveMagnified(HBITMAP bitmap, int factor, const std::string& path) {
  BITMAP bm{};
  GetObject(bitmap, sizeof bm, &bm);
  HDC src = CreateCompatibleDC(nullptr), dst = CreateCompatibleDC(nullptr);
  HBITMAP big = CreateBitmap(bm.bmWidth * factor, bm.bmHeight * factor, 1, 32, nullptr);
  HGDIOBJ oldSrc = SelectObject(src, bitmap), oldDst = SelectObject(dst, big);
  StretchBlt(dst, 0, 0, bm.bmWidth * factor, bm.bmHeight * factor, src, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  SelectObject(src, oldSrc);
  SelectObject(dst, oldDst);
  DeleteDC(src);
  DeleteDC(dst);
  bool saved = SaveBitmapPng(big, path);
  DeleteObject(big);
  return saved;
}

// A host window with one plain static item of an exact pixel size, covered by a glyph.
class Glyphs : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASS wc{};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = "GlyphHost";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    ASSERT_TRUE(RegisterClass(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
    m_windows = WindowCount();
    m_objects = GdiObjectCount();
    km::platform::ClearMessageBoxJournal();
    m_host = CreateWindowEx(0, "GlyphHost", "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 40, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_TRUE(m_host);
  }
  void TearDown() override {
    DestroyWindow(m_host);
    EXPECT_EQ(WindowCount(), m_windows);
    EXPECT_EQ(GdiObjectCount(), m_objects);
    EXPECT_TRUE(km::platform::MessageBoxJournal().empty());  // every pen and brush was deleted
  }

  // Renders glyph `type` over a new w x h item; answers the overlay window's picture.
  HBITMAP Render(int type, int w, int h) {
    const int id = 300 + m_items++;
    CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 4 + 24 * (id - 300), 4, w, h, m_host,
                   reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    CSubclassWnd* glyph = NewSliderGlyph(type);
    if (!glyph || !glyph->Create(m_host, id, 0)) return nullptr;
    return RenderWindow(glyph->GetOverlayWindow());
  }

  HWND m_host = nullptr;
  int m_items = 0;
  size_t m_windows = 0;
  size_t m_objects = 0;
};

struct GlyphProbe {
  int x, y;
  COLORREF colour;  // CLR_NONE: the button face
};

struct GlyphCase {
  const char* what;
  int type, width, height;
  std::vector<GlyphProbe> probes;
};

const GlyphCase kCases[] = {
    // 13 x 13 pixels: the area is 14 x 14, s = 15, o = 0, c = 7, e = 14, k5 = 3, k6 = 2, r = 3.
    {"bright sun",
     kGlyphBrightSun,
     13,
     13,
     {
         {7, 0, kGlyphBlack}, {7, 2, kGlyphBlack}, {7, 3, CLR_NONE},        // top ray, end point left out
         {7, 12, kGlyphBlack}, {7, 11, CLR_NONE},                       // bottom ray from e = 14
         {0, 7, kGlyphBlack}, {2, 7, kGlyphBlack}, {3, 7, CLR_NONE},        // left ray
         {12, 7, kGlyphBlack}, {11, 7, CLR_NONE},                       // right ray
         {12, 2, kGlyphBlack}, {11, 3, kGlyphBlack}, {10, 4, CLR_NONE},     // upper right
         {12, 12, kGlyphBlack}, {11, 11, kGlyphBlack},                       // lower right
         {2, 12, kGlyphBlack}, {3, 11, kGlyphBlack},                         // lower left
         {2, 2, kGlyphBlack}, {3, 3, kGlyphBlack}, {4, 4, CLR_NONE},        // upper left
         {4, 7, kGlyphBlack}, {10, 7, kGlyphBlack}, {7, 4, kGlyphBlack}, {7, 10, kGlyphBlack},  // disc (4, 4, 11, 11)
         {5, 7, kGlyphWhite}, {7, 7, kGlyphWhite}, {8, 8, kGlyphWhite}, {9, 9, kGlyphBlack},
         {0, 0, CLR_NONE}, {12, 0, CLR_NONE}, {0, 12, CLR_NONE}, {5, 1, CLR_NONE},
     }},
    // Same area: s = 13, o = 0, c = 6, e = 12, k5 = 2, k6 = 2, r = 2.
    {"dark sun",
     kGlyphDarkSun,
     13,
     13,
     {
         {6, 0, kGlyphBlack}, {6, 1, kGlyphBlack}, {6, 2, CLR_NONE},
         {6, 12, kGlyphBlack}, {6, 11, kGlyphBlack}, {6, 10, CLR_NONE},
         {0, 6, kGlyphBlack}, {1, 6, kGlyphBlack}, {2, 6, CLR_NONE},
         {12, 6, kGlyphBlack}, {11, 6, kGlyphBlack}, {10, 6, CLR_NONE},
         {10, 2, kGlyphBlack}, {9, 3, kGlyphBlack},
         {10, 10, kGlyphBlack}, {9, 9, kGlyphBlack},
         {2, 10, kGlyphBlack}, {3, 9, kGlyphBlack},
         {2, 2, kGlyphBlack}, {3, 3, kGlyphBlack},
         {4, 6, kGlyphBlack}, {8, 6, kGlyphBlack}, {6, 4, kGlyphBlack}, {6, 8, kGlyphBlack},  // disc (4, 4, 9, 9)
         {5, 6, kGlyphGrey}, {6, 6, kGlyphGrey}, {7, 7, kGlyphGrey},
         {12, 12, CLR_NONE}, {0, 0, CLR_NONE}, {8, 1, CLR_NONE},
     }},
    // A wide item: the glyph square follows the smaller side and sits at the left.
    {"bright sun, wide",
     kGlyphBrightSun,
     20,
     13,
     {{7, 0, kGlyphBlack}, {14, 7, kGlyphBlack}, {12, 7, kGlyphBlack}, {11, 7, CLR_NONE}, {15, 7, CLR_NONE}, {19, 7, CLR_NONE}}},
    // 12 x 12 pixels: d = 9, o = 1, x = 6; the disc is (1, 1, 10, 10), its right half from x = 6.
    {"high contrast",
     kGlyphHighContrast,
     12,
     12,
     {
         {1, 5, kGlyphBlack}, {9, 5, kGlyphBlack}, {5, 1, kGlyphBlack}, {5, 9, kGlyphBlack},  // outline
         {2, 5, kGlyphWhite}, {4, 4, kGlyphWhite}, {5, 5, kGlyphWhite}, {5, 7, kGlyphWhite},  // left half
         {6, 5, kGlyphBlack}, {7, 4, kGlyphBlack}, {8, 6, kGlyphBlack},                  // right half
         {0, 0, CLR_NONE}, {11, 11, CLR_NONE}, {0, 5, CLR_NONE}, {10, 5, CLR_NONE}, {1, 1, CLR_NONE},
     }},
    {"low contrast",
     kGlyphLowContrast,
     12,
     12,
     {
         {1, 5, kGlyphBlack}, {9, 5, kGlyphBlack}, {5, 1, kGlyphBlack}, {5, 9, kGlyphBlack},
         {2, 5, kGlyphLightGrey}, {5, 5, kGlyphLightGrey},
         {6, 5, kGlyphGrey}, {7, 4, kGlyphGrey}, {8, 6, kGlyphGrey},
         {0, 0, CLR_NONE}, {11, 11, CLR_NONE}, {10, 5, CLR_NONE},
     }},
};

}  // namespace

TEST_F(Glyphs, GeometryByPixelProbes) {
  for (const auto& c : kCases) {
    HBITMAP shot = Render(c.type, c.width, c.height);
    ASSERT_TRUE(shot) << c.what;
    std::string picture = Picture(shot);
    for (const auto& p : c.probes) {
      COLORREF want = p.colour == CLR_NONE ? GetSysColor(COLOR_BTNFACE) : p.colour;
      EXPECT_EQ(BitmapPixel(shot, p.x, p.y), want) << c.what << " at " << p.x << "," << p.y << picture;
    }
    DeleteObject(shot);
  }
}

TEST_F(Glyphs, PaintingValidatesTheOverlay) {
  HBITMAP shot = Render(kGlyphHighContrast, 12, 12);
  ASSERT_TRUE(shot);
  DeleteObject(shot);
  HWND overlay = GetWindow(GetDlgItem(m_host, 300), GW_CHILD);
  ASSERT_TRUE(overlay);
  RECT r{};
  EXPECT_FALSE(GetUpdateRect(overlay, &r, FALSE));
}

TEST_F(Glyphs, TheFactoryKnowsFourTypes) {
  CSubclassWnd* made[] = {NewSliderGlyph(0), NewSliderGlyph(1), NewSliderGlyph(2), NewSliderGlyph(3)};
  EXPECT_TRUE(dynamic_cast<CBrightGlyphWnd*>(made[0]));
  EXPECT_TRUE(dynamic_cast<CDarkGlyphWnd*>(made[1]));
  EXPECT_TRUE(dynamic_cast<CHighContrastGlyphWnd*>(made[2]));
  EXPECT_TRUE(dynamic_cast<CLowContrastGlyphWnd*>(made[3]));
  for (CSubclassWnd* g : made) delete g;
  EXPECT_EQ(NewSliderGlyph(4), nullptr);
  EXPECT_EQ(NewSliderGlyph(-1), nullptr);
}

namespace {

const HMODULE kGlyphModule = reinterpret_cast<HMODULE>(0x7732000);

// Brightness and contrast sliders, each with a 9 x 9 or 10 x 10 item at both ends.
const char* const kSliderDialog = R"(
dialog SLIDERS 0 0 140 56
  style 0x90c800c0
  caption "Image"
  font 8 "MS Sans Serif"
  control 401 STATIC "" 8 10 9 9
  ltext "Brightness" -1 22 10 90 9
  control 402 STATIC "" 118 10 9 9
  control 403 STATIC "" 8 32 10 10
  ltext "Contrast" -1 22 33 90 9
  control 404 STATIC "" 118 32 10 10
end
)";

INT_PTR SliderDialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

}  // namespace

TEST_F(Glyphs, SnapshotOfTheSliderDialog) {
  std::string error;
  ASSERT_TRUE(RegisterModuleResourcesFromText(kGlyphModule, kSliderDialog, &error)) << error;
  HWND dlg = CreateDialogParam(kGlyphModule, "SLIDERS", nullptr, SliderDialogProc, 0);
  ASSERT_TRUE(dlg);
  const struct {
    int id, type;
  } items[] = {{401, kGlyphDarkSun}, {402, kGlyphBrightSun}, {403, kGlyphLowContrast}, {404, kGlyphHighContrast}};
  std::vector<HWND> overlays;
  for (const auto& item : items) {
    CSubclassWnd* glyph = NewSliderGlyph(item.type);
    ASSERT_TRUE(glyph->Create(dlg, item.id, 0));
    overlays.push_back(glyph->GetOverlayWindow());
  }
  auto dir = SnapshotDir();
  ASSERT_TRUE(SaveWindowPng(dlg, (dir / "slider_glyphs.png").string()));

  // The dialog four times larger, for a person to look at.
  HBITMAP shot = RenderWindow(dlg);
  ASSERT_TRUE(shot);
  EXPECT_TRUE(SaveMagnified(shot, 4, (dir / "slider_glyphs_x4.png").string()));
  DeleteObject(shot);

  DestroyWindow(dlg);
  for (HWND w : overlays) EXPECT_EQ(FindOverlay(w, 0), nullptr);
  UnregisterModuleResources(kGlyphModule);
}
