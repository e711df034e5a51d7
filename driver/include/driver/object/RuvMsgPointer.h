// RuvMsgPointerC: a pipeline tag message that carries another pipeline message.
//
// The driver sends an already built message through the scan queue as the value of its private
// tag TAG_RV_DRIVER_MSGPTR; the model's filter thread takes the carried message out on the other
// side. The carried message is the tag's pointer-sized value, so the wrapper is a long tag message
// to every queue and consumer, and clearing the value (ClearValue) hands the carried message over.
//
// The wrapper owns the carried message: destroying the wrapper destroys it, once.
#pragma once

#include "kit/base/SDKMsgTagC.h"

class RuvMsgPointerC : public SDKMsgTagLongC {
 public:
  // Takes the message over; it may be null.
  explicit RuvMsgPointerC(SDKMsgC* pMsg);
  // Logs and deletes the carried message when there is one.
  ~RuvMsgPointerC() override;

  // A new wrapper around a clone of the carried message; throws ZON_ERR_NOMEM when either cannot
  // be made.
  SDKMsgC* Clone() const override;

  SDKMsgC* GetMessage() const { return static_cast<SDKMsgC*>(GetPointer()); }
  // Gives the carried message up: the caller owns it, the wrapper carries nothing.
  SDKMsgC* Detach();
};
