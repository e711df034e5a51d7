// Value texts of a tag: display texts of values and choice entries, and values from texts.
#include <bit>
#include <cstdio>
#include <cstring>

#include "SDKDecimal.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKTagBaseC.h"

namespace {

// Turns tag values and choice entries into display texts, and texts back into values. A value that
// matches a list or range entry is shown with the text GetChoiceText gives that entry, and setting
// a text compares it with those same entry texts before falling back to reading it as a number. A
// mask other than 0 makes integer tags work on one bit field. Results are kept in two strings of
// the tag, one for values and one for choice entries, so a returned pointer lasts only until that
// string is written again.
bool IsIntegerType(int32_t type) {
  return type == ZON_TAGTYPE_BYTE || type == ZON_TAGTYPE_SHORT || type == ZON_TAGTYPE_LONG;
}

bool IsKnownType(int32_t type) {
  return IsIntegerType(type) || type == ZON_TAGTYPE_ASCII || type == ZON_TAGTYPE_RATIONAL;
}

// The bit field under a mask (not 0), shifted down to bit 0 (arithmetically).
int32_t FieldOf(int32_t lValue, uint32_t dwMask) {
  // With mask 0xFF00, 0x1234 gives 0x12. A field that reaches bit 31 keeps its sign: mask
  // 0xFFFF0000 on 0xFFFE0001 gives -2.
  return static_cast<int32_t>(static_cast<uint32_t>(lValue) & dwMask) >> std::countr_zero(dwMask);
}

const char* Number(std::string& out, int64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
  out = text;
  return out.c_str();
}

// "n" when the denominator divides the numerator, else "n/d".
const char* Rational(std::string& out, const SDKRatC& value) {
  // Widened to 64 bits because dividing the smallest int32_t by -1 would overflow in 32.
  const int64_t n = value.GetNumerator();
  const int64_t d = value.GetDenominator();
  if (d != 0 && n % d == 0) return Number(out, n / d);
  char text[32];
  std::snprintf(text, sizeof text, "%lld/%lld", static_cast<long long>(n), static_cast<long long>(d));
  out = text;
  return out.c_str();
}

const char* Text(std::string& out, const char* pszText) {
  out = pszText ? pszText : "";
  return out.c_str();
}

}  // namespace

const char* SDKTagBaseC::Localised(const char* pszText) {
  if (!pszText) return "";
  const char* localised = m_pDriver ? m_pDriver->LocaliseText(pszText) : pszText;
  // A null answer from the driver falls back to the text as given, so the result is never null.
  return localised ? localised : pszText;
}

const char* SDKTagBaseC::ChoiceEntryText(SDKChoiceBaseC& choice, int32_t n, std::string& out) {
  const int32_t type = GetType();
  if (type == ZON_TAGTYPE_ASCII) {
    const uint32_t dwFlags = choice.GetFlags();
    if (dwFlags == ZONCHOICEFLAG_LIST) {
      const char* entry = choice.GetAscii(n);
      return Text(out, entry && *entry ? Localised(entry) : "");
    }
    // A text tag without a list shows its current value at every position.
    const SDKAsciiC current(GetAscii());
    // Only a text equal to the choice's default is localised; any other is shown as it stands.
    if (dwFlags == ZONCHOICEFLAG_ANY && std::strcmp(current.GetText(), choice.GetAsciiDefault()) == 0) {
      return Text(out, Localised(current.GetText()));
    }
    return Text(out, current.GetText());
  }
  if (type == ZON_TAGTYPE_RATIONAL) return Rational(out, choice.GetRational(n));
  if (IsIntegerType(type)) return Number(out, choice.GetLong(n));
  return Text(out, "bad type");
}

// The value shown as its list or range entry: the entry's display text as the tag answers it
// (a tag with texts of its own shows its value as it shows the entry).
const char* SDKTagBaseC::EntryValueText(int32_t n) {
  // Copied to a local string first, since an overriding GetChoiceText may return a pointer into
  // m_ValueText, which the next line overwrites.
  const std::string text = GetChoiceText(n, 0);
  return Text(m_ValueText, text.c_str());
}

const char* SDKTagBaseC::GetValueText(int32_t index, uint32_t dwMask) {
  const int32_t type = GetType();
  if (dwMask != 0) {
    // Texts and rationals have no bit fields, so the mask is dropped and the call starts again.
    if (type == ZON_TAGTYPE_ASCII || type == ZON_TAGTYPE_RATIONAL) return GetValueText(index, 0);
    if (!IsIntegerType(type)) return Text(m_ValueText, "bad type");
    return Number(m_ValueText, FieldOf(GetLong(index), dwMask));
  }
  if (!IsKnownType(type)) return Text(m_ValueText, "bad type");

  SDKChoiceHolderC holder;
  GetChoice(holder);
  SDKChoiceBaseC& choice = holder.Ref();
  const uint32_t dwFlags = choice.GetFlags();

  if (dwFlags == ZONCHOICEFLAG_LIST) {
    const int32_t count = choice.GetCount();
    int32_t found = -1;
    if (type == ZON_TAGTYPE_ASCII) {
      const char* current = GetAscii();
      // At most the first 127 characters take part in the comparison with the entries.
      const std::string head(current ? current : "", 0, 127);
      for (int32_t i = 0; i < count && found < 0; ++i) {
        if (head == choice.GetAscii(i)) found = i;
      }
    } else if (type == ZON_TAGTYPE_RATIONAL) {
      const SDKRatC value = GetRational(index);
      for (int32_t i = 0; i < count && found < 0; ++i) {
        if (choice.GetRational(i) == value) found = i;
      }
    } else {
      const int32_t lValue = GetLong(index);
      for (int32_t i = 0; i < count && found < 0; ++i) {
        if (choice.GetLong(i) == lValue) found = i;
      }
    }
    // A value missing from the list falls through and is shown as itself. Among equal entries the
    // first one found is used.
    if (found >= 0) return EntryValueText(found);
  }

  if (type == ZON_TAGTYPE_ASCII) {
    const SDKAsciiC current(GetAscii());
    if (dwFlags == ZONCHOICEFLAG_ANY && std::strcmp(current.GetText(), choice.GetAsciiDefault()) == 0) {
      return Text(m_ValueText, Localised(current.GetText()));
    }
    return Text(m_ValueText, current.GetText());
  }
  if (type == ZON_TAGTYPE_RATIONAL) return Rational(m_ValueText, GetRational(index));

  const int32_t lValue = GetLong(index);
  if (dwFlags == ZONCHOICEFLAG_RANGE) {
    // In 64 bits the difference of two int32_t values cannot overflow.
    const int64_t lStep = choice.GetLong(ZON_CHOICE_INDEX_STEP);
    if (lStep != 0) {
      // A first value of 100 with step 50 puts the value 250 at position (250 - 100) / 50 = 3.
      const int64_t position = (lValue - static_cast<int64_t>(choice.GetLong(ZON_CHOICE_INDEX_FIRST))) / lStep;
      // A value outside the range (a raw tag holds what it was given) shows as itself.
      if (position >= 0 && position < choice.GetCount()) {
        return EntryValueText(static_cast<int32_t>(position));
      }
    }
  }
  return Number(m_ValueText, lValue);
}

const char* SDKTagBaseC::GetChoiceText(int32_t n, uint32_t dwMask) {
  const int32_t type = GetType();
  if (dwMask != 0 && (type == ZON_TAGTYPE_ASCII || type == ZON_TAGTYPE_RATIONAL)) return GetChoiceText(n, 0);
  if (!IsKnownType(type)) return Text(m_ChoiceText, "bad type");
  SDKChoiceHolderC holder;
  GetChoice(holder);
  if (dwMask != 0) return Number(m_ChoiceText, FieldOf(holder->GetLong(n), dwMask));
  return ChoiceEntryText(holder.Ref(), n, m_ChoiceText);
}

// Goes from the closest match to the loosest: the text of a list entry, then the localised default
// of an unrestricted text tag, then the text itself, stored or read as a number. An unknown type
// changes nothing.
void SDKTagBaseC::SetValueText(int32_t index, const char* pszText, uint32_t dwMask) {
  const int32_t type = GetType();
  // The text may be one of this tag's own result texts: keep a copy.
  const std::string text(pszText ? pszText : "");
  if (dwMask != 0) {
    if (type == ZON_TAGTYPE_ASCII || type == ZON_TAGTYPE_RATIONAL) {
      SetValueText(index, text.c_str(), 0);
    } else if (IsIntegerType(type)) {
      // The number moves up to the mask's lowest bit and the bits outside the mask stay: with mask
      // 0xFF00, the text "18" turns an old value of 0x5634 into 0x1234.
      const uint32_t field = static_cast<uint32_t>(sdk_detail::ReadDecimal(text.c_str())) << std::countr_zero(dwMask);
      const uint32_t old = static_cast<uint32_t>(GetLong(index));
      SetLong(index, static_cast<int32_t>((old & ~dwMask) | (field & dwMask)));
    }
    return;
  }
  if (!IsKnownType(type)) return;

  SDKChoiceHolderC holder;
  GetChoice(holder);
  SDKChoiceBaseC& choice = holder.Ref();
  const uint32_t dwFlags = choice.GetFlags();
  // An entry as this tag shows it (a tag with texts of its own is matched by those).
  std::string shown;
  // Each call overwrites shown, so a returned pointer is good only until the next call.
  auto EntryText = [&](int32_t n) -> const char* {
    shown = GetChoiceText(n, 0);
    return shown.c_str();
  };
  // Stores the value behind the entry, not its text, so a localised or custom text still sets the
  // proper value.
  auto setEntry = [&](int32_t i) {
    if (type == ZON_TAGTYPE_ASCII) {
      const SDKAsciiC entry(choice.GetAscii(i));
      SetAscii(entry.GetText());
    } else if (type == ZON_TAGTYPE_RATIONAL) {
      SetRational(index, choice.GetRational(i));
    } else {
      SetLong(index, choice.GetLong(i));
    }
  };

  if (dwFlags == ZONCHOICEFLAG_LIST) {
    const int32_t count = choice.GetCount();
    for (int32_t i = 0; i < count; ++i) {
      if (text == EntryText(i)) {
        setEntry(i);
        return;
      }
    }
  }

  if (type == ZON_TAGTYPE_ASCII) {
    if (dwFlags == ZONCHOICEFLAG_ANY) {
      const SDKAsciiC def(choice.GetAsciiDefault());
      if (text == Localised(def.GetText())) {
        // The default is stored in its unlocalised form, so that GetValueText still recognises it
        // as the default and localises it again.
        SetAscii(def.GetText());
        return;
      }
    }
    SetAscii(text.c_str());
    return;
  }

  if (type == ZON_TAGTYPE_RATIONAL) {
    const char* p = text.c_str();
    while (sdk_detail::IsDigit(*p)) ++p;
    // A denominator of 0 ("6/0", or "7/" with no number after the "/") normalises to 1: the
    // value is the numerator over 1.
    const int32_t lDenominator = *p == '/' ? sdk_detail::ReadDecimal(p + 1) : 1;
    SetRational(index, SDKRatC(sdk_detail::ReadDecimal(text.c_str()), lDenominator));
    return;
  }

  const int32_t count = choice.GetCount();
  // For longer choices the first two entry texts give the spacing and with it a likely position:
  // entries 0, 5, 10 and so on with the text "35" give (35 - 0) / 5 = 7. The guess counts only if
  // that entry shows exactly this text, so an uneven choice is not set wrongly.
  if (count > 10) {
    const int64_t a = sdk_detail::ReadDecimal(EntryText(0));
    const int64_t b = sdk_detail::ReadDecimal(EntryText(1));
    const int64_t v = sdk_detail::ReadDecimal(text.c_str());
    // Equal numbers, such as two texts without digits might give, would divide by zero.
    if (b != a) {
      const int64_t estimate = (v - a) / (b - a);
      if (estimate >= 0 && estimate <= count - 1 &&
          text == EntryText(static_cast<int32_t>(estimate))) {
        setEntry(static_cast<int32_t>(estimate));
        return;
      }
    }
  }
  // The full search builds a display text for each entry, so it is kept to fewer than 10000 of
  // them. Larger choices have only the estimate above and the plain number below.
  if (count < 10000) {
    for (int32_t i = 0; i < count; ++i) {
      if (text == EntryText(i)) {
        setEntry(i);
        return;
      }
    }
  }
  // No entry matched, so the number goes to SetLong without being compared with the choice here.
  SetLong(index, sdk_detail::ReadDecimal(text.c_str()));
}
