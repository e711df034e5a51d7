// The page files on their own: every format and mode written and read back through libtiff,
// libpng and libjpeg, the temporary name that only becomes the file when it is complete, outputs
// that are not files written in place, and a write that fails part of the way.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "devsim/PageLoader.h"
#include "ImageReadBack.h"
#include "scan/PageFile.h"
#include "scan/PageOutput.h"
#include "scan/ScanSignals.h"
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
    // Fed back as paper (--pages), the file gives its page at its resolution.
    std::string problem;
    const auto fed = km::devsim::InspectImageFile(path, &problem);
    ASSERT_TRUE(fed) << problem;
    EXPECT_EQ(fed->front().dpi, static_cast<int32_t>(c.page.xDpi)) << path;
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

// Grey and colour pages compress with the horizontal predictor in LZW and Deflate; pages of
// fewer bits than a byte, which the predictor cannot take, go without it.
TEST_F(PageFiles, LzwAndDeflateWithThePredictor) {
  PageImage fourBit = Ramp(1, 64, 8);
  fourBit.bits = 4;
  fourBit.rows.assign(fourBit.Stride() * fourBit.height, 0x3C);
  struct Case {
    TiffCompression compression;
    PageImage page;
    uint16_t scheme;
    uint16_t predictor;
  };
  const Case cases[] = {
      {TiffCompression::Lzw, Ramp(1, 256, 40), COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
      {TiffCompression::Deflate, Ramp(1, 256, 40), COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL},
      {TiffCompression::Deflate, Ramp(3, 64, 48), COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL},
      {TiffCompression::Deflate, fourBit, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = File("p" + std::to_string(++n) + ".tif");
    Write(path, {FileFormat::Tiff, c.compression, 85}, {c.page});
    const ReadBack r = km::test::ReadTiffFile(path);
    ASSERT_EQ(r.error, "") << path;
    EXPECT_EQ(r.compression, c.scheme) << path;
    EXPECT_EQ(r.rows, c.page.rows) << path;  // lossless
    TIFF* t = TIFFOpen(path.c_str(), "r");
    uint16_t predictor = PREDICTOR_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_PREDICTOR, &predictor);
    TIFFClose(t);
    EXPECT_EQ(predictor, c.predictor) << path;
  }
}

// A page written as its rows arrive, in pieces of any count, gets the height its rows make
// whatever its tags promised: the promise kept, the page ending short of it (PNG and JPEG written
// again from their kept rows, a PNM header with fewer digits), no promise at all, and rows past it
// (dropped).
TEST_F(PageFiles, APageWrittenRowByRowHasTheHeightItsRowsMake) {
  struct Case {
    FileFormat format;
    TiffCompression compression;
    PageImage page;
    uint32_t promised;  // 0: none
    uint32_t height;    // of the file
  };
  const PageImage grey = Ramp(1, 300, 1200);
  const PageImage colour = Ramp(3, 90, 130);
  const PageImage bilevel = FramedBilevel(101, 130);
  const Case cases[] = {
      {FileFormat::Tiff, TiffCompression::Lzw, grey, 1200, 1200},
      {FileFormat::Tiff, TiffCompression::Deflate, grey, 1500, 1200},
      {FileFormat::Tiff, TiffCompression::Jpeg, colour, 0, 130},
      {FileFormat::Tiff, TiffCompression::None, colour, 100, 100},
      {FileFormat::Tiff, TiffCompression::Lzw, bilevel, 0, 130},
      {FileFormat::Tiff, TiffCompression::Lzw, bilevel, 200, 130},
      {FileFormat::Png, TiffCompression::Lzw, colour, 130, 130},
      {FileFormat::Png, TiffCompression::Lzw, colour, 300, 130},
      {FileFormat::Png, TiffCompression::Lzw, bilevel, 0, 130},
      {FileFormat::Jpeg, TiffCompression::Lzw, colour, 140, 130},
      {FileFormat::Jpeg, TiffCompression::Lzw, grey, 0, 1200},
      {FileFormat::Pnm, TiffCompression::Lzw, grey, 1200, 1200},
      {FileFormat::Pnm, TiffCompression::Lzw, grey, 12000, 1200},
      {FileFormat::Pnm, TiffCompression::Lzw, grey, 0, 1200},
      {FileFormat::Pnm, TiffCompression::Lzw, bilevel, 9, 9},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = File("rows" + std::to_string(++n) + "." + km::tools::FormatExtension(c.format));
    SCOPED_TRACE(path);
    {
      PageFile file(path, {c.format, c.compression, 90});
      PageImage shape = c.page;
      shape.rows = {};
      shape.height = c.promised;
      file.BeginPage(shape);
      // Pieces of 1, 2, 3, ... rows.
      for (uint32_t y = 0, piece = 1; y < c.page.height; y += piece, ++piece) {
        file.AddRows(c.page.rows.data() + c.page.Stride() * y, std::min(piece, c.page.height - y));
      }
      EXPECT_EQ(file.EndPage(), c.height);
      file.Commit();
    }
    const ReadBack r = c.format == FileFormat::Tiff  ? km::test::ReadTiffFile(path)
                       : c.format == FileFormat::Png ? km::test::ReadPngFile(path)
                       : c.format == FileFormat::Jpeg ? km::test::ReadJpegFile(path)
                                                      : km::test::ReadPnmFile(path);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.width, c.page.width);
    ASSERT_EQ(r.height, c.height);
    const bool lossless = c.format != FileFormat::Jpeg && c.compression != TiffCompression::Jpeg;
    const bool stored = !(c.format == FileFormat::Png && c.page.IsBilevel());  // PNG's 0 is black
    if (lossless && stored) {
      const size_t bytes = c.page.Stride() * c.height;
      ASSERT_EQ(r.rows.size(), bytes);
      EXPECT_TRUE(std::equal(r.rows.begin(), r.rows.end(), c.page.rows.begin()));
    }
    fs::remove(path);
  }
  ExpectOnly({});
}

// A page that fails or is cancelled part-way leaves nothing of itself: a file of one page goes,
// a file of several keeps the pages finished before it.
TEST_F(PageFiles, ADroppedPageLeavesNothing) {
  const PageImage page = Ramp(3, 64, 40);
  PageImage shape = page;
  shape.rows = {};
  {
    PageFile one(File("one.png"), {FileFormat::Png, TiffCompression::Lzw, 85});
    one.BeginPage(shape);
    one.AddRows(page.rows.data(), 20);
    one.DropPage();
    EXPECT_EQ(one.PageCount(), 0);
  }
  ExpectOnly({});
  {
    PageFile several(File("several.tif"), {FileFormat::Tiff, TiffCompression::Lzw, 85});
    several.Add(page);
    several.Add(page);
    several.BeginPage(shape);
    several.AddRows(page.rows.data(), 30);
    several.DropPage();
    EXPECT_THROW(several.BeginPage(shape), km::tools::WriteError);  // it takes no more
    several.Commit();
  }
  const ReadBack r = km::test::ReadTiffFile(File("several.tif"));
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.pages, 2);
  ExpectOnly({"several.tif"});
}

// A FIFO (as a device would be) is written as it is, never renamed over: its reader gets the file.
// A TIFF file, whose writer seeks, reaches it whole when it is complete.
TEST_F(PageFiles, AFifoIsWrittenInPlace) {
  struct Case {
    FileFormat format;
    std::vector<PageImage> pages;
  };
  const Case cases[] = {{FileFormat::Pnm, {Ramp(1, 50, 5)}}, {FileFormat::Tiff, {Ramp(1, 50, 5), Ramp(3, 20, 7)}}};
  for (const auto& c : cases) {
    const std::string fifo = File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = km::test::ReadHostFile(fifo); });
    Write(fifo, {c.format, TiffCompression::Lzw, 85}, c.pages);
    reader.join();
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    if (c.format == FileFormat::Pnm) {
      EXPECT_EQ(got.rfind("P5\n", 0), 0u);
    } else {
      km::test::WriteHostFile(File("copy.tif"), got);
      EXPECT_EQ(km::test::ReadTiffFile(File("copy.tif")).pages, 2);
      fs::remove(File("copy.tif"));
    }
    ExpectOnly({});  // no temporary beside it
    fs::remove(fifo);
  }
  EXPECT_THROW(Write(m_root.HostPath(), {FileFormat::Png, TiffCompression::Lzw, 85}, {Ramp(1, 4, 4)}), km::tools::WriteError);
}

// A write that fails part of the way (here past the file size limit, as on a full disk): a file of
// several pages keeps the pages finished before it, synced and complete; a file of one page goes.
TEST_F(PageFiles, AFailedWriteKeepsTheFinishedPagesOfAFileOfSeveral) {
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &before);
  rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  struct Case {
    FileFormat format;
    int pages;  // each 51200 bytes (153600 in the one-page formats), against a limit of 120000
    int kept;
  };
  const Case cases[] = {{FileFormat::Tiff, 4, 2}, {FileFormat::Pnm, 1, 0}, {FileFormat::Png, 1, 0}};
  for (const auto& c : cases) {
    const std::string path = File(std::string("full.") + km::tools::FormatExtension(c.format));
    PageImage page = Ramp(1, 256, c.format == FileFormat::Tiff ? 200 : 600);
    uint32_t noise = 1;  // PNG compresses a ramp to nothing
    for (auto& b : page.rows) b = static_cast<uint8_t>((noise = noise * 1664525u + 1013904223u) >> 24);
    rlimit limit = saved;
    limit.rlim_cur = 120000;
    setrlimit(RLIMIT_FSIZE, &limit);
    int failure = 0;
    {
      PageFile file(path, {c.format, TiffCompression::None, 85});
      try {
        for (int i = 0; i < c.pages; ++i) file.Add(page);
      } catch (const km::tools::WriteError& e) {
        failure = e.Code();
        EXPECT_NE(std::string(e.what()).find("cannot write " + path + ": "), std::string::npos) << e.what();
      }
      if (file.PageCount() > 0) file.Commit();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(failure, EFBIG) << path;
    if (c.kept > 0) {
      const ReadBack r = km::test::ReadTiffFile(path);
      EXPECT_EQ(r.error, "");
      EXPECT_EQ(r.pages, c.kept);
      EXPECT_EQ(km::test::ReadTiffFile(path, 1).rows, page.rows);
      ExpectOnly({"full.tif"});
      fs::remove(path);
    }
    ExpectOnly({});
  }
  sigaction(SIGXFSZ, &before, nullptr);
}

// The batch output keeps what it wrote when a page fails, and says why.
TEST_F(PageFiles, TheOutputOfABatchStopsAtItsFirstFailure) {
  km::tools::ScanOptions options;
  options.output = File("missing/batch.tif");
  options.write.format = FileFormat::Tiff;
  km::tools::PageOutput output(options);
  EXPECT_THROW(output.Check(), km::tools::WriteError);
  km::tools::ScannedPage page;
  page.index = 1;
  page.image = Ramp(1, 16, 16);
  std::string file;
  EXPECT_FALSE(output.Write(page, file));
  ASSERT_TRUE(output.Failure());
  EXPECT_EQ(output.Failure()->Code(), ENOENT);
  EXPECT_FALSE(output.Write(page, file));  // nothing more after the first failure
  EXPECT_FALSE(output.Finish());
  EXPECT_EQ(output.Written(), 0);
}

// A fatal signal while a page file is being written leaves no temporary behind, nor the run's
// folder (a root with folders, files and links in it).
TEST_F(PageFiles, AFatalSignalLeavesNoTemporary) {
  const std::string path = File("dying.tif");
  const std::string folder = File("run");
  fs::create_directories(folder + "/C/Windows/deep/er");
  std::ofstream(folder + "/C/Windows/setscan.ini") << "[KM310]\n";
  std::ofstream(folder + "/C/Windows/deep/er/page.tmp") << "x";
  fs::create_symlink(path, folder + "/C/link");
  EXPECT_EXIT(
      {
        km::tools::InstallScanSignals();
        km::tools::RemovedAtStop run;
        run.Hold(folder);
        PageFile file(path, {FileFormat::Tiff, TiffCompression::Lzw, 85});
        file.Add(Ramp(1, 30, 30));
        raise(SIGBUS);
        std::exit(0);
      },
      [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }, "");
  ExpectOnly({});
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
