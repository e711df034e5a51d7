// Reading page image files of every supported format.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "devsim/PageLoader.h"
#include "support/DevsimTest.h"
#include "testsupport/TempRoot.h"

namespace km::devsim::test {
namespace {

class Loader : public km::test::TempRootTest {
 protected:
  std::string Path(const char* name) { return m_root.HostPath() + "/" + name; }
};

// A PNG of one row of samples as the file stores them (16-bit ones big-endian), written through
// libpng; `more` adds chunks (a palette, transparency, gamma).
void WritePngRow(const std::string& path, uint32_t width, int depth, int colourType, const Bytes& row,
                 bool interlaced = false, const std::function<void(png_structp, png_infop)>& more = {}) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, width, 1, depth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (more) more(png, info);
  png_write_info(png, info);
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// A TIFF of one row of `samples` (16-bit ones in the file's byte order, as libtiff takes them) with
// an extra sample of the kind given.
void WriteTiffRow(const std::string& path, uint32_t width, uint16_t spp, uint16_t bits, uint16_t photometric,
                  uint16_t extra, const std::vector<uint16_t>& samples) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  Bytes row;
  for (uint16_t v : samples) {
    if (bits == 8) {
      row.push_back(static_cast<uint8_t>(v));
    } else {
      const uint16_t host = v;
      row.insert(row.end(), reinterpret_cast<const uint8_t*>(&host), reinterpret_cast<const uint8_t*>(&host) + 2);
    }
  }
  TIFFWriteScanline(tif, row.data(), 0, 0);
  TIFFClose(tif);
}

TEST_F(Loader, PngGreyAndColour) {
  for (int channels : {1, 3}) {
    Image img = Pattern(17, 9, channels, 200, 4);
    WritePng(img, Path("a.png"));
    auto got = LoadImageFile(Path("a.png"), 123, nullptr);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->channels, channels);
    EXPECT_EQ(got->dpi, 123);  // no pHYs chunk: the default
    EXPECT_EQ(got->pixels, img.pixels);
  }
}

TEST_F(Loader, TiffKeepsItsResolution) {
  Image img = Pattern(11, 7, 3, 150, 5);
  WriteTiff(img, Path("a.tif"));
  auto got = LoadImageFile(Path("a.tif"), 72, nullptr);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->dpi, 150);
  EXPECT_EQ(got->pixels, img.pixels);
}

TEST_F(Loader, JpegIsCloseAndKeepsItsResolution) {
  Image img(24, 16, 1, 300, 0x80);
  WriteJpeg(img, Path("a.jpg"), 95);
  auto got = LoadImageFile(Path("a.jpg"), 72, nullptr);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->dpi, 300);
  EXPECT_EQ(got->width, 24);
  for (uint8_t v : got->pixels) EXPECT_NEAR(v, 0x80, 2);
}

TEST_F(Loader, PnmVariants) {
  struct Case {
    const char* text;
    int channels;
    Bytes pixels;
  } cases[] = {
      {"P1\n# bitmap\n3 1\n1 0 1\n", 1, {0, 255, 0}},
      {"P2\n2 1\n15\n0 15\n", 1, {0, 255}},
      {"P3\n1 1\n255\n10 20 30\n", 3, {10, 20, 30}},
      {"P4\n3 1\n\xA0", 1, {0, 255, 0}},
      {"P5\n2 1\n255\n\x01\x02", 1, {1, 2}},
  };
  for (const Case& c : cases) {
    km::test::WriteHostFile(Path("a.pnm"), c.text);
    std::string error;
    auto got = LoadImageFile(Path("a.pnm"), 90, &error);
    ASSERT_TRUE(got) << c.text << error;
    EXPECT_EQ(got->channels, c.channels);
    EXPECT_EQ(got->pixels, c.pixels) << c.text;
  }
}

TEST_F(Loader, BadFilesAreRefusedWithAMessage) {
  const char* bad[] = {"P5\n2 1\n255\n\x01", "P6\n0 1\n255\n", "P2\n99999999 1\n255\n",
                       "GIF89a", "\xFF\xD8\xFF\xE0 truncated", "II*\0garbage"};
  for (const char* text : bad) {
    km::test::WriteHostFile(Path("bad"), std::string(text, text + std::strlen(text) + (text[0] == 'I' ? 4 : 0)));
    std::string error;
    EXPECT_FALSE(LoadImageFile(Path("bad"), 90, &error)) << text;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(LoadImageFile(Path("missing.png"), 90, nullptr));
}

// A page file put in the place of one checked before, as something that is not a regular file: a
// FIFO no one writes, a link to a device without end, a link to a terminal. Every reading refuses
// it at once, naming it and what it is, without waiting for a writer or reading the device, and a program without
// a terminal (a session leader, as a job started by setsid) does not take the terminal as its own
// by opening it (each in a process of its own, ended after 10 seconds, for a reading that would
// wait for ever).
TEST_F(Loader, APageFileThatIsNoRegularFileIsRefusedWithoutWaiting) {
  const std::string path = Path("page.png");
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string terminalPath = ptsname(terminal);
  const struct {
    const char* pszCase;
    std::function<int()> make;
    const char* what;
  } kCases[] = {
      {"a FIFO", [&path] { return mkfifo(path.c_str(), 0600); }, "a FIFO"},
      {"a link to /dev/zero", [&path] { return symlink("/dev/zero", path.c_str()); }, "a device"},
      {"a link to a terminal", [&] { return symlink(terminalPath.c_str(), path.c_str()); }, "a device"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszCase);
    unlink(path.c_str());
    ASSERT_EQ(c.make(), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(10);
      if (setsid() < 0) _exit(4);
      const std::string refused = path + ": " + c.what + ", not a page file";
      std::string error;
      if (LoadImageFile(path, 90, &error) || error != refused) _exit(1);
      error.clear();
      if (InspectImageFile(path, &error) || error != refused) _exit(2);
      error.clear();
      if (CountImagePages(path, &error) != 0 || error != refused) _exit(3);
      // Still no terminal of its own.
      if (open("/dev/tty", O_RDWR | O_NOCTTY) >= 0) _exit(5);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  }
  unlink(path.c_str());
  close(terminal);
}

// A TIFF file cut short while it is read (here to a quarter, once it is open): loading either of
// its pages, checking its headers and counting its pages each fail with a message naming the file
// and what happened, and the program goes on (each in a process of its own, so that a reading that
// ends it by a signal shows as the case's failure).
TEST_F(Loader, ATiffCutShortWhileItIsReadIsAReadError) {
  const std::string path = Path("pages.tif");
  constexpr uint32_t kWidth = 300, kHeight = 400;
  auto write = [&] {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    const Bytes row(kWidth * 3, 0x55);
    for (int page = 0; page < 2; ++page) {
      TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
      TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(3));
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
      for (uint32_t y = 0; y < kHeight; ++y) TIFFWriteScanline(tif, const_cast<uint8_t*>(row.data()), y, 0);
      TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
  };
  const struct {
    const char* pszCase;
    std::function<bool(std::string&)> read;  // true when the file was read
    const char* pszFailure;                  // what the message says after the file's name
  } kCases[] = {
      {"loading the first page", [&](std::string& error) { return LoadImageFile(path, 90, &error).has_value(); },
       ": TIFF: cannot decode the page: the file got shorter while it was read"},
      {"loading the second page", [&](std::string& error) { return LoadImageFile(path, 90, &error, 1).has_value(); },
       ": TIFF: the file has no page 2: the file got shorter while it was read"},
      {"checking the headers", [&](std::string& error) { return InspectImageFile(path, &error).has_value(); },
       ": TIFF: page 2 cannot be read: the file got shorter while it was read"},
      {"counting the pages", [&](std::string& error) { return CountImagePages(path, &error) != 0; },
       ": TIFF: page 2 cannot be read: the file got shorter while it was read"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszCase);
    write();
    struct stat whole {};
    ASSERT_EQ(stat(path.c_str(), &whole), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SetTiffOpenedHook([&](const std::string& opened) {
        if (opened == path && truncate(path.c_str(), whole.st_size / 4) != 0) _exit(10);
      });
      std::string error;
      if (c.read(error)) _exit(1);
      if (error.rfind(path + c.pszFailure, 0) != 0) {
        std::fprintf(stderr, "%s\n", error.c_str());
        _exit(2);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  }
}

// Samples keep the file's own encoding: 16-bit ones are cut to their 8-bit value, never converted
// as linear light (a 50 % grey stays 128), whatever gamma the file names; palettes and grey of
// fewer bits become 8-bit samples; a transparent part lies on white paper, half-transparent black
// a mid grey.
TEST_F(Loader, PngSamplesKeepTheirEncodingAndTransparencyLiesOnWhite) {
  auto trns = [](png_structp png, png_infop info) {
    png_color palette[2] = {{0, 0, 0}, {200, 0, 0}};
    png_byte alpha[2] = {255, 0};
    png_set_PLTE(png, info, palette, 2);
    png_set_tRNS(png, info, alpha, 2, nullptr);
  };
  auto linearGamma = [](png_structp png, png_infop info) { png_set_gAMA(png, info, 1.0); };
  struct Case {
    const char* name;
    uint32_t width;
    int depth, colourType;
    Bytes row;
    int channels;
    Bytes pixels;
    bool interlaced = false;
    std::function<void(png_structp, png_infop)> more = {};
  };
  const Case cases[] = {
      {"grey, 16 bits", 5, 16, PNG_COLOR_TYPE_GRAY, {0, 0, 0x40, 0x40, 0x80, 0x80, 0xC0, 0xC0, 0xFF, 0xFF}, 1,
       {0, 64, 128, 192, 255}},
      {"grey, 16 bits, linear gamma named", 3, 16, PNG_COLOR_TYPE_GRAY, {0, 0, 0x80, 0x80, 0xFF, 0xFF}, 1,
       {0, 128, 255}, false, linearGamma},
      {"grey, 16 bits, interlaced", 5, 16, PNG_COLOR_TYPE_GRAY, {0, 0, 0x40, 0x40, 0x80, 0x80, 0xC0, 0xC0, 0xFF, 0xFF},
       1, {0, 64, 128, 192, 255}, true},
      {"colour, 16 bits", 1, 16, PNG_COLOR_TYPE_RGB, {0x80, 0x80, 0x40, 0x40, 0xFF, 0xFF}, 3, {128, 64, 255}},
      {"grey, 1 bit", 3, 1, PNG_COLOR_TYPE_GRAY, {0xA0}, 1, {255, 0, 255}},
      {"grey with opacity", 4, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {0, 255, 0, 128, 0, 0, 200, 0}, 1, {0, 127, 255, 255}},
      {"grey with opacity, 16 bits, interlaced", 3, 16, PNG_COLOR_TYPE_GRAY_ALPHA,
       {0, 0, 0xFF, 0xFF, 0, 0, 0x80, 0x80, 0xC8, 0xC8, 0, 0}, 1, {0, 127, 255}, true},
      {"colour with opacity", 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, {255, 0, 100, 128}, 3, {255, 127, 177}},
      {"a palette with a transparent entry", 2, 8, PNG_COLOR_TYPE_PALETTE, {0, 1}, 3, {0, 0, 0, 255, 255, 255}, false,
       trns},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WritePngRow(Path("a.png"), c.width, c.depth, c.colourType, c.row, c.interlaced, c.more);
    std::string error;
    auto got = LoadImageFile(Path("a.png"), 100, &error);
    ASSERT_TRUE(got) << error;
    EXPECT_EQ(got->channels, c.channels);
    EXPECT_EQ(got->pixels, c.pixels);
  }
}

// A TIFF page with an opacity lies on white paper whether the file stores its colours multiplied
// by the opacity or not: three pixels, black, 100 at half opacity and 200 at none, give 0, 177 and
// 255. An extra sample that is not an opacity is left out.
TEST_F(Loader, TiffTransparencyLiesOnWhite) {
  struct Case {
    const char* name;
    uint16_t spp, bits, photometric, extra;
    std::vector<uint16_t> samples;  // each pixel: its colour samples, then the extra one
    Bytes pixels;                   // grey, or the same value in each of three channels
  };
  const Case cases[] = {
      {"colour, straight opacity", 4, 8, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA,
       {0, 0, 0, 255, 100, 100, 100, 128, 200, 200, 200, 0}, {0, 177, 255}},
      {"colour, multiplied opacity", 4, 8, PHOTOMETRIC_RGB, EXTRASAMPLE_ASSOCALPHA,
       {0, 0, 0, 255, 50, 50, 50, 128, 0, 0, 0, 0}, {0, 177, 255}},
      {"colour of 16 bits, straight opacity", 4, 16, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA,
       {0, 0, 0, 65535, 25700, 25700, 25700, 32896, 51400, 51400, 51400, 0}, {0, 177, 255}},
      {"grey, straight opacity", 2, 8, PHOTOMETRIC_MINISBLACK, EXTRASAMPLE_UNASSALPHA,
       {0, 255, 100, 128, 200, 0}, {0, 177, 255}},
      {"grey, multiplied opacity", 2, 8, PHOTOMETRIC_MINISBLACK, EXTRASAMPLE_ASSOCALPHA, {0, 255, 50, 128, 0, 0},
       {0, 177, 255}},
      {"colour and an extra sample that is not an opacity", 4, 8, PHOTOMETRIC_RGB, EXTRASAMPLE_UNSPECIFIED,
       {0, 0, 0, 255, 100, 100, 100, 128, 200, 200, 200, 0}, {0, 100, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTiffRow(Path("a.tif"), 3, c.spp, c.bits, c.photometric, c.extra, c.samples);
    std::string error;
    auto got = LoadImageFile(Path("a.tif"), 100, &error);
    ASSERT_TRUE(got) << error;
    const bool grey = c.photometric == PHOTOMETRIC_MINISBLACK;
    ASSERT_EQ(got->channels, grey ? 1 : 3);
    for (size_t x = 0; x < 3; ++x) {
      for (int ch = 0; ch < got->channels; ++ch) EXPECT_EQ(got->pixels[x * got->channels + ch], c.pixels[x]) << x;
    }
  }
}

// A grey page of 16 bits per sample and 3 x 2 pixels with an opacity: its samples, the grey and the
// opacity of each pixel in turn, row by row as stored; in one plane or two, in strips or in a tile;
// its orientation tag as given.
void WriteGrey16Tiff(const std::string& path, uint16_t photometric, uint16_t extra, bool separate, bool tiled,
                     const std::vector<uint16_t>& samples, uint16_t orientation = ORIENTATION_TOPLEFT) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  constexpr uint32_t kWidth = 3, kHeight = 2;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(2));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(16));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
  auto plane = [&](int which) {
    std::vector<uint16_t> p;
    for (size_t i = static_cast<size_t>(which); i < samples.size(); i += 2) p.push_back(samples[i]);
    return p;
  };
  if (tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
    const size_t step = separate ? 1 : 2;
    for (uint16_t s = 0; s < (separate ? 2 : 1); ++s) {
      std::vector<uint16_t> tile(16 * 16 * step, 0);
      const std::vector<uint16_t> source = separate ? plane(s) : samples;
      for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth * step; ++x) tile[y * 16 * step + x] = source[y * kWidth * step + x];
      }
      TIFFWriteTile(tif, tile.data(), 0, 0, 0, s);
    }
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
    if (separate) {
      for (uint16_t s = 0; s < 2; ++s) {
        std::vector<uint16_t> p = plane(s);
        for (uint32_t y = 0; y < kHeight; ++y) TIFFWriteScanline(tif, p.data() + y * kWidth, y, s);
      }
    } else {
      std::vector<uint16_t> rows = samples;
      for (uint32_t y = 0; y < kHeight; ++y) TIFFWriteScanline(tif, rows.data() + y * kWidth * 2, y, 0);
    }
  }
  TIFFClose(tif);
}

// Grey of 16 bits with an opacity is read raw, not through libtiff's RGBA reading (which drops the
// opacity), and lies on white paper as every other page with transparency: black, 100 at half
// opacity, 200 at none, then 0, 128 and 255 opaque, give 0, 177, 255, 0, 128, 255, in either
// planar configuration, strips or tiles, whether the grey is multiplied by the opacity or not; a
// page whose zero is white reads its samples the other way; a page stored from another corner
// comes out upright, as the other pages do.
TEST_F(Loader, TiffGreyOf16BitsWithOpacityLiesOnWhite) {
  const std::vector<uint16_t> straight = {0, 65535, 25700, 32896, 51400, 0, 0, 65535, 32896, 65535, 65535, 65535};
  const std::vector<uint16_t> multiplied = {0, 65535, 12850, 32896, 0, 0, 0, 65535, 32896, 65535, 65535, 65535};
  const std::vector<uint16_t> whiteZero = {65535, 65535, 39835, 32896, 14135, 0, 65535, 65535, 32639, 65535, 0, 65535};
  const Bytes expected = {0, 177, 255, 0, 128, 255};
  // The same page stored from the bottom right corner: its rows and pixels the other way round.
  std::vector<uint16_t> fromBottomRight;
  for (size_t px = straight.size() / 2; px-- > 0;) fromBottomRight.insert(fromBottomRight.end(), {straight[2 * px], straight[2 * px + 1]});
  // ... and from the bottom left: its rows the other way round.
  std::vector<uint16_t> fromBottomLeft(straight.begin() + 6, straight.end());
  fromBottomLeft.insert(fromBottomLeft.end(), straight.begin(), straight.begin() + 6);
  struct Case {
    const char* name;
    uint16_t photometric, extra;
    bool separate, tiled;
    const std::vector<uint16_t>& samples;
    uint16_t orientation = ORIENTATION_TOPLEFT;
  };
  const Case cases[] = {
      {"straight opacity, strips", PHOTOMETRIC_MINISBLACK, EXTRASAMPLE_UNASSALPHA, false, false, straight},
      {"multiplied opacity, strips", PHOTOMETRIC_MINISBLACK, EXTRASAMPLE_ASSOCALPHA, false, false, multiplied},
      {"straight opacity, two planes", PHOTOMETRIC_MINISBLACK, EXTRASAMPLE_UNASSALPHA, true, false, straight},
      {"straight opacity, a tile", PHOTOMETRIC_MINISBLACK, EXTRASAMPLE_UNASSALPHA, false, true, straight},
      {"multiplied opacity, two planes in tiles", PHOTOMETRIC_MINISBLACK, EXTRASAMPLE_ASSOCALPHA, true, true,
       multiplied},
      {"zero is white", PHOTOMETRIC_MINISWHITE, EXTRASAMPLE_UNASSALPHA, false, false, whiteZero},
      {"stored from the bottom right", PHOTOMETRIC_MINISBLACK, EXTRASAMPLE_UNASSALPHA, false, false, fromBottomRight,
       ORIENTATION_BOTRIGHT},
      {"stored from the bottom left, in a tile", PHOTOMETRIC_MINISBLACK, EXTRASAMPLE_UNASSALPHA, false, true,
       fromBottomLeft, ORIENTATION_BOTLEFT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteGrey16Tiff(Path("g16.tif"), c.photometric, c.extra, c.separate, c.tiled, c.samples, c.orientation);
    std::string error;
    const auto pages = InspectImageFile(Path("g16.tif"), &error);
    ASSERT_TRUE(pages) << error;
    EXPECT_EQ(pages->front().width, 3);
    auto got = LoadImageFile(Path("g16.tif"), 100, &error);
    ASSERT_TRUE(got) << error;
    ASSERT_EQ(got->channels, 1);
    EXPECT_EQ(got->pixels, expected);
  }
  // Grey of another depth with an opacity is still refused, named.
  TIFF* tif = TIFFOpen(Path("g32.tif").c_str(), "w");
  ASSERT_NE(tif, nullptr);
  const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(2));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(32));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  uint32_t pixel[2] = {0, 0xFFFFFFFF};
  TIFFWriteScanline(tif, pixel, 0, 0);
  TIFFClose(tif);
  std::string error;
  EXPECT_FALSE(LoadImageFile(Path("g32.tif"), 100, &error));
  EXPECT_NE(error.find("TIFF: grey pages of 32-bit samples with transparency are not supported"), std::string::npos)
      << error;
}

// The headers say what each page is without a pixel decoded: its size, kind and resolution (0 where
// the file records none), every page of a TIFF file of several; a page whose coded data does not
// decode passes, and only loading it fails. A file may hold kMaxFilePages pages at most.
TEST_F(Loader, InspectionReadsTheHeadersOfEveryPage) {
  WritePng(Pattern(17, 9, 3, 200, 1), Path("plain.png"));
  WriteJpeg(Image(24, 16, 1, 300, 0x80), Path("a.jpg"), 90);
  ASSERT_TRUE(SavePnm(Image(5, 4, 1, 200, 0x10), Path("a.pgm")));
  TIFF* tif = TIFFOpen(Path("three.tif").c_str(), "w");
  ASSERT_NE(tif, nullptr);
  for (uint32_t page = 0; page < 3; ++page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 10 + page);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 20u);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(page == 1 ? 3 : 1));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page == 1 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, page == 2 ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 20u);
    if (page == 0) {
      TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
      TIFFSetField(tif, TIFFTAG_XRESOLUTION, 118.11f);
      TIFFSetField(tif, TIFFTAG_YRESOLUTION, 118.11f);
    }
    // The last page's strip is not Deflate data: it passes the inspection and fails to load.
    Bytes strip(static_cast<size_t>(10 + page) * 20 * (page == 1 ? 3 : 1), 0x7F);
    TIFFWriteRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(page == 2 ? 40 : strip.size()));
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);

  auto same = [](const PageFileInfo& a, const PageFileInfo& b) {
    return a.width == b.width && a.height == b.height && a.channels == b.channels && a.dpi == b.dpi;
  };
  struct Case {
    const char* file;
    std::vector<PageFileInfo> pages;
  };
  const Case cases[] = {
      {"plain.png", {{17, 9, 3, 0}}},
      {"a.jpg", {{24, 16, 1, 300}}},
      {"a.pgm", {{5, 4, 1, 0}}},
      {"three.tif", {{10, 20, 1, 300}, {11, 20, 3, 0}, {12, 20, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string error;
    const auto pages = InspectImageFile(Path(c.file), &error);
    ASSERT_TRUE(pages) << error;
    ASSERT_EQ(pages->size(), c.pages.size());
    for (size_t i = 0; i < c.pages.size(); ++i) EXPECT_TRUE(same((*pages)[i], c.pages[i])) << "page " << i + 1;
    EXPECT_EQ(CountImagePages(Path(c.file), &error), static_cast<int32_t>(c.pages.size()));
  }
  std::string error;
  EXPECT_EQ(LoadImageFile(Path("three.tif"), 100, &error, 1)->width, 11);
  EXPECT_FALSE(LoadImageFile(Path("three.tif"), 100, &error, 2));
  EXPECT_EQ(error.rfind(Path("three.tif") + ": TIFF: cannot decode the page", 0), 0u) << error;
  EXPECT_EQ(LoadImageFile(Path("plain.png"), 123, &error)->dpi, 123);  // the file records none

  // A TIFF of more pages than a file may hold is refused, counted or inspected.
  tif = TIFFOpen(Path("many.tif").c_str(), "w");
  for (int32_t page = 0; page <= kMaxFilePages; ++page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    const uint8_t sample = 0;
    TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(&sample), 1);
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  EXPECT_EQ(CountImagePages(Path("many.tif"), &error), 0);
  EXPECT_EQ(error, Path("many.tif") + ": TIFF: the file holds more than 1000 pages");
  EXPECT_FALSE(InspectImageFile(Path("many.tif"), &error));
  EXPECT_EQ(error, Path("many.tif") + ": TIFF: the file holds more than 1000 pages");
}

}  // namespace
}  // namespace km::devsim::test
