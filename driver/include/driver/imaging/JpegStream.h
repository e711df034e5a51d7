// JPEG streams in page buffers: finding a stream, its markers and its frame, patching the frame
// size, the three marker segments the driver builds or reads, the header parser that repairs a
// stream's end, and the template stream the JPEG library is fed when a page has none.
//
// Values in a stream are big-endian. Every search is bounded by the length it is given, the
// bytes of the buffer that hold data: a length of 0 or below holds nothing, so nothing is found
// in it. Absence is reported by null, -1 or false; only a repair that has no room to end the
// stream throws (ZON_ERR_SOFTWARE).
#pragma once

#include <cstdint>

#include "kit/device/SDKCmdC.h"
#include "platform/types.h"

namespace km::driver::imaging {

// Marker codes (the byte after 0xFF).
inline constexpr BYTE kJpegSOI = 0xD8;
inline constexpr BYTE kJpegEOI = 0xD9;
inline constexpr BYTE kJpegSOF0 = 0xC0;
inline constexpr BYTE kJpegDRI = 0xDD;
inline constexpr BYTE kJpegAPP0 = 0xE0;
inline constexpr BYTE kJpegSOS = 0xDA;
inline constexpr BYTE kJpegRST0 = 0xD0;

// The start-of-frame segment of a one-component frame (13 bytes).
class JpegSof0Block : public SDKCmdC {
 public:
  SDKCmdWordC MarkID{this, "MarkID", 0xFFC0};
  SDKCmdWordC wLen{this, "wLen", 0};
  SDKCmdByteC DataPrecision{this, "DataPrecision", 0};
  SDKCmdWordC Height{this, "Height", 0};
  SDKCmdWordC Width{this, "Width", 0};
  SDKCmdByteC NumberOfComponent{this, "NumberOfComponent", 0};
  SDKCmdByteC ComponentID{this, "ComponentID", 0};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC SamplingFactorVertical{this, "SamplingFactorVertical", 0x0F};
  SDKCmdBitsC SamplingFactorHorizontal{this, "SamplingFactorHorizontal", 0xF0};
  SDKCmdByteC QuantizationTableNum{this, "QuantizationTableNum", 0};
  SDKCmdEndC end{this, "SOF0"};
};

// The define-restart-interval segment (6 bytes).
class JpegDriBlock : public SDKCmdC {
 public:
  SDKCmdWordC MarkID{this, "MarkID", 0xFFDD};
  SDKCmdWordC wLen{this, "wLen", 4};
  SDKCmdWordC RestartInterval{this, "RestartInterval", 0};
  SDKCmdEndC end{this, "DRI"};
};

// The JFIF application segment (18 bytes); the driver writes "JFIF" and its zero into JFIF.
// ThumbnailHidth is the thumbnail's height, under the name the format's users know it by.
class JpegApp0Block : public SDKCmdC {
 public:
  SDKCmdWordC MarkID{this, "MarkID", 0xFFE0};
  SDKCmdWordC wLen{this, "wLen", 16};
  SDKCmdBytesC JFIF{this, "JFIF", 5};
  SDKCmdByteC MajorVersion{this, "MajorVersion", 1};
  SDKCmdByteC MinorVersion{this, "MinorVersion", 1};
  SDKCmdByteC UnitsForUse{this, "UnitsForUse", 1};
  SDKCmdWordC XDensity{this, "XDensity", 0};
  SDKCmdWordC YDensity{this, "YDensity", 0};
  SDKCmdByteC ThumbnailWidth{this, "ThumbnailWidth", 0};
  SDKCmdByteC ThumbnailHidth{this, "ThumbnailHidth", 0};
  SDKCmdEndC end{this, "APP0"};
};

// True when length, taken as unsigned, is below 2 or the data begin FF FF: no JPEG stream there
// (a buffer beginning with two 0xFF bytes is an image record).
bool IsEmptyOrFilled(const BYTE* data, int32_t length);

// The 0xFF of the first marker with the code among the first length bytes; null when there is
// none before an EOI marker (searching for EOI itself finds it).
BYTE* FindMarker(BYTE* data, int32_t length, BYTE code);
const BYTE* FindMarker(const BYTE* data, int32_t length, BYTE code);

// Bytes from SOI through EOI inclusive among the first length bytes, -1 when either is missing
// or length is 0 or below; length itself when IsEmptyOrFilled holds.
int32_t JpegStreamLength(const BYTE* data, int32_t length);

// The SOI of the stream among the first length bytes, with length set to the stream's bytes
// through its EOI; null (length unchanged) when the SOI is missing, nothing follows it or the EOI
// is missing.
BYTE* FindJpegStream(BYTE* data, int32_t& length);

// The SOF0 marker inside the stream found among the first length bytes; null when there is none.
BYTE* FindFrameInStream(BYTE* data, int32_t length);

// Writes height (when above 0) and width (when above 0) into the SOF0 segment among the first
// length bytes: found inside the located stream when inStream, else by a plain marker search.
// 0 when length is below 2, or no SOF0 segment lies whole within the bytes; 1 when patched, and
// 1 without touching anything when the data begin FF FF.
int32_t JpegPatchSOF0Size(BYTE* data, int32_t length, int32_t width, int32_t height, bool inStream);

// The header parser of one stream, and the repair of its end.
class JpegHeader {
 public:
  // The stream's first byte and bytes; capacity is what the buffer holds from data on (at least
  // length), the room a repair may append into.
  JpegHeader(BYTE* data, int32_t length, int32_t capacity);

  // The 0xFF of the first segment with the code in the header part (before SOS or EOI), null
  // when there is none or the segments run past the stream.
  BYTE* FindSegment(BYTE code);
  // The first byte after that segment (right after the marker for markers without a length).
  BYTE* FindSegmentEnd(BYTE code);
  // Width and height of the SOF0 segment; false without one (or one cut short).
  bool ReadFrame();
  // The restart interval of the DRI segment (0 without one); whether there is one.
  bool ReadRestartInterval();
  bool ReadFrameAndRestart();
  // The 0xFF of the last marker with the code, searching back from the stream's end.
  BYTE* FindMarkerBackward(BYTE code);
  // The 0xFF of the n-th restart marker (from 1) in the entropy-coded data of the first scan;
  // null when the data end, or reach an EOI, before it.
  BYTE* FindRestartMarker(int64_t n);
  // Ends the stream with EOI where the page's data end: after the last EOI, over the restart
  // marker past the page's last interval, or appended. True; ZON_ERR_SOFTWARE (traced, nothing
  // changed) when EOI must be appended and the buffer has no room for it.
  bool RepairTrailer();

  BYTE* Data() const { return m_pData; }
  int32_t Length() const { return m_lLength; }
  BYTE Marker() const { return m_ucMarker; }
  WORD SegmentLength() const { return m_wSegmentLength; }
  int32_t Width() const { return m_lWidth; }
  int32_t Height() const { return m_lHeight; }
  int32_t RestartInterval() const { return m_lRestartInterval; }

 private:
  // Marker code and segment length at a marker's position.
  void NoteMarker(int32_t at);
  void AppendEnd();

  BYTE* m_pData;
  int32_t m_lLength;
  int32_t m_lCapacity;
  BYTE m_ucMarker = 0;
  WORD m_wSegmentLength = 0;
  int32_t m_lWidth = 0;
  int32_t m_lHeight = 0;
  int32_t m_lRestartInterval = 0;
};

// The complete 8 x 8 colour JFIF stream fed to the JPEG library where a page has none.
inline constexpr int32_t kJpegTemplateBytes = 285;
extern const BYTE JpegTemplate[kJpegTemplateBytes];

}  // namespace km::driver::imaging
