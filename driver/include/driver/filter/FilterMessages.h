// The data messages of the model's filter thread: a data message of any size with its bytes in
// the same allocation (CreateSDKMsgDataC makes them), and SDKMsgDataListC, the list of a JPEG
// page's data messages with the running total of their bytes, which it joins into one message.
#pragma once

#include <cstdint>

#include "classlib/CritSec.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/pipeline/SDKQueueC.h"

// A data message whose dwCapacity bytes follow it in one allocation; its size starts at the
// capacity. Made by Create only.
class SDKMsgDataVarC final : public SDKMsgDataBaseC {
 public:
  // Null when there is no memory.
  static SDKMsgDataVarC* Create(uint32_t dwCapacity) noexcept;
  // A message of the same capacity holding a copy of the bytes; throws ZON_ERR_NOMEM.
  SDKMsgC* Clone() const override;
  static void operator delete(void* p) { ::operator delete(p); }

 private:
  explicit SDKMsgDataVarC(uint32_t dwCapacity);
};

// A data message of n bytes (size n), made under the memory retry rule: when memory is short it
// waits and tries again; throws ZON_ERR_NOMEM when every attempt failed.
SDKMsgDataBaseC* CreateSDKMsgDataC(uint32_t n);

class SDKMsgDataListC : public SDKQueueC {
 public:
  // bOwning: the list deletes the messages it still holds when it goes, and those it joins.
  explicit SDKMsgDataListC(bool bOwning);
  ~SDKMsgDataListC() override;

  // Takes a message with the total lowered by its bytes, or appends one with the total raised.
  virtual SDKMsgC* GetBufferData(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory);
  virtual void PutBufferData(SDKMsgC* pMsg);
  // The bytes of the data messages in the list.
  virtual int32_t GetTotal();
  // Zero bytes that GetAllData reserves behind the joined data.
  SDKMsgDataListC& SetTailSize(uint32_t dwTail);
  // One new data message of the total plus the reserved tail holding every listed message's bytes
  // in order, the tail zeroed; the list is emptied. Throws ZON_ERR_NOMEM when the message cannot
  // be made (the list then keeps its messages).
  SDKMsgDataBaseC* GetAllData(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory);

 private:
  CCritSec m_csList;
  int32_t m_Total = 0;
  uint32_t m_dwTailSize = 0;
  bool m_bOwning;
};
