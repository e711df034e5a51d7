// Any-value choice sets.
#include "kit/tags/SDKChoiceAnyC.h"

#include <cstring>

#include "kit/tags/SDKTagBaseC.h"

// Choice sets for tags that accept any value answer from the tag itself: the long, rational and
// text variants read its current value and ignore the index. The generic template answers the
// other reads with a placeholder and, if a tag is attached, a trace line instead of an exception.
// Reading the current value does need a tag, and throws ZON_ERR_PARAM without one.
template <class T>
SDKTagBaseC& SDKChoiceAnyC<T>::Tag() const {
  if (!m_pTag) throw ZON_ERR_PARAM;
  return *m_pTag;
}

template <class T>
void SDKChoiceAnyC<T>::Bad(const char* pszText) const {
  if (m_pTag) m_pTag->TraceGeneral("%s", pszText);
}

template <class T>
const char* SDKChoiceAnyC<T>::GetAscii(int32_t) const {
  Bad("bad; called SDKChoiceAnyC::GetAscii");
  return "bad";
}

template <class T>
int32_t SDKChoiceAnyC<T>::GetAsciiLen(int32_t) const {
  Bad("bad; called SDKChoiceAnyC::GetAsciiLen");
  return 0;
}

template <class T>
SDKLongC SDKChoiceAnyC<T>::GetLong(int32_t) const {
  Bad("bad; called SDKChoiceAnyC::GetLong");
  return 0;
}

template <class T>
SDKRatC SDKChoiceAnyC<T>::GetRational(int32_t) const {
  Bad("bad; called SDKChoiceAnyC::GetRational");
  return SDKRatC();
}

template <class T>
const char* SDKChoiceAnyC<T>::GetAsciiDefault() const {
  Bad("bad; called SDKChoiceAnyC::GetAsciiDefault");
  return "bad";
}

template <class T>
SDKLongC SDKChoiceAnyC<T>::GetLongDefault(int32_t) const {
  Bad("bad; called SDKChoiceAnyC::GetLongDefault");
  return 0;
}

template <class T>
SDKRatC SDKChoiceAnyC<T>::GetRationalDefault(int32_t) const {
  Bad("bad; called SDKChoiceAnyC::GetRationalDefault");
  return SDKRatC();
}

// The template bodies are visible only in this source file, so a further value type needs its own
// instantiation here.
template class SDKChoiceAnyC<SDKLongC>;
template class SDKChoiceAnyC<SDKRatC>;
template class SDKChoiceAnyC<SDKAsciiC>;

SDKLongC SDKChoiceAnyLongC::GetLong(int32_t) const { return Tag().GetLong(0); }

SDKRatC SDKChoiceAnyRatC::GetRational(int32_t) const { return Tag().GetRational(0); }

const char* SDKChoiceAnyAsciiC::GetAscii(int32_t) const {
  const char* text = Tag().GetAscii();
  // GetAsciiLen measures this result with strlen, which must not be given null.
  return text ? text : "";
}

int32_t SDKChoiceAnyAsciiC::GetAsciiLen(int32_t index) const {
  return static_cast<int32_t>(std::strlen(GetAscii(index)) + 1);
}
