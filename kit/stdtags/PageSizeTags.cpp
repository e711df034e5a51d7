// The page-size tags.
#include "kit/stdtags/PageSizeTags.h"

#include <string>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTexts.h"
#include "kit/stdtags/ImageTagSupport.h"
#include "kit/tags/SDKChoiceListC.h"
#include "platform/text.h"

namespace {

using sdk_stdtags::DriverOf;

// A rational as a page-size item word: both terms halved until they fit 16 bits.
int32_t PackHalving(const SDKRatC& value) {
  int32_t num = value.GetNumerator();
  int32_t den = value.GetDenominator();
  // Both terms are halved in the same pass, so the ratio holds apart from the bits integer
  // division drops: 100000/10000 becomes 50000/5000 after one pass. Terms that already fit 16 bits
  // go through untouched.
  while ((static_cast<uint32_t>(num) & 0xFFFF0000u) || (static_cast<uint32_t>(den) & 0xFFFF0000u)) {
    num /= 2;
    den /= 2;
  }
  // The numerator takes the low word and the denominator the high word, so 17/2 gives 0x00020011.
  return static_cast<int32_t>((static_cast<uint32_t>(num) & 0xFFFFu) | ((static_cast<uint32_t>(den) & 0xFFFFu) << 16));
}

void ListChoice(SDKDriverBaseC& driver, const SDKAsciiChoiceItemC& defaultItem, CBaseChoiceManager* pManager,
                SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceListAsciiC(driver.m_nPageSizes, driver.m_pPageSizes.get(), defaultItem, pManager));
}

}  // namespace

// ---- PageSize ----

SDKDriverBaseC& PageSizeBaseC::Driver() { return DriverOf(*this); }

// The list has to be built before the search, because m_iCustomIndex is a position in it. The
// first entry matching "Custom" in either case wins; without one the index stays -1 and GetChoice
// leaves the list as built.
void PageSizeBaseC::Initialize() {
  SDKTagAsciiC::Initialize();
  SDKDriverBaseC& driver = Driver();
  driver.BuildPageSizeList();
  m_iCustomIndex = -1;
  for (int32_t i = 0; i < driver.m_nPageSizes; ++i) {
    if (lstrcmpi(driver.m_pPageSizes[i].GetText(), "Custom") == 0) {
      m_iCustomIndex = i;
      break;
    }
  }
}

void PageSizeBaseC::GetChoice(SDKChoiceHolderC& holder) {
  SDKDriverBaseC& driver = Driver();
  SDKTagBaseC* width = driver.StdTag(StdTagCustomPageSizeWidthInch);
  SDKTagBaseC* length = driver.StdTag(StdTagCustomPageSizeLengthInch);
  // The index dates from Initialize, while DefaultPageSize can rebuild the list afterwards, so it
  // is checked against the present count before it is used.
  if (m_iCustomIndex >= 0 && m_iCustomIndex < driver.m_nPageSizes && width && length) {
    SDKAsciiChoiceItemC& item = driver.m_pPageSizes[m_iCustomIndex];
    // The entry is rewritten in place at each request, so a lookup by name, as in GetSize, finds
    // the present custom width and length.
    item = SDKAsciiChoiceItemC(item.GetText(), PackHalving(width->GetRational(0)), PackHalving(length->GetRational(0)));
  }
  ListChoice(driver, driver.m_DefaultPageSize, GetChoiceManager(), holder);
}

void PageSizeBaseC::SetAscii(const char* pszText) {
  SDKTagAsciiC::SetAscii(pszText);
  Driver().ResetInchArea();
}

bool PageSizeBaseC::IsCustom() {
  const char* text = GetAscii();
  return text && lstrcmpi(text, "Custom") == 0;
}

// The size comes from looking up the current text in the tag's own choice, which also refreshes
// the custom entry. Either output pointer may be null.
void PageSizeBaseC::GetSize(SDKRatC* pWidth, SDKRatC* pLength, bool bUseDataOrientation) {
  SDKDriverBaseC& driver = Driver();
  const std::string current = GetAscii();
  int32_t width = 0, length = 0;
  {
    SDKChoiceHolderC holder;
    GetChoice(holder);
    width = holder->FindAscii(current.c_str(), &length);
  }
  SDKTagBaseC* orientation = driver.StdTag(bUseDataOrientation ? StdTagDataOrientation : StdTagScanOrientation);
  // Codes 2 and 4 turn the page a quarter; a tag still holding no code (0) turns nothing.
  if (orientation) {
    const int32_t lCode = orientation->GetLong(0);
    // The packed words are swapped before they are unpacked: 17/2 by 11 under code 2 comes out as
    // 11 by 17/2.
    if (lCode == 2 || lCode == 4) std::swap(width, length);
  }
  if (pWidth) *pWidth = SDKUnpackInches16(width);
  if (pLength) *pLength = SDKUnpackInches16(length);
}

// ---- DefaultPageSize ----

SDKDriverBaseC& DefaultPageSizeBaseC::Driver() { return DriverOf(*this); }

void DefaultPageSizeBaseC::GetChoice(SDKChoiceHolderC& holder) {
  SDKDriverBaseC& driver = Driver();
  if (SDKTagBaseC* config = driver.StdTag(StdTagConfig_1)) {
    const std::string text = config->GetAscii();
    SDKChoiceHolderC configChoice;
    config->GetChoice(configChoice);
    // Only a list choice can turn the configuration text into a model; with another kind m_nModel
    // keeps its earlier value.
    if (configChoice.Get() && (configChoice->GetFlags() & ZONCHOICEFLAG_LIST)) {
      int32_t second = 0;
      driver.m_nModel = configChoice->FindAscii(text.c_str(), &second);
    }
  }
  // The page sizes are rebuilt only when the model differs from the one this tag last saw, and
  // before ListChoice below hands the list out.
  if (m_lLastSection != driver.m_nModel) {
    m_lLastSection = driver.m_nModel;
    driver.BuildPageSizeList();
  }

  char module[260] = "";
  SDKGetModuleName(module);
  char text[128] = "";
  // The driver's present default serves as the fallback, so a missing entry leaves the name as it
  // is.
  SDKIniGetString(module, "DefaultPageSize", driver.m_DefaultPageSize.GetText(), text, sizeof(text));
  const SDKAsciiChoiceItemC& old = driver.m_DefaultPageSize;
  // Only the text is replaced; both size words carry over. The reference names the very item being
  // assigned, which works because the new item is complete before the assignment. PageSize offers
  // this same default in its own choice.
  driver.m_DefaultPageSize = SDKAsciiChoiceItemC(text, old.GetFirst(), old.GetSecond());
  ListChoice(driver, driver.m_DefaultPageSize, GetChoiceManager(), holder);
}

void DefaultPageSizeBaseC::SetAscii(const char* pszText) {
  SDKTagAsciiC::SetAscii(pszText);
  SDKDriverBaseC& driver = Driver();
  // With model -1 the value stays in the tag and nothing is written to the ini file.
  if (driver.m_nModel == -1) return;
  char module[260] = "";
  SDKGetModuleName(module);
  // The text written is the one the tag holds after the store, not the argument. GetChoice reads
  // it back under the same key.
  SDKIniWriteString(module, "DefaultPageSize", SDKTagAsciiC::GetAscii());
}
