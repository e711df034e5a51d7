// The tone curve of a page and its automatic exposure.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "classlib/DriverLog.h"
#include "classlib/Histogram.h"
#include "classlib/PrivateTemp.h"
#include "driver/imaging/BlockSteps.h"
#include "driver/object/GammaShading.h"
#include "kit/base/ZonCodes.h"
#include "platform/files.h"

namespace km::driver::imaging {

namespace {

// Settles a page's polarity and brightness from its histogram, then maps the page's samples to 8
// bits through a curve built from them. The two steps share the filter parameters: the measurement
// writes lNegaPosiMode and lBrightness, and the curve reads them. Measuring must therefore come
// before the first application, because the caller's curve pointer keeps the built tables for
// later images.
void DumpHistogram(const CHistogram& histogram, const std::string& path) {
  if (!path.empty()) histogram.DumpToFile(path.c_str());
}

// A file of the driver's private temporary folder; empty without the folder.
std::string PrivateTempFile(const char* name) {
  std::string folder;
  if (!GetPrivateTempFolder(folder)) return {};
  return folder + name;
}

// The red curve as decimal lines and as bytes.
void DumpCurve(const BYTE* table, int32_t entries) {
  std::string text;
  for (int32_t i = 0; i < entries; ++i) text += std::to_string(table[i]) + "\n";
  const std::string txt = PrivateTempFile("GammaData.txt");
  const std::string dat = PrivateTempFile("GammaData.dat");
  if (!txt.empty()) km::platform::WriteFileAtomically(txt, text);
  if (!dat.empty()) km::platform::WriteFileAtomically(dat, std::string(reinterpret_cast<const char*>(table), entries));
}

int32_t PolarityOf(const CFilterParams& params) {
  return params.lNegaPosi == 2 ? params.lNegaPosiMode : params.lNegaPosi;
}
// An unmeasured -3 also falls back to 128, which becomes an offset of 0 once 128 is subtracted.
int32_t BrightnessOf(const CFilterParams& params) { return params.lBrightness > 0 ? params.lBrightness : 128; }

}  // namespace

void MeasureExposure(const CImageInfo& image, CFilterParams& params, int32_t nPosition,
                     const ExposureOptions& options) {
  if (params.lNegaPosi != 2 && params.lBrightness != -3) return;
  if (params.lNegaPosi != 2) params.lNegaPosiMode = params.lNegaPosi;
  // Only an image that is both first and last block, so the whole page, is measured; for a block
  // of a divided page a -3 stays in lBrightness.
  if ((nPosition & (kBlockFirst | kBlockLast)) != (kBlockFirst | kBlockLast)) return;
  try {
    // A view of the page's pixels narrowed to the centred area (the whole page outside 0-99 %).
    CImageInfo area(image);
    area.CropCentre(options.lAeAreaPercent / 100.0);
    CHistogram histogram;
    if (!histogram.Build(area, params.lUsedBps ? params.lUsedBps : area.Bps())) return;
    DumpHistogram(histogram, options.histRowPath);
    // Polarity is judged first because the exposure below takes it from lNegaPosiMode.
    if (params.lNegaPosi == 2) {
      CNPJudge judge;
      params.lNegaPosiMode = judge.Judge(histogram) ? 1 : 0;
    }
    if (params.lBrightness == -3) {
      CAutoExposure exposure;
      exposure.SetAdjustment(params.lAEFaintAdjustment);
      exposure.SetPolarity(params.lNegaPosiMode != 0);
      params.lBrightness = exposure.GetBrightness(histogram);
    }
    DumpHistogram(histogram, options.histPath);
  } catch (...) {
    // The page goes on as it came.
  }
}

// The caller gets back pImage itself, changed in place or untouched, or null once it has been
// deleted on failure.
CImageInfo* ApplyToneCurve(CImageInfo* pImage, CFilterParams& params,
                           std::unique_ptr<CGamma>& curve, const ToneOptions& options, int32_t* plCode) {
  if (!pImage) return nullptr;
  if (options.lGammaCancel != 0 || !params.IsGammaStepOn()) return pImage;
  // A bi-level page has no tones to map (the image library has no curve for one bit): it passes
  // on as the scanner thresholded it.
  if (pImage->Bps() == 1) return pImage;
  try {
    // Brightness, contrast and polarity are read only while the curve is built; a later change has
    // no effect until the pointer is reset.
    if (!curve) {
      const GAMMACOLORDATA* g = params.pbGammaData;
      // A table shorter than the 256 entries announced to CGamma is passed as null instead.
      auto table = [](const GammaTable& t) { return t.size() >= 256 ? t.data() : nullptr; };
      const BYTE* red = nullptr;
      const BYTE* green = nullptr;
      const BYTE* blue = nullptr;
      if (g && params.lTrueSpp == 3) {
        red = table(g->pbGammaColorRed);
        green = table(g->pbGammaColorGreen);
        blue = table(g->pbGammaColorBlue);
      } else if (g) {
        red = green = blue = table(g->pbGammaColorGray);
      }
      curve = std::make_unique<CGamma>(params.lUsedBps ? params.lUsedBps : pImage->Bps(), red, green, blue, 256);
      const bool gammaOn = params.IsGamma();
      const int32_t polarity = PolarityOf(params);
      const int32_t brightness = BrightnessOf(params);
      if (!gammaOn) {
        // Text enhancement takes precedence over error diffusion: a depth of 8 gives 0x208 for the
        // first and 0x88 for the second.
        int32_t word = params.lTrueBps;
        if (params.IsTextEnhanced()) {
          word += 0x200;
        } else if (params.IsErrorDiffusion()) {
          word += 0x80;
        }
        const int32_t contrast = params.lContrast > 0 ? params.lContrast : 4;
        curve->GetGammaData(pImage->BitsPerPixel(), word, brightness - 128, contrast, polarity == 0);
      } else if (options.lBrightnessAlways != 0) {
        curve->OffsetTables(brightness - 128);
      }
      // With gamma on, a fixed polarity of 0 leaves the tables alone, while a judged 0 (lNegaPosi
      // 2) complements them.
      if (polarity == 0 && !(gammaOn && params.lNegaPosi != 2)) curve->ComplementTables();
      if (options.lGammaDebug != 0) DumpCurve(curve->LoadRedTable(nullptr), curve->GetTableSize());
    }
    // The copy is made before SetBps so that it keeps the input depth for Filter.
    CImageInfo source(*pImage);
    pImage->SetBps(8);
    if (curve->Filter(*pImage, source) < 0) throw ZON_ERR_SOFTWARE;
    return pImage;
  } catch (int32_t lCode) {
    if (plCode) *plCode = lCode;
  } catch (...) {
    if (plCode) *plCode = ZON_ERR_NOMEM;
  }
  curve.reset();
  delete pImage;
  return nullptr;
}

}  // namespace km::driver::imaging
