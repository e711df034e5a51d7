// SDKValueArrayC<T>: one version of a tag's value, an owned array of count values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "kit/base/ZonCodes.h"

template <class T>
class SDKValueArrayC {
 public:
  // One default item.
  SDKValueArrayC() : m_iCount(1), m_pItems(new T[1]) {}
  SDKValueArrayC(const SDKValueArrayC& other) : m_iCount(0) { *this = other; }
  ~SDKValueArrayC() = default;

  // Takes the other's count and a copy of each of its items (rationals as they are). Items that
  // copy without failing are copied into the array held when it has the other's count already.
  SDKValueArrayC& operator=(const SDKValueArrayC& other) {
    if (this == &other) return *this;
    if constexpr (std::is_nothrow_copy_assignable_v<T>) {
      if (m_pItems && m_iCount == other.m_iCount) {
        std::copy(other.m_pItems.get(), other.m_pItems.get() + other.m_iCount, m_pItems.get());
        return *this;
      }
    }
    std::unique_ptr<T[]> items(new T[static_cast<size_t>(other.m_iCount)]);
    for (int32_t i = 0; i < other.m_iCount; ++i) items[i] = other.m_pItems[i];
    m_pItems = std::move(items);
    m_iCount = other.m_iCount;
    return *this;
  }

  // n items: the first min(count, n) keep their values, added items are default ones.
  // A negative count is refused with ZON_ERR_PARAM.
  void Resize(int32_t iCount) {
    if (iCount < 0) throw ZON_ERR_PARAM;
    std::unique_ptr<T[]> items(new T[static_cast<size_t>(iCount)]);
    const int32_t keep = std::min(m_iCount, iCount);
    for (int32_t i = 0; i < keep; ++i) items[i] = m_pItems[i];
    m_pItems = std::move(items);
    m_iCount = iCount;
  }

  int32_t Count() const { return m_iCount; }

  // Item i; an index outside 0 .. count-1 is refused with ZON_ERR_PARAM.
  T& At(int32_t i) {
    if (i < 0 || i >= m_iCount) throw ZON_ERR_PARAM;
    return m_pItems[i];
  }
  const T& At(int32_t i) const {
    if (i < 0 || i >= m_iCount) throw ZON_ERR_PARAM;
    return m_pItems[i];
  }

 private:
  int32_t m_iCount;
  std::unique_ptr<T[]> m_pItems;
};
