// A filter that builds each page as an image container of the kit runtime and runs it through
// the runtime's modules.
//
// Inside a page (window start to window done) the long tags 256, 257, 258, 259, 262, 277 and 284
// and the resolutions (282, 283) are recorded as the page's announced settings; the first data
// block makes the container (tags 277, 258, 262, 284, 259, 1280 = 0, 282 and 283 as the X
// resolution over 1, 256, 257; a setting the page did not announce is the last page's) and every
// block is appended. At window done the container is ended and read by the runtime's reader
// "FROMZONM", and either
//   - (this filter) the reader is given the page's position 0/0, its size, its resolutions (4096,
//     4097, only when X and Y differ) and orientation 1, and the page is read back: the long tags
//     277, 258, 262, 284, 259, 256, 257 and the data in blocks of 8192 bytes stand for the
//     recorded tags and the data blocks, which this filter does not pass on; or
//   - (save mode, CSaveFileFilter) the page is written through "ZONFPACK" to the save file, and
//     every message of the page is passed on as it came.
// The window done is then passed on. A failing runtime call ends the page with an error message
// of its code in place of the window done, and the filter drops what follows up to the batch's
// end (the answer -1). Messages outside a page pass on.
#pragma once

#include <string>

#include "kit/filters/CFilter.h"

class CZonmFilter : public CFilter {
 public:
  // The marker of a setting not announced.
  static constexpr int32_t kNotSet = 0xBCDABCD;
  struct ImageSettings {
    int32_t lSamplesPerPixel = kNotSet;
    int32_t lBitsPerSample = kNotSet;
    int32_t lCompression = kNotSet;
    int32_t lPhotometric = kNotSet;
    int32_t lPlanar = kNotSet;
    int32_t lWidth = kNotSet;
    int32_t lLength = kNotSet;
    int32_t lXResNumerator = kNotSet;
    int32_t lXResDenominator = kNotSet;
    int32_t lYResNumerator = kNotSet;
    int32_t lYResDenominator = kNotSet;
    int32_t lXResolution = kNotSet;  // whole dots per unit
  };

  CZonmFilter() = default;
  // Releases a page still held.
  ~CZonmFilter() override;

  // The default loop, between the runtime's notices that a filter thread begins (305) and ends (304).
  void RunFilter() override;
  int32_t LongTagMessage(SDKMsgC* pMsg) override;
  int32_t RatTagMessage(SDKMsgC* pMsg) override;
  int32_t DataMessage(SDKMsgC* pMsg) override;
  int32_t WindowStartMessage(SDKMsgC* pMsg) override;
  int32_t WindowDoneMessage(SDKMsgC* pMsg) override;
  int32_t ScanDoneMessage(SDKMsgC* pMsg) override;
  int32_t ErrorMessage(SDKMsgC* pMsg) override;

  const ImageSettings& Announced() const { return m_Announced; }
  const ImageSettings& LastPage() const { return m_Last; }

 protected:
  // Save mode: each page is also written to this file (a Windows path).
  explicit CZonmFilter(std::string saveFile) : m_bSave(true), m_sSaveFile(std::move(saveFile)) {}

 private:
  // Completes the announced settings from the last page's and makes the page's container.
  int32_t MakeContainer();
  int32_t SavePage(void* pReader);
  int32_t ReadPageBack(void* pReader);
  void ReleasePage();

  bool m_bSave = false;
  std::string m_sSaveFile;
  ImageSettings m_Announced;
  ImageSettings m_Last;
  bool m_bInPage = false;
  void* m_pImage = nullptr;
};
