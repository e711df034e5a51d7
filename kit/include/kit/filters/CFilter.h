// Filters a driver can put between the scan queue and the host: each one a thread of its own
// that takes pipeline messages from an input queue, handles them by type and puts messages into
// an output queue. CFilterManager (CFilterManager.h) chains them.
#pragma once

#include <cstdint>

#include "kit/pipeline/SDKQueueC.h"
#include "platform/types.h"

class SDKMsgC;

class CBaseFilter {
 public:
  CBaseFilter() = default;
  // The thread must have ended (WaitThread) before the filter goes.
  virtual ~CBaseFilter();
  CBaseFilter(const CBaseFilter&) = delete;
  CBaseFilter& operator=(const CBaseFilter&) = delete;

  // The thread body.
  virtual void RunFilter() {}
  // Starts a thread that runs RunFilter. With one already running it says so in a box
  // ("Filter thread already started", "Error") and starts no second one.
  virtual void StartThread();
  // Waits without limit for the thread and forgets it; nothing without one.
  virtual void WaitThread();
  // The input queue's GetBuffer, or null without an input queue.
  virtual SDKMsgC* GetMessage(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory);
  // Into the output queue; without one the message is deleted.
  virtual void PutMessage(SDKMsgC* pMsg);
  virtual void SetInputQueue(SDKQueueC* pQueue) { m_pInput = pQueue; }
  virtual void SetOutputQueue(SDKQueueC* pQueue) { m_pOutput = pQueue; }

  SDKQueueC* GetInputQueue() const { return m_pInput; }
  SDKQueueC* GetOutputQueue() const { return m_pOutput; }
  bool ThreadStarted() const { return m_hThread != nullptr; }

 protected:
  SDKQueueC* m_pInput = nullptr;
  SDKQueueC* m_pOutput = nullptr;

 private:
  static DWORD ThreadProc(LPVOID pParam);
  HANDLE m_hThread = nullptr;
};

// A filter with a handler per message type. The thread takes messages until its input ends, a
// handler answers -2 (scan done, an error other than ZON_ERR_BATCHSEP), or a handler answers -1,
// after which the messages are deleted up to the next error or scan done. A handler owns the
// message it is given: it passes it on or deletes it. The handlers here pass it on and answer 0.
class CFilter : public CBaseFilter {
 public:
  void RunFilter() override;
  // Calls the handler of the message's type; a type without one is passed on (0).
  virtual int32_t ProcessMessage(SDKMsgC* pMsg);
  virtual int32_t LongTagMessage(SDKMsgC* pMsg);
  virtual int32_t RatTagMessage(SDKMsgC* pMsg);
  virtual int32_t AsciiTagMessage(SDKMsgC* pMsg);
  virtual int32_t BardataReadyMessage(SDKMsgC* pMsg);
  virtual int32_t EndorserDataStartMessage(SDKMsgC* pMsg);
  virtual int32_t EndorserDataReadyMessage(SDKMsgC* pMsg);
  virtual int32_t DataMessage(SDKMsgC* pMsg);
  virtual int32_t WindowStartMessage(SDKMsgC* pMsg);
  virtual int32_t WindowDoneMessage(SDKMsgC* pMsg);
  virtual int32_t NextPageMessage(SDKMsgC* pMsg);
  // Passes it on and answers -2.
  virtual int32_t ScanDoneMessage(SDKMsgC* pMsg);
  // Passes it on; 0 for ZON_ERR_BATCHSEP, else -2.
  virtual int32_t ErrorMessage(SDKMsgC* pMsg);

 protected:
  int32_t PassOn(SDKMsgC* pMsg) {
    PutMessage(pMsg);
    return 0;
  }
};
