// The driver's page steps side by side with Leptonica on the same pages, in one run, on one core.
//
// Pages come from the simulated scanner's generator (A4 at 300 dpi: text, skewed by 3.5 degrees,
// colour, blank), grey or 24-bit colour, made and converted into both libraries' images before
// anything is timed. Each row times the driver's step as the other bench programs call it (the
// maker's libraries as built, installed into a root of the bench's own) and the nearest
// Leptonica call, after checking that both give the same output size and pixels that agree
// (bi-level pages within a small fraction of differing pixels), so that a fast wrong step cannot
// win. The last rows are the block images of a duplex sheet made and freed (what the filter
// thread pays per data message) and the sheet itself (a text front, a blank back) through the
// driver's block chain with its default steps and the blank test, against the nearest Leptonica
// chain: the sheet's data messages, as the scanner's reads fill them, are made before each timed
// run, as Leptonica's images are, and handed to the chain as the filter thread hands them.
//
// Times are medians of the process CPU time of --runs runs (at least 7, after one run to warm
// up), with the process pinned to the core it started on; "memcpy" is one memcpy of the row's
// input page, the floor every step is measured against.
//
//   km_compare             the table
//   km_compare --runs N    N timed runs a row (7 at least)
//   km_compare --only TEXT the rows whose step names hold TEXT (to run under a profiler)
//   km_compare --driver    the driver's side of each row alone, no ratio (under a profiler)
//   km_compare --smoke     the agreement checks alone on small pages (A5 at 150 dpi), no timing
#include <allheaders.h>
#include <benchmark/benchmark.h>
#include <sched.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchPage.h"
#include "BenchRoot.h"
#include "ByteTable.h"
#include "QuadMapping.h"
#include "classlib/ImageInfo.h"
#include "devsim/Config.h"
#include "devsim/PageGenerator.h"
#include "driver/filter/FilterParams.h"
#include "driver/imaging/BinaryWrappers.h"
#include "driver/imaging/BlockSteps.h"
#include "driver/imaging/DetectionBinders.h"
#include "driver/imaging/Geometry.h"
#include "driver/imaging/JpegCodec.h"
#include "driver/imaging/Rotation.h"
#include "driver/imaging/RuvFilters.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/SDKMsgDataC.h"

namespace {

constexpr int kJpegQuality = 80;
constexpr double kSkewDegrees = 3.5;
// Marks per 100 dpi under which the driver's blank test calls a 1-bit side blank.
constexpr int32_t kBlankThreshold = 10;

// ---- Leptonica images, owned ----

struct PixFree {
  void operator()(PIX* p) const { pixDestroy(&p); }
};
using Pix = std::unique_ptr<PIX, PixFree>;

// ---- Time ----

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The median of runs timed calls, after one call to warm up; prepare (when given) runs before
// each call, untimed.
double MedianSeconds(int runs, const std::function<void()>& call, const std::function<void()>& prepare = {}) {
  if (prepare) prepare();
  call();
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    if (prepare) prepare();
    const double start = ProcessSeconds();
    call();
    times.push_back(ProcessSeconds() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// ---- The machine ----

std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) {
      const auto colon = line.find(':');
      if (colon != std::string::npos) return line.substr(line.find_first_not_of(" \t", colon + 1));
    }
  }
  return "unknown";
}

// Pins the process to the core it runs on; that core's number, or -1.
int PinToOneCore() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return -1;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof(set), &set) == 0 ? cpu : -1;
}

// ---- Pages in both libraries' images (made before timing) ----

km::devsim::Side Generate(const std::string& recipeText, int32_t dpi) {
  const auto recipe = km::devsim::ParsePageRecipe(recipeText);
  if (!recipe) {
    std::fprintf(stderr, "compare: bad page recipe %s\n", recipeText.c_str());
    std::exit(2);
  }
  return km::devsim::GeneratePage(*recipe, dpi, 1);
}

// The raster as an 8-bit image (grey in plane order, colour in pixel order), rows copied.
std::unique_ptr<CImageInfo> ImageOf(const km::devsim::Image& raster) {
  auto image = std::make_unique<CImageInfo>(raster.width, raster.height, 8, raster.channels,
                                            raster.channels == 1 ? PLANE_ORDER : PIXEL_ORDER);
  for (int32_t y = 0; y < raster.height; ++y)
    std::memcpy(image->Buffer() + static_cast<size_t>(y) * static_cast<size_t>(image->BytesPerLine()), raster.Row(y),
                raster.Stride());
  image->SetResolution(raster.dpi, raster.dpi);
  return image;
}

// Packed rows (1 or 8 bits a pixel, most significant bit first) as a Leptonica image of that
// depth: Leptonica keeps pixels in 32-bit words, so the bytes are swapped on a little-endian host.
Pix PixOfRows(const BYTE* rows, size_t stride, int32_t width, int32_t height, int32_t depth) {
  Pix pix(pixCreate(width, height, depth));
  const size_t lineBytes = (static_cast<size_t>(width) * static_cast<size_t>(depth) + 7) / 8;
  auto* data = reinterpret_cast<BYTE*>(pixGetData(pix.get()));
  const size_t wordBytes = static_cast<size_t>(pixGetWpl(pix.get())) * 4;
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(data + static_cast<size_t>(y) * wordBytes, rows + static_cast<size_t>(y) * stride, lineBytes);
  pixEndianByteSwap(pix.get());
  return pix;
}

Pix PixOf(const CImageInfo& image) {
  Pix pix;
  if (image.Spp() == 1) {
    pix = PixOfRows(image.Buffer(), static_cast<size_t>(image.BytesPerLine()), image.Width(), image.Height(),
                    image.Bps());
    pixSetResolution(pix.get(), image.XResolution(), image.YResolution());
    return pix;
  }
  pix.reset(pixCreate(image.Width(), image.Height(), 32));
  pixSetResolution(pix.get(), image.XResolution(), image.YResolution());
  for (LONG y = 0; y < image.Height(); ++y) {
    const BYTE* p = image.Buffer() + static_cast<size_t>(y) * static_cast<size_t>(image.BytesPerLine());
    l_uint32* line = pixGetData(pix.get()) + static_cast<size_t>(y) * static_cast<size_t>(pixGetWpl(pix.get()));
    for (LONG x = 0; x < image.Width(); ++x, p += 3) composeRGBPixel(p[0], p[1], p[2], line + x);
  }
  return pix;
}

// A Leptonica image of 1 or 8 bits as packed rows, most significant bit first.
std::vector<BYTE> RowsOf(PIX* pix) {
  Pix copy(pixCopy(nullptr, pix));
  pixEndianByteSwap(copy.get());
  const int32_t w = pixGetWidth(pix), h = pixGetHeight(pix), d = pixGetDepth(pix);
  const size_t lineBytes = (static_cast<size_t>(w) * static_cast<size_t>(d) + 7) / 8;
  std::vector<BYTE> rows(lineBytes * static_cast<size_t>(h));
  const auto* data = reinterpret_cast<const BYTE*>(pixGetData(copy.get()));
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(rows.data() + static_cast<size_t>(y) * lineBytes,
                data + static_cast<size_t>(y) * static_cast<size_t>(pixGetWpl(copy.get())) * 4, lineBytes);
  return rows;
}

// ---- Agreement ----

struct Agreement {
  bool ok = true;
  std::string what;
};

// A grey or 1-bit driver image against a Leptonica image of the same depth: the same size, and
// the pixels at least `border` pixels in from the edges compared. Grey: the largest difference
// at most maxGreyDiff. One bit (a set bit black in both): at most maxBitFraction of the pixels
// differ.
Agreement Compare(const CImageInfo& mine, PIX* theirs, int32_t border, int32_t maxGreyDiff, double maxBitFraction) {
  Agreement a;
  const int32_t w = mine.Width(), h = mine.Height();
  if (w != pixGetWidth(theirs) || h != pixGetHeight(theirs) || mine.BitsPerPixel() != pixGetDepth(theirs)) {
    a.ok = false;
    a.what = "sizes differ: " + std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(mine.BitsPerPixel()) +
             " against " + std::to_string(pixGetWidth(theirs)) + "x" + std::to_string(pixGetHeight(theirs)) + "x" +
             std::to_string(pixGetDepth(theirs));
    return a;
  }
  const std::vector<BYTE> rows = RowsOf(theirs);
  const size_t theirLine = rows.size() / static_cast<size_t>(h);
  const size_t myLine = static_cast<size_t>(mine.BytesPerLine());
  int32_t worst = 0, worstX = 0, worstY = 0;
  uint64_t differing = 0, counted = 0;
  for (int32_t y = border; y < h - border; ++y) {
    const BYTE* p = mine.Buffer() + static_cast<size_t>(y) * myLine;
    const BYTE* q = rows.data() + static_cast<size_t>(y) * theirLine;
    for (int32_t x = border; x < w - border; ++x) {
      ++counted;
      if (mine.Bps() == 1) {
        const int bit = 7 - (x & 7);
        differing += ((p[x >> 3] >> bit) & 1) != ((q[x >> 3] >> bit) & 1) ? 1 : 0;
      } else {
        const int32_t diff = std::abs(static_cast<int32_t>(p[x]) - static_cast<int32_t>(q[x]));
        if (diff > worst) worst = diff, worstX = x, worstY = y;
      }
    }
  }
  char text[160];
  if (mine.Bps() == 1) {
    const double fraction = counted ? static_cast<double>(differing) / static_cast<double>(counted) : 0.0;
    a.ok = fraction <= maxBitFraction;
    std::snprintf(text, sizeof(text), "%.3f%% of pixels differ (at most %.3f%%)", 100.0 * fraction,
                  100.0 * maxBitFraction);
  } else {
    a.ok = worst <= maxGreyDiff;
    std::snprintf(text, sizeof(text), "largest difference %d (at most %d)", static_cast<int>(worst),
                  static_cast<int>(maxGreyDiff));
    if (worst > 0) a.what = std::string(text) + " at (" + std::to_string(worstX) + ", " + std::to_string(worstY) + ")";
  }
  if (a.what.empty()) a.what = text;
  return a;
}

Agreement Check(bool ok, const std::string& what) { return Agreement{ok, what}; }

// ---- Rows ----

struct Row {
  std::string step;
  std::string driverCall;
  std::string leptonicaCall;
  std::function<Agreement()> agree;  // run once before timing
  std::function<void()> driver;
  std::function<void()> leptonica;
  // Runs before each timed driver call, untimed: what the scanner hands the driver (the data
  // messages a read fills), as Leptonica's side gets its images made before timing.
  std::function<void()> prepareDriver;
  const BYTE* input = nullptr;  // the page memcpy copies
  size_t inputBytes = 0;
  int pages = 1;       // memcpys of the input the floor is made of
  bool chain = false;  // the whole-chain row: its goal is 3 times Leptonica
};

struct Pages {
  km::devsim::Side text, skewed, colour, blank, ramp;
  // The ramp page (every grey level) checks the tone and threshold steps level by level, where
  // the text page has two levels.
  std::unique_ptr<CImageInfo> textGrey, skewedGrey, colourRgb, blankGrey, rampGrey;
  std::unique_ptr<CImageInfo> textBits, blankBits;  // thresholded at 128, black as set bits
  Pix textPix, skewedPix, colourPix, blankPix, rampPix, textBitPix, blankBitPix, skewedBitPix;
};

// Grey to 1 bit by the driver's threshold step, black (below level) as a set bit.
std::unique_ptr<CImageInfo> Threshold(CImageInfo& grey, CBinalise& binalise) {
  auto bits = std::make_unique<CImageInfo>(grey.Width(), grey.Height(), 1, 1, PLANE_ORDER);
  bits->SetResolution(grey.XResolution(), grey.YResolution());
  binalise.Filter(*bits, grey);
  bits->MarkInverted(true);
  return bits;
}

Pages MakePages(const std::string& size, int32_t dpi) {
  Pages p;
  p.text = Generate("text:" + size, dpi);
  char skew[64];
  std::snprintf(skew, sizeof(skew), "skew:%s:%.1f", size.c_str(), kSkewDegrees);
  p.skewed = Generate(skew, dpi);
  p.colour = Generate("colour:" + size, dpi);
  p.blank = Generate("blank:" + size, dpi);
  p.ramp = Generate("grey:" + size, dpi);
  p.textGrey = ImageOf(p.text.image);
  p.skewedGrey = ImageOf(p.skewed.image);
  p.colourRgb = ImageOf(p.colour.image);
  p.blankGrey = ImageOf(p.blank.image);
  p.rampGrey = ImageOf(p.ramp.image);
  CBinalise binalise(km::ruvip::kBinalizeThreshold, 128, 128);
  p.textBits = Threshold(*p.textGrey, binalise);
  p.blankBits = Threshold(*p.blankGrey, binalise);
  p.textPix = PixOf(*p.textGrey);
  p.skewedPix = PixOf(*p.skewedGrey);
  p.colourPix = PixOf(*p.colourRgb);
  p.blankPix = PixOf(*p.blankGrey);
  p.rampPix = PixOf(*p.rampGrey);
  p.textBitPix = PixOf(*p.textBits);
  p.blankBitPix = PixOf(*p.blankBits);
  p.skewedBitPix.reset(pixThresholdToBinary(p.skewedPix.get(), 128));
  return p;
}

// The driver's setup: the maker's libraries in a root of the bench's own and one driver object
// for the steps that go through it (the JPEG page codec, the filter chain, the blank test).
// The image library is held for the whole run, as the filter thread holds it for a batch.
struct DriverSetup {
  DriverSetup() { driver->AcquireImageLibrary(); }
  ~DriverSetup() { driver->ReleaseImageLibrary(); }
  kmbench::MakerLibraryRoot root{KM_BENCH_MODULE_DIR, {"ruvip.so", "tnlib32.so", "ruvjpgdc.so", "ImgWork.so"}};
  std::unique_ptr<PelmoDriverC> driver = std::make_unique<PelmoDriverC>();
};

// ---- The single steps ----

void AddColourToGrey(std::vector<Row>& rows, Pages& p) {
  Row r;
  r.step = "colour to grey";
  r.driverCall = "ColorToGray";
  r.leptonicaCall = "pixConvertRGBToGray";
  CImageInfo& rgb = *p.colourRgb;
  auto run = [&rgb] {
    CFilterParams params;
    params.lTrueSpp = 1;
    // The step deletes the image it is given: a header over the page's pixels.
    auto* view = new CImageInfo(rgb.Width(), rgb.BytesPerLine(), rgb.Height(), 8, 3, PIXEL_ORDER, rgb.Buffer(),
                                rgb.BufferSize());
    return std::unique_ptr<CImageInfo>(km::driver::imaging::ColorToGray(view, &params));
  };
  // The driver's weights (0.30, 0.59, 0.11); pixConvertRGBToLuminance is the same call with
  // Leptonica's own (0.3, 0.5, 0.2).
  auto lept = [&p] { return Pix(pixConvertRGBToGray(p.colourPix.get(), 0.30f, 0.59f, 0.11f)); };
  r.agree = [run, lept] {
    auto mine = run();
    Pix theirs = lept();
    return Compare(*mine, theirs.get(), 0, 1, 0);
  };
  r.driver = [run] { benchmark::DoNotOptimize(run()); };
  r.leptonica = [lept] { benchmark::DoNotOptimize(lept()); };
  r.input = rgb.Buffer();
  r.inputBytes = rgb.BufferSize();
  rows.push_back(std::move(r));
}

void AddGamma(std::vector<Row>& rows, Pages& p) {
  constexpr float kGamma = 0.7f;
  // One curve for both: Leptonica's gamma table handed to the driver's tone-curve step.
  std::shared_ptr<NUMA> curve(numaGammaTRC(kGamma, 0, 255), [](NUMA* n) { numaDestroy(&n); });
  std::vector<BYTE> table(256);
  for (int i = 0; i < 256; ++i) {
    l_int32 v = 0;
    numaGetIValue(curve.get(), i, &v);
    table[static_cast<size_t>(i)] = static_cast<BYTE>(v);
  }
  auto gamma = std::make_shared<CGamma>(8, table.data(), table.data(), table.data(), 256);
  auto out = std::make_shared<CImageInfo>(p.textGrey->Width(), p.textGrey->Height(), 8, 1, PLANE_ORDER);
  CImageInfo& grey = *p.textGrey;
  Row r;
  r.step = "gamma table";
  r.driverCall = "CGamma (GammaFuncEx)";
  r.leptonicaCall = "pixGammaTRC";
  r.agree = [gamma, out, &p] {
    Agreement a;
    for (auto [mine, theirs] : {std::pair{p.textGrey.get(), p.textPix.get()}, std::pair{p.rampGrey.get(), p.rampPix.get()}}) {
      gamma->Filter(*out, *mine);
      Pix toned(pixGammaTRC(nullptr, theirs, kGamma, 0, 255));
      a = Compare(*out, toned.get(), 0, 0, 0);
      if (!a.ok) break;
    }
    return a;
  };
  r.driver = [gamma, out, &grey] {
    gamma->Filter(*out, grey);
    benchmark::DoNotOptimize(out->Buffer());
  };
  r.leptonica = [&p] { benchmark::DoNotOptimize(Pix(pixGammaTRC(nullptr, p.textPix.get(), kGamma, 0, 255))); };
  r.input = grey.Buffer();
  r.inputBytes = grey.BufferSize();
  rows.push_back(std::move(r));
}

void AddThreshold(std::vector<Row>& rows, Pages& p) {
  auto binalise = std::make_shared<CBinalise>(km::ruvip::kBinalizeThreshold, 128, 128);
  auto out = std::make_shared<CImageInfo>(p.textGrey->Width(), p.textGrey->Height(), 1, 1, PLANE_ORDER);
  CImageInfo& grey = *p.textGrey;
  Row r;
  r.step = "threshold binarisation";
  r.driverCall = "CBinalise threshold";
  r.leptonicaCall = "pixThresholdToBinary";
  r.agree = [binalise, out, &p] {
    Agreement a;
    for (auto [mine, theirs] : {std::pair{p.textGrey.get(), p.textPix.get()}, std::pair{p.rampGrey.get(), p.rampPix.get()}}) {
      binalise->Filter(*out, *mine);
      Pix bits(pixThresholdToBinary(theirs, 128));
      a = Compare(*out, bits.get(), 0, 0, 0);
      if (!a.ok) break;
    }
    return a;
  };
  r.driver = [binalise, out, &grey] {
    binalise->Filter(*out, grey);
    benchmark::DoNotOptimize(out->Buffer());
  };
  r.leptonica = [&p] { benchmark::DoNotOptimize(Pix(pixThresholdToBinary(p.textPix.get(), 128))); };
  r.input = grey.Buffer();
  r.inputBytes = grey.BufferSize();
  rows.push_back(std::move(r));
}

// Leptonica's adaptive binariser with tiles of about an inch, each tile's threshold its own:
// smoothed over their neighbours, the thresholds of all-white tiles (which Otsu's rule puts at 0)
// pull those of their neighbours below the text, and whole words vanish.
PIX* OtsuAdaptive(PIX* grey) {
  const l_int32 tile = std::max<l_int32>(16, pixGetXRes(grey) > 0 ? pixGetXRes(grey) : 300);
  PIX* bits = nullptr;
  pixOtsuAdaptiveThreshold(grey, tile, tile, 0, 0, 0.1f, nullptr, &bits);
  return bits;
}

void AddAdaptive(std::vector<Row>& rows, Pages& p) {
  auto tonemark = std::make_shared<CTonemark>();
  auto out = std::make_shared<CImageInfo>(p.textGrey->Width(), p.textGrey->Height(), 1, 1, PLANE_ORDER);
  CImageInfo& grey = *p.textGrey;
  Row r;
  r.step = "adaptive binarisation";
  r.driverCall = "CTonemark";
  r.leptonicaCall = "pixOtsuAdaptiveThreshold";
  r.agree = [tonemark, out, &grey, &p] {
    tonemark->Filter(*out, grey);
    Pix theirs(OtsuAdaptive(p.textPix.get()));
    if (!theirs) return Check(false, "pixOtsuAdaptiveThreshold failed");
    return Compare(*out, theirs.get(), 0, 0, 0.01);
  };
  r.driver = [tonemark, out, &grey] {
    tonemark->Filter(*out, grey);
    benchmark::DoNotOptimize(out->Buffer());
  };
  r.leptonica = [&p] { benchmark::DoNotOptimize(Pix(OtsuAdaptive(p.textPix.get()))); };
  r.input = grey.Buffer();
  r.inputBytes = grey.BufferSize();
  rows.push_back(std::move(r));
}

// The paper's corners as the scanner measured them, in pixels of the raster.
km::imgspin::Quad QuadOf(const km::devsim::Side& side) {
  const double perUnit = side.image.dpi / 1200.0;
  auto at = [perUnit](const km::devsim::UnitPoint& c) { return km::imgspin::Corner{c.x * perUnit, c.y * perUnit}; };
  return {at(side.corners[0]), at(side.corners[1]), at(side.corners[2]), at(side.corners[3])};
}

void AddDeskew(std::vector<Row>& rows, Pages& p) {
  CImageInfo& src = *p.skewedGrey;
  const km::imgspin::Quad quad = QuadOf(p.skewed);
  int32_t paperWidth = 0, paperHeight = 0;
  km::imgspin::PaperSizeOf(quad, &paperWidth, &paperHeight);
  // The rotation library maps the paper the scanner measured onto a white page of the paper's
  // size (as CImageRotate::IpFuncEx asks it).
  auto out = std::make_shared<CImageInfo>(paperWidth, paperHeight, 8, 1, PLANE_ORDER);
  out->SetResolution(src.XResolution(), src.YResolution());
  auto deskew = [&src, quad, out] {
    std::memset(out->Buffer(), 0xFF, out->BufferSize());
    const km::imgspin::Plane from{src.Buffer(), src.Width(), src.Height(), src.BytesPerLine()};
    km::imgspin::Plane to{out->Buffer(), out->Width(), out->Height(), out->BytesPerLine()};
    km::imgspin::MapQuad(from, to, 8, quad, out->Width(), out->Height(), out->Width(), out->Height());
  };
  // Leptonica turns the scan about its centre (as pixDeskew does) and cuts the paper's size out
  // of the middle.
  auto rotate = [&p, paperWidth, paperHeight](float degrees) {
    PIX* scan = p.skewedPix.get();
    Pix turned(pixRotate(scan, degrees * 3.14159265f / 180.0f, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
    std::unique_ptr<BOX, void (*)(BOX*)> box(
        boxCreate((pixGetWidth(scan) - paperWidth) / 2, (pixGetHeight(scan) - paperHeight) / 2, paperWidth, paperHeight),
        [](BOX* b) { boxDestroy(&b); });
    return Pix(pixClipRectangle(turned.get(), box.get(), nullptr));
  };
  auto findSkew = [&p] {
    l_float32 angle = 0, confidence = 0;
    pixFindSkew(p.skewedBitPix.get(), &angle, &confidence);
    return angle;
  };
  // The pages compared as their thresholded text, the paper's edges left out.
  auto agree = [deskew, out, rotate, findSkew]() -> Agreement {
    const float angle = findSkew();
    char text[96];
    std::snprintf(text, sizeof(text), "found %.2f degrees for %.1f", static_cast<double>(angle), kSkewDegrees);
    if (std::fabs(std::fabs(angle) - kSkewDegrees) > 0.25) return Check(false, text);
    deskew();
    Pix turned = rotate(angle);
    Pix theirBits(pixThresholdToBinary(turned.get(), 128));
    CBinalise binalise(km::ruvip::kBinalizeThreshold, 128, 128);
    auto myBits = Threshold(*out, binalise);
    Agreement a = Compare(*myBits, theirBits.get(), out->XResolution() / 4, 0, 0.03);
    a.what = std::string(text) + "; " + a.what;
    return a;
  };
  const float angle = findSkew();
  Row r;
  r.step = "skew detection + deskew";
  r.driverCall = "MapQuad (the corners from the scanner)";
  r.leptonicaCall = "pixFindSkew + pixRotate + pixClipRectangle";
  r.agree = agree;
  r.driver = [deskew, out] {
    deskew();
    benchmark::DoNotOptimize(out->Buffer());
  };
  r.leptonica = [rotate, findSkew] { benchmark::DoNotOptimize(rotate(findSkew())); };
  r.input = src.Buffer();
  r.inputBytes = src.BufferSize();
  rows.push_back(r);
  // The turn alone: the scanner measures the corners, which costs the driver nothing.
  r.step = "deskew alone";
  r.driverCall = "MapQuad";
  r.leptonicaCall = "pixRotate + pixClipRectangle";
  r.leptonica = [rotate, angle] { benchmark::DoNotOptimize(rotate(angle)); };
  rows.push_back(std::move(r));
}

void AddQuarterTurn(std::vector<Row>& rows, CImageInfo& src, PIX* pix, const char* kind) {
  LONG height = src.Width();
  if (src.Bps() == 1) height = (height + 7) / 8 * 8;
  auto out = std::make_shared<CImageInfo>(src.Height(), height, src.Bps(), 1, PLANE_ORDER);
  auto turn = [&src, out, height] {
    out->SetHeight(height);
    km::driver::imaging::RotateImage(*out, src, 90);
  };
  Row r;
  r.step = std::string("quarter turn, ") + kind;
  r.driverCall = "RotateImage 90";
  r.leptonicaCall = "pixRotateOrth";
  r.agree = [turn, out, pix] {
    turn();
    Pix theirs(pixRotateOrth(pix, 1));
    return Compare(*out, theirs.get(), 0, 0, 0);
  };
  r.driver = [turn, out] {
    turn();
    benchmark::DoNotOptimize(out->Buffer());
  };
  r.leptonica = [pix] { benchmark::DoNotOptimize(Pix(pixRotateOrth(pix, 1))); };
  r.input = src.Buffer();
  r.inputBytes = src.BufferSize();
  rows.push_back(std::move(r));
}

void AddStretch(std::vector<Row>& rows, Pages& p, LONG num, LONG den) {
  // The page's even lines and columns: both reduce a page of even size by whole 2 x 2 boxes and
  // round its enlargement alike (an odd line count puts one box of three lines somewhere in the
  // driver's step table, and Leptonica rounds the enlarged size up where the driver cuts it).
  const LONG width = p.textGrey->Width() & ~1, height = p.textGrey->Height() & ~1;
  auto even = std::make_shared<CImageInfo>(width, p.textGrey->BytesPerLine(), height, 8, 1, PLANE_ORDER,
                                           p.textGrey->Buffer(), static_cast<DWORD>(p.textGrey->BytesPerLine() * height));
  BOX* box = boxCreate(0, 0, width, height);
  std::shared_ptr<PIX> evenPix(pixClipRectangle(p.textPix.get(), box, nullptr), PixFree());
  boxDestroy(&box);
  CImageInfo& src = *even;
  auto out = std::make_shared<CImageInfo>(src.Width() * num / den, src.Height() * num / den, 8, 1, PLANE_ORDER);
  const float scale = static_cast<float>(num) / static_cast<float>(den);
  // Reducing, the box average (pixScale would sharpen it afterwards); enlarging, pixScale's
  // interpolation.
  auto lept = [evenPix, scale, num, den] {
    return Pix(num < den ? pixScaleAreaMap(evenPix.get(), scale, scale) : pixScale(evenPix.get(), scale, scale));
  };
  Row r;
  r.step = "stretch " + std::to_string(num) + "/" + std::to_string(den);
  r.driverCall = "StretchImage";
  r.leptonicaCall = num < den ? "pixScaleAreaMap" : "pixScale";
  r.agree = [out, even, lept, num, den] {
    const CImageInfo& src = *even;
    km::driver::imaging::StretchImage(*out, src);
    Pix theirs = lept();
    // Reducing, both average boxes; enlarging, the driver repeats pixels where Leptonica
    // interpolates: compared as their thresholded pages, the text's edges allowed to move.
    if (num < den) return Compare(*out, theirs.get(), 1, 1, 0);
    CBinalise binalise(km::ruvip::kBinalizeThreshold, 128, 128);
    auto myBits = Threshold(*out, binalise);
    Pix theirBits(pixThresholdToBinary(theirs.get(), 128));
    return Compare(*myBits, theirBits.get(), 1, 0, 0.05);
  };
  r.driver = [out, even] {
    km::driver::imaging::StretchImage(*out, *even);
    benchmark::DoNotOptimize(out->Buffer());
  };
  r.leptonica = [lept] { benchmark::DoNotOptimize(lept()); };
  const CImageInfo& larger = out->BufferSize() > src.BufferSize() ? *out : src;
  r.input = larger.Buffer();
  r.inputBytes = larger.BufferSize();
  rows.push_back(std::move(r));
}

void AddMedian(std::vector<Row>& rows, Pages& p) {
  CImageInfo& src = *p.textGrey;
  auto median = std::make_shared<CMedian>();
  auto out = std::make_shared<CImageInfo>(src.Width(), src.Height(), 8, 1, PLANE_ORDER);
  auto run = [median, out, &src] {
    out->SetHeight(src.Height());
    median->Filter(*out, src);
  };
  Row r;
  r.step = "3x3 median";
  r.driverCall = "CMedian";
  r.leptonicaCall = "pixMedianFilter";
  r.agree = [run, out, &p] {
    run();
    Pix theirs(pixMedianFilter(p.textPix.get(), 3, 3));
    return Compare(*out, theirs.get(), 1, 0, 0);
  };
  r.driver = [run, out] {
    run();
    benchmark::DoNotOptimize(out->Buffer());
  };
  r.leptonica = [&p] { benchmark::DoNotOptimize(Pix(pixMedianFilter(p.textPix.get(), 3, 3))); };
  r.input = src.Buffer();
  r.inputBytes = src.BufferSize();
  rows.push_back(std::move(r));
}

void AddBlankTest(std::vector<Row>& rows, Pages& p, SDKDriverC& d) {
  auto driverBlank = [&d](CImageInfo& bits) { return d.IsBlankPage(&bits, 0, 128, kBlankThreshold) != FALSE; };
  auto leptBlank = [](PIX* bits) {
    l_int32 empty = 0;
    pixZero(bits, &empty);
    return empty != 0;
  };
  Row r;
  r.step = "blank test, blank side";
  r.driverCall = "IsBlankPage (IsBlankPageEx2)";
  r.leptonicaCall = "pixZero";
  r.agree = [driverBlank, leptBlank, &p] {
    const bool mineBlank = driverBlank(*p.blankBits), mineText = driverBlank(*p.textBits);
    const bool theirsBlank = leptBlank(p.blankBitPix.get()), theirsText = leptBlank(p.textBitPix.get());
    return Check(mineBlank && theirsBlank && !mineText && !theirsText,
                 std::string("blank side: ") + (mineBlank ? "blank" : "not blank") + " / " +
                     (theirsBlank ? "blank" : "not blank") + ", text side: " + (mineText ? "blank" : "not blank") +
                     " / " + (theirsText ? "blank" : "not blank"));
  };
  r.driver = [driverBlank, &p] { benchmark::DoNotOptimize(driverBlank(*p.blankBits)); };
  r.leptonica = [leptBlank, &p] { benchmark::DoNotOptimize(leptBlank(p.blankBitPix.get())); };
  r.input = p.blankBits->Buffer();
  r.inputBytes = p.blankBits->BufferSize();
  rows.push_back(r);
  // On a page with text pixZero stops at the first black pixel: the whole count is the fair peer.
  r.step = "blank test, text side";
  r.leptonicaCall = "pixCountPixels";
  r.driver = [driverBlank, &p] { benchmark::DoNotOptimize(driverBlank(*p.textBits)); };
  r.leptonica = [&p] {
    l_int32 count = 0;
    pixCountPixels(p.textBitPix.get(), &count, nullptr);
    benchmark::DoNotOptimize(count);
  };
  r.input = p.textBits->Buffer();
  r.inputBytes = p.textBits->BufferSize();
  rows.push_back(std::move(r));
}

// ---- JPEG ----

// The mean absolute difference of two images of one size, 8 or 32 bits (red, green and blue).
double MeanDifference(PIX* a, PIX* b) {
  const int32_t w = pixGetWidth(a), h = pixGetHeight(a), d = pixGetDepth(a);
  uint64_t sum = 0, count = 0;
  for (int32_t y = 0; y < h; ++y) {
    const l_uint32* p = pixGetData(a) + static_cast<size_t>(y) * static_cast<size_t>(pixGetWpl(a));
    const l_uint32* q = pixGetData(b) + static_cast<size_t>(y) * static_cast<size_t>(pixGetWpl(b));
    for (int32_t x = 0; x < w; ++x) {
      if (d == 8) {
        sum += static_cast<uint64_t>(std::abs(static_cast<int32_t>(GET_DATA_BYTE(p, x)) - static_cast<int32_t>(GET_DATA_BYTE(q, x))));
        ++count;
      } else {
        for (int shift : {24, 16, 8}) {
          sum += static_cast<uint64_t>(std::abs(static_cast<int32_t>((p[x] >> shift) & 0xFF) - static_cast<int32_t>((q[x] >> shift) & 0xFF)));
          ++count;
        }
      }
    }
  }
  return count ? static_cast<double>(sum) / static_cast<double>(count) : 0.0;
}

std::vector<BYTE> JpegOf(PIX* pix) {
  l_uint8* data = nullptr;
  size_t size = 0;
  if (pixWriteMemJpeg(&data, &size, pix, kJpegQuality, 0) != 0) return {};
  std::vector<BYTE> out(data, data + size);
  lept_free(data);
  return out;
}

// The filter record of a JPEG page with no page work switched on.
void JpegParams(CFilterParams& params, int32_t width, int32_t height, int32_t spp, int32_t dpi) {
  params.lWidth = params.lAddScaleWidth = params.lTransferSync = width;
  params.lLength = params.lAddScaleLength = height;
  params.lBps = params.lTrueBps = 8;
  params.lSpp = params.lTrueSpp = spp;
  params.lPlanar = 1;
  params.lCompression = 6;
  params.lJpegMode = 0;
  params.ratXRes = params.ratYRes = {dpi, 1};
  params.ratImageWidthPercentage = params.ratImageLengthPercentage = {1, 1};
  params.dwScannerState = km::driver::state::kGammaStepOff | km::driver::state::kEdgeOff | km::driver::state::kFrontSide;
}

void AddJpeg(std::vector<Row>& rows, SDKDriverC& d, PIX* pix, const CImageInfo& decoded, const char* kind) {
  auto stream = std::make_shared<std::vector<BYTE>>(JpegOf(pix));
  const int32_t spp = pixGetDepth(pix) == 32 ? 3 : 1;
  auto params = std::make_shared<CFilterParams>();
  JpegParams(*params, pixGetWidth(pix), pixGetHeight(pix), spp, pixGetXRes(pix) > 0 ? pixGetXRes(pix) : 300);
  // The page codec: the stream decoded, the page chain of a JPEG page run, the page coded again
  // with the stream's own tables.
  auto recode = [&d, stream, params] {
    d.BeginFilterProcess(params.get());
    CFltJpegPage page;
    page.m_pDriver = &d;
    page.m_pFilterParams = params.get();
    page.PutData(stream->data(), static_cast<int32_t>(stream->size()));
    CLargeBuffer& coded = page.Output();
    std::vector<BYTE> out(coded.GetSize());
    coded.SetPointer(0, nullptr, 0);
    coded.Read(out.data(), static_cast<DWORD>(out.size()));
    d.EndFilterProcess();
    return out;
  };
  auto lept = [stream] {
    Pix page(pixReadMemJpeg(stream->data(), stream->size(), 0, 1, nullptr, 0));
    return page ? JpegOf(page.get()) : std::vector<BYTE>{};
  };
  Row r;
  r.step = std::string("JPEG decode + encode, ") + kind;
  r.driverCall = "CFltJpegPage";
  r.leptonicaCall = "pixReadMemJpeg + pixWriteMemJpeg";
  r.agree = [recode, lept, pix]() -> Agreement {
    if (pixGetDepth(pix) == 0) return Check(false, "no page");
    std::vector<BYTE> mine, theirs;
    try {
      mine = recode();
    } catch (int32_t code) {
      return Check(false, "the page codec failed: " + std::to_string(code));
    }
    theirs = lept();
    Pix a(pixReadMemJpeg(mine.data(), mine.size(), 0, 1, nullptr, 0));
    Pix b(pixReadMemJpeg(theirs.data(), theirs.size(), 0, 1, nullptr, 0));
    if (!a || !b) return Check(false, "a coded page does not decode");
    if (pixGetWidth(a.get()) != pixGetWidth(b.get()) || pixGetHeight(a.get()) != pixGetHeight(b.get()) ||
        pixGetDepth(a.get()) != pixGetDepth(b.get()))
      return Check(false, "the coded pages' sizes differ");
    // Both coded from the same decoded lines at the same quality: the decoded pages agree
    // within a few levels on average.
    const double diff = MeanDifference(a.get(), b.get());
    char text[96];
    std::snprintf(text, sizeof(text), "coded %zu / %zu bytes, mean difference %.2f (at most 2)", mine.size(),
                  theirs.size(), diff);
    return Check(diff <= 2.0, text);
  };
  r.driver = [recode] { benchmark::DoNotOptimize(recode()); };
  r.leptonica = [lept] { benchmark::DoNotOptimize(lept()); };
  r.input = decoded.Buffer();
  r.inputBytes = decoded.BufferSize();
  rows.push_back(std::move(r));
}

// The decoder the driver takes stored and mode-1 JPEG pages in with: the stream decoded into the
// decoder's own image (CJpegDC, taken by the caller) beside Leptonica's reading of it. Both decode
// with libjpeg-turbo's defaults, so the pixels agree exactly.
void AddJpegDecode(std::vector<Row>& rows, PIX* pix, const CImageInfo& decoded, const char* kind) {
  auto stream = std::make_shared<std::vector<BYTE>>(JpegOf(pix));
  auto decode = [stream] {
    CJpegDC decoder;
    decoder.PutData(stream->data(), static_cast<int32_t>(stream->size()));
    return std::unique_ptr<CImageInfo>(decoder.Detach());
  };
  auto lept = [stream] { return Pix(pixReadMemJpeg(stream->data(), stream->size(), 0, 1, nullptr, 0)); };
  Row r;
  r.step = std::string("JPEG decode, ") + kind;
  r.driverCall = "CJpegDC + Detach";
  r.leptonicaCall = "pixReadMemJpeg";
  r.agree = [decode, lept]() -> Agreement {
    std::unique_ptr<CImageInfo> mine;
    try {
      mine = decode();
    } catch (int32_t code) {
      return Check(false, "the decoder failed: " + std::to_string(code));
    }
    Pix theirs = lept();
    if (!mine || !theirs) return Check(false, "a page does not decode");
    if (mine->Spp() == 1) return Compare(*mine, theirs.get(), 0, 0, 0);
    if (mine->Width() != pixGetWidth(theirs.get()) || mine->Height() != pixGetHeight(theirs.get()) ||
        pixGetDepth(theirs.get()) != 32)
      return Check(false, "the decoded pages' sizes differ");
    for (LONG y = 0; y < mine->Height(); ++y) {
      const BYTE* p = mine->Buffer() + static_cast<size_t>(y) * static_cast<size_t>(mine->BytesPerLine());
      const l_uint32* q = pixGetData(theirs.get()) + static_cast<size_t>(y) * static_cast<size_t>(pixGetWpl(theirs.get()));
      for (LONG x = 0; x < mine->Width(); ++x, p += 3) {
        l_int32 red = 0, green = 0, blue = 0;
        extractRGBValues(q[x], &red, &green, &blue);
        if (p[0] != red || p[1] != green || p[2] != blue)
          return Check(false, "pixels differ at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
      }
    }
    return Check(true, "the same pixels");
  };
  r.driver = [decode] { benchmark::DoNotOptimize(decode()); };
  r.leptonica = [lept] { benchmark::DoNotOptimize(lept()); };
  r.input = decoded.Buffer();
  r.inputBytes = decoded.BufferSize();
  rows.push_back(std::move(r));
}

// ---- The whole duplex sheet ----

// The filter record of one side in the driver's default processing of a bi-level scan: 8-bit
// grey lines from the scanner made 1 bit by the driver, white as zero, the default brightness
// and contrast, every step the record leaves on (the software tone curve and edge step
// included: the KM-310 has neither in the scanner), the page at its full size.
void SideParams(CFilterParams& params, const CImageInfo& grey, bool front) {
  params.lWidth = params.lTrueWidth = params.lScanPageWidth = params.lAddScaleWidth = grey.Width();
  params.lLength = params.lTrueLength = params.lScanPageLength = params.lAddScaleLength = grey.Height();
  params.lTransferSync = grey.BytesPerLine();
  params.lBps = params.lUsedBps = 8;
  params.lSpp = params.lTrueSpp = 1;
  params.lTrueBps = 1;
  params.lPhotometric = 0;
  params.lCompression = 1;
  params.lNegaPosi = 1;
  params.ratXRes = params.ratYRes = {grey.XResolution(), 1};
  params.ratImageWidthPercentage = params.ratImageLengthPercentage = {1, 1};
  params.dwScannerState = front ? km::driver::state::kFrontSide : 0;
}

// A side's grey lines as the scanner's reads hand them to the filter thread: data messages of
// whole lines, 64 KiB at most each.
using SideMessages = std::vector<std::unique_ptr<SDKMsgDataBaseC>>;

SideMessages MessagesOf(const CImageInfo& grey) {
  const size_t line = static_cast<size_t>(grey.BytesPerLine());
  const LONG blockLines = std::max<LONG>(1, static_cast<LONG>(0x10000 / line));
  SideMessages messages;
  for (LONG y = 0; y < grey.Height(); y += blockLines) {
    const LONG lines = std::min(blockLines, grey.Height() - y);
    std::unique_ptr<SDKMsgDataBaseC> msg(SDKNewDataMessage(static_cast<uint32_t>(static_cast<size_t>(lines) * line)));
    std::memcpy(msg->GetPtr(), grey.Buffer() + static_cast<size_t>(y) * line, msg->GetSize());
    messages.push_back(std::move(msg));
  }
  return messages;
}

// One side through the driver as the filter thread takes it: each data message handed to an
// image of its block (TakeImageFromMsgData), through the block chain, the 1-bit lines gathered
// into the side's page; then the blank test. True for a blank side.
bool DriverSide(SDKDriverC& d, const CImageInfo& grey, SideMessages& messages, bool front, CImageInfo& page) {
  CFilterParams params;
  SideParams(params, grey, front);
  d.BeginFilterProcess(&params);
  const size_t pageLine = static_cast<size_t>(page.BytesPerLine());
  LONG written = 0;
  for (std::unique_ptr<SDKMsgDataBaseC>& msg : messages) {
    std::unique_ptr<CImageInfo> block(d.TakeImageFromMsgData(std::move(msg), &params));
    std::unique_ptr<CImageInfo> out(d.BlockFilterProcess(block.release(), &params, 0, nullptr));
    const size_t outLine = static_cast<size_t>(out->BytesPerLine());
    for (LONG l = 0; l < out->Height() && written < page.Height(); ++l, ++written)
      std::memcpy(page.Buffer() + static_cast<size_t>(written) * pageLine,
                  out->Buffer() + static_cast<size_t>(l) * outLine, std::min(outLine, pageLine));
    page.MarkInverted(out->IsInverted());
  }
  messages.clear();
  d.EndFilterProcess();
  return d.IsBlankPage(&page, 0, 128, kBlankThreshold) != FALSE;
}

// The nearest Leptonica chain of one side: the same tone curve, the threshold, the blank test.
struct LeptonicaSide {
  Pix bits;
  bool blank = false;
};

LeptonicaSide LeptonicaChainSide(PIX* grey, NUMA* curve) {
  LeptonicaSide side;
  Pix mapped(pixCopy(nullptr, grey));
  pixTRCMap(mapped.get(), nullptr, curve);
  side.bits.reset(pixThresholdToBinary(mapped.get(), 128));
  l_int32 empty = 0;
  pixZero(side.bits.get(), &empty);
  side.blank = empty != 0;
  return side;
}

void AddDuplexChain(std::vector<Row>& rows, Pages& p, SDKDriverC& d) {
  auto front = std::make_shared<CImageInfo>(p.textGrey->Width(), p.textGrey->Height(), 1, 1, PLANE_ORDER);
  auto back = std::make_shared<CImageInfo>(p.blankGrey->Width(), p.blankGrey->Height(), 1, 1, PLANE_ORDER);
  front->SetResolution(p.textGrey->XResolution(), p.textGrey->YResolution());
  back->SetResolution(p.blankGrey->XResolution(), p.blankGrey->YResolution());
  std::shared_ptr<NUMA> curve(numaGammaTRC(1.0f, 0, 255), [](NUMA* n) { numaDestroy(&n); });
  Row r;
  r.step = "duplex sheet, default chain";
  r.driverCall = "BlockFilterProcess x2 + IsBlankPage";
  r.leptonicaCall = "pixTRCMap + pixThresholdToBinary + pixZero, x2";
  r.chain = true;
  // The two sides' data messages, made anew before each driver run.
  auto sheet = std::make_shared<std::pair<SideMessages, SideMessages>>();
  auto prepare = [&p, sheet] {
    sheet->first = MessagesOf(*p.textGrey);
    sheet->second = MessagesOf(*p.blankGrey);
  };
  r.agree = [&d, &p, front, back, curve, sheet, prepare]() -> Agreement {
    prepare();
    const bool frontBlank = DriverSide(d, *p.textGrey, sheet->first, true, *front);
    const bool backBlank = DriverSide(d, *p.blankGrey, sheet->second, false, *back);
    LeptonicaSide f = LeptonicaChainSide(p.textPix.get(), curve.get());
    LeptonicaSide b = LeptonicaChainSide(p.blankPix.get(), curve.get());
    if (frontBlank || !backBlank || f.blank || !b.blank) return Check(false, "the blank tests disagree");
    Agreement a = Compare(*front, f.bits.get(), 0, 0, 0.01);
    if (!a.ok) return a;
    Agreement c = Compare(*back, b.bits.get(), 0, 0, 0.0);
    a.ok = c.ok;
    a.what = "front " + a.what + ", back " + c.what;
    return a;
  };
  r.prepareDriver = prepare;
  r.driver = [&d, &p, front, back, sheet] {
    benchmark::DoNotOptimize(DriverSide(d, *p.textGrey, sheet->first, true, *front));
    benchmark::DoNotOptimize(DriverSide(d, *p.blankGrey, sheet->second, false, *back));
  };
  r.leptonica = [&p, curve] {
    benchmark::DoNotOptimize(LeptonicaChainSide(p.textPix.get(), curve.get()));
    benchmark::DoNotOptimize(LeptonicaChainSide(p.blankPix.get(), curve.get()));
  };
  r.input = p.textGrey->Buffer();
  r.inputBytes = p.textGrey->BufferSize();
  r.pages = 2;
  rows.push_back(std::move(r));
}

// The images the filter thread makes and frees per data message of a duplex sheet: each 64 KiB
// block of grey lines arrives in a data message the scan thread made and a read filled, which
// is handed to the block's image (TakeImageFromMsgData), and the block chain makes a 1-bit image
// of the same lines, written once; both freed. Leptonica's nearest: pixCreate, filling and
// pixDestroy of the same two images.
void AddBlockImages(std::vector<Row>& rows, Pages& p, SDKDriverC& d) {
  const LONG width = p.textGrey->Width(), height = p.textGrey->Height();
  const size_t line = static_cast<size_t>(p.textGrey->BytesPerLine());
  const LONG blockLines = std::max<LONG>(1, static_cast<LONG>(0x10000 / line));
  auto params = std::make_shared<CFilterParams>();
  SideParams(*params, *p.textGrey, true);
  auto mine = [&d, params, width, height, blockLines, line] {
    for (int side = 0; side < 2; ++side) {
      for (LONG y = 0; y < height; y += blockLines) {
        const LONG lines = std::min(blockLines, height - y);
        std::unique_ptr<SDKMsgDataBaseC> msg(SDKNewDataMessage(static_cast<uint32_t>(static_cast<size_t>(lines) * line)));
        std::memset(msg->GetPtr(), 0x80, msg->GetSize());
        std::unique_ptr<CImageInfo> grey(d.TakeImageFromMsgData(std::move(msg), params.get()));
        CImageInfo bits(width, lines, 1, 1, PLANE_ORDER, kImageForOverwrite);
        std::memset(bits.Buffer(), 0x55, bits.BufferSize());
        benchmark::DoNotOptimize(grey->Buffer());
        benchmark::DoNotOptimize(bits.Buffer());
      }
    }
  };
  auto theirs = [width, height, blockLines] {
    for (int side = 0; side < 2; ++side) {
      for (LONG y = 0; y < height; y += blockLines) {
        const LONG lines = std::min(blockLines, height - y);
        Pix grey(pixCreate(width, lines, 8));
        std::memset(pixGetData(grey.get()), 0x80, static_cast<size_t>(pixGetWpl(grey.get())) * 4 * lines);
        Pix bits(pixCreate(width, lines, 1));
        std::memset(pixGetData(bits.get()), 0x55, static_cast<size_t>(pixGetWpl(bits.get())) * 4 * lines);
        benchmark::DoNotOptimize(pixGetData(grey.get()));
        benchmark::DoNotOptimize(pixGetData(bits.get()));
      }
    }
  };
  Row r;
  r.step = "block images, made and freed";
  r.driverCall = "data message handed to its image + 1-bit CImageInfo per 64 KiB block, x2 sides";
  r.leptonicaCall = "pixCreate + pixDestroy of the same, x2 sides";
  r.agree = [&d, params, width, blockLines, line] {
    std::unique_ptr<SDKMsgDataBaseC> msg(SDKNewDataMessage(static_cast<uint32_t>(static_cast<size_t>(blockLines) * line)));
    const BYTE* lines = msg->GetPtr();
    std::unique_ptr<CImageInfo> grey(d.TakeImageFromMsgData(std::move(msg), params.get()));
    CImageInfo bits(width, blockLines, 1, 1, PLANE_ORDER, kImageForOverwrite);
    Pix greyPix(pixCreate(width, blockLines, 8)), bitPix(pixCreate(width, blockLines, 1));
    const size_t theirsGrey = static_cast<size_t>(pixGetWpl(greyPix.get())) * 4 * blockLines;
    const size_t theirsBits = static_cast<size_t>(pixGetWpl(bitPix.get())) * 4 * blockLines;
    return Check(grey->Buffer() == lines && grey->BufferSize() >= theirsGrey && bits.BufferSize() >= theirsBits,
                 std::string(grey->Buffer() == lines ? "the message's lines taken over" : "the message's lines copied") +
                     "; block bytes " + std::to_string(grey->BufferSize()) + " + " + std::to_string(bits.BufferSize()) +
                     " / " + std::to_string(theirsGrey) + " + " + std::to_string(theirsBits));
  };
  r.driver = mine;
  r.leptonica = theirs;
  r.input = p.textGrey->Buffer();
  r.inputBytes = p.textGrey->BufferSize();
  r.pages = 2;
  rows.push_back(std::move(r));
}

}  // namespace

int main(int argc, char** argv) {
  bool smoke = false;
  int runs = 9;
  std::string only;  // the rows whose step names hold this text (for a profiler)
  bool driverOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--smoke") {
      smoke = true;
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(7, std::atoi(argv[++i]));
    } else if (arg == "--driver") {
      driverOnly = true;
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--smoke] [--runs N] [--only TEXT] [--driver]\n", argv[0]);
      return 2;
    }
  }
  const int cpu = PinToOneCore();
  int failed = 0;
  {
    DriverSetup setup;
    SDKDriverC& d = *setup.driver;
    const std::string size = smoke ? "a5" : "a4";
    const int32_t dpi = smoke ? 150 : 300;
    Pages p = MakePages(size, dpi);

    std::vector<Row> rows;
    AddColourToGrey(rows, p);
    AddGamma(rows, p);
    AddThreshold(rows, p);
    AddAdaptive(rows, p);
    AddDeskew(rows, p);
    AddQuarterTurn(rows, *p.textBits, p.textBitPix.get(), "1-bit");
    AddQuarterTurn(rows, *p.textGrey, p.textPix.get(), "grey");
    AddStretch(rows, p, 1, 2);
    AddStretch(rows, p, 3, 2);
    AddMedian(rows, p);
    AddBlankTest(rows, p, d);
    AddJpeg(rows, d, p.textPix.get(), *p.textGrey, "grey");
    AddJpeg(rows, d, p.colourPix.get(), *p.colourRgb, "colour");
    AddJpegDecode(rows, p.textPix.get(), *p.textGrey, "grey");
    AddJpegDecode(rows, p.colourPix.get(), *p.colourRgb, "colour");
    AddBlockImages(rows, p, d);
    AddDuplexChain(rows, p, d);

    if (!only.empty())
      std::erase_if(rows, [&only](const Row& row) { return row.step.find(only) == std::string::npos; });
    std::vector<bool> agreed;
    for (Row& row : rows) {
      Agreement a;
      try {
        a = row.agree();
      } catch (int32_t code) {
        a = Check(false, "the driver's step threw " + std::to_string(code));
      }
      agreed.push_back(a.ok);
      if (!a.ok) ++failed;
      if (smoke || !a.ok) std::printf("%-5s %s: %s\n", a.ok ? "ok" : "FAIL", row.step.c_str(), a.what.c_str());
    }
    if (smoke) {
      std::printf("%d passed, %d failed\n", static_cast<int>(rows.size()) - failed, failed);
      return failed ? 1 : 0;
    }

    double load[3] = {0, 0, 0};
    const int loads = getloadavg(load, 3);
    std::printf("KM310 page steps against Leptonica %s\n", getLeptonicaVersion());
    std::printf("CPU: %s; %u cores; ", CpuModel().c_str(), std::thread::hardware_concurrency());
    if (cpu >= 0) {
      std::printf("pinned to core %d", cpu);
    } else {
      std::printf("not pinned (one thread)");
    }
    if (loads >= 1) std::printf("; load average %.2f when started", load[0]);
    std::printf("; byte tables: %s", km::ruvip::ByteTablePathName(km::ruvip::ActiveByteTablePath()));
    std::printf("\nPages: %s at %d dpi from the simulated scanner's generator; medians of %d runs of process CPU time\n",
                size.c_str(), static_cast<int>(dpi), runs);
    std::printf("ratio: Leptonica / driver (above 1: the driver is faster); memcpy: one copy of the row's input\n\n");
    std::printf("%-30s %10s %12s %8s %10s  %s\n", "step", "driver ms", "Leptonica ms", "ratio", "memcpy ms", "");
    std::vector<std::string> notes;
    for (size_t i = 0; i < rows.size(); ++i) {
      Row& row = rows[i];
      if (!agreed[i]) {
        std::printf("%-30s %10s %12s %8s %10s  results disagree: not timed\n", row.step.c_str(), "-", "-", "-", "-");
        continue;
      }
      const double mine = MedianSeconds(runs, row.driver, row.prepareDriver) * 1e3;
      const double theirs = driverOnly ? 0.0 : MedianSeconds(runs, row.leptonica) * 1e3;
      const double floor = kmbench::MemcpySeconds(row.input, row.inputBytes) * 1e3 * row.pages;
      const double ratio = mine > 0 ? theirs / mine : 0;
      std::string marks;
      if (ratio < (row.chain ? 3.0 : 1.0)) marks += row.chain ? " under 3x" : " slower";
      if (!row.chain && mine > 10 * floor) marks += " >10 memcpy";
      std::printf("%-30s %10.2f %12.2f %8.2f %10.3f %s\n", row.step.c_str(), mine, theirs, ratio, floor, marks.c_str());
      std::fflush(stdout);
      notes.push_back(row.step + ": " + row.driverCall + " / " + row.leptonicaCall);
    }
    std::printf("\nCalls (driver / Leptonica):\n");
    for (const std::string& note : notes) std::printf("  %s\n", note.c_str());
  }
  return failed ? 1 : 0;
}
