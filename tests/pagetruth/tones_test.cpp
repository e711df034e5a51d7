// The tone settings on a page of grey steps, scanned through ZonMain as km310-scan scans it (its
// settings by name, its page loop) on the simulated KM-310 at 150 dpi: brightness, contrast,
// gamma (the identity and a curve) and edge emphasis move each of the paper's eight steps (0, 36,
// 72, 109, 145, 182, 218, 255) the way their names say and by as much as their levels ask, one way
// over their whole range, in every mode that offers them: grey and colour by their levels, line
// art through the threshold (the part of a step that comes out white), the dithered mode by the
// share of its white dots; alone and with what a user turns on beside them.
//
// The host's root is the page-truth suite's (its global environment, in this program).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "devsim/Config.h"
#include "devsim/Registry.h"
#include "kit/base/ZonCodes.h"
#include "scan/DriverHost.h"
#include "scan/DriverRoot.h"
#include "scan/PageFile.h"
#include "scan/ScanOptions.h"
#include "scan/ScanSession.h"
#include "scan/ScanSettings.h"
#include "support/PaperTruth.h"
#include "support/TruthBatch.h"

namespace {

constexpr int32_t kToneDpi = 150;
// The paper's steps, left to right across the bottom half of the grey page.
constexpr std::array<int32_t, 8> kPaperSteps = {0, 36, 72, 109, 145, 182, 218, 255};
constexpr uint16_t kToneGammaGrayFront = 0x56B;
constexpr uint16_t kToneGammaGrayBack = 0x709;
constexpr uint16_t kToneGammaRgbFront[] = {0x568, 0x569, 0x56A};
constexpr uint16_t kToneSendGamma = 0x607;  // ZON_DRV_SENDGAMMA: the host's table is the one used

enum class ToneMode { LineArt, Dithered, Grey, Colour };

const char* ToneModeName(ToneMode m) {
  switch (m) {
    case ToneMode::LineArt: return "line art";
    case ToneMode::Dithered: return "dithered";
    case ToneMode::Grey: return "grey";
    case ToneMode::Colour: return "colour";
  }
  return "";
}

bool IsBiLevel(ToneMode m) { return m == ToneMode::LineArt || m == ToneMode::Dithered; }

using ToneSettings = std::vector<std::pair<std::string, std::string>>;

// The eight steps of a page as seen: each step's mean level (0 .. 255) inside its column, away
// from its edges; in one bit that is the part of it that is white, times 255.
using Steps = std::array<double, 8>;

struct ToneScan {
  ToneMode mode = ToneMode::Grey;
  bool twoSided = false;
  ToneSettings settings{};
  // Host requests after the settings, before the scan (a gamma table of its own).
  std::function<void(const km::tools::DriverHost&)> host{};
  std::string name{};  // for the pages kept
};

// A gamma table through the host: the entries of each table named, then the driver told that the
// table is the host's (its channel then takes the table as it stands).
void SendGammaTables(const km::tools::DriverHost& host, std::initializer_list<uint16_t> tables,
                     const std::function<int32_t(int32_t)>& curve) {
  for (uint16_t table : tables) {
    for (int32_t i = 0; i < 256; ++i) {
      ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, table | (static_cast<uintptr_t>(i) << 16), static_cast<uint32_t>(curve(i))),
                0);
    }
    ASSERT_EQ(host.Send(kToneSendGamma, table), 0);
  }
}

// With PAGETRUTH_PAGES naming a folder, the pages go there as PNG files ("tones-<name>-<n>.png").
void KeepTonePage(const std::string& name, size_t n, const km::tools::PageImage& page) {
  const char* folder = std::getenv("PAGETRUTH_PAGES");
  if (!folder || !*folder || name.empty()) return;
  km::tools::PageFile file(std::string(folder) + "/tones-" + name + "-" + std::to_string(n) + ".png",
                           km::tools::WriteSettings{km::tools::FileFormat::Png});
  file.Add(page);
  file.Commit();
}

// Scans one A5 sheet of grey steps (both sides when two-sided) and hands each page's luminance on.
void ScanGreySteps(const ToneScan& s, const std::function<void(const pagetruth::Grey&)>& page) {
  km::devsim::ResetScanners();
  std::string error;
  // One sheet: its front, and its back in turn when two-sided.
  const auto parsed =
      km::devsim::ParseConfig(s.twoSided ? "generate = grey:a5,grey:a5\n" : "generate = grey:a5\n", &error);
  ASSERT_TRUE(parsed) << error;
  km::devsim::SimConfig config = *parsed;
  config.dpi = kToneDpi;
  config.duplex = s.twoSided;
  km::devsim::AttachScanner(config);

  km::tools::DriverHost host;
  ASSERT_NO_FATAL_FAILURE(pagetruth::StartDriver(host));
  km::tools::ScanOptions options;
  options.resolution = std::to_string(kToneDpi);
  options.mode = s.mode == ToneMode::Grey ? "gray" : s.mode == ToneMode::Colour ? "color" : "lineart";
  if (s.twoSided) options.source = km::tools::ScanSource::Duplex;
  options.settings.push_back({"PageSize", "A5"});
  if (s.mode == ToneMode::Dithered) options.settings.push_back({"Dither", "Error Diffusion"});
  for (const auto& setting : s.settings) options.settings.push_back(setting);
  pagetruth::Batch batch;
  ASSERT_NO_FATAL_FAILURE(pagetruth::ScanBatch(host, options, batch, s.host));
  EXPECT_EQ(batch.outcome.failure, 0) << batch.outcome.failedStep << " " << batch.outcome.problem;
  EXPECT_EQ(batch.pages.size(), s.twoSided ? 2u : 1u) << "pages";
  for (size_t i = 0; i < batch.pages.size(); ++i) {
    KeepTonePage(s.name, i + 1, batch.pages[i].image);
    page(pagetruth::GreyOfPage(batch.pages[i].image));
  }
}

// Each page's steps: the mean level inside each step's column, away from its edges.
std::vector<Steps> ScanSteps(const ToneScan& s) {
  std::vector<Steps> measured;
  ScanGreySteps(s, [&](const pagetruth::Grey& grey) {
    Steps steps{};
    const int32_t y0 = grey.height * 6 / 10, y1 = grey.height * 9 / 10;
    for (size_t k = 0; k < steps.size(); ++k) {
      const int32_t x0 = static_cast<int32_t>(k) * grey.width / 8 + 10;
      const int32_t x1 = (static_cast<int32_t>(k) + 1) * grey.width / 8 - 10;
      int64_t sum = 0, count = 0;
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x, ++count) sum += grey.At(x, y);
      steps[k] = count ? static_cast<double>(sum) / static_cast<double>(count) : 0.0;
    }
    measured.push_back(steps);
  });
  return measured;
}

std::string StepsText(const Steps& steps) {
  std::string text;
  for (double v : steps) text += (text.empty() ? "" : " ") + std::to_string(static_cast<int32_t>(std::lround(v)));
  return text;
}

double Total(const Steps& steps) { return std::accumulate(steps.begin(), steps.end(), 0.0); }

// What a one-bit page shows of a grey level, as a share of white times 255: line art is white
// at or above the slice level, the dithered page as light as the level, in dots.
double BiLevelOf(ToneMode mode, int32_t level, int32_t slice = 128) {
  if (mode == ToneMode::LineArt) return level >= slice ? 255.0 : 0.0;
  return std::clamp(level, 0, 255);
}

// The scanner's contrast steps 1 .. 7 on its scale, and the level a paper level comes out at
// with one of them and a brightness shift.
int32_t ContrastByte(int32_t step) { return (step - 1) * 254 / 6 + 1; }
int32_t ScannedLevel(int32_t paper, int32_t contrast, int32_t shift = 0) {
  const double gain = std::exp2((ContrastByte(contrast) - 128) / 127.0);
  return std::clamp(static_cast<int32_t>(std::lround((paper - 128) * gain)) + 128 + shift, 0, 255);
}

// ---- Brightness ----

// Brightness 1 .. 255 in every mode, alone and with what a user turns on beside it: each step is
// at least as light as at the level below, the page lighter as a whole, and each step as light as
// the paper's level shifted by brightness - 128 (line art: white from 256 - brightness up).
TEST(PageTruthTones, BrightnessLightensEveryModeOneWay) {
  struct Beside {
    const char* name;
    ToneSettings settings;
    bool twoSided = false;
    bool levelsKept = true;  // the steps' levels are the shifted paper's (no other tone change)
  } besides[] = {
      {"alone", {}},
      {"both sides", {}, true},
      {"straightened", {{"RuvDeskew", "1"}}},
      {"edge emphasis", {{"EdgeEmphasisIntensity", "5"}}},
      {"contrast", {{"Contrast", "6"}}, false, false},
  };
  for (ToneMode mode : {ToneMode::LineArt, ToneMode::Dithered, ToneMode::Grey, ToneMode::Colour}) {
    for (const Beside& b : besides) {
      SCOPED_TRACE(std::string(ToneModeName(mode)) + ", " + b.name);
      Steps last{};
      last.fill(-1.0);
      for (int32_t brightness : {1, 64, 128, 192, 255}) {
        SCOPED_TRACE("brightness " + std::to_string(brightness));
        ToneScan s{mode, b.twoSided, b.settings};
        s.settings.push_back({"Brightness", std::to_string(brightness)});
        s.name = std::string("brightness-") + ToneModeName(mode)[0] + "-" + std::to_string(&b - besides) + "-" +
                 std::to_string(brightness);
        const std::vector<Steps> pages = ScanSteps(s);
        for (const Steps& steps : pages) {
          for (size_t k = 0; k < steps.size(); ++k) EXPECT_GE(steps[k] + 1.0, last[k]) << "step " << k;
          EXPECT_GT(Total(steps), Total(last) + 8.0) << StepsText(steps) << " after " << StepsText(last);
          if (b.levelsKept) {
            for (size_t k = 0; k < steps.size(); ++k) {
              const int32_t shifted = std::clamp(kPaperSteps[k] + brightness - 128, 0, 255);
              const int32_t seen = mode == ToneMode::LineArt ? kPaperSteps[k] : shifted;
              const double want = IsBiLevel(mode) ? BiLevelOf(mode, seen, 256 - brightness) : shifted;
              EXPECT_NEAR(steps[k], want, IsBiLevel(mode) ? 16.0 : 3.0) << "step " << k << ": " << StepsText(steps);
            }
          }
        }
        if (pages.size() == 2) {
          for (size_t k = 0; k < 8; ++k) EXPECT_NEAR(pages[1][k], pages[0][k], 3.0) << "the back as the front";
        }
        if (!pages.empty()) last = pages.front();
      }
    }
  }
}

// ---- Contrast ----

// Contrast 1 .. 7 spreads the steps about the middle, from half to twice the paper's spread:
// the dark steps darker and the light ones lighter at each level up. In line art the cut sits at
// the threshold, so contrast moves it only off the middle: towards the middle, one way.
TEST(PageTruthTones, ContrastSpreadsTheStepsAboutTheMiddle) {
  for (ToneMode mode : {ToneMode::Dithered, ToneMode::Grey, ToneMode::Colour}) {
    for (bool withBrightness : {false, true}) {
      SCOPED_TRACE(std::string(ToneModeName(mode)) + (withBrightness ? ", brightness 160" : ""));
      double spread = -1.0;
      Steps last{};
      for (int32_t contrast = 1; contrast <= 7; ++contrast) {
        SCOPED_TRACE("contrast " + std::to_string(contrast));
        ToneScan s{mode};
        s.settings = {{"Contrast", std::to_string(contrast)}};
        if (withBrightness) s.settings.push_back({"Brightness", "160"});
        s.name =
            std::string("contrast-") + ToneModeName(mode)[0] + (withBrightness ? "b" : "") + std::to_string(contrast);
        const std::vector<Steps> pages = ScanSteps(s);
        ASSERT_FALSE(pages.empty());
        const Steps& steps = pages.front();
        for (size_t k = 0; k < steps.size(); ++k) {
          const int32_t level = ScannedLevel(kPaperSteps[k], contrast, withBrightness ? 32 : 0);
          EXPECT_NEAR(steps[k], BiLevelOf(mode, level), IsBiLevel(mode) ? 16.0 : 3.0) << "step " << k;
          if (contrast > 1 && !withBrightness) {
            if (kPaperSteps[k] < 128) {
              EXPECT_LE(steps[k], last[k] + 1.0) << "a dark step lightened";
            } else {
              EXPECT_GE(steps[k] + 1.0, last[k]) << "a light step darkened";
            }
          }
        }
        const double now = steps[5] - steps[2];
        EXPECT_GT(now, spread) << StepsText(steps);
        spread = now;
        last = steps;
      }
    }
  }
  // Line art: a light threshold (brightness 192) darkens as contrast rises, a dark one (64)
  // lightens, the middle one (128) stays.
  for (auto [brightness, sign] : {std::pair{64, 1}, std::pair{128, 0}, std::pair{192, -1}}) {
    SCOPED_TRACE("line art, brightness " + std::to_string(brightness));
    double lastWhite = -1.0;
    for (int32_t contrast : {1, 4, 7}) {
      ToneScan s{ToneMode::LineArt, false,
                 {{"Contrast", std::to_string(contrast)}, {"Brightness", std::to_string(brightness)}}};
      const std::vector<Steps> pages = ScanSteps(s);
      ASSERT_FALSE(pages.empty());
      const double white = Total(pages.front());
      for (size_t k = 0; k < 8; ++k) {
        const int32_t level = ScannedLevel(kPaperSteps[k], contrast);
        EXPECT_NEAR(pages.front()[k], level >= 256 - brightness ? 255.0 : 0.0, 16.0)
            << "contrast " << contrast << " step " << k;
      }
      if (lastWhite >= 0) {
        if (sign > 0) {
          EXPECT_GE(white, lastWhite) << "contrast " << contrast;
        } else if (sign < 0) {
          EXPECT_LE(white, lastWhite) << "contrast " << contrast;
        } else {
          EXPECT_EQ(white, lastWhite) << "contrast " << contrast;
        }
      }
      lastWhite = white;
    }
  }
}

// ---- Gamma ----

// Custom gamma with the driver's own tables (the identity) leaves every step as the standard
// gamma does, in every mode and on both sides; a table of the host's own (a lightening curve)
// takes each step to its entry, on the side whose table it is.
TEST(PageTruthTones, GammaTablesTakeEachStepToTheirEntry) {
  const auto curve = [](int32_t i) { return static_cast<int32_t>(std::lround(255.0 * std::sqrt(i / 255.0))); };
  for (ToneMode mode : {ToneMode::LineArt, ToneMode::Dithered, ToneMode::Grey, ToneMode::Colour}) {
    SCOPED_TRACE(ToneModeName(mode));
    const std::vector<Steps> standard = ScanSteps({mode, true, {{"Gamma", "0"}}});
    const std::vector<Steps> identity = ScanSteps({mode, true, {{"Gamma", "1"}}, nullptr,
                                                   std::string("gamma-identity-") + ToneModeName(mode)[0]});
    ASSERT_EQ(standard.size(), 2u);
    ASSERT_EQ(identity.size(), 2u);
    for (size_t side = 0; side < 2; ++side)
      for (size_t k = 0; k < 8; ++k) {
        EXPECT_NEAR(identity[side][k], standard[side][k], 2.0) << "side " << side << " step " << k;
      }

    // The curve on the front only: the back keeps the identity.
    ToneScan s{mode, true, {{"Gamma", "1"}}};
    s.name = std::string("gamma-curve-") + ToneModeName(mode)[0];
    s.host = [&](const km::tools::DriverHost& host) {
      if (mode == ToneMode::Colour) {
        SendGammaTables(host, {kToneGammaRgbFront[0], kToneGammaRgbFront[1], kToneGammaRgbFront[2]}, curve);
      } else {
        SendGammaTables(host, {kToneGammaGrayFront}, curve);
      }
    };
    const std::vector<Steps> curved = ScanSteps(s);
    ASSERT_EQ(curved.size(), 2u);
    for (size_t k = 0; k < 8; ++k) {
      EXPECT_NEAR(curved[0][k], BiLevelOf(mode, curve(kPaperSteps[k])), IsBiLevel(mode) ? 16.0 : 3.0)
          << "front step " << k << ": " << StepsText(curved[0]);
      EXPECT_NEAR(curved[1][k], standard[1][k], 2.0) << "back step " << k;
      EXPECT_GE(curved[0][k] + 1.0, standard[0][k]) << "the curve lightens";
    }
    EXPECT_GT(Total(curved[0]), Total(standard[0]) + 8.0);
  }
  // The back's own table: the back follows it, the front keeps the identity.
  ToneScan back{ToneMode::Grey, true, {{"Gamma", "1"}}};
  back.host = [&](const km::tools::DriverHost& host) { SendGammaTables(host, {kToneGammaGrayBack}, curve); };
  const std::vector<Steps> pages = ScanSteps(back);
  ASSERT_EQ(pages.size(), 2u);
  for (size_t k = 0; k < 8; ++k) {
    EXPECT_NEAR(pages[0][k], kPaperSteps[k], 3.0) << "front step " << k;
    EXPECT_NEAR(pages[1][k], curve(kPaperSteps[k]), 3.0) << "back step " << k;
  }
}

// ---- Edge emphasis ----

// The sharpness of the edge between two steps (109 | 145, at the middle of the page), read along
// one line as its steepest rise from one sample to the next: it grows with the intensity, from
// softened (1, 2) through the scanner's own (3, also with edge emphasis off) to sharpened (4, 5),
// while the steps' levels stay.
TEST(PageTruthTones, EdgeEmphasisSharpensTheEdgesBetweenTheSteps) {
  for (ToneMode mode : {ToneMode::Grey, ToneMode::Colour}) {
    for (bool withBrightness : {false, true}) {
      SCOPED_TRACE(std::string(ToneModeName(mode)) + (withBrightness ? ", brightness 100" : ""));
      std::vector<double> rises;
      for (int32_t intensity : {0, 1, 2, 3, 4, 5}) {
        ToneScan s{mode};
        s.settings = {{"EdgeEmphasis", intensity == 0 ? "0" : "1"}};
        if (intensity != 0) s.settings.push_back({"EdgeEmphasisIntensity", std::to_string(intensity)});
        if (withBrightness) s.settings.push_back({"Brightness", "100"});
        s.name = std::string("edge-") + ToneModeName(mode)[0] + (withBrightness ? "b" : "") + std::to_string(intensity);
        double rise = 0.0;
        Steps steps{};
        ScanGreySteps(s, [&](const pagetruth::Grey& grey) {
          const int32_t y = grey.height * 3 / 4;
          const int32_t edge = grey.width / 2;
          for (int32_t x = edge - 4; x <= edge + 4; ++x) {
            rise = std::max(rise, static_cast<double>(grey.At(x, y)) - grey.At(x - 1, y));
          }
          for (size_t k = 0; k < 8; ++k) {
            steps[k] = grey.At(static_cast<int32_t>(k) * grey.width / 8 + grey.width / 16, y);
          }
        });
        SCOPED_TRACE("intensity " + std::to_string(intensity) + ": " + StepsText(steps));
        for (size_t k = 1; k + 1 < 8; ++k) {
          const int32_t level = std::clamp(kPaperSteps[k] + (withBrightness ? -28 : 0), 0, 255);
          EXPECT_NEAR(steps[k], level, 3.0) << "the step's level, step " << k;
        }
        if (intensity == 3) {
          EXPECT_EQ(rise, rises.front()) << "edge emphasis off reads as the scanner's own";
        }
        if (intensity >= 2) {
          EXPECT_GT(rise, rises.back()) << "the edge at intensity " << intensity;
        }
        rises.push_back(rise);
      }
      EXPECT_NEAR(rises[3], 36.0, 2.0) << "the paper's own edge";
      EXPECT_LT(rises[1], 30.0) << "softened";
      EXPECT_GT(rises[5], 50.0) << "sharpened";
    }
  }
  // In one bit the steps away from the edges keep their white: the emphasis works on edges.
  for (ToneMode mode : {ToneMode::LineArt, ToneMode::Dithered}) {
    SCOPED_TRACE(ToneModeName(mode));
    const std::vector<Steps> plain = ScanSteps({mode, false, {{"EdgeEmphasis", "0"}}});
    const std::vector<Steps> sharp = ScanSteps({mode, false, {{"EdgeEmphasisIntensity", "5"}}});
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(sharp.empty());
    for (size_t k = 0; k < 8; ++k) EXPECT_NEAR(sharp[0][k], plain[0][k], 16.0) << "step " << k;
  }
}

}  // namespace
