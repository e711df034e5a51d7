// The shading object, the reference-data reader and the shading step's page set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/imaging/BlockSteps.h"
#include "driver/imaging/Shading.h"
#include "driver/imaging/TextFileReader.h"
#include "driver/object/GammaShading.h"
#include "classlib/DriverLog.h"
#include "kit/base/ZonCodes.h"
#include "support/TransportTest.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace km::driver::imaging;

// A one-line 8-bit shading of one position: black b, white w.
BYTE Shade8(int b, int w, int p, int whiteMax = 255) {
  // Position 0 alone has a reference; the other three bytes pad the line to 4. Correct rewrites
  // the line in place, so the result is read back from line[0].
  CShading shading(whiteMax, 0, 0, 0);
  EXPECT_TRUE(shading.Setup(0, 1, 4, 8, 1, 1, 1));
  const BYTE black = static_cast<BYTE>(b), white = static_cast<BYTE>(w);
  shading.m_pBlack->Load(&black, 1);
  shading.m_pWhite->Load(&white, 1);
  BYTE line[4] = {static_cast<BYTE>(p), 0, 0, 0};
  shading.Correct(line, 4, -1);
  return line[0];
}

// Same as Shade8 for samples kept in words. Reference lengths are in bytes, so one sample is 2.
// The white maximum is 4095 for both the 12-bit and the 16-bit depth.
WORD Shade16(int bits, int b, int w, int p) {
  CShading shading(4095, 0, 0, 0);
  EXPECT_TRUE(shading.Setup(0, 1, 4, bits, 1, 1, 1));
  const WORD black = static_cast<WORD>(b), white = static_cast<WORD>(w);
  shading.m_pBlack->Load(reinterpret_cast<const BYTE*>(&black), 2);
  shading.m_pWhite->Load(reinterpret_cast<const BYTE*>(&white), 2);
  WORD line[2] = {static_cast<WORD>(p), 0};
  shading.Correct(reinterpret_cast<BYTE*>(line), 4, -1);
  return line[0];
}

TEST(ImagingShadingRule, EightBits) {
  // The gain is 255 x 256 / 200 = 326.4 rounded up to 327, and 100 x 327 / 256 truncates to 127. A
  // sample at or above white gives 255 without the gain, and one below black counts as 0.
  EXPECT_EQ(Shade8(10, 210, 110), 127) << "v 100, r 200, K[200] 327";
  EXPECT_EQ(Shade8(10, 210, 210), 255);
  EXPECT_EQ(Shade8(10, 210, 250), 255);
  EXPECT_EQ(Shade8(10, 210, 5), 0);
  // K[200] is 243 x 256 / 200 rounded up, 312, and 199 x 312 / 256 gives 242. With maximum 4000
  // the gain is 5120 and the result 3980, which the clamp brings to 255.
  EXPECT_EQ(Shade8(10, 210, 209, 243), 242) << "red maximum 243: just below white maps close to 243";
  EXPECT_EQ(Shade8(10, 210, 209, 4000), 255) << "a maximum past the data's range stays within the clamp";
}

// Every position against the rule as written, for white maxima in and past the data's range.
TEST(ImagingShadingRule, EightBitPlanesFollowTheRuleEverywhere) {
  for (int32_t whiteMax : {255, 243, 700, 4000}) {
    // The width lets black run through 0 to 63 and white through 56 to 255 in many pairings. Some
    // positions have white below black: at x = 923 black is 61 and white 56, so the range is 0 and
    // the result must be 255.
    constexpr int32_t kWidth = 4096;
    CShading shading(whiteMax, 0, 0, 0);
    ASSERT_TRUE(shading.Setup(0, kWidth, kWidth, 8, 1, 1, 1));
    std::vector<BYTE> black(kWidth), white(kWidth), line(kWidth);
    for (int32_t x = 0; x < kWidth; ++x) {
      black[static_cast<size_t>(x)] = static_cast<BYTE>((x * 7) % 64);
      white[static_cast<size_t>(x)] = static_cast<BYTE>(255 - (x * 13) % 200);
      line[static_cast<size_t>(x)] = static_cast<BYTE>(x % 256);
    }
    shading.m_pBlack->Load(black.data(), kWidth);
    shading.m_pWhite->Load(white.data(), kWidth);
    // The expected values take their gains from the object's own table, so this test checks the
    // arithmetic of Correct; table entries are checked in ResamplingByRatio.
    const std::vector<int32_t>& k = shading.m_pWhite->GainTable();
    std::vector<BYTE> out = line;
    shading.Correct(out.data(), kWidth, -1);
    for (int32_t x = 0; x < kWidth; ++x) {
      const size_t i = static_cast<size_t>(x);
      // Both differences stop at 0. With an empty range v < r can't hold, so the rule gives 255
      // and K[0] doesn't matter.
      const int32_t v = std::max(line[i] - black[i], 0), r = std::max(white[i] - black[i], 0);
      const int32_t index = r < static_cast<int32_t>(k.size()) ? r : static_cast<int32_t>(k.size()) - 1;
      const int32_t want = v < r ? std::min(static_cast<int32_t>((static_cast<int64_t>(v) * k[static_cast<size_t>(index)]) / 256), 255) : 255;
      ASSERT_EQ(out[i], want) << "max " << whiteMax << " at " << x;
    }
  }
}

TEST(ImagingShadingRule, TwelveAndSixteenBits) {
  // At 12 bits the product is cut off: 1950 x 4301 / 4096 = 2047.6 gives 2047. At 16 bits half a
  // unit, 2048, is added before the shift, so the same input gives 2048.
  EXPECT_EQ(Shade16(12, 100, 4000, 2050), 2047) << "r 3900, K 4301, 1950 x 4301 / 4096";
  EXPECT_EQ(Shade16(16, 100, 4000, 2050), (1950 * 4301 + 2048) >> 12);
  // 0x1234 keeps its low 12 bits, 0x234 = 564, and less black 256 that is 308. The range 0xE00 =
  // 3584 has gain 4680, and (308 x 4680 + 2048) >> 12 is 352.
  EXPECT_EQ(Shade16(16, 0x100, 0xF00, 0x1234), ((0x234 - 0x100) * ((4095 * 4096 + 0xE00 - 1) / 0xE00) + 2048) >> 12)
      << "the raw sample is masked to 12 bits";
  EXPECT_EQ(Shade16(16, 0x1100, 0xF00, 0x1234), Shade16(16, 0x100, 0xF00, 0x1234))
      << "the black sample too, as the white one is";
  EXPECT_EQ(Shade16(12, 100, 4000, 4000), 4095);
  // A narrow white range has a gain near 4095 x 4096: a sample far above it saturates, with no
  // product past 32 bits on the way (the sanitizer build checks).
  for (int bits : {12, 16}) {
    // Range 10 has gain 1677312, and 3900 times that needs more than 32 bits. Since 3900 is not
    // below the range, the answer is 4095 without the product.
    EXPECT_EQ(Shade16(bits, 100, 110, 4000), 4095) << bits;
    EXPECT_EQ(Shade16(bits, 100, 101, 4095), 4095) << bits;
    EXPECT_EQ(Shade16(bits, 100, 130, 115), (15 * ((4095 * 4096 + 29) / 30) + (bits == 16 ? 2048 : 0)) >> 12) << bits;
  }
}

TEST(ImagingShadingRule, ColourPlanesAndMissingLines) {
  CShading shading(255, 255, 255, 255);
  ASSERT_TRUE(shading.Setup(0, 2, 4, 8, 3, 1, 1));
  const BYTE black[2] = {0, 0}, white[2] = {200, 100};
  shading.m_pBlack->Load(black, 2);
  shading.m_pRed->Load(white, 2);
  // A reference of 255 over black 0 has gain 256, which is exactly one, so green samples come out
  // unchanged.
  shading.m_pGreen->Fill(255, 2);
  shading.m_pBlue->Load(nullptr, 0);  // no line: the plane stays
  BYTE line[12] = {100, 50, 0, 0, 100, 50, 0, 0, 100, 50, 0, 0};
  shading.Correct(line, 12, -1);
  EXPECT_EQ(line[0], 127);
  EXPECT_EQ(line[1], 127);
  EXPECT_EQ(line[4], 100);
  EXPECT_EQ(line[8], 100) << "blue without a line";
  EXPECT_FALSE(shading.Setup(0, 2, 4, 10, 1, 1, 1));
}

TEST(ImagingShadingRule, OnlyCoveredPositionsAreCorrected) {
  CShading shading(255, 0, 0, 0);
  ASSERT_TRUE(shading.Setup(0, 4, 4, 8, 1, 1, 1));
  const BYTE black[2] = {0, 0}, white[2] = {100, 100};
  shading.m_pBlack->Load(black, 2);
  shading.m_pWhite->Load(white, 2);
  BYTE line[4] = {50, 50, 50, 50};
  shading.Correct(line, 4, -1);
  EXPECT_EQ(line[1], 127);
  EXPECT_EQ(line[2], 50) << "no reference for position 2";
}

// An image at twice the references' resolution: positions 2x and 2x + 1 take reference x.
TEST(ImagingShadingRule, ReferencesAtHalfTheImagesResolution) {
  for (int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    CShading shading(bits == 8 ? 255 : 4095, 0, 0, 0);
    // The last two arguments are the ratio of image to reference resolution, here 2 to 1. Two
    // loaded samples therefore become four, one for each image position.
    ASSERT_TRUE(shading.Setup(0, 4, 8, bits, 1, 2, 1));
    const WORD black[2] = {0, 0}, white[2] = {100, 200};
    const BYTE black8[2] = {0, 0}, white8[2] = {100, 200};
    if (bits == 8) {
      shading.m_pBlack->Load(black8, 2);
      shading.m_pWhite->Load(white8, 2);
    } else {
      shading.m_pBlack->Load(reinterpret_cast<const BYTE*>(black), 4);
      shading.m_pWhite->Load(reinterpret_cast<const BYTE*>(white), 4);
    }
    ASSERT_EQ(shading.m_pWhite->GetSamples(), 4);
    if (bits == 8) {
      BYTE line[8] = {50, 50, 100, 100, 9, 9, 9, 9};
      shading.Correct(line, 8, -1);
      EXPECT_EQ(std::vector<BYTE>(line, line + 5), (std::vector<BYTE>{127, 127, 127, 127, 9}));
    } else {
      WORD line[4] = {50, 50, 100, 100};
      shading.Correct(reinterpret_cast<BYTE*>(line), 8, -1);
      EXPECT_EQ(std::vector<WORD>(line, line + 4), (std::vector<WORD>{2048, 2048, 2048, 2048}));
    }
  }
}

TEST(ImagingShadingRef, ResamplingByRatio) {
  struct Case {
    // The ratio is image over reference resolution, and position i takes sample i x den / num
    // rounded down. With 2/3, position 2 takes sample 3 and position 6 sample 9; position 7 would
    // need sample 10, which is past the line, so seven are kept.
    int32_t num, den;
    std::vector<BYTE> kept;
  } cases[] = {{1, 2, {0, 2, 4, 6, 8}}, {2, 3, {0, 1, 3, 4, 6, 7, 9}}, {300, 600, {0, 2, 4, 6, 8}},
               {1, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
               // Twice the reference's resolution: each sample serves two positions.
               {600, 300, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9}}};
  for (const Case& c : cases) {
    CShadingRef ref;
    ref.SetRatio(c.num, c.den);
    BYTE line[10];
    for (int i = 0; i < 10; ++i) line[i] = static_cast<BYTE>(i);
    ref.Load(line, 10);
    ASSERT_EQ(ref.GetSamples(), static_cast<int32_t>(c.kept.size())) << c.num << "/" << c.den;
    for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(*ref.GetLine(static_cast<int32_t>(i)), c.kept[i]);
  }
  CShadingRef ref;
  // An entry is the maximum times the scale divided by the index, rounded up; the scale is 256 for
  // 255 and 4096 for 4095. Entry 0 is 0, as there is no range to divide by. For 3900, 4300.8
  // becomes 4301.
  ref.MakeGainTable(255);
  EXPECT_EQ(ref.GainTable()[200], 327);
  EXPECT_EQ(ref.GainTable()[0], 0);
  ref.MakeGainTable(4095);
  EXPECT_EQ(ref.GainTable().size(), 4096u);
  EXPECT_EQ(ref.GainTable()[3900], 4301);
}

// A reference-data file: the file word, then records.
std::string RecordFile(std::initializer_list<std::tuple<BYTE, int32_t, int32_t, std::string>> records) {
  std::string bytes(4, '\0');
  bytes[0] = 0x78;
  for (const auto& [id, num, den, data] : records) {
    // A record is the id byte, three 32-bit fields with the low byte first (numerator,
    // denominator, data length) and then the data without padding. A first record of 3 data bytes
    // starts at offset 4, its data at 17 and the next record at 20.
    std::string header(13, '\0');
    header[0] = static_cast<char>(id);
    const uint32_t fields[3] = {static_cast<uint32_t>(num), static_cast<uint32_t>(den),
                                static_cast<uint32_t>(data.size())};
    for (int f = 0; f < 3; ++f)
      for (int b = 0; b < 4; ++b) header[1 + 4 * f + b] = static_cast<char>(fields[f] >> (8 * b));
    bytes += header + data;
  }
  return bytes;
}

class ImagingReaderTest : public km::test::TempRootTest {
 protected:
  TextFileReader* Open(const std::string& bytes) {
    km::test::WriteHostFile(m_root.Host("C:\\ref.dat"), bytes);
    // The fixture owns the reader, and a new one replaces that of an earlier call, so a pointer
    // from that call must not be used afterwards.
    m_reader = std::make_unique<TextFileReader>();
    m_reader->Open("C:\\ref.dat");
    return m_reader.get();
  }
  std::unique_ptr<TextFileReader> m_reader;
};

TEST_F(ImagingReaderTest, KeysByIdAndResolutionAsFractions) {
  TextFileReader* reader = Open(RecordFile({{0x13, 300, 1, "aaa"}, {0x07, 600, 1, "bb"}, {0x13, 1200, 2, "cccc"}}));
  EXPECT_EQ(reader->FileWord(), 0x78u);
  // 1200/2 equals 600/1, so the third record matches by value though neither field is equal.
  // FindKey writes the record's length into the key.
  TextFileReader::Key key{0x13, 600, 1, 0};
  ASSERT_TRUE(reader->FindKey(key));
  EXPECT_EQ(key.dwLength, 4u);
  BYTE buffer[8] = {};
  // ReadData takes no key: it reads the record FindKey settled on, so the search has to come
  // first.
  ASSERT_NE(reader->ReadData(buffer, sizeof(buffer)), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "cccc");
  EXPECT_EQ(reader->ReadData(buffer, 3), nullptr) << "a record longer than the buffer";
  TextFileReader::Key missing{0x13, 400, 1, 0};
  EXPECT_FALSE(reader->FindKey(missing));
  // This record lies before the one found earlier, so a search must not simply go on from the last
  // hit.
  TextFileReader::Key other{0x07, 600, 1, 0};
  ASSERT_TRUE(reader->FindKey(other));
  EXPECT_EQ(other.dwLength, 2u);
}

TEST_F(ImagingReaderTest, RecordsPastTheFilesEndFail) {
  std::string bytes = RecordFile({{0x01, 300, 1, "abcdef"}});
  // The header still says 6 bytes while 4 are left. The key is found all the same, and the
  // shortfall shows when the data is read.
  bytes.resize(bytes.size() - 2);
  TextFileReader* reader = Open(bytes);
  TextFileReader::Key key{0x01, 300, 1, 0};
  ASSERT_TRUE(reader->FindKey(key));
  BYTE buffer[16];
  EXPECT_EQ(reader->ReadData(buffer, sizeof(buffer)), nullptr) << "the data ends early";
  TextFileReader* empty = Open(std::string(2, '\0'));
  EXPECT_FALSE(empty->FindKey(key));
}

// ---- The page's shading object ----

CFilterParams PageParams(int32_t bps, bool front) {
  CFilterParams p;
  p.lBps = bps;
  p.ratXRes = {300, 1};
  p.dwScannerState = front ? km::driver::state::kFrontSide : 0;
  return p;
}

// Every buffer: the front line of ramp values from front, the back line from back.
SHADINGDATA Data(int32_t bytes) {
  SHADINGDATA data;
  data.lCount = bytes;
  data.lResNumerator = 300;
  data.lResDenominator = 1;
  // Both sides share one buffer, front half first, and lCount is the length of one side. The
  // distinct values tell which buffer and which half a reference came from.
  auto fill = [bytes](ShadingBuffer& b, BYTE front, BYTE back) {
    b.resize(2 * static_cast<size_t>(bytes));
    for (int32_t i = 0; i < bytes; ++i) {
      b[static_cast<size_t>(i)] = front;
      b[static_cast<size_t>(bytes + i)] = back;
    }
  };
  fill(data.pbShadingDataBlack, 10, 20);
  fill(data.pbShadingDataGray, 200, 180);
  fill(data.pbShadingDataColorR, 190, 170);
  fill(data.pbShadingDataColorG, 195, 175);
  fill(data.pbShadingDataColorB, 185, 165);
  fill(data.pbShadingDataDropOutG, 150, 140);
  return data;
}

TEST(ImagingShadingPage, SidesMaximaAndDepths) {
  CImageInfo grey(6, 2, 8, 1, PLANE_ORDER);
  const SHADINGDATA data = Data(6);
  ShadingOptions options;
  auto front = MakePageShading(grey, PageParams(8, true), data, options);
  EXPECT_EQ(*front->m_pBlack->GetLine(0), 10);
  EXPECT_EQ(*front->m_pWhite->GetLine(0), 200);
  EXPECT_EQ(front->m_pRed->GainTable()[243], 256) << "red maximum 243 by default";
  auto back = MakePageShading(grey, PageParams(8, false), data, options);
  EXPECT_EQ(*back->m_pBlack->GetLine(0), 20) << "the back half";
  EXPECT_EQ(*back->m_pWhite->GetLine(0), 180);
  EXPECT_EQ(back->m_pWhite->GetSamples(), 6) << "lineBytes rounds up to 8, the side holds 6";

  CFilterParams dropout = PageParams(8, false);
  // With back drop-out 2 the white reference comes from the back half of the green drop-out
  // buffer, 140, in place of the grey one's 180.
  dropout.lBackDropout = 2;
  auto green = MakePageShading(grey, dropout, data, options);
  EXPECT_EQ(*green->m_pWhite->GetLine(0), 140);
  EXPECT_EQ(*green->m_pRed->GetLine(0), 255);
  EXPECT_EQ(*green->m_pBlue->GetLine(0), 255);
  EXPECT_EQ(green->m_pGreen->GetLine(0), nullptr) << "only the last row loads the colour references";

  try {
    MakePageShading(grey, PageParams(10, true), data, options);
    FAIL() << "depth 10";
  } catch (int code) {
    EXPECT_EQ(code, ZON_ERR_SOFTWARE);
  }
  CImageInfo wide(4, 1, 16, 1, PLANE_ORDER);
  auto deep = MakePageShading(wide, PageParams(16, true), data, options);
  EXPECT_EQ(deep->m_pRed, nullptr) << "black and white only";
}

TEST(ImagingShadingPage, GreyPageThroughTheStep) {
  CImageInfo* image = new CImageInfo(6, 2, 8, 1, PLANE_ORDER);
  std::memset(image->Buffer(), 105, image->BufferSize());
  const SHADINGDATA data = Data(6);
  std::unique_ptr<CShading> shading;
  CFilterParams params = PageParams(8, true);
  // The step corrects the image in place, returns the same pointer and leaves the object it built
  // in shading. Sample 105 less black 10 is 95 of a range of 190: gain 344, result 127.
  ASSERT_EQ(CorrectShading(image, params, &data, shading, ShadingOptions{}), image);
  EXPECT_EQ(image->Buffer()[0], (95 * ((255 * 256 + 189) / 190)) >> 8);
  ASSERT_NE(shading, nullptr);
  // Cancelled or shading off: the object stays, blocks pass untouched.
  std::memset(image->Buffer(), 105, image->BufferSize());
  ShadingOptions cancel;
  cancel.lCancel = 1;
  CorrectShading(image, params, &data, shading, cancel);
  EXPECT_EQ(image->Buffer()[0], 105);
  params.dwScannerState |= km::driver::state::kShadingOff;
  // These options have no cancel, so here the state flag alone keeps the block unchanged.
  CorrectShading(image, params, &data, shading, ShadingOptions{});
  EXPECT_EQ(image->Buffer()[0], 105);
  std::unique_ptr<CShading> none;
  CorrectShading(image, PageParams(8, true), nullptr, none, ShadingOptions{});
  EXPECT_EQ(none, nullptr);
  delete image;
}

// A 12-bit scan's black line comes packed, two samples in three bytes: it is loaded unpacked,
// its even samples first and its odd ones behind them, as the page's lines are split; the
// unpacked line is freed, and the log says so.
class ImagingShadingTwelveBits : public km::test::TransportTest {};

TEST_F(ImagingShadingTwelveBits, TheBlackLineIsUnpackedSplitAndFreed) {
  const WORD samples[6] = {100, 200, 300, 400, 500, 4095};
  SHADINGDATA data = Data(9);  // 9 bytes a side: 6 samples
  BYTE packed[9] = {};
  for (size_t i = 0; i < 6; i += 2) {
    // For 100 (0x064) and 200 (0x0C8) the bytes are 64 80 0C: the low byte of the first, then the
    // low nibble of the second above the high nibble of the first, then the rest of the second.
    packed[3 * i / 2] = static_cast<BYTE>(samples[i]);
    packed[3 * i / 2 + 1] = static_cast<BYTE>((samples[i] >> 8) | ((samples[i + 1] & 0xF) << 4));
    packed[3 * i / 2 + 2] = static_cast<BYTE>(samples[i + 1] >> 4);
  }
  std::memcpy(data.pbShadingDataBlack.data(), packed, sizeof packed);
  CImageInfo image(6, 1, 16, 1, PLANE_ORDER);
  CFilterParams params = PageParams(12, true);
  params.lUsedBps = 12;
  // Logging is on just for this call. The log is read and logging switched off before the first
  // ASSERT, since a failing ASSERT leaves the test at once.
  SetWriteLogMode(1);
  auto shading = MakePageShading(image, params, data, ShadingOptions{});
  const std::vector<std::string> log = km::test::DriverLogMessages(m_root);
  SetWriteLogMode(0);
  ASSERT_NE(shading, nullptr);
  const BYTE* line = shading->m_pBlack->GetLine(0);
  ASSERT_NE(line, nullptr);
  const WORD expected[6] = {100, 300, 500, 200, 400, 4095};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(line[2 * i] | (line[2 * i + 1] << 8), expected[i]) << i;
  const bool freed = std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.rfind("ShadingStep(", 0) == 0 && l.find(") : delete [] lpBlackLine 0x") != std::string::npos;
  });
  EXPECT_TRUE(freed);
}

}  // namespace
