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

namespace {

// The position in a range of whole numbers (minimum, step, count) of the value that equals v as
// a rational, or -1 where no value of the range does.
int64_t WholePosition(const SDKRatC& v, int64_t llMinimum, int64_t llStep, int64_t llCount) {
  const int64_t n = v.GetNumerator();
  const int64_t d = v.GetDenominator();
  if (d == 0 || n % d != 0) return -1;
  const int64_t offset = n / d - llMinimum;
  if (offset % llStep != 0) return -1;
  const int64_t j = offset / llStep;
  return j >= 0 && j < llCount ? j : -1;
}

// The positions the values of a list match, ascending and each once; false where a value would
// match every position (a zero denominator, which a list's normalised copies never hold).
bool WholePositions(const CNodeList<SDKRatC>& list, int64_t llMinimum, int64_t llStep, int64_t llCount,
                    std::vector<int32_t>& positions) {
  for (const CNode<SDKRatC>* p = list.GetHead(); p; p = p->GetNext()) {
    if (p->GetValue().GetDenominator() == 0) return false;
    const int64_t j = WholePosition(p->GetValue(), llMinimum, llStep, llCount);
    if (j >= 0) positions.push_back(static_cast<int32_t>(j));
  }
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return true;
}

}  // namespace

// A range of whole numbers finds the positions the manager's values name, one pass over each of
// its lists; any other range asks the manager about each of its values.
bool SDKChoiceRangeC::WholeDropped(const CRatChoiceManager& manager, int32_t n, std::vector<int32_t>& dropped) const {
  if (m_Step.GetNumerator() == 0 || !IsWholeStepped()) return false;
  const int64_t llMinimum = m_Minimum.GetNumerator();
  const int64_t llStep = m_Step.GetNumerator();
  // Each value as the 32-bit whole number the range hands out: both ends within 32 bits.
  const int64_t llLast = llMinimum + (n - 1) * llStep;
  if (llLast < std::numeric_limits<int32_t>::min() || llLast > std::numeric_limits<int32_t>::max()) return false;
  std::vector<int32_t> removed;
  if (!WholePositions(manager.GetFirstList(), llMinimum, llStep, n, removed)) return false;
  if (!manager.HasSecond()) {
    dropped = std::move(removed);
    return true;
  }
  std::vector<int32_t> allowed;
  if (!WholePositions(manager.GetSecondList(), llMinimum, llStep, n, allowed)) return false;
  // Every position but those allowed and not removed.
  dropped.reserve(static_cast<size_t>(n));
  auto a = allowed.begin();
  auto r = removed.begin();
  for (int32_t j = 0; j < n; ++j) {
    while (a != allowed.end() && *a < j) ++a;
    while (r != removed.end() && *r < j) ++r;
    const bool bKept = a != allowed.end() && *a == j && (r == removed.end() || *r != j);
    if (!bKept) dropped.push_back(j);
  }
  return true;
}

void SDKChoiceRangeC::Build(CBaseChoiceManager* pManager) {
  const CRatChoiceManager* manager = pManager ? pManager->Rationals() : nullptr;
  if (!manager || m_bFiltered) return;
  const int64_t count = UnfilteredCount();
  if (count >= kFilterLimit || count <= 0) return;  // too large to expand, or an empty range
  const auto n = static_cast<int32_t>(count);

  std::vector<int32_t> dropped;
  int32_t iFirstKept = -1;
  bool bDefaultKept = false;
  if (WholeDropped(*manager, n, dropped)) {
    // The first position missing from the dropped ones, and whether the default's is kept.
    int32_t j = 0;
    while (j < static_cast<int32_t>(dropped.size()) && dropped[static_cast<size_t>(j)] == j) ++j;
    if (j < n) iFirstKept = j;
    const int64_t d = WholePosition(m_Default, m_Minimum.GetNumerator(), m_Step.GetNumerator(), n);
    bDefaultKept = d >= 0 && !std::binary_search(dropped.begin(), dropped.end(), static_cast<int32_t>(d));
  } else {
    const bool bHasSecond = manager->HasSecond();
    const CNode<SDKRatC>* first = manager->GetFirstList().GetHead();
    const bool bSingleFirst = first && !first->GetNext();
    auto removed = [&](const SDKRatC& v) {
      if (!first) return false;
      return bSingleFirst ? first->GetValue() == v : manager->FindFirst(v);
    };
    if (bHasSecond) dropped.reserve(static_cast<size_t>(n));  // a list of the values allowed drops most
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
