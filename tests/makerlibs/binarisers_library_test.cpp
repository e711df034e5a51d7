// The maker's 1-bit libraries on their own, loaded as the driver loads them: the adaptive
// binariser with its jobs and its icon window, the table binariser, the punch-hole remover's
// refusals and its work on pages of other scales, and the page detections of the general library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/interfaces/bintable.h"
#include "platform/interfaces/imgwork.h"
#include "platform/interfaces/ruvip.h"
#include "platform/interfaces/tnlib32.h"
#include "platform/modules.h"
#include "platform/ui/window.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

class BinarisersLibrary : public km::test::TempRootTest {
 protected:
  HMODULE Load(const char* file, const char* name) {
    km::test::InstallMakerModule(m_root, file);
    HMODULE h = LoadLibrary((std::string(km::test::kSharedFilesFolder) + "\\" + name).c_str());
    EXPECT_NE(h, nullptr) << name;
    return h;
  }
  template <class Fn>
  static Fn Proc(HMODULE h, const char* name) {
    auto p = reinterpret_cast<Fn>(GetProcAddress(h, name));
    EXPECT_NE(p, nullptr) << name;
    return p;
  }
};

// Grey lines of 4-byte units: a dark band (30) over columns 8 to 15 of a light page (220).
std::vector<BYTE> BandedGrey(int32_t width, int32_t height, int32_t sync) {
  std::vector<BYTE> grey(static_cast<size_t>(sync) * height, 220);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 8; x < 16; ++x) grey[static_cast<size_t>(y) * sync + x] = 30;
  (void)width;
  return grey;
}

TEST_F(BinarisersLibrary, AdaptiveBinariserJobsAndIconWindow) {
  EXPECT_EQ(FindWindow(km::tnlib32::kIconClass, km::tnlib32::kIconTitle), nullptr);
  HMODULE h = Load("tnlib32.so", "tnlib32.dll");
  ASSERT_NE(h, nullptr);
  EXPECT_NE(FindWindow(km::tnlib32::kIconClass, km::tnlib32::kIconTitle), nullptr) << "while loaded";
  auto start = Proc<km::tnlib32::StartJobFn>(h, "StartTNMKJOB32");
  auto set = Proc<km::tnlib32::SetParameterFn>(h, "SetTNMKParameter32");
  auto binarize = Proc<km::tnlib32::BinarizeFn>(h, "TNMKBinarize32");
  auto end = Proc<km::tnlib32::EndJobFn>(h, "EndTNMKJOB32");

  const int32_t width = 30, height = 6, sync = 32;
  std::vector<BYTE> grey = BandedGrey(width, height, sync);
  std::vector<BYTE> bits(4 * height, 0);
  km::tnlib32::TonemarkImage image{grey.data(), bits.data(), width, height};
  // Without a job: the light page as set bits, the dark band clear (the opposite polarity).
  EXPECT_EQ(binarize(0, &image), height);
  EXPECT_EQ(bits[0], 0xFF);
  EXPECT_EQ(bits[1], 0x00);
  EXPECT_EQ(bits[3], 0xFC) << "bits past the width stay clear";

  // A job keeps its parameters: a dark level above 220 makes everything dark.
  const int32_t job = start();
  ASSERT_NE(job, 0);
  km::tnlib32::TonemarkParams params{{8, 1, 1, 1, 1, 0}, {0.1f, 1.5f, 21.0f}, {245, 230, 64, 64}};
  EXPECT_EQ(set(job, &params), 0);
  EXPECT_EQ(binarize(job, &image), height);
  EXPECT_EQ(bits[0], 0x00);
  EXPECT_EQ(end(job), 0);
  EXPECT_EQ(binarize(job, &image), -1) << "a closed job";
  EXPECT_EQ(set(job, &params), -1);

  FreeLibrary(h);
  EXPECT_EQ(FindWindow(km::tnlib32::kIconClass, km::tnlib32::kIconTitle), nullptr) << "gone with the library";
}

// The adaptive rule written out plainly, line by line: each column's running mean (8 fraction
// bits) starts at the first line's sample and moves by its distance to each later sample shifted
// right by 2 (windows below 16) or 3; a sample is dark below the dark level, or below the light
// level and below (1 - factor) of the integer mean of the means in the window around it, the
// window cut short at the line's ends. Light samples are set bits.
struct AdaptiveRule {
  explicit AdaptiveRule(const km::tnlib32::TonemarkParams& p) : params(p) {}
  void Lines(const BYTE* grey, BYTE* bits, int32_t width, int32_t height) {
    const int32_t window = std::clamp(static_cast<int32_t>(params.afFactors[2]) | 1, 3, 255);
    const int32_t half = window / 2, shift = window >= 16 ? 3 : 2;
    const int64_t keep = 1024 - std::clamp(static_cast<int32_t>(params.afFactors[0] * 1024.0f), 0, 1024);
    const size_t sync = (static_cast<size_t>(width) + 3) / 4 * 4, bitSync = (static_cast<size_t>(width) + 31) / 32 * 4;
    for (int32_t y = 0; y < height; ++y) {
      const BYTE* in = grey + y * sync;
      if (means.empty()) {
        for (int32_t x = 0; x < width; ++x) means.push_back(int64_t{in[x]} * 256);
      } else {
        for (int32_t x = 0; x < width; ++x) means[x] += (int64_t{in[x]} * 256 - means[x]) >> shift;
      }
      BYTE* out = bits + y * bitSync;
      std::fill(out, out + (width + 7) / 8, BYTE{0});
      for (int32_t x = 0; x < width; ++x) {
        const int32_t a = std::max(0, x - half), b = std::min(width, x + half + 1);
        int64_t sum = 0;
        for (int32_t i = a; i < b; ++i) sum += means[i];
        const int64_t cut = sum / (b - a) * keep / 1024;
        const bool dark = in[x] < params.alLevels[1] || (in[x] < params.alLevels[0] && int64_t{in[x]} * 256 < cut);
        if (!dark) out[x / 8] = static_cast<BYTE>(out[x / 8] | (0x80 >> (x % 8)));
      }
    }
  }
  km::tnlib32::TonemarkParams params;
  std::vector<int64_t> means;
};

// Grey lines: levels that sweep every value with noise over them and a band of text-like strokes
// (swept), or white paper with black strokes whose edges are grey and a few grey specks, long
// stretches of it holding no level between black and white (paper).
std::vector<BYTE> MixedGrey(int32_t width, int32_t height, bool paper) {
  const size_t sync = (static_cast<size_t>(width) + 3) / 4 * 4;
  std::vector<BYTE> grey(sync * height, 0);
  uint32_t state = 7;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int32_t noise = static_cast<int32_t>(state >> 27) - 16;
      int32_t v = 0;
      if (!paper) {
        v = (x / 5 + y / 3) % 9 == 0 ? 20 + noise : (x * 7 + y * 13) % 256 + noise;
      } else {
        const int32_t stroke = (x + y / 4) % 150;
        v = stroke < 6 ? 10 : stroke == 6 ? 128 + 4 * noise : (state >> 8) % 997 == 0 ? 200 : 252;
      }
      grey[y * sync + x] = static_cast<BYTE>(std::clamp(v, 0, 255));
    }
  }
  return grey;
}

TEST_F(BinarisersLibrary, AdaptiveBinariserFollowsItsRuleAcrossBlocks) {
  HMODULE h = Load("tnlib32.so", "tnlib32.dll");
  ASSERT_NE(h, nullptr);
  auto start = Proc<km::tnlib32::StartJobFn>(h, "StartTNMKJOB32");
  auto set = Proc<km::tnlib32::SetParameterFn>(h, "SetTNMKParameter32");
  auto binarize = Proc<km::tnlib32::BinarizeFn>(h, "TNMKBinarize32");
  auto end = Proc<km::tnlib32::EndJobFn>(h, "EndTNMKJOB32");
  struct Case {
    const char* name;
    int32_t width;
    float factor, window;
    int32_t light, dark;
    bool paper;
  } cases[] = {
      {"the driver's defaults", 301, 0.1f, 21.0f, 245, 25, false},
      {"the driver's defaults on paper", 2500, 0.1f, 21.0f, 245, 25, true},
      {"a line narrower than the window", 13, 0.1f, 21.0f, 245, 25, false},
      {"a line as wide as the window", 21, 0.1f, 21.0f, 245, 25, false},
      {"one sample", 1, 0.1f, 21.0f, 245, 25, false},
      {"the smallest window, shallow memory", 67, 0.2f, 3.0f, 255, 0, false},
      {"an even window is made odd", 64, 0.1f, 14.0f, 250, 10, false},
      {"the first deep-memory window", 99, 0.3f, 16.0f, 256, 0, false},
      {"the widest window on paper", 700, 0.05f, 255.0f, 240, 30, true},
      {"no factor: the mean itself", 130, 0.0f, 33.0f, 256, 0, false},
      {"the whole mean taken off", 130, 1.0f, 9.0f, 256, 0, false},
      {"levels past the samples' range", 300, 0.1f, 21.0f, 300, -5, true},
      {"a dark level above the light one", 300, 0.1f, 21.0f, 100, 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t height = 23;
    const km::tnlib32::TonemarkParams params{{8, 1, 1, 1, 1, 0}, {c.factor, 1.5f, c.window}, {c.light, c.dark, 64, 64}};
    const std::vector<BYTE> grey = MixedGrey(c.width, height, c.paper);
    const size_t bitSync = (static_cast<size_t>(c.width) + 31) / 32 * 4;
    const size_t sync = (static_cast<size_t>(c.width) + 3) / 4 * 4;
    std::vector<BYTE> want(bitSync * height, 0), got(bitSync * height, 0);
    AdaptiveRule(params).Lines(grey.data(), want.data(), c.width, height);
    // Blocks of 1, 7 and 15 lines through one job: the means carry over.
    const int32_t job = start();
    ASSERT_NE(job, 0);
    ASSERT_EQ(set(job, &params), 0);
    int32_t y = 0;
    for (int32_t lines : {1, 7, 15}) {
      km::tnlib32::TonemarkImage image{grey.data() + y * sync, got.data() + y * bitSync, c.width, lines};
      EXPECT_EQ(binarize(job, &image), lines);
      y += lines;
    }
    EXPECT_EQ(end(job), 0);
    for (int32_t line = 0; line < height; ++line)
      for (int32_t x = 0; x < c.width; ++x)
        ASSERT_EQ(got[line * bitSync + x / 8] & (0x80 >> (x % 8)), want[line * bitSync + x / 8] & (0x80 >> (x % 8)))
            << "line " << line << ", sample " << x;
  }
  FreeLibrary(h);
}

TEST_F(BinarisersLibrary, TableBinariserCutsByBrightness) {
  HMODULE h = Load("BinTable_Ex.so", "BinTable_Ex.dll");
  ASSERT_NE(h, nullptr);
  auto table = Proc<km::bintable::TableBinaFn>(h, "Table_Bina_Ex");
  std::vector<BYTE> grey = {0, 100, 127, 128, 155, 156, 255, 9};
  std::vector<BYTE> bits(4, 0);
  struct Case {
    int32_t brightness;
    BYTE bits;  // light samples as set bits
  } cases[] = {{0, 0x1E}, {11, 0x0E}, {50, 0x02}, {-28, 0x7E}, {-50, 0x7F}, {500, 0x02}, {-500, 0x7F}};
  for (const Case& c : cases) {
    EXPECT_EQ(table({grey.data(), 8, 1, 0, 0, 8, 1}, {bits.data(), 4, 4}, c.brightness), 1) << c.brightness;
    EXPECT_EQ(bits[0], c.bits) << c.brightness;
  }
  EXPECT_EQ(table({grey.data(), 8, 1, 0, 0, 8, 1}, {bits.data(), 0, 4}, 0), -1) << "no room";
  EXPECT_EQ(table({nullptr, 8, 1, 0, 0, 8, 1}, {bits.data(), 4, 4}, 0), -1);
  FreeLibrary(h);
}

TEST_F(BinarisersLibrary, HoleRemoverRefusesWhatItCannotUse) {
  HMODULE h = Load("ImgWork.so", "ImgWork.dll");
  ASSERT_NE(h, nullptr);
  auto hole1 = Proc<km::imgwork::DeleteHole1Fn>(h, "ImgDeleteHole1");
  auto hole2 = Proc<km::imgwork::DeleteHole2Fn>(h, "ImgDeleteHole2");
  std::vector<BYTE> pixels(64, 0);
  km::imgwork::HoleImage grey{pixels.data(), 8, 8, 8, 64, 100, 8, 0};
  km::imgwork::HoleImage bits{pixels.data(), 8, 8, 1, 8, 100, 1, 0};
  km::imgwork::Hole1Params p1{sizeof(km::imgwork::Hole1Params), 128, 0};
  EXPECT_EQ(hole1(&grey, 0, &p1), -1) << "8 bits";
  EXPECT_EQ(hole1(&bits, 0, &p1), 0) << "nothing to fill";
  km::imgwork::Hole1Params small{4, 128, 0};
  EXPECT_EQ(hole1(&bits, 0, &small), -1) << "a record too small";
  km::imgwork::Hole2Params p2{};
  p2.dwSize = sizeof(p2);
  p2.lMasked = 1;
  EXPECT_EQ(hole2(&bits, 0, &bits, &p2), -1) << "masked without a mask";
  FreeLibrary(h);
}

// The page at another resolution or depth than the 1-bit source: it keeps its pixels, and the
// discs found in the source (at 100 dpi) are erased from it at its own scale with the paper's
// colour; a disc away from the edges stays, and a mask that leaves the disc out keeps it.
TEST_F(BinarisersLibrary, HoleRemoverErasesTheSourcesHolesFromAPageAtItsScale) {
  HMODULE h = Load("ImgWork.so", "ImgWork.dll");
  ASSERT_NE(h, nullptr);
  auto hole2 = Proc<km::imgwork::DeleteHole2Fn>(h, "ImgDeleteHole2");
  // Discs of 6 mm: one 7.6 mm from the left edge, one in the middle, at `dpi`.
  auto inDisc = [](int32_t x, int32_t y, int32_t dpi) {
    const int32_t r = 12 * dpi / 100;
    for (int32_t cx : {30 * dpi / 100, 200 * dpi / 100}) {
      const int32_t dx = x - cx, dy = y - 150 * dpi / 100;
      if (dx * dx + dy * dy <= r * r) return true;
    }
    return false;
  };
  std::vector<BYTE> source(52 * 300, 0);
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < 400; ++x)
      if (inDisc(x, y, 100)) source[static_cast<size_t>(y) * 52 + static_cast<size_t>(x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
  km::imgwork::HoleImage src{source.data(), 400, 300, 52, 52 * 300, 100, 1, 0};
  struct Case {
    const char* name;
    int32_t dpi, bitsPerPixel;
    bool masked;
    int32_t erased;
  } cases[] = {
      {"grey at 150 dpi", 150, 8, false, 1},
      {"colour at 200 dpi", 200, 24, false, 1},
      {"1 bit at 200 dpi", 200, 1, false, 1},
      {"grey, the mask leaving the disc out", 150, 8, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t width = 400 * c.dpi / 100, height = 300 * c.dpi / 100;
    const int32_t sync = (width * c.bitsPerPixel + 31) / 32 * 4;
    const int32_t channels = c.bitsPerPixel == 24 ? 3 : 1;
    std::vector<BYTE> page(static_cast<size_t>(sync) * height, c.bitsPerPixel == 1 ? 0 : 220);
    // A pixel as a grey value: a set bit of a 1-bit page is the disc's 40.
    auto at = [&](int32_t x, int32_t y) -> int32_t {
      const size_t line = static_cast<size_t>(y) * static_cast<size_t>(sync);
      if (c.bitsPerPixel == 1) return (page[line + static_cast<size_t>(x / 8)] & (0x80 >> (x % 8))) ? 40 : 220;
      return page[line + static_cast<size_t>(x * channels)];
    };
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        if (!inDisc(x, y, c.dpi)) continue;
        const size_t line = static_cast<size_t>(y) * static_cast<size_t>(sync);
        if (c.bitsPerPixel == 1) {
          page[line + static_cast<size_t>(x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
        } else {
          for (int32_t k = 0; k < channels; ++k) page[line + static_cast<size_t>(x * channels + k)] = 40;
        }
      }
    km::imgwork::HoleImage dst{page.data(), width, height, sync, sync * height, c.dpi, c.bitsPerPixel, 0};
    std::vector<BYTE> maskBits(static_cast<size_t>((width + 31) / 32 * 4) * height, 0xFF);
    km::imgwork::HoleImage mask{maskBits.data(), width, height, (width + 31) / 32 * 4,
                                (width + 31) / 32 * 4 * height, c.dpi, 1, 0};
    if (c.masked) std::fill(maskBits.begin(), maskBits.end(), 0);
    km::imgwork::Hole2Params params{};
    params.dwSize = sizeof(params);
    params.lMasked = c.masked ? 1 : 0;
    params.pMask = c.masked ? &mask : nullptr;
    EXPECT_EQ(hole2(&dst, 0, &src, &params), c.erased);
    const int32_t y = 150 * c.dpi / 100;
    EXPECT_EQ(at(30 * c.dpi / 100, y), c.erased ? 220 : 40) << "the hole near the edge";
    EXPECT_EQ(at(200 * c.dpi / 100, y), 40) << "the disc in the middle";
    EXPECT_EQ(at(5, 5), 220) << "the paper";
  }
  FreeLibrary(h);
}

TEST_F(BinarisersLibrary, BlankCountFromTheXPositionUpToTheLimit) {
  HMODULE h = Load("ruvip.so", "RUVIP.DLL");
  ASSERT_NE(h, nullptr);
  auto count = Proc<km::ruvip::DetectFn>(h, "IsBlankPageEx2");
  // 64 x 16 at 0 dpi (no edge lines): a 2 x 2 square at x 4 and one at x 40.
  std::vector<BYTE> pixels(8 * 16, 0);
  for (int32_t y : {5, 6}) {
    pixels[static_cast<size_t>(y) * 8] = 0x0C;
    pixels[static_cast<size_t>(y) * 8 + 5] = 0x30;
  }
  IMAGEINFOHEADER header{};
  header.dwSize = sizeof(header);
  header.lpBuffer = pixels.data();
  header.lWidth = 64;
  header.lHeight = 16;
  header.lSync = 8;
  header.dwBufferSize = 128;
  header.lBps = 1;
  header.lSpp = 1;
  struct Case {
    uint16_t x;
    uint16_t limit;
    int32_t polarity;
    DWORD marks;
  } cases[] = {{0, 30000, 1, 8}, {8, 30000, 1, 4}, {0, 5, 1, 5}, {0, 30000, 0, 64 * 16 - 8}};
  for (const Case& c : cases) {
    km::ruvip::BlankPageParams params{};
    params.dwSize = sizeof(params);
    params.wXPosition = c.x;
    params.wLimit = c.limit;
    params.lPolarity = c.polarity;
    params.lOptions = km::ruvip::kBlankCountMarks | km::ruvip::kBlankCountNeighboured;
    EXPECT_EQ(count(&header, &params), 0);
    EXPECT_EQ(params.lMarks, c.marks) << c.x << " " << c.limit << " " << c.polarity;
  }
  FreeLibrary(h);
}

// Neighbours are found across the count's 64-pixel words and up to the edges of the line: a
// 136-pixel line is two whole words and part of a third.
TEST_F(BinarisersLibrary, BlankCountNeighboursAcrossWords) {
  HMODULE h = Load("ruvip.so", "RUVIP.DLL");
  ASSERT_NE(h, nullptr);
  auto count = Proc<km::ruvip::DetectFn>(h, "IsBlankPageEx2");
  constexpr int32_t kWidth = 136, kHeight = 8, kSync = 20;
  struct Dot {
    int32_t x, y;
  };
  struct Case {
    const char* what;
    std::vector<Dot> dots;
    bool neighboured;
    DWORD marks;
  } cases[] = {
      {"pair across the first word's end", {{63, 3}, {64, 3}}, true, 2},
      {"lone first pixel of a word", {{64, 3}}, true, 0},
      {"lone last pixel of a word", {{63, 3}}, true, 0},
      {"diagonal across the second word's end", {{127, 2}, {128, 3}}, true, 2},
      {"pair at the line's last pixel", {{134, 4}, {135, 5}}, true, 2},
      {"lone pixels at both ends", {{0, 1}, {135, 6}}, true, 0},
      {"every dark pixel without the neighbour rule", {{0, 0}, {63, 1}, {64, 1}, {135, 7}}, false, 4},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> pixels(static_cast<size_t>(kSync) * kHeight, 0);
    for (const Dot& d : c.dots)
      pixels[static_cast<size_t>(d.y) * kSync + static_cast<size_t>(d.x / 8)] |= static_cast<BYTE>(0x80 >> (d.x % 8));
    IMAGEINFOHEADER header{};
    header.dwSize = sizeof(header);
    header.lpBuffer = pixels.data();
    header.lWidth = kWidth;
    header.lHeight = kHeight;
    header.lSync = kSync;
    header.dwBufferSize = static_cast<DWORD>(pixels.size());
    header.lBps = 1;
    header.lSpp = 1;
    km::ruvip::BlankPageParams params{};
    params.dwSize = sizeof(params);
    params.wLimit = 30000;
    params.lPolarity = 1;
    params.lOptions = km::ruvip::kBlankCountMarks | (c.neighboured ? km::ruvip::kBlankCountNeighboured : 0);
    EXPECT_EQ(count(&header, &params), 0) << c.what;
    EXPECT_EQ(params.lMarks, c.marks) << c.what;
  }
  FreeLibrary(h);
}

}  // namespace
