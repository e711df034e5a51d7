// Text tags: raw and validating access, defaults, length and the host's choice modifications.
#include "kit/tags/SDKTagAsciiC.h"

#include <cstring>

#include "SDKTagRules.h"
#include "kit/tags/SDKChoiceAnyC.h"
#include "kit/tags/SDKChoiceOneC.h"

using sdk_detail::Accessible;

// The text kind of tag: a raw read takes the first item of the current version, while checked
// reads and stores first ask whether the tag is accessible and then allow for a window selector
// that stands at all windows. A checked read also compares the text with the choice from GetChoice
// and may answer with that choice's default. The host's changes to the choice go to a manager made
// on first use.
void SDKTagAsciiC::GetChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceAnyAsciiC(this, SDKAsciiC(UserGetAscii()), 1));
}

void SDKTagAsciiC::GetDisabledChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceOneAsciiC(GetDisabledAscii()));
}

const char* SDKTagAsciiC::GetAscii() {
  SDKValueArrayC<SDKAsciiC>& version = CurrentVersion();
  // A version without items reads as an empty text, so GetLength gives 1 for it.
  return version.Count() > 0 ? version.At(0).GetText() : "";
}

const char* SDKTagAsciiC::GetAsciiCheck(bool bForce) {
  SDKTagDriverC* driver = GetDriver();
  // An unforced read on the owner thread takes the driver's text, with neither the access test nor
  // the choice applied.
  if (!bForce && driver && driver->IsOwnerThread()) return DriverGetAscii();
  if (!Accessible(*this)) return GetDisabledAscii();
  // At the first front window the stored text is read directly, not through the user hook.
  const char* v = AppliesToAllWindows()
                      ? sdk_detail::AtWindow(*driver->GetWindowTag(), 1, [&] { return SDKTagAsciiC::GetAscii(); })
                      : UserGetAscii();
  if (!v) v = "";

  SDKChoiceHolderC holder;
  GetChoice(holder);
  SDKChoiceBaseC& choice = holder.Ref();
  // Only a list limits a text; under another kind of choice the text goes back as read.
  if (choice.GetFlags() != ZONCHOICEFLAG_LIST) return v;
  for (int32_t i = choice.GetCount() - 1; i >= 0; --i) {
    if (std::strcmp(choice.GetAscii(i), v) == 0) return v;
  }
  // Reached when no entry matches, an empty list included. The holder ends with this call, so the
  // default is cut to the maximum length and kept in a member; the returned pointer holds until
  // the next fallback rewrites it.
  const char* def = choice.GetAsciiDefault();
  m_DefaultText.assign(def ? def : "", 0, SDK_TAG_DEFAULT_TEXT_MAX);
  return m_DefaultText.c_str();
}

void SDKTagAsciiC::SetAsciiCheck(const char* pszText) {
  if (!Accessible(*this)) return;
  if (!AppliesToAllWindows()) {
    UserSetAscii(pszText);
    return;
  }
  // The text may live in this tag's storage: keep a copy across the stores.
  const SDKAsciiC text(pszText);
  // Null stands for an absent text, so that it is not stored as an empty one.
  const char* copy = text.HasText() ? text.GetText() : nullptr;
  sdk_detail::StoreFrontAndBack(*this, [&] { UserSetAscii(copy); });
}

void SDKTagAsciiC::SetDefaultOne() {
  SDKChoiceHolderC holder;
  GetChoice(holder);
  const SDKAsciiC def(holder->GetAsciiDefault());
  SetAscii(def.GetText());
}

int32_t SDKTagAsciiC::GetLength() {
  // The qualified call measures the stored text even where a derived class overrides GetAscii. The
  // terminator counts: "abc" gives 4.
  return static_cast<int32_t>(std::strlen(SDKTagAsciiC::GetAscii()) + 1);
}

CAsciiChoiceManager& SDKTagAsciiC::ChoiceManager() {
  if (!m_pChoiceManager) m_pChoiceManager = std::make_unique<CAsciiChoiceManager>();
  return *m_pChoiceManager;
}

namespace {
SDKAsciiChoiceItemC ChoiceItem(const char* pszText) { return SDKAsciiChoiceItemC(pszText ? pszText : ""); }
}  // namespace

void SDKTagAsciiC::ModifyChoiceAddFirst(const char* pszText) { ChoiceManager().AddFirst(ChoiceItem(pszText)); }
void SDKTagAsciiC::ModifyChoiceRemoveFirst(const char* pszText) { ChoiceManager().RemoveFirst(ChoiceItem(pszText)); }
void SDKTagAsciiC::ModifyChoiceClearFirst() { ChoiceManager().ClearFirst(); }
void SDKTagAsciiC::ModifyChoiceAddSecond(const char* pszText) { ChoiceManager().AddSecond(ChoiceItem(pszText)); }
void SDKTagAsciiC::ModifyChoiceRemoveSecond(const char* pszText) { ChoiceManager().RemoveSecond(ChoiceItem(pszText)); }
void SDKTagAsciiC::ModifyChoiceClearSecond() { ChoiceManager().ClearSecond(); }
