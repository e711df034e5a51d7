// Tag messages: copies and clones.
#include "kit/base/SDKMsgTagC.h"

#include <cstring>
#include <new>

#include "kit/base/ZonCodes.h"

namespace {

// Copies tag messages that carry a number, a ratio or a text. Clones pass through one check that
// turns a failed allocation into a thrown code, and a text message owns its characters, so a clone
// stays valid after the original is deleted.
template <class T>
T* Checked(T* msg) {
  if (!msg) throw ZON_ERR_NOMEM;
  return msg;
}

}  // namespace

SDKMsgC* SDKMsgTagLongC::Clone() const {
  auto* copy = Checked(new (std::nothrow) SDKMsgTagLongC(GetTag(), 0));
  copy->m_Value = m_Value;
  return copy;
}

SDKMsgC* SDKMsgTagRatC::Clone() const {
  return Checked(new (std::nothrow) SDKMsgTagRatC(GetTag(), m_lNumerator, m_lDenominator));
}

SDKMsgTagAsciiC::SDKMsgTagAsciiC(uint16_t wTag, const char* pszText) : SDKMsgTagC(wTag) {
  // Null text is stored as an empty string.
  size_t length = pszText ? std::strlen(pszText) : 0;
  m_pszText.reset(new (std::nothrow) char[length + 1]);
  if (!m_pszText) throw ZON_ERR_NOMEM;
  if (length) std::memcpy(m_pszText.get(), pszText, length);
  m_pszText[length] = '\0';
}

SDKMsgC* SDKMsgTagAsciiC::Clone() const {
  return Checked(new (std::nothrow) SDKMsgTagAsciiC(GetTag(), m_pszText.get()));
}
