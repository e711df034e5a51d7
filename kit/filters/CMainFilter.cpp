// CMainFilter: the kit filter thread inside the chain of filters.
#include "kit/filters/CMainFilter.h"

#include "kit/base/SDKDriverBaseC.h"

void CMainFilter::RunFilter() { m_Driver.RunFilterPagesOn(GetInputQueue(), GetOutputQueue()); }
