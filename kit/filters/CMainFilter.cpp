// CMainFilter: the kit filter thread inside the chain of filters.
#include "kit/filters/CMainFilter.h"

#include "kit/base/SDKDriverBaseC.h"

// The scan thread waits for the filter's end before it closes the events of the batch.
void CMainFilter::RunFilter() {
  m_Driver.RunFilterPagesOn(GetInputQueue(), GetOutputQueue());
  m_Driver.m_PageFlow.SignalFilterDone();
}
