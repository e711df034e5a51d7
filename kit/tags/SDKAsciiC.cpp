// Owned text copies of SDKAsciiC.
#include "kit/tags/SDKAsciiC.h"

#include <cstring>
#include <utility>

// Gives each object its own heap copy of a text, so no two objects delete the same array. Null is
// held as null and stays distinct from an empty text. Moves take over the pointer and leave the
// source null.
char* SDKAsciiC::Copy(const char* pszText) {
  if (!pszText) return nullptr;
  const size_t n = std::strlen(pszText) + 1;
  char* p = new char[n];
  std::memcpy(p, pszText, n);
  return p;
}

SDKAsciiC::SDKAsciiC(const char* pszText) : m_pszText(Copy(pszText)) {}

SDKAsciiC::SDKAsciiC(const SDKAsciiC& other) : m_pszText(Copy(other.m_pszText)) {}

SDKAsciiC::SDKAsciiC(SDKAsciiC&& other) noexcept : m_pszText(std::exchange(other.m_pszText, nullptr)) {}

SDKAsciiC::~SDKAsciiC() { delete[] m_pszText; }

SDKAsciiC& SDKAsciiC::operator=(const char* pszText) {
  // Copy first: the new text may be the one held.
  char* p = Copy(pszText);
  // Reached only once the copy has succeeded, so a throwing allocation leaves the old text in
  // place.
  delete[] m_pszText;
  m_pszText = p;
  return *this;
}

SDKAsciiC& SDKAsciiC::operator=(const SDKAsciiC& other) {
  if (this != &other) *this = other.m_pszText;
  return *this;
}

SDKAsciiC& SDKAsciiC::operator=(SDKAsciiC&& other) noexcept {
  if (this != &other) {
    delete[] m_pszText;
    m_pszText = std::exchange(other.m_pszText, nullptr);
  }
  return *this;
}
