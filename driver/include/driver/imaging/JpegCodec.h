// The wrappers of the maker's JPEG codec library ("RuvJpgDC.dll"): CJpegDCBase binds the library,
// owns its codec object and takes its callbacks (header, line, end, output); the variants differ
// in what they do when the codec has finished an image.
//
// Construction loads the library (-4702 when it is missing, -4703 without its export) and makes
// the codec object (ZON_ERR_NOMEM when the library gives none). A wrapper serves one page on one
// thread; the codec calls back on the thread that feeds it.
#pragma once

#include <cstdint>
#include <memory>

#include "classlib/ImageInfo.h"
#include "classlib/LargeBuffer.h"
#include "driver/filter/FilterSteps.h"
#include "driver/imaging/RuvLibrary.h"
#include "platform/interfaces/ruvjpgdc.h"

class SDKDriverC;
struct CFilterParams;
class PageBufferList;

// What the codec tells its user, in the order it does.
class CJpegDCCallback {
 public:
  virtual int32_t OnImageHeader(IMAGEINFOHEADER* pHeader) = 0;
  virtual int32_t OnImageLine(BYTE* pData, int32_t length) = 0;
  virtual int32_t OnImageEnd(IMAGEINFOHEADER* pHeader) = 0;
  virtual int32_t OnOutput(const BYTE* pData, int32_t length) = 0;

 protected:
  ~CJpegDCCallback() = default;
};

class CJpegDCBase : public CJpegDCCallback, public RuvCFilter, public CRuvLibrary {
 public:
  static constexpr DWORD kOutputMemoryLimit = 0x500000;

  CJpegDCBase();
  ~CJpegDCBase() override;
  const char* GetClassName() override { return "CJpegDCBase"; }
  bool IsLibraryMissing() override { return CRuvLibrary::IsLibraryMissing(); }

  // The codec's callback: 1 header, 2 line, 3 end (the record header first when a record was
  // seen), 4 output; any other kind answers itself.
  static int32_t Callback(void* pContext, int32_t lKind, void* pData, int32_t length);

  // Feeds the codec; the error an end handler recorded, or ZON_ERR_SOFTWARE for a stream the
  // codec could not read, is thrown after the feeding. Data beginning FF FF are an image record
  // (JpegImageRecord): its raw image stands for the decoded one at the end, its JPEG stream (or,
  // without one, the template stream) gives the codec its tables; a record whose offsets or
  // image lie outside the data is ZON_ERR_SOFTWARE.
  void PutData(const BYTE* pData, int32_t length);

  int32_t OnImageHeader(IMAGEINFOHEADER* pHeader) override;
  int32_t OnImageLine(BYTE* pData, int32_t length) override;
  int32_t OnOutput(const BYTE* pData, int32_t length) override;

  const IMAGEINFOHEADER& Header() const { return m_Header; }
  int32_t LineCount() const { return m_lLineCount; }
  CLargeBuffer& Output() {
    AttachOutputBlock();
    return m_Output;
  }
  int32_t GetErrorCode() const { return m_lErrorCode; }
  void SetErrorCode(int32_t lCode) { m_lErrorCode = lCode; }
  // An image record fed instead of a stream: its header stands for the codec's at the end.
  void SetRecordHeader(const IMAGEINFOHEADER& header) {
    m_RecordHeader = header;
    m_bRecordSeen = 1;
  }

  // Context of the page, for the end handlers that work on it.
  SDKDriverC* m_pDriver = nullptr;
  CFilterParams* m_pFilterParams = nullptr;
  PageBufferList* m_pImageData = nullptr;

 protected:
  // The variants register again with the flag 1: the codec encodes after the end.
  void RegisterForOutput();

 private:
  void Register(int32_t lFlag);
  void FeedCodec(const BYTE* pData, int32_t length);
  // Hands the output block's bytes to m_Output (see below).
  void AttachOutputBlock();

  IMAGEINFOHEADER m_Header{};
  CLargeBuffer m_Output;
  // The codec's output while it stays within the memory limit gathers in one committed block of
  // the limit's size, which the process's virtual memory hands out again page after page without
  // faulting it in anew, and becomes m_Output's contents when the feeding ends. Output past the
  // limit, or after that, goes to m_Output itself (which spills it).
  BYTE* m_pOutputBlock = nullptr;
  DWORD m_dwOutputBlockBytes = 0;
  bool m_bOutputToBlock = true;
  int32_t m_lErrorCode = 0;
  int32_t m_lLineCount = 0;
  km::ruvjpgdc::IJpgDC* m_pCodec = nullptr;
  BYTE m_bRecordSeen = 0;
  IMAGEINFOHEADER m_RecordHeader{};
};

// A buffer that carries a raw page, and optionally its JPEG stream, instead of a stream: FF FF,
// the stream's offset and the offset past it (where the raw pixels begin), then the raw image's
// header as 13 32-bit words in the field order of IMAGEINFOHEADER (its address word unused), all
// in host byte order.
namespace km::driver::imaging {
inline constexpr int32_t kJpegRecordBytes = 2 + 4 + 4 + 13 * 4;
// Writes the record's first kJpegRecordBytes bytes.
void WriteJpegImageRecord(BYTE* pOut, uint32_t dwJpegStart, uint32_t dwJpegEnd, const IMAGEINFOHEADER& header);
// Reads them from length bytes: false when the data are no record, the offsets are not
// start <= end <= length, the header's lines do not fit its bytes per line, or its pixels do not
// lie within the data after end. The header's buffer is set to data + end.
bool ReadJpegImageRecord(const BYTE* pData, int32_t length, uint32_t& dwJpegStart, uint32_t& dwJpegEnd,
                         IMAGEINFOHEADER& header);
}  // namespace km::driver::imaging

// The codec's output is the result; the end changes nothing.
class CJpegRecode : public CJpegDCBase {
 public:
  CJpegRecode() { RegisterForOutput(); }
  int32_t OnImageEnd(IMAGEINFOHEADER*) override { return 0; }
};

// Encodes its own image: the end hands the codec that image's header.
class CJpegEncode : public CJpegDCBase {
 public:
  CJpegEncode(LONG width, LONG height, LONG bps, LONG spp);
  int32_t OnImageEnd(IMAGEINFOHEADER* pHeader) override { return GetSourceHeader(pHeader); }
  // Copies the source image's header into the codec's.
  int32_t GetSourceHeader(IMAGEINFOHEADER* pHeader);
  CImageInfo& Image() { return *m_pImage; }

 private:
  std::unique_ptr<CImageInfo> m_pImage;
};

// Decodes: the end takes the finished image for the caller to Detach.
class CJpegDC : public CJpegDCBase {
 public:
  CJpegDC() { RegisterForOutput(); }
  int32_t OnImageEnd(IMAGEINFOHEADER* pHeader) override { return TakeImage(pHeader); }
  // Replaces the decoded image by a copy of the header's (its width, bytes per line, height,
  // sample layout and resolution; not inverted), then shrinks the header to one pixel: the codec
  // codes that pixel after the end instead of the whole page again. A null header is
  // ZON_ERR_NOMEM, a header without pixels or whose lines do not fit their bytes per line
  // ZON_ERR_SOFTWARE; the code is kept as the wrapper's error (PutData throws it), -1 answered.
  int32_t TakeImage(IMAGEINFOHEADER* pHeader);
  // The decoded image, now the caller's; null when none was finished.
  CImageInfo* Detach() { return m_pImage.release(); }

 private:
  std::unique_ptr<CImageInfo> m_pImage;
};

// The page codec of a JPEG page that needs page work: the decoded page (or a record's raw page)
// runs through the short page chain of JPEG pages (DecompPage) and the codec encodes what comes
// out. A failure is kept as the codec's error (what PutData throws); the output is dropped.
class CFltJpegPage : public CJpegDCBase {
 public:
  CFltJpegPage() { RegisterForOutput(); }
  int32_t OnImageEnd(IMAGEINFOHEADER* pHeader) override;
  // Runs grey conversion, hole deletion, add-on, page size, mask, the hooks, rotate 90 and the
  // page end on the image the header describes (its buffer not copied), each as a whole page
  // and dumped when the General key asks; leaves in the header the image to encode. A result
  // in a new buffer is kept (Result) until the codec object goes. Throws the chain's code.
  void DecompPage(IMAGEINFOHEADER* pHeader);
  CImageInfo* Result() const { return m_pResult.get(); }
  // The block-wise imprint: a line callback that runs the add-on step on each decoded block in
  // place (its image of the header's width, bytes per line and layout, as many lines as the
  // block holds; the header's resolution, or the page's when the header has none), then counts
  // it as OnImageLine does. The block's position: 3 for a block that is the whole page, else 2
  // for the one that ends it, 1 for the first, 0 between. A result in other pixels is copied
  // back (at most the block's bytes). Nothing is thrown: a failure (a null result is
  // ZON_ERR_NOMEM) is kept as the codec's error, and later blocks only pass. The page codec does
  // not install it (its lines only count); a wrapper that wants its lines imprinted as they are
  // decoded answers OnImageLine with it.
  int32_t AddonBlock(BYTE* pData, int32_t length);

 private:
  std::unique_ptr<CImageInfo> m_pResult;
};
