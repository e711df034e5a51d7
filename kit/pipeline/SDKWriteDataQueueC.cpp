// The data-file stage.
#include "kit/pipeline/SDKWriteDataQueueC.h"

#include <cstring>
#include <string>

#include "kit/base/SDKTrace.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/handles.h"

namespace {

// Copies scanned pages to files as their messages leave the queue, as raw data or behind a
// little-endian TIFF header. GetBuffer hands each message to Watch before returning it: a window
// start resets the header, tags patch fixed offsets in it, the first data opens the file and the
// window done finishes it. The data goes to a name with a .part suffix that is renamed at the end,
// so a broken-off page does not appear under the wanted name. A null m_hFile means no file is
// open.
constexpr char kPartSuffix[] = ".part";
constexpr char kSoftware[] = "KM310 driver kit page data";

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

std::string PartName(const char* pszName) { return std::string(pszName) + kPartSuffix; }

}  // namespace

// Builds the header in fixed places so that Watch can patch it without searching. The value of
// entry i lies at 18 + 12 * i: the width (tag 256, entry 1) is at 30, the strip's byte count (tag
// 279, entry 11) at 150. Adding or reordering entries moves the offsets Watch and FinishFile use.
void SDKWriteDataQueueC::CopyHeaderTemplate(uint8_t* h) {
  struct Entry {
    uint16_t wTag, wType;
    uint32_t dwCount, dwValue;
  };
  static constexpr Entry kEntries[17] = {
      {254, 4, 1, 0},     {256, 4, 1, 1696},  {257, 4, 1, 2175}, {258, 3, 1, 1},   {259, 3, 1, 4},   {262, 3, 1, 0},
      {266, 3, 1, 1},     {273, 4, 1, 520},   {274, 3, 1, 1},    {277, 3, 1, 1},   {278, 4, 1, 2175}, {279, 4, 1, 15927},
      {282, 5, 1, 218},   {283, 5, 1, 226},   {293, 3, 1, 0},    {296, 3, 1, 2},   {305, 2, 55, 234},
  };
  std::memset(h, 0, kHeaderBytes);
  h[0] = 'I';
  h[1] = 'I';
  Put16(h + 2, 42);
  Put32(h + 4, 8);
  Put16(h + 8, 17);
  for (int i = 0; i < 17; ++i) {
    uint8_t* e = h + 10 + 12 * i;
    Put16(e, kEntries[i].wTag);
    Put16(e + 2, kEntries[i].wType);
    Put32(e + 4, kEntries[i].dwCount);
    if (kEntries[i].wType == 3) Put16(e + 8, kEntries[i].dwValue);
    else Put32(e + 8, kEntries[i].dwValue);
  }
  // The 17 entries end at 214, where 0 says that no other directory follows. Entries 282, 283 and
  // 305 point to the places filled below: 218, 226 and 234.
  Put32(h + 214, 0);
  Put32(h + 218, 200);
  Put32(h + 222, 1);
  Put32(h + 226, 200);
  Put32(h + 230, 1);
  std::memset(h + 234, ' ', 54);
  std::memcpy(h + 234, kSoftware, sizeof kSoftware - 1);
  h[234 + 54] = 0;
}

SDKWriteDataQueueC::SDKWriteDataQueueC() { CopyHeaderTemplate(m_Header); }

SDKWriteDataQueueC::~SDKWriteDataQueueC() { AbandonFile(); }

void SDKWriteDataQueueC::PutBuffer(SDKMsgC* pMsg) {
  if (pMsg) SDKPrint(SDK_TRACE_UNKNOWN, "SDKWriteDataQueueC::PutBuffer type %d\n", pMsg->GetType());
  SDKFixJPEGQueueC::PutBuffer(pMsg);
}

void SDKWriteDataQueueC::OpenFile() {
  const std::string part = PartName(m_szFileName);
  m_hFile = CreateFile(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Failure is INVALID_HANDLE_VALUE, not null; it is turned into null because the other methods
  // test for that. The page then passes through without a file.
  if (m_hFile == INVALID_HANDLE_VALUE) {
    SDKPrint(SDK_TRACE_SCAN_APP, "SDKWriteDataQueueC: cannot create %s (error %u)\n", part.c_str(),
             static_cast<unsigned>(GetLastError()));
    m_hFile = nullptr;
    return;
  }
  DWORD written = 0;
  if (!m_bRaw) WriteFile(m_hFile, m_Header, kHeaderBytes, &written, nullptr);
}

void SDKWriteDataQueueC::FinishFile() {
  if (!m_hFile) return;
  if (!m_bRaw) {
    Put32(m_Header + 150, m_dwDataBytes);
    DWORD written = 0;
    SetFilePointer(m_hFile, 0, nullptr, FILE_BEGIN);
    WriteFile(m_hFile, m_Header, kHeaderBytes, &written, nullptr);
  }
  CloseHandle(m_hFile);
  m_hFile = nullptr;
  const std::string part = PartName(m_szFileName);
  // The handle is closed first, since a file opened without sharing cannot be renamed while open.
  if (!MoveFileEx(part.c_str(), m_szFileName, MOVEFILE_REPLACE_EXISTING)) {
    SDKPrint(SDK_TRACE_SCAN_APP, "SDKWriteDataQueueC: cannot rename %s to %s (error %u)\n", part.c_str(),
             m_szFileName, static_cast<unsigned>(GetLastError()));
    DeleteFile(part.c_str());
  }
}

void SDKWriteDataQueueC::AbandonFile() {
  if (!m_hFile) return;
  CloseHandle(m_hFile);
  m_hFile = nullptr;
  DeleteFile(PartName(m_szFileName).c_str());
}

void SDKWriteDataQueueC::Watch(SDKMsgC* pMsg) {
  switch (pMsg->GetType()) {
    case SDK_MSG_WINDOW_START:
      AbandonFile();  // a page that never reached its window done
      CopyHeaderTemplate(m_Header);
      m_dwDataBytes = 0;
      m_bFirstData = true;
      break;
    case SDK_MSG_TAG_LONG: {
      auto* tag = static_cast<SDKMsgTagLongC*>(pMsg);
      const int32_t v = tag->GetValue();
      switch (tag->GetTag()) {
        case sdkstage::kImageWidth: Put32(m_Header + 30, static_cast<uint32_t>(v)); break;
        case sdkstage::kImageLength:
          Put32(m_Header + 42, static_cast<uint32_t>(v));
          Put32(m_Header + 138, static_cast<uint32_t>(v));
          break;
        case sdkstage::kBitsPerSample:
          m_lBits = v;
          Put16(m_Header + 54, static_cast<uint32_t>(v) & 0xFFFF);
          break;
        case sdkstage::kCompression: Put16(m_Header + 66, static_cast<uint32_t>(v) & 0xFFFF); break;
        case sdkstage::kPhotoMetric:
          // Grey data (more than one bit, one sample) has its 0 and 1 swapped: 8 bits with v = 0
          // stores 1. Bits and samples must arrive before this tag, or their earlier values
          // decide.
          Put16(m_Header + 78, static_cast<uint32_t>(m_lBits > 1 && m_lSamples == 1 ? 1 - v : v) & 0xFFFF);
          break;
        case sdkstage::kSamplesPerPixel:
          m_lSamples = v;
          Put16(m_Header + 126, static_cast<uint32_t>(v) & 0xFFFF);
          break;
        default: break;
      }
      break;
    }
    case SDK_MSG_TAG_RAT: {
      auto* tag = static_cast<SDKMsgTagRatC*>(pMsg);
      if (tag->GetTag() == sdkstage::kXResolution || tag->GetTag() == sdkstage::kYResolution) {
        Put32(m_Header + 218, static_cast<uint32_t>(tag->GetNumerator()));
        Put32(m_Header + 226, static_cast<uint32_t>(tag->GetNumerator()));
      }
      break;
    }
    case SDK_MSG_TAG_ASCII: {
      auto* tag = static_cast<SDKMsgTagAsciiC*>(pMsg);
      if (tag->GetTag() != sdkstage::kRawDataFile && tag->GetTag() != sdkstage::kTiffDataFile) break;
      const char* name = tag->GetText();
      // A name that leaves no room for its terminator is dropped whole, not cut, and the page gets
      // no file.
      if (std::strlen(name) >= kNameBytes) {
        SDKPrint(SDK_TRACE_SCAN_APP, "SDKWriteDataQueueC: data file name of %u characters refused\n",
                 static_cast<unsigned>(std::strlen(name)));
        m_szFileName[0] = 0;
        break;
      }
      std::strcpy(m_szFileName, name);
      m_bRaw = tag->GetTag() == sdkstage::kRawDataFile;
      break;
    }
    case SDK_MSG_DATA: {
      auto* data = static_cast<SDKMsgDataBaseC*>(pMsg);
      // Opening waits for the first data so that tags sent after the window start reach the header
      // and the name first. Clearing the flag before the attempt keeps a failed open from being
      // retried.
      if (m_bFirstData) {
        m_bFirstData = false;
        if (m_szFileName[0]) OpenFile();
      }
      if (m_hFile && data->GetSize()) {
        DWORD written = 0;
        // A short write counts as failure. With the file abandoned, later blocks and the window
        // done find no handle and do nothing.
        if (!WriteFile(m_hFile, data->GetPtr(), data->GetSize(), &written, nullptr) || written != data->GetSize()) {
          SDKPrint(SDK_TRACE_SCAN_APP, "SDKWriteDataQueueC: writing %s failed\n", m_szFileName);
          AbandonFile();
        } else {
          m_dwDataBytes += data->GetSize();
        }
      }
      break;
    }
    case SDK_MSG_WINDOW_DONE:
      m_bFirstData = false;
      FinishFile();
      break;
    case SDK_MSG_ERROR:
    case SDK_MSG_SCAN_DONE:
      AbandonFile();
      break;
    default:
      break;
  }
}

SDKMsgC* SDKWriteDataQueueC::GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) {
  SDKMsgC* msg = SDKFixJPEGQueueC::GetBuffer(lTimeout, lpfnYield, lCategory);
  // Runs before the caller sees the message, so on a window done the closing and renaming have
  // already been tried.
  if (msg) Watch(msg);
  return msg;
}
