// The JPEG steps of the filter thread: a JPEG page's data messages joined into one message, its
// stream repaired and, when the page needs page work, decoded, processed and coded again; and
// the decoding of a page the host wants uncompressed.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "classlib/PrivateTemp.h"
#include "driver/core/BoundedNumbers.h"
#include "driver/filter/FilterMessages.h"
#include "driver/filter/FilterParams.h"
#include "driver/imaging/JpegCodec.h"
#include "driver/imaging/JpegStream.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKRatC.h"
#include "platform/files.h"

namespace {

using namespace km::driver::imaging;

// Room behind a joined page for the APP0 segment and an end marker.
constexpr uint32_t kJpegRepairTail = 1024;

[[noreturn]] void JpegStepThrow(int iLine, int32_t lCode) {
  LogPrintf("FilterStepsJpeg(%d) : throw %s", iLine, lCode == ZON_ERR_NOMEM ? "ZON_ERR_NOMEM" : "ZON_ERR_SOFTWARE");
  throw lCode;
}

// The stream in the message made whole: an APP0 at the page's resolution right after SOI when
// there is none, the frame read and the end repaired; the message's size follows.
void RepairJpegMessage(SDKMsgDataBaseC& msg, const CFilterParams& tip) {
  BYTE* p = msg.GetPtr();
  const int32_t lCapacity = static_cast<int32_t>(msg.GetCapacity());
  int32_t lLength = static_cast<int32_t>(msg.GetSize());
  JpegHeader header(p, lLength, lCapacity);
  if (!header.FindSegment(kJpegAPP0)) {
    BYTE* pStart = header.FindSegmentEnd(kJpegSOI);
    if (!pStart) JpegStepThrow(__LINE__, ZON_ERR_SOFTWARE);
    JpegApp0Block app0;
    const int32_t lApp0 = app0.GetSize();
    if (lCapacity - lLength < lApp0) JpegStepThrow(__LINE__, ZON_ERR_SOFTWARE);
    std::memcpy(app0.JFIF.Bytes(), "JFIF", 5);
    app0.XDensity.Set(static_cast<uint16_t>(SDKRatC(tip.ratXRes).ToLong()));
    app0.YDensity.Set(static_cast<uint16_t>(SDKRatC(tip.ratYRes).ToLong()));
    std::memmove(pStart + lApp0, pStart, static_cast<size_t>(p + lLength - pStart));
    std::memcpy(pStart, app0.GetBuffer(), static_cast<size_t>(lApp0));
    lLength += lApp0;
  }
  JpegHeader repaired(p, lLength, lCapacity);
  if (!repaired.ReadFrameAndRestart()) JpegStepThrow(__LINE__, ZON_ERR_SOFTWARE);
  repaired.RepairTrailer();
  msg.SetSize(static_cast<uint32_t>(repaired.Length()));
}

// The codec's output as a new message; ZON_ERR_NOMEM when it is empty.
SDKMsgDataBaseC* OutputMessage(CJpegDCBase& codec) {
  CLargeBuffer& output = codec.Output();
  const DWORD dwSize = output.GetSize();
  if (dwSize == 0) JpegStepThrow(__LINE__, ZON_ERR_NOMEM);
  std::unique_ptr<SDKMsgDataBaseC> pOut(CreateSDKMsgDataC(dwSize));
  if (!pOut) JpegStepThrow(__LINE__, ZON_ERR_NOMEM);
  output.SetPointer(0, nullptr, 0);
  output.Read(pOut->GetPtr(), dwSize);
  return pOut.release();
}

}  // namespace

void SDKDriverC::DumpJpegData(const char* pszName, const SDKMsgDataBaseC* pMsg) {
  if (!pszName || !pMsg || !m_lpregGeneral) return;
  const DWORD dwNumber = km::driver::GeneralNumber(m_lpregGeneral.get(), "<dump name>", pszName);
  if (dwNumber == 0) return;
  std::string folder;
  if (GetPrivateTempFolder(folder)) {
    char szFile[96];
    std::snprintf(szFile, sizeof(szFile), "%s%03u.jpg", pszName, static_cast<unsigned>(dwNumber));
    const std::string path = folder + szFile;
    HANDLE h = CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool bWritten = false;
    if (h != INVALID_HANDLE_VALUE) {
      DWORD dwWritten = 0;
      bWritten = WriteFile(h, pMsg->GetPtr(), pMsg->GetSize(), &dwWritten, nullptr) && dwWritten == pMsg->GetSize();
      CloseHandle(h);
    }
    // A dump that cannot be written is skipped.
    if (!bWritten) LogPrintf("DumpJpegData : %s not written", path.c_str());
  }
  m_lpregGeneral->SetDWORD(dwNumber + 1, pszName);
}

SDKMsgDataBaseC* SDKDriverC::JpegIn(SDKMsgDataListC* pList, CFilterParams* pTIP, int32_t lPosition,
                                    PageBufferList* pData) {
  // A page that sent no data has no message.
  if (!pList || pList->IsEmpty()) return nullptr;
  if (pTIP && pTIP->IsJpegRepair()) pList->SetTailSize(kJpegRepairTail);
  const int32_t n = pList->GetTotal();
  SDKMsgDataBaseC* pMsg = pList->GetAllData(0, nullptr, SDK_TRACE_FILT_THRD);
  if (!pMsg) JpegStepThrow(__LINE__, ZON_ERR_NOMEM);
  pMsg->SetSize(static_cast<uint32_t>(n));
  if (!pTIP) return pMsg;
  return RunRotaryJpeg(pMsg, pTIP, lPosition, pData);
}

SDKMsgDataBaseC* SDKDriverC::RunRotaryJpeg(SDKMsgDataBaseC* pMsg, CFilterParams* pTIP, int32_t,
                                           PageBufferList* pData) {
  if (!pMsg || !pTIP) return pMsg;
  std::unique_ptr<SDKMsgDataBaseC> msg(pMsg);
  DumpJpegData("JpegInDebug", msg.get());
  const bool bRecord = IsEmptyOrFilled(msg->GetPtr(), static_cast<int32_t>(msg->GetSize()));
  if (pTIP->IsJpegRepair() && !bRecord) RepairJpegMessage(*msg, *pTIP);
  std::unique_ptr<CJpegDCBase> codec;
  if (pTIP->IsJpegPageWork()) {
    codec = std::make_unique<CFltJpegPage>();
  } else if (bRecord) {
    codec = std::make_unique<CJpegRecode>();
  }
  if (codec) {
    codec->m_pDriver = this;
    codec->m_pFilterParams = pTIP;
    codec->m_pImageData = pData;
    WriteLog("RunRotaryJpeg start");
    codec->PutData(msg->GetPtr(), static_cast<int32_t>(msg->GetSize()));
    WriteLog("RunRotaryJpeg end");
    msg.reset(OutputMessage(*codec));
  }
  DumpJpegData("JpegOutDebug", msg.get());
  return msg.release();
}

CImageInfo* SDKDriverC::DecompressJpegPage(SDKMsgDataBaseC* pJpeg, CFilterParams* pTIP) {
  if (!pJpeg || !pTIP || pJpeg->GetSize() == 0) return nullptr;
  // A copy with room to repair the stream's end, which the decoder needs whole.
  std::unique_ptr<SDKMsgDataBaseC> copy(CreateSDKMsgDataC(pJpeg->GetSize() + kJpegRepairTail));
  std::memcpy(copy->GetPtr(), pJpeg->GetPtr(), pJpeg->GetSize());
  std::memset(copy->GetPtr() + pJpeg->GetSize(), 0, kJpegRepairTail);
  copy->SetSize(pJpeg->GetSize());
  if (!IsEmptyOrFilled(copy->GetPtr(), static_cast<int32_t>(copy->GetSize()))) RepairJpegMessage(*copy, *pTIP);
  CJpegDC decoder;
  decoder.m_pDriver = this;
  decoder.m_pFilterParams = pTIP;
  decoder.PutData(copy->GetPtr(), static_cast<int32_t>(copy->GetSize()));
  return decoder.Detach();
}
