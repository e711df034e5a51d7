// SDKWriteDataQueueC: the scan queue itself, the top of the fix-up stages. It can copy each page's
// data into a file named by a text tag in the page's stream: 0x7842 a TIFF file (a 520-byte
// header with the page's format, then the data), 0x783E the raw data. The name is a Windows path
// (mapped under the root by the platform's file functions) of at most 262 characters; it stays set
// for later pages, each of which replaces the file. A page is written to "<name>.part" and renamed
// to the name at its window done, so the file is never seen half written; a page that ends
// otherwise leaves no file. The file is best effort: a failure is traced and the page goes on.
#pragma once

#include <cstdint>

#include "kit/pipeline/SDKFixJPEGQueueC.h"
#include "platform/types.h"

class SDKWriteDataQueueC : public SDKFixJPEGQueueC {
 public:
  SDKWriteDataQueueC();
  ~SDKWriteDataQueueC() override;
  SDKMsgC* GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) override;
  void PutBuffer(SDKMsgC* pMsg) override;

  static constexpr uint32_t kHeaderBytes = 520;
  static constexpr uint32_t kNameBytes = 263;  // the name field, with its terminating 0
  // The header of a page before the page's tags change it.
  static void CopyHeaderTemplate(uint8_t* pHeader);

 private:
  void Watch(SDKMsgC* pMsg);
  void OpenFile();
  void FinishFile();
  void AbandonFile();

  char m_szFileName[kNameBytes] = "";
  bool m_bRaw = false;
  HANDLE m_hFile = nullptr;
  bool m_bFirstData = false;
  uint32_t m_dwDataBytes = 0;
  int32_t m_lBits = 1;
  int32_t m_lSamples = 1;
  uint8_t m_Header[kHeaderBytes];
};
