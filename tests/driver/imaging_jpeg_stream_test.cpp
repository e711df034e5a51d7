// JPEG streams in page buffers: finding streams and markers, the frame-size patch, the marker
// segments, the header parser and the repair of a stream's end, on real streams (libjpeg-turbo's
// through the simulated scanner's encoder, and restart-coded grey streams built here) that are
// decoded again after the repair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "devsim/Image.h"
#include "devsim/PageLoader.h"
#include "devsim/Renderer.h"
#include "driver/imaging/JpegStream.h"
#include "jpeg_decode.h"
#include "kit/base/ZonCodes.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace km::driver::imaging;
using JpegBytes = std::vector<BYTE>;

// A real stream: a grey (or colour) gradient through libjpeg-turbo.
JpegBytes EncodedPage(int32_t width, int32_t height, int32_t channels) {
  km::devsim::Image image(width, height, channels, 300);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 3 / 7);
  return km::devsim::EncodeJpeg(image, 80);
}

void PutBig16(JpegBytes& b, int32_t v) {
  b.push_back(static_cast<BYTE>(v >> 8));
  b.push_back(static_cast<BYTE>(v));
}

// A one-component stream of width x height whose blocks are all mid-grey (DC 0, end of block: two
// 1-bit codes each), coded in intervals of `interval` blocks (0: no DRI) ended by RST0..RST7 in
// turn, with `extra` intervals past the page's last one, as a scanner that codes whole bands of
// 32 lines sends them. `height` in the frame may differ from the lines coded (codedHeight).
JpegBytes RestartStream(int32_t width, int32_t height, int32_t interval, int32_t codedHeight, bool withEoi = true) {
  JpegBytes b = {0xFF, 0xD8};
  b.insert(b.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
  b.insert(b.end(), 64, 1);
  b.insert(b.end(), {0xFF, 0xC0, 0x00, 0x0B, 0x08});
  PutBig16(b, height);
  PutBig16(b, width);
  b.insert(b.end(), {0x01, 0x01, 0x11, 0x00});
  for (BYTE table : {0x00, 0x10}) {  // DC and AC table 0: one code of length 1, symbol 0
    b.insert(b.end(), {0xFF, 0xC4, 0x00, 0x14, table, 0x01});
    b.insert(b.end(), 15, 0);
    b.push_back(0x00);
  }
  if (interval > 0) {
    b.insert(b.end(), {0xFF, 0xDD, 0x00, 0x04});
    PutBig16(b, interval);
  }
  b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
  const int32_t blocks = ((width + 7) / 8) * ((codedHeight + 7) / 8);
  const int32_t per = interval > 0 ? interval : blocks;
  for (int32_t done = 0, k = 0; done < blocks; done += per, ++k) {
    if (done > 0) b.insert(b.end(), {0xFF, static_cast<BYTE>(kJpegRST0 + (k - 1) % 8)});
    const int32_t n = std::min(per, blocks - done);
    // 2 n zero bits, padded with ones to a whole byte.
    const int32_t bits = 2 * n;
    b.insert(b.end(), static_cast<size_t>(bits / 8), 0x00);
    if (bits % 8) b.push_back(static_cast<BYTE>(0xFF >> (bits % 8)));
  }
  if (withEoi) b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

class ImagingJpegDecode : public km::test::TempRootTest {
 protected:
  // The stream decoded by libjpeg-turbo (through the simulated scanner's page loader).
  std::optional<km::devsim::Image> Decode(const BYTE* data, int32_t length) {
    return km::test::DecodeJpegBytes(m_root, data, static_cast<size_t>(length));
  }
};

TEST(ImagingJpegStream, StreamsAmongGarbageFillAndStuffedBytes) {
  const JpegBytes stream = EncodedPage(40, 24, 1);
  const int32_t n = static_cast<int32_t>(stream.size());
  JpegBytes buffer = {0x00, 0xFF, 0x00, 0x12, 0xFF};  // garbage, with a stuffed byte
  buffer.insert(buffer.end(), stream.begin(), stream.end());
  buffer.insert(buffer.end(), {0xFF, 0xD8, 0x77, 0xFF, 0xD9});  // garbage after the stream
  const int32_t all = static_cast<int32_t>(buffer.size());
  EXPECT_EQ(JpegStreamLength(buffer.data(), all), n);
  int32_t length = all;
  EXPECT_EQ(FindJpegStream(buffer.data(), length), buffer.data() + 5);
  EXPECT_EQ(length, n);
  EXPECT_EQ(FindFrameInStream(buffer.data(), all), FindMarker(buffer.data() + 5, n, kJpegSOF0));

  const struct {
    const char* name;
    JpegBytes bytes;
    int32_t length;  // given
    int32_t expected;
  } cases[] = {
      {"an image record (FF FF) keeps its length", {0xFF, 0xFF, 0x00, 0x00}, 4, 4},
      {"one byte", {0xFF}, 1, 1},
      {"no SOI", {0x00, 0xFF, 0xD9}, 3, -1},
      {"no EOI", {0xFF, 0xD8, 0x01, 0x02}, 4, -1},
      {"FF 00 D9 is a stuffed byte, not an end", {0xFF, 0xD8, 0xFF, 0x00, 0xD9}, 5, -1},
      {"the EOI's FF on the last byte of the range", {0xFF, 0xD8, 0x01, 0xFF, 0xD9}, 4, -1},
      {"length 0 searches nothing", {0xFF, 0xD8, 0xFF, 0xD9}, 0, -1},
      {"a negative length searches nothing", {0xFF, 0xD8, 0xFF, 0xD9}, -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JpegStreamLength(c.bytes.data(), c.length), c.expected) << c.name;
  }
  const BYTE bare[] = {0xFF, 0xD8, 0xFF};
  length = 2;
  EXPECT_EQ(FindJpegStream(const_cast<BYTE*>(bare), length), nullptr) << "nothing after the SOI";
  EXPECT_EQ(FindFrameInStream(buffer.data(), 0), nullptr);
  EXPECT_TRUE(IsEmptyOrFilled(nullptr, 10));
  EXPECT_FALSE(IsEmptyOrFilled(buffer.data(), 2));
}

TEST(ImagingJpegStream, MarkerSearchStopsAtTheEnd) {
  JpegBytes b = {0x00, 0xFF, 0xC4, 0xFF, 0xD9, 0xFF, 0xC0, 0x00};
  EXPECT_EQ(FindMarker(b.data(), 8, 0xC4), b.data() + 1);
  EXPECT_EQ(FindMarker(b.data(), 8, 0xC0), nullptr) << "not past an EOI";
  EXPECT_EQ(FindMarker(b.data(), 8, kJpegEOI), b.data() + 3) << "the EOI itself is found";
  EXPECT_EQ(FindMarker(b.data() + 5, 2, 0xC0), b.data() + 5);
  EXPECT_EQ(FindMarker(b.data() + 5, 1, 0xC0), nullptr);

  // Long runs go 64 bytes at a time: a marker across two runs, 0xFF bytes that are no marker
  // before it, and a 0xFF on the range's last byte whose code lies past the range.
  for (size_t at : {0u, 62u, 63u, 64u, 127u, 200u}) {
    SCOPED_TRACE(at);
    JpegBytes run(260, 0x11);
    run[at / 2 + 1] = 0xFF;  // FF 00: stuffed
    run[at / 2 + 2] = 0x00;
    run[at] = 0xFF;
    run[at + 1] = 0xC4;
    EXPECT_EQ(FindMarker(run.data(), 260, 0xC4), run.data() + at);
    EXPECT_EQ(FindMarker(run.data(), static_cast<int32_t>(at) + 1, 0xC4), nullptr) << "its code past the range";
    EXPECT_EQ(FindMarker(run.data(), static_cast<int32_t>(at) + 2, 0xC4), run.data() + at);
  }
}

TEST(ImagingJpegStream, FrameSizePatch) {
  JpegBytes stream = EncodedPage(40, 24, 1);
  const int32_t n = static_cast<int32_t>(stream.size());
  JpegHeader before(stream.data(), n, n);
  ASSERT_TRUE(before.ReadFrame());
  EXPECT_EQ(before.Width(), 40);
  EXPECT_EQ(before.Height(), 24);

  ASSERT_EQ(JpegPatchSOF0Size(stream.data(), n, 33, 0, false), 1);
  JpegHeader widthOnly(stream.data(), n, n);
  ASSERT_TRUE(widthOnly.ReadFrame());
  EXPECT_EQ(widthOnly.Width(), 33);
  EXPECT_EQ(widthOnly.Height(), 24) << "height 0 leaves the height";

  JpegBytes framed = {0x55, 0x66};
  framed.insert(framed.end(), stream.begin(), stream.end());
  ASSERT_EQ(JpegPatchSOF0Size(framed.data(), n + 2, 0, 7, true), 1);
  JpegHeader inside(framed.data() + 2, n, n);
  ASSERT_TRUE(inside.ReadFrame());
  EXPECT_EQ(inside.Height(), 7);

  JpegBytes record = {0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(JpegPatchSOF0Size(record.data(), 6, 1, 1, false), 1);
  EXPECT_EQ(record, (JpegBytes{0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04}));
  EXPECT_EQ(JpegPatchSOF0Size(stream.data(), 1, 1, 1, false), 0);
  // A frame segment cut short by the end of the data is not written into.
  JpegBytes cut = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00};
  EXPECT_EQ(JpegPatchSOF0Size(cut.data(), 8, 5, 5, false), 0);
  EXPECT_EQ(cut, (JpegBytes{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00}));
  EXPECT_EQ(JpegPatchSOF0Size(cut.data(), 8, 5, 5, true), 0) << "no EOI: no stream";
}

TEST(ImagingJpegStream, SegmentsAreSkippedByTheirLengths) {
  JpegBytes stream = EncodedPage(16, 16, 1);
  const int32_t n = static_cast<int32_t>(stream.size());
  JpegHeader jfif(stream.data(), n, n);
  BYTE* app0 = jfif.FindSegment(kJpegAPP0);
  ASSERT_EQ(app0, stream.data() + 2);
  EXPECT_EQ(jfif.SegmentLength(), 16);
  EXPECT_EQ(jfif.FindSegmentEnd(kJpegAPP0), stream.data() + 20);
  EXPECT_EQ(jfif.FindSegmentEnd(kJpegSOI), stream.data() + 2);
  EXPECT_EQ(jfif.Marker(), kJpegSOI);

  // The scanner's form: no APP0 and 0 lines in the frame. The search for APP0 passes DQT, SOF0
  // and DHT by their lengths and stops at SOS.
  km::devsim::MakeScannerStyleJpeg(stream);
  const int32_t m = static_cast<int32_t>(stream.size());
  JpegHeader scanner(stream.data(), m, m);
  EXPECT_EQ(scanner.FindSegment(kJpegAPP0), nullptr);
  EXPECT_EQ(scanner.Marker(), kJpegSOS);
  ASSERT_TRUE(scanner.ReadFrameAndRestart());
  EXPECT_EQ(scanner.Width(), 16);
  EXPECT_EQ(scanner.Height(), 0);
  EXPECT_EQ(scanner.RestartInterval(), 0) << "no DRI";
  EXPECT_FALSE(scanner.ReadRestartInterval());

  // A segment whose length runs past the stream ends the search.
  JpegBytes runaway = {0xFF, 0xD8, 0xFF, 0xDB, 0x40, 0x00, 0x01, 0xFF, 0xC0, 0x00, 0x0B};
  JpegHeader lost(runaway.data(), 11, 11);
  EXPECT_EQ(lost.FindSegment(kJpegSOF0), nullptr);
  JpegBytes shortFrame = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x10};
  JpegHeader cut(shortFrame.data(), 9, 9);
  EXPECT_FALSE(cut.ReadFrame()) << "a frame cut short";
  JpegHeader empty(nullptr, 10, 10);
  EXPECT_EQ(empty.FindSegment(kJpegSOF0), nullptr);
  EXPECT_EQ(empty.FindMarkerBackward(kJpegEOI), nullptr);
}

TEST_F(ImagingJpegDecode, RestartCodedPagesEndAfterTheirLastInterval) {
  // 100 x 100 with restart interval 13: 13 x 13 blocks, 13 intervals; the scanner coded 128
  // lines (16 intervals). The last RST4 (after the 13th interval) becomes the EOI.
  JpegBytes stream = RestartStream(100, 100, 13, 128);
  const int32_t sent = static_cast<int32_t>(stream.size());
  JpegHeader header(stream.data(), sent, sent);
  ASSERT_TRUE(header.ReadFrameAndRestart());
  EXPECT_EQ(header.RestartInterval(), 13);
  BYTE* lastRst4 = header.FindMarkerBackward(0xD4);
  ASSERT_NE(lastRst4, nullptr);
  EXPECT_TRUE(header.RepairTrailer());
  EXPECT_EQ(header.Length(), static_cast<int32_t>(lastRst4 - stream.data()) + 2);
  EXPECT_EQ(lastRst4[1], kJpegEOI);
  auto decoded = Decode(stream.data(), header.Length());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 100);
  EXPECT_EQ(decoded->height, 100);
  EXPECT_EQ(decoded->pixels[0], 128);

  // Height 96: 12 block rows, as many as 3 bands of 32 lines: the stream ends at its last EOI,
  // whatever the buffer holds after it.
  JpegBytes banded = RestartStream(100, 96, 13, 96);
  const int32_t exact = static_cast<int32_t>(banded.size());
  banded.insert(banded.end(), {0x12, 0x34, 0xFF});
  JpegHeader whole(banded.data(), exact + 3, exact + 3);
  ASSERT_TRUE(whole.ReadFrameAndRestart());
  EXPECT_TRUE(whole.RepairTrailer());
  EXPECT_EQ(whole.Length(), exact);
  ASSERT_TRUE(Decode(banded.data(), whole.Length()));

  // Neither the restart marker nor an EOI (the scanner stopped after 32 lines: 4 intervals, RST0
  // to RST2): one is appended, in the room behind the stream.
  JpegBytes open = RestartStream(100, 100, 13, 32, false);
  const int32_t openBytes = static_cast<int32_t>(open.size());
  open.resize(open.size() + 2, 0);
  JpegHeader appended(open.data(), openBytes, openBytes + 2);
  ASSERT_TRUE(appended.ReadFrameAndRestart());
  EXPECT_TRUE(appended.RepairTrailer());
  EXPECT_EQ(appended.Length(), openBytes + 2);
  EXPECT_EQ(open[static_cast<size_t>(openBytes) + 1], kJpegEOI);
}

// The simulated scanner's restart-coded pages (libjpeg-turbo, bands of 32 lines, the last band
// running past the page), with the page's size written into the frame as the pipeline's JPEG
// stage writes it: the repair ends each at the marker after the page's last interval, however
// many intervals follow, and the page decodes to its size and samples.
TEST_F(ImagingJpegDecode, ScannerRestartCodedPagesEndAtTheirLastLine) {
  struct Case {
    const char* name;
    int32_t width, height, channels, interval;
  };
  for (const Case& c : {Case{"grey, 3 intervals past", 100, 100, 1, 13},
                        Case{"grey, 25 intervals past", 200, 100, 1, 3},
                        Case{"colour, a block row an interval", 64, 40, 3, 8},
                        Case{"grey, whole bands", 64, 96, 1, 5}}) {
    SCOPED_TRACE(c.name);
    km::devsim::Image page(c.width, c.height, c.channels, 300);
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width * c.channels; ++x) page.Row(y)[x] = static_cast<uint8_t>(2 * x + y);
    JpegBytes stream = km::devsim::EncodeScannerJpeg(page, 90, static_cast<uint16_t>(c.interval));
    const int32_t sent = static_cast<int32_t>(stream.size());
    ASSERT_EQ(JpegPatchSOF0Size(stream.data(), sent, c.width, c.height, false), 1);
    stream.resize(stream.size() + 2, 0);
    JpegHeader header(stream.data(), sent, sent + 2);
    ASSERT_TRUE(header.ReadFrameAndRestart());
    EXPECT_EQ(header.RestartInterval(), c.interval);
    EXPECT_TRUE(header.RepairTrailer());
    const int32_t n = header.Length();
    ASSERT_GE(n, 2);
    EXPECT_EQ(stream[static_cast<size_t>(n) - 2], 0xFF);
    EXPECT_EQ(stream[static_cast<size_t>(n) - 1], kJpegEOI);
    // The markers left between the page's intervals.
    const int32_t blocks = ((c.width + 7) / 8) * ((c.height + 7) / 8);
    const int32_t intervals = (blocks + c.interval - 1) / c.interval;
    const BYTE* sos = header.FindSegment(kJpegSOS);
    ASSERT_NE(sos, nullptr);
    int32_t markers = 0;
    for (const BYTE* p = sos; p + 1 < stream.data() + n; ++p) markers += p[0] == 0xFF && (p[1] & 0xF8) == kJpegRST0;
    EXPECT_EQ(markers, intervals - 1);
    auto decoded = Decode(stream.data(), n);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, c.width);
    EXPECT_EQ(decoded->height, c.height);
    ASSERT_EQ(decoded->pixels.size(), page.pixels.size());
    int64_t off = 0;
    for (size_t i = 0; i < page.pixels.size(); ++i) off += std::abs(decoded->pixels[i] - page.pixels[i]);
    EXPECT_LT(off / static_cast<int64_t>(page.pixels.size()), 4) << "mean difference from the page";
  }
}

TEST_F(ImagingJpegDecode, StreamsWithoutRestartsEndWithOneEoi) {
  JpegBytes stream = EncodedPage(64, 40, 3);
  const int32_t n = static_cast<int32_t>(stream.size());
  JpegHeader ended(stream.data(), n, n);
  ASSERT_TRUE(ended.ReadFrameAndRestart());
  EXPECT_TRUE(ended.RepairTrailer());
  EXPECT_EQ(ended.Length(), n) << "already ends with EOI";

  // Truncated: the stream has no EOI; one is appended where the room allows.
  JpegBytes truncated(stream.begin(), stream.begin() + n / 2);
  const int32_t half = n / 2;
  EXPECT_EQ(JpegStreamLength(truncated.data(), half), -1);
  JpegHeader tight(truncated.data(), half, half + 1);
  ASSERT_TRUE(tight.ReadFrameAndRestart());
  try {
    tight.RepairTrailer();
    FAIL() << "no room for the EOI";
  } catch (int32_t code) {
    EXPECT_EQ(code, ZON_ERR_SOFTWARE);
  }
  EXPECT_EQ(tight.Length(), half) << "nothing written";
  truncated.resize(truncated.size() + 2, 0xEE);
  JpegHeader roomy(truncated.data(), half, half + 2);
  ASSERT_TRUE(roomy.ReadFrameAndRestart());
  EXPECT_TRUE(roomy.RepairTrailer());
  EXPECT_EQ(roomy.Length(), half + 2);
  EXPECT_EQ(JpegStreamLength(truncated.data(), roomy.Length()), half + 2);
  auto decoded = Decode(truncated.data(), roomy.Length());
  ASSERT_TRUE(decoded) << "libjpeg-turbo reads what there is";
  EXPECT_EQ(decoded->width, 64);
  EXPECT_EQ(decoded->height, 40);

  // A grey stream without DRI that lost its EOI grows by 2 as well.
  JpegBytes plain = RestartStream(24, 24, 0, 24, false);
  const int32_t plainBytes = static_cast<int32_t>(plain.size());
  plain.resize(plain.size() + 2);
  JpegHeader noDri(plain.data(), plainBytes, plainBytes + 2);
  ASSERT_TRUE(noDri.ReadFrameAndRestart());
  EXPECT_TRUE(noDri.RepairTrailer());
  EXPECT_EQ(noDri.Length(), plainBytes + 2);
  ASSERT_TRUE(Decode(plain.data(), noDri.Length()));
}

TEST_F(ImagingJpegDecode, TheTemplateAndTheMarkerSegments) {
  ASSERT_EQ(sizeof(JpegTemplate), 285u);
  EXPECT_EQ(JpegStreamLength(JpegTemplate, kJpegTemplateBytes), kJpegTemplateBytes);
  JpegBytes copy(JpegTemplate, JpegTemplate + kJpegTemplateBytes);
  JpegHeader header(copy.data(), kJpegTemplateBytes, kJpegTemplateBytes);
  ASSERT_TRUE(header.ReadFrame());
  EXPECT_EQ(header.Width(), 8);
  EXPECT_EQ(header.Height(), 8);
  auto decoded = Decode(JpegTemplate, kJpegTemplateBytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 8);
  EXPECT_EQ(decoded->height, 8);
  EXPECT_EQ(decoded->channels, 3);

  // The APP0 the driver writes: its block with "JFIF", at 200 dpi, is the template's own.
  JpegApp0Block app0;
  ASSERT_EQ(app0.GetSize(), 18);
  EXPECT_EQ(JpegBytes(app0.GetBuffer(), app0.GetBuffer() + 18),
            (JpegBytes{0xFF, 0xE0, 0x00, 0x10, 0, 0, 0, 0, 0, 0x01, 0x01, 0x01, 0, 0, 0, 0, 0, 0}));
  std::memcpy(app0.JFIF.Bytes(), "JFIF", 5);
  app0.XDensity.Set(200);
  app0.YDensity.Set(200);
  BYTE* templateApp0 = header.FindSegment(kJpegAPP0);
  ASSERT_NE(templateApp0, nullptr);
  EXPECT_EQ(JpegBytes(app0.GetBuffer(), app0.GetBuffer() + 18), JpegBytes(templateApp0, templateApp0 + 18));

  JpegSof0Block sof0;
  JpegDriBlock dri;
  EXPECT_EQ(sof0.GetSize(), 13);
  EXPECT_EQ(dri.GetSize(), 6);
  EXPECT_EQ(JpegBytes(dri.GetBuffer(), dri.GetBuffer() + 6), (JpegBytes{0xFF, 0xDD, 0x00, 0x04, 0x00, 0x00}));
  sof0.SamplingFactorHorizontal.Set(2);
  sof0.SamplingFactorVertical.Set(1);
  EXPECT_EQ(sof0.GetBuffer()[11], 0x21);
}

}  // namespace
