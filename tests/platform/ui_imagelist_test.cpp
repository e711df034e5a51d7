// Image lists (masks from a colour or a bitmap, the drawing styles, growth, lists loaded from a
// bitmap resource, refused handles), bitmaps loaded as DIB sections, and cursors made from masks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/modules.h"
#include "platform/ui/gdi.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/resources.h"

using namespace km::platform::ui;

namespace {

// The number is only a key: the fixture registers the resource text under it, and the loading
// calls pass the same value to find it again.
const HMODULE kImagesModule = reinterpret_cast<HMODULE>(0x7750000);

// Three 4 x 2 images side by side: each a colour on a teal ground ("." the transparent colour).
constexpr char kImagesResources[] = R"(
bitmap STRIP 12 2
  palette "." 008080
  palette "r" ff0000
  palette "g" 00ff00
  palette "b" 0000ff
  row "r...g...bb.."
  row "rr..gg..b..."
end
)";

// Must be the same colour as the "." entry of the palette, 008080, since 0x80 is 128. It is passed
// as the mask colour, and a mismatch would leave the ground opaque.
constexpr COLORREF kTeal = RGB(0, 128, 128);
// Differs from the colours in the test images, so a pixel that was never drawn can be told from
// one that was.
constexpr COLORREF kGround = RGB(200, 200, 200);

// A 32-bit bitmap from rows of colours.
HBITMAP BitmapOf(const std::vector<std::vector<COLORREF>>& rows) {
  // The first row gives the width. There must be at least one row, and no row may be shorter than
  // the first, since the loop below indexes without a check. The caller owns the bitmap and
  // deletes it.
  const int w = static_cast<int>(rows.front().size()), h = static_cast<int>(rows.size());
  HBITMAP bitmap = CreateBitmap(w, h, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(dc, x, y, rows[static_cast<size_t>(y)][static_cast<size_t>(x)]);
  // The bitmap has to leave the DC before it is handed out: a bitmap can be selected into only one
  // DC at a time.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

// Draws image i of a list on a ground of kGround and answers the pixels of the image's place.
std::vector<COLORREF> Drawn(HIMAGELIST list, int i, UINT style) {
  int cx = 0, cy = 0;
  ImageList_GetIconSize(list, &cx, &cy);
  // One pixel of margin on each side: a 4 x 2 image gets a 6 x 4 target and is drawn at (1, 1),
  // which leaves the corner (0, 0) to show any spill.
  HBITMAP target = CreateBitmap(cx + 2, cy + 2, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  HBRUSH ground = CreateSolidBrush(kGround);
  RECT all{0, 0, cx + 2, cy + 2};
  FillRect(dc, &all, ground);
  DeleteObject(ground);
  EXPECT_TRUE(ImageList_Draw(list, i, dc, 1, 1, style));
  std::vector<COLORREF> pixels;
  // Row by row from the top left, so the pixel (x, y) of the image stands at y * cx + x. The
  // expected lists below are written in that order.
  for (int y = 1; y <= cy; ++y)
    for (int x = 1; x <= cx; ++x) pixels.push_back(GetPixel(dc, x, y));
  EXPECT_EQ(GetPixel(dc, 0, 0), kGround);  // nothing outside the image
  // Deselected first, because DeleteObject refuses a bitmap that is still selected into a DC.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(target);
  return pixels;
}

using Pixels = std::vector<COLORREF>;
// In a mask K marks a pixel that is drawn and W one that lets the ground through. An S in an
// expected list therefore means that the target was left untouched there.
constexpr COLORREF R = RGB(255, 0, 0), G = RGB(0, 255, 0), B = RGB(0, 0, 255), K = RGB(0, 0, 0),
                   W = RGB(255, 255, 255), S = kGround;

// Registers the strip for each test and checks for leaks: the number of living image lists must be
// the same after the test as before, so a test destroys what it creates.
class ImageLists : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(RegisterModuleResourcesFromText(kImagesModule, kImagesResources, &error)) << error;
    // A baseline instead of an assumed zero, so lists left by something else do not fail this
    // test.
    m_before = ImageListCount();
  }
  void TearDown() override {
    UnregisterModuleResources(kImagesModule);
    EXPECT_EQ(ImageListCount(), m_before);
  }
  size_t m_before = 0;
};

TEST_F(ImageLists, AColourMasksItsPixelsAndEachStyleDrawsItsWay) {
  // The strip is cut into pieces 4 wide, so 12 / 4 gives three images. The height of 2 is that of
  // the bitmap.
  HIMAGELIST list = ImageList_LoadImage(kImagesModule, "STRIP", 4, 1, kTeal, IMAGE_BITMAP, 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(list), 3);
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
  EXPECT_EQ(cx, 4);
  EXPECT_EQ(cy, 2);
  // One way of drawing and the eight pixels it must give, top row first. Image 1 is "g..." over
  // "gg..", hence G S S S, G G S S. The value 0x00FFFF is RGB(255, 255, 0), as a COLORREF keeps
  // red in its lowest byte.
  struct Case {
    const char* what;
    int image;
    UINT style;
    COLORREF background;
    Pixels pixels;
  } cases[] = {
      {"transparent", 1, ILD_TRANSPARENT, CLR_NONE, {G, S, S, S, G, G, S, S}},
      {"normal without a background", 0, ILD_NORMAL, CLR_NONE, {R, S, S, S, R, R, S, S}},
      {"normal over a background", 2, ILD_NORMAL, RGB(255, 255, 0), {B, B, 0x00FFFF, 0x00FFFF, B, 0x00FFFF, 0x00FFFF, 0x00FFFF}},
      {"transparent over a background", 2, ILD_TRANSPARENT, RGB(255, 255, 0), {B, B, S, S, B, S, S, S}},
      {"the mask", 0, ILD_MASK, CLR_NONE, {K, W, W, W, K, K, W, W}},
      {"the image without its mask", 0, ILD_IMAGE, CLR_NONE, {R, K, K, K, R, R, K, K}},  // masked pixels are black
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The background colour stays with the list from one draw to the next, so each case sets its
    // own, CLR_NONE included.
    ImageList_SetBkColor(list, c.background);
    EXPECT_EQ(ImageList_GetBkColor(list), c.background);
    EXPECT_EQ(Drawn(list, c.image, c.style), c.pixels);
  }
  // Half of the highlight colour mixed in.
  ImageList_SetBkColor(list, CLR_NONE);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  // The first pixel of image 0 is red (255, 0, 0), so only the red channel has a share of its own.
  // A highlight of (0, 0, 128) would give (127, 0, 64), rounded down.
  const COLORREF mixed = RGB((255 + GetRValue(highlight)) / 2, GetGValue(highlight) / 2, GetBValue(highlight) / 2);
  EXPECT_EQ(Drawn(list, 0, ILD_BLEND50).front(), mixed);
  // Three images have the indexes 0 to 2, so 3 is one past the end.
  EXPECT_FALSE(ImageList_Draw(list, 3, nullptr, 0, 0, 0));
  IMAGEINFO info{};
  // The images lie side by side in the list's bitmap: image 2 begins at 2 * 4 = 8 and ends before
  // 12. Column 10 is its third pixel, a transparent one in the top row.
  ASSERT_TRUE(ImageList_GetImageInfo(list, 2, &info));
  EXPECT_EQ(info.rcImage.left, 8);
  EXPECT_EQ(info.rcImage.right, 12);
  EXPECT_NE(info.hbmMask, nullptr);
  EXPECT_EQ(BitmapPixel(info.hbmImage, 10, 0), K);  // the list's copy is black where transparent
  EXPECT_TRUE(ImageList_Destroy(list));
}

TEST_F(ImageLists, MasksComeFromABitmapOrTheTopLeftColourAndAListWithoutMasksDrawsAll) {
  HBITMAP image = BitmapOf({{R, G}, {G, R}});
  // Black keeps the two red pixels on the diagonal and white hides the green ones, which gives R S
  // S R.
  HBITMAP mask = BitmapOf({{K, W}, {W, K}});
  HIMAGELIST masked = ImageList_Create(2, 2, ILC_MASK | ILC_COLOR32, 1, 1);
  EXPECT_EQ(ImageList_Add(masked, image, mask), 0);
  // With red masked out only the green pixels remain, S G G S. The answer is the index of the new
  // image.
  EXPECT_EQ(ImageList_AddMasked(masked, image, CLR_DEFAULT), 1);  // the top-left colour, red
  EXPECT_EQ(Drawn(masked, 0, ILD_TRANSPARENT), (Pixels{R, S, S, R}));
  EXPECT_EQ(Drawn(masked, 1, ILD_TRANSPARENT), (Pixels{S, G, G, S}));
  HIMAGELIST plain = ImageList_Create(2, 2, ILC_COLOR32, 1, 1);
  // The list was created without ILC_MASK, so the colour given here hides nothing and the red
  // pixels are drawn too.
  EXPECT_EQ(ImageList_AddMasked(plain, image, R), 0);
  EXPECT_EQ(Drawn(plain, 0, ILD_TRANSPARENT), (Pixels{R, G, G, R}));
  IMAGEINFO info{};
  ASSERT_TRUE(ImageList_GetImageInfo(plain, 0, &info));
  EXPECT_EQ(info.hbmMask, nullptr);
  // The caller keeps its bitmaps as they were.
  EXPECT_EQ(BitmapPixel(image, 0, 0), R);
  DeleteObject(image);
  DeleteObject(mask);
  EXPECT_TRUE(ImageList_Destroy(masked));
  EXPECT_TRUE(ImageList_Destroy(plain));
}

TEST_F(ImageLists, AListGrowsAndKeepsItsImages) {
  // Starts with room for one image and a growth step of two, so the five single adds go beyond the
  // first allocation.
  HIMAGELIST list = ImageList_Create(1, 1, ILC_COLOR32, 1, 2);
  const COLORREF colours[5] = {R, G, B, W, K};
  for (int i = 0; i < 5; ++i) {
    HBITMAP one = BitmapOf({{colours[i]}});
    EXPECT_EQ(ImageList_Add(list, one, nullptr), i);
    // Deleted before anything is drawn: the list must hold a copy of the pixels.
    DeleteObject(one);
  }
  EXPECT_EQ(ImageList_GetImageCount(list), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Drawn(list, i, ILD_NORMAL), (Pixels{colours[i]})) << i;
  // Several images of one bitmap at once.
  HBITMAP three = BitmapOf({{B, G, R}});
  // The list's images are 1 wide, so a bitmap 3 wide adds three. The answer is the index of the
  // first, 5, and the count goes from 5 to 8.
  EXPECT_EQ(ImageList_Add(list, three, nullptr), 5);
  EXPECT_EQ(ImageList_GetImageCount(list), 8);
  DeleteObject(three);
  EXPECT_TRUE(ImageList_Destroy(list));
}

TEST_F(ImageLists, BadSizesTypesNamesAndHandlesAreRefused) {
  EXPECT_EQ(ImageList_Create(0, 16, 0, 1, 1), nullptr);
  EXPECT_EQ(ImageList_Create(16, 5000, 0, 1, 1), nullptr);
  EXPECT_EQ(ImageList_LoadImage(kImagesModule, "NOSUCH", 4, 1, kTeal, IMAGE_BITMAP, 0), nullptr);
  // The name exists, but as a bitmap; asking for an icon must not find it.
  EXPECT_EQ(ImageList_LoadImage(kImagesModule, "STRIP", 4, 1, kTeal, IMAGE_ICON, 0), nullptr);
  HIMAGELIST gone = ImageList_Create(4, 4, 0, 1, 1);
  ASSERT_TRUE(ImageList_Destroy(gone));
  HBITMAP bitmap = BitmapOf({{R}});
  // No list is created after the first destroy, so the old handle cannot have been given out
  // again. Each call below must answer with its own failure value.
  EXPECT_FALSE(ImageList_Destroy(gone));
  EXPECT_EQ(ImageList_Add(gone, bitmap, nullptr), -1);
  EXPECT_EQ(ImageList_AddMasked(gone, bitmap, R), -1);
  // An empty list would answer 0 as well; the count alone does not tell a refused handle.
  EXPECT_EQ(ImageList_GetImageCount(gone), 0);
  EXPECT_EQ(ImageList_SetBkColor(gone, R), CLR_NONE);
  IMAGEINFO info{};
  EXPECT_FALSE(ImageList_GetImageInfo(gone, 0, &info));
  DeleteObject(bitmap);
}

TEST_F(ImageLists, ADibSectionKeepsItsDepthAndHandsOutItsBits) {
  // A 24-bit DIB of 2 x 1 pixels (blue, red) as a resource of its own.
  static const uint8_t dib[] = {40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0,
                                0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 255, 0, 0, 0, 0, 255, 0, 0};
  // Static, like the bytes it points to, so both still exist when TearDown unregisters the module
  // after the test body has ended.
  static const ResourceEntry entries[] = {{"#2", "DEEP24", 0x0409, dib, sizeof dib}};
  // Has to add to the fixture's resources and not replace them, since the last case still loads
  // STRIP.
  RegisterModuleResources(kImagesModule, ResourceTable{entries, 1});
  // What each load must give: 32 bits without the DIB flag, the resource's own 24 with it, and a
  // pointer to the bits only for the 32-bit section.
  struct Case {
    const char* name;
    UINT flags;
    WORD depth;
    bool bits;
  } cases[] = {
      {"DEEP24", 0, 32, false},
      {"DEEP24", LR_CREATEDIBSECTION | LR_VGACOLOR, 24, false},
      {"STRIP", LR_CREATEDIBSECTION, 32, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
    auto bitmap = static_cast<HBITMAP>(LoadImage(kImagesModule, c.name, IMAGE_BITMAP, 0, 0, c.flags));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_TRUE(GetObject(bitmap, sizeof info, &info));
    EXPECT_EQ(info.bmBitsPixel, c.depth);
    EXPECT_EQ(info.bmBits != nullptr, c.bits);
    if (std::string(c.name) == "DEEP24") {
      EXPECT_EQ(BitmapPixel(bitmap, 0, 0), B);
      EXPECT_EQ(BitmapPixel(bitmap, 1, 0), R);
    } else {
      // The pixels where they were; the bits bottom-up, as a DIB's: the first row is the last.
      EXPECT_EQ(BitmapPixel(bitmap, 0, 0), R);
      uint32_t first = 0;
      // Copied out because bmBits is an untyped pointer. The top byte is masked off below, so its
      // value is not tested.
      std::memcpy(&first, info.bmBits, sizeof first);
      EXPECT_EQ(first & 0xFFFFFF, 0xFF0000u);  // bottom row, first pixel: red (0x00RRGGBB)
      // The second column tells the rows apart: teal in the top row "r...", red in the bottom row
      // "rr..".
      EXPECT_EQ(BitmapPixel(bitmap, 1, 0), kTeal);
      EXPECT_EQ(BitmapPixel(bitmap, 1, 1), R);
    }
    DeleteObject(bitmap);
  }
}

TEST(Cursors, AreMadeFromTheirMasksWithTheirHotSpot) {
  // 16 x 2: row 0 AND 0xF0F0 (left half of each byte transparent), XOR 0xFF00; row 1 all black.
  const uint8_t andPlane[] = {0xF0, 0xF0, 0x00, 0x00};
  const uint8_t xorPlane[] = {0xFF, 0x00, 0x00, 0x00};
  HCURSOR cursor = CreateCursor(nullptr, 3, 1, 16, 2, andPlane, xorPlane);
  ASSERT_NE(cursor, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(cursor, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 3u);
  EXPECT_EQ(info.yHotspot, 1u);
  // One point for each pairing of the two bits in row 0, then both ends of row 1. A set AND bit
  // shows as white in the mask and a set XOR bit as white in the colour bitmap: pixel 4 has AND 0
  // and XOR 1, hence K and W.
  struct Pixel {
    int x, y;
    COLORREF mask, colour;
  } pixels[] = {{0, 0, W, W}, {4, 0, K, W}, {8, 0, W, K}, {12, 0, K, K}, {0, 1, K, K}, {15, 1, K, K}};
  for (const Pixel& p : pixels) {
    EXPECT_EQ(BitmapPixel(info.hbmMask, p.x, p.y), p.mask) << p.x << "," << p.y;
    EXPECT_EQ(BitmapPixel(info.hbmColor, p.x, p.y), p.colour) << p.x << "," << p.y;
  }
  // GetIconInfo hands out bitmaps that belong to the caller, apart from the cursor itself.
  DeleteObject(info.hbmMask);
  DeleteObject(info.hbmColor);
  EXPECT_TRUE(DestroyCursor(cursor));
  EXPECT_FALSE(DestroyCursor(cursor));
  EXPECT_EQ(CreateCursor(nullptr, 0, 0, 0, 16, andPlane, xorPlane), nullptr);
  EXPECT_EQ(CreateCursor(nullptr, 0, 0, 16, 2, nullptr, xorPlane), nullptr);
}

}  // namespace
