// Choice builders over constant tables and over values worked out per request.
#include "driver/tagcatalog/TagChoices.h"

#include <algorithm>
#include <memory>
#include <new>

#include "classlib/DriverLog.h"

#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceListC.h"
#include "kit/tags/SDKChoiceOneC.h"
#include "kit/tags/SDKChoiceRangeC.h"

// Fills a choice holder with a kit list, a range or a single value, created with new and handed
// over through Set. A constant list is given the caller's own array, while a built list gets a
// fresh copy, so its source may be a temporary buffer. The overloads without a default take the
// first value and therefore refuse an empty span. MemberChoiceArray first stores the values in its
// own buffer under a lock and then goes through SetBuiltList.
void SetConstantList(SDKChoiceHolderC& holder, std::span<const SDKLongC> values, CBaseChoiceManager* pManager) {
  if (values.empty()) throw ZON_ERR_PARAM;
  SetConstantList(holder, values, values.front(), pManager);
}

void SetConstantList(SDKChoiceHolderC& holder, std::span<const SDKLongC> values, int32_t lDefault,
                     CBaseChoiceManager* pManager) {
  holder.Set(new SDKChoiceListLongC(static_cast<int32_t>(values.size()), values.data(), lDefault, pManager));
}

void SetBuiltList(SDKChoiceHolderC& holder, std::span<const int32_t> values, CBaseChoiceManager* pManager) {
  if (values.empty()) throw ZON_ERR_PARAM;
  SetBuiltList(holder, values, values.front(), pManager);
}

void SetBuiltList(SDKChoiceHolderC& holder, std::span<const int32_t> values, int32_t lDefault,
                  CBaseChoiceManager* pManager) {
  if (values.empty()) throw ZON_ERR_PARAM;
  auto items = std::make_unique<SDKLongC[]>(values.size());
  for (size_t i = 0; i < values.size(); ++i) items[i] = values[i];
  // Built without the manager so that the set owns the copy before the manager filters it.
  auto list = std::make_unique<SDKChoiceListLongC>(static_cast<int32_t>(values.size()), items.get(), lDefault,
                                                   nullptr);
  // The flag has to be set before release(), which ends the unique_ptr's hold on the array. If
  // Build then throws, the list's own unique_ptr cleans up.
  list->SetListFlagA(true);
  items.release();
  list->Build(pManager);
  holder.Set(list.release());
}

void SetLongRange(SDKChoiceHolderC& holder, int32_t lMinimum, int32_t lMaximum, int32_t lStep, int32_t lDefault,
                  int32_t iDefaultCount, CBaseChoiceManager* pManager) {
  holder.Set(new SDKChoiceRangeC(SDKRatC(lMinimum), SDKRatC(lMaximum), SDKRatC(lStep), SDKRatC(lDefault),
                                 iDefaultCount, pManager));
}

void SetOneLong(SDKChoiceHolderC& holder, int32_t lValue) { holder.Set(new SDKChoiceOneLongC(lValue)); }

// The nothrow form turns a failed allocation into the kit's ZON_ERR_NOMEM instead of
// std::bad_alloc.
MemberChoiceArray::MemberChoiceArray(size_t capacity, const char* pszDeleteLine)
    : m_pValues(new (std::nothrow) int32_t[capacity]), m_nCapacity(capacity), m_pszDeleteLine(pszDeleteLine) {
  if (!m_pValues) throw ZON_ERR_NOMEM;
}

MemberChoiceArray::~MemberChoiceArray() {
  LogPrintf("%s 0x%08x", m_pszDeleteLine, static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pValues)));
  delete[] m_pValues;
}

void MemberChoiceArray::Build(SDKChoiceHolderC& holder, std::span<const int32_t> values,
                              CBaseChoiceManager* pManager) {
  if (values.empty()) throw ZON_ERR_PARAM;
  Build(holder, values, values.front(), pManager);
}

void MemberChoiceArray::Build(SDKChoiceHolderC& holder, std::span<const int32_t> values, int32_t lDefault,
                              CBaseChoiceManager* pManager) {
  // Checked before the copy, which would otherwise run past the buffer; exactly m_nCapacity values
  // still fit.
  if (values.size() > m_nCapacity) throw ZON_ERR_SOFTWARE;
  // Held until the list is built, because SetBuiltList reads m_pValues and a second Build could
  // overwrite it meanwhile.
  const std::lock_guard<std::mutex> guard(m_Lock);
  std::copy(values.begin(), values.end(), m_pValues);
  m_nCount.store(values.size());
  SetBuiltList(holder, std::span<const int32_t>(m_pValues, values.size()), lDefault, pManager);
}
