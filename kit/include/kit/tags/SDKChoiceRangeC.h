// SDKChoiceRangeC: a range of rationals from a minimum to a maximum with a step.
//
// A step of 0 makes the range continuous: 1201 values spread evenly from the minimum to the
// maximum. Otherwise the range holds (maximum - minimum) / step + 1 values. A range built with
// the tag's choice manager is filtered into a list of rationals (Build), unless it holds 64,000
// values or more; it then answers as that list would (SDKChoiceListRatC, owning a copy of the
// values kept): its count, its items, its default and a default count of 1, and no step. The
// list is not written out: the range keeps the positions of the values the filter dropped, and
// works a kept value out from its position when asked.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/tags/SDKChoiceListC.h"

class SDKChoiceRangeC : public SDKChoiceBaseC {
 public:
  static constexpr int32_t kContinuousCount = 1201;
  static constexpr int32_t kFilterLimit = 64000;

  SDKChoiceRangeC(const SDKRatC& minimum, const SDKRatC& maximum, const SDKRatC& step, const SDKRatC& defaultValue,
                  int32_t iDefaultCount, CBaseChoiceManager* pManager);
  ~SDKChoiceRangeC() override;

  int32_t GetCount() const override;
  uint32_t GetFlags() const override;
  SDKLongC GetLong(int32_t index) const override;
  SDKRatC GetRational(int32_t index) const override;
  SDKLongC GetLongDefault(int32_t index) const override;
  SDKRatC GetRationalDefault(int32_t index) const override;
  int32_t GetDefaultCount() const override;
  void Build(CBaseChoiceManager* pManager) override;
  bool IsRange() const override { return true; }

  // Whether a filter made the range a list.
  bool IsFiltered() const { return m_bFiltered; }

 private:
  // The number of values before filtering, in 64 bits (GetCount answers at most INT32_MAX).
  int64_t UnfilteredCount() const;
  SDKRatC UnfilteredValue(int64_t i) const;
  bool IsWholeStepped() const;
  // The position in the unfiltered range of the filtered list's item i.
  int64_t KeptPosition(int64_t i) const;
  // The value at position p as the filtered list hands it out: copied into the list's items,
  // then out of them (each copy normalises).
  SDKRatC ListedValue(int64_t p) const;
  // The filter's dropped positions of a range of whole numbers with a step, worked out from the
  // manager's values; false for any other range.
  bool WholeDropped(const CRatChoiceManager& manager, int32_t n, std::vector<int32_t>& dropped) const;

  SDKRatC m_Minimum;
  SDKRatC m_Maximum;
  SDKRatC m_Step;
  SDKRatC m_Default;
  int32_t m_iDefaultCount;
  // Once filtered: the number of values kept, and the positions of those dropped, ascending
  // (every position but the middle one where the filter kept nothing and the middle value
  // stands alone).
  bool m_bFiltered = false;
  int32_t m_iKept = 0;
  std::vector<int32_t> m_Dropped;
};
