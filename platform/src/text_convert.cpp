// Conversion between 8-bit texts (code page 1252, Latin-1, ASCII, UTF-8) and UTF-16.
#include <string>

#include "platform/text.h"
#include "text_internal.h"

using namespace km::platform::text;

namespace {

enum class Page { k1252, kLatin1, kAscii, kUtf8 };

// Writes `page` only when it returns true. ToUtf16 and FromUtf16 rely on that to keep their preset
// 1252 for an unknown code page, while the API functions report an error instead.
bool PageOf(UINT codePage, Page& page) {
  switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
    case 1252:
      page = Page::k1252;
      return true;
    case 28591:
      page = Page::kLatin1;
      return true;
    case 20127:
      page = Page::kAscii;
      return true;
    case CP_UTF8:
      page = Page::kUtf8;
      return true;
  }
  return false;
}

constexpr char16_t kReplacement = 0xFFFD;

// Decodes bytes into UTF-16; false on the first invalid sequence when strict.
bool Decode(Page page, const char* src, size_t len, bool strict, std::u16string& out) {
  const auto* s = reinterpret_cast<const uint8_t*>(src);
  for (size_t i = 0; i < len;) {
    uint8_t b = s[i];
    if (page == Page::k1252) {
      out.push_back(Decode1252(b));
      ++i;
      continue;
    }
    if (page == Page::kLatin1) {
      out.push_back(b);
      ++i;
      continue;
    }
    if (page == Page::kAscii) {
      // Of the single-byte pages only ASCII can fail: the other two give every byte a value.
      if (b >= 0x80 && strict) return false;
      out.push_back(b < 0x80 ? char16_t(b) : kReplacement);
      ++i;
      continue;
    }
    // UTF-8: shortest form only, no surrogates, nothing above U+10FFFF.
    size_t need = b < 0x80             ? 0
                  : (b & 0xE0) == 0xC0 ? 1
                  : (b & 0xF0) == 0xE0 ? 2
                  : (b & 0xF8) == 0xF0 ? 3
                                       : 9;
    // Keeps the payload bits of the lead byte; the loop below adds six bits per continuation byte.
    // E2 82 AC starts as 0x2, becomes 0x82 and ends as 0x20AC.
    char32_t cp = need == 0 ? b : need == 1 ? (b & 0x1F) : need == 2 ? (b & 0x0F) : (b & 0x07);
    // This bound must hold before the loop reads s[i + k]. The 9 marks a byte that cannot start a
    // sequence.
    bool ok = need != 9 && i + need < len;  // the whole sequence is there
    for (size_t k = 1; ok && k <= need; ++k) {
      if ((s[i + k] & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (ok) {
      // The smallest value that needs each length, indexed by `need`. C0 80 decodes to 0, below
      // 0x80, and is rejected as an overlong form.
      static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
      if (cp < kMin[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ok = false;
    }
    if (!ok) {
      if (strict) return false;
      // E2 82 followed by 'A' gives one replacement and then 'A', because the skip stops at the
      // first byte that is not a continuation.
      out.push_back(kReplacement);
      ++i;  // one replacement per bad lead byte and the continuation bytes after it
      while (i < len && (s[i] & 0xC0) == 0x80) ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // Splits the 20 remaining bits into two halves of ten: U+1F600 leaves 0xF600 and becomes
      // D83D DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += need + 1;
  }
  return true;
}

// Encodes UTF-16 into bytes. Lone surrogates: U+FFFD in UTF-8 (false when strict); characters a
// single-byte page lacks: the default character, noted in usedDefault.
bool Encode(Page page, const char16_t* src, size_t len, bool strict, char defaultChar,
            bool& usedDefault, std::string& out) {
  for (size_t i = 0; i < len; ++i) {
    char32_t cp = src[i];
    bool pair =
        cp >= 0xD800 && cp <= 0xDBFF && i + 1 < len && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF;
    if (pair) {
      // Joins the two halves again, D83D DE00 to U+1F600, and steps over the second unit so that
      // it is not seen as a lone surrogate.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (src[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (strict) return false;
      // On a single-byte page U+FFFD has no byte either, so a lone surrogate ends up as the
      // default character there.
      cp = kReplacement;
    }
    if (page == Page::kUtf8) {
      // The limits follow the payload each length holds: 7, 11, 16 and 21 bits. U+20AC takes three
      // bytes, E2 82 AC.
      if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
      } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      }
      continue;
    }
    int byte = -1;
    // Without this test the cast to char16_t would cut U+10041 down to 'A'. A whole pair yields
    // one default character, not two.
    if (cp < 0x10000) {
      if (page == Page::k1252)
        byte = Encode1252(static_cast<char16_t>(cp));
      else if (page == Page::kLatin1)
        byte = cp <= 0xFF ? static_cast<int>(cp) : -1;
      else
        byte = cp < 0x80 ? static_cast<int>(cp) : -1;
    }
    if (byte < 0) {
      usedDefault = true;
      out.push_back(defaultChar);
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
  return true;
}

// A length of 0 asks only for the size needed. A buffer that is too small fails with nothing
// written. No terminator is added, so the output has one only if the converted text included it.
template <class Unit>
int CopyOut(const std::basic_string<Unit>& text, Unit* dst, int dstLen) {
  if (dstLen == 0) return static_cast<int>(text.size());
  if (static_cast<size_t>(dstLen) < text.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  text.copy(dst, text.size());
  return static_cast<int>(text.size());
}

}  // namespace

namespace km::platform {

// Cannot report failure: bad sequences become U+FFFD and an unknown code page is read as 1252.
std::u16string ToUtf16(std::string_view text, UINT codePage) {
  Page page = Page::k1252;
  PageOf(codePage, page);
  std::u16string out;
  Decode(page, text.data(), text.size(), false, out);
  return out;
}

std::string FromUtf16(std::u16string_view text, UINT codePage) {
  Page page = Page::k1252;
  PageOf(codePage, page);
  std::string out;
  bool used = false;
  // Not strict, so the result can be ignored; characters the page lacks become '?' and the caller
  // is not told.
  Encode(page, text.data(), text.size(), false, '?', used, out);
  return out;
}

}  // namespace km::platform

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        char16_t* lpWideCharStr, int cchWideChar) {
  Page page;
  // PageOf comes last in the chain, so `page` is set whenever the whole check passes.
  if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr) || !PageOf(CodePage, page)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // MB_PRECOMPOSED is accepted for the single-byte pages but changes nothing in the decoding.
  DWORD allowed =
      page == Page::kUtf8 ? MB_ERR_INVALID_CHARS : MB_ERR_INVALID_CHARS | MB_PRECOMPOSED;
  if (dwFlags & ~allowed) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // With -1 the terminator is converted and counted too: "abc" returns 4. With an explicit count,
  // zero bytes are converted like any others.
  size_t len = cbMultiByte < 0 ? std::char_traits<char>::length(lpMultiByteStr) + 1
                               : static_cast<size_t>(cbMultiByte);
  std::u16string out;
  // Decode fails only when strict, so this error appears only if the caller passed
  // MB_ERR_INVALID_CHARS.
  if (!Decode(page, lpMultiByteStr, len, (dwFlags & MB_ERR_INVALID_CHARS) != 0, out)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return CopyOut(out, lpWideCharStr, cchWideChar);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, const char16_t* lpWideCharStr,
                        int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                        LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar) {
  Page page;
  if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr) || !PageOf(CodePage, page)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (page == Page::kUtf8 && (lpDefaultChar || lpUsedDefaultChar)) {
    SetLastError(ERROR_INVALID_PARAMETER);  // UTF-8 has no default character
    return 0;
  }
  // WC_ERR_INVALID_CHARS is refused outside UTF-8, so a single-byte conversion is never strict.
  // WC_NO_BEST_FIT_CHARS has no effect, since Encode never substitutes a similar character.
  DWORD allowed = page == Page::kUtf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  if (dwFlags & ~allowed) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t len = cchWideChar < 0 ? std::char_traits<char16_t>::length(lpWideCharStr) + 1
                               : static_cast<size_t>(cchWideChar);
  std::string out;
  bool used = false;
  if (!Encode(page, lpWideCharStr, len, (dwFlags & WC_ERR_INVALID_CHARS) != 0,
              lpDefaultChar ? *lpDefaultChar : '?', used, out)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // Set before the copy, so the caller gets the answer even when only asking for the size or when
  // the buffer is too small.
  if (lpUsedDefaultChar) *lpUsedDefaultChar = used ? TRUE : FALSE;
  return CopyOut(out, lpMultiByteStr, cbMultiByte);
}
