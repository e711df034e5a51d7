// The kit filter thread as a filter of the chain: its machine (SDKDriverBaseC::FilterPages)
// between the filter's own queues.
#pragma once

#include "kit/filters/CFilter.h"

class SDKDriverBaseC;

class CMainFilter : public CFilter {
 public:
  explicit CMainFilter(SDKDriverBaseC& driver) : m_Driver(driver) {}
  void RunFilter() override;

 private:
  SDKDriverBaseC& m_Driver;
};
