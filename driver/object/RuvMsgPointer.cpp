// The message-pointer tag message.
#include "driver/object/RuvMsgPointer.h"

#include <memory>
#include <new>

#include "classlib/DriverLog.h"
#include "driver/object/PointerRecords.h"
#include "kit/base/ZonCodes.h"

// Carries a message pointer inside a long tag and owns that message: the destructor deletes
// whatever is still held, unless Detach handed it out first.
RuvMsgPointerC::RuvMsgPointerC(SDKMsgC* pMsg) : SDKMsgTagLongC(TAG_RV_DRIVER_MSGPTR, static_cast<void*>(pMsg)) {}

RuvMsgPointerC::~RuvMsgPointerC() {
  if (SDKMsgC* pMsg = GetMessage()) {
    LogPrintf("Sdk_Ruv_Define(2019) : delete pMsg 0x%08x", LoggedAddress(pMsg));
    delete pMsg;
  }
}

SDKMsgC* RuvMsgPointerC::Clone() const {
  std::unique_ptr<SDKMsgC> copy(GetMessage() ? GetMessage()->Clone() : nullptr);
  // The copy stays with the unique_ptr until the wrapper exists, so a failed allocation frees it.
  auto* wrapper = new (std::nothrow) RuvMsgPointerC(copy.get());
  if (!wrapper) throw ZON_ERR_NOMEM;
  copy.release();
  return wrapper;
}

SDKMsgC* RuvMsgPointerC::Detach() {
  SDKMsgC* pMsg = GetMessage();
  ClearValue();
  return pMsg;
}
