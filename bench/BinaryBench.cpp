// The 1-bit work on an A4 page at 300 dpi (2480 x 3508 pixels), through the driver's wrappers
// and the maker's libraries as built (installed into a root of the bench's own): binarising a
// grey page by threshold and by error diffusion ("BinalizeRectEx"), by the adaptive binariser
// (CTonemark) and by the table binariser (CTableOutEx); the binary filter ("BinFilter"), the
// isolated dots ("EraseDot") and the blank-page count ("IsBlankPageEx2") on a 1-bit page; and
// RotateImage by 90, 180 and 270 degrees on 1-bit, 8-bit grey and colour pages beside the
// support library's own turn (CImageInfo::Rotate) and a per-pixel scalar turn; the text direction
// ("OcrRecognizeDirection") of a 1-bit page of print (the simulator's text) upright and turned a
// quarter. Every row carries
// the CPU time of one memcpy of its source page ("memcpy", seconds) and its own time as a
// multiple of it ("x_memcpy").
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchPage.h"
#include "BenchRoot.h"
#include "classlib/ImageInfo.h"
#include "devsim/Image.h"
#include "devsim/PageGenerator.h"
#include "driver/imaging/BinaryWrappers.h"
#include "driver/imaging/DetectionBinders.h"
#include "driver/imaging/Rotation.h"
#include "driver/imaging/RuvFilters.h"

namespace {

constexpr LONG kWidth = 2480, kHeight = 3508;

void EnsureRoot() {
  static kmbench::MakerLibraryRoot root(KM_BENCH_MODULE_DIR,
                                        {"ruvip.so", "tnlib32.so", "BinTable_Ex.so", "orient20.so"});
}

// A grey page of text-like noise: mostly paper (200..255) with dark strokes (0..60).
std::unique_ptr<CImageInfo> GreyPage() {
  auto page = std::make_unique<CImageInfo>(kWidth, kHeight, 8, 1, PLANE_ORDER);
  kmbench::FillNoise(page->Buffer(), page->BufferSize());
  BYTE* p = page->Buffer();
  for (DWORD i = 0; i < page->BufferSize(); ++i) p[i] = p[i] < 40 ? static_cast<BYTE>(p[i] + 20) : static_cast<BYTE>(200 + p[i] % 56);
  page->SetResolution(300, 300);
  return page;
}

// A 1-bit page: sparse black (about one pixel in eight), black as set bits.
std::unique_ptr<CImageInfo> BitPage() {
  auto page = std::make_unique<CImageInfo>(kWidth, kHeight, 1, 1, PLANE_ORDER);
  kmbench::FillNoise(page->Buffer(), page->BufferSize());
  BYTE* p = page->Buffer();
  for (DWORD i = 0; i < page->BufferSize(); ++i) p[i] = static_cast<BYTE>(p[i] & (p[i] >> 3) & 0x91);
  page->SetResolution(300, 300);
  page->MarkInverted(true);
  return page;
}

std::unique_ptr<CImageInfo> ColourPage() {
  auto page = std::make_unique<CImageInfo>(kWidth, kHeight, 8, 3, PLANE_ORDER);
  kmbench::FillNoise(page->Buffer(), page->BufferSize());
  return page;
}

void SetCounters(benchmark::State& state, const std::string& label, const CImageInfo& source) {
  state.SetLabel(label);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.BufferSize()));
  const double memcpy = kmbench::MemcpySeconds(source.Buffer(), source.BufferSize());
  state.counters["memcpy"] = memcpy;
  state.counters["x_memcpy"] =
      benchmark::Counter(memcpy, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- Binarising a grey page ----

template <class Make>
void RunBinariser(benchmark::State& state, const char* label, Make make) {
  EnsureRoot();
  auto grey = GreyPage();
  CImageInfo bits(kWidth, kHeight, 1, 1, PLANE_ORDER);
  auto binariser = make();
  for (auto _ : state) {
    binariser->Filter(bits, *grey);
    benchmark::DoNotOptimize(bits.Buffer());
  }
  SetCounters(state, label, *grey);
}

void BM_BinalizeThreshold(benchmark::State& state) {
  RunBinariser(state, "BinalizeRectEx threshold", [] { return std::make_unique<CBinalise>(0, 127, -1); });
}
void BM_BinalizeDiffusion(benchmark::State& state) {
  RunBinariser(state, "BinalizeRectEx error diffusion", [] { return std::make_unique<CBinalise>(1, 128, -1); });
}
void BM_Tonemark(benchmark::State& state) {
  RunBinariser(state, "CTonemark", [] { return std::make_unique<CTonemark>(); });
}
void BM_TableOutEx(benchmark::State& state) {
  RunBinariser(state, "CTableOutEx", [] {
    auto table = std::make_unique<CTableOutEx>();
    table->SetBrightness(128);
    return table;
  });
}

// ---- On a 1-bit page ----

void BM_BinFilter(benchmark::State& state) {
  EnsureRoot();
  auto page = BitPage();
  CImageInfo out(kWidth, kHeight, 1, 1, PLANE_ORDER);
  CBinFilter filter(0x3 | 0xC);
  for (auto _ : state) {
    out.SetHeight(kHeight);
    filter.Filter(out, *page);
    benchmark::DoNotOptimize(out.Buffer());
  }
  SetCounters(state, "BinFilter notch and dust", *page);
}

void BM_EraseDot(benchmark::State& state) {
  EnsureRoot();
  auto page = BitPage();
  CImageInfo out(kWidth, kHeight, 1, 1, PLANE_ORDER);
  out.MarkInverted(true);
  CIsolateEraseEx erase;
  for (auto _ : state) {
    out.SetHeight(kHeight);
    erase.Filter(out, *page);
    benchmark::DoNotOptimize(out.Buffer());
  }
  SetCounters(state, "EraseDot", *page);
}

void BM_IsBlankPageEx2(benchmark::State& state) {
  EnsureRoot();
  auto page = BitPage();
  CBlankPageDll blank(0, 128, 1);
  blank.Record().lOptions = 257;
  for (auto _ : state) {
    blank.Record().wLimit = 0xFFFF;
    blank.IsBlankPage(page->GetHeader());
    benchmark::DoNotOptimize(blank.Record().lMarks);
  }
  SetCounters(state, "IsBlankPageEx2", *page);
}

// ---- Turns ----

enum class Turner { kRotateImage, kClasslibRotate, kScalar };

// Pixel by pixel, as the rule reads: 1 bit through single bits, bytes through single bytes.
KM_SCALAR_FN void ScalarTurn(const CImageInfo& src, CImageInfo& dst, LONG angle) {
  const LONG w = src.Width(), h = src.Height();
  const LONG planes = src.Spp();
  for (LONG p = 0; p < planes; ++p) {
    const BYTE* from = src.Buffer() + static_cast<size_t>(p) * src.Sync();
    BYTE* to = dst.Buffer() + static_cast<size_t>(p) * dst.Sync();
    const size_t fromLine = static_cast<size_t>(src.BytesPerLine()), toLine = static_cast<size_t>(dst.BytesPerLine());
    for (LONG y = 0; y < h; ++y) {
      KM_SCALAR_LOOP
      for (LONG x = 0; x < w; ++x) {
        LONG tx, ty;
        if (angle == 90) tx = h - 1 - y, ty = x;
        else if (angle == 270) tx = y, ty = w - 1 - x;
        else tx = w - 1 - x, ty = h - 1 - y;
        if (src.Bps() == 1) {
          const bool on = (from[y * fromLine + static_cast<size_t>(x >> 3)] >> (7 - (x & 7))) & 1;
          BYTE& b = to[ty * toLine + static_cast<size_t>(tx >> 3)];
          b = static_cast<BYTE>(on ? b | (0x80 >> (tx & 7)) : b & ~(0x80 >> (tx & 7)));
        } else {
          to[ty * toLine + static_cast<size_t>(tx)] = from[y * fromLine + static_cast<size_t>(x)];
        }
      }
    }
  }
}

void BM_Turn(benchmark::State& state) {
  const LONG angle = static_cast<LONG>(state.range(0));
  const int kind = static_cast<int>(state.range(1));  // 0 1-bit, 1 grey, 2 colour
  const auto turner = static_cast<Turner>(state.range(2));
  std::unique_ptr<CImageInfo> src = kind == 0 ? BitPage() : kind == 1 ? GreyPage() : ColourPage();
  const bool quarter = angle != 180;
  LONG dstHeight = quarter ? src->Width() : src->Height();
  if (quarter && kind == 0) dstHeight = (dstHeight + 7) / 8 * 8;
  CImageInfo dst(quarter ? src->Height() : src->Width(), dstHeight, src->Bps(), src->Spp(), PLANE_ORDER);
  for (auto _ : state) {
    switch (turner) {
      case Turner::kRotateImage:
        dst.SetHeight(dstHeight);
        km::driver::imaging::RotateImage(dst, *src, angle);
        break;
      case Turner::kClasslibRotate: {
        auto turned = src->Rotate(angle);
        benchmark::DoNotOptimize(turned.get());
        break;
      }
      case Turner::kScalar: ScalarTurn(*src, dst, angle); break;
    }
    benchmark::DoNotOptimize(dst.Buffer());
  }
  static const char* kKinds[] = {"1-bit", "grey", "colour"};
  static const char* kTurners[] = {"RotateImage", "CImageInfo::Rotate", "per-pixel scalar"};
  SetCounters(state, std::string(kKinds[kind]) + " " + std::to_string(angle) + " " + kTurners[state.range(2)], *src);
}

// ---- The text direction ----

// A 1-bit page of print: the simulator's A4 text at 300 dpi turned clockwise by `quarters`, in its
// normal polarity (ink a clear bit), as the page flow hands it to the library.
std::unique_ptr<CImageInfo> PrintPage(int32_t quarters) {
  km::devsim::PageRecipe recipe;
  recipe.widthUnits = 9921;
  recipe.lengthUnits = 14031;
  const km::devsim::Image print = km::devsim::TurnClockwise(km::devsim::GeneratePage(recipe, 300, 1).image, quarters);
  auto page = std::make_unique<CImageInfo>(print.width, print.height, 1, 1, PLANE_ORDER);
  std::memset(page->Buffer(), 0, page->BufferSize());
  for (int32_t y = 0; y < print.height; ++y)
    for (int32_t x = 0; x < print.width; ++x)
      if (print.Row(y)[x] >= 128) page->SetBit(x, y, true);
  page->SetResolution(300, 300);
  return page;
}

void BM_RecognizeDirection(benchmark::State& state) {
  EnsureRoot();
  auto page = PrintPage(static_cast<int32_t>(state.range(0)));
  CRecognizeDirectionDll recognize;
  int32_t direction = 0;
  for (auto _ : state) {
    IMAGEINFOHEADER header{};
    page->CopyHeader(&header);
    header.dwSize = sizeof(header);
    benchmark::DoNotOptimize(recognize.Recognize(&header, &direction));
  }
  SetCounters(state, "print turned " + std::to_string(90 * state.range(0)) + ", found " + std::to_string(direction),
              *page);
}

}  // namespace

BENCHMARK(BM_BinalizeThreshold)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_BinalizeDiffusion)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Tonemark)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_TableOutEx)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_BinFilter)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_EraseDot)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_IsBlankPageEx2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_RecognizeDirection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Turn)
    ->ArgsProduct({{90, 180, 270}, {0, 1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

BENCHMARK_MAIN();
