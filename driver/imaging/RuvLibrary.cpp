// Loading a wrapper's library and checking its errors.
#include "driver/imaging/RuvLibrary.h"

#include <new>

#include "classlib/DriverLog.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"
#include "platform/interfaces/ruvip.h"

CRuvLibrary::CRuvLibrary(const char* pszLibName) {
  if (pszLibName) {
    m_lpLibName.reset(new (std::nothrow) std::string);
    // The allocation reports failure as null, which becomes the driver's own error code here.
    if (!m_lpLibName) throw ZON_ERR_NOMEM;
    *m_lpLibName = pszLibName;
  }
  Load(nullptr);
  // This export is optional: when the pointer is null, CheckLibraryError returns at once and no
  // library error is ever raised.
  m_lpfnIpGetLastError = reinterpret_cast<km::ruvip::GetLastErrorFn>(GetProc("IpGetLastError", false));
}

CRuvLibrary::~CRuvLibrary() {
  if (m_lpLibName) {
    LogPrintf("RuvLibrary(%d) : delete m_lpLibName 0x%08x", __LINE__,
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_lpLibName.get())));
  }
}

const char* CRuvLibrary::GetLibName() { return m_lpLibName ? m_lpLibName->c_str() : "RUVIP.DLL"; }

void CRuvLibrary::CheckLibraryError() {
  if (!m_lpfnIpGetLastError) return;
  const int32_t lError = m_lpfnIpGetLastError();
  if (lError == 0) return;
  // Only the out-of-memory code keeps its meaning; every other nonzero code becomes the general
  // software error.
  throw lError == km::ruvip::kErrorNoMemory ? ZON_ERR_NOMEM : ZON_ERR_SOFTWARE;
}

void CRuvLibrary::TraceLife(const char* pszClass, const char* pszWhat) {
  if (GetWriteLogMode() != 0) LogPrintf("%s::%s", pszClass, pszWhat);
}

// ---- The filter thread's hold on the image library ----

void SDKDriverC::AcquireImageLibrary() {
  // Repeated calls keep the first hold, so a single ReleaseImageLibrary ends it.
  if (m_pHeldImageLibrary) return;
  auto held = std::make_unique<km::driver::LibraryHolderC>("RUVIP.DLL");
  // A holder without a handle is dropped at the end of this function, and the next call tries
  // again.
  if (held->Handle()) m_pHeldImageLibrary = std::move(held);
}

void SDKDriverC::ReleaseImageLibrary() { m_pHeldImageLibrary.reset(); }
