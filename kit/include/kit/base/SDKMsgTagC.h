// Tag messages: one tag value in the page stream, applied to the host side's tags and passed
// down the host's chain when the host thread takes it.
//
// A long tag message carries a pointer-sized payload: most tags hold a 32-bit value (GetValue),
// while the pipeline's pointer tags hand a record from one thread to the next inside the process
// (GetPointer), and a pointer must not be cut to 32 bits on the way.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/base/SDKMsgC.h"

// The common base of the tag messages: the 16-bit tag id.
class SDKMsgTagC : public SDKMsgC {
 public:
  explicit SDKMsgTagC(uint16_t wTag) : m_wTag(wTag) {}
  uint16_t GetTag() const { return m_wTag; }

 private:
  uint16_t m_wTag;
};

class SDKMsgTagLongC : public SDKMsgTagC {
 public:
  SDKMsgTagLongC(uint16_t wTag, int32_t lValue) : SDKMsgTagC(wTag), m_Value(lValue) {}
  SDKMsgTagLongC(uint16_t wTag, void* pValue) : SDKMsgTagC(wTag), m_Value(reinterpret_cast<intptr_t>(pValue)) {}
  int32_t GetType() const override { return SDK_MSG_TAG_LONG; }
  SDKMsgC* Clone() const override;

  // The value as a 32-bit tag value (the low 32 bits of the payload).
  int32_t GetValue() const { return static_cast<int32_t>(m_Value); }
  // The payload as a pointer, for the pipeline's pointer tags.
  void* GetPointer() const { return reinterpret_cast<void*>(m_Value); }
  // The payload, whole.
  intptr_t GetPayload() const { return m_Value; }
  // Clears the payload, so that deleting the message leaves a record it points to alone.
  void ClearValue() { m_Value = 0; }

 protected:
  intptr_t m_Value;
};

class SDKMsgTagRatC : public SDKMsgTagC {
 public:
  SDKMsgTagRatC(uint16_t wTag, int32_t lNumerator, int32_t lDenominator)
      : SDKMsgTagC(wTag), m_lNumerator(lNumerator), m_lDenominator(lDenominator) {}
  int32_t GetType() const override { return SDK_MSG_TAG_RAT; }
  SDKMsgC* Clone() const override;

  int32_t GetNumerator() const { return m_lNumerator; }
  int32_t GetDenominator() const { return m_lDenominator; }

 private:
  int32_t m_lNumerator;
  int32_t m_lDenominator;
};

// Holds its own copy of the text; a null text is kept as an empty one. Throws ZON_ERR_NOMEM when
// the copy cannot be made.
class SDKMsgTagAsciiC : public SDKMsgTagC {
 public:
  SDKMsgTagAsciiC(uint16_t wTag, const char* pszText);
  int32_t GetType() const override { return SDK_MSG_TAG_ASCII; }
  SDKMsgC* Clone() const override;

  const char* GetText() const { return m_pszText.get(); }

 private:
  std::unique_ptr<char[]> m_pszText;
};
