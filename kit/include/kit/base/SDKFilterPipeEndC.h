// The pipe end of the kit filter thread ("FiltMini"): a runtime module on a message function of
// the driver chain's form that turns the messages the runtime's modules send it back into
// pipeline messages in an output queue.
//
// Each opened pipe end has a context of its own, {0, output queue} (the first 32 bits, the next
// element's function, are 0: nothing behind it), registered with the runtime as a context block
// and handed to the module when it starts; the message function receives it back with every
// message. So two driver instances filtering at once never put a page into each other's queue.
//
// Messages (code: what goes into the output queue):
//   ZON_TAG_SET_LONG / _RATIONAL / _ASCII: a tag message (rational: address of {num, den});
//   ZON_DRV_NZONE: window start 1; ZON_DRV_NEXTPAGE: next page; ZON_DRV_BARDATAREADY,
//   ZON_DRV_ENDORSER_DATA_START / _READY: the message of the same name;
//   ZON_DRV_DATA (low 16 bits of parameter 1: the count, parameter 2: the bytes): data messages of
//   4,096 bytes, the last one shorter;
//   ZON_DRV_SDRIVER: answers its context; 0x221: the driver module's handle into *(HMODULE*)p2;
//   ZON_DRV_EXTRADRIVER / STACK / PAGE / ZONE: answer 0 and stop there.
// Every other message, and every handled one after it, goes on down the chain (runtime 23) and
// its answer is the result. Messages for the queue are made only while the context is live.
#pragma once

#include <cstdint>

#include "kit/base/SDKDriverBaseC.h"

class SDKQueueC;

class SDKFilterPipeEndC {
 public:
  explicit SDKFilterPipeEndC(SDKQueueC* pOutput);
  // Closes the pipe end when it is open.
  ~SDKFilterPipeEndC();
  SDKFilterPipeEndC(const SDKFilterPipeEndC&) = delete;
  SDKFilterPipeEndC& operator=(const SDKFilterPipeEndC&) = delete;

  // Opens the module and starts it with the context: 0, or the runtime's negative answer.
  int32_t Open();
  void Close();
  bool IsOpen() const { return m_bOpen; }
  // The module record, for ZON_DRV_SETNEXT of the module in front of it.
  const SDKNextElement& Record() const { return m_Record; }
  // A message into the pipe end, as a module in front of it sends one.
  int32_t Send(uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2) const;

  static int32_t MessageProc(uintptr_t context, uint32_t message, uintptr_t lParam1, uintptr_t lParam2);

 private:
  struct Context {
    uint32_t dwNextFunction = 0;  // the chain behind the pipe end: none
    SDKQueueC* pQueue = nullptr;
  };
  Context m_Context;
  uint32_t m_dwContextHandle = 0;
  SDKNextElement m_Record{};
  bool m_bOpen = false;
};

// A message to a module through its record: its function with its context; ZON_ERR_PARAM when
// the record names no function the runtime knows.
int32_t SDKSendToModule(const SDKNextElement& record, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2);
