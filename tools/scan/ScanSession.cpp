#include "scan/ScanSession.h"

#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <vector>

#include "kit/base/ZonCodes.h"
#include "runtime/hostobjects.h"
#include "scan/DriverHost.h"

namespace km::tools {
namespace {

using km::runtime::HostObjectKind;

constexpr uint16_t kImageWidth = 0x100;
constexpr uint16_t kImageLength = 0x101;
constexpr uint16_t kBitsPerSample = 0x102;
constexpr uint16_t kCompression = 0x103;
constexpr uint16_t kPhotometric = 0x106;
constexpr uint16_t kFillOrder = 0x10A;
constexpr uint16_t kSamplesPerPixel = 0x115;
constexpr uint16_t kXResolution = 0x11A;
constexpr uint16_t kYResolution = 0x11B;
// The driver's LastPageSide: sent with each page side as it ends, 0 for the front, 1 for the back.
constexpr uint16_t kLastPageSide = 0x6FF;

// The largest block one ZON_DRV_DATA takes: its count has 16 bits.
constexpr uint16_t kBlockSize = 0xFFFF;

int64_t LongTag(const PageTags& tags, uint16_t id, int64_t fallback) {
  const auto it = tags.find(id);
  if (it == tags.end()) return fallback;
  return std::strtoll(it->second.c_str(), nullptr, 10);
}

double RationalTag(const PageTags& tags, uint16_t id) {
  const auto it = tags.find(id);
  if (it == tags.end()) return 0.0;
  char* end = nullptr;
  const double n = std::strtod(it->second.c_str(), &end);
  if (end && *end == '/') {
    const double d = std::strtod(end + 1, nullptr);
    return d != 0 ? n / d : 0.0;
  }
  return n;
}

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }

// Plain data only between setjmp and the last libjpeg call.
bool DecodeJpegInto(const uint8_t* data, size_t size, uint8_t*& pixels, uint32_t& width, uint32_t& height,
                    uint16_t& samples) {
  jpeg_decompress_struct info{};
  JpegFailure failure{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = JpegError;
  pixels = nullptr;
  if (setjmp(failure.jump)) {
    std::free(pixels);
    pixels = nullptr;
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  width = info.output_width;
  height = info.output_height;
  samples = static_cast<uint16_t>(info.output_components);
  const size_t stride = static_cast<size_t>(width) * samples;
  pixels = static_cast<uint8_t*>(std::malloc(stride * height + 1));
  if (!pixels) std::longjmp(failure.jump, 1);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

uint8_t Reversed(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// The bytes an uncompressed page's tags promise, to size its buffer before its blocks arrive
// (growing block by block copies and faults the page in again at every doubling); 0 when the tags
// do not tell, and at most 256 MiB whatever they say, so a wrong length costs no more than that.
size_t PromisedPageBytes(const PageTags& tags) {
  constexpr int64_t kMostReserved = int64_t{256} << 20;
  const int64_t width = LongTag(tags, kImageWidth, 0);
  const int64_t samples = LongTag(tags, kSamplesPerPixel, 1);
  const int64_t bits = LongTag(tags, kBitsPerSample, 1);
  const int64_t length = LongTag(tags, kImageLength, 0);
  if (LongTag(tags, kCompression, 1) != 1 || width <= 0 || width > 0xFFFFFF || samples <= 0 || samples > 4 ||
      bits <= 0 || bits > 16 || length <= 0 || length > 0xFFFFFF)
    return 0;
  return static_cast<size_t>(std::min((width * samples * bits + 7) / 8 * length, kMostReserved));
}

}  // namespace

bool IsBackSide(const PageTags& tags) {
  if (tags.count(kLastPageSide) != 0) return LongTag(tags, kLastPageSide, 0) != 0;
  return LongTag(tags, TAG_WINDOW, 0) < 0;
}

std::string BuildPageImage(const PageTags& tags, PageBytes data, PageImage& image) {
  image = PageImage{};
  image.xDpi = RationalTag(tags, kXResolution);
  image.yDpi = RationalTag(tags, kYResolution);
  const int64_t compression = LongTag(tags, kCompression, 1);
  if (compression == 6 || compression == 7) {  // JPEG
    uint8_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    uint16_t samples = 0;
    if (!DecodeJpegInto(data.data(), data.size(), pixels, width, height, samples)) return "the page's JPEG data is damaged";
    image.width = width;
    image.height = height;
    image.samples = samples;
    image.bits = 8;
    image.rows.assign(pixels, pixels + static_cast<size_t>(width) * samples * height);
    std::free(pixels);
    return {};
  }
  if (compression != 1) return "pages compressed with scheme " + std::to_string(compression) + " are not supported";
  const int64_t width = LongTag(tags, kImageWidth, 0);
  const int64_t samples = LongTag(tags, kSamplesPerPixel, 1);
  const int64_t bits = LongTag(tags, kBitsPerSample, 1);
  if (width <= 0 || width > 0xFFFFFF || samples <= 0 || samples > 4 || bits <= 0 || bits > 16) {
    return "the page's tags give no usable format (width " + std::to_string(width) + ", " + std::to_string(samples) +
           " samples of " + std::to_string(bits) + " bits)";
  }
  image.width = static_cast<uint32_t>(width);
  image.samples = static_cast<uint16_t>(samples);
  image.bits = static_cast<uint16_t>(bits);
  const size_t stride = image.Stride();
  // The data says how many rows came; a length tag shorter than that cuts the rest.
  size_t rows = data.size() / stride;
  const int64_t length = LongTag(tags, kImageLength, 0);
  if (length > 0 && static_cast<size_t>(length) < rows) rows = static_cast<size_t>(length);
  image.height = static_cast<uint32_t>(rows);
  data.resize(rows * stride);
  const int64_t photometric = LongTag(tags, kPhotometric, image.IsBilevel() ? 0 : 1);
  image.minIsWhite = samples == 1 && photometric == 0;
  if (LongTag(tags, kFillOrder, 1) == 2 && bits < 8) {
    for (auto& b : data) b = Reversed(b);
  }
  image.rows = std::move(data);
  return {};
}

ScanSession::ScanSession(const DriverHost& host)
    : m_host(host),
      m_function(km::runtime::RegisterHostFunction(&ScanSession::ElementProc, HostObjectKind::MessageFunction)),
      m_handle(km::runtime::RegisterHostObject(this, HostObjectKind::ChainElement)) {}

ScanSession::~ScanSession() {
  // The driver forgets this element before it goes.
  if (m_host.IsOpen()) m_host.Send(ZON_DRV_SETNEXT, 0, 0);
  km::runtime::UnregisterHostObject(m_handle);
  km::runtime::UnregisterHostObject(m_function);
}

int32_t ScanSession::ElementProc(uintptr_t handle, uint32_t code, uintptr_t param1, uintptr_t param2) {
  if (handle > UINT32_MAX) return ZON_ERR_PARAM;
  auto* self = static_cast<ScanSession*>(
      km::runtime::ResolveHostObject(static_cast<uint32_t>(handle), HostObjectKind::ChainElement));
  if (!self) return ZON_ERR_PARAM;
  return self->Receive(code, param1, param2);
}

// The page's tags as the driver passes them on; everything else that reaches the end of the
// chain is answered 0. The image data is taken from the host's own buffer, not from the copy
// the driver passes on.
int32_t ScanSession::Receive(uint32_t code, uintptr_t param1, uintptr_t param2) {
  if (!m_tags) return 0;
  const auto id = static_cast<uint16_t>(param1 & 0xFFFF);
  switch (code & 0xFFFF) {
    case ZON_TAG_SET_LONG:
      (*m_tags)[id] = std::to_string(static_cast<int32_t>(static_cast<uint32_t>(param2)));
      break;
    case ZON_TAG_SET_RATIONAL:
      if (const auto* r = reinterpret_cast<const int32_t*>(param2)) {
        (*m_tags)[id] = std::to_string(r[0]) + "/" + std::to_string(r[1]);
      }
      break;
    case ZON_TAG_SET_ASCII:
      if (const auto* text = reinterpret_cast<const char*>(param2)) (*m_tags)[id] = text;
      break;
    default:
      break;
  }
  return 0;
}

int32_t ScanSession::TakePage(ScannedPage& page, std::string& step, std::string& problem, const StopCheck& stop,
                              bool& cancelled) {
  m_tags = &page.tags;
  step = "taking the page's settings";
  int32_t answer = m_host.Send(ZON_DRV_FORWARD);
  // The buffer is sized once from the page's tags, grown only when they promise nothing or less
  // than comes; each block lands in place at the page's end, and nothing is cleared first. Once
  // the promised bytes are in, the request that finds the page's end reads into a block of its
  // own, so that a page the tags measure exactly is never grown.
  const size_t promised = answer >= 0 ? PromisedPageBytes(page.tags) : 0;
  PageBytes data(promised);
  PageBytes beyond;
  size_t taken = 0;
  step = "reading the page";
  while (answer >= 0) {
    if (stop && stop()) {
      m_tags = nullptr;
      cancelled = true;
      return 0;
    }
    if (data.size() == taken && (promised == 0 || taken != promised))
      data.resize(std::max(data.size() * 2, taken + kBlockSize));
    const size_t room = data.size() - taken;
    if (room == 0 && beyond.empty()) beyond.resize(kBlockSize);
    uint8_t* into = room > 0 ? data.data() + taken : beyond.data();
    answer = m_host.Send(ZON_DRV_DATA, room > 0 ? std::min<size_t>(room, kBlockSize) : kBlockSize,
                         reinterpret_cast<uintptr_t>(into));
    const size_t got = static_cast<size_t>(std::max(answer, 0));
    if (room == 0 && got > 0) {
      data.resize(std::max(data.size() * 2, taken + got));
      std::copy_n(beyond.data(), got, data.data() + taken);
    }
    taken += got;
    if (answer == 0) break;  // nothing more: the page is complete
  }
  m_tags = nullptr;
  data.resize(taken);
  if (answer < 0 && ErrorCode(answer) != ZON_ERR_ENDZONE) return answer;
  page.bytes = static_cast<uint32_t>(data.size());
  step = "building the page";
  problem = BuildPageImage(page.tags, std::move(data), page.image);
  return problem.empty() ? 0 : ZON_ERR_SOFTWARE;
}

BatchOutcome ScanSession::Run(const PageSink& sink, int32_t maxPages, const StopCheck& stop) {
  BatchOutcome outcome;
  const std::array<uint32_t, 4> record{m_function, 0, m_handle, 0};
  auto fail = [&](int32_t answer, const std::string& step) {
    outcome.failure = answer;
    outcome.failedStep = step;
  };
  if (const int32_t answer = m_host.Send(ZON_DRV_SETNEXT, reinterpret_cast<uintptr_t>(record.data())); answer < 0) {
    fail(answer, "joining the driver's chain");
    return outcome;
  }
  if (const int32_t answer = m_host.Send(ZON_DRV_SSTACK); answer < 0) {
    fail(answer, "starting the batch");
    return outcome;
  }
  while (maxPages == 0 || outcome.pages < maxPages) {
    if (stop && stop()) {
      outcome.cancelled = true;
      break;
    }
    ScannedPage page;
    page.index = outcome.pages + 1;
    m_tags = &page.tags;  // tags the driver passes on when the page starts
    const int32_t started = m_host.Send(ZON_DRV_SPAGE);
    m_tags = nullptr;
    if (started < 0) {
      // An empty feeder ends the batch; before the first page it is the failure.
      if (ErrorCode(started) != ZON_ERR_NOPAGE || outcome.pages == 0) fail(started, "starting a page");
      break;
    }
    std::string step;
    if (const int32_t answer = TakePage(page, step, outcome.problem, stop, outcome.cancelled); answer < 0) {
      fail(answer, step);
      break;
    }
    if (outcome.cancelled) break;
    m_host.Send(ZON_DRV_EPAGE);
    page.back = IsBackSide(page.tags);
    ++outcome.pages;
    if (!sink(page)) {
      outcome.stopped = true;
      break;
    }
  }
  // Pages the driver scanned ahead of a stop are not wanted; a cancel ends the page begun too.
  if (outcome.stopped || outcome.cancelled || (maxPages != 0 && outcome.pages >= maxPages))
    m_host.Send(ZON_DRV_SCANAHEADCLEAR);
  const int32_t ended = m_host.Send(ZON_DRV_ESTACK);
  if (ended < 0 && outcome.failure == 0 && ErrorCode(ended) != ZON_ERR_NOPAGE) fail(ended, "ending the batch");
  return outcome;
}

}  // namespace km::tools
