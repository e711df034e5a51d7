// SDKAsciiC: the text value of a tag. Each value owns its own heap copy of the text, or none.
#pragma once

class SDKAsciiC {
 public:
  SDKAsciiC() = default;
  SDKAsciiC(const char* pszText);  // NOLINT: a null pointer gives no text
  SDKAsciiC(const SDKAsciiC& other);
  SDKAsciiC(SDKAsciiC&& other) noexcept;
  ~SDKAsciiC();

  // Takes a copy of the new text (none for none) and releases the old one; assigning a value
  // from itself or from its own text keeps the text.
  SDKAsciiC& operator=(const SDKAsciiC& other);
  SDKAsciiC& operator=(SDKAsciiC&& other) noexcept;
  SDKAsciiC& operator=(const char* pszText);

  // The held text, or an empty text when none is held; never null.
  operator const char*() const { return GetText(); }  // NOLINT: a value reads as its text
  const char* GetText() const { return m_pszText ? m_pszText : ""; }
  bool HasText() const { return m_pszText != nullptr; }

 private:
  static char* Copy(const char* pszText);

  char* m_pszText = nullptr;
};
