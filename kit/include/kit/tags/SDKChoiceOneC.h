// One-value choice sets: the tag accepts exactly one value, whatever the index asked.
#pragma once

#include <cstdint>

#include "kit/tags/SDKChoiceBaseC.h"

template <class T>
class SDKChoiceOneBaseC : public SDKChoiceBaseC {
 public:
  explicit SDKChoiceOneBaseC(const T& value) : m_Value(value) {}
  int32_t GetCount() const override { return 1; }
  uint32_t GetFlags() const override { return ZONCHOICEFLAG_LIST; }
  void Build(CBaseChoiceManager*) override {}

 protected:
  T m_Value;
};

class SDKChoiceOneLongC : public SDKChoiceOneBaseC<SDKLongC> {
 public:
  explicit SDKChoiceOneLongC(SDKLongC value) : SDKChoiceOneBaseC(value) {}
  SDKLongC GetLong(int32_t) const override { return m_Value; }
  SDKLongC GetLongDefault(int32_t) const override { return m_Value; }
};

class SDKChoiceOneRatC : public SDKChoiceOneBaseC<SDKRatC> {
 public:
  explicit SDKChoiceOneRatC(const SDKRatC& value) : SDKChoiceOneBaseC(value) {}
  SDKRatC GetRational(int32_t) const override { return m_Value; }
  SDKRatC GetRationalDefault(int32_t) const override { return m_Value; }
};

// The text belongs to the creator and must outlive the set; a null text reads as empty.
class SDKChoiceOneAsciiC : public SDKChoiceOneBaseC<const char*> {
 public:
  explicit SDKChoiceOneAsciiC(const char* pszText) : SDKChoiceOneBaseC(pszText) {}
  const char* GetAscii(int32_t) const override { return Text(); }
  const char* GetAsciiDefault() const override { return Text(); }
  int32_t GetDefaultCount() const override;

 private:
  const char* Text() const { return m_Value ? m_Value : ""; }
};
