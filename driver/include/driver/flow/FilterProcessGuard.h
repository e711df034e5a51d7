// The filter objects of one page pass: made when the guard is made, deleted when it goes, also
// when the pass throws.
#pragma once

#include "driver/object/SDKDriverC.h"

class FilterProcessGuard {
 public:
  FilterProcessGuard(SDKDriverC& driver, CFilterParams* pTIP) : m_Driver(driver) { m_Driver.BeginFilterProcess(pTIP); }
  ~FilterProcessGuard() { m_Driver.EndFilterProcess(); }
  FilterProcessGuard(const FilterProcessGuard&) = delete;
  FilterProcessGuard& operator=(const FilterProcessGuard&) = delete;

 private:
  SDKDriverC& m_Driver;
};
