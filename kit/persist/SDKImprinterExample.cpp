// The example text of an imprinter template: each format code ("#", or "%...%") replaced by the
// example the code tag gives for it.
#include <cstring>
#include <string>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKTrace.h"
#include "kit/tags/SDKTagBaseC.h"

namespace {

// The example text never grows past this (without its terminator).
constexpr size_t kExampleMax = 8191;

// Cuts a code that is too long and always terminates it; a null or zero-sized buffer is left
// alone, so callers may search without wanting the code.
void CopyCode(char* pszCode, size_t iSize, const char* pBegin, size_t iLength) {
  if (!pszCode || iSize == 0) return;
  if (iLength >= iSize) iLength = iSize - 1;
  std::memcpy(pszCode, pBegin, iLength);
  pszCode[iLength] = '\0';
}

std::string ImprinterTextOf(SDKTagBaseC* pTag) {
  const char* text = pTag->GetAscii();
  return text ? text : "";
}

}  // namespace

// Finds the next code from pszPosition on and returns the position just behind it, or null when
// there is none. "A#B%C%" gives "#" first and then, from the returned position, "%C%".
const char* SDKDriverBaseC::GetNextCode(const char* pszPosition, char* pszCode, size_t iSize) {
  SDKPrint(SDK_TRACE_UNKNOWN, "GetNextCode Enter, str = %s\n", pszPosition ? pszPosition : "(null)");
  if (!pszPosition) {
    SDKPrint(SDK_TRACE_UNKNOWN, "GetNextCode exit A, return 0.\n");
    return nullptr;
  }
  const char* hash = std::strchr(pszPosition, '#');
  const char* percent = std::strchr(pszPosition, '%');
  // Whichever sign comes first wins, so a "#" between two "%" belongs to the longer code: "%a#b%"
  // is one code.
  if (hash && (!percent || hash < percent)) {
    CopyCode(pszCode, iSize, hash, 1);
    SDKPrint(SDK_TRACE_UNKNOWN, percent ? "GetNextCode exit B: code = %s\n" : "GetNextCode exit C: code = %s\n",
             pszCode ? pszCode : "");
    return hash + 1;
  }
  if (!percent) {
    SDKPrint(SDK_TRACE_UNKNOWN, "GetNextCode exit D, return 0.\n");
    return nullptr;
  }
  // A "%" without a partner ends the search, even when a "#" follows it.
  const char* close = std::strchr(percent + 1, '%');
  if (!close) {
    SDKPrint(SDK_TRACE_UNKNOWN, "GetNextCode exit E, return 0.\n");
    return nullptr;
  }
  // The length includes both percent signs, so "%C%" counts 3.
  CopyCode(pszCode, iSize, percent, static_cast<size_t>(close - percent) + 1);
  SDKPrint(SDK_TRACE_UNKNOWN, "GetNextCode exit F: code = %s\n", pszCode ? pszCode : "");
  return close + 1;
}

// Replaces only the first occurrence and returns the length of the replacement, so 0 can mean no
// match or an empty replacement.
int32_t SDKDriverBaseC::ReplaceSubstring(std::string& text, const char* pszFind, const char* pszReplacement) {
  if (!pszFind || !*pszFind) return 0;
  const size_t at = text.find(pszFind);
  if (at == std::string::npos) return 0;
  const std::string replacement = pszReplacement ? pszReplacement : "";
  text.replace(at, std::strlen(pszFind), replacement);
  return static_cast<int32_t>(replacement.size());
}

// Uses the live tags as a converter: each code is written to the code tag and its example read
// from the example tag. The code, the counter and the example mode are therefore saved first and
// put back on every way out. The result is always 0; the text comes back in the buffer, which is
// empty when a required tag is missing.
int32_t SDKDriverBaseC::GetImprinterExampleString(char* pszBuffer, size_t iSize) {
  SDKPrint(SDK_TRACE_UNKNOWN, "GetImprinterExampleString enter.\n");
  if (pszBuffer && iSize) pszBuffer[0] = '\0';
  SDKTagBaseC* templ = PersistTag(StdTagTag0583);
  SDKTagBaseC* codeTag = PersistTag(StdTagImprinterCode);
  SDKTagBaseC* exampleTag = PersistTag(StdTagImprinterExample);
  if (!templ || !codeTag || !exampleTag) {
    SDKPrint(SDK_TRACE_UNKNOWN, "GetImprinterExampleString exit A.\n");
    return 0;
  }
  std::string work = ImprinterTextOf(templ);
  // With the text held to kExampleMax, any code found in it fits the code buffer below, which has
  // one byte more for the terminator.
  if (work.size() > kExampleMax) work.resize(kExampleMax);
  SDKTagBaseC* counter = PersistTag(StdTagImprinterCounter);
  const bool keptMode = m_bExampleMode;
  const std::string keptCode = ImprinterTextOf(codeTag);
  const int32_t keptCounter = counter ? counter->GetLong(0) : 0;
  m_bExampleMode = true;

  auto restore = [&] {
    codeTag->SetAscii(keptCode.c_str());
    m_bExampleMode = keptMode;
    if (counter) counter->SetLong(0, keptCounter);
  };
  try {
    int32_t exampleCounter = 0;
    size_t position = 0;
    // An example that holds its own code would be replaced for ever: each pass replaces one
    // code, so the passes are bounded as the text is.
    for (size_t pass = 0; pass <= kExampleMax; ++pass) {
      char code[kExampleMax + 1];
      const char* next = GetNextCode(work.c_str() + position, code, sizeof code);
      if (!next) break;
      codeTag->SetAscii(code);
      // The tag shows whether it knows the code: one that reads back unchanged was accepted,
      // anything else counts as refused.
      if (ImprinterTextOf(codeTag) == code) {
        // Counter codes get 0, 1, 2 and so on in the order of their replacement. The value must be
        // set before the example tag is read. For "#", code[1] is the terminator, so the counter
        // stays as it is.
        if (code[1] == 'C' && counter) counter->SetLong(0, exampleCounter++);
        const std::string example = ImprinterTextOf(exampleTag);
        // Checked before replacing: 8190 characters minus a code of 3 plus an example of 5 make
        // 8192, which is over the limit, so the remaining codes stay as they are.
        if (work.size() - std::strlen(code) + example.size() > kExampleMax) break;
        ReplaceSubstring(work, code, example.c_str());
        // The search restarts at the beginning because the replacement moved the text and may
        // itself contain codes.
        position = 0;
      } else {
        // A "%" that closed a refused code may open the next one; a refused "#" is passed.
        position = static_cast<size_t>(next - work.c_str());
        // In "%x%C%" a refused "%x%" ends at position 3; stepping back to 2 lets its closing sign
        // open "%C%".
        if (code[0] == '%' && position > 0) --position;
      }
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  if (pszBuffer && iSize) {
    // A longer text is cut to leave room for the terminator.
    const size_t length = std::min(work.size(), iSize - 1);
    std::memcpy(pszBuffer, work.data(), length);
    pszBuffer[length] = '\0';
  }
  SDKPrint(SDK_TRACE_UNKNOWN, "GetImprinterExampleString exit B, buf=%s\n", pszBuffer ? pszBuffer : "");
  return 0;
}
