// The simulated scanner's reading of a page file into its raster, an A4 page at 300 dpi
// (2480 x 3508 pixels), the file written once before the rows run:
// - BM_LoadPageFile/case: LoadImageFile of a PNG (grey, grey of 16 bits, colour with opacity put
//   on white paper) and of an uncompressed TIFF (colour, colour with a straight opacity, grey with
//   one multiplied in, grey of 16 bits with a straight one, read raw), the libraries' decoding
//   included.
// - BM_InspectPageFile/case: the headers-only check of the same files before a scan.
// Every row carries the CPU time of one memcpy of the raster made ("memcpy", seconds) and its own
// time as a multiple of it ("x_memcpy").
#include <benchmark/benchmark.h>
#include <png.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchPage.h"
#include "devsim/PageLoader.h"

namespace {

constexpr uint32_t kLoadWidth = 2480, kLoadHeight = 3508;

struct LoadCase {
  const char* file;
  bool tiff;
  int colourType;     // PNG's colour type; for TIFF, PNG_COLOR_TYPE_* names the samples too
  int depth;          // bits per sample
  uint16_t extra;     // TIFF: the kind of extra sample (0 none), PNG: unused
};

std::string Folder() {
  static const std::string folder = [] {
    const auto path = std::filesystem::temp_directory_path() / "km310-page-load-bench";
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return folder;
}

int Samples(const LoadCase& c) {
  switch (c.colourType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    default: return 4;
  }
}

// The page's samples: noise, as the bytes of each row hold them.
std::string Written(const LoadCase& c) {
  const std::string path = Folder() + "/" + c.file;
  const size_t stride = static_cast<size_t>(kLoadWidth) * static_cast<size_t>(Samples(c)) * (c.depth / 8);
  std::vector<uint8_t> rows(stride * kLoadHeight);
  kmbench::FillNoise(rows.data(), rows.size());
  if (c.tiff) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kLoadWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kLoadHeight);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(Samples(c)));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(c.depth));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, Samples(c) >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64u);
    if (c.extra != 0) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &c.extra);
    for (uint32_t y = 0; y < kLoadHeight; ++y) TIFFWriteScanline(tif, rows.data() + stride * y, y, 0);
    TIFFClose(tif);
    return path;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, kLoadWidth, kLoadHeight, c.depth, c.colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < kLoadHeight; ++y) png_write_row(png, rows.data() + stride * y);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return path;
}

void SetLoadCounters(benchmark::State& state, const km::devsim::Image& image) {
  const double memcpy = kmbench::MemcpySeconds(image.pixels.data(), image.pixels.size());
  state.counters["memcpy"] = memcpy;
  state.counters["x_memcpy"] =
      benchmark::Counter(memcpy, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LoadPageFile(benchmark::State& state, LoadCase c) {
  const std::string path = Written(c);
  km::devsim::Image last;
  for (auto _ : state) {
    std::string error;
    auto image = km::devsim::LoadImageFile(path, 300, &error);
    if (!image) {
      state.SkipWithError(error.c_str());
      return;
    }
    last = std::move(*image);
    benchmark::DoNotOptimize(last.pixels.data());
  }
  SetLoadCounters(state, last);
}

void BM_InspectPageFile(benchmark::State& state, LoadCase c) {
  const std::string path = Written(c);
  for (auto _ : state) benchmark::DoNotOptimize(km::devsim::InspectImageFile(path, nullptr));
  const auto image = km::devsim::LoadImageFile(path, 300, nullptr);
  if (image) SetLoadCounters(state, *image);
}

const LoadCase kPngGrey{"grey.png", false, PNG_COLOR_TYPE_GRAY, 8, 0};
const LoadCase kPngGrey16{"grey16.png", false, PNG_COLOR_TYPE_GRAY, 16, 0};
const LoadCase kPngColourOpacity{"rgba.png", false, PNG_COLOR_TYPE_RGB_ALPHA, 8, 0};
const LoadCase kTiffColour{"rgb.tif", true, PNG_COLOR_TYPE_RGB, 8, 0};
const LoadCase kTiffColourOpacity{"rgba.tif", true, PNG_COLOR_TYPE_RGB_ALPHA, 8, EXTRASAMPLE_UNASSALPHA};
const LoadCase kTiffGreyOpacity{"ga.tif", true, PNG_COLOR_TYPE_GRAY_ALPHA, 8, EXTRASAMPLE_ASSOCALPHA};
const LoadCase kTiffGrey16Opacity{"ga16.tif", true, PNG_COLOR_TYPE_GRAY_ALPHA, 16, EXTRASAMPLE_UNASSALPHA};

BENCHMARK_CAPTURE(BM_LoadPageFile, png_grey, kPngGrey)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadPageFile, png_grey16, kPngGrey16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadPageFile, png_colour_opacity, kPngColourOpacity)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadPageFile, tiff_colour, kTiffColour)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadPageFile, tiff_colour_opacity, kTiffColourOpacity)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadPageFile, tiff_grey_opacity, kTiffGreyOpacity)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadPageFile, tiff_grey16_opacity, kTiffGrey16Opacity)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InspectPageFile, png_colour_opacity, kPngColourOpacity)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InspectPageFile, tiff_colour_opacity, kTiffColourOpacity)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
