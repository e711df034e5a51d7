// The page flow's trace of a code it passes on: the source file and line, then " : throw %d".
#pragma once

#include <cstdint>

#include "classlib/DriverLog.h"

namespace km::driver {

inline void TraceFlowThrow(const char* pszFile, int iLine, int32_t lCode) {
  LogPrintf("%s(%d) : throw %d", pszFile, iLine, static_cast<int>(lCode));
}

}  // namespace km::driver

#define KM_TRACE_THROW(code) ::km::driver::TraceFlowThrow(__FILE_NAME__, __LINE__, (code))
