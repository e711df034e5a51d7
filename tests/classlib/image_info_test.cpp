// CImageInfo as a descriptor: the buffer size rule and the retry rule, ownership of headers and
// buffers, setters, polarity, stride changes and copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "classlib/ImageInfo.h"

namespace {

// Records allocation requests and fails the first `failures` of them with `code`.
class ProbeImage : public CImageInfo {
 public:
  BYTE* AllocateMemory(size_t size) override {
    // The request is recorded before it can fail, so the list counts attempts and not successes.
    requests.push_back(size);
    if (failures > 0) {
      // Counting down lets a test fail a set number of attempts and have the next one reach the
      // real allocation.
      --failures;
      throw code;
    }
    return CImageInfo::AllocateMemory(size);
  }
  RetryPolicy AllocationRetryPolicy() const override { return {attempts, 0}; }

  std::vector<size_t> requests;
  int failures = 0;
  int code = km::classlib::kErrNoMem;
  int attempts = 6;
};

TEST(ImageInfo, BufferSizeRuleLeavesOneSpareLine) {
  ProbeImage image;
  // The second argument is the stride of one plane's line. With three planes a full line takes 36
  // bytes, and the request is 180 for five lines plus 36 for the spare one, which BufferSize
  // leaves out.
  image.AllocateBuffer(10, 12, 5, 8, 3, PLANE_ORDER);
  EXPECT_EQ(image.Sync(), 12);
  EXPECT_EQ(image.BytesPerLine(), 36);
  EXPECT_EQ(image.BufferSize(), 36u * 5);
  ASSERT_EQ(image.requests.size(), 1u);
  EXPECT_EQ(image.requests[0], 36u * 5 + 36);
  EXPECT_TRUE(image.OwnsBuffer());
  EXPECT_TRUE(image.IsVirtualMemory());
  EXPECT_EQ(image.GetHeader()->dwSize, sizeof(IMAGEINFOHEADER));
}

// Page buffers come back to the memory they were freed to: a new page after one of another size
// was written and freed reads as zero, padding and spare line included.
TEST(ImageInfo, NewPageAfterAFreedOneOfAnotherSizeIsBlank) {
  const struct { LONG width, height, bps, spp; } pages[] = {
      {1201, 901, 8, 1}, {999, 1203, 8, 1}, {1301, 1001, 8, 3}, {2401, 1799, 1, 1}, {601, 451, 8, 3}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.width);
    CImageInfo image(page.width, page.height, page.bps, page.spp, PIXEL_ORDER);
    // BufferSize excludes the spare line, so it is added here to have it checked and dirtied too.
    const size_t bytes = static_cast<size_t>(image.BufferSize()) + image.BytesPerLine();
    const BYTE* b = image.Buffer();
    EXPECT_TRUE(std::all_of(b, b + bytes, [](BYTE v) { return v == 0; }));
    std::memset(image.Buffer(), 0xC3, bytes);  // left dirty for the next page
  }
}

// An image to be overwritten takes a freed page's memory uncleared, but its spare line is
// cleared; a clone is made over one and holds every byte of its source's lines.
TEST(ImageInfo, ImagesForOverwriteClearOnlyTheSpareLine) {
  // The second round can be given the memory the first one dirtied and freed, which is when a
  // spare line left uncleared would show.
  for (int round = 0; round < 2; ++round) {
    CImageInfo image(1201, 901, 8, 1, PIXEL_ORDER, kImageForOverwrite);
    EXPECT_EQ(image.BufferSize(), static_cast<DWORD>(image.BytesPerLine() * 901));
    const BYTE* spare = image.Buffer() + image.BufferSize();
    EXPECT_TRUE(std::all_of(spare, spare + image.BytesPerLine(), [](BYTE v) { return v == 0; }));
    std::memset(image.Buffer(), 0xC3, image.BufferSize() + image.BytesPerLine());
  }
  CImageInfo source(1201, 901, 8, 1, PIXEL_ORDER);
  // The added i / 977 breaks the 256-byte period of i * 31, so lines copied to the wrong place are
  // unlikely to match.
  for (DWORD i = 0; i < source.BufferSize(); ++i) source.Buffer()[i] = static_cast<BYTE>(i * 31 + i / 977);
  source.MarkInverted(true);
  auto clone = source.Clone();
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(clone->IsInverted());
  EXPECT_EQ(std::memcmp(clone->Buffer(), source.Buffer(), source.BufferSize()), 0);
}

// Counts the keepers deleted.
class CountingKeeper : public CImageBufferKeeper {
 public:
  // The counter belongs to the test and is held by reference, so it must outlive the keeper.
  explicit CountingKeeper(int& deleted) : m_deleted(deleted) {}
  ~CountingKeeper() override { ++m_deleted; }

 private:
  int& m_deleted;
};

// A borrowed buffer's keeper lives as long as the image, once, whatever the image does with its
// buffer meanwhile; a header copy of the image does not keep it.
TEST(ImageInfo, KeeperOfABorrowedBufferGoesWithTheImage) {
  std::vector<BYTE> lines(64 * 4, 7);
  int deleted = 0;
  {
    CImageInfo image(64, 64, 4, 8, 1, PLANE_ORDER, lines.data(), static_cast<DWORD>(lines.size()),
                     std::make_unique<CountingKeeper>(deleted));
    EXPECT_TRUE(image.HasBufferKeeper());
    EXPECT_FALSE(image.OwnsBuffer());
    EXPECT_EQ(image.Buffer(), lines.data());
    { CImageInfo view(image); EXPECT_FALSE(view.HasBufferKeeper()); }
    EXPECT_EQ(deleted, 0);
    // The keeper is not released when its buffer is replaced, just when the image itself is
    // destroyed, so the borrowed memory stays valid until then.
    image.AllocateBuffer(64, 64, 8, 8, 1, PLANE_ORDER);  // an own buffer replaces the borrowed one
    EXPECT_NE(image.Buffer(), lines.data());
    EXPECT_EQ(deleted, 0);
  }
  EXPECT_EQ(deleted, 1);
}

TEST(ImageInfo, StrideIsRoundedToFourBytes) {
  // Plane order rounds each plane's line: 10 bytes to 12. Pixel order rounds the whole line: 30
  // bytes to 32. 33 bits need 5 bytes and become 8.
  const struct {
    LONG width, bps, spp, order, sync;
  } cases[] = {
      {10, 8, 3, PLANE_ORDER, 12}, {10, 8, 3, PIXEL_ORDER, 32}, {33, 1, 1, PIXEL_ORDER, 8},
      {3, 16, 1, PIXEL_ORDER, 8},
  };
  for (const auto& c : cases) {
    CImageInfo image(c.width, 2, c.bps, c.spp, c.order);
    EXPECT_EQ(image.Sync(), c.sync) << c.width << " x " << c.bps << " x " << c.spp;
  }
}

TEST(ImageInfo, RetriesWhileMemoryIsShortThenThrows) {
  ProbeImage image;
  image.AllocateBuffer(4, 4, 2, 8, 1, PIXEL_ORDER);
  BYTE* const old = image.Buffer();
  // More failures than the six attempts allowed, so the call has to give up.
  image.failures = 100;
  image.requests.clear();
  try {
    image.AllocateBuffer(8, 8, 2, 8, 1, PIXEL_ORDER);
    ADD_FAILURE() << "no throw";
  } catch (int code) {
    EXPECT_EQ(code, km::classlib::kErrNoMem);
  }
  EXPECT_EQ(image.requests.size(), 6u);
  // The new buffer must be obtained before the old one or the header is touched, or a failed call
  // would leave the image unusable.
  EXPECT_EQ(image.Buffer(), old);  // the previous buffer and header stay
  EXPECT_EQ(image.Width(), 4);

  image.failures = 2;
  image.requests.clear();
  image.AllocateBuffer(8, 8, 2, 8, 1, PIXEL_ORDER);
  // Two failed attempts and the one that succeeds.
  EXPECT_EQ(image.requests.size(), 3u);
  EXPECT_EQ(image.Width(), 8);
}

TEST(ImageInfo, OtherCodesPassThroughAtOnce) {
  ProbeImage image;
  image.failures = 1;
  image.code = -4433;
  EXPECT_THROW(image.AllocateBuffer(4, 4, 2, 8, 1, PIXEL_ORDER), int);
  // Just the short-memory code leads to another attempt; a different one ends the call on the
  // first.
  EXPECT_EQ(image.requests.size(), 1u);
}

TEST(ImageInfo, ImpossibleSizesAreShortMemory) {
  EXPECT_THROW(CImageInfo(-1, 4, 8, 1, PIXEL_ORDER), int);
  // A stride of 100000 times this height is far beyond 32 bits, so the size must be checked before
  // it is narrowed to a DWORD.
  EXPECT_THROW(CImageInfo(100000, 0x7FFF0000, 100000, 8, 1, PIXEL_ORDER), int);
}

TEST(ImageInfo, WrapsACallersHeader) {
  std::vector<BYTE> pixels(10 * 30);
  IMAGEINFOHEADER header{};
  header.dwSize = sizeof header;
  header.lpBuffer = pixels.data();
  header.lWidth = 10;
  header.lHeight = 10;
  header.lSync = 30;
  header.lBps = 8;
  header.lSpp = 3;
  header.lRGBOrder = PIXEL_ORDER;
  {
    // Passing a pointer wraps the header itself: the image works on the caller's struct and fills
    // in its dwBufferSize, 10 lines of 30 bytes.
    CImageInfo image(&header);
    EXPECT_EQ(header.dwBufferSize, 300u);
    EXPECT_EQ(image.GetHeader(), &header);
    EXPECT_EQ(image.PixelAddress(2, 1), pixels.data() + 30 + 6);
  }
  EXPECT_EQ(header.lpBuffer, pixels.data());  // neither freed nor cleared

  header.lXResolution = 300;
  header.lXOffset = 7;
  pixels[5] = 0x5A;
  // The cast to a const reference picks the constructor that copies the pixels into a buffer of
  // its own. Resolution and offset start again at 0.
  CImageInfo copy(static_cast<const IMAGEINFOHEADER&>(header));
  EXPECT_NE(copy.Buffer(), pixels.data());
  EXPECT_EQ(copy.Buffer()[5], 0x5A);
  EXPECT_EQ(copy.XResolution(), 0);
  EXPECT_EQ(copy.XOffset(), 0);
}

TEST(ImageInfo, OverACallersBuffer) {
  std::vector<BYTE> pixels(64);
  {
    // A stride of 0 asks for it to be worked out: 13 bits take 2 bytes, rounded to 4.
    CImageInfo image(13, 0, 4, 1, 1, PIXEL_ORDER, pixels.data(), 16);
    EXPECT_EQ(image.Sync(), 4);
    EXPECT_EQ(image.BufferSize(), 16u);
    EXPECT_FALSE(image.OwnsBuffer());
    // A borrowed buffer cannot be detached, since the image has no ownership to hand over.
    EXPECT_EQ(image.DetachBuffer(), nullptr);
  }
  BYTE* taken = new BYTE[8]();
  // The last two arguments say that the image owns the buffer and that it did not come from the
  // image's own kind of allocation, so it must match the new[] above.
  CImageInfo owner(8, 8, 1, 8, 1, PIXEL_ORDER, taken, 8, true, false);
  EXPECT_TRUE(owner.OwnsBuffer());  // freed with delete[] at destruction
}

TEST(ImageInfo, AttachDetachAndFree) {
  CImageInfo image(4, 2, 8, 1, PIXEL_ORDER);
  BYTE other[16] = {};
  EXPECT_NE(image.AttachBuffer(other, sizeof other), other);  // an own buffer stays
  // Ownership passes to the test here, which therefore has to see that the buffer is freed.
  BYTE* own = image.DetachBuffer();
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(image.OwnsBuffer());
  EXPECT_EQ(image.AttachBuffer(other, sizeof other), other);
  EXPECT_EQ(image.SetBuffer(own), own);
  // The last flag is true because this memory came from an image's own allocation, unlike a buffer
  // from new[]. The temporary is destroyed at the end of the statement and releases it.
  CImageInfo(4, 4, 2, 8, 1, PIXEL_ORDER, own, 8, true, true);  // frees the detached buffer

  CImageInfo freed(4, 2, 8, 1, PIXEL_ORDER);
  freed.FreeMemory();
  EXPECT_EQ(freed.Buffer(), nullptr);
  EXPECT_EQ(freed.AttachBuffer(other, sizeof other), other);
  EXPECT_FALSE(freed.OwnsBuffer());  // the caller's buffer is not freed
}

TEST(ImageInfo, Setters) {
  CImageInfo image(100, 101, 3, 8, 1, PIXEL_ORDER);
  image.SetResolution(300, 200);
  // A zero leaves that resolution as it was, so y keeps 200.
  image.SetResolution(600, 0);
  EXPECT_EQ(image.XResolution(), 600);
  EXPECT_EQ(image.YResolution(), 200);
  // The new stride follows from the old one, not from the width: 101 bytes double to 202 and round
  // up to 204, where 100 pixels would need 200.
  EXPECT_EQ(image.SetBps(16), 16);
  EXPECT_EQ(image.Sync(), 204);
  EXPECT_EQ(image.BufferSize(), 204u * 3);
  image.SetHeight(2);
  EXPECT_EQ(image.BufferSize(), 408u);
  // Narrowing the image keeps the stride, so the lines stay where they are in the buffer.
  image.SetWidth(50);
  EXPECT_EQ(image.Sync(), 204);
  const ImageRect r = image.GetRect();
  EXPECT_EQ(r.width, 50);
  EXPECT_EQ(r.height, 2);
}

TEST(ImageInfo, PolarityInvertsOnlyOnAChange) {
  CImageInfo image(8, 2, 8, 1, PIXEL_ORDER);
  image.Buffer()[0] = 0x0F;
  EXPECT_TRUE(image.SetInverted(true));
  // The second call finds the polarity already set; inverting again would bring back 0x0F.
  EXPECT_TRUE(image.SetInverted(true));
  EXPECT_TRUE(image.IsInverted());
  EXPECT_EQ(image.Buffer()[0], 0xF0);
  EXPECT_TRUE(image.SetNormal(true));
  EXPECT_FALSE(image.IsInverted());
  EXPECT_EQ(image.Buffer()[0], 0x0F);
  // MarkInverted sets the flag without touching the pixels, unlike SetInverted.
  image.MarkInverted(true);
  EXPECT_EQ(image.Buffer()[0], 0x0F);
}

TEST(ImageInfo, AlignSyncGrowsWithZeroPadding) {
  CImageInfo image(33, 5, 3, 1, 1, PIXEL_ORDER);
  std::memset(image.Buffer(), 0xFF, image.BufferSize());
  // Each line grows from 5 to 8 bytes, and the 3 new ones must be zero although the source was
  // filled with 0xFF.
  image.AlignSync(4, 0);
  ASSERT_EQ(image.Sync(), 8);
  EXPECT_EQ(image.BufferSize(), 24u);
  for (int y = 0; y < 3; ++y)
    for (int i = 0; i < 8; ++i) EXPECT_EQ(image.Buffer()[y * 8 + i], i < 5 ? 0xFF : 0) << y << "," << i;
  BYTE* const buffer = image.Buffer();
  // A stride that is already a multiple of 4 needs no work, and the buffer pointer stays valid.
  image.AlignSync(4, 0);
  EXPECT_EQ(image.Buffer(), buffer);
}

TEST(ImageInfo, AlignAndPackShrinkInPlaceFromAColumn) {
  CImageInfo image(5, 12, 2, 8, 1, PIXEL_ORDER);
  for (int i = 0; i < 24; ++i) image.Buffer()[i] = static_cast<BYTE>(i);
  image.AlignSync(4, 2);
  ASSERT_EQ(image.Sync(), 8);
  const BYTE aligned[] = {2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21};
  EXPECT_EQ(0, std::memcmp(image.Buffer(), aligned, sizeof aligned));

  CImageInfo planes(3, 8, 2, 8, 3, PLANE_ORDER);
  for (int i = 0; i < 48; ++i) planes.Buffer()[i] = static_cast<BYTE>(i);
  // Each of the 2 * 3 plane lines shrinks from 8 bytes to its 3 pixels, taken from column 1. The
  // last byte kept is 5 * 8 + 1 + 2 = 43.
  planes.PackSync(1);
  ASSERT_EQ(planes.Sync(), 3);
  EXPECT_EQ(planes.BufferSize(), 18u);
  for (int r = 0; r < 6; ++r)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(planes.Buffer()[r * 3 + i], r * 8 + 1 + i);
}

TEST(ImageInfo, CopiesShareOrOwnPixels) {
  CImageInfo source(4, 2, 8, 1, PIXEL_ORDER);
  source.Buffer()[1] = 9;
  source.SetResolution(300, 150);
  source.MarkInverted(true);
  {
    // The copy constructor shares the pixels without owning them, so the source must outlive the
    // view.
    CImageInfo view(source);
    EXPECT_EQ(view.Buffer(), source.Buffer());
    EXPECT_FALSE(view.OwnsBuffer());
    EXPECT_TRUE(view.IsInverted());
  }
  EXPECT_EQ(source.Buffer()[1], 9);  // still there after the view went

  // Stride, resolution and polarity are carried over, but the pixels are new and zeroed.
  auto same = source.CreateSameFormat();
  EXPECT_EQ(same->Sync(), source.Sync());
  EXPECT_EQ(same->YResolution(), 150);
  EXPECT_TRUE(same->IsInverted());
  EXPECT_EQ(same->Buffer()[1], 0);
  auto clone = source.Clone();
  EXPECT_EQ(clone->Buffer()[1], 9);
  EXPECT_NE(clone->Buffer(), source.Buffer());

  IMAGEINFOHEADER out{};
  // The copied header holds the source's own buffer pointer, so it is usable while the source
  // keeps that buffer.
  source.CopyHeader(&out);
  EXPECT_EQ(out.lpBuffer, source.Buffer());
  EXPECT_EQ(out.lXResolution, 300);
}

}  // namespace
