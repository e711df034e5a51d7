// The model's filter thread's pixel work on an A4 page at 300 dpi (2480 x 3508 pixels): the data
// messages SendImageData builds for the host (8-bit grey inverted while copied; 24-bit colour in
// plane order interleaved into pixels, whole lines per message) and CarryOverLines, which moves
// the lines below the upper offset to the top of a block.
//
// Each kernel runs beside a plain scalar loop of the same work (vectorisation switched off) and
// every row carries the CPU time of one memcpy of the same page ("memcpy", seconds) and its own
// time per iteration as a multiple of it ("x_memcpy").
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchPage.h"
#include "classlib/ByteUtils.h"
#include "classlib/ImageInfo.h"
#include "classlib/PlaneLines.h"
#include "driver/filter/FilterMessages.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/FilterThread.h"

namespace {

constexpr LONG kWidth = 2480, kHeight = 3508;

std::unique_ptr<CImageInfo> Page(LONG spp) {
  auto page = std::make_unique<CImageInfo>(kWidth, kWidth, kHeight, 8, spp, PLANE_ORDER);
  kmbench::FillNoise(page->Buffer(), page->BufferSize());
  return page;
}

using kmbench::ThreadSeconds;

double MemcpySeconds(const CImageInfo& page) { return kmbench::MemcpySeconds(page.Buffer(), page.BufferSize()); }

void SetLabel(benchmark::State& state, const char* label, const CImageInfo& page) {
  state.SetLabel(label);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * page.BufferSize());
  const double memcpy = MemcpySeconds(page);
  state.counters["memcpy"] = memcpy;
  state.counters["x_memcpy"] = benchmark::Counter(
      memcpy, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

KM_SCALAR_FN void ScalarInvert(uint8_t* dst, const uint8_t* src, size_t n) {
  KM_SCALAR_LOOP
  for (size_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
}

KM_SCALAR_FN void ScalarInterleave(uint8_t* dst, const uint8_t* src, int32_t width, int32_t sync, int32_t lines) {
  for (int32_t y = 0; y < lines; ++y) {
    const uint8_t* line = src + static_cast<size_t>(y) * 3 * sync;
    KM_SCALAR_LOOP
    for (int32_t x = 0; x < width; ++x) {
      *dst++ = line[x];
      *dst++ = line[sync + x];
      *dst++ = line[2 * sync + x];
    }
  }
}

KM_SCALAR_FN void ScalarMoveDown(uint8_t* buffer, size_t from, size_t count) {
  KM_SCALAR_LOOP
  for (size_t i = 0; i < count; ++i) buffer[i] = buffer[from + i];
}

// The grey page as SendImageData hands it over: 1,048,576-byte messages, each inverted while
// copied (arg 1) or by the scalar loop (arg 0).
void BM_SendGreyInverted(benchmark::State& state) {
  auto page = Page(1);
  const bool vector = state.range(0) != 0;
  for (auto _ : state) {
    for (uint32_t done = 0; done < page->BufferSize();) {
      const uint32_t bytes = std::min(km::driver::kFilterSendBytes, page->BufferSize() - done);
      std::unique_ptr<SDKMsgDataBaseC> msg(CreateSDKMsgDataC(bytes));
      if (vector) {
        CopyInvertedBytes(msg->GetPtr(), page->Buffer() + done, bytes);
      } else {
        ScalarInvert(msg->GetPtr(), page->Buffer() + done, bytes);
      }
      benchmark::DoNotOptimize(msg->GetPtr());
      done += bytes;
    }
  }
  SetLabel(state, vector ? "grey inverted" : "grey inverted, scalar loop", *page);
}
BENCHMARK(BM_SendGreyInverted)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The colour page in plane order as SendImageData hands it over: whole pixel lines per message.
void BM_SendColourPlanesToPixels(benchmark::State& state) {
  auto page = Page(3);
  const bool vector = state.range(0) != 0;
  const uint32_t lineOut = kWidth * 3;
  const int32_t perMessage = static_cast<int32_t>(km::driver::kFilterSendBytes / lineOut);
  for (auto _ : state) {
    for (int32_t y = 0; y < kHeight; y += perMessage) {
      const int32_t lines = std::min(perMessage, kHeight - y);
      std::unique_ptr<SDKMsgDataBaseC> msg(CreateSDKMsgDataC(lineOut * static_cast<uint32_t>(lines)));
      const uint8_t* src = page->Buffer() + static_cast<size_t>(y) * page->BytesPerLine();
      if (vector) {
        PlaneLinesToPixels(msg->GetPtr(), src, kWidth, kWidth, lines, 1);
      } else {
        ScalarInterleave(msg->GetPtr(), src, kWidth, kWidth, lines);
      }
      benchmark::DoNotOptimize(msg->GetPtr());
    }
  }
  SetLabel(state, vector ? "24-bit planes to pixels" : "24-bit planes to pixels, scalar loop", *page);
}
BENCHMARK(BM_SendColourPlanesToPixels)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// CarryOverLines on the page as one block with an upper offset of 100 lines: the lines below it
// move to the top.
void BM_CarryOverLines(benchmark::State& state) {
  auto page = Page(1);
  const bool vector = state.range(0) != 0;
  CFilterParams params;
  params.lUpperOffset = 100;
  params.lCarryLines = kHeight;
  const size_t line = static_cast<size_t>(page->BytesPerLine());
  for (auto _ : state) {
    state.PauseTiming();
    page->SetHeight(kHeight);
    state.ResumeTiming();
    if (vector) {
      params.CarryOverLines(*page);
    } else {
      ScalarMoveDown(page->Buffer(), 100 * line, (kHeight - 100) * line);
      page->SetHeight(kHeight - 100);
    }
    benchmark::DoNotOptimize(page->Buffer());
  }
  page->SetHeight(kHeight);
  SetLabel(state, vector ? "CarryOverLines" : "CarryOverLines, scalar loop", *page);
}
BENCHMARK(BM_CarryOverLines)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
