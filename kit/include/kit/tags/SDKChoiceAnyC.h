// Any-value choice sets: the tag accepts any value; the set reports the tag's current value and
// a default. Operations of the other value types answer a traced placeholder.
#pragma once

#include <cstdint>

#include "kit/tags/SDKAsciiC.h"
#include "kit/tags/SDKChoiceBaseC.h"

// Choice sets that restrict nothing. The template reports one item, the any-value flag and a
// default copied at construction; each derived class overrides the accessors of its own value
// type. Current values are read through the tag, so they follow it, while the default stays as
// constructed.
class SDKTagBaseC;

template <class T>
class SDKChoiceAnyC : public SDKChoiceBaseC {
 public:
  SDKChoiceAnyC(SDKTagBaseC* pTag, const T& defaultValue, int32_t iDefaultCount)
      : m_pTag(pTag), m_Default(defaultValue), m_iDefaultCount(iDefaultCount) {}

  int32_t GetCount() const override { return 1; }
  uint32_t GetFlags() const override { return ZONCHOICEFLAG_ANY; }
  const char* GetAscii(int32_t index) const override;
  int32_t GetAsciiLen(int32_t index) const override;
  SDKLongC GetLong(int32_t index) const override;
  SDKRatC GetRational(int32_t index) const override;
  const char* GetAsciiDefault() const override;
  SDKLongC GetLongDefault(int32_t index) const override;
  SDKRatC GetRationalDefault(int32_t index) const override;
  // The creator's count, which the typed getters don't consult: with 0, GetLongDefault still
  // answers m_Default.
  int32_t GetDefaultCount() const override { return m_iDefaultCount; }
  // Ignores the manager, so values the host removed or allowed don't narrow this set.
  void Build(CBaseChoiceManager*) override {}

 protected:
  SDKTagBaseC& Tag() const;
  void Bad(const char* pszText) const;

  // Not owned: no destructor here releases it, so the tag must outlive the set's reads.
  SDKTagBaseC* m_pTag;
  T m_Default;
  int32_t m_iDefaultCount;
};

class SDKChoiceAnyLongC : public SDKChoiceAnyC<SDKLongC> {
 public:
  using SDKChoiceAnyC::SDKChoiceAnyC;
  // The tag's current long at index 0, whatever the index.
  SDKLongC GetLong(int32_t index) const override;
  SDKLongC GetLongDefault(int32_t) const override { return m_Default; }
};

class SDKChoiceAnyRatC : public SDKChoiceAnyC<SDKRatC> {
 public:
  using SDKChoiceAnyC::SDKChoiceAnyC;
  SDKRatC GetRational(int32_t index) const override;
  SDKRatC GetRationalDefault(int32_t) const override { return m_Default; }
};

class SDKChoiceAnyAsciiC : public SDKChoiceAnyC<SDKAsciiC> {
 public:
  using SDKChoiceAnyC::SDKChoiceAnyC;
  const char* GetAscii(int32_t index) const override;
  int32_t GetAsciiLen(int32_t index) const override;
  // Points into m_Default's own text, so it is valid only while this set lives; without a text it
  // is "", not null.
  const char* GetAsciiDefault() const override { return m_Default.GetText(); }
};

// Instantiated in one source file; another T needs its own instantiation there.
extern template class SDKChoiceAnyC<SDKLongC>;
extern template class SDKChoiceAnyC<SDKRatC>;
extern template class SDKChoiceAnyC<SDKAsciiC>;
