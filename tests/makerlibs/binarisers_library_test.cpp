// The maker's 1-bit libraries on their own, loaded as the driver loads them: the adaptive
// binariser with its jobs and its icon window, the table binariser, the punch-hole remover's
// refusals and the page detections of the general library.
#include <gtest/gtest.h>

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

TEST_F(BinarisersLibrary, TableBinariserCutsByBrightness) {
  HMODULE h = Load("BinTable_Ex.so", "BinTable_Ex.dll");
  ASSERT_NE(h, nullptr);
  auto table = Proc<km::bintable::TableBinaFn>(h, "Table_Bina_Ex");
  std::vector<BYTE> grey = {0, 100, 127, 128, 155, 156, 255, 9};
  std::vector<BYTE> bits(4, 0);
  struct Case {
    int32_t brightness;
    BYTE bits;  // light samples as set bits
  } cases[] = {{0, 0x1E}, {128, 0x1E}, {100, 0x06}, {200, 0x7E}};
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
