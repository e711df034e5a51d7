// SDKChoiceBaseC: the values a tag accepts (any value, a list, one value or a range).
//
// A tag builds a fresh choice set for every request and hands it over in an SDKChoiceHolderC.
// Indexes into a list or range accept the special forms 0xFFFF or -1 (first value), 0xFFFE or -2
// (last value) and 0xFFFD or -3 (the step of a range). Any other index outside 0 .. count-1 is
// refused with ZON_ERR_PARAM; so is every operation a set does not support.
#pragma once

#include <cstdint>

#include "kit/base/ZonCodes.h"
#include "kit/tags/CNodeListManager.h"
#include "kit/tags/SDKLongC.h"
#include "kit/tags/SDKRatC.h"

class SDKChoiceBaseC {
 public:
  SDKChoiceBaseC() = default;
  SDKChoiceBaseC(const SDKChoiceBaseC&) = delete;
  SDKChoiceBaseC& operator=(const SDKChoiceBaseC&) = delete;
  virtual ~SDKChoiceBaseC() = default;

  virtual int32_t GetCount() const = 0;
  virtual uint32_t GetFlags() const = 0;
  virtual const char* GetAscii(int32_t index) const;
  virtual int32_t GetAsciiLen(int32_t index) const;
  virtual SDKLongC GetLong(int32_t index) const;
  virtual SDKRatC GetRational(int32_t index) const;
  virtual const char* GetAsciiDefault() const;
  virtual SDKLongC GetLongDefault(int32_t index) const;
  virtual SDKRatC GetRationalDefault(int32_t index) const;
  virtual int32_t GetDefaultCount() const { return 1; }
  // The first value of the first item with this text; *plSecond gets its second value.
  virtual int32_t FindAscii(const char* pszText, int32_t* plSecond) const;
  // Filters the set through the tag's choice manager; a null manager leaves it unfiltered.
  virtual void Build(CBaseChoiceManager* pManager) = 0;
  virtual bool IsRange() const { return false; }

 protected:
  // What an index names once its special forms are decoded.
  static constexpr int64_t kStepIndex = -3;
  // Decodes the special forms against count; kStepIndex for the step. A plain index outside
  // 0 .. count-1 throws ZON_ERR_PARAM. The count is 64-bit: a range may hold more values than a
  // 32-bit count says, and its last one is still named by the last-value index.
  static int64_t DecodeIndex(int32_t index, int64_t count);
};
