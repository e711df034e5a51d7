// CZonmFilter: pages as image containers of the kit runtime, through its modules.
#include "kit/filters/CZonmFilter.h"

#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKFilterPipeEndC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"

namespace {

// Collects a page into an image container of the runtime and, at the page's end, either saves it
// to a file or reads it back as new tags and data blocks. Tags fill m_Announced; the first data
// block makes MakeContainer build m_pImage from them, with gaps filled from m_Last.
// WindowDoneMessage then closes the container and calls SavePage or ReadPageBack, as m_bSave says.
// m_bInPage is set between window start and window done, and outside it messages pass through. A
// failure sends an error and answers -1, so that CFilter::RunFilter drains the batch.
constexpr uint16_t kZonmWidth = 256;
constexpr uint16_t kZonmLength = 257;
constexpr uint16_t kZonmBits = 258;
constexpr uint16_t kZonmCompression = 259;
constexpr uint16_t kZonmPhotometric = 262;
constexpr uint16_t kZonmOrientation = 274;
constexpr uint16_t kZonmSamples = 277;
constexpr uint16_t kZonmXResolution = 282;
constexpr uint16_t kZonmYResolution = 283;
constexpr uint16_t kZonmPlanar = 284;
constexpr uint16_t kZonmXPosition = 286;
constexpr uint16_t kZonmYPosition = 287;
constexpr uint16_t kZonmContainerFlag = 1280;
constexpr uint16_t kZonmOutXResolution = 4096;
constexpr uint16_t kZonmOutYResolution = 4097;
constexpr int32_t kZonmBlock = 8192;

// The setting a recorded long tag goes to, or null.
int32_t* ZonmSetting(CZonmFilter::ImageSettings& s, uint16_t wTag) {
  switch (wTag) {
    case kZonmWidth: return &s.lWidth;
    case kZonmLength: return &s.lLength;
    case kZonmBits: return &s.lBitsPerSample;
    case kZonmCompression: return &s.lCompression;
    case kZonmPhotometric: return &s.lPhotometric;
    case kZonmSamples: return &s.lSamplesPerPixel;
    case kZonmPlanar: return &s.lPlanar;
    default: return nullptr;
  }
}

void ZonmComplete(int32_t& value, int32_t last) {
  if (value == CZonmFilter::kNotSet) value = last;
}

// Whole dots per unit of a resolution, rounded; kNotSet for none.
int32_t ZonmWholeResolution(int32_t lNumerator, int32_t lDenominator) {
  if (lNumerator == CZonmFilter::kNotSet || lDenominator == CZonmFilter::kNotSet || lDenominator <= 0 || lNumerator < 0)
    return CZonmFilter::kNotSet;
  // Adding half the denominator rounds to the nearest whole: 601/2 gives (601 + 1) / 2 = 301. The
  // 64-bit sum cannot overflow.
  return static_cast<int32_t>((static_cast<int64_t>(lNumerator) + lDenominator / 2) / lDenominator);
}

}  // namespace

CZonmFilter::~CZonmFilter() { ReleasePage(); }

void CZonmFilter::RunFilter() {
  SDKRtFilterThreadBegin();
  CFilter::RunFilter();
  SDKRtFilterThreadEnd();
}

void CZonmFilter::ReleasePage() {
  if (m_pImage) SDKRtReleaseImage(m_pImage);
  m_pImage = nullptr;
}

int32_t CZonmFilter::WindowStartMessage(SDKMsgC* pMsg) {
  ReleasePage();
  // m_Last is left alone, so that the new page can inherit what it does not announce.
  m_Announced = ImageSettings{};
  m_bInPage = true;
  return PassOn(pMsg);
}

int32_t CZonmFilter::LongTagMessage(SDKMsgC* pMsg) {
  auto* tag = static_cast<SDKMsgTagLongC*>(pMsg);
  int32_t* setting = m_bInPage ? ZonmSetting(m_Announced, tag->GetTag()) : nullptr;
  if (!setting) return PassOn(pMsg);
  *setting = tag->GetValue();
  // A size that comes with the data (the length at the page's end) still reaches the container.
  if (m_pImage) SDKRtSetImageTag(m_pImage, tag->GetTag(), static_cast<uint32_t>(tag->GetValue()));
  // When saving, the original messages travel on downstream and the file is made beside them.
  if (m_bSave) return PassOn(pMsg);
  delete pMsg;  // read back from the page at its end
  return 0;
}

int32_t CZonmFilter::RatTagMessage(SDKMsgC* pMsg) {
  auto* tag = static_cast<SDKMsgTagRatC*>(pMsg);
  if (m_bInPage && tag->GetTag() == kZonmXResolution) {
    m_Announced.lXResNumerator = tag->GetNumerator();
    m_Announced.lXResDenominator = tag->GetDenominator();
    m_Announced.lXResolution = ZonmWholeResolution(tag->GetNumerator(), tag->GetDenominator());
  } else if (m_bInPage && tag->GetTag() == kZonmYResolution) {
    m_Announced.lYResNumerator = tag->GetNumerator();
    m_Announced.lYResDenominator = tag->GetDenominator();
  }
  return PassOn(pMsg);
}

int32_t CZonmFilter::MakeContainer() {
  ImageSettings& a = m_Announced;
  const ImageSettings& l = m_Last;
  ZonmComplete(a.lSamplesPerPixel, l.lSamplesPerPixel);
  ZonmComplete(a.lBitsPerSample, l.lBitsPerSample);
  ZonmComplete(a.lCompression, l.lCompression);
  ZonmComplete(a.lPhotometric, l.lPhotometric);
  ZonmComplete(a.lPlanar, l.lPlanar);
  ZonmComplete(a.lWidth, l.lWidth);
  ZonmComplete(a.lLength, l.lLength);
  // The fraction and its rounded value are inherited together so that they agree. An unusable
  // fraction, such as one with denominator 0, also counts as not set here.
  if (a.lXResolution == kNotSet) {
    a.lXResNumerator = l.lXResNumerator;
    a.lXResDenominator = l.lXResDenominator;
    a.lXResolution = l.lXResolution;
  }
  if (a.lYResNumerator == kNotSet) {
    a.lYResNumerator = l.lYResNumerator;
    a.lYResDenominator = l.lYResDenominator;
  }

  int32_t result = SDKRtPrepareImage(nullptr, &m_pImage);
  if (result < 0) {
    // Keeps ReleasePage from releasing a container that was not made.
    m_pImage = nullptr;
    return result;
  }
  // The whole number sits in the high 16 bits over a 1: 300 becomes 0x012C0001. Both axes get the
  // X value here; ReadPageBack gives the reader the pair when Y differs.
  const uint32_t resolution = static_cast<uint32_t>(a.lXResolution) << 16 | 1;
  const std::pair<uint16_t, int32_t> tags[] = {
      {kZonmSamples, a.lSamplesPerPixel},
      {kZonmBits, a.lBitsPerSample},
      {kZonmPhotometric, a.lPhotometric},
      {kZonmPlanar, a.lPlanar},
      {kZonmCompression, a.lCompression},
      {kZonmContainerFlag, 0},
      {kZonmXResolution, a.lXResolution == kNotSet ? kNotSet : static_cast<int32_t>(resolution)},
      {kZonmYResolution, a.lXResolution == kNotSet ? kNotSet : static_cast<int32_t>(resolution)},
      {kZonmWidth, a.lWidth},
      {kZonmLength, a.lLength},
  };
  for (const auto& [tag, value] : tags) {
    if (value == kNotSet) continue;
    // The partly set container stays in m_pImage; both callers release it on failure.
    if ((result = SDKRtSetImageTag(m_pImage, tag, static_cast<uint32_t>(value))) < 0) return result;
  }
  return 0;
}

int32_t CZonmFilter::DataMessage(SDKMsgC* pMsg) {
  if (!m_bInPage) return PassOn(pMsg);
  // Built at the first block, once the tags ahead of the data are in. Later ones reach the
  // container through LongTagMessage.
  int32_t result = m_pImage ? 0 : MakeContainer();
  if (result >= 0) {
    auto* data = static_cast<SDKMsgDataBaseC*>(pMsg);
    result = SDKRtAddImageData(m_pImage, data->GetPtr(), static_cast<int32_t>(data->GetSize()));
  }
  if (result < 0) {
    SDKPrint(SDK_TRACE_FILT_THRD, "CZonmFilter::DataMessage failed with %d\n", result);
    delete pMsg;
    ReleasePage();
    m_bInPage = false;
    PutMessage(new SDKMsgErrorC(result));
    return -1;
  }
  if (m_bSave) return PassOn(pMsg);
  delete pMsg;
  return 0;
}

int32_t CZonmFilter::SavePage(void* pReader) {
  SDKNextElement pack{};
  int32_t result = SDKRtOpenNamedModule("ZONFPACK", &pack);
  if (result < 0) return result;
  result = SDKRtStartModule(&pack, reinterpret_cast<uintptr_t>(m_sSaveFile.c_str()));
  if (result >= 0) {
    auto& reader = *static_cast<SDKNextElement*>(pReader);
    SDKSendToModule(reader, ZON_DRV_SETNEXT, reinterpret_cast<uintptr_t>(&pack), 0);
    std::vector<uint8_t> work(kZonmBlock);
    result = SDKRtRunModule(&reader, work.data(), kZonmBlock);
    // Unlinks pack, a local of this function, before it is closed; the caller still uses the
    // reader afterwards.
    SDKSendToModule(reader, ZON_DRV_SETNEXT, 0, 0);
  }
  SDKRtCloseModuleElement(&pack);
  return result;
}

int32_t CZonmFilter::ReadPageBack(void* pReader) {
  auto& reader = *static_cast<SDKNextElement*>(pReader);
  const ImageSettings& a = m_Announced;
  auto set = [&reader](uint16_t wTag, int32_t lValue) {
    // The step through uint32_t stops a negative value from being sign-extended into a 64-bit
    // parameter: -2 travels as 0xFFFFFFFE.
    if (lValue != kNotSet) SDKSendToModule(reader, ZON_TAG_SET_LONG, wTag, static_cast<uintptr_t>(static_cast<uint32_t>(lValue)));
  };
  set(kZonmXPosition, 0);
  set(kZonmYPosition, 0);
  set(kZonmWidth, a.lWidth);
  set(kZonmLength, a.lLength);
  const int32_t yResolution = ZonmWholeResolution(a.lYResNumerator, a.lYResDenominator);
  // Output resolutions are requested when both axes are known and differ, for example 300 by 200;
  // equal ones need no request.
  if (a.lXResolution != kNotSet && yResolution != kNotSet && yResolution != a.lXResolution) {
    set(kZonmOutXResolution, a.lXResolution);
    set(kZonmOutYResolution, yResolution);
  }
  set(kZonmOrientation, 1);

  void* page = nullptr;
  int32_t result = SDKRtReadImageBegin(&reader, &page);
  if (result < 0) return result;
  // Queued ahead of the data to replace the tags LongTagMessage deleted, with the values the
  // opened page reports. A tag it cannot answer is left out.
  for (uint16_t tag : {kZonmSamples, kZonmBits, kZonmPhotometric, kZonmPlanar, kZonmCompression, kZonmWidth, kZonmLength}) {
    int32_t value = 0;
    if (SDKRtGetImageTag(page, tag, &value) >= 0) PutMessage(new SDKMsgTagLongC(tag, value));
  }
  for (;;) {
    auto* block = new SDKMsgDataC<kZonmBlock>;
    const int32_t n = SDKRtReadImageBlock(page, block->GetPtr(), kZonmBlock);
    // Zero is the end of the page and a negative count a failure. The unused block is freed either
    // way, and the loop's exit still reaches SDKRtReadImageEnd.
    if (n <= 0) {
      delete block;
      if (n < 0) result = n;
      break;
    }
    block->SetSize(static_cast<uint32_t>(n));
    PutMessage(block);
  }
  SDKRtReadImageEnd(page);
  return result;
}

int32_t CZonmFilter::WindowDoneMessage(SDKMsgC* pMsg) {
  if (!m_bInPage) return PassOn(pMsg);
  m_bInPage = false;
  int32_t result = m_pImage ? 0 : MakeContainer();  // a page without data is an empty page
  if (result >= 0) result = SDKRtEndImage(m_pImage);
  // Taken after MakeContainer has filled the gaps, so a width announced on page 1 still reaches
  // page 3 when page 2 gave none. A length that arrived at the page's end is included.
  m_Last = m_Announced;
  SDKNextElement reader{};
  if (result >= 0) result = SDKRtCreateModuleElement("FROMZONM", &reader);
  if (result >= 0) {
    result = SDKRtGiveImage(&reader, m_pImage);
    if (result >= 0) result = m_bSave ? SavePage(&reader) : ReadPageBack(&reader);
    SDKRtCloseModuleElement(&reader);
  }
  // Released after the reader that was given the container has been closed.
  ReleasePage();
  if (result < 0) {
    SDKPrint(SDK_TRACE_FILT_THRD, "CZonmFilter::WindowDoneMessage failed with %d\n", result);
    delete pMsg;
    PutMessage(new SDKMsgErrorC(result));
    return -1;
  }
  // Passed on last, so the window's end follows the tags and blocks ReadPageBack queued.
  return PassOn(pMsg);
}

int32_t CZonmFilter::ScanDoneMessage(SDKMsgC* pMsg) {
  ReleasePage();
  m_bInPage = false;
  return CFilter::ScanDoneMessage(pMsg);
}

int32_t CZonmFilter::ErrorMessage(SDKMsgC* pMsg) {
  ReleasePage();
  // After a batch separator the base handler keeps the thread running; messages then pass through
  // unchanged until the next window start.
  m_bInPage = false;
  return CFilter::ErrorMessage(pMsg);
}
