/*
 * Supplies a test driver that acts as a small scanner, together with the factory that makes it. A
 * test's configuration callback is kept in a static hook, copied into the driver when the factory
 * makes it, and run in the middle of the start. The start depends on its order: capability values
 * are filled first, the callback may change them, and after that the tags are initialised, entered
 * in the standard-tag table and given their defaults.
 */
#include "ImageTestDriver.h"

#include <new>

#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceListC.h"
#include "kit/tags/SDKChoiceRangeC.h"

namespace imagetest {
namespace {

// The function-local static is built on first use, so OnCreate and CreateDriver share one hook
// whatever the order of static initialisation.
std::function<void(ImageTestDriverC&)>& CreateHook() {
  static std::function<void(ImageTestDriverC&)> hook;
  return hook;
}

constexpr SDKDefValueEntry kTable[] = {SDKDefSection(150), SDKDefEnd()};

template <class Fixed>
void Fill(Fixed& list, std::initializer_list<int32_t> values) {
  list.Clear();
  for (int32_t v : values) list.Append(v);
}

}  // namespace

void RangeTag::GetChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceRangeC(m_min, m_max, 1, m_def, 1, GetChoiceManager()));
}

void DataOrientationTag::GetChoice(SDKChoiceHolderC& holder) {
  // Static, so the values outlive the call whether the list copies them or not; the 4 below is the
  // array's length.
  static const SDKLongC kTurns[] = {1, 2, 3, 4};
  holder.Set(new SDKChoiceListLongC(4, kTurns, 1, GetChoiceManager()));
}

ImageTestDriverC::ImageTestDriverC()
    : modeLimit(*this, "ModeLimit", 0x14FB), xInch(*this, "XPositionInch", 0x901, 0, 100, 0),
      yInch(*this, "YPositionInch", 0x902, 0, 100, 0), widthInch(*this, "ImageWidthInch", 0x903, 0, 100, 85),
      lengthInch(*this, "ImageLengthInch", 0x904, 0, 100, 110) {}

ImageTestDriverC::~ImageTestDriverC() = default;

const SDKDefValueEntry* ImageTestDriverC::GetDefaultValueTable() { return kTable; }

// A scanner of bitonal, 2-, 4- and 8-bit grey and 12- and 24-bit colour with 2-colour and optimised
// palettes, G3 coding both ways, three dither patterns, and its own data orientation.
void ImageTestDriverC::StartDriver() {
  Fill(m_SamplesPerPixelList, {1, 3});
  Fill(m_GreyBitsList, {1, 2, 4, 8});
  Fill(m_ColourBitsList, {4, 8});
  Fill(m_StdGreyBitsList, {1, 4, 8});
  Fill(m_StdColourBitsList, {8});
  Fill(m_ImageFormatList, {0x101, 0x102, 0x104, 0x108, 0x308, 0x00020108, 0x0C030108});
  m_nExtraFormatCodes = 2;
  Fill(m_StdImageFormatList, {0x101, 0x104, 0x108, 0x308, 0x00020108, 0x0C030108});
  m_dwImageFormatMask = 0x1 | 0x2 | 0x8 | 0x80 | (1u << 19) | (1u << 23) | (1u << 30) | (1u << 31);
  m_lOptionValue[SDK_IMAGE_BITONAL] = 0;
  m_lOptionValue[SDK_IMAGE_GREY] = 1;
  m_lOptionValue[SDK_IMAGE_COLOUR] = 2;
  m_bColourWith2Or4Bit = 1;
  m_bColour2Bit = 1;
  m_lPaletteOptions = 0x3;
  Fill(m_PlanarList, {1, 2});
  m_bChunky = 0;
  m_bG3OneDim = 1;
  m_bG3TwoDim = 1;
  m_lKey3301 = 2;
  // This count must agree with the length of the array below.
  m_nDitherNames = 3;
  m_pDitherNames.reset(new SDKAsciiChoiceItemC[3]{SDKAsciiChoiceItemC("None", 1), SDKAsciiChoiceItemC("Bayer", 2),
                                                  SDKAsciiChoiceItemC("Diffusion", 3)});
  m_bSeparateDataOrientation = 1;
  // Runs here so that a test can override the values above before the tags are readied;
  // Group3Options, for one, has id 0 if both coding flags are cleared.
  if (configure) configure(*this);

  for (int32_t i = 0; i < m_nTags; ++i) m_pTags[i].pTag->Initialize();
  FixUpTagIDs();
  m_pTagWindow = &window;
  const std::pair<SDKStdTag, SDKTagBaseC*> pointers[] = {
      {StdTagWindow, &window},
      {StdTagMode, &mode},
      {StdTagSamplesPerPixel, &samples},
      {StdTagBitsPerSample, &bits},
      {StdTagPhotoMetric, &photo},
      {StdTagScanBitsPerPixel, &scanBits},
      {StdTagColorReductMethod, &reduct},
      {StdTagModeLimit, &modeLimit},
      {StdTagCompression, &compression},
      {StdTagGroup3Options, &group3},
      {StdTagScanOrientation, &scanOrientation},
      {StdTagDataOrientation, &dataOrientation},
      {StdTagTotalOrientation, &totalOrientation},
      {StdTagXPositionInch, &xInch},
      {StdTagYPositionInch, &yInch},
      {StdTagImageWidthInch, &widthInch},
      {StdTagImageLengthInch, &lengthInch},
  };
  for (const auto& [eTag, pTag] : pointers) m_pStdTags[eTag] = pTag;

  // Full access is on just while the defaults are stored, and m_bStarted is set last, when the
  // tags are ready.
  m_bFullAccess = true;
  for (int32_t i = 0; i < m_nTags; ++i) m_pTags[i].pTag->SetDefault();
  m_bFullAccess = false;
  m_bStarted = true;
}

void ImageTestDriverC::OnCreate(std::function<void(ImageTestDriverC&)> configure) {
  CreateHook() = std::move(configure);
}

}  // namespace imagetest

// The factory the model's driver supplies; here it makes the image test driver.
SDKDriverBaseC* CreateDriver() {
  // The nothrow form lets a failed allocation be reported as the kit's error code in place of
  // std::bad_alloc.
  auto* driver = new (std::nothrow) imagetest::ImageTestDriverC;
  if (!driver) throw ZON_ERR_NOMEM;
  // The driver keeps its own copy, so changing the hook later does not affect it.
  if (auto& hook = imagetest::CreateHook()) driver->configure = hook;
  return driver;
}
