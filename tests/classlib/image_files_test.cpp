// Bitmap and TIFF files. The written files are checked byte by byte against the formats' own
// field positions (no image library reads them), and bitmap files built here byte by byte are
// read back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "classlib/ImageFiles.h"
#include "classlib/ImageInfo.h"
#include "image_test_support.h"
#include "testsupport/TempRoot.h"

namespace {

using km::test::kBiLevel;
using km::test::kColourPixel;
using km::test::kColourPlane;
using km::test::kGrey;
using km::test::Layout;
using km::test::MakeImage;
using km::test::Read;
using km::test::ReadHostFile;
using km::test::WriteHostFile;

// Saves small images as bitmap and TIFF files, loads them into a string and compares fields at
// fixed offsets, then goes the other way and feeds hand-built bitmaps to the reader. U16, U32 and
// U8 read that string as unsigned little-endian values, whatever the signedness of char. The
// fixture supplies the folder for the saving tests, while the ImageFromBitmap tests work on byte
// vectors made in memory by Bitmap. Bitmap lines are normally stored bottom to top, so the
// comparisons flip the line index.
uint32_t U16(const std::string& f, size_t at) {
  return static_cast<BYTE>(f[at]) | static_cast<uint32_t>(static_cast<BYTE>(f[at + 1])) << 8;
}
// The low half comes first. U16 returns a 32-bit unsigned value, so the shift by 16 loses nothing,
// and << binds tighter than |.
uint32_t U32(const std::string& f, size_t at) { return U16(f, at) | U16(f, at + 2) << 16; }
BYTE U8(const std::string& f, size_t at) { return static_cast<BYTE>(f[at]); }

class ImageFilesTest : public km::test::TempRootTest {
 protected:
  // SaveBitmap returns false when the folder is absent, so the folder must exist before a test
  // body runs.
  void SetUp() override { std::filesystem::create_directories(m_root.Host("C:\\dumps")); }
  std::string Host(const char* path) const { return m_root.Host(path); }
  // The files in the dump folder (no temporaries left behind).
  size_t FileCount() const {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(Host("C:\\dumps"))) ++n;
    return n;
  }
};

// ---- Bitmap files written. ----

TEST_F(ImageFilesTest, BiLevelBitmapHeaders) {
  // A line of 100 bits takes 13 bytes, padded to 16, so ten lines make 160. The data starts at 14
  // + 40 + 2 * 4 = 62, which gives a file of 222 bytes.
  CImageInfo image(100, 10, 1, 1, PIXEL_ORDER);
  image.SetBit(0, 9, true);  // bottom line, first pixel
  ASSERT_TRUE(image.SaveBitmap("C:\\dumps\\bits.bmp"));
  const std::string f = ReadHostFile(Host("C:\\dumps\\bits.bmp"));
  ASSERT_EQ(f.size(), 222u);
  EXPECT_EQ(f.substr(0, 2), "BM");
  EXPECT_EQ(U32(f, 2), 222u);   // file size
  EXPECT_EQ(U32(f, 6), 0u);     // reserved
  EXPECT_EQ(U32(f, 10), 62u);   // data offset
  EXPECT_EQ(U32(f, 14), 40u);   // information header
  EXPECT_EQ(U32(f, 18), 100u);  // width
  EXPECT_EQ(U32(f, 22), 10u);   // height, bottom-up
  EXPECT_EQ(U16(f, 26), 1u);    // planes
  EXPECT_EQ(U16(f, 28), 1u);    // bits per pixel
  EXPECT_EQ(U32(f, 30), 0u);    // no compression
  EXPECT_EQ(U32(f, 34), 160u);  // image size
  EXPECT_EQ(U32(f, 38), 0u);    // resolutions
  EXPECT_EQ(U32(f, 42), 0u);
  EXPECT_EQ(U32(f, 46), 2u);  // colours used and important
  EXPECT_EQ(U32(f, 50), 2u);
  EXPECT_EQ(U32(f, 54), 0x00000000u);  // black, then white
  EXPECT_EQ(U32(f, 58), 0x00FFFFFFu);
  // The leftmost pixel is the most significant bit, so the one set pixel shows up as 0x80.
  EXPECT_EQ(U8(f, 62), 0x80);  // the first stored line is the bottom one
  EXPECT_EQ(FileCount(), 1u);

  // This sets the flag and leaves the samples as they are; the change of meaning reaches the file
  // through the order of the two palette entries.
  image.MarkInverted(true);
  ASSERT_TRUE(image.SaveBitmap("C:\\dumps\\bits.bmp"));  // replaces the file
  const std::string g = ReadHostFile(Host("C:\\dumps\\bits.bmp"));
  EXPECT_EQ(U32(g, 54), 0x00FFFFFFu);  // white first: 1 is black
  EXPECT_EQ(U32(g, 58), 0u);
}

TEST_F(ImageFilesTest, GreyBitmapHasAGreyPalette) {
  auto image = MakeImage(kGrey, 5, 3);
  ASSERT_TRUE(image->SaveBitmap("C:\\dumps\\grey.bmp"));
  const std::string f = ReadHostFile(Host("C:\\dumps\\grey.bmp"));
  // 54 bytes of headers and 256 palette entries of 4 bytes put the pixels at 1078.
  EXPECT_EQ(U32(f, 10), 1078u);
  EXPECT_EQ(U32(f, 46), 256u);
  EXPECT_EQ(U32(f, 54 + 4 * 0x80), 0x00808080u);
  // Five one-byte pixels are padded to a stored line of 8 bytes.
  ASSERT_EQ(f.size(), 1078u + 8 * 3);
  for (LONG y = 0; y < 3; ++y)
    for (LONG x = 0; x < 5; ++x) EXPECT_EQ(U8(f, 1078 + 8 * (2 - y) + x), image->GetByte(x, y));
}

TEST_F(ImageFilesTest, ColourBitmapsStoreBlueGreenRed) {
  // The same file layout is expected from both sample orders, so the planes must be interleaved
  // while saving.
  for (const Layout& layout : {kColourPixel, kColourPlane}) {
    SCOPED_TRACE(layout.name);
    auto image = MakeImage(layout, 3, 2);
    ASSERT_TRUE(image->SaveBitmap("C:\\dumps\\colour.bmp"));
    const std::string f = ReadHostFile(Host("C:\\dumps\\colour.bmp"));
    EXPECT_EQ(U32(f, 10), 54u);
    EXPECT_EQ(U16(f, 28), 24u);
    EXPECT_EQ(U32(f, 46), 0u);
    // Three pixels take 9 bytes and are padded to 12.
    ASSERT_EQ(f.size(), 54u + 12 * 2);
    for (LONG y = 0; y < 2; ++y) {
      const size_t line = 54 + 12 * (1 - y);
      for (LONG x = 0; x < 3; ++x) {
        // ReadPixel gives 0x00RRGGBB for either layout, so the low byte is blue, the first byte of
        // a stored pixel.
        const DWORD rgb = km::test::ReadPixel(*image, x, y);
        EXPECT_EQ(U8(f, line + 3 * x), rgb & 0xFF);
        EXPECT_EQ(U8(f, line + 3 * x + 1), (rgb >> 8) & 0xFF);
        EXPECT_EQ(U8(f, line + 3 * x + 2), rgb >> 16);
      }
      // Bytes 9 to 11 of a line are padding and must be written as zero, not left with whatever
      // memory held.
      for (size_t pad = 9; pad < 12; ++pad) EXPECT_EQ(U8(f, line + pad), 0);
    }
  }
}

TEST_F(ImageFilesTest, BitmapRefusesOtherDepthsAndEmptyImages) {
  WriteHostFile(Host("C:\\dumps\\keep.bmp"), "old");
  CImageInfo sixteen(4, 2, 16, 1, PIXEL_ORDER);
  EXPECT_FALSE(sixteen.SaveBitmap("C:\\dumps\\keep.bmp"));
  // A refused save must leave an existing target untouched, so the check for a supported depth
  // cannot come after the file is replaced.
  EXPECT_EQ(ReadHostFile(Host("C:\\dumps\\keep.bmp")), "old");
  CImageInfo empty(4, 0, 8, 1, PIXEL_ORDER);
  EXPECT_FALSE(empty.SaveBitmap("C:\\dumps\\empty.bmp"));
  EXPECT_FALSE(MakeImage(kGrey, 2, 2)->SaveBitmap("C:\\missing\\x.bmp"));
  // Just keep.bmp remains: the failed saves leave neither a partial nor a temporary file.
  EXPECT_EQ(FileCount(), 1u);
}

TEST_F(ImageFilesTest, BitmapsReadBackAsWritten) {
  for (const Layout& layout : {kBiLevel, kGrey, kColourPixel, kColourPlane}) {
    SCOPED_TRACE(layout.name);
    // At 13 pixels a line needs padding in each layout: 2 bytes become 4, 13 become 16 and 39
    // become 40.
    auto image = MakeImage(layout, 13, 7);
    // Bi-level images alone are marked, so the reader has to recover the polarity from the
    // palette.
    image->MarkInverted(layout.bps == 1);
    ASSERT_TRUE(image->SaveBitmap("C:\\dumps\\round.bmp"));
    auto back = ReadBitmapFile("C:\\dumps\\round.bmp", false);
    ASSERT_NE(back, nullptr);
    // Plane order is not kept by the format, so a plane image comes back in pixel order and is
    // compared through Read rather than by raw buffers.
    EXPECT_EQ(back->RGBOrder(), PIXEL_ORDER);
    EXPECT_EQ(back->Spp(), layout.spp);
    EXPECT_EQ(back->IsInverted(), layout.bps == 1);
    EXPECT_EQ(Read(*back), Read(*image));
  }
  EXPECT_EQ(ReadBitmapFile("C:\\dumps\\none.bmp", false), nullptr);
}

// ---- TIFF files written. ----

TEST_F(ImageFilesTest, SixteenBitGreyTiff) {
  CImageInfo image(3, 2, 16, 1, PIXEL_ORDER);
  // Samples are treated as 12-bit values and moved to the top of the word: 0x0FFF is written as
  // 0xFFF0. Bits above the twelfth drop out, so 0xF00F becomes 0x00F0.
  const WORD samples[6] = {0x0001, 0x0FFF, 0x1234, 0xF00F, 0, 0x0ABC};
  for (LONG i = 0; i < 6; ++i) image.SetWord(i % 3, i / 3, samples[i]);
  // A zero y resolution leaves that field unset, which makes the writer fall back on the x value
  // further down.
  image.SetResolution(400, 0);
  ASSERT_TRUE(image.SaveTiff("C:\\dumps\\grey16.tif"));
  const std::string f = ReadHostFile(Host("C:\\dumps\\grey16.tif"));
  // The pixels start at 256 and are packed without line padding: 3 * 2 samples of 2 bytes are 12
  // bytes.
  ASSERT_EQ(f.size(), 256u + 12);
  EXPECT_EQ(f.substr(0, 2), "II");
  EXPECT_EQ(U16(f, 2), 42u);
  EXPECT_EQ(U32(f, 4), 8u);
  // Twelve directory entries of 12 bytes follow, entry n at 10 + 12 * n with its value 8 bytes in.
  // Entry 1, the width, is at 22 with its value at 30, and the link to the next directory is at 10
  // + 144 = 154.
  EXPECT_EQ(U16(f, 8), 12u);
  EXPECT_EQ(U16(f, 10), 254u);
  EXPECT_EQ(U16(f, 22), 256u);
  EXPECT_EQ(U32(f, 30), 3u);  // width
  EXPECT_EQ(U32(f, 42), 2u);  // height
  EXPECT_EQ(U16(f, 46), 258u);
  EXPECT_EQ(U16(f, 48), 3u);   // SHORT
  EXPECT_EQ(U32(f, 50), 1u);   // one sample...
  EXPECT_EQ(U32(f, 54), 16u);  // ...of 16 bits, inline
  EXPECT_EQ(U16(f, 66), 1u);   // no compression
  EXPECT_EQ(U16(f, 78), 1u);   // black is zero
  EXPECT_EQ(U32(f, 90), 256u);  // strip offset
  EXPECT_EQ(U16(f, 102), 1u);   // samples per pixel
  EXPECT_EQ(U32(f, 114), 12u);  // strip bytes
  // A resolution is a pair of 32-bit numbers and does not fit the 4-byte value field, so the entry
  // holds an offset: 160 for x and 168 for y.
  EXPECT_EQ(U32(f, 126), 160u);
  EXPECT_EQ(U32(f, 138), 168u);
  EXPECT_EQ(U16(f, 150), 2u);  // inch
  EXPECT_EQ(U32(f, 154), 0u);  // no next directory
  EXPECT_EQ(U32(f, 160), 400u);
  EXPECT_EQ(U32(f, 164), 1u);
  EXPECT_EQ(U32(f, 168), 400u);  // the x resolution both ways
  // The cast cuts the shifted int back to 16 bits, as the file does; without it 0xF00F would be
  // expected as 0xF00F0.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(U16(f, 256 + 2 * i), static_cast<WORD>(samples[i] << 4));
}

TEST_F(ImageFilesTest, ColourTiffAfterAGreyOneHasTheColourHeader) {
  // The grey file goes first so that header values left over from it would show in the colour
  // files: one sample with its depth inline, against three samples with an offset.
  ASSERT_TRUE(MakeImage(kGrey, 4, 2)->SaveTiff("C:\\dumps\\a.tif"));
  const std::string grey = ReadHostFile(Host("C:\\dumps\\a.tif"));
  EXPECT_EQ(U32(grey, 54), 8u);
  for (const Layout& layout : {kColourPixel, kColourPlane}) {
    SCOPED_TRACE(layout.name);
    auto image = MakeImage(layout, 5, 2);
    ASSERT_TRUE(image->SaveTiff("C:\\dumps\\b.tif"));
    const std::string f = ReadHostFile(Host("C:\\dumps\\b.tif"));
    ASSERT_EQ(f.size(), 256u + 30);
    EXPECT_EQ(U32(f, 50), 3u);
    // Three 16-bit depths need 6 bytes, more than the value field holds, so they are stored at
    // 224.
    EXPECT_EQ(U32(f, 54), 224u);
    EXPECT_EQ(U16(f, 78), 2u);  // RGB
    EXPECT_EQ(U16(f, 102), 3u);
    EXPECT_EQ(U32(f, 114), 30u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(U16(f, 224 + 2 * i), 8u);  // 8-bit data says 8 bits
    for (LONG y = 0; y < 2; ++y)
      for (LONG x = 0; x < 5; ++x) {
        const DWORD rgb = km::test::ReadPixel(*image, x, y);
        // Lines are packed to 5 * 3 = 15 bytes, and unlike in a bitmap the top line comes first
        // and red leads.
        const size_t at = 256 + 15 * y + 3 * x;
        EXPECT_EQ(U8(f, at), rgb >> 16);
        EXPECT_EQ(U8(f, at + 1), (rgb >> 8) & 0xFF);
        EXPECT_EQ(U8(f, at + 2), rgb & 0xFF);
      }
  }
}

TEST_F(ImageFilesTest, SixteenBitColourTiffScalesEverySample) {
  for (LONG order : {PIXEL_ORDER, PLANE_ORDER}) {
    CImageInfo image(2, 1, 16, 3, order);
    // Red, green, blue of pixel x: 0x100 * (x + 1) + plane.
    for (LONG x = 0; x < 2; ++x)
      for (LONG p = 0; p < 3; ++p) {
        const WORD v = static_cast<WORD>(0x100 * (x + 1) + p);
        if (order == PIXEL_ORDER)
          image.SetWord(3 * x + p, 0, v);
        else
          std::memcpy(image.Buffer() + p * image.Sync() + 2 * x, &v, 2);
      }
    ASSERT_TRUE(image.SaveTiff("C:\\dumps\\c16.tif"));
    const std::string f = ReadHostFile(Host("C:\\dumps\\c16.tif"));
    ASSERT_EQ(f.size(), 256u + 12);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(U16(f, 224 + 2 * i), 16u);
    for (LONG x = 0; x < 2; ++x)
      for (LONG p = 0; p < 3; ++p)
        EXPECT_EQ(U16(f, 256 + 6 * x + 2 * p), (0x100u * (x + 1) + p) << 4) << order << x << p;
  }
}

TEST_F(ImageFilesTest, TiffRefusesOtherLayouts) {
  EXPECT_FALSE(MakeImage(kBiLevel, 8, 2)->SaveTiff("C:\\dumps\\bits.tif"));
  CImageInfo empty(4, 0, 8, 1, PIXEL_ORDER);
  EXPECT_FALSE(empty.SaveTiff("C:\\dumps\\empty.tif"));
  // Refusal must not create the target either.
  EXPECT_EQ(FileCount(), 0u);
}

// ---- Bitmap files read. ----

// A bitmap file: headers, palette and the given stored lines (bottom line first). The colours
// used field states the palette's length unless told otherwise.
std::vector<BYTE> Bitmap(LONG width, LONG height, WORD bits, const std::vector<DWORD>& palette,
                         const std::vector<std::vector<BYTE>>& lines, DWORD compression = 0,
                         int coloursUsed = -1) {
  // The vector starts zeroed, so header fields not set below, such as the reserved ones, read as
  // 0.
  std::vector<BYTE> f(54);
  // Writes into bytes that already exist, so the vector must be grown before a value is put at its
  // end.
  auto put32 = [&](size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<BYTE>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(10, static_cast<DWORD>(54 + 4 * palette.size()));
  put32(14, 40);
  put32(18, static_cast<DWORD>(width));
  // A negative height keeps its bit pattern through the cast and marks the lines as stored top to
  // bottom.
  put32(22, static_cast<DWORD>(height));
  f[26] = 1;
  f[28] = static_cast<BYTE>(bits);
  put32(30, compression);
  // The default of -1 stands for the palette's length, which leaves 0 free as a value a test can
  // state.
  put32(46, coloursUsed >= 0 ? static_cast<DWORD>(coloursUsed) : static_cast<DWORD>(palette.size()));
  for (DWORD entry : palette) {
    f.resize(f.size() + 4);
    put32(f.size() - 4, entry);
  }
  for (const auto& line : lines) f.insert(f.end(), line.begin(), line.end());
  // The size is known once palette and lines are in. A test that shortens the vector afterwards
  // leaves this field stating the old length.
  put32(2, static_cast<DWORD>(f.size()));
  return f;
}

std::vector<DWORD> GreyPalette(int n) {
  std::vector<DWORD> p;
  // Equal bytes result for i up to 15, giving 0x000000 to 0xFFFFFF. From 16 on, the product
  // carries from one byte into the next and the entry is no longer grey.
  for (int i = 0; i < n; ++i) p.push_back(0x111111u * static_cast<DWORD>(i));
  return p;
}

TEST(ImageFromBitmap, FourBitGreyPaletteGivesGrey) {
  // 3 x 2; stored bottom line {1, 2, 3}, top line {15, 0, 4}.
  const auto f = Bitmap(3, 2, 4, GreyPalette(16), {{0x12, 0x30, 0, 0}, {0xF0, 0x40, 0, 0}});
  auto image = ImageFromBitmap(f.data(), f.size(), false);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Bps(), 8);
  EXPECT_EQ(image->Spp(), 1);
  // The resulting image has a packed stride of 3, without rounding to four bytes.
  EXPECT_EQ(image->Sync(), 3);
  // Palette entries replace the indices, so 15 becomes 0xFF and 4 becomes 0x44, and the line
  // stored last comes out on top.
  const BYTE expected[2][3] = {{0xFF, 0x00, 0x44}, {0x11, 0x22, 0x33}};
  for (LONG y = 0; y < 2; ++y)
    for (LONG x = 0; x < 3; ++x) EXPECT_EQ(image->GetByte(x, y), expected[y][x]) << x << "," << y;
}

TEST(ImageFromBitmap, OneColourEntryGivesRgb) {
  auto palette = GreyPalette(16);
  // A single entry with unequal channels turns the whole image into three samples, including
  // pixels that use grey entries.
  palette[2] = 0x00102030;
  // Index 2 is the left pixel and index 1 the right one.
  const auto f = Bitmap(2, 1, 4, palette, {{0x21, 0, 0, 0}});
  auto image = ImageFromBitmap(f.data(), f.size(), false);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Spp(), 3);
  EXPECT_EQ(image->RGBOrder(), PIXEL_ORDER);
  EXPECT_EQ(km::test::ReadPixel(*image, 0, 0), 0x102030u);
  EXPECT_EQ(km::test::ReadPixel(*image, 1, 0), 0x111111u);
}

TEST(ImageFromBitmap, TruebitDepths) {
  // The 32-bit case carries a fourth byte that must be ignored. The 16-bit word is 0x7C7F; its
  // 5-bit parts are multiplied by 8, so 31 gives 248 (0xF8) and 3 gives 24 (0x18).
  const struct {
    WORD bits;
    std::vector<BYTE> line;
    DWORD rgb;
  } cases[] = {
      {24, {0x30, 0x20, 0x10, 0}, 0x102030},
      {32, {0x30, 0x20, 0x10, 0x99}, 0x102030},
      {16, {0x7F, 0x7C, 0, 0}, 0xF818F8},  // x-5-5-5: red 31, green 3, blue 31
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    const auto f = Bitmap(1, 1, c.bits, {}, {c.line});
    auto image = ImageFromBitmap(f.data(), f.size(), false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(km::test::ReadPixel(*image, 0, 0), c.rgb);
  }
}

TEST(ImageFromBitmap, BiLevelPolarityFollowsThePalette) {
  const auto blackFirst = Bitmap(8, 1, 1, {0, 0xFFFFFF}, {{0x81, 0, 0, 0}});
  // Asking for a binary result must not alter data that already has one bit per pixel.
  auto image = ImageFromBitmap(blackFirst.data(), blackFirst.size(), true);
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(image->IsInverted());
  EXPECT_EQ(image->Buffer()[0], 0x81);
  const auto whiteFirst = Bitmap(8, 1, 1, {0xFFFFFF, 0}, {{0x81, 0, 0, 0}});
  // The palette order decides the flag, whatever the last argument says.
  EXPECT_TRUE(ImageFromBitmap(whiteFirst.data(), whiteFirst.size(), false)->IsInverted());
}

TEST(ImageFromBitmap, TruncatedDataKeepsTheWholeLines) {
  auto f = Bitmap(4, 3, 8, GreyPalette(16), {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}});
  // Pixels start at 54 + 64 = 118 and the file now ends at 128, so 10 bytes are left: two whole
  // lines of 4 and a remainder that is dropped.
  f.resize(f.size() - 2);  // the last stored (top) line is cut
  auto image = ImageFromBitmap(f.data(), f.size(), false);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->Height(), 2);
  EXPECT_EQ(image->GetByte(0, 0), 0x22);  // the last complete stored line is the top
  EXPECT_EQ(image->GetByte(0, 1), 0x11);
  // Three bytes after the palette are one short of a line.
  f.resize(54 + 64 + 3);
  EXPECT_EQ(ImageFromBitmap(f.data(), f.size(), false), nullptr);  // no whole line
}

TEST(ImageFromBitmap, TopDownLines) {
  // With a height of -2 the first stored line is the top one, so the values appear in the order
  // given.
  auto f = Bitmap(4, -2, 24, {}, {std::vector<BYTE>(12, 0x10), std::vector<BYTE>(12, 0x20)});
  auto image = ImageFromBitmap(f.data(), f.size(), false);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(km::test::ReadPixel(*image, 0, 0), 0x101010u);
  EXPECT_EQ(km::test::ReadPixel(*image, 0, 1), 0x202020u);
}

TEST(ImageFromBitmap, RefusesWhatIsNotAnUncompressedBitmap) {
  const std::vector<BYTE> line(4, 0);
  const auto good = Bitmap(1, 1, 24, {}, {line});
  auto bad = good;
  bad[0] = 'X';
  EXPECT_EQ(ImageFromBitmap(bad.data(), bad.size(), false), nullptr);
  const auto rle = Bitmap(1, 1, 8, GreyPalette(256), {line}, 1);
  EXPECT_EQ(ImageFromBitmap(rle.data(), rle.size(), false), nullptr);
  const auto twoBits = Bitmap(1, 1, 2, GreyPalette(4), {line});
  EXPECT_EQ(ImageFromBitmap(twoBits.data(), twoBits.size(), false), nullptr);
  // Stating 0 colours used asks for the full palette of the depth, 256 entries or 1024 bytes, and
  // the file holds just 64 bytes of palette.
  auto shortPalette = Bitmap(1, 1, 8, GreyPalette(16), {line}, 0, 0);  // 256 entries due
  EXPECT_EQ(ImageFromBitmap(shortPalette.data(), shortPalette.size(), false), nullptr);
  // Twenty bytes end inside the headers, so the length has to be checked before fields are read.
  EXPECT_EQ(ImageFromBitmap(good.data(), 20, false), nullptr);
  auto wide = good;
  // Byte 21 is the top byte of the width. Three bytes per pixel at this width exceed 32 bits, so a
  // line size worked out in 32 bits would wrap to a small number.
  wide[21] = 0x7F;  // width 0x7F000001: no line fits
  EXPECT_EQ(ImageFromBitmap(wide.data(), wide.size(), false), nullptr);
}

TEST(ImageFromBitmap, ToBinaryThresholdsAtHalfGrey) {
  const auto f = Bitmap(4, 1, 24, {},
                        {{0, 0, 0, 0x7F, 0x7F, 0x7F, 0x80, 0x80, 0x80, 0xFF, 0, 0}});
  auto image = ImageFromBitmap(f.data(), f.size(), true);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Bps(), 1);
  // Dark pixels are stored as 1, which is what the inverted flag means.
  EXPECT_TRUE(image->IsInverted());
  EXPECT_EQ(image->Sync(), 4);
  // Black, 127 and pure blue (grey 28) are dark; 128 is light.
  EXPECT_EQ(image->Buffer()[0], 0xD0);
}

TEST(ConvertToBinary, EveryLayout) {
  for (const Layout& layout : {kGrey, kColourPixel, kColourPlane}) {
    SCOPED_TRACE(layout.name);
    auto image = MakeImage(layout, 11, 3);
    auto bits = ConvertToBinary(*image);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits->Sync(), 4);
    for (LONG y = 0; y < 3; ++y)
      for (LONG x = 0; x < 11; ++x) {
        const DWORD v = km::test::ReadPixel(*image, x, y);
        // Plane and pixel layouts go through the same weighting as palettes; a one-sample pixel
        // already is its grey value.
        const BYTE grey = layout.spp == 1 ? static_cast<BYTE>(v) : Luma(v >> 16, (v >> 8) & 0xFF, v & 0xFF);
        EXPECT_EQ(bits->GetBit(x, y), grey < 128) << x << "," << y;
      }
    // Eleven pixels use 3 bits of the second byte, so its low 5 bits must stay clear.
    EXPECT_EQ(bits->Buffer()[1] & 0x1F, 0);  // the bits beyond the width are 0
  }
  EXPECT_EQ(ConvertToBinary(CImageInfo(2, 2, 16, 1, PIXEL_ORDER)), nullptr);
  auto bits = MakeImage(kBiLevel, 9, 2);
  // An image that is bi-level already comes back with equal content.
  EXPECT_TRUE(ConvertToBinary(*bits)->Compare(*bits));
}

TEST(LumaTable, WeighsRedGreenBlue) {
  // The fields run blue, green, red, reserved, so the first entry is pure red.
  const BitmapPaletteEntry palette[3] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 255, 255, 0}};
  const auto table = LumaTable(palette, 3);
  EXPECT_EQ(table[0], 76);  // 77 * 255 / 256
  // Green weighs 150: 150 * 255 / 256 is cut to 149. The three weights add up to 256, which keeps
  // white at 255.
  EXPECT_EQ(table[1], 149);
  EXPECT_EQ(table[2], 255);
  // Places past the given number of entries are zero, so an index outside the palette reads as
  // black.
  EXPECT_EQ(table[3], 0);
  EXPECT_TRUE(IsGreyPalette(palette[2]));
  EXPECT_FALSE(IsGreyPalette(palette[0]));
}

}  // namespace
