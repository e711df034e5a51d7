// The page files on their own: every format and mode written and read back through libtiff,
// libpng and libjpeg, and the temporary name that only becomes the file when it is complete.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ImageReadBack.h"
#include "scan/PageFile.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;
using km::test::ReadBack;
using km::tools::FileFormat;
using km::tools::PageFile;
using km::tools::PageImage;
using km::tools::TiffCompression;
using km::tools::WriteSettings;

// A bi-level page as the scanner sends it (1 is black): a black frame one pixel wide.
PageImage FramedBilevel(uint32_t width, uint32_t height) {
  PageImage p;
  p.width = width;
  p.height = height;
  p.samples = 1;
  p.bits = 1;
  p.minIsWhite = true;
  p.xDpi = 200;
  p.yDpi = 100;
  p.rows.assign(p.Stride() * height, 0);
  auto set = [&p](uint32_t x, uint32_t y) { p.rows[p.Stride() * y + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); };
  for (uint32_t x = 0; x < width; ++x) set(x, 0), set(x, height - 1);
  for (uint32_t y = 0; y < height; ++y) set(0, y), set(width - 1, y);
  return p;
}

// Grey: each column's level is its x (0 black); colour: red x, green y, blue 200.
PageImage Ramp(uint16_t samples, uint32_t width, uint32_t height) {
  PageImage p;
  p.width = width;
  p.height = height;
  p.samples = samples;
  p.bits = 8;
  p.xDpi = p.yDpi = 300;
  p.rows.resize(p.Stride() * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* px = p.rows.data() + p.Stride() * y + static_cast<size_t>(x) * samples;
      px[0] = static_cast<uint8_t>(x);
      if (samples == 3) {
        px[1] = static_cast<uint8_t>(y);
        px[2] = 200;
      }
    }
  }
  return p;
}

class PageFiles : public km::test::TempRootTest {
 protected:
  std::string File(const std::string& name) const { return m_root.HostPath() + "/" + name; }
  // The folder holds only these names (no temporary file stays behind).
  void ExpectOnly(std::vector<std::string> names) const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(m_root.HostPath())) {
      if (e.is_regular_file()) found.push_back(e.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(found, names);
  }
  static void Write(const std::string& path, WriteSettings settings, const std::vector<PageImage>& pages) {
    PageFile file(path, settings);
    for (const auto& page : pages) file.Add(page);
    file.Commit();
  }
};

TEST_F(PageFiles, TiffHoldsEveryPageBilevelInGroup4) {
  const PageImage bilevel = FramedBilevel(101, 37);
  Write(File("batch.tif"), {FileFormat::Tiff, TiffCompression::Lzw, 85},
        {bilevel, Ramp(1, 256, 20), Ramp(3, 64, 48), bilevel});

  const ReadBack first = km::test::ReadTiffFile(File("batch.tif"), 0);
  ASSERT_EQ(first.error, "");
  EXPECT_EQ(first.pages, 4);
  EXPECT_EQ(first.compression, COMPRESSION_CCITTFAX4);
  EXPECT_EQ(first.photometric, PHOTOMETRIC_MINISWHITE);
  EXPECT_EQ(first.width, 101u);
  EXPECT_EQ(first.height, 37u);
  EXPECT_EQ(first.xDpi, 200);
  EXPECT_EQ(first.yDpi, 100);
  EXPECT_EQ(first.rows, bilevel.rows);

  const ReadBack grey = km::test::ReadTiffFile(File("batch.tif"), 1);
  EXPECT_EQ(grey.compression, COMPRESSION_LZW);
  EXPECT_EQ(grey.photometric, PHOTOMETRIC_MINISBLACK);
  EXPECT_EQ(grey.samples, 1);
  EXPECT_EQ(grey.bits, 8);
  EXPECT_EQ(grey.rows, Ramp(1, 256, 20).rows);

  const ReadBack colour = km::test::ReadTiffFile(File("batch.tif"), 2);
  EXPECT_EQ(colour.photometric, PHOTOMETRIC_RGB);
  EXPECT_EQ(colour.samples, 3);
  EXPECT_EQ(colour.xDpi, 300);
  EXPECT_EQ(colour.rows, Ramp(3, 64, 48).rows);
  ExpectOnly({"batch.tif"});
}

TEST_F(PageFiles, TiffWithJpegForGreyAndColour) {
  Write(File("jpeg.tif"), {FileFormat::Tiff, TiffCompression::Jpeg, 95}, {Ramp(1, 200, 40), Ramp(3, 120, 70)});
  for (uint16_t page : {0, 1}) {
    const ReadBack r = km::test::ReadTiffFile(File("jpeg.tif"), page);
    ASSERT_EQ(r.error, "") << page;
    EXPECT_EQ(r.pages, 2);
    EXPECT_EQ(r.compression, COMPRESSION_JPEG);
    const PageImage original = Ramp(page == 0 ? 1 : 3, page == 0 ? 200 : 120, page == 0 ? 40 : 70);
    ASSERT_EQ(r.rows.size(), original.rows.size());
    int worst = 0;
    for (size_t i = 0; i < r.rows.size(); ++i) worst = std::max(worst, std::abs(r.rows[i] - original.rows[i]));
    EXPECT_LT(worst, 24) << page;  // lossy, but the same picture
  }
}

TEST_F(PageFiles, OnePageFormats) {
  const PageImage bilevel = FramedBilevel(20, 9);
  struct Case {
    FileFormat format;
    PageImage page;
    uint16_t samples;
    uint16_t bits;
  };
  const Case cases[] = {
      {FileFormat::Png, bilevel, 1, 1},       {FileFormat::Png, Ramp(1, 50, 5), 1, 8},
      {FileFormat::Png, Ramp(3, 50, 5), 3, 8}, {FileFormat::Pnm, bilevel, 1, 1},
      {FileFormat::Pnm, Ramp(1, 50, 5), 1, 8}, {FileFormat::Pnm, Ramp(3, 50, 5), 3, 8},
      {FileFormat::Jpeg, bilevel, 1, 8},      {FileFormat::Jpeg, Ramp(1, 50, 5), 1, 8},
      {FileFormat::Jpeg, Ramp(3, 50, 5), 3, 8},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = File("page" + std::to_string(++n) + "." + km::tools::FormatExtension(c.format));
    Write(path, {c.format, TiffCompression::Lzw, 90}, {c.page});
    const ReadBack r = c.format == FileFormat::Png    ? km::test::ReadPngFile(path)
                       : c.format == FileFormat::Jpeg ? km::test::ReadJpegFile(path)
                                                      : km::test::ReadPnmFile(path);
    ASSERT_EQ(r.error, "") << path;
    EXPECT_EQ(r.width, c.page.width) << path;
    EXPECT_EQ(r.height, c.page.height) << path;
    EXPECT_EQ(r.samples, c.samples) << path;
    EXPECT_EQ(r.bits, c.bits) << path;
    if (c.format != FileFormat::Pnm) {
      EXPECT_NEAR(r.xDpi, c.page.xDpi, 0.5) << path;
      EXPECT_NEAR(r.yDpi, c.page.yDpi, 0.5) << path;
    }
    if (c.page.bits == 8 && c.format != FileFormat::Jpeg) {
      EXPECT_EQ(r.rows, c.page.rows) << path;
    }
  }
}

// The scanner's 1 is black; PNG's and JPEG's 0 is black, PBM's 1: the frame stays black and the
// inside white in each.
TEST_F(PageFiles, BilevelBlackStaysBlack) {
  const PageImage page = FramedBilevel(20, 9);
  Write(File("b.png"), {FileFormat::Png, TiffCompression::Lzw, 85}, {page});
  Write(File("b.pbm"), {FileFormat::Pnm, TiffCompression::Lzw, 85}, {page});
  Write(File("b.jpg"), {FileFormat::Jpeg, TiffCompression::Lzw, 95}, {page});
  const ReadBack png = km::test::ReadPngFile(File("b.png"));
  EXPECT_EQ(png.rows[0] & 0x80, 0);                      // corner: black
  EXPECT_EQ(png.rows[png.Stride() * 4] & 0x40, 0x40);    // inside: white
  const ReadBack pbm = km::test::ReadPnmFile(File("b.pbm"));
  EXPECT_EQ(pbm.rows, page.rows);
  const ReadBack jpeg = km::test::ReadJpegFile(File("b.jpg"));
  EXPECT_LT(jpeg.rows[0], 64);
  EXPECT_GT(jpeg.rows[jpeg.Stride() * 4 + 10], 192);
}

TEST_F(PageFiles, TheNameAppearsOnlyWhenComplete) {
  {
    PageFile file(File("scan.tif"), {FileFormat::Tiff, TiffCompression::Lzw, 85});
    file.Add(Ramp(1, 30, 30));
    EXPECT_FALSE(fs::exists(File("scan.tif")));
  }  // never committed: nothing stays
  ExpectOnly({});

  {
    PageFile png(File("one.png"), {FileFormat::Png, TiffCompression::Lzw, 85});
    png.Add(Ramp(1, 30, 30));
    EXPECT_THROW(png.Add(Ramp(1, 30, 30)), std::runtime_error);  // a PNG file holds one page
    png.Commit();
  }
  ExpectOnly({"one.png"});
  fs::remove(File("one.png"));

  EXPECT_THROW(Write(File("missing/x.png"), {FileFormat::Png, TiffCompression::Lzw, 85}, {Ramp(1, 4, 4)}),
               std::runtime_error);
  PageImage odd = Ramp(1, 4, 4);
  odd.bits = 16;
  EXPECT_THROW(Write(File("odd.tif"), {FileFormat::Tiff, TiffCompression::Lzw, 85}, {odd}), std::runtime_error);
  ExpectOnly({});
}

}  // namespace
