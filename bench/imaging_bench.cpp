// The block steps' pixel work on an A4 page at 300 dpi (2480 x 3508 pixels), grey and colour in
// plane order: shading correction (8 bits, 16 bits, colour), 12-bit unpacking with the split,
// colour to grey, the 8-bit tone curve, and the image library's 3x3 edge, median and average
// filters. Each runs on the whole page (arg 0) and in blocks of 64 KiB of grey lines (arg 1),
// beside a plain scalar loop of the same rule (arg 2, vectorisation switched off); every row
// carries the CPU time of one memcpy of the same page ("memcpy", seconds) and its own time as a
// multiple of it ("x_memcpy"). Last, the JPEG stream-length search over 2 MiB beside memchr.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchPage.h"
#include "RowKernels.h"
#include "StreamFilter.h"
#include "ByteTable.h"
#include "ToneCurves.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/imaging/BlockSteps.h"
#include "driver/imaging/JpegStream.h"
#include "driver/imaging/Shading.h"

namespace {

constexpr LONG kWidth = 2480, kHeight = 3508;
// Mode 1 counts lines, not bytes, so a block is 26 lines at each depth, and 16-bit and colour
// blocks hold more than 64 KiB. 3508 lines make 134 full blocks and a last one of 24 lines, which
// is why the block loops take a minimum.
constexpr LONG kBlockLines = 0x10000 / kWidth;  // 26 grey lines

std::unique_ptr<CImageInfo> Page(LONG bps, LONG spp) {
  auto page = std::make_unique<CImageInfo>(kWidth, kHeight, bps, spp, PLANE_ORDER);
  BYTE* p = page->Buffer();
  kmbench::FillNoise(p, page->BufferSize());
  // Noise fills all 16 bits of a word, so the top four are cleared to keep samples within 0 to
  // 4095, the range the 16-bit shading works in.
  if (bps == 16) {
    auto* w = reinterpret_cast<WORD*>(p);
    for (DWORD i = 0; i < page->BufferSize() / 2; ++i) w[i] &= 0xFFF;
  }
  return page;
}

using kmbench::ThreadSeconds;

// The source is allocated and filled before the timed copy begins, so neither cost enters the
// yardstick.
double MemcpySeconds(size_t size) {
  const std::vector<BYTE> from(size, 2);
  return kmbench::MemcpySeconds(from.data(), size);
}

// Indexed by benchmark argument 0, so the order must match the branches in the benchmarks, and a
// benchmark that uses SetLabel must register arguments 0 to 2 only.
const char* kModes[] = {"whole", "blocks", "scalar loop"};

// The label as given, the bytes done, and one memcpy of them beside the time.
void SetCounters(benchmark::State& state, const std::string& label, size_t bytes) {
  state.SetLabel(label);
  // This needs the final iteration count, so call it after the timing loop. The memcpy measurement
  // below then also stays out of the measured time.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  const double memcpy = MemcpySeconds(bytes);
  state.counters["memcpy"] = memcpy;
  // The flags multiply the value by the iterations, divide by the CPU time and invert the result,
  // which leaves time per iteration over memcpy time. With a memcpy of 0.001 s and 100 iterations
  // in 0.4 s, 0.001 * 100 / 0.4 is 0.25, shown as 4.
  state.counters["x_memcpy"] = benchmark::Counter(
      memcpy, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SetLabel(benchmark::State& state, const char* label, size_t bytes) {
  SetCounters(state, std::string(label) + ", " + kModes[state.range(0)], bytes);
}

// ---- Shading ----

std::unique_ptr<CShading> PageShading(LONG bits, LONG spp) {
  // Builds a shading object with synthetic black and white reference lines for one depth. The
  // white, red, green and blue references get the same data, and the scalar loop in BM_Shading
  // relies on that.
  auto shading = std::make_unique<CShading>(bits == 8 ? 255 : 4095, bits == 8 ? 243 : 0, bits == 8 ? 255 : 0,
                                            bits == 8 ? 255 : 0);
  // Rounds the line size up to a multiple of 4 bytes. 2480 and 4960 are multiples already; a width
  // of 2481 at 8 bits would give 2484.
  const LONG sync = ((kWidth * (bits == 8 ? 1 : 2)) + 3) & ~3;
  shading->Setup(0, kWidth, sync, bits, spp, 1, 1);
  // Sized for 16-bit samples; at 8 bits only the first half is filled and loaded.
  std::vector<BYTE> black(2 * kWidth), white(2 * kWidth);
  for (LONG x = 0; x < kWidth; ++x) {
    if (bits == 8) {
      // Black runs from 5 to 15 and white from 200 to 249, so white exceeds black by at least 185
      // in every column and no span is empty.
      black[static_cast<size_t>(x)] = static_cast<BYTE>(5 + x % 11);
      white[static_cast<size_t>(x)] = static_cast<BYTE>(200 + x % 50);
    } else {
      // The same idea in 12 bits: black from 80 to 249 and white from 3200 to 3999, a span of at
      // least 2951.
      reinterpret_cast<WORD*>(black.data())[x] = static_cast<WORD>(80 + x % 170);
      reinterpret_cast<WORD*>(white.data())[x] = static_cast<WORD>(3200 + x % 800);
    }
  }
  const DWORD bytes = static_cast<DWORD>(kWidth * (bits == 8 ? 1 : 2));
  shading->m_pBlack->Load(black.data(), bytes);
  // A reference pointer may be null here and is then skipped, while the black reference is used
  // without a check.
  for (CShadingRef* ref : {shading->m_pWhite, shading->m_pRed, shading->m_pGreen, shading->m_pBlue}) {
    if (ref) ref->Load(white.data(), bytes);
  }
  return shading;
}

// The rule as written: both tables looked up per sample.
KM_SCALAR_FN void ScalarShade8(BYTE* line, const BYTE* b, const BYTE* w, const int32_t* k, const BYTE* table8,
                               LONG n) {
  KM_SCALAR_LOOP
  for (LONG x = 0; x < n; ++x) {
    // v is the sample above black and r the white span, both held at 0 or more. The gain is looked
    // up by span, and v >= r gives 255 directly, so a zero span never reads k[0]. With black 5,
    // white 200 and sample 105, v is 100 and r is 195; a gain of 334 would give table index 33400
    // / 256 = 130.
    const int32_t v = std::max(line[x] - b[x], 0), r = std::max(w[x] - b[x], 0);
    line[x] = v < r ? table8[(v * k[r]) / 256] : 255;
  }
}

KM_SCALAR_FN void ScalarShade16(WORD* line, const WORD* b, const WORD* w, const int32_t* k, LONG n) {
  KM_SCALAR_LOOP
  for (LONG x = 0; x < n; ++x) {
    // Only the low 12 bits of the sample and the white reference count; the black value is taken
    // as it stands.
    const int32_t v = std::max((line[x] & 0xFFF) - b[x], 0), r = std::max((w[x] & 0xFFF) - b[x], 0);
    // The gain has 12 fraction bits, so 4096 means a factor of 1, and adding 2048 rounds to
    // nearest. For v = 1000 and a gain of 5000, (5000000 + 2048) >> 12 is 1221. Results are capped
    // at 4095.
    line[x] = static_cast<WORD>(v < r ? std::min((v * k[r] + 2048) >> 12, 4095) : 4095);
  }
}

// The scalar loop writes back into the page, which is not refilled between iterations, so later
// passes start from shaded samples.
void BM_Shading(benchmark::State& state, LONG bits, LONG spp, const char* label) {
  auto page = Page(bits == 8 ? 8 : 16, spp);
  auto shading = PageShading(bits, spp);
  shading->SetStride(page->Sync());
  const size_t lineBytes = static_cast<size_t>(page->BytesPerLine());
  // The first 256 entries map to themselves and the rest to 255, so the lookup also does the
  // clamping: index 130 gives 130 and index 300 gives 255. An index may not exceed 768.
  std::vector<BYTE> table8(769, 255);
  for (int i = 0; i < 256; ++i) table8[static_cast<size_t>(i)] = static_cast<BYTE>(i);
  for (auto _ : state) {
    if (state.range(0) == 0) {
      shading->Correct(page->Buffer(), page->BufferSize(), -1);
    } else if (state.range(0) == 1) {
      for (LONG y = 0; y < kHeight; y += kBlockLines) {
        const LONG lines = std::min(kBlockLines, kHeight - y);
        shading->Correct(page->Buffer() + y * lineBytes, static_cast<DWORD>(lines * lineBytes), -1);
      }
    } else {
      // A colour page has three rows per image line, one for each plane, so the loop covers 10524
      // rows. Every row can use the red reference because PageShading loaded the same white data
      // for each colour.
      for (LONG y = 0; y < kHeight * (spp == 3 ? 3 : 1); ++y) {
        BYTE* line = page->Buffer() + static_cast<size_t>(y) * page->Sync();
        CShadingRef* white = spp == 3 ? shading->m_pRed : shading->m_pWhite;
        if (bits == 8) {
          ScalarShade8(line, shading->m_pBlack->GetLine(0), white->GetLine(0), white->GainTable().data(),
                       table8.data(), kWidth);
        } else {
          ScalarShade16(reinterpret_cast<WORD*>(line), reinterpret_cast<const WORD*>(shading->m_pBlack->GetLine(0)),
                        reinterpret_cast<const WORD*>(white->GetLine(0)), white->GainTable().data(), kWidth);
        }
      }
    }
    // Makes the buffer count as used, so the compiler can't drop the work that fills it.
    benchmark::DoNotOptimize(page->Buffer());
  }
  SetLabel(state, label, page->BufferSize());
}
BENCHMARK_CAPTURE(BM_Shading, grey8, 8, 1, "FltShading 8-bit grey")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shading, grey16, 16, 1, "FltShading 16-bit grey")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shading, colour8, 8, 3, "FltShading 8-bit colour")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// ---- Unpacking, grey, tone curve ----

KM_SCALAR_FN void ScalarUnpackSplit(const BYTE* in, WORD* out, LONG width) {
  // Even pixels go to the front of the output line and odd ones start at half, which is 1240 here.
  // It rounds up so that an odd width would leave room for the extra even pixel, though the loop
  // handles whole pairs only.
  const LONG half = (width + 1) / 2;
  KM_SCALAR_LOOP
  for (LONG k = 0; k < width / 2; ++k) {
    const BYTE* p = in + 3 * k;
    // Three bytes hold two 12-bit pixels, low bits first. Bytes 34 12 AB (hex) give 0x1234 & 0xFFF
    // = 0x234, then 0xAB12 >> 4 = 0xAB1.
    out[k] = static_cast<WORD>((p[0] | (p[1] << 8)) & 0xFFF);
    out[half + k] = static_cast<WORD>((p[1] | (p[2] << 8)) >> 4);
  }
}

void BM_Unpack12Split(benchmark::State& state) {
  auto packed = std::make_unique<CImageInfo>(kWidth, kHeight, 12, 1, PLANE_ORDER);
  std::memset(packed->Buffer(), 0x5A, packed->BufferSize());
  // Modes 0 and 2 take the whole page as one block, so the loop over y runs once for them.
  const LONG blockLines = state.range(0) == 1 ? kBlockLines : kHeight;
  for (auto _ : state) {
    for (LONG y = 0; y < kHeight; y += blockLines) {
      const LONG lines = std::min(blockLines, kHeight - y);
      // The block is a view of the packed page, whose pixels are read again in every iteration and
      // must outlive it. The scalar branch deletes the block itself; the other branch passes it to
      // UnpackTwelveBits and deletes only the result.
      auto* block = new CImageInfo(kWidth, packed->Sync(), lines, 12, 1, PLANE_ORDER,
                                   packed->Buffer() + static_cast<size_t>(y) * packed->Sync(),
                                   static_cast<DWORD>(lines * packed->Sync()));
      if (state.range(0) == 2) {
        // The output image is created inside the timed loop, so its allocation is part of the
        // scalar time.
        CImageInfo out(kWidth, lines, 16, 1, PLANE_ORDER);
        for (LONG l = 0; l < lines; ++l)
          ScalarUnpackSplit(block->Buffer() + l * block->Sync(), reinterpret_cast<WORD*>(out.Buffer() + l * out.Sync()),
                            kWidth);
        benchmark::DoNotOptimize(out.Buffer());
        delete block;
      } else {
        CImageInfo* out = km::driver::imaging::UnpackTwelveBits(block, true);
        benchmark::DoNotOptimize(out->Buffer());
        delete out;
      }
    }
  }
  // Counts the 16-bit output, 17399360 bytes, rather than the smaller packed input, so the memcpy
  // beside it is of that size too.
  SetLabel(state, "FltUnpack12Split", static_cast<size_t>(kWidth) * 2 * kHeight);
}
BENCHMARK(BM_Unpack12Split)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The weights add up to 65536, so equal inputs come out unchanged and 255 can't overflow. The
// division truncates: 200, 100 and 50 give 8159250 / 65536 = 124.
KM_SCALAR_FN void ScalarGrey(const BYTE* r, const BYTE* g, const BYTE* b, BYTE* out, LONG n) {
  KM_SCALAR_LOOP
  for (LONG x = 0; x < n; ++x) out[x] = static_cast<BYTE>((r[x] * 19661u + g[x] * 38666u + b[x] * 7209u) / 65536u);
}

void BM_ColorToGray(benchmark::State& state) {
  auto page = Page(8, 3);
  CFilterParams params;
  params.lTrueSpp = 1;
  const LONG blockLines = state.range(0) == 1 ? kBlockLines : kHeight;
  const size_t sync = static_cast<size_t>(page->Sync());
  for (auto _ : state) {
    for (LONG y = 0; y < kHeight; y += blockLines) {
      const LONG lines = std::min(blockLines, kHeight - y);
      // Each image line takes three rows of sync bytes, red, green and blue in turn, so a block
      // starts at 3 * y rows.
      BYTE* src = page->Buffer() + static_cast<size_t>(y) * 3 * sync;
      if (state.range(0) == 2) {
        CImageInfo out(kWidth, lines, 8, 1, PLANE_ORDER);
        for (LONG l = 0; l < lines; ++l) {
          const BYTE* line = src + static_cast<size_t>(l) * 3 * sync;
          ScalarGrey(line, line + sync, line + 2 * sync, out.Buffer() + l * out.Sync(), kWidth);
        }
        benchmark::DoNotOptimize(out.Buffer());
      } else {
        auto* block = new CImageInfo(kWidth, page->Sync(), lines, 8, 3, PLANE_ORDER, src,
                                     static_cast<DWORD>(lines * 3 * sync));
        CImageInfo* grey = km::driver::imaging::ColorToGray(block, &params);
        benchmark::DoNotOptimize(grey->Buffer());
        delete grey;
      }
    }
  }
  // The byte count is that of the colour input, not of the grey result.
  SetLabel(state, "FltColorToGray planar colour", page->BufferSize());
}
BENCHMARK(BM_ColorToGray)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Works in place; the table needs 256 entries because any byte value can be an index.
KM_SCALAR_FN void ScalarCurve(BYTE* p, const BYTE* table, size_t n) {
  KM_SCALAR_LOOP
  for (size_t i = 0; i < n; ++i) p[i] = table[p[i]];
}

void BM_GammaFuncEx(benchmark::State& state) {
  auto page = Page(8, 1);
  std::vector<BYTE> curve(256);
  km::ruvip::BuildToneCurve(curve.data(), 256, 8, 10, 5);
  // Naming params in its own initialiser is fine, since sizeof doesn't evaluate it. All three
  // curve pointers share one table, which must outlive the calls.
  km::ruvip::GammaParams params{sizeof(params), curve.data(), curve.data(), curve.data(), 256};
  const LONG blockLines = state.range(0) == 1 ? kBlockLines : kHeight;
  for (auto _ : state) {
    for (LONG y = 0; y < kHeight; y += blockLines) {
      const LONG lines = std::min(blockLines, kHeight - y);
      BYTE* src = page->Buffer() + static_cast<size_t>(y) * page->Sync();
      if (state.range(0) == 2) {
        ScalarCurve(src, curve.data(), static_cast<size_t>(lines) * page->Sync());
      } else {
        // A copy of the header is narrowed to the block, which leaves the page's own header as it
        // was.
        IMAGEINFOHEADER h = *page->GetHeader();
        h.lpBuffer = src;
        h.lHeight = lines;
        h.dwBufferSize = static_cast<DWORD>(lines * page->Sync());
        // Source and destination headers point to the same pixels, so the curve is applied in
        // place.
        IMAGEINFOHEADER d = h;
        km::ruvip::ApplyToneCurves8(d, h, params);
      }
    }
    benchmark::DoNotOptimize(page->Buffer());
  }
  SetLabel(state, "GammaFuncEx 8-bit grey", page->BufferSize());
}
BENCHMARK(BM_GammaFuncEx)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The byte-table lookup by each of its forms over the page's bytes (a gamma curve): the portable
// loop, AVX2 and AVX-512 VBMI, those the processor lacks skipped. The label names the form
// MapBytes takes here.
void BM_ByteTableForms(benchmark::State& state) {
  using km::ruvip::ByteTablePath;
  // The argument is cast straight to the enum, so the registered range must match its values.
  const auto form = static_cast<ByteTablePath>(state.range(0));
  // A form left out at build time drops its term, and the closing false makes it count as lacking,
  // just like one the processor doesn't support.
  const bool has = form == ByteTablePath::Portable ||
#if KM_RUVIP_AVX2
                   (form == ByteTablePath::Avx2 && km::ruvip::HasByteTableAvx2()) ||
#endif
#if KM_RUVIP_VBMI
                   (form == ByteTablePath::Vbmi && km::ruvip::HasByteTableVbmi()) ||
#endif
                   false;
  // Returns before the page is built and the timing loop is entered, so an unsupported form is
  // never run.
  if (!has) {
    state.SkipWithError("the processor lacks this form");
    return;
  }
  auto page = Page(8, 1);
  std::vector<BYTE> curve(256);
  km::ruvip::BuildToneCurve(curve.data(), 256, 8, 10, 5);
  for (auto _ : state) {
    km::ruvip::MapBytesBy(form, page->Buffer(), page->Buffer(), page->BufferSize(), curve.data());
    benchmark::DoNotOptimize(page->Buffer());
  }
  // Calls SetCounters directly because the argument here is a table form, not an index into
  // kModes.
  SetCounters(state,
              std::string("byte table, ") + km::ruvip::ByteTablePathName(form) + " (MapBytes here: " +
                  km::ruvip::ByteTablePathName(km::ruvip::ActiveByteTablePath()) + ")",
              page->BufferSize());
}
BENCHMARK(BM_ByteTableForms)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// ---- 3x3 filters ----

KM_SCALAR_FN void ScalarEdge(const BYTE* u, const BYTE* c, const BYTE* d, BYTE* o, LONG n) {
  KM_SCALAR_LOOP
  for (LONG x = 1; x < n - 1; ++x) o[x] = static_cast<BYTE>(std::clamp(c[x] + (4 * c[x] - u[x] - d[x] - c[x - 1] - c[x + 1]) * 4 / 8, 0, 255));
}

KM_SCALAR_FN void ScalarMedian(const BYTE* u, const BYTE* c, const BYTE* d, BYTE* o, LONG n) {
  KM_SCALAR_LOOP
  for (LONG x = 1; x < n - 1; ++x) {
    BYTE v[9] = {u[x - 1], u[x], u[x + 1], c[x - 1], c[x], c[x + 1], d[x - 1], d[x], d[x + 1]};
    // A partial sort is enough: it puts the fifth smallest of the nine at index 4, so a single 200
    // among eight 10s gives 10.
    std::nth_element(v, v + 4, v + 9);
    o[x] = v[4];
  }
}

// Adding 4 before dividing by 9 rounds to nearest: a sum of 13 gives 1 and a sum of 14 gives 2.
// The edge columns stay unwritten.
KM_SCALAR_FN void ScalarAverage(const BYTE* u, const BYTE* c, const BYTE* d, BYTE* o, LONG n) {
  KM_SCALAR_LOOP
  for (LONG x = 1; x < n - 1; ++x)
    o[x] = static_cast<BYTE>((u[x - 1] + u[x] + u[x + 1] + c[x - 1] + c[x] + c[x + 1] + d[x - 1] + d[x] + d[x + 1] + 4) / 9);
}

using ScalarRow = void (*)(const BYTE*, const BYTE*, const BYTE*, BYTE*, LONG);

void BM_Neighbour(benchmark::State& state, km::ruvip::RowKernel kernel, ScalarRow scalar, const char* label) {
  auto page = Page(8, 1);
  // The result needs a page of its own, because each row is computed from unfiltered neighbours
  // above and below.
  auto out = Page(8, 1);
  const size_t sync = static_cast<size_t>(page->Sync());
  for (auto _ : state) {
    if (state.range(0) == 2) {
      // The first and last rows lack a neighbour, so the scalar loop leaves them out.
      for (LONG y = 1; y < kHeight - 1; ++y) {
        const BYTE* c = page->Buffer() + y * sync;
        scalar(c - sync, c, c + sync, out->Buffer() + y * sync, kWidth);
      }
    } else if (state.range(0) == 0) {
      km::ruvip::StreamFilter filter;
      filter.Run(km::ruvip::StreamPhase::Whole, out->GetHeader(), page->GetHeader(), kernel, 4);
      // Run is given the page's own header, so the height is put back for the next iteration
      // whatever Run left there.
      out->GetHeader()->lHeight = kHeight;
    } else {
      // One filter serves all blocks of a page, since rows at a block's edge need neighbours from
      // the next block. A new one starts each iteration.
      km::ruvip::StreamFilter filter;
      IMAGEINFOHEADER src = *page->GetHeader();
      LONG written = 0;
      for (LONG y = 0; y < kHeight; y += kBlockLines) {
        const LONG lines = std::min(kBlockLines, kHeight - y);
        src.lpBuffer = page->Buffer() + y * sync;
        src.lHeight = lines;
        src.dwBufferSize = static_cast<DWORD>(lines * sync);
        IMAGEINFOHEADER dst = *out->GetHeader();
        dst.lpBuffer = out->Buffer() + written * sync;
        // Room for one line more than goes in, as a line held back from the block before can come
        // out with this one.
        dst.lHeight = lines + 1;
        dst.dwBufferSize = static_cast<DWORD>((lines + 1) * sync);
        const auto phase = y == 0 ? km::ruvip::StreamPhase::Start
                           : y + lines >= kHeight ? km::ruvip::StreamPhase::Finish
                                                  : km::ruvip::StreamPhase::Continue;
        written += filter.Run(phase, &dst, &src, kernel, 4);
      }
    }
    benchmark::DoNotOptimize(out->Buffer());
  }
  SetLabel(state, label, page->BufferSize());
}
BENCHMARK_CAPTURE(BM_Neighbour, edge, km::ruvip::EdgeRow, ScalarEdge, "3x3 edge")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Neighbour, median, km::ruvip::MedianRow, ScalarMedian, "3x3 median")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Neighbour, average, km::ruvip::AverageRow, ScalarAverage, "3x3 average")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// ---- JPEG byte stream ----

// A 2 MiB stream: SOI, entropy-coded bytes with a stuffed FF 00 every 251 bytes (as coded data
// has them), EOI. Arg 0 finds its length; arg 1 is the yardstick, one memchr over the same bytes
// for a byte they do not hold; "x_memchr" is the first as a multiple of the second.
void BM_JpegStreamLength(benchmark::State& state) {
  constexpr size_t kBytes = 2u << 20;
  std::vector<BYTE> stream(kBytes);
  kmbench::FillNoise(stream.data(), kBytes);
  for (size_t i = 0; i < kBytes; ++i) {
    // A stray 0xFF could read as a marker, and 0xEE is the byte memchr looks for, so both are
    // replaced to make each search run through the buffer.
    if (stream[i] == 0xFF || stream[i] == 0xEE) stream[i] = 0x7F;
  }
  // The last pair lands at 2097105, clear of the end marker in the final two bytes. The markers
  // are written afterwards, so they would win if the sizes changed and the two met.
  for (size_t i = 251; i + 1 < kBytes; i += 251) {
    stream[i] = 0xFF;
    stream[i + 1] = 0x00;
  }
  stream[0] = 0xFF;
  stream[1] = 0xD8;
  stream[kBytes - 2] = 0xFF;
  stream[kBytes - 1] = 0xD9;
  const int32_t length = static_cast<int32_t>(kBytes);
  // Takes the median of 15 runs, index 7 after sorting, so a few slow runs don't shift the
  // yardstick.
  auto memchrSeconds = [&] {
    std::vector<double> times;
    for (int k = 0; k < 15; ++k) {
      const double start = ThreadSeconds();
      benchmark::DoNotOptimize(std::memchr(stream.data(), 0xEE, kBytes));
      times.push_back(ThreadSeconds() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  };
  for (auto _ : state) {
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(km::driver::imaging::JpegStreamLength(stream.data(), length));
    } else {
      benchmark::DoNotOptimize(std::memchr(stream.data(), 0xEE, kBytes));
    }
  }
  state.SetLabel(state.range(0) == 0 ? "JpegStreamLength, 2 MiB" : "memchr, 2 MiB");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
  // Measured after the timing loop, so it adds nothing to the row's time. For argument 1 the ratio
  // compares memchr with itself and should lie near 1.
  const double yardstick = memchrSeconds();
  state.counters["memchr"] = yardstick;
  state.counters["x_memchr"] = benchmark::Counter(
      yardstick, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_JpegStreamLength)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
