// JPEG pages, images from data messages and punch-hole removal on an A4 page at 300 dpi
// (2480 x 3508 pixels), through the driver's code and the maker's libraries as built (installed
// into a root of the bench's own):
// - BM_JpegRoundTrip/spp/way: a page's stream decoded and coded again by the page codec
//   (CFltJpegPage: "RuvJpgDC.dll" with the JPEG page chain, every step having nothing to do;
//   way 0) beside libjpeg-turbo alone decoding the same stream and coding its lines at the same
//   quality (way 1); grey (spp 1) and colour (spp 3).
// - BM_ImageFromMsgData: CreateImageFromMsgData on the page's grey lines in blocks of 1 MiB, as
//   the filter thread takes them, each block copied into an image with a 4-byte line stride.
// - BM_DeleteHole2: "ImgDeleteHole2" (CImgDeleteHole::Filter) cleaning a 1-bit page with two
//   punch holes and text-like noise into a second page.
// Every row carries the CPU time of one memcpy of its page ("memcpy", seconds: the decoded page
// for the round trip) and its own time as a multiple of it ("x_memcpy").
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchPage.h"
#include "BenchRoot.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/imaging/BinaryWrappers.h"
#include "driver/imaging/JpegCodec.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/filter/FilterMessages.h"

namespace {

constexpr int32_t kJpegWidth = 2480, kJpegHeight = 3508;
constexpr int kJpegQuality = 80;

struct JpegBenchSetup {
  kmbench::MakerLibraryRoot root{KM_BENCH_MODULE_DIR, {"ruvjpgdc.so", "ImgWork.so"}};
  std::unique_ptr<PelmoDriverC> driver = std::make_unique<PelmoDriverC>();
};

// Made and destroyed by main, before the library's own objects go at exit.
JpegBenchSetup* g_pJpegSetup = nullptr;

void SetJpegCounters(benchmark::State& state, const std::string& label, const BYTE* page, size_t bytes) {
  state.SetLabel(label);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  const double memcpy = kmbench::MemcpySeconds(page, bytes);
  state.counters["memcpy"] = memcpy;
  state.counters["x_memcpy"] =
      benchmark::Counter(memcpy, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A page that codes like a scanned one: paper with soft shading and sparse dark strokes.
std::vector<BYTE> ScannedLines(int spp) {
  std::vector<BYTE> page(static_cast<size_t>(kJpegWidth) * kJpegHeight * static_cast<size_t>(spp));
  kmbench::FillNoise(page.data(), page.size());
  for (int32_t y = 0; y < kJpegHeight; ++y) {
    BYTE* row = page.data() + static_cast<size_t>(y) * kJpegWidth * static_cast<size_t>(spp);
    for (int32_t i = 0; i < kJpegWidth * spp; ++i) {
      const bool stroke = (y / 12) % 4 == 0 && row[i] < 24;
      row[i] = stroke ? static_cast<BYTE>(30 + row[i]) : static_cast<BYTE>(215 + (i / spp + y) % 32 + (row[i] & 3));
    }
  }
  return page;
}

struct JpegBenchError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void JpegBenchFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegBenchError*>(cinfo->err)->jump, 1); }

// libjpeg-turbo coding the lines (8-bit grey or RGB); empty on failure.
std::vector<BYTE> EncodeLines(const BYTE* lines, int spp) {
  jpeg_compress_struct cinfo;
  JpegBenchError err;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegBenchFail;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = kJpegWidth;
  cinfo.image_height = kJpegHeight;
  cinfo.input_components = spp;
  cinfo.in_color_space = spp == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, kJpegQuality, TRUE);
  cinfo.density_unit = 1;
  cinfo.X_density = cinfo.Y_density = 300;
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(kJpegWidth) * static_cast<size_t>(spp);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<BYTE*>(lines + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<BYTE> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// libjpeg-turbo decoding the stream into lines; false on failure.
bool DecodeLines(const std::vector<BYTE>& stream, std::vector<BYTE>& lines) {
  jpeg_decompress_struct cinfo;
  JpegBenchError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegBenchFail;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  const size_t stride = static_cast<size_t>(cinfo.output_width) * static_cast<size_t>(cinfo.output_components);
  lines.resize(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = lines.data() + cinfo.output_scanline * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// The filter record of an A4 JPEG page at 300 dpi with no page work switched on.
void JpegPageParams(CFilterParams& params, int spp) {
  params.lWidth = params.lAddScaleWidth = params.lTransferSync = kJpegWidth;
  params.lLength = params.lAddScaleLength = kJpegHeight;
  params.lBps = params.lTrueBps = 8;
  params.lSpp = params.lTrueSpp = spp;
  params.lPlanar = 1;
  params.lCompression = 6;
  params.lJpegMode = 0;
  params.ratXRes = params.ratYRes = {300, 1};
  params.ratImageWidthPercentage = params.ratImageLengthPercentage = {1, 1};
  params.dwScannerState = km::driver::state::kGammaStepOff | km::driver::state::kEdgeOff | km::driver::state::kFrontSide;
}

// Args: samples per pixel; 0 the page codec, 1 libjpeg-turbo alone.
void BM_JpegRoundTrip(benchmark::State& state) {
  const int spp = static_cast<int>(state.range(0));
  const bool bAlone = state.range(1) == 1;
  const std::vector<BYTE> lines = ScannedLines(spp);
  const std::vector<BYTE> stream = EncodeLines(lines.data(), spp);
  if (stream.empty()) {
    state.SkipWithError("the page could not be coded");
    return;
  }
  SDKDriverC& d = *g_pJpegSetup->driver;
  CFilterParams params;
  JpegPageParams(params, spp);
  size_t coded = 0;
  if (bAlone) {
    std::vector<BYTE> decoded;
    for (auto _ : state) {
      if (!DecodeLines(stream, decoded)) {
        state.SkipWithError("libjpeg-turbo could not decode the page");
        return;
      }
      const std::vector<BYTE> out = EncodeLines(decoded.data(), spp);
      coded = out.size();
      benchmark::DoNotOptimize(out.data());
    }
  } else {
    d.BeginFilterProcess(&params);
    for (auto _ : state) {
      CFltJpegPage page;
      page.m_pDriver = &d;
      page.m_pFilterParams = &params;
      try {
        page.PutData(stream.data(), static_cast<int32_t>(stream.size()));
      } catch (int32_t code) {
        state.SkipWithError(("the page codec failed: " + std::to_string(code)).c_str());
        break;
      }
      coded = page.Output().GetSize();
      benchmark::DoNotOptimize(coded);
    }
    d.EndFilterProcess();
  }
  state.counters["coded_bytes"] = static_cast<double>(coded);
  const std::string label = std::string(bAlone ? "libjpeg-turbo alone" : "CFltJpegPage") + (spp == 3 ? ", colour" : ", grey");
  SetJpegCounters(state, label, lines.data(), lines.size());
}
BENCHMARK(BM_JpegRoundTrip)->ArgsProduct({{1, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_ImageFromMsgData(benchmark::State& state) {
  constexpr uint32_t kBlock = 1u << 20;
  const std::vector<BYTE> lines = ScannedLines(1);
  SDKDriverC& d = *g_pJpegSetup->driver;
  CFilterParams params;
  JpegPageParams(params, 1);
  params.lCompression = 1;
  // Whole lines of the page in 1 MiB messages, made once.
  const uint32_t dwLines = kBlock / static_cast<uint32_t>(kJpegWidth);
  std::vector<std::unique_ptr<SDKMsgDataBaseC>> blocks;
  for (size_t at = 0; at < lines.size();) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(dwLines * static_cast<size_t>(kJpegWidth), lines.size() - at));
    blocks.emplace_back(CreateSDKMsgDataC(n));
    std::memcpy(blocks.back()->GetPtr(), lines.data() + at, n);
    blocks.back()->SetSize(n);
    at += n;
  }
  for (auto _ : state) {
    for (auto& block : blocks) {
      std::unique_ptr<CImageInfo> image(d.CreateImageFromMsgData(block.get(), &params));
      benchmark::DoNotOptimize(image->Buffer());
    }
  }
  SetJpegCounters(state, "CreateImageFromMsgData, 1 MiB blocks, grey", lines.data(), lines.size());
}
BENCHMARK(BM_ImageFromMsgData)->Unit(benchmark::kMillisecond);

// A 1-bit page (black as set bits) with sparse noise and two punch holes 80 mm apart, 6 mm
// across, 12 mm from the left edge.
std::unique_ptr<CImageInfo> HoledBitPage() {
  auto page = std::make_unique<CImageInfo>(kJpegWidth, kJpegHeight, 1, 1, PLANE_ORDER);
  BYTE* p = page->Buffer();
  kmbench::FillNoise(p, page->BufferSize());
  for (DWORD i = 0; i < page->BufferSize(); ++i) p[i] = static_cast<BYTE>(p[i] & (p[i] >> 3) & 0x91);
  const int32_t r = 300 * 3 * 10 / 254, cx = 300 * 12 * 10 / 254;
  const LONG sync = page->Sync();
  for (int32_t cy : {kJpegHeight / 2 - 300 * 40 * 10 / 254, kJpegHeight / 2 + 300 * 40 * 10 / 254})
    for (int32_t y = cy - r; y <= cy + r; ++y)
      for (int32_t x = cx - r; x <= cx + r; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
          p[static_cast<size_t>(y) * static_cast<size_t>(sync) + static_cast<size_t>(x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
  page->SetResolution(300, 300);
  page->MarkInverted(true);
  return page;
}

void BM_DeleteHole2(benchmark::State& state) {
  auto source = HoledBitPage();
  CImageInfo cleaned(kJpegWidth, kJpegHeight, 1, 1, PLANE_ORDER);
  cleaned.SetResolution(300, 300);
  CImgDeleteHole deleteHole;
  for (auto _ : state) {
    if (deleteHole.Filter(cleaned, *source) != 0) {
      state.SkipWithError("ImgDeleteHole2 failed");
      break;
    }
    benchmark::DoNotOptimize(cleaned.Buffer());
  }
  SetJpegCounters(state, "ImgDeleteHole2, 1 bit", source->Buffer(), source->BufferSize());
}
BENCHMARK(BM_DeleteHole2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  g_pJpegSetup = new JpegBenchSetup;
  benchmark::RunSpecifiedBenchmarks();
  delete g_pJpegSetup;
  g_pJpegSetup = nullptr;
  benchmark::Shutdown();
  return 0;
}
