// The JPEG codec library's wrappers and their callbacks.
#include "driver/imaging/JpegCodec.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "classlib/DriverLog.h"
#include "classlib/ErrorCodes.h"
#include "driver/imaging/JpegStream.h"
#include "kit/base/ZonCodes.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace {

// Drives a JPEG codec object created from a library and turns its callbacks into decoded images,
// encoded output and error codes. PutData feeds it a plain stream, or the stream inside a record
// that starts with two 0xFF bytes. While the codec works it calls Callback, which hands headers,
// lines, ends and output to the object's handlers. OnOutput and TakeImage record a failure in the
// object instead of throwing through the codec, and FeedCodec throws the recorded code once the
// codec has returned. Output gathers in one memory block, which is then attached to m_Output.
unsigned CodecAddress(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// True when a line of the header's pixels (a plane line in plane order) fits its bytes per line.
bool LineFitsSync(const IMAGEINFOHEADER& h) {
  // In plane order a line holds one sample per pixel, otherwise all lSpp of them. Negative fields
  // count as 0.
  const uint64_t samples = h.lRGBOrder == PLANE_ORDER ? 1u : static_cast<uint64_t>(std::max<LONG>(h.lSpp, 0));
  const uint64_t bits =
      static_cast<uint64_t>(std::max<LONG>(h.lWidth, 0)) * static_cast<uint64_t>(std::max<LONG>(h.lBps, 0)) * samples;
  // Rounded up to whole bytes: 100 pixels of 1 bit need 13 bytes, so an lSync of 12 fails.
  return (bits + 7) / 8 <= static_cast<uint64_t>(std::max<LONG>(h.lSync, 0));
}

}  // namespace

CJpegDCBase::CJpegDCBase() : CRuvLibrary("RuvJpgDC.dll") {
  m_Header.dwSize = sizeof(IMAGEINFOHEADER);
  m_Output.SetMemoryLimit(kOutputMemoryLimit);
  auto create = Bind<km::ruvjpgdc::CreateJpgDCClassObjectFn>("CreateJpgDCClassObject");
  m_pCodec = create();
  // A throw from here skips this class's destructor, so nothing that only the destructor releases
  // may be acquired earlier.
  if (!m_pCodec) {
    LogPrintf("JpegCodec(%d) : throw %d", __LINE__, static_cast<int>(ZON_ERR_NOMEM));
    throw ZON_ERR_NOMEM;
  }
  Register(0);
}

CJpegDCBase::~CJpegDCBase() {
  // The codec goes before the base class, whose destructor runs after this body.
  if (m_pCodec) {
    LogPrintf("JpegCodec(%d) : release m_pJpgDC 0x%08x", __LINE__, CodecAddress(m_pCodec));
    m_pCodec->Release();
  }
  // m_Output never frees a block it was given, nor touches it again.
  if (m_pOutputBlock) VirtualFree(m_pOutputBlock, 0, MEM_RELEASE);
}

void CJpegDCBase::Register(int32_t lFlag) {
  // The record is a local, but the context in it is this object's address, so the object must stay
  // in place while the codec can still call back.
  const km::ruvjpgdc::CallbackRecord record{&CJpegDCBase::Callback, this, lFlag};
  m_pCodec->Register(&record);
}

void CJpegDCBase::RegisterForOutput() { Register(1); }

int32_t CJpegDCBase::Callback(void* pContext, int32_t lKind, void* pData, int32_t length) {
  // Register stored a CJpegDCBase pointer, so the context must be cast back to exactly that type.
  auto* self = static_cast<CJpegDCBase*>(pContext);
  auto* header = static_cast<IMAGEINFOHEADER*>(pData);
  switch (lKind) {
    case km::ruvjpgdc::kHeader:
      return self->OnImageHeader(header);
    case km::ruvjpgdc::kLine:
      return self->OnImageLine(static_cast<BYTE*>(pData), length);
    case km::ruvjpgdc::kEnd:
      // For a record the caller's header, with its pixels, replaces the codec's own before the end
      // handler sees it.
      if (self->m_bRecordSeen && header) *header = self->m_RecordHeader;
      return self->OnImageEnd(header);
    case km::ruvjpgdc::kOutput:
      return self->OnOutput(static_cast<const BYTE*>(pData), length);
    default:
      return lKind;
  }
}

int32_t CJpegDCBase::OnImageHeader(IMAGEINFOHEADER* pHeader) {
  if (pHeader) m_Header = *pHeader;
  m_lLineCount = 0;
  return 0;
}

int32_t CJpegDCBase::OnImageLine(BYTE*, int32_t) {
  ++m_lLineCount;
  return 0;
}

int32_t CJpegDCBase::OnOutput(const BYTE* pData, int32_t length) {
  // After an end handler failed, what the codec produces is dropped.
  if (m_lErrorCode != 0 || !pData || length <= 0) return 0;
  const DWORD dwLength = static_cast<DWORD>(length);
  try {
    // Output starts in the block. Once the flag is cleared nothing here sets it again, and the
    // rest goes through m_Output.Write.
    if (m_bOutputToBlock) {
      if (!m_pOutputBlock)
        m_pOutputBlock = static_cast<BYTE*>(VirtualAlloc(nullptr, kOutputMemoryLimit, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
      // Compared by subtraction because the sum could wrap; m_dwOutputBlockBytes never exceeds the
      // limit.
      if (m_pOutputBlock && dwLength <= kOutputMemoryLimit - m_dwOutputBlockBytes) {
        std::memcpy(m_pOutputBlock + m_dwOutputBlockBytes, pData, dwLength);
        m_dwOutputBlockBytes += dwLength;
        return 0;
      }
      // Past the limit (or without a block): what the block holds goes to m_Output first.
      m_bOutputToBlock = false;
      // The held bytes must precede the new ones or the stream would be out of order. The flag is
      // already cleared, so if this write throws, AttachOutputBlock leaves the block alone.
      if (m_dwOutputBlockBytes) m_Output.Write(m_pOutputBlock, m_dwOutputBlockBytes);
      m_dwOutputBlockBytes = 0;
    }
    m_Output.Write(pData, dwLength);
  } catch (int code) {
    // Kept for FeedCodec to throw; the codec itself still gets 0.
    m_lErrorCode = code;
  }
  return 0;
}

void CJpegDCBase::AttachOutputBlock() {
  // Runs after each PutData, but hands the block over only once: the flag is cleared below, and an
  // empty block waits for a later call.
  if (!m_bOutputToBlock || m_dwOutputBlockBytes == 0) return;
  // As after writing it: the contents with the offset at their end. Later output goes after it.
  m_Output.Attach(m_pOutputBlock, m_dwOutputBlockBytes);
  m_Output.SetPointer(0, nullptr, FILE_END);
  m_bOutputToBlock = false;
}

namespace km::driver::imaging {

namespace {

uint32_t RecordWord(const BYTE* p) {
  uint32_t v = 0;
  // Copied bytewise because the words start at offset 2 of the record and need not be aligned; the
  // byte order is the machine's own.
  std::memcpy(&v, p, sizeof(v));
  return v;
}

void PutRecordWord(BYTE*& p, uint32_t v) {
  std::memcpy(p, &v, sizeof(v));
  p += sizeof(v);
}

}  // namespace

// Writes 62 bytes, for which pOut must have room: 2 marker bytes, two offsets of 4 bytes and 13
// words. The offsets count from the start of the record.
void WriteJpegImageRecord(BYTE* pOut, uint32_t dwJpegStart, uint32_t dwJpegEnd, const IMAGEINFOHEADER& h) {
  BYTE* p = pOut;
  *p++ = 0xFF;
  *p++ = 0xFF;
  PutRecordWord(p, dwJpegStart);
  PutRecordWord(p, dwJpegEnd);
  // The first word is the size of this table, 13 * 4 = 52. The second is skipped by
  // ReadJpegImageRecord.
  const uint32_t words[13] = {52u,
                              0u,
                              static_cast<uint32_t>(h.lXOffset),
                              static_cast<uint32_t>(h.lYOffset),
                              static_cast<uint32_t>(h.lWidth),
                              static_cast<uint32_t>(h.lHeight),
                              static_cast<uint32_t>(h.lSync),
                              h.dwBufferSize,
                              static_cast<uint32_t>(h.lBps),
                              static_cast<uint32_t>(h.lSpp),
                              static_cast<uint32_t>(h.lRGBOrder),
                              static_cast<uint32_t>(h.lXResolution),
                              static_cast<uint32_t>(h.lYResolution)};
  for (uint32_t w : words) PutRecordWord(p, w);
}

// Checks a record and points h at the pixels that follow its JPEG data. Nothing is copied, so
// pData must outlive h. The output arguments may already be changed when it returns false.
bool ReadJpegImageRecord(const BYTE* pData, int32_t length, uint32_t& dwJpegStart, uint32_t& dwJpegEnd,
                         IMAGEINFOHEADER& h) {
  if (!pData || length < kJpegRecordBytes || pData[0] != 0xFF || pData[1] != 0xFF) return false;
  dwJpegStart = RecordWord(pData + 2);
  dwJpegEnd = RecordWord(pData + 6);
  const uint32_t dwLength = static_cast<uint32_t>(length);
  // This order of offsets also keeps the subtraction dwLength - dwJpegEnd below from wrapping.
  if (dwJpegStart > dwJpegEnd || dwJpegEnd > dwLength) return false;
  const BYTE* w = pData + 10;
  // Each call moves on by one word, so the reads must stay in the order in which
  // WriteJpegImageRecord puts them.
  auto word = [&w]() {
    const uint32_t v = RecordWord(w);
    w += 4;
    return v;
  };
  h = IMAGEINFOHEADER{};
  h.dwSize = sizeof(IMAGEINFOHEADER);
  (void)word();  // the record's own size
  (void)word();  // an address of the machine that wrote it
  h.lXOffset = static_cast<LONG>(word());
  h.lYOffset = static_cast<LONG>(word());
  h.lWidth = static_cast<LONG>(word());
  h.lHeight = static_cast<LONG>(word());
  h.lSync = static_cast<LONG>(word());
  h.dwBufferSize = word();
  h.lBps = static_cast<LONG>(word());
  h.lSpp = static_cast<LONG>(word());
  h.lRGBOrder = static_cast<LONG>(word());
  h.lXResolution = static_cast<LONG>(word());
  h.lYResolution = static_cast<LONG>(word());
  if (h.dwBufferSize > dwLength - dwJpegEnd || h.lSync < 0 || h.lHeight < 0 || !LineFitsSync(h)) return false;
  const uint64_t planes = h.lRGBOrder == 1 && h.lSpp > 0 ? static_cast<uint64_t>(h.lSpp) : 1u;
  // All planes must lie in the buffer: with lSync 100, height 50 and 3 planes, dwBufferSize must
  // be at least 15000.
  if (static_cast<uint64_t>(h.lSync) * static_cast<uint64_t>(h.lHeight) * planes > h.dwBufferSize) return false;
  h.lpBuffer = const_cast<BYTE*>(pData) + dwJpegEnd;
  return true;
}

}  // namespace km::driver::imaging

void CJpegDCBase::PutData(const BYTE* pData, int32_t length) {
  // A JPEG stream starts with 0xFF 0xD8, so two 0xFF bytes tell a record from it.
  if (pData && length >= 2 && pData[0] == 0xFF && pData[1] == 0xFF) {
    uint32_t dwStart = 0;
    uint32_t dwEnd = 0;
    IMAGEINFOHEADER record{};
    if (!km::driver::imaging::ReadJpegImageRecord(pData, length, dwStart, dwEnd, record)) {
      LogPrintf("JpegCodec(%d) : throw %d", __LINE__, static_cast<int>(ZON_ERR_SOFTWARE));
      throw ZON_ERR_SOFTWARE;
    }
    // Set before feeding, since the end callback reads it while the codec is still inside PutData.
    SetRecordHeader(record);
    // Equal offsets mean a record without JPEG data. The template stream then drives the codec,
    // and the record's header supplies the image.
    if (dwStart == dwEnd) {
      FeedCodec(km::driver::imaging::JpegTemplate, km::driver::imaging::kJpegTemplateBytes);
    } else {
      FeedCodec(pData + dwStart, static_cast<int32_t>(dwEnd - dwStart));
    }
    return;
  }
  FeedCodec(pData, length);
}

void CJpegDCBase::FeedCodec(const BYTE* pData, int32_t length) {
  const int32_t lResult = m_pCodec->PutData(pData, length);
  AttachOutputBlock();
  // A code recorded by a handler says more than the codec's negative result, so it wins. It is not
  // cleared here, so a later call throws it again.
  int32_t lCode = m_lErrorCode;
  if (lCode == 0 && lResult < 0) lCode = ZON_ERR_SOFTWARE;
  if (lCode != 0) {
    LogPrintf("JpegCodec(%d) : throw %d", __LINE__, static_cast<int>(lCode));
    throw lCode;
  }
}

// ---- Variants ----

CJpegEncode::CJpegEncode(LONG width, LONG height, LONG bps, LONG spp) {
  try {
    m_pImage = std::make_unique<CImageInfo>(width, height, bps, spp, 0);
  } catch (const std::bad_alloc&) {
    throw ZON_ERR_NOMEM;
  }
  // Only now, with the image in place: GetSourceHeader uses m_pImage without checking it.
  RegisterForOutput();
}

int32_t CJpegEncode::GetSourceHeader(IMAGEINFOHEADER* pHeader) {
  // The codec encodes this image in place of the one it decoded.
  if (pHeader && m_pImage->GetHeader()) *pHeader = *m_pImage->GetHeader();
  return 0;
}

// Copies the decoded page into m_pImage. Failures become the recorded error code and a result of
// -1, which also follows from an error recorded earlier.
int32_t CJpegDC::TakeImage(IMAGEINFOHEADER* pHeader) {
  try {
    if (!pHeader) {
      LogPrintf("JpegCodec(%d) : throw %d", __LINE__, static_cast<int>(ZON_ERR_NOMEM));
      throw ZON_ERR_NOMEM;
    }
    // An alias of *pHeader, which is shrunk at the end, so everything needed from h must be read
    // before that.
    const IMAGEINFOHEADER& h = *pHeader;
    if (!h.lpBuffer || h.lWidth <= 0 || h.lHeight <= 0 || h.lSync <= 0 || h.lBps <= 0 || h.lSpp <= 0 ||
        !LineFitsSync(h)) {
      LogPrintf("JpegCodec(%d) : throw %d", __LINE__, static_cast<int>(ZON_ERR_SOFTWARE));
      throw ZON_ERR_SOFTWARE;
    }
    // The previous page is freed first, so two pages are not held at once; after a failure below
    // there is no image.
    m_pImage.reset();
    // The codec's lines as they lie, in one copy; what the header does not hold stays 0.
    auto image = std::make_unique<CImageInfo>(h.lWidth, h.lSync, h.lHeight, h.lBps, h.lSpp, h.lRGBOrder,
                                              kImageForOverwrite);
    // The two sizes may differ: with 1000 bytes in the image and 900 in the header, 900 are copied
    // and 100 cleared.
    const DWORD dwCopy = std::min(image->BufferSize(), h.dwBufferSize);
    std::memcpy(image->Buffer(), h.lpBuffer, dwCopy);
    std::memset(image->Buffer() + dwCopy, 0, image->BufferSize() - dwCopy);
    image->SetResolution(h.lXResolution, h.lYResolution);
    image->MarkInverted(false);
    m_pImage = std::move(image);
    // What the codec encodes after the end is the image the header leaves: one pixel, so that
    // the page just taken is not coded again for an output nobody reads.
    pHeader->lWidth = 1;
    pHeader->lHeight = 1;
    pHeader->lSync = 1;
    pHeader->dwBufferSize = 1;
  } catch (const std::bad_alloc&) {
    SetErrorCode(ZON_ERR_NOMEM);
  } catch (int code) {
    // The class library's out-of-memory code is translated so that callers see one code for it.
    SetErrorCode(code == km::classlib::kErrNoMem ? ZON_ERR_NOMEM : code);
  }
  return GetErrorCode() == 0 ? 0 : -1;
}
