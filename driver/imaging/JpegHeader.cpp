// The header parser of a JPEG stream and the repair of its end.
#include <algorithm>
#include <cstring>

#include "classlib/DriverLog.h"
#include "driver/imaging/JpegStream.h"
#include "kit/base/ZonCodes.h"

namespace km::driver::imaging {

namespace {

bool HasNoLength(BYTE code) { return code >= kJpegRST0 && code <= kJpegEOI; }

int32_t CeilDiv(int32_t a, int32_t b) { return b > 0 ? (a + b - 1) / b : 0; }

}  // namespace

JpegHeader::JpegHeader(BYTE* data, int32_t length, int32_t capacity)
    : m_pData(data), m_lLength(data ? std::max(length, 0) : 0), m_lCapacity(std::max(capacity, m_lLength)) {}

void JpegHeader::NoteMarker(int32_t at) {
  m_ucMarker = m_pData[at + 1];
  m_wSegmentLength = 0;
  if (!HasNoLength(m_ucMarker) && at + 4 <= m_lLength) {
    m_wSegmentLength = static_cast<WORD>((m_pData[at + 2] << 8) | m_pData[at + 3]);
  }
}

BYTE* JpegHeader::FindSegment(BYTE code) {
  int32_t at = 0;
  for (;;) {
    // The next marker: 0xFF followed by a byte other than 0.
    while (at + 1 < m_lLength && !(m_pData[at] == 0xFF && m_pData[at + 1] != 0)) ++at;
    if (at + 1 >= m_lLength) return nullptr;
    // A segment whose length field lies past the stream ends the search.
    if (!HasNoLength(m_pData[at + 1]) && at + 4 > m_lLength) return nullptr;
    NoteMarker(at);
    if (m_ucMarker == code) return m_pData + at;
    if (m_ucMarker == kJpegSOS || m_ucMarker == kJpegEOI) return nullptr;
    // The length counts its own two bytes: past it lies the next marker.
    at += 2 + m_wSegmentLength;
  }
}

BYTE* JpegHeader::FindSegmentEnd(BYTE code) {
  BYTE* p = FindSegment(code);
  return p ? p + m_wSegmentLength + 2 : nullptr;
}

bool JpegHeader::ReadFrame() {
  BYTE* p = FindSegment(kJpegSOF0);
  JpegSof0Block frame;
  if (!p || p + frame.GetSize() > m_pData + m_lLength) return false;
  std::memcpy(frame.GetBuffer(), p, static_cast<size_t>(frame.GetSize()));
  m_lWidth = frame.Width.Get();
  m_lHeight = frame.Height.Get();
  return true;
}

bool JpegHeader::ReadRestartInterval() {
  BYTE* p = FindSegment(kJpegDRI);
  JpegDriBlock restart;
  if (!p || p + restart.GetSize() > m_pData + m_lLength) return false;
  std::memcpy(restart.GetBuffer(), p, static_cast<size_t>(restart.GetSize()));
  m_lRestartInterval = restart.RestartInterval.Get();
  return true;
}

bool JpegHeader::ReadFrameAndRestart() {
  if (!ReadFrame()) return false;
  ReadRestartInterval();
  return true;
}

BYTE* JpegHeader::FindRestartMarker(int64_t n) {
  BYTE* sos = n > 0 ? FindSegment(kJpegSOS) : nullptr;
  if (!sos) return nullptr;
  // The entropy-coded data begin after the scan header; in them 0xFF is followed by 0 (a
  // stuffed byte), by fill bytes 0xFF or by a marker.
  int64_t at = (sos - m_pData) + 2 + m_wSegmentLength;
  for (int64_t seen = 0; at + 1 < m_lLength; ++at) {
    if (m_pData[at] != 0xFF) continue;
    const BYTE marker = m_pData[at + 1];
    if (marker >= kJpegRST0 && marker < kJpegRST0 + 8) {
      if (++seen == n) return m_pData + at;
      ++at;
    } else if (marker == kJpegEOI) {
      return nullptr;
    }
  }
  return nullptr;
}

BYTE* JpegHeader::FindMarkerBackward(BYTE code) {
  for (int32_t at = m_lLength - 2; at >= 0; --at) {
    if (m_pData[at] != 0xFF || m_pData[at + 1] == 0) continue;
    NoteMarker(at);
    if (m_ucMarker == code) return m_pData + at;
  }
  return nullptr;
}

void JpegHeader::AppendEnd() {
  if (m_lCapacity - m_lLength < 2) {
    LogPrintf("JpegHeader(%d) : throw %d", __LINE__, static_cast<int>(ZON_ERR_SOFTWARE));
    throw ZON_ERR_SOFTWARE;
  }
  m_pData[m_lLength] = 0xFF;
  m_pData[m_lLength + 1] = kJpegEOI;
  m_lLength += 2;
}

bool JpegHeader::RepairTrailer() {
  const int32_t interval = m_lRestartInterval;
  if (interval == 0) {
    if (!FindMarkerBackward(kJpegEOI)) AppendEnd();
    return true;
  }
  // MCU counts of 8 x 8 blocks; the second with the height rounded up to 32 lines.
  const int32_t columns = CeilDiv(m_lWidth, 8);
  const int32_t rows = CeilDiv(m_lHeight, 8);
  const int32_t rows32 = CeilDiv(m_lHeight, 32) * 4;
  if (rows == rows32) {
    // Whatever follows the last EOI goes.
    if (BYTE* q = FindMarkerBackward(kJpegEOI)) {
      m_lLength = static_cast<int32_t>(q - m_pData) + 2;
    } else {
      AppendEnd();
    }
    return true;
  }
  // The restart marker that would follow the page's last interval ends the stream instead: the
  // scanner's data past the page's last line go. That marker is the page's intervals-th one; a
  // search back for its number alone would stop at a later marker of the same number when the
  // data past the page hold eight intervals or more. A stream that stops before it is cut at
  // the last marker of that number, as before.
  const int64_t intervals = (static_cast<int64_t>(columns) * rows + interval - 1) / interval;
  const BYTE code = static_cast<BYTE>(kJpegRST0 + (((intervals - 1) % 8) + 8) % 8);
  BYTE* q = FindRestartMarker(intervals);
  if (!q || q[1] != code) q = FindMarkerBackward(code);
  if (q) {
    q[1] = kJpegEOI;
    m_lLength = static_cast<int32_t>(q - m_pData) + 2;
  } else {
    AppendEnd();
  }
  return true;
}

}  // namespace km::driver::imaging
