/*
 * Runs one open scanner as a state machine over the driver's session. Start opens a batch when
 * none is running and moves to the next page, Read hands out its bytes until the page ends, and
 * the following Start goes on in the same batch until the feeder is empty. A cancel only raises a
 * flag, which Start and Read take up at their next check, so the driver is called from those
 * methods and not from the cancel. Failures end the batch and come back as SANE statuses.
 */
#include "sane/SaneDevice.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "kit/base/ZonCodes.h"
#include "sane/SaneLog.h"
#include "scan/DriverHost.h"

namespace km::sane {

using km::tools::ErrorCode;

namespace {

// A line is rounded up to whole bytes: 2551 one-bit pixels give (2551 + 7) / 8 = 319. The product
// is made in 64 bits so that a wide colour line cannot overflow. A height of 0 means unknown,
// which SANE writes as -1.
void FillParameters(SANE_Parameters& p, uint32_t width, uint32_t height, uint16_t samples, uint16_t bits) {
  p.format = samples == 3 ? SANE_FRAME_RGB : SANE_FRAME_GRAY;
  p.last_frame = SANE_TRUE;
  p.depth = bits;
  p.pixels_per_line = static_cast<SANE_Int>(width);
  p.bytes_per_line = static_cast<SANE_Int>((static_cast<uint64_t>(width) * samples * bits + 7) / 8);
  p.lines = height > 0 ? static_cast<SANE_Int>(height) : -1;
}

}  // namespace

// For failing answers only, as its callers test for a negative one first; any code without a
// closer SANE status becomes an I/O error.
SANE_Status StatusOf(int32_t answer) {
  switch (ErrorCode(answer)) {
    case ZON_ERR_PAPERJAM: return SANE_STATUS_JAMMED;
    case ZON_ERR_COVEROPEN: return SANE_STATUS_COVER_OPEN;
    case ZON_ERR_NOPAGE: return SANE_STATUS_NO_DOCS;
    case ZON_ERR_DEVICEBUSY:
    case ZON_ERR_DRIVERBUSY: return SANE_STATUS_DEVICE_BUSY;
    case ZON_ERR_CANCEL: return SANE_STATUS_CANCELLED;
    case ZON_ERR_NOMEM: return SANE_STATUS_NO_MEM;
    default: return SANE_STATUS_IO_ERROR;
  }
}

Device::Device(const km::tools::DriverHost& host, km::tools::ScanSession& session)
    : m_host(host), m_session(session), m_options(host) {}

// The batch ends before the pipe is closed, because EndBatch still drains the pipe.
Device::~Device() {
  if (m_state != State::Idle) EndBatch(true);
  for (int fd : m_pipe) {
    if (fd >= 0) close(fd);
  }
}

SANE_Status Device::Parameters(SANE_Parameters& p) const {
  if (m_state == State::InPage || m_state == State::PageEnded) {
    FillParameters(p, m_layout.width, m_layout.height, m_layout.samples, m_layout.bits);
    return SANE_STATUS_GOOD;
  }
  // Before the page: the page the settings make.
  const km::tools::PageLayout page = m_options.PageEstimate();
  FillParameters(p, page.width, page.height, page.samples, page.bits);
  return SANE_STATUS_GOOD;
}

// The flag is true where pages are given up, as after a cancel, and false where the driver failed
// or ran out of paper. The state turns Idle even if the session reports a failure, so the next
// Start begins a new batch.
void Device::EndBatch(bool clearAhead) {
  if (m_state == State::Idle) return;
  if (const int32_t answer = m_session.EndBatch(clearAhead); answer < 0)
    Debug(1, "ending the batch failed: " + m_host.Describe(answer));
  m_state = State::Idle;
  Readable(false);
}

SANE_Status Device::Failed(int32_t answer, const std::string& step) {
  Debug(1, step + " failed: " + m_host.Describe(answer));
  EndBatch(false);
  return StatusOf(answer);
}

SANE_Status Device::Start() {
  // A cancel before this start ended the batch it came in.
  if (m_cancel.exchange(false)) EndBatch(true);
  if (m_state == State::InPage) {
    Debug(1, "a page begins before the last one was read whole: the batch is cancelled");
    EndBatch(true);
  }
  std::string step;
  // After a finished page the state is PageEnded, not Idle, so this is skipped and the running
  // batch supplies the next page.
  if (m_state == State::Idle) {
    m_options.KeepUncompressed();
    if (const int32_t answer = m_session.BeginBatch(step); answer < 0) {
      Debug(1, step + " failed: " + m_host.Describe(answer));
      // Goes to the session directly: the state is still Idle, so this class's own EndBatch would
      // return without doing anything.
      m_session.EndBatch(false);
      return StatusOf(answer);
    }
    m_state = State::InBatch;
    Debug(2, "the batch begins");
  }
  m_page = km::tools::ScannedPage{};
  if (const int32_t answer = m_session.StartPage(m_page, step); answer < 0) {
    if (ErrorCode(answer) == ZON_ERR_NOPAGE) {
      Debug(2, "the feeder is empty");
      EndBatch(false);
      return SANE_STATUS_NO_DOCS;
    }
    return Failed(answer, step);
  }
  // Catches a cancel that came in while the driver was starting the page.
  if (m_cancel.exchange(false)) {
    EndBatch(true);
    return SANE_STATUS_CANCELLED;
  }
  if (const std::string problem = km::tools::PageLayoutFromTags(m_page.tags, m_layout); !problem.empty()) {
    Debug(1, "page " + std::to_string(m_page.index) + ": " + problem);
    EndBatch(true);
    return SANE_STATUS_IO_ERROR;
  }
  if (m_layout.IsJpeg() || (m_layout.bits != 1 && m_layout.bits != 8 && m_layout.bits != 16)) {
    Debug(1, "page " + std::to_string(m_page.index) + ": the driver sends a form SANE's frames do not carry");
    EndBatch(true);
    return SANE_STATUS_IO_ERROR;
  }
  m_conversion =
      RowConversion(m_layout.width, m_layout.samples, m_layout.bits, m_layout.minIsWhite, m_layout.reversedBits);
  // A page of unknown height promises 0 bytes, which Read takes as no limit.
  m_promised = static_cast<uint64_t>(m_layout.Stride()) * m_layout.height;
  m_delivered = 0;
  m_state = State::InPage;
  Readable(true);
  Debug(2, "page " + std::to_string(m_page.index) + ": " + std::to_string(m_layout.width) + " x " +
               (m_layout.height ? std::to_string(m_layout.height) : std::string("?")) + ", " +
               std::to_string(m_layout.samples) + " x " + std::to_string(m_layout.bits) + " bits");
  return SANE_STATUS_GOOD;
}

SANE_Status Device::Read(SANE_Byte* data, SANE_Int most, SANE_Int& length) {
  length = 0;
  if (m_cancel.exchange(false)) {
    Debug(2, "the batch is cancelled");
    EndBatch(true);
    return SANE_STATUS_CANCELLED;
  }
  if (m_state == State::PageEnded) return SANE_STATUS_EOF;
  if (m_state != State::InPage || !data || most <= 0) return SANE_STATUS_INVAL;
  for (;;) {
    // Bytes past those the page's tags promise are read, and dropped: the frontend was told the
    // page's size.
    const uint64_t left = m_promised ? m_promised - std::min(m_delivered, m_promised) : UINT64_MAX;
    std::array<uint8_t, 4096> past;
    // With 1000 bytes promised and 900 delivered, a request for 4096 is cut to 100. From then on
    // nothing is left, and the loop reads into the scratch buffer until the driver reports the end
    // of the page.
    const bool dropping = left == 0;
    uint8_t* into = dropping ? past.data() : data;
    const size_t size =
        dropping ? past.size() : static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(most), left));
    const int32_t got = m_session.ReadBlock(into, size);
    if (got < 0) return Failed(got, "reading page " + std::to_string(m_page.index));
    // Zero bytes mark the end of the page. The first EOF is returned here, and later calls get it
    // from the PageEnded state.
    if (got == 0) {
      m_session.EndPage(m_page);
      if (m_delivered < m_promised)
        Debug(1, "page " + std::to_string(m_page.index) + " ends " + std::to_string(m_promised - m_delivered) +
                     " bytes short of its size");
      Debug(2, "page " + std::to_string(m_page.index) + " (" + (m_page.back ? "back" : "front") + ") ends");
      m_state = State::PageEnded;
      Readable(false);
      return SANE_STATUS_EOF;
    }
    if (dropping) continue;
    // The conversion gets the block's offset within the page, so it has to run before the count is
    // advanced.
    m_conversion.Apply(data, static_cast<size_t>(got), m_delivered);
    m_delivered += static_cast<uint64_t>(got);
    length = got;
    return SANE_STATUS_GOOD;
  }
}

SANE_Status Device::SetIoMode(bool nonBlocking) {
  if (m_state != State::InPage) return SANE_STATUS_INVAL;
  m_nonBlocking = nonBlocking;
  return SANE_STATUS_GOOD;
}

// The frontend's select() finds the descriptor readable while the page has bytes to read.
SANE_Status Device::SelectFd(SANE_Int& fd) {
  if (m_state != State::InPage) return SANE_STATUS_INVAL;
  if (m_pipe[0] < 0) {
    if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return SANE_STATUS_UNSUPPORTED;
    // Start found no pipe to mark when the page began, so the mark is made up for here.
    Readable(true);
  }
  fd = m_pipe[0];
  return SANE_STATUS_GOOD;
}

// Drains the pipe first, so it holds one byte at most however often this is called. The loop ends
// because the pipe is non-blocking and an empty one makes read fail. The byte's value carries no
// meaning.
void Device::Readable(bool readable) {
  if (m_pipe[0] < 0) return;
  uint8_t byte = 0;
  while (read(m_pipe[0], &byte, 1) == 1) {
  }
  if (readable) (void)!write(m_pipe[1], &byte, 1);
}

}  // namespace km::sane
