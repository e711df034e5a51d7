// The kit's paint callback on runtime containers: opening and closing the view, reading the
// page's values, writing the view's and painting through it.
#include <gtest/gtest.h>

#include <vector>

#include "kit/base/ZonCodes.h"
#include "kit/preview/SDKPreviewImage.h"
#include "platform/ui/gdi.h"
#include "runtime/hostobjects.h"
#include "runtime/imagecontainers.h"
#include "runtime/vn1.h"
#include "testhost/TestHost.h"

namespace {

namespace r = km::runtime;
using r::HostObjectKind;

// A 4 x 2 grey page with resolution 0x00010064 as its source, passed as an Other handle.
class PreviewImageProcTest : public ::testing::Test {
 protected:
  // The order is prepare, tags, data, end. Width 4 (tag 256), height 2 (257) and 8 bits a sample
  // (258) need 4 * 2 = 8 bytes, the length of the vector; the rows are 0 40 80 120 and 160 200 240
  // 255.
  PreviewImageProcTest() {
    const std::vector<uint8_t> grey{0, 40, 80, 120, 160, 200, 240, 255};
    EXPECT_EQ(r::PrepareImage(nullptr, &m_page), 0);
    const auto a = reinterpret_cast<uintptr_t>(m_page);
    for (auto [tag, value] : {std::pair<uint32_t, uint32_t>{256, 4}, {257, 2}, {258, 8}, {282, 0x00010064}})
      EXPECT_EQ(r::SetImageTag(a, tag, value), 0);
    EXPECT_EQ(r::AddImageData(a, grey.data(), static_cast<int32_t>(grey.size())), 0);
    EXPECT_EQ(r::EndImage(a), 0);
    m_user = r::RegisterHostObject(m_page, HostObjectKind::Other);
  }
  // The view is closed first, because the last check wants no container left alive. Closing must
  // return 0 also in the tests that never asked for a view.
  ~PreviewImageProcTest() override {
    EXPECT_EQ(SDKPreviewImageProc(SDK_PAINT_CLOSE, 0, 0), 0);
    r::UnregisterHostObject(m_user);
    for (uint32_t h : m_records) r::UnregisterHostObject(h);
    r::ReleaseImage(m_page);
    EXPECT_EQ(r::LiveContainerCount(), 0u);
  }
  // Only the handle is kept for cleanup. The object stays the caller's and must live as long as
  // calls use the handle; the destructor drops handles without touching the objects, which are
  // gone by then.
  uint32_t Record(void* p) {
    m_records.push_back(r::RegisterHostObject(p, HostObjectKind::Record));
    return m_records.back();
  }
  // The tag id sits in the upper 16 bits and the operation in the lower ones, so Read(0x100) is
  // 0x01000000 | SDK_PAINT_READ.
  static uint32_t Read(uint32_t id) { return id << 16 | SDK_PAINT_READ; }
  static uint32_t Write(uint32_t id) { return id << 16 | SDK_PAINT_WRITE; }

  km::testhost::TestHost m_host;
  void* m_page = nullptr;
  uint32_t m_user = 0;
  std::vector<uint32_t> m_records;
};

TEST_F(PreviewImageProcTest, UnknownOperationsAndMissingImagesAreRefused) {
  int32_t place[2] = {-1, -1};
  const uint32_t rec = Record(place);
  const struct {
    uint32_t code, data, user;
    int32_t answer;
  } cases[] = {
      {0, 0, m_user, SDK_PAINT_ERR_OPERATION},
      {SDK_PAINT_PICK, rec, m_user, SDK_PAINT_ERR_OPERATION},
      {SDK_PAINT_OPEN, 0, 0, SDK_PAINT_ERR_NOIMAGE},
      {Read(0x100), rec, 0, SDK_PAINT_ERR_NOIMAGE},
      {Write(0x1000), 5, 0, SDK_PAINT_ERR_NOIMAGE},
      {SDK_PAINT_PAINT, rec, 0, SDK_PAINT_ERR_NOIMAGE},
      {Read(0x11E), rec, m_user, ZON_ERR_NOTAG},
      {Read(0x100), rec, 0x7FFF1234, ZON_ERR_PARAM},    // not a registered image
      {Read(0x100), 0x7FFF1234, m_user, ZON_ERR_PARAM},  // not a registered place
      {Read(0x100), m_user, m_user, ZON_ERR_PARAM},      // a handle of another kind
  };
  // A user of 0 and a user that is not registered get different answers: SDK_PAINT_ERR_NOIMAGE for
  // the first, ZON_ERR_PARAM for the second.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << " " << c.data << " " << c.user);
    EXPECT_EQ(SDKPreviewImageProc(c.code, c.data, c.user), c.answer);
  }
  // The place was handed to several of the refused calls; -1 shows that none of them wrote to it.
  EXPECT_EQ(place[0], -1);
  EXPECT_EQ(place[1], -1);
}

TEST_F(PreviewImageProcTest, ReadsTheSizeAndTheResolutionAsARatio) {
  int32_t place[2] = {-1, -1};
  const uint32_t rec = Record(place);
  EXPECT_EQ(SDKPreviewImageProc(Read(0x100), rec, m_user), 0);
  EXPECT_EQ(place[0], 4);
  // The stored 0x00010064 is split into two words: the low one, 0x64 = 100, comes first and the
  // high one, 1, second, giving the ratio 100 / 1.
  EXPECT_EQ(SDKPreviewImageProc(Read(0x11A), rec, m_user), 0);
  EXPECT_EQ(place[0], 100);
  EXPECT_EQ(place[1], 1);
  // The page has no Y resolution: the runtime's answer comes back, nothing written.
  place[0] = place[1] = -1;
  EXPECT_EQ(SDKPreviewImageProc(Read(0x11B), rec, m_user), r::kErrNotFound);
  EXPECT_EQ(place[0], -1);
}

TEST_F(PreviewImageProcTest, OpenMakesOneViewAndCloseReleasesIt) {
  // The page itself is a live container, so the view is counted relative to this number.
  const size_t before = r::LiveContainerCount();
  EXPECT_EQ(SDKPreviewImageProc(SDK_PAINT_OPEN, 0, m_user), 0);
  EXPECT_EQ(r::LiveContainerCount(), before + 1);
  EXPECT_EQ(SDKPreviewImageProc(SDK_PAINT_OPEN, 0, m_user), 0);  // replaced, not added
  EXPECT_EQ(r::LiveContainerCount(), before + 1);
  EXPECT_EQ(SDKPreviewImageProc(SDK_PAINT_CLOSE, 0, 0), 0);
  EXPECT_EQ(r::LiveContainerCount(), before);
  // A write makes the view when there is none.
  EXPECT_EQ(SDKPreviewImageProc(Write(0x1002), 4, m_user), 0);
  EXPECT_EQ(r::LiveContainerCount(), before + 1);
}

TEST_F(PreviewImageProcTest, PaintsThePageThroughTheWrittenView) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(20, 10, 1, 32, nullptr);
  // The previous bitmap is kept to be selected again at the end, since a bitmap should not be
  // deleted while a DC holds it.
  HGDIOBJ old = SelectObject(dc, bitmap);
  SDKPaintRecord paint;
  paint.hDC = r::RegisterHostObject(dc, HostObjectKind::Other);
  paint.rcClient[2] = 20;
  paint.rcClient[3] = 10;
  const uint32_t rec = Record(&paint);

  EXPECT_EQ(SDKPreviewImageProc(SDK_PAINT_OPEN, 0, m_user), 0);
  // At this scale the 4 x 2 page would cover the 20 x 10 client area exactly.
  EXPECT_EQ(SDKPreviewImageProc(Write(0x1000), 0x00010005, m_user), 0);  // one page pixel, five screen
  EXPECT_EQ(SDKPreviewImageProc(Write(0x11E), 5, m_user), 0);
  EXPECT_EQ(SDKPreviewImageProc(SDK_PAINT_PAINT, rec, m_user), 0);
  // The written 5 moves the page left by five screen pixels, one page pixel. Screen x 0 to 4
  // therefore shows column 1: 40 in the first row, and 200 at y = 6, which is in the second row (6
  // / 5 = 1). Column 3 ends at x = 14, so x = 15 is past the page.
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(40, 40, 40));
  EXPECT_EQ(GetPixel(dc, 4, 6), RGB(200, 200, 200));
  EXPECT_EQ(GetPixel(dc, 15, 0), RGB(128, 128, 128));  // beyond the page

  SDKPaintRecord badDc = paint;
  badDc.hDC = 0x7FFF1234;
  EXPECT_EQ(SDKPreviewImageProc(SDK_PAINT_PAINT, Record(&badDc), m_user), ZON_ERR_PARAM);

  r::UnregisterHostObject(paint.hDC);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

}  // namespace
