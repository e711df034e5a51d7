// SDKChoiceRangeC: a range of rationals from a minimum to a maximum with a step.
//
// A step of 0 makes the range continuous: 1201 values spread evenly from the minimum to the
// maximum. Otherwise the range holds (maximum - minimum) / step + 1 values. A range built with
// the tag's choice manager is expanded into a filtered list of rationals (Build), unless it holds
// 64,000 values or more; it then answers as that list.
#pragma once

#include <cstdint>
#include <memory>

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

  // The list that replaced the range's values once filtered; null while unfiltered.
  const SDKChoiceListRatC* GetFilteredList() const { return m_pFiltered.get(); }

 private:
  // The number of values before filtering, in 64 bits (GetCount answers at most INT32_MAX).
  int64_t UnfilteredCount() const;
  SDKRatC UnfilteredValue(int64_t i) const;
  bool IsWholeStepped() const;

  SDKRatC m_Minimum;
  SDKRatC m_Maximum;
  SDKRatC m_Step;
  SDKRatC m_Default;
  int32_t m_iDefaultCount;
  std::unique_ptr<SDKChoiceListRatC> m_pFiltered;
};
