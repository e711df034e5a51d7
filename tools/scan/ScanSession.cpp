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
#include "scan/HostTags.h"

namespace km::tools {
namespace {

using namespace km::tools::tags;

using km::runtime::HostObjectKind;

// The driver's LastPageSide: sent with each page side as it ends, 0 for the front, 1 for the back.
constexpr uint16_t kLastPageSide = 0x6FF;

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

std::string PageLayoutFromTags(const PageTags& tags, PageLayout& layout) {
  layout = PageLayout{};
  layout.xDpi = RationalTag(tags, kXResolution);
  layout.yDpi = RationalTag(tags, kYResolution);
  const int64_t compression = LongTag(tags, kCompression, 1);
  layout.compression = static_cast<int32_t>(compression);
  const int64_t width = LongTag(tags, kImageWidth, 0);
  const int64_t samples = LongTag(tags, kSamplesPerPixel, 1);
  const int64_t bits = LongTag(tags, kBitsPerSample, 1);
  const int64_t length = LongTag(tags, kImageLength, 0);
  if (compression == 6 || compression == 7) {  // JPEG: the stream tells its geometry
    layout.width = width > 0 && width <= 0xFFFFFF ? static_cast<uint32_t>(width) : 0;
    layout.height = length > 0 && length <= 0xFFFFFF ? static_cast<uint32_t>(length) : 0;
    layout.samples = samples == 3 ? 3 : 1;
    layout.bits = 8;
    return {};
  }
  if (compression != 1) return "pages compressed with scheme " + std::to_string(compression) + " are not supported";
  if (width <= 0 || width > 0xFFFFFF || samples <= 0 || samples > 4 || bits <= 0 || bits > 16) {
    return "the page's tags give no usable format (width " + std::to_string(width) + ", " + std::to_string(samples) +
           " samples of " + std::to_string(bits) + " bits)";
  }
  layout.width = static_cast<uint32_t>(width);
  layout.height = length > 0 && length <= 0xFFFFFF ? static_cast<uint32_t>(length) : 0;
  layout.samples = static_cast<uint16_t>(samples);
  layout.bits = static_cast<uint16_t>(bits);
  const bool bilevel = samples == 1 && bits == 1;
  layout.minIsWhite = samples == 1 && LongTag(tags, kPhotometric, bilevel ? 0 : 1) == 0;
  layout.reversedBits = LongTag(tags, kFillOrder, 1) == 2 && bits < 8;
  return {};
}

void ReverseBits(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) data[i] = Reversed(data[i]);
}

std::string BuildPageImage(const PageTags& tags, PageBytes data, PageImage& image) {
  image = PageImage{};
  PageLayout layout;
  if (std::string problem = PageLayoutFromTags(tags, layout); !problem.empty()) return problem;
  image.xDpi = layout.xDpi;
  image.yDpi = layout.yDpi;
  if (layout.IsJpeg()) {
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
  image.width = layout.width;
  image.samples = layout.samples;
  image.bits = layout.bits;
  const size_t stride = image.Stride();
  // The data says how many rows came; a length tag shorter than that cuts the rest.
  size_t rows = data.size() / stride;
  if (layout.height > 0 && layout.height < rows) rows = layout.height;
  image.height = static_cast<uint32_t>(rows);
  data.resize(rows * stride);
  image.minIsWhite = layout.minIsWhite;
  if (layout.reversedBits) ReverseBits(data.data(), data.size());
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
  if (!m_receiving) return 0;
  const auto id = static_cast<uint16_t>(param1 & 0xFFFF);
  switch (code & 0xFFFF) {
    case ZON_TAG_SET_LONG:
      m_tags[id] = std::to_string(static_cast<int32_t>(static_cast<uint32_t>(param2)));
      break;
    case ZON_TAG_SET_RATIONAL:
      if (const auto* r = reinterpret_cast<const int32_t*>(param2)) {
        m_tags[id] = std::to_string(r[0]) + "/" + std::to_string(r[1]);
      }
      break;
    case ZON_TAG_SET_ASCII:
      if (const auto* text = reinterpret_cast<const char*>(param2)) m_tags[id] = text;
      break;
    default:
      break;
  }
  return 0;
}

int32_t ScanSession::BeginBatch(std::string& step) {
  m_started = 0;
  m_record = {m_function, 0, m_handle, 0};
  step = "joining the driver's chain";
  if (const int32_t answer = m_host.Send(ZON_DRV_SETNEXT, reinterpret_cast<uintptr_t>(m_record.data())); answer < 0)
    return answer;
  step = "starting the batch";
  if (const int32_t answer = m_host.Send(ZON_DRV_SSTACK); answer < 0) return answer;
  return 0;
}

int32_t ScanSession::StartPage(ScannedPage& page, std::string& step) {
  page.index = ++m_started;
  m_tags.clear();
  m_bytes = 0;
  m_receiving = true;  // tags the driver passes on when the page starts, and with its data
  step = kStartingPage;
  int32_t answer = m_host.Send(ZON_DRV_SPAGE);
  if (answer >= 0) {
    step = "taking the page's settings";
    answer = m_host.Send(ZON_DRV_FORWARD);
  }
  page.tags = m_tags;
  if (answer < 0) {
    --m_started;
    m_receiving = false;
    return answer;
  }
  return 0;
}

int32_t ScanSession::ReadBlock(uint8_t* into, size_t size) {
  if (size == 0 || !into) return ZON_ERR_PARAM;
  const int32_t answer =
      m_host.Send(ZON_DRV_DATA, std::min(size, kBlockSize), reinterpret_cast<uintptr_t>(into));
  if (answer < 0) return ErrorCode(answer) == ZON_ERR_ENDZONE ? 0 : answer;
  m_bytes += static_cast<uint32_t>(answer);
  return answer;
}

void ScanSession::EndPage(ScannedPage& page) {
  m_receiving = false;
  m_host.Send(ZON_DRV_EPAGE);
  page.tags = m_tags;
  page.back = IsBackSide(page.tags);
  page.bytes = m_bytes;
}

int32_t ScanSession::EndBatch(bool clearAhead) {
  m_receiving = false;
  if (clearAhead) m_host.Send(ZON_DRV_SCANAHEADCLEAR);
  const int32_t ended = m_host.Send(ZON_DRV_ESTACK);
  return ended < 0 && ErrorCode(ended) != ZON_ERR_NOPAGE ? ended : 0;
}

int32_t ScanSession::TakePage(ScannedPage& page, std::string& step, std::string& problem, const StopCheck& stop,
                              bool& cancelled) {
  // The buffer is sized once from the page's tags, grown only when they promise nothing or less
  // than comes; each block lands in place at the page's end, and nothing is cleared first. Once
  // the promised bytes are in, the request that finds the page's end reads into a block of its
  // own, so that a page the tags measure exactly is never grown.
  const size_t promised = PromisedPageBytes(page.tags);
  PageBytes data(promised);
  PageBytes beyond;
  size_t taken = 0;
  step = "reading the page";
  for (;;) {
    if (stop && stop()) {
      m_receiving = false;
      cancelled = true;
      return 0;
    }
    if (data.size() == taken && (promised == 0 || taken != promised))
      data.resize(std::max(data.size() * 2, taken + kBlockSize));
    const size_t room = data.size() - taken;
    if (room == 0 && beyond.empty()) beyond.resize(kBlockSize);
    const int32_t answer = room > 0 ? ReadBlock(data.data() + taken, room) : ReadBlock(beyond.data(), kBlockSize);
    if (answer < 0) {
      m_receiving = false;
      return answer;
    }
    if (answer == 0) break;  // nothing more: the page is complete
    const size_t got = static_cast<size_t>(answer);
    if (room == 0) {
      data.resize(std::max(data.size() * 2, taken + got));
      std::copy_n(beyond.data(), got, data.data() + taken);
    }
    taken += got;
  }
  data.resize(taken);
  // The tags that came with the page's end count as much as those of its start.
  m_receiving = false;
  page.tags = m_tags;
  step = "building the page";
  problem = BuildPageImage(page.tags, std::move(data), page.image);
  return problem.empty() ? 0 : ZON_ERR_SOFTWARE;
}

BatchOutcome ScanSession::Run(const PageSink& sink, int32_t maxPages, const StopCheck& stop) {
  BatchOutcome outcome;
  auto fail = [&](int32_t answer, const std::string& step) {
    outcome.failure = answer;
    outcome.failedStep = step;
  };
  std::string step;
  if (const int32_t answer = BeginBatch(step); answer < 0) {
    fail(answer, step);
    return outcome;
  }
  while (maxPages == 0 || outcome.pages < maxPages) {
    if (stop && stop()) {
      outcome.cancelled = true;
      break;
    }
    ScannedPage page;
    if (const int32_t started = StartPage(page, step); started < 0) {
      // An empty feeder ends the batch; before the first page it is the failure.
      if (ErrorCode(started) != ZON_ERR_NOPAGE || step != kStartingPage || outcome.pages == 0) fail(started, step);
      break;
    }
    if (const int32_t answer = TakePage(page, step, outcome.problem, stop, outcome.cancelled); answer < 0) {
      fail(answer, step);
      break;
    }
    if (outcome.cancelled) break;
    EndPage(page);
    ++outcome.pages;
    if (!sink(page)) {
      outcome.stopped = true;
      break;
    }
  }
  // Pages the driver scanned ahead of a stop are not wanted; a cancel ends the page begun too.
  const bool clearAhead = outcome.stopped || outcome.cancelled || (maxPages != 0 && outcome.pages >= maxPages);
  if (const int32_t ended = EndBatch(clearAhead); ended < 0 && outcome.failure == 0) fail(ended, "ending the batch");
  return outcome;
}

}  // namespace km::tools
