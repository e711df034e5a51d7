// The runtime's codec modules: Group 4 pages made with libtiff come back from
// "G42RUN|RUN2RAS|ZONIP" as the rows they were made from, malformed Group 4 data is an error code,
// "ZONFPACK" writes TIFF files libtiff reads back equal (and a bad path or a full disk leaves no
// half file), and a page is read back in blocks (88-90).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/hostobjects.h"
#include "runtime/imagecontainers.h"
#include "runtime/imagemodules.h"
#include "runtime/runs.h"
#include "runtime/vn1.h"
#include "testhost/TestHost.h"
#include "testsupport/TempRoot.h"

namespace {

namespace r = km::runtime;

// Gives an element its successor: the first parameter points to the next element's record.
constexpr uint32_t kCodecSetNext = 0x110;
// One whole-number tag: the first parameter is the tag, the second its value.
constexpr uint32_t kCodecLong = 0x321;
// One fraction tag: the first parameter is the tag, the second points to two 32-bit numbers,
// numerator then denominator.
constexpr uint32_t kCodecRational = 0x322;
// A block of page bytes: the low 16 bits of the first parameter are its length, the second
// parameter points to it.
constexpr uint32_t kCodecData = 0x602;

// The 16 bytes that stand for a chain element. Word 0 is the handle of its message function and
// word 2 the context passed back to that function as its first argument.
struct CodecRecord {
  uint32_t words[4] = {};
};

// Calls an element's message function directly, as a neighbour in the chain would. The words are
// copied out first because a record may be plain bytes without the alignment of a uint32_t. A
// handle that does not resolve gives kErrParam.
int32_t CodecSend(const void* record, uint32_t code, uintptr_t p1, uintptr_t p2) {
  uint32_t words[4];
  std::memcpy(words, record, sizeof words);
  auto proc = r::ResolveHostFunction<int32_t(uintptr_t, uint32_t, uintptr_t, uintptr_t)>(
      words[0], r::HostObjectKind::MessageFunction);
  return proc ? proc(words[2], code, p1, p2) : r::kErrParam;
}

// A 1-bit page with text-like strokes, solid bands and lone dots, rows padded to whole bytes.
std::vector<uint8_t> CodecBitonalPage(uint32_t width, uint32_t length, uint32_t seed) {
  const size_t stride = (width + 7) / 8;
  std::vector<uint8_t> rows(stride * length, 0);
  for (uint32_t y = 0; y < length; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const bool ink = ((x / 3 + y / 2 + seed) % 7 == 0) || (y % 11 == 5 && x > width / 3) || (x * 31 + y * 17 + seed) % 97 == 0;
      // The leftmost pixel is the highest bit: x = 9 sets 0x40 in byte 1. Only pixels below the
      // width are visited, so the padding bits stay 0.
      if (ink) rows[stride * y + x / 8] = static_cast<uint8_t>(rows[stride * y + x / 8] | (0x80u >> (x % 8)));
    }
  }
  return rows;
}

// The page's Group 4 strip as libtiff codes it.
std::vector<uint8_t> CodecGroup4(const std::vector<uint8_t>& rows, uint32_t width, uint32_t length, uint16_t photometric,
                                 const std::string& scratch, uint16_t fillOrder = FILLORDER_MSB2LSB) {
  TIFF* out = TIFFOpen(scratch.c_str(), "w");
  if (!out) return {};
  TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(out, TIFFTAG_IMAGELENGTH, length);
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(out, TIFFTAG_FILLORDER, fillOrder);
  // The whole page goes into strip 0, so reading that one strip back yields all the coded data.
  TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, length);
  // TIFFWriteEncodedStrip takes a writable buffer and may change it while coding, so it gets a
  // copy and the caller's rows stay fit for comparison.
  std::vector<uint8_t> copy(rows);
  TIFFWriteEncodedStrip(out, 0, copy.data(), static_cast<tmsize_t>(copy.size()));
  TIFFClose(out);
  TIFF* in = TIFFOpen(scratch.c_str(), "r");
  if (!in) return {};
  std::vector<uint8_t> coded(static_cast<size_t>(TIFFRawStripSize(in, 0)));
  // The raw read hands over the strip still coded, which is what the container needs; an encoded
  // read would decode it.
  TIFFReadRawStrip(in, 0, coded.data(), static_cast<tmsize_t>(coded.size()));
  TIFFClose(in);
  return coded;
}

// What libtiff reads from a file.
struct CodecTiff {
  uint32_t width = 0, length = 0;
  uint16_t bits = 0, samples = 0, compression = 0, photometric = 0;
  float xResolution = 0;
  std::vector<uint8_t> rows;
};

// Reads strip 0 only, so rows holds the full page just for files with one strip. The result is
// true only if the strip decodes to its full size; libtiff answers -1 on an error.
bool CodecReadTiff(const std::string& path, CodecTiff* t) {
  TIFF* in = TIFFOpen(path.c_str(), "r");
  if (!in) return false;
  TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &t->width);
  TIFFGetField(in, TIFFTAG_IMAGELENGTH, &t->length);
  // The defaulted getters fill in TIFF's default of 1 when the tag is absent. The plain getters
  // leave the field as it was, so a missing resolution stays 0.
  TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &t->bits);
  TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &t->samples);
  TIFFGetField(in, TIFFTAG_COMPRESSION, &t->compression);
  TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &t->photometric);
  TIFFGetField(in, TIFFTAG_XRESOLUTION, &t->xResolution);
  t->rows.resize(static_cast<size_t>(TIFFStripSize(in)));
  const tmsize_t got = TIFFReadEncodedStrip(in, 0, t->rows.data(), static_cast<tmsize_t>(t->rows.size()));
  TIFFClose(in);
  return got == static_cast<tmsize_t>(t->rows.size());
}

class ImageCodecsTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(m_root.Host("C:\\pages"));
    // The sink stands at the end of each chain and gathers the page: data blocks are joined in
    // m_received, and each fraction is kept as tag, numerator, denominator. A test that runs
    // several pages has to clear these itself.
    m_sink.AnswerWith(kCodecData, [this](const km::testhost::ChainMessage& m) {
      auto* p = reinterpret_cast<const uint8_t*>(m.param2);
      m_received.insert(m_received.end(), p, p + (m.param1 & 0xFFFF));
      return 0;
    });
    m_sink.AnswerWith(kCodecRational, [this](const km::testhost::ChainMessage& m) {
      auto* p = reinterpret_cast<const int32_t*>(m.param2);
      m_rationals.push_back({static_cast<int32_t>(m.param1), p[0], p[1]});
      return 0;
    });
  }
  void TearDown() override {
    for (void* c : m_containers) r::ReleaseImage(c);
    EXPECT_EQ(r::LiveContainerCount(), 0u);
    // Holds only if the test closed every module it opened, also after a failed run.
    EXPECT_EQ(r::LiveModuleCount(), 0u);
  }
  uintptr_t Container(const std::vector<std::pair<uint32_t, uint32_t>>& tags, const std::vector<uint8_t>& bytes) {
    void* image = nullptr;
    EXPECT_EQ(r::PrepareImage(nullptr, &image), 0);
    m_containers.push_back(image);
    const auto address = reinterpret_cast<uintptr_t>(image);
    for (auto [tag, value] : tags) EXPECT_EQ(r::SetImageTag(address, tag, value), 0);
    if (!bytes.empty()) {
      EXPECT_EQ(r::AddImageData(address, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    }
    EXPECT_EQ(r::EndImage(address), 0);
    return address;
  }
  // The container read by "FROMZONM" through the pipe into the sink: the run's answer.
  int32_t RunThrough(uintptr_t image, const char* pipeText, uintptr_t pipeStart = 0) {
    // Builds reader, pipe and sink into one chain. The reader is given its container and the pipe,
    // if asked, a start value such as the address of a path; then the links are set from the back
    // to the front, and the run starts at the reader. The records stay in scope until the run is
    // over.
    CodecRecord reader, pipe;
    EXPECT_EQ(r::OpenNamedModule("FROMZONM", &reader), 0);
    EXPECT_EQ(r::OpenNamedModule(pipeText, &pipe), 0);
    EXPECT_EQ(r::GiveImage(&reader, 0, image), 0);
    if (pipeStart) {
      EXPECT_EQ(r::GiveImage(&pipe, 0, pipeStart), 0);
    }
    const auto sinkRecord = m_sink.Record();
    CodecSend(&pipe, kCodecSetNext, reinterpret_cast<uintptr_t>(sinkRecord.data()), 0);
    CodecSend(&reader, kCodecSetNext, reinterpret_cast<uintptr_t>(&pipe), 0);
    std::vector<uint8_t> work(8192);
    const int32_t answer = r::RunChain(reinterpret_cast<uintptr_t>(&reader), work.data(), 8192);
    // Both modules are closed whatever the run answered, because TearDown expects none alive.
    EXPECT_EQ(r::CloseModuleElement(&reader), 0);
    EXPECT_EQ(r::CloseModuleElement(&pipe), 0);
    return answer;
  }
  // The tags keep the order in which they reached the sink, so comparing this list checks the
  // order as well as the values.
  std::vector<std::pair<uint32_t, uintptr_t>> SinkLongs() const {
    std::vector<std::pair<uint32_t, uintptr_t>> longs;
    for (const auto& m : m_sink.Messages())
      if (m.code == kCodecLong) longs.emplace_back(static_cast<uint32_t>(m.param1), m.param2);
    return longs;
  }
  std::string Scratch() const { return m_root.Host("C:\\pages\\scratch.tif"); }

  km::testhost::ChainElement m_sink;
  std::vector<uint8_t> m_received;
  std::vector<std::vector<int32_t>> m_rationals;
  std::vector<void*> m_containers;
};

TEST_F(ImageCodecsTest, Group4PagesComeBackFromTheDecodingPipeAsTheirRows) {
  struct Case {
    const char* name;
    uint32_t width, length;
    uint16_t photometric;
    std::vector<uint8_t> rows;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
  } cases[] = {
      {"text-like page, width not a whole byte", 1001, 37, PHOTOMETRIC_MINISWHITE, CodecBitonalPage(1001, 37, 1)},
      {"black on white read as min-is-black", 640, 20, PHOTOMETRIC_MINISBLACK, CodecBitonalPage(640, 20, 4)},
      {"all white", 64, 8, PHOTOMETRIC_MINISWHITE, std::vector<uint8_t>(64, 0x00)},
      {"all black, 17 wide", 17, 5, PHOTOMETRIC_MINISWHITE, std::vector<uint8_t>(15, 0xFF)},
      {"codes with the first bit low (FillOrder 2)", 300, 12, PHOTOMETRIC_MINISWHITE, CodecBitonalPage(300, 12, 6), FILLORDER_LSB2MSB},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.width % 8) {  // the padding bits of each row are 0, as the decoder gives them
      const size_t stride = (c.width + 7) / 8;
      // For 17 pixels the stride is 3 bytes, leaving 24 - 17 = 7 padding bits, so the last byte is
      // masked with 0x80. This matters for the all-black case, whose bytes are given as 0xFF
      // throughout; the generated pages have zero padding already.
      for (uint32_t y = 0; y < c.length; ++y) c.rows[stride * y + stride - 1] &= static_cast<uint8_t>(0xFF << (stride * 8 - c.width));
    }
    const std::vector<uint8_t> coded = CodecGroup4(c.rows, c.width, c.length, c.photometric, Scratch(), c.fillOrder);
    ASSERT_FALSE(coded.empty());
    m_sink.Clear();
    m_received.clear();
    m_rationals.clear();
    // Tag 259 = 4 marks Group 4 and 266 is the fill order. Tag 282 packs the fraction 200/1 with
    // the numerator in the high half, 0x00C8.
    const uintptr_t image = Container({{256, c.width}, {257, c.length}, {258, 1}, {259, 4}, {262, c.photometric},
                                       {266, c.fillOrder}, {277, 1}, {282, 0x00C80001u}},
                                      coded);
    EXPECT_EQ(RunThrough(image, "G42RUN|RUN2RAS|ZONIP"), 0);
    EXPECT_EQ(m_received, c.rows);
    // Decoding changes two tags: compression becomes 1 and fill order becomes 1, whatever order
    // the codes had. The photometric value passes through unchanged, and the rows are not inverted
    // for it.
    const std::vector<std::pair<uint32_t, uintptr_t>> tags = {
        {256, c.width}, {257, c.length}, {258, 1}, {259, 1}, {262, c.photometric}, {266, 1}, {277, 1}};
    EXPECT_EQ(SinkLongs(), tags);
    EXPECT_EQ(m_rationals, (std::vector<std::vector<int32_t>>{{282, 200, 1}}));
    EXPECT_EQ(m_sink.Codes().front(), 0x513u);
    EXPECT_EQ(m_sink.Codes().back(), 0x533u);
  }
}

TEST_F(ImageCodecsTest, PagesThatAreNotGroup4PassTheDecodingPipeUnchanged) {
  const std::vector<uint8_t> grey = {1, 2, 3, 4, 5, 6};
  const uintptr_t image = Container({{256, 3}, {257, 2}, {258, 8}, {259, 1}}, grey);
  // Compression 1 makes the decoding steps stand aside: the 8-bit bytes arrive as they were, and
  // no tag is added or altered.
  EXPECT_EQ(RunThrough(image, "G42RUN|RUN2RAS|ZONIP"), 0);
  EXPECT_EQ(m_received, grey);
  EXPECT_EQ(SinkLongs(), (std::vector<std::pair<uint32_t, uintptr_t>>{{256, 3}, {257, 2}, {258, 8}, {259, 1}}));
}

TEST_F(ImageCodecsTest, MalformedGroup4DataIsAnErrorAndNothingGoesOn) {
  const std::vector<uint8_t> rows = CodecBitonalPage(300, 40, 2);
  const std::vector<uint8_t> coded = CodecGroup4(rows, 300, 40, PHOTOMETRIC_MINISWHITE, Scratch());
  ASSERT_GT(coded.size(), 16u);
  std::vector<uint8_t> garbage(200);
  // A fixed formula, not random bytes, so the decoder meets the same input in each run.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
  // Data that does not decode to the claimed lines answers kErrRead; tags that cannot describe a
  // Group 4 page answer kErrParam. The too large page claims 2^20 x 2^20 bits, or 128 GiB, and has
  // to be refused by its size before memory is asked for.
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> tags;
    std::vector<uint8_t> data;
    int32_t code;
  } cases[] = {
      {"bytes that are no Group 4 codes", {{256, 300}, {257, 40}, {259, 4}}, garbage, r::kErrRead},
      {"a page cut short", {{256, 300}, {257, 40}, {259, 4}}, std::vector<uint8_t>(coded.begin(), coded.begin() + coded.size() / 3),
       r::kErrRead},
      {"no data at all", {{256, 300}, {257, 40}, {259, 4}}, {}, r::kErrRead},
      {"more lines claimed than coded", {{256, 300}, {257, 400}, {259, 4}}, coded, r::kErrRead},
      {"no width", {{257, 40}, {259, 4}}, coded, r::kErrParam},
      {"Group 4 claimed for 8-bit samples", {{256, 300}, {257, 40}, {258, 8}, {259, 4}}, coded, r::kErrParam},
      {"a page too large to hold", {{256, 0x100000}, {257, 0x100000}, {259, 4}}, coded, r::kErrParam},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_sink.Clear();
    m_received.clear();
    EXPECT_EQ(RunThrough(Container(c.tags, c.data), "G42RUN|RUN2RAS|ZONIP"), c.code);
    // The sink must not even see the opening message 0x513, so the pipe has to finish decoding
    // before it passes anything on.
    EXPECT_EQ(m_sink.Count(0x513), 0u);
    EXPECT_TRUE(m_received.empty());
  }
}

TEST(ImageRunsTest, RowsBecomeRunsAndBackAndBrokenRunsAreRefused) {
  const std::vector<uint8_t> rows = {0x0F, 0xF0, 0xFF, 0x80, 0x00, 0x01};  // 16 pixels x 3 rows
  std::vector<uint8_t> runs;
  // Each line becomes 32-bit words in the machine's byte order: the number of runs, then the run
  // lengths, white first and alternating. Each line's runs must add up to the width.
  r::RasterToRuns(rows, 16, 3, &runs);
  std::vector<uint8_t> back;
  ASSERT_TRUE(r::RunsToRaster(runs, 16, 3, &back));
  EXPECT_EQ(back, rows);
  // Row 1 (0x0F 0xF0): 4 white, 8 black, 4 white.
  const uint32_t first[] = {3, 4, 8, 4};
  EXPECT_EQ(std::memcmp(runs.data(), first, sizeof first), 0);

  // All are read as one line of 16 pixels: 3 + 4 = 7 falls short, 10 + 10 = 20 goes past, and the
  // count 3 has only one run behind it. The last is a complete line with a stray word after it.
  struct Case {
    const char* name;
    std::vector<uint32_t> words;
  } broken[] = {
      {"runs short of the width", {2, 3, 4}},
      {"runs past the width", {2, 10, 10}},
      {"a line missing", {}},
      {"a count with no runs behind it", {3, 16}},
      {"bytes left over", {1, 16, 7}},
  };
  // Three well-formed lines of 512 MiB each: more than the runtime makes rows of.
  const uint32_t wide[6] = {1, 0xFFFFFFF0u, 1, 0xFFFFFFF0u, 1, 0xFFFFFFF0u};
  std::vector<uint8_t> huge(sizeof wide), none;
  std::memcpy(huge.data(), wide, sizeof wide);
  // The input is only 24 bytes and correctly formed, so the refusal must come from the size of the
  // result and not from the runs.
  EXPECT_FALSE(r::RunsToRaster(huge, 0xFFFFFFF0u, 3, &none));
  for (const Case& c : broken) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(c.words.size() * 4);
    if (!bytes.empty()) std::memcpy(bytes.data(), c.words.data(), bytes.size());
    // The 9 is a marker: a refused conversion must leave the caller's output as it was.
    std::vector<uint8_t> out = {9};
    EXPECT_FALSE(r::RunsToRaster(bytes, 16, 1, &out));
    EXPECT_EQ(out, std::vector<uint8_t>{9});
  }
}

TEST_F(ImageCodecsTest, APageIsReadBackInBlocksThroughAPipeOnItsContainer) {
  const std::vector<uint8_t> rows = CodecBitonalPage(1728, 60, 3);  // 216 bytes a row: 12,960
  const std::vector<uint8_t> coded = CodecGroup4(rows, 1728, 60, PHOTOMETRIC_MINISWHITE, Scratch());
  const uintptr_t image = Container({{256, 1728}, {257, 60}, {258, 1}, {259, 4}, {277, 1}, {283, 0x012C0001u}}, coded);

  CodecRecord pipe;
  // The reader is part of this pipe's own text, so the container is given to the pipe itself and
  // no separate reader is linked.
  ASSERT_EQ(r::CreateModuleElement(0, reinterpret_cast<uintptr_t>("FROMZONM|G42RUN|RUN2RAS"), &pipe, r::kModuleByName), 0);
  ASSERT_EQ(r::GiveImage(&pipe, 0, image), 0);
  void* page = nullptr;
  // Runs the page through the pipe into a new container. Its tags describe the decoded rows, so
  // 259 reads 1, while the resolution comes back in the same packed form it was given.
  ASSERT_EQ(r::ReadImageBegin(&pipe, &page), 0);
  const auto address = reinterpret_cast<uintptr_t>(page);
  int32_t value = 0;
  EXPECT_EQ(r::GetImageTag(address, 259, &value), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(r::GetImageTag(address, 256, &value), 0);
  EXPECT_EQ(value, 1728);
  EXPECT_EQ(r::GetImageTag(address, 283, &value), 0);
  EXPECT_EQ(static_cast<uint32_t>(value), 0x012C0001u);

  std::vector<uint8_t> block(8192), back;
  std::vector<int32_t> sizes;
  // Stops at 0, the end of the page, or at a negative error code. The 12,960 bytes come as one
  // full block of 8192 and a rest of 4768.
  for (int32_t n; (n = r::ReadImageBlock(address, block.data(), 8192)) > 0;) {
    sizes.push_back(n);
    back.insert(back.end(), block.begin(), block.begin() + n);
  }
  EXPECT_EQ(sizes, (std::vector<int32_t>{8192, 4768}));
  EXPECT_EQ(back, rows);
  // Asking again after the end keeps answering 0; only after ReadImageEnd is the address itself
  // refused.
  EXPECT_EQ(r::ReadImageBlock(address, block.data(), 8192), 0);
  EXPECT_EQ(r::ReadImageEnd(page), 0);
  EXPECT_EQ(r::ReadImageBlock(address, block.data(), 8192), r::kErrParam);

  // A pipe whose page does not decode gives no page.
  const uintptr_t broken = Container({{256, 1728}, {257, 60}, {259, 4}}, std::vector<uint8_t>(50, 0x5A));
  // The same open pipe takes a new container after the first page was read.
  ASSERT_EQ(r::GiveImage(&pipe, 0, broken), 0);
  // Reset so that the null afterwards shows the failed read gave out no page.
  page = nullptr;
  EXPECT_EQ(r::ReadImageBegin(&pipe, &page), r::kErrRead);
  EXPECT_EQ(page, nullptr);
  EXPECT_EQ(r::CloseModuleElement(&pipe), 0);
  EXPECT_EQ(r::ReadImageBegin(&pipe, &page), r::kErrParam);
  // One unknown name makes the whole text fail. The reader named before it must not stay open,
  // since TearDown counts live modules.
  EXPECT_EQ(r::CreateModuleElement(0, reinterpret_cast<uintptr_t>("FROMZONM|NOSUCH"), &pipe, r::kModuleByName),
            r::kErrNotAvailable);
}

TEST_F(ImageCodecsTest, TheFilePackerWritesPagesLibtiffReadsBackEqual) {
  std::vector<uint8_t> colour(5 * 4 * 3), grey(7 * 3);
  for (size_t i = 0; i < colour.size(); ++i) colour[i] = static_cast<uint8_t>(i * 13);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(255 - i * 9);
  std::vector<uint8_t> bitonal = CodecBitonalPage(16, 5, 0);
  // Width and length must stay the first two tags of each case, because the checks below take them
  // by position.
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> tags;
    std::vector<uint8_t> rows;
    uint16_t bits, samples, photometric;
  } cases[] = {
      {"1-bit", {{256, 16}, {257, 5}, {258, 1}, {259, 1}, {262, 0}, {277, 1}, {282, 0x012C0001u}, {283, 0x012C0001u}}, bitonal, 1, 1,
       PHOTOMETRIC_MINISWHITE},
      {"grey", {{256, 7}, {257, 3}, {258, 8}, {259, 1}, {262, 1}, {277, 1}, {282, 0x012C0001u}, {283, 0x012C0001u}}, grey, 8, 1,
       PHOTOMETRIC_MINISBLACK},
      {"colour", {{256, 5}, {257, 4}, {258, 8}, {259, 1}, {262, 2}, {277, 3}, {282, 0x012C0001u}, {283, 0x012C0001u}}, colour, 8, 3,
       PHOTOMETRIC_RGB},
  };
  const char* path = "C:\\pages\\page.tif";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_received.clear();
    // Each case writes to the same path, so from the second case on the packer also replaces an
    // existing file.
    EXPECT_EQ(RunThrough(Container(c.tags, c.rows), "ZONFPACK", reinterpret_cast<uintptr_t>(path)), 0);
    EXPECT_EQ(m_received, c.rows);  // and the page goes on
    CodecTiff t;
    ASSERT_TRUE(CodecReadTiff(m_root.Host(path), &t));
    EXPECT_EQ(t.width, c.tags[0].second);
    EXPECT_EQ(t.length, c.tags[1].second);
    EXPECT_EQ(t.bits, c.bits);
    EXPECT_EQ(t.samples, c.samples);
    EXPECT_EQ(t.photometric, c.photometric);
    EXPECT_EQ(t.compression, COMPRESSION_NONE);
    EXPECT_FLOAT_EQ(t.xResolution, 300.0f);
    EXPECT_EQ(t.rows, c.rows);
  }

  // Group 4 data is kept as it came, and decodes to its rows.
  const std::vector<uint8_t> rows = CodecBitonalPage(200, 30, 5);
  // These tags leave out 258, which Group 4 data does not need: the packer still writes a file
  // that libtiff decodes.
  const std::vector<uint8_t> coded = CodecGroup4(rows, 200, 30, PHOTOMETRIC_MINISWHITE, Scratch());
  EXPECT_EQ(RunThrough(Container({{256, 200}, {257, 30}, {259, 4}, {262, 0}}, coded), "ZONFPACK", reinterpret_cast<uintptr_t>(path)),
            0);
  CodecTiff t;
  ASSERT_TRUE(CodecReadTiff(m_root.Host(path), &t));
  EXPECT_EQ(t.compression, COMPRESSION_CCITTFAX4);
  EXPECT_EQ(t.rows, rows);
}

TEST_F(ImageCodecsTest, ABadPathOrAFullDiskLeavesNoHalfFile) {
  const std::vector<uint8_t> grey(64 * 64, 0x80);
  const std::vector<std::pair<uint32_t, uint32_t>> tags = {{256, 64}, {257, 64}, {258, 8}, {259, 1}, {277, 1}};
  // A folder that does not exist, a path climbing above the root, a path that is a folder, and an
  // empty path: each must answer kErrOpen. The check after the loop shows that the missing folder
  // was not created on the way.
  for (const char* bad : {"C:\\no such folder\\page.tif", "C:\\..\\..\\page.tif", "C:\\pages", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(RunThrough(Container(tags, grey), "ZONFPACK", reinterpret_cast<uintptr_t>(bad)), r::kErrOpen);
  }
  EXPECT_FALSE(std::filesystem::exists(m_root.Host("C:\\no such folder")));

  // A full disk: the file may grow to 1 KiB only. The old file stays, no new one is left.
  const char* path = "C:\\pages\\kept.tif";
  km::test::WriteHostFile(m_root.Host(path), "old page");
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore = {}, previous = {};
  // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With the
  // signal ignored the write fails with an error instead, which the packer can report.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  struct rlimit small = saved;
  // Only the soft limit is lowered, so the process may raise it again without privileges. The 64 x
  // 64 page needs 4096 bytes and cannot fit into 1024.
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int32_t answer = RunThrough(Container(tags, grey), "ZONFPACK", reinterpret_cast<uintptr_t>(path));
  // The limit holds for the whole process, so it and the signal handling are restored before any
  // check runs. The answer is kept in a variable for that reason.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(answer, r::kErrWrite);
  EXPECT_EQ(km::test::ReadHostFile(m_root.Host(path)), "old page");
  // The sink is not cleared in this test, so this covers the bad paths as well: a page that could
  // not be written is not passed on either.
  EXPECT_EQ(m_sink.Count(0x513), 0u);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(m_root.Host("C:\\pages")))
    left.push_back(entry.path().filename().string());
  // A directory iterator gives names in no fixed order. The list must hold the old file alone, so
  // a temporary file left by the packer would show.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"kept.tif"}));
}

}  // namespace
