// SDKAsciiChoiceItemC: an item of a text choice list, a text and two values the creator attaches
// (the page-size list, for one, carries a width and a length packed by SDKPackRatio16).
#pragma once

#include <cstdint>

#include "kit/tags/SDKAsciiC.h"

class SDKAsciiChoiceItemC {
 public:
  SDKAsciiChoiceItemC() = default;
  explicit SDKAsciiChoiceItemC(const char* pszText, int32_t lFirst = 0, int32_t lSecond = 0)
      : m_Text(pszText), m_lFirst(lFirst), m_lSecond(lSecond) {}

  const char* GetText() const { return m_Text.GetText(); }
  bool HasText() const { return m_Text.HasText(); }
  int32_t GetFirst() const { return m_lFirst; }
  int32_t GetSecond() const { return m_lSecond; }

 private:
  SDKAsciiC m_Text;
  int32_t m_lFirst = 0;
  int32_t m_lSecond = 0;
};
