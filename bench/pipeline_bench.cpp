// The scan queue's fix-up stages on an A4 page at 300 dpi (2480 x 3508 pixels), fed in 64 KB
// blocks as the scan thread puts them and read back through the queue as the filter thread
// takes them: plane join (24-bit), padding strip, inversion, 8-to-4 bit, mirror at 1, 8 and 24
// bits, palette from 8-bit RGB, and the queue with no stage active.
//
// Each stage has a row for the queue ("BM_Stage") and one for a plain per-byte loop of the same
// work ("BM_Scalar", compiled without vectorisation); every row carries the CPU time of one
// memcpy of the input page ("memcpy", seconds) and its own time as a multiple of it
// ("x_memcpy").
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchPage.h"
#include "kit/base/SDKMsgC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/pipeline/SDKWriteDataQueueC.h"

namespace {

constexpr int32_t kWidth = 2480, kHeight = 3508;
constexpr uint32_t kBlock = 0x10000;

enum StageKind { PassThrough, PlaneJoin, Strip, Invert, EightToFour, Mirror1, Mirror8, Mirror24, Palette, kKinds };
const char* const kNames[kKinds] = {"no stage",  "24-bit plane join", "padding strip", "inversion",        "8 to 4",
                                    "mirror 1-bit", "mirror 8-bit",   "mirror 24-bit", "palette 8-bit RGB"};

struct Format {
  int32_t width, bits, samples, photometric, planar, alignment;
  uint32_t lineBytes;  // input line, with padding
  std::vector<std::pair<uint16_t, int32_t>> controls;
};

Format FormatOf(StageKind kind) {
  switch (kind) {
    case PlaneJoin: return {kWidth, 8, 3, 2, 5000, 1, 3 * kWidth, {}};
    case Strip: return {kWidth + 1, 8, 1, 0, 1, 4, kWidth + 4, {}};
    case Invert: return {kWidth, 8, 1, 1, 1, 1, kWidth, {}};
    case EightToFour: return {kWidth, 8, 1, 0, 1, 1, kWidth, {{0x783B, 1}}};
    case Mirror1: return {kWidth, 1, 1, 0, 1, 1, kWidth / 8, {{0x783F, 1}}};
    case Mirror8: return {kWidth, 8, 1, 0, 1, 1, kWidth, {{0x783F, 1}}};
    case Mirror24: return {kWidth, 8, 3, 2, 1, 1, 3 * kWidth, {{0x783F, 1}}};
    case Palette: return {kWidth, 8, 3, 2, 1, 1, 3 * kWidth, {{0x103F, 2}}};
    default: return {kWidth, 8, 1, 0, 1, 1, kWidth, {}};
  }
}

std::vector<uint8_t> PageBytes(size_t size) {
  std::vector<uint8_t> page(size);
  kmbench::FillNoise(page.data(), size);
  return page;
}

using kmbench::ThreadSeconds;

double MemcpySeconds(const std::vector<uint8_t>& page) { return kmbench::MemcpySeconds(page.data(), page.size()); }

void Label(benchmark::State& state, StageKind kind, const std::vector<uint8_t>& page) {
  state.SetLabel(kNames[kind]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
  const double memcpy = MemcpySeconds(page);
  state.counters["memcpy"] = memcpy;
  state.counters["x_memcpy"] =
      benchmark::Counter(memcpy, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Puts one page into the queue as the scan thread does: window start, format tags, 64 KB blocks,
// window done, scan done.
void PutPage(SDKWriteDataQueueC& q, const Format& f, const std::vector<uint8_t>& page) {
  q.PutBuffer(new SDKMsgWindowStartC(1));
  const std::pair<uint16_t, int32_t> tags[] = {{277, f.samples}, {258, f.bits}, {259, 1},         {262, f.photometric},
                                               {284, f.planar},  {256, f.width}, {257, kHeight}, {0xA05F, f.alignment}};
  for (const auto& [tag, value] : tags) q.PutBuffer(new SDKMsgTagLongC(tag, value));
  for (const auto& [tag, value] : f.controls) q.PutBuffer(new SDKMsgTagLongC(tag, value));
  for (size_t at = 0; at < page.size(); at += kBlock) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kBlock, page.size() - at));
    SDKMsgDataBaseC* msg = SDKNewDataMessage(n);
    std::memcpy(msg->GetPtr(), page.data() + at, n);
    q.PutBuffer(msg);
  }
  q.PutBuffer(new SDKMsgWindowDoneC);
  q.PutBuffer(new SDKMsgScanDoneC);
}

void BM_Stage(benchmark::State& state) {
  const auto kind = static_cast<StageKind>(state.range(0));
  const Format f = FormatOf(kind);
  const std::vector<uint8_t> page = PageBytes(static_cast<size_t>(f.lineBytes) * kHeight);
  SDKWriteDataQueueC q;
  q.SetMaxPagesAhead(1000);
  q.SetMaxBytes(0xFFFFFFFFu);
  for (auto _ : state) {
    state.PauseTiming();
    PutPage(q, f, page);
    state.ResumeTiming();
    for (;;) {
      SDKMsgC* msg = q.GetBuffer(0, nullptr, 0);
      const bool end = msg->GetType() == SDK_MSG_SCAN_DONE;
      delete msg;
      if (end) break;
    }
    q.FinishedWindow();
  }
  Label(state, kind, page);
}
BENCHMARK(BM_Stage)->DenseRange(0, kKinds - 1)->Unit(benchmark::kMillisecond);

// ---- The same work as plain byte loops ----

// GCC keeps these loops scalar; Clang has no such switch for a function (the bench preset builds
// with GCC), and its build may vectorise them.
#if defined(__clang__)
#define KM_SCALAR
#else
#define KM_SCALAR __attribute__((optimize("no-tree-vectorize")))
#endif

KM_SCALAR void ScalarPage(StageKind kind, const Format& f, const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
  const uint32_t w = static_cast<uint32_t>(kWidth);
  for (uint32_t y = 0; y < static_cast<uint32_t>(kHeight); ++y) {
    const uint8_t* s = in.data() + static_cast<size_t>(y) * f.lineBytes;
    uint8_t* d = out.data() + static_cast<size_t>(y) * f.lineBytes;
    switch (kind) {
      case PlaneJoin:
        for (uint32_t i = 0; i < w; ++i)
          for (uint32_t p = 0; p < 3; ++p) d[3 * i + p] = s[p * w + i];
        break;
      case Strip:
        for (uint32_t i = 0; i < w + 1; ++i) d[i] = s[i];
        break;
      case Invert:
        for (uint32_t i = 0; i < w; ++i) d[i] = static_cast<uint8_t>(~s[i]);
        break;
      case EightToFour:
        for (uint32_t i = 0; i < w / 2; ++i) d[i] = static_cast<uint8_t>((s[2 * i] & 0xF0) | (s[2 * i + 1] >> 4));
        break;
      case Mirror1:
        for (uint32_t i = 0; i < f.lineBytes; ++i) {
          uint8_t v = s[f.lineBytes - 1 - i], r = 0;
          for (int b = 0; b < 8; ++b) r = static_cast<uint8_t>(r | (((v >> b) & 1) << (7 - b)));
          d[i] = r;
        }
        break;
      case Mirror8:
        for (uint32_t i = 0; i < w; ++i) d[i] = s[w - 1 - i];
        break;
      case Mirror24:
        for (uint32_t i = 0; i < w; ++i)
          for (uint32_t c = 0; c < 3; ++c) d[3 * i + c] = s[3 * (w - 1 - i) + c];
        break;
      case Palette:
        for (uint32_t i = 0; i < w; ++i)
          d[i] = static_cast<uint8_t>(36 * ((s[3 * i] * 6) >> 8) + 6 * ((s[3 * i + 1] * 6) >> 8) + ((s[3 * i + 2] * 6) >> 8));
        break;
      default:
        for (uint32_t i = 0; i < f.lineBytes; ++i) d[i] = s[i];
        break;
    }
  }
}

void BM_Scalar(benchmark::State& state) {
  const auto kind = static_cast<StageKind>(state.range(0));
  const Format f = FormatOf(kind);
  const std::vector<uint8_t> page = PageBytes(static_cast<size_t>(f.lineBytes) * kHeight);
  std::vector<uint8_t> out(page.size() + 16);
  for (auto _ : state) {
    ScalarPage(kind, f, page, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Label(state, kind, page);
}
BENCHMARK(BM_Scalar)->DenseRange(0, kKinds - 1)->Unit(benchmark::kMillisecond);

// One memcpy of the page, the yardstick.
void BM_Memcpy(benchmark::State& state) {
  const auto kind = static_cast<StageKind>(state.range(0));
  const std::vector<uint8_t> page = PageBytes(static_cast<size_t>(FormatOf(kind).lineBytes) * kHeight);
  std::vector<uint8_t> to(page.size(), 1);
  for (auto _ : state) {
    std::memcpy(to.data(), page.data(), to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  Label(state, kind, page);
}
BENCHMARK(BM_Memcpy)->DenseRange(0, kKinds - 1)->Unit(benchmark::kMillisecond);

}  // namespace

// The kit's entry point makes the model's driver; no driver is opened here.
class SDKDriverBaseC;
SDKDriverBaseC* CreateDriver() { throw ZON_ERR_NODEVICE; }

BENCHMARK_MAIN();
