// The JPEG codec library's wrappers and their callbacks.
#include "driver/imaging/JpegCodec.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "classlib/DriverLog.h"
#include "classlib/ErrorCodes.h"
#include "kit/base/ZonCodes.h"

namespace {

unsigned CodecAddress(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

CJpegDCBase::CJpegDCBase() : CRuvLibrary("RuvJpgDC.dll") {
  m_Header.dwSize = sizeof(IMAGEINFOHEADER);
  m_Output.SetMemoryLimit(kOutputMemoryLimit);
  auto create = Bind<km::ruvjpgdc::CreateJpgDCClassObjectFn>("CreateJpgDCClassObject");
  m_pCodec = create();
  if (!m_pCodec) {
    LogPrintf("JpegCodec(%d) : throw %d", __LINE__, static_cast<int>(ZON_ERR_NOMEM));
    throw ZON_ERR_NOMEM;
  }
  Register(0);
}

CJpegDCBase::~CJpegDCBase() {
  if (m_pCodec) {
    LogPrintf("JpegCodec(%d) : release m_pJpgDC 0x%08x", __LINE__, CodecAddress(m_pCodec));
    m_pCodec->Release();
  }
}

void CJpegDCBase::Register(int32_t lFlag) {
  const km::ruvjpgdc::CallbackRecord record{&CJpegDCBase::Callback, this, lFlag};
  m_pCodec->Register(&record);
}

void CJpegDCBase::RegisterForOutput() { Register(1); }

int32_t CJpegDCBase::Callback(void* pContext, int32_t lKind, void* pData, int32_t length) {
  auto* self = static_cast<CJpegDCBase*>(pContext);
  auto* header = static_cast<IMAGEINFOHEADER*>(pData);
  switch (lKind) {
    case km::ruvjpgdc::kHeader:
      return self->OnImageHeader(header);
    case km::ruvjpgdc::kLine:
      return self->OnImageLine(static_cast<BYTE*>(pData), length);
    case km::ruvjpgdc::kEnd:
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
  try {
    m_Output.Write(pData, static_cast<DWORD>(length));
  } catch (int code) {
    m_lErrorCode = code;
  }
  return 0;
}

void CJpegDCBase::PutData(const BYTE* pData, int32_t length) {
  const int32_t lResult = m_pCodec->PutData(pData, length);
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
  RegisterForOutput();
}

int32_t CJpegEncode::OnImageEnd(IMAGEINFOHEADER* pHeader) {
  // The codec encodes this image in place of the one it decoded.
  if (pHeader && m_pImage->GetHeader()) *pHeader = *m_pImage->GetHeader();
  return 0;
}

int32_t CJpegDC::OnImageEnd(IMAGEINFOHEADER* pHeader) {
  if (!pHeader || !pHeader->lpBuffer || pHeader->lWidth <= 0 || pHeader->lHeight <= 0 || pHeader->lSync <= 0) return 0;
  try {
    auto image = std::make_unique<CImageInfo>(pHeader->lWidth, pHeader->lHeight, pHeader->lBps, pHeader->lSpp,
                                              pHeader->lRGBOrder);
    const size_t from = static_cast<size_t>(pHeader->lSync);
    const size_t to = static_cast<size_t>(image->Sync());
    const size_t row = std::min(from, to);
    const size_t rows = std::min<size_t>(static_cast<size_t>(pHeader->lHeight), pHeader->dwBufferSize / from);
    for (size_t y = 0; y < rows; ++y) std::memcpy(image->Buffer() + y * to, pHeader->lpBuffer + y * from, row);
    image->SetResolution(pHeader->lXResolution, pHeader->lYResolution);
    m_pImage = std::move(image);
  } catch (const std::bad_alloc&) {
    SetErrorCode(ZON_ERR_NOMEM);
  } catch (int code) {
    SetErrorCode(code == km::classlib::kErrNoMem ? ZON_ERR_NOMEM : code);
  }
  return 0;
}
