// Resources: the text format compiled at run time, finding by type, name and language, string
// tables, icons, cursors, bitmaps and raw data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/errors.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"

using namespace km::platform::ui;

namespace {

// Compiles the sample script under a made-up module handle before each fixture test and checks
// what the find and load calls return for it. The fixture also sets the resource language, because
// tests change it and the setting is not tied to the module they unregister. The last test needs
// no fixture: it feeds faulty scripts to the same compiler and expects each refusal to name a
// line.
const HMODULE kResourceModule = reinterpret_cast<HMODULE>(0x7710000);

std::string ResourceFixture(const char* name) {
  auto path = std::filesystem::path(__FILE__).parent_path() / ".." / "fixtures" / "ui" / name;
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(RegisterModuleResourcesFromText(kResourceModule, ResourceFixture("sample.kmrc"), &error)) << error;
    SetResourceLanguage(0x0409);
  }
  void TearDown() override {
    UnregisterModuleResources(kResourceModule);
    SetResourceLanguage(0x0409);
  }
};

}  // namespace

TEST_F(Resources, FindsByTypeNameAndLanguage) {
  HRSRC r = FindResource(kResourceModule, "sampledialog", RT_DIALOG);  // names ignore case
  ASSERT_TRUE(r);
  const auto* b = static_cast<const uint8_t*>(LockResource(LoadResource(kResourceModule, r)));
  ASSERT_TRUE(b);
  // Joins two bytes, low one first: 01 00 gives 1, and FF FF gives 0xFFFF.
  EXPECT_EQ(b[0] | (b[1] << 8), 1);            // DLGTEMPLATEEX version
  EXPECT_EQ(b[2] | (b[3] << 8), 0xFFFF);       // and signature
  EXPECT_GT(SizeofResource(kResourceModule, r), 100u);
  EXPECT_TRUE(FindResource(kResourceModule, MAKEINTRESOURCE(7), RT_RCDATA));
  // A name written as "#7" is read as the integer 7, so it reaches the same resource as
  // MAKEINTRESOURCE(7).
  EXPECT_TRUE(FindResource(kResourceModule, "#7", RT_RCDATA));

  struct Miss {
    HMODULE module;
    LPCSTR name;
    LPCSTR type;
    DWORD error;
  } misses[] = {
      {kResourceModule, "NODIALOG", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
      {kResourceModule, "X", RT_MENU, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {reinterpret_cast<HMODULE>(0x99), "SAMPLEDIALOG", RT_DIALOG, ERROR_RESOURCE_DATA_NOT_FOUND},
  };
  for (const auto& m : misses) {
    // Cleared for each row, so that the code read below must come from this lookup and not from
    // the row before it.
    SetLastError(0);
    EXPECT_EQ(FindResource(m.module, m.name, m.type), nullptr);
    EXPECT_EQ(GetLastError(), m.error);
  }
  // An exact language that is not there fails; FindResource falls back.
  EXPECT_EQ(FindResourceEx(kResourceModule, RT_DIALOG, "SAMPLEDIALOG", 0x0407), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
  // The exact lookup has just shown that the dialog has no 0x0407 version, so success here can
  // only come from the fallback.
  SetResourceLanguage(0x0407);
  EXPECT_TRUE(FindResource(kResourceModule, "SAMPLEDIALOG", RT_DIALOG));
}

TEST_F(Resources, StringTablesFollowTheLanguage) {
  char buf[64];
  // The result counts characters without the terminator: "KM-310 Driver" has 13.
  EXPECT_EQ(LoadString(kResourceModule, 128, buf, sizeof buf), 13);
  EXPECT_STREQ(buf, "KM-310 Driver");
  EXPECT_EQ(LoadString(kResourceModule, 130, buf, sizeof buf), 11);
  EXPECT_EQ(LoadString(kResourceModule, 4100, buf, sizeof buf), 9);
  // A buffer of 4 holds three characters and the terminator, and the result is the count copied,
  // not the full length.
  EXPECT_EQ(LoadString(kResourceModule, 128, buf, 4), 3);  // cut to the buffer
  EXPECT_STREQ(buf, "KM-");
  EXPECT_EQ(LoadString(kResourceModule, 129, buf, sizeof buf), 0);  // empty entry
  EXPECT_EQ(LoadString(kResourceModule, 131, buf, sizeof buf), 0);  // absent entry of a present block
  // The buffer held "KM-" before the two empty loads, so a load that finds nothing must also clear
  // it.
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(LoadString(kResourceModule, 9999, buf, sizeof buf), 0);
  // The language is chosen for a whole block, not for each string. Ids 128 to 143 share one block,
  // while 4100 lies in the block from 4096 to 4111, so 130 is lost to the German block and 4100
  // still falls back to English.
  SetResourceLanguage(0x0407);
  LoadString(kResourceModule, 128, buf, sizeof buf);
  EXPECT_STREQ(buf, "KM-310 Treiber");
  // Strings come in blocks of sixteen: the German block holds 128 only, so 130 is empty there.
  EXPECT_EQ(LoadString(kResourceModule, 130, buf, sizeof buf), 0);
  EXPECT_EQ(LoadString(kResourceModule, 4100, buf, sizeof buf), 9);  // a block only in English
}

TEST_F(Resources, IconsCursorsAndBitmaps) {
  HICON icon = LoadIcon(kResourceModule, "MAINICON");
  ASSERT_TRUE(icon);
  EXPECT_EQ(LoadIcon(kResourceModule, "MainIcon"), icon);  // shared: the same handle again
  ICONINFO ii;
  ASSERT_TRUE(GetIconInfo(icon, &ii));
  EXPECT_TRUE(ii.fIcon);
  EXPECT_EQ(BitmapPixel(ii.hbmColor, 3, 3), RGB(0, 0, 255));
  // In an icon mask white lets the ground through and black marks the pixels that the colour
  // bitmap covers.
  EXPECT_EQ(BitmapPixel(ii.hbmMask, 0, 0), RGB(255, 255, 255));  // transparent corner
  EXPECT_EQ(BitmapPixel(ii.hbmMask, 3, 3), RGB(0, 0, 0));
  // GetIconInfo makes new bitmaps that the caller must delete; the shared icon itself is left
  // alone.
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  HCURSOR cur = LoadCursor(kResourceModule, "POINTER");
  ASSERT_TRUE(GetIconInfo(cur, &ii));
  // A cursor comes back through the same structure, told apart by fIcon being false, and its
  // hotspot then has meaning.
  EXPECT_FALSE(ii.fIcon);
  EXPECT_EQ(ii.xHotspot, 1u);
  EXPECT_EQ(ii.yHotspot, 2u);
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  // With a null module the name picks one of the system's own icons or cursors.
  EXPECT_TRUE(LoadIcon(nullptr, IDI_WARNING));
  EXPECT_TRUE(LoadCursor(nullptr, IDC_ARROW));
  EXPECT_EQ(LoadIcon(kResourceModule, "NOICON"), nullptr);

  HBITMAP bmp = LoadBitmap(kResourceModule, "CHECKS");
  ASSERT_TRUE(bmp);
  EXPECT_EQ(BitmapPixel(bmp, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(BitmapPixel(bmp, 1, 0), RGB(0, 255, 0));
  EXPECT_EQ(BitmapPixel(bmp, 0, 1), RGB(0, 255, 0));
  DeleteObject(bmp);
  // The flag replaces the colour found at pixel (0, 0) with the window colour. That pixel was red,
  // so it turns into COLOR_WINDOW, while the green one at (1, 0) stays.
  bmp = static_cast<HBITMAP>(LoadImage(kResourceModule, "CHECKS", IMAGE_BITMAP, 0, 0, LR_LOADTRANSPARENT));
  EXPECT_EQ(BitmapPixel(bmp, 0, 0), GetSysColor(COLOR_WINDOW));  // the first pixel's colour
  EXPECT_EQ(BitmapPixel(bmp, 1, 0), RGB(0, 255, 0));
  DeleteObject(bmp);

  HICON drawn = LoadIcon(kResourceModule, "MAINICON");
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP canvas = CreateBitmap(8, 8, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, canvas);
  RECT all{0, 0, 8, 8};
  // The grey ground, 128 in each channel, tells a pixel the icon left untouched from one it
  // painted white.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  DrawIcon(dc, 0, 0, drawn);
  EXPECT_EQ(BitmapPixel(canvas, 0, 0), RGB(128, 128, 128));  // transparent: the ground shows
  EXPECT_EQ(BitmapPixel(canvas, 2, 2), RGB(255, 255, 255));
  // The canvas must leave the device context before it is deleted, since a bitmap still selected
  // cannot be deleted.
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
}

TEST_F(Resources, RawData) {
  HRSRC r = FindResource(kResourceModule, MAKEINTRESOURCE(7), RT_RCDATA);
  ASSERT_EQ(SizeofResource(kResourceModule, r), 5u);
  const auto* b = static_cast<const uint8_t*>(LockResource(LoadResource(kResourceModule, r)));
  // The length is given on both sides, so exactly five bytes are compared: 1, 2, 255, 'o' and 'k'.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 5), std::string("\x01\x02\xff" "ok", 5));
}

TEST(ResourceText, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"dialog D 0 0 10 10\n  pushbutton \"x\" 1 0 0 1\nend\n", "line 3"},
      {"stringtable\n 5 \"open\n", "line 2: unterminated string"},
      {"icon I 2 1\n palette \"a\" 000000\n row \"ab\"\nend\n", "line 3: pixel 'b' is not in the palette"},
      {"bitmap B 1 1\n palette \"a\" none\nend\n", "line 2: bitmaps have no transparent colour"},
      {"rcdata R\n bytes 1 300\nend\n", "line 2: a byte is 0 to 255"},
      {"frobnicate\n", "line 1: unknown keyword 'frobnicate'"},
      {"dialog A 0 0 1 1\nend\ndialog a 0 0 1 1\nend\n", "line 4: resource 'a' defined twice"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(RegisterModuleResourcesFromText(reinterpret_cast<HMODULE>(0x55), c.text, &error)) << c.text;
    // Looks for the message as a part of the error, so other text around it does not matter.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}
