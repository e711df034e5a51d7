// The shading step against the simulated scanner's sensor: the references as its shading reads
// send them (front and back interleaved byte by byte), de-interleaved as the model does, correct
// the raw lines it sends back into the clean page within 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "classlib/ImageInfo.h"
#include "devsim/Shading.h"
#include "driver/filter/FilterParams.h"
#include "driver/imaging/BlockSteps.h"
#include "driver/imaging/Shading.h"
#include "driver/object/GammaShading.h"
#include "driver/object/PelmoDriverC.h"

namespace {

using namespace km::driver::imaging;
using km::devsim::ShadingReference;

constexpr int32_t kRawDpi = 300;
constexpr int32_t kRawWidth = 700;  // pixels of the page and of each side's reference line
constexpr int32_t kRawLines = 5;

// A shading read of the simulated scanner, de-interleaved: the front line, then the back line.
ShadingBuffer ReadReference(ShadingReference reference) {
  std::vector<uint8_t> sent = km::devsim::ShadingReadData(reference, kRawDpi, 2 * kRawWidth);
  PelmoDriverC::DeinterleaveShading(sent.data(), static_cast<uint32_t>(sent.size()));
  return ShadingBuffer(sent.begin(), sent.end());
}

SHADINGDATA SensorData() {
  SHADINGDATA data;
  data.lCount = kRawWidth;
  data.lResNumerator = kRawDpi;
  data.lResDenominator = 1;
  data.pbShadingDataBlack = ReadReference(ShadingReference::Black);
  data.pbShadingDataGray = ReadReference(ShadingReference::Grey);
  data.pbShadingDataColorR = ReadReference(ShadingReference::Red);
  data.pbShadingDataColorG = ReadReference(ShadingReference::Green);
  data.pbShadingDataColorB = ReadReference(ShadingReference::Blue);
  return data;
}

uint8_t CleanValue(int32_t x, int32_t y, int32_t channel) {
  return static_cast<uint8_t>((x * 7 + y * 31 + channel * 85) % 256);
}

CFilterParams RawPageParams(bool front) {
  CFilterParams p;
  p.lBps = 8;
  p.ratXRes = {kRawDpi, 1};
  p.dwScannerState = front ? km::driver::state::kFrontSide : 0;
  return p;
}

TEST(ImagingShadingRaw, DeinterleavedReadsAreEachSidesLevels) {
  const ShadingBuffer grey = ReadReference(ShadingReference::Grey);
  ASSERT_EQ(grey.size(), 2u * kRawWidth);
  for (int32_t x = 0; x < kRawWidth; ++x) {
    ASSERT_EQ(grey[static_cast<size_t>(x)], km::devsim::ShadingLevel(ShadingReference::Grey, 0, x, kRawDpi));
    ASSERT_EQ(grey[static_cast<size_t>(kRawWidth + x)],
              km::devsim::ShadingLevel(ShadingReference::Grey, 1, x, kRawDpi));
  }
}

TEST(ImagingShadingRaw, RawGreyAndColourPagesComeBackClean) {
  const SHADINGDATA data = SensorData();
  ShadingOptions flat;  // maxima 255 on every channel: the clean page's own range
  flat.lRedMax = 255;
  struct Layout {
    const char* name;
    int32_t channels;
    LONG order;
  };
  // Colour blocks come in lines of planes, or with a pixel's samples together.
  for (const Layout& l : {Layout{"grey", 1, PLANE_ORDER}, Layout{"colour planes", 3, PLANE_ORDER},
                          Layout{"colour pixels", 3, PIXEL_ORDER}}) {
    for (int side = 0; side < 2; ++side) {
      SCOPED_TRACE(testing::Message() << l.name << ", side " << side);
      const size_t channels = static_cast<size_t>(l.channels);
      // What the scanner sends: pixel order, raw.
      std::vector<uint8_t> sent(static_cast<size_t>(kRawWidth) * kRawLines * channels);
      auto sentAt = [&](int32_t y, int32_t x, size_t c) -> uint8_t& {
        return sent[(static_cast<size_t>(y) * kRawWidth + static_cast<size_t>(x)) * channels + c];
      };
      for (int32_t y = 0; y < kRawLines; ++y)
        for (int32_t x = 0; x < kRawWidth; ++x)
          for (size_t c = 0; c < channels; ++c) sentAt(y, x, c) = CleanValue(x, y, static_cast<int32_t>(c));
      km::devsim::MakeRawLines(sent.data(), kRawWidth, kRawLines, l.channels, side, kRawDpi);
      auto* image = new CImageInfo(kRawWidth, kRawLines, 8, l.channels, l.order);
      const size_t sync = static_cast<size_t>(image->Sync());
      auto at = [&](int32_t y, int32_t x, size_t c) -> uint8_t& {
        if (l.order == PIXEL_ORDER)
          return image->Buffer()[static_cast<size_t>(y) * sync + static_cast<size_t>(x) * channels + c];
        return image->Buffer()[(static_cast<size_t>(y) * channels + c) * sync + static_cast<size_t>(x)];
      };
      for (int32_t y = 0; y < kRawLines; ++y)
        for (int32_t x = 0; x < kRawWidth; ++x)
          for (size_t c = 0; c < channels; ++c) at(y, x, c) = sentAt(y, x, c);
      std::unique_ptr<CShading> shading;
      ASSERT_EQ(CorrectShading(image, RawPageParams(side == 0), &data, shading, flat), image);
      int worst = 0;
      for (int32_t y = 0; y < kRawLines; ++y)
        for (int32_t x = 0; x < kRawWidth; ++x)
          for (size_t c = 0; c < channels; ++c)
            worst = std::max(worst, std::abs(at(y, x, c) - CleanValue(x, y, static_cast<int32_t>(c))));
      EXPECT_LE(worst, 1);
      delete image;
    }
  }
}

TEST(ImagingShadingRaw, TheOtherSidesReferencesMissTheCleanPage) {
  // The back's levels on a front page: the de-interleave's halves are not interchangeable.
  const SHADINGDATA data = SensorData();
  auto* image = new CImageInfo(kRawWidth, 1, 8, 1, PLANE_ORDER);
  for (int32_t x = 0; x < kRawWidth; ++x) image->Buffer()[x] = CleanValue(x, 0, 0);
  km::devsim::MakeRawLines(image->Buffer(), kRawWidth, 1, 1, 0, kRawDpi);
  std::unique_ptr<CShading> shading;
  CorrectShading(image, RawPageParams(false), &data, shading, ShadingOptions{});
  int worst = 0;
  for (int32_t x = 0; x < kRawWidth; ++x) worst = std::max(worst, std::abs(image->Buffer()[x] - CleanValue(x, 0, 0)));
  EXPECT_GT(worst, 1);
  delete image;
}

}  // namespace
