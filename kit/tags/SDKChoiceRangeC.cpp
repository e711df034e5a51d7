// Range choice sets: values, counts and filtering into a list.
#include "kit/tags/SDKChoiceRangeC.h"

#include <algorithm>
#include <limits>
#include <vector>

SDKChoiceRangeC::SDKChoiceRangeC(const SDKRatC& minimum, const SDKRatC& maximum, const SDKRatC& step,
                                 const SDKRatC& defaultValue, int32_t iDefaultCount, CBaseChoiceManager* pManager)
    : m_Minimum(minimum), m_Maximum(maximum), m_Step(step), m_Default(defaultValue), m_iDefaultCount(iDefaultCount) {
  SDKChoiceRangeC::Build(pManager);
}

SDKChoiceRangeC::~SDKChoiceRangeC() = default;

bool SDKChoiceRangeC::IsWholeStepped() const {
  return m_Step.GetDenominator() == 1 && m_Minimum.GetDenominator() == 1;
}

// A range of whole numbers counts from its ends' numerators: 0 ... 0x7FFFFFFF in steps of 1 holds
// 2^31 values, one more than a 32-bit count can say.
int64_t SDKChoiceRangeC::UnfilteredCount() const {
  if (m_Step.GetNumerator() == 0) return kContinuousCount;
  if (IsWholeStepped() && m_Maximum.GetDenominator() == 1) {
    return (static_cast<int64_t>(m_Maximum.GetNumerator()) - m_Minimum.GetNumerator()) / m_Step.GetNumerator() + 1;
  }
  return static_cast<int64_t>(((m_Maximum - m_Minimum) / m_Step).ToLong()) + 1;
}

// Value i of the unfiltered range, i already decoded and within the count.
SDKRatC SDKChoiceRangeC::UnfilteredValue(int64_t i) const {
  if (m_Step.GetNumerator() == 0) {
    return m_Minimum + SDKRatC(static_cast<int32_t>(i), kContinuousCount - 1) * (m_Maximum - m_Minimum);
  }
  if (IsWholeStepped()) return SDKRatC::FromWide(i * m_Step.GetNumerator() + m_Minimum.GetNumerator(), 1);
  return m_Minimum + SDKRatC(static_cast<int32_t>(i)) * m_Step;  // a count of at most 2^31 here
}

int32_t SDKChoiceRangeC::GetCount() const {
  if (m_bFiltered) return m_iKept;
  return static_cast<int32_t>(std::min<int64_t>(UnfilteredCount(), std::numeric_limits<int32_t>::max()));
}

uint32_t SDKChoiceRangeC::GetFlags() const { return m_bFiltered ? ZONCHOICEFLAG_LIST : ZONCHOICEFLAG_RANGE; }

// Item i lies past every dropped position d_k with d_k - k <= i: the kept values before d_k
// number d_k - k, which never falls as k grows.
int64_t SDKChoiceRangeC::KeptPosition(int64_t i) const {
  size_t below = 0;
  size_t above = m_Dropped.size();
  while (below < above) {
    const size_t k = below + (above - below) / 2;
    if (m_Dropped[k] - static_cast<int64_t>(k) <= i) {
      below = k + 1;
    } else {
      above = k;
    }
  }
  return i + static_cast<int64_t>(below);
}

SDKRatC SDKChoiceRangeC::ListedValue(int64_t p) const {
  const SDKRatC value = UnfilteredValue(p);
  const SDKRatC item(value);
  return SDKRatC(item);
}

SDKRatC SDKChoiceRangeC::GetRational(int32_t index) const {
  if (m_bFiltered) {
    const int64_t i = DecodeIndex(index, m_iKept);
    if (i == kStepIndex) throw ZON_ERR_PARAM;  // a list has no step
    return ListedValue(KeptPosition(i));
  }
  const int64_t i = DecodeIndex(index, UnfilteredCount());
  if (i == kStepIndex) return m_Step;
  return UnfilteredValue(i);
}

SDKLongC SDKChoiceRangeC::GetLong(int32_t index) const { return GetRational(index).ToLong(); }

SDKRatC SDKChoiceRangeC::GetRationalDefault(int32_t) const { return m_Default; }

SDKLongC SDKChoiceRangeC::GetLongDefault(int32_t index) const { return GetRationalDefault(index).ToLong(); }

int32_t SDKChoiceRangeC::GetDefaultCount() const { return m_bFiltered ? 1 : m_iDefaultCount; }

void SDKChoiceRangeC::Build(CBaseChoiceManager* pManager) {
  const auto* manager = dynamic_cast<const CRatChoiceManager*>(pManager);
  if (!manager || m_bFiltered) return;
  const int64_t count = UnfilteredCount();
  if (count >= kFilterLimit || count <= 0) return;  // too large to expand, or an empty range
  const auto n = static_cast<int32_t>(count);

  const bool bHasSecond = manager->HasSecond();
  const CNode<SDKRatC>* first = manager->GetFirstList().GetHead();
  const bool bSingleFirst = first && !first->GetNext();
  auto removed = [&](const SDKRatC& v) {
    if (!first) return false;
    return bSingleFirst ? first->GetValue() == v : manager->FindFirst(v);
  };

  std::vector<int32_t> dropped;
  if (bHasSecond) dropped.reserve(static_cast<size_t>(n));  // a list of the values allowed drops most
  int32_t iFirstKept = -1;
  bool bDefaultKept = false;
  const bool bWhole = m_Step.GetNumerator() != 0 && IsWholeStepped();
  int64_t running = static_cast<int64_t>(m_Minimum.GetNumerator()) - m_Step.GetNumerator();
  for (int32_t j = 0; j < n; ++j) {
    SDKRatC v;
    if (bWhole) {
      running += m_Step.GetNumerator();
      v = SDKRatC(static_cast<int32_t>(running));  // between the range's ends
    } else {
      v = UnfilteredValue(j);
    }
    if ((bHasSecond && !manager->FindSecond(v)) || removed(v)) {
      dropped.push_back(j);
      continue;
    }
    if (iFirstKept < 0) iFirstKept = j;
    if (v == m_Default) bDefaultKept = true;
  }
  if (iFirstKept < 0) {
    // Nothing kept: the middle value alone.
    iFirstKept = n / 2;
    dropped.erase(dropped.begin() + iFirstKept);
  }
  // The default the list is made with is the range's, or its first item (a copy of it).
  if (!bDefaultKept) {
    const SDKRatC firstKept = UnfilteredValue(iFirstKept);
    m_Default = SDKRatC(firstKept);
  }
  // The list keeps its own copy of its default.
  m_Default = SDKRatC(m_Default);
  m_iKept = n - static_cast<int32_t>(dropped.size());
  m_Dropped = std::move(dropped);
  m_bFiltered = true;
}
