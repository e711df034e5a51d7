// CRuvLibrary: the library half of the image-library wrappers. Constructing it loads the
// wrapper's library (its own name, or "RUVIP.DLL" when it gives none) and binds the library's
// optional error query "IpGetLastError"; CheckLibraryError turns what that query reports after a
// call into a thrown code: 8 -> ZON_ERR_NOMEM (-4500), any other non-zero -> ZON_ERR_SOFTWARE
// (-4433). A library without the query never fails the check.
//
// Loading and binding failures are CDllLoader's (-4702, -4703, with their reports).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/vscan/DllLoader.h"

class CRuvLibrary : public virtual CDllLoader {
 public:
  // pszLibName null: GetLibName decides ("RUVIP.DLL" unless a wrapper names its own).
  explicit CRuvLibrary(const char* pszLibName);
  ~CRuvLibrary() override;

  const char* GetLibName() override;
  virtual const char* GetClassName() { return "RuvCFilter"; }
  // True when no library handle is held.
  virtual bool IsLibraryMissing() { return GetModule() == nullptr; }
  // Throws the code the library reports for its last call, if any.
  void CheckLibraryError();
  bool HasErrorQuery() const { return m_lpfnIpGetLastError != nullptr; }

 protected:
  // The "%s::%s" line of a wrapper's constructor or destructor, when the driver log is on.
  static void TraceLife(const char* pszClass, const char* pszWhat);

  // A required export, bound to its type.
  template <class Fn>
  Fn Bind(const char* pszName) {
    return reinterpret_cast<Fn>(GetProc(pszName, true));
  }

 private:
  std::unique_ptr<std::string> m_lpLibName;
  int32_t (*m_lpfnIpGetLastError)() = nullptr;
};
