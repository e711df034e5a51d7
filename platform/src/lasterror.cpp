/*
 * Keeps one last-error code per thread, so a failure on one thread leaves others' codes alone.
 */
#include "platform/errors.h"
#include "threads_internal.h"

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

void km::platform::internal::ForgetThreadLastError() { t_lastError = ERROR_SUCCESS; }
