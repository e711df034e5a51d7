// SDKChoiceHolderC: owns the choice set that a tag's GetChoice built, and deletes it at the end
// of the caller's scope.
#pragma once

#include <memory>

#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceBaseC.h"

class SDKChoiceHolderC {
 public:
  SDKChoiceHolderC() = default;
  explicit SDKChoiceHolderC(SDKChoiceBaseC* pChoice) : m_pChoice(pChoice) {}

  // Takes ownership of a new set; a set held before is deleted.
  void Set(SDKChoiceBaseC* pChoice) { m_pChoice.reset(pChoice); }
  SDKChoiceBaseC* Get() const { return m_pChoice.get(); }

  // The set; a holder left empty (a tag without choices) throws ZON_ERR_PARAM.
  SDKChoiceBaseC& Ref() const {
    if (!m_pChoice) throw ZON_ERR_PARAM;
    return *m_pChoice;
  }
  SDKChoiceBaseC* operator->() const { return &Ref(); }

 private:
  std::unique_ptr<SDKChoiceBaseC> m_pChoice;
};
