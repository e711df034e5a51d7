// Pipeline messages: everything that travels from the scan thread through the queues and the
// filter threads to the host thread.
//
// A message marks the start or end of a window (one side of a page), carries a tag value, a block
// of image data, an error, the end of the batch, or one of the barcode, next-page and endorser
// events. Its producer creates it, one queue at a time holds it, and whoever takes it out owns it
// and deletes it. The link field belongs to the queue that holds the message.
//
// This file: the base class, the type codes with their trace names, and the messages without a
// payload of their own plus the error message. Tag messages are in SDKMsgTagC.h, data messages
// in SDKMsgDataC.h.
#pragma once

#include <cstdint>

#include "platform/types.h"

class SDKQueueC;

// Type codes, as GetType answers them.
enum SDKMsgType : int32_t {
  SDK_MSG_WINDOW_START = 0,
  SDK_MSG_WINDOW_DONE = 1,
  SDK_MSG_TAG_LONG = 2,
  SDK_MSG_DATA = 3,
  SDK_MSG_ERROR = 4,
  SDK_MSG_SCAN_DONE = 5,
  SDK_MSG_TAG_ASCII = 6,
  SDK_MSG_TAG_RAT = 7,
  SDK_MSG_BARDATAREADY = 8,
  SDK_MSG_NEXTPAGE = 9,
  SDK_MSG_ENDORSER_DATA_START = 10,
  SDK_MSG_ENDORSER_DATA_READY = 11,
};

// The trace text of a type code ("SDK_MSG_WINDOW_START,         // 0"); a code outside 0 to 11
// gives "unknown message type".
const char* SDKMsgTypeName(int32_t lType);

class SDKMsgC {
 public:
  SDKMsgC() = default;
  SDKMsgC(const SDKMsgC&) = delete;
  SDKMsgC& operator=(const SDKMsgC&) = delete;
  virtual ~SDKMsgC() = default;

  virtual int32_t GetType() const = 0;
  // A new message with the same content; throws ZON_ERR_NOMEM when it cannot be made.
  virtual SDKMsgC* Clone() const = 0;

 private:
  friend class SDKQueueC;
  SDKMsgC* m_pNext = nullptr;  // set and cleared only by the queue holding the message
};

// The start of a window; the page loop gives the window number 1.
class SDKMsgWindowStartC : public SDKMsgC {
 public:
  explicit SDKMsgWindowStartC(int32_t lWindow) : m_lWindow(lWindow) {}
  int32_t GetType() const override { return SDK_MSG_WINDOW_START; }
  SDKMsgC* Clone() const override;
  int32_t GetWindow() const { return m_lWindow; }

 private:
  int32_t m_lWindow;
};

// Messages that are only their type.
template <int32_t kType>
class SDKMsgEventC : public SDKMsgC {
 public:
  int32_t GetType() const override { return kType; }
  SDKMsgC* Clone() const override;
};

using SDKMsgWindowDoneC = SDKMsgEventC<SDK_MSG_WINDOW_DONE>;
using SDKMsgScanDoneC = SDKMsgEventC<SDK_MSG_SCAN_DONE>;
using SDKMsgBardataReadyC = SDKMsgEventC<SDK_MSG_BARDATAREADY>;
using SDKMsgNextPageC = SDKMsgEventC<SDK_MSG_NEXTPAGE>;
using SDKMsgEndorserDataStartC = SDKMsgEventC<SDK_MSG_ENDORSER_DATA_START>;
using SDKMsgEndorserDataReadyC = SDKMsgEventC<SDK_MSG_ENDORSER_DATA_READY>;

extern template class SDKMsgEventC<SDK_MSG_WINDOW_DONE>;
extern template class SDKMsgEventC<SDK_MSG_SCAN_DONE>;
extern template class SDKMsgEventC<SDK_MSG_BARDATAREADY>;
extern template class SDKMsgEventC<SDK_MSG_NEXTPAGE>;
extern template class SDKMsgEventC<SDK_MSG_ENDORSER_DATA_START>;
extern template class SDKMsgEventC<SDK_MSG_ENDORSER_DATA_READY>;

// An error on a worker thread, on its way to the host thread. A no-page error (ZON_ERR_NOPAGE)
// records the tick count at which it was made, so the host side can tell a stale one;
// bSimulateNopage marks the no-page the page loop queues when a batch ends at a batch separator.
class SDKMsgErrorC : public SDKMsgC {
 public:
  explicit SDKMsgErrorC(int32_t lCode, bool bSimulateNopage = false);
  int32_t GetType() const override { return SDK_MSG_ERROR; }
  SDKMsgC* Clone() const override;

  int32_t GetCode() const { return m_lCode; }
  DWORD GetTickCount() const { return m_dwTickCount; }
  bool GetSimulateNopage() const { return m_bSimulateNopage; }

 private:
  int32_t m_lCode;
  DWORD m_dwTickCount = 0;
  bool m_bSimulateNopage;
};
