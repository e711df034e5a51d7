// View containers (320 made, 321 released, 322 set, 313 read) and a page container drawn
// through a view into a device context (342).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ui/gdi.h"
#include "runtime/imagecontainers.h"
#include "runtime/vn1.h"

namespace {

namespace r = km::runtime;

// A 32-bit bitmap in a memory DC, filled with one colour; the pages and views made are released.
class ContainerDrawTest : public ::testing::Test {
 protected:
  static constexpr int kW = 40;
  static constexpr int kH = 30;
  // CreateBitmap gets no pixel data, so the bitmap's contents are undefined until the fill. The
  // fill is pure blue, a colour no grey page can give, so a pixel that still reads RGB(0, 0, 255)
  // was not painted by a draw.
  void SetUp() override {
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap = CreateBitmap(kW, kH, 1, 32, nullptr);
    m_old = SelectObject(m_dc, m_bitmap);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT all{0, 0, kW, kH};
    FillRect(m_dc, &all, blue);
    DeleteObject(blue);
  }
  void TearDown() override {
    // The first bitmap goes back into the DC before ours is deleted, because GDI does not delete a
    // bitmap that is still selected.
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
    // Each entry must release with 0, so a test that releases a container itself must not put it
    // in m_made. The count afterwards also catches containers made outside Page and View.
    for (uintptr_t c : m_made) EXPECT_EQ(r::ReleaseContainer(c), 0);
    EXPECT_EQ(r::LiveContainerCount(), 0u);
  }
  // Builds a sealed page in the order the container needs: prepare, tags, data, end. The tag
  // numbers are TIFF's: 256 width, 257 length, 258 bits a sample, 262 photometric, 277 samples a
  // pixel. The checks are EXPECT because gtest's ASSERT macros work only in functions returning
  // void.
  uintptr_t Page(std::vector<std::pair<uint32_t, uint32_t>> tags, const std::vector<uint8_t>& bytes) {
    void* image = nullptr;
    EXPECT_EQ(r::PrepareImage(nullptr, &image), 0);
    auto a = reinterpret_cast<uintptr_t>(image);
    m_made.push_back(a);
    for (auto [tag, value] : tags) EXPECT_EQ(r::SetImageTag(a, tag, value), 0);
    if (!bytes.empty()) {
      EXPECT_EQ(r::AddImageData(a, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    }
    EXPECT_EQ(r::EndImage(a), 0);
    return a;
  }
  // The ratio holds the page part in its high half and the screen part in its low half, so
  // 0x00010005 shows one page pixel as five screen pixels; 0 draws one to one.
  uintptr_t View(uint32_t ratio, int32_t x, int32_t y) {
    uintptr_t v = 0;
    EXPECT_EQ(r::CreateContainer(&v, 1), 0);
    m_made.push_back(v);
    EXPECT_EQ(r::SetContainerAttribute(v, 0x1000, 0, 1, ratio), 0);
    EXPECT_EQ(r::SetContainerAttribute(v, 0x11E, 0, 1, static_cast<uint32_t>(x)), 0);
    EXPECT_EQ(r::SetContainerAttribute(v, 0x11F, 0, 1, static_cast<uint32_t>(y)), 0);
    return v;
  }
  int32_t Draw(uintptr_t page, uintptr_t view, const int32_t (&client)[4], const int32_t (&clip)[4]) {
    return r::DrawContainer(0, reinterpret_cast<uintptr_t>(m_dc), page, view, 0x8000, client, clip, 0, 0, 2, 0, 0);
  }
  COLORREF At(int x, int y) { return GetPixel(m_dc, x, y); }

  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_old = nullptr;
  std::vector<uintptr_t> m_made;
};

// A grey 4 x 2 page: 0, 40, 80, 120 / 160, 200, 240, 255.
std::vector<uint8_t> GreyBytes() { return {0, 40, 80, 120, 160, 200, 240, 255}; }

TEST_F(ContainerDrawTest, AViewKeepsItsAttributesAndIsReleasedOnce) {
  // Made directly and not through View, since this test releases it itself and TearDown would fail
  // on a second release.
  uintptr_t v = 0;
  ASSERT_EQ(r::CreateContainer(&v, 1), 0);
  ASSERT_NE(v, 0u);
  EXPECT_EQ(r::SetContainerAttribute(v, 0x01000, 0, 1, 0x000A0001), 0);
  // The refused call must leave no trace: 0x1002 is still not found below, while 0x1000 keeps its
  // value.
  EXPECT_EQ(r::SetContainerAttribute(v, 0x1002, 0, 2, 4), r::kErrParam);  // one value a call
  int32_t value = 0;
  EXPECT_EQ(r::GetImageTag(v, 0x1000, &value), 0);
  EXPECT_EQ(value, 0x000A0001);
  EXPECT_EQ(r::GetImageTag(v, 0x1002, &value), r::kErrNotFound);
  EXPECT_EQ(r::ReleaseContainer(v), 0);
  EXPECT_EQ(r::ReleaseContainer(v), r::kErrParam);
  EXPECT_EQ(r::SetContainerAttribute(v, 0x1000, 0, 1, 1), r::kErrParam);
  EXPECT_EQ(r::CreateContainer(nullptr, 1), r::kErrParam);
}

TEST_F(ContainerDrawTest, ThePageIsScaledByTheRatioAndShiftedByThePosition) {
  const uintptr_t page = Page({{256, 4}, {257, 2}, {258, 8}, {262, 1}}, GreyBytes());
  const int32_t client[4] = {0, 0, kW, kH};
  const int32_t noClip[4] = {0, 0, 0, 0};
  // Page pixel = (client pixel + position) x page part / screen part, rounded down. With 1:5,
  // client (9, 4) falls on page (1, 0), which is 40. Shifted by 5, client (0, 0) falls on (5/5,
  // 5/5) = (1, 1), which is 200, so the shift counts screen pixels. With 2:1, client (1, 0) reads
  // page (2, 0), which is 80. Column 4 lies outside a page 4 wide and gets the grey 128.
  struct Case {
    const char* name;
    uint32_t ratio;
    int32_t x, y;
    int sx, sy;  // client pixel looked at
    COLORREF expected;
  } cases[] = {
      {"one to one", 0, 0, 0, 3, 1, RGB(255, 255, 255)},
      {"one to one, beyond the page", 0, 0, 0, 4, 0, RGB(128, 128, 128)},
      {"page 1 : screen 5", 0x00010005, 0, 0, 9, 4, RGB(40, 40, 40)},
      {"page 1 : screen 5, second row", 0x00010005, 0, 0, 14, 5, RGB(240, 240, 240)},
      {"shifted by 5 and 5", 0x00010005, 5, 5, 0, 0, RGB(200, 200, 200)},
      {"page 2 : screen 1", 0x00020001, 0, 0, 1, 0, RGB(80, 80, 80)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uintptr_t view = View(c.ratio, c.x, c.y);
    EXPECT_EQ(Draw(page, view, client, noClip), 0);
    EXPECT_EQ(At(c.sx, c.sy), c.expected);
  }
}

TEST_F(ContainerDrawTest, OnlyTheClipBoxIsPainted) {
  const uintptr_t page = Page({{256, 4}, {257, 2}, {258, 8}}, GreyBytes());
  const int32_t client[4] = {0, 0, kW, kH};
  // Column 10 is the first one painted and shows page pixel 10/5 = 2, value 80. Column 9 and row
  // 10 stay blue, so the left edge belongs to the box and the bottom edge does not.
  const int32_t clip[4] = {10, 0, 20, 10};
  EXPECT_EQ(Draw(page, View(0x00010005, 0, 0), client, clip), 0);
  EXPECT_EQ(At(9, 0), RGB(0, 0, 255));
  EXPECT_EQ(At(10, 0), RGB(80, 80, 80));
  EXPECT_EQ(At(10, 10), RGB(0, 0, 255));
}

TEST_F(ContainerDrawTest, BilevelAndColourPagesAreRead) {
  const int32_t client[4] = {0, 0, kW, kH};
  const int32_t noClip[4] = {};
  // White is zero: bit 1 is black. Row 0 = 1000 0000.
  const uintptr_t bilevel = Page({{256, 8}, {257, 1}}, {0x80});
  // The page has no tag 258 and is read as one bit a pixel, the highest bit of a byte being the
  // leftmost pixel.
  EXPECT_EQ(Draw(bilevel, View(0, 0, 0), client, noClip), 0);
  EXPECT_EQ(At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(At(1, 0), RGB(255, 255, 255));
  const uintptr_t colour = Page({{256, 1}, {257, 1}, {258, 8}, {277, 3}}, {0x99, 0x66, 0x33});
  // Drawn over the bilevel page, whose pixel (0, 0) was black, so the colour can only come from
  // this draw. The three bytes of a pixel are taken as red, green, blue.
  EXPECT_EQ(Draw(colour, View(0, 0, 0), client, noClip), 0);
  EXPECT_EQ(At(0, 0), RGB(0x99, 0x66, 0x33));
}

TEST_F(ContainerDrawTest, BadContainersAndPagesAreRefusedAndDrawNothing) {
  const int32_t client[4] = {0, 0, kW, kH};
  const int32_t noClip[4] = {};
  const uintptr_t good = Page({{256, 4}, {257, 2}, {258, 8}}, GreyBytes());
  const uintptr_t view = View(0, 0, 0);
  // Each page breaks one rule. This one needs 4 x 3 = 12 bytes and holds 8. The 16-bit page has
  // exactly the 2 x 2 x 2 = 8 bytes it needs, so its depth alone is the reason. The last has data
  // but no size.
  const uintptr_t shortData = Page({{256, 4}, {257, 3}, {258, 8}}, GreyBytes());
  const uintptr_t sixteenBits = Page({{256, 2}, {257, 2}, {258, 16}}, GreyBytes());
  const uintptr_t noSize = Page({}, GreyBytes());
  for (uintptr_t page : {shortData, sixteenBits, noSize}) EXPECT_EQ(Draw(page, view, client, noClip), r::kErrParam);
  EXPECT_EQ(Draw(good, 12345, client, noClip), r::kErrParam);
  EXPECT_EQ(Draw(12345, view, client, noClip), r::kErrParam);
  EXPECT_EQ(r::DrawContainer(0, 0, good, view, 0x8000, client, noClip, 0, 0, 2, 0, 0), r::kErrParam);
  // The good page would have made this pixel black, so blue shows that no refused call painted it.
  EXPECT_EQ(At(0, 0), RGB(0, 0, 255));
}

}  // namespace
