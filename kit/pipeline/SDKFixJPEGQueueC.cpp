// The JPEG stage.
#include "kit/pipeline/SDKFixJPEGQueueC.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "kit/base/SDKTrace.h"

namespace {

// Leftover data goes on in blocks of at most this many bytes.
constexpr uint32_t kLeftoverBlock = 0x1000E;

uint16_t BigEndian16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
// Stores the low 16 bits, high byte first: 300 becomes 0x01 0x2C.
void PutBigEndian16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

}  // namespace

// Writes exactly 18 bytes at pSegment, which the caller must provide: the fixed 12-byte head, the
// same resolution for both directions, and two zero bytes.
void SDKFixJPEGQueueC::FillInApp0(uint8_t* pSegment, int32_t lResolution) {
  SDKPrint(SDK_TRACE_FILT_THRD, "SDKFixJPEGQueueC - FillInApp0 - Setting resolution to %d", lResolution);
  static constexpr uint8_t kHead[] = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x02, 0x01};
  std::memcpy(pSegment, kHead, sizeof kHead);
  PutBigEndian16(pSegment + 12, static_cast<uint32_t>(lResolution));
  PutBigEndian16(pSegment + 14, static_cast<uint32_t>(lResolution));
  pSegment[16] = 0;
  pSegment[17] = 0;
}

// Makes at least dwNeeded unread bytes available from m_lCurDataPosition on by appending whole
// blocks from m_PendingData. On false the pending blocks have run out, but the bytes gathered so
// far stay in m_Data. With bKeep the bytes already read are kept too, so positions a caller has
// saved remain valid.
bool SDKFixJPEGQueueC::FillBuffer(uint32_t dwNeeded, bool bKeep) {
  while (m_Data.size() - m_lCurDataPosition < dwNeeded) {
    SDKMsgC* msg = m_PendingData.Take();
    if (!msg) {
      SDKPrint(SDK_TRACE_FILT_THRD, "SDKFixJPEGQueueC - Exit FillBuffer - No more data left");
      return false;
    }
    std::unique_ptr<SDKMsgDataBaseC> data(static_cast<SDKMsgDataBaseC*>(msg));
    if (!bKeep && m_lCurDataPosition) {
      // Dropping the bytes already read moves every index, which is why this happens only without
      // bKeep.
      m_Data.erase(m_Data.begin(), m_Data.begin() + m_lCurDataPosition);
      m_lCurDataPosition = 0;
    }
    m_Data.insert(m_Data.end(), data->GetPtr(), data->GetPtr() + data->GetSize());
  }
  SDKPrint(SDK_TRACE_FILT_THRD, "SDKFixJPEGQueueC - FillBuffer m_lCurDataSize=%u m_lCurDataPosition=%u",
           static_cast<unsigned>(m_Data.size()), static_cast<unsigned>(m_lCurDataPosition));
  return true;
}

// Copies the next marker with its parameters into segment and moves the read position past it.
// False means that no further whole segment can be read here, and ProcessData treats the bytes
// from the read position on as plain data.
bool SDKFixJPEGQueueC::GetNextMarker(std::vector<uint8_t>& segment) {
  // The result does not matter here, since each read below checks for itself. The call gives the
  // buffer its chance to drop old bytes before start is taken.
  FillBuffer(24, false);
  const uint32_t start = m_lCurDataPosition;
  for (;;) {
    if (!FillBuffer(2, true)) return false;
    // Coded image data after the headers normally ends the walk here. Going back to start leaves
    // any fill bytes in front of it in the leftover data.
    if (m_Data[m_lCurDataPosition] != 0xFF) {
      m_lCurDataPosition = start;
      SDKPrint(SDK_TRACE_FILT_THRD, "SDKFixJPEGQueueC - Marker didn't begin with 0xFF");
      return false;
    }
    const uint8_t code = m_Data[m_lCurDataPosition + 1];
    // Any number of 0xFF bytes may come before a marker code. Stepping by one lets the second 0xFF
    // serve as the start of the next try, and start still covers the fill bytes.
    if (code == 0xFF) {
      SDKPrint(SDK_TRACE_FILT_THRD, "SDKFixJPEGQueueC - Marker contained extra 0xFF");
      ++m_lCurDataPosition;
      continue;
    }
    uint32_t size = 2;
    // Code 0x01 and the codes 0xD0 to 0xD8 stand alone, with no length after them, so their size
    // stays 2.
    if (code != 0x01 && !(code >= 0xD0 && code <= 0xD8)) {
      if (!FillBuffer(4, true)) {
        m_lCurDataPosition = start;
        return false;
      }
      const uint32_t length = BigEndian16(&m_Data[m_lCurDataPosition + 2]);
      SDKPrint(SDK_TRACE_FILT_THRD, "SDKFixJPEGQueueC - Marker size returned %u", length);
      // A length below 2 cannot be a segment's: the markers end here and the rest is data.
      if (length < 2 || !FillBuffer(2 + length, true)) {
        m_lCurDataPosition = start;
        return false;
      }
      // The length counts its own two bytes but not the marker's: a length of 16 makes a segment
      // of 18 bytes.
      size = 2 + length;
    }
    segment.assign(m_Data.begin() + start, m_Data.begin() + m_lCurDataPosition + size);
    m_lCurDataPosition += size;
    return true;
  }
}

// The bytes are copied into a new message, so the caller may reuse or free its buffer at once.
void SDKFixJPEGQueueC::PutSegment(const uint8_t* pBytes, uint32_t dwCount) {
  SDKMsgDataBaseC* msg = SDKNewDataMessage(dwCount);
  if (dwCount) std::memcpy(msg->GetPtr(), pBytes, dwCount);
  m_FixedQ.PutBuffer(msg);
}

// Runs once the page's data is complete. It walks the header segments, corrects the size in the
// frame header and the resolution in APP0, and puts each segment into m_FixedQ. Blocks the walk
// did not need stay in m_PendingData, and GetBuffer sends them on untouched after m_FixedQ.
void SDKFixJPEGQueueC::ProcessData() {
  SDKPrint(SDK_TRACE_FILT_THRD, "SDKFixJPEGQueueC - Enter ProcessData()");
  bool haveApp0 = false;
  std::vector<uint8_t> segment;
  while (GetNextMarker(segment)) {
    // Fill bytes (extra 0xFF) come before the marker's own 0xFF and code.
    size_t at = 0;
    while (at + 1 < segment.size() && segment[at + 1] == 0xFF) ++at;
    // For FF FF C0 the loop above stops at 1, so the code read is 0xC0.
    const uint8_t code = segment[at + 1];
    SDKPrint(SDK_TRACE_FILT_THRD, "SDKFixJPEGQueueC - Got Marker: 0x%02X%02X", segment[at], code);
    uint8_t* params = segment.data() + at + 4;  // after the marker and its length
    const size_t bytes = segment.size() - at;
    if (code == 0xC0) {
      SDKPrint(SDK_TRACE_FILT_THRD, "SDKFixJPEGQueueC - Got SOF marker");
      // The height is at params + 1 and the width at params + 3, so the last byte changed is the
      // ninth from the marker.
      if (bytes > 9) {
        // Zero means that no tag gave a width for this window, and the header's own value stays;
        // the length works the same way.
        if (m_lWidth) {
          SDKPrint(SDK_TRACE_FILT_THRD, "SDKFixJPEGQueueC - Changing width from %d to %d", BigEndian16(params + 3),
                   m_lWidth);
          PutBigEndian16(params + 3, static_cast<uint32_t>(m_lWidth));
        }
        if (m_lLength) {
          SDKPrint(SDK_TRACE_FILT_THRD, "SDKFixJPEGQueueC - Changing length from %d to %d", BigEndian16(params + 1),
                   m_lLength);
          PutBigEndian16(params + 1, static_cast<uint32_t>(m_lLength));
        }
      }
    } else if (code == 0xD8) {
    } else if (code == 0xE0) {
      haveApp0 = true;
      // FillInApp0 overwrites 18 bytes, so a shorter segment goes through as it is.
      if (bytes > 17) {
        SDKPrint(SDK_TRACE_FILT_THRD, "SDKFixJPEGQueueC - Got APP0 marker");
        FillInApp0(segment.data() + at, m_lXResolution);
      }
    } else if (!haveApp0) {
      SDKPrint(SDK_TRACE_FILT_THRD, "SDKFixJPEGQueueC - Creating new APP0 marker");
      // For a stream of 0xD8 and then 0xDB, the new APP0 goes between the two. The empty 0xD8
      // branch above keeps it from being put before the start of the image.
      haveApp0 = true;
      uint8_t app0[kApp0Bytes];
      FillInApp0(app0, m_lXResolution);
      PutSegment(app0, kApp0Bytes);
    }
    PutSegment(segment.data(), static_cast<uint32_t>(segment.size()));
  }
  while (m_lCurDataPosition < m_Data.size()) {
    SDKPrint(SDK_TRACE_FILT_THRD, "SDKFixJPEGQueueC - Adding leftover buffer to m_FixedQ");
    // 150000 leftover bytes go out as blocks of 65550, 65550 and 18900.
    const uint32_t n = std::min<uint32_t>(kLeftoverBlock, static_cast<uint32_t>(m_Data.size()) - m_lCurDataPosition);
    PutSegment(m_Data.data() + m_lCurDataPosition, n);
    m_lCurDataPosition += n;
  }
  // This must come last: it empties m_Data, and clearing m_bActive is what lets GetBuffer hand out
  // the queues.
  Deactivate();
  SDKPrint(SDK_TRACE_FILT_THRD, "SDKFixJPEGQueueC - Exit ProcessData()");
}

void SDKFixJPEGQueueC::Deactivate() {
  m_bActive = false;
  // Swapping with an empty vector gives the memory back, where clear() would keep a whole page's
  // capacity.
  std::vector<uint8_t>().swap(m_Data);
  m_lCurDataPosition = 0;
}

// While a page is being repaired nothing of it is returned: data gathers in m_PendingData and
// other messages in m_Tail, until the end of the window or scan, or an error, starts ProcessData.
// The queues are then emptied in stream order: the repaired headers, the remaining data, and the
// messages held back.
SDKMsgC* SDKFixJPEGQueueC::GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) {
  for (;;) {
    if (!m_bActive) {
      if (SDKMsgC* msg = m_FixedQ.Take()) return msg;
      if (SDKMsgC* msg = m_PendingData.Take()) return msg;
      if (SDKMsgC* msg = m_Tail.Take()) return msg;
    }
    SDKMsgC* msg = SDKFixPaletteQueueC::GetBuffer(lTimeout, lpfnYield, lCategory);
    if (!msg) return nullptr;
    const int32_t type = msg->GetType();
    if (type == SDK_MSG_WINDOW_START) {
      m_bWindowOpen = true;
      // Each window starts with no known size or resolution, so one page's tags cannot change the
      // next page's header.
      m_lWidth = m_lLength = m_lXResolution = 0;
      m_lCompression = 1;
      m_bRepair = false;
      Deactivate();
      return msg;
    }
    if (type == SDK_MSG_TAG_LONG) {
      auto* tag = static_cast<SDKMsgTagLongC*>(msg);
      switch (tag->GetTag()) {
        // Tags are noted and still passed on. A width or length that comes after the first data
        // still counts, since the headers are corrected only at the page's end.
        case sdkstage::kCompression: m_lCompression = tag->GetValue(); break;
        case sdkstage::kImageWidth: m_lWidth = tag->GetValue(); break;
        case sdkstage::kImageLength: m_lLength = tag->GetValue(); break;
        case sdkstage::kJpegRepair: m_bRepair = tag->GetValue() != 0; break;
        default: break;
      }
    } else if (type == SDK_MSG_TAG_RAT && static_cast<SDKMsgTagRatC*>(msg)->GetTag() == sdkstage::kXResolution) {
      auto* rat = static_cast<SDKMsgTagRatC*>(msg);
      // The quotient is cut to whole units, so 3005/10 gives 300; a zero denominator leaves the
      // numerator as the value.
      m_lXResolution = rat->GetDenominator() ? rat->GetNumerator() / rat->GetDenominator() : rat->GetNumerator();
    } else if (type == SDK_MSG_DATA) {
      // Compression and the repair flag are looked at once, on the window's first data; a later
      // tag does not switch the repair on or off within the page.
      if (m_bWindowOpen) {
        m_bWindowOpen = false;
        m_bActive = false;
        if (m_lCompression == sdkstage::kCompressionJpeg && m_bRepair) {
          SDKPrint(SDK_TRACE_FILT_THRD, "SDKFixJPEGQueueC - JPEG compression filter activated");
          m_bActive = true;
        }
      }
      if (!m_bActive) return msg;
      m_PendingData.PutBuffer(msg);
      continue;
    }
    if (!m_bActive) return msg;
    m_Tail.PutBuffer(msg);
    if (type == SDK_MSG_WINDOW_DONE || type == SDK_MSG_SCAN_DONE || type == SDK_MSG_ERROR) ProcessData();
  }
}
