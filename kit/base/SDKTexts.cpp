// Localised texts, the resource context guard, the module name and the text buffers.
#include "kit/base/SDKTexts.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKErrors.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/ZonCodes.h"
#include "platform/modules.h"
#include "platform/text.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"

namespace {

// Keeps the handle of the module whose resources are used and offers the text helpers built around
// it. A guard keeps a driver's resource context set while the driver works, and the other
// functions look up, translate, copy and compare short texts. Results come back as owned strings,
// in the caller's buffer, or as pointers into a small per-thread ring of buffers. Until a module
// handle is stored, SDKLoadString goes straight to the kit's error texts.
std::atomic<HMODULE>& ModuleInstance() {
  static std::atomic<HMODULE> module{nullptr};
  return module;
}

}  // namespace

void SDKSetModuleInstance(HMODULE hModule) { ModuleInstance().store(hModule); }
HMODULE SDKGetModuleInstance() { return ModuleInstance().load(); }

// The depth is counted on the driver, so nested guards set the context once, at 0 to 1, and only
// the outermost destructor clears it. A null driver makes the guard do nothing.
SDKContextGuardC::SDKContextGuardC(SDKDriverBaseC* pDriver) : m_pDriver(pDriver) {
  if (m_pDriver && m_pDriver->m_nContextDepth++ == 0)
    SDKRtResourceContext(m_pDriver, m_pDriver->m_szModuleName);
}

SDKContextGuardC::~SDKContextGuardC() {
  if (m_pDriver && --m_pDriver->m_nContextDepth == 0) SDKRtResourceContext(m_pDriver, nullptr);
}

void SDKGetModuleName(char* pszBuffer) {
  char path[MAX_PATH + 1] = "";
  DWORD n = GetModuleFileName(SDKGetModuleInstance(), path, MAX_PATH);
  // A full buffer means the path was cut, so it counts as a failure too.
  if (n == 0 || n >= MAX_PATH) throw ZON_ERR_SOFTWARE;
  // Walk back to the last separator, cutting the text at every '.' on the way.
  char* p = path + n;
  // The leftmost dot is cut last and wins: "C:\kit\abc.x.ds" gives "abc".
  while (p > path && p[-1] != '\\' && p[-1] != ':') {
    --p;
    if (*p == '.') *p = '\0';
  }
  strcpy(pszBuffer, p);
}

std::string SDKLocalise(const char* pszText) {
  if (!pszText) return std::string();
  int32_t size = 0;
  const char* localised = SDKRtLookupText(pszText, &size);
  if (!localised || size <= 0) return pszText;
  std::vector<char> buffer(static_cast<size_t>(size), '\0');
  if (!SDKRtCopyText(buffer.data(), localised, size)) return pszText;
  return buffer.data();
}

// A returned text is overwritten by the fourth call after it on the same thread, so callers must
// not keep the pointer for long.
char* SDKNextTextBuffer() {
  thread_local char buffers[4][SDK_TEXT_BUFFER_SIZE];
  thread_local int index = 0;
  index = index + 1 == 4 ? 0 : index + 1;
  return buffers[index];
}

char* SDKCopyText(char* pszDestination, const char* pszSource, size_t iSize) {
  if (iSize == 0) return pszDestination;
  size_t length = pszSource ? strlen(pszSource) : 0;
  // One byte is kept for the terminator: size 5 turns "abcdefg" into "abcd".
  if (length >= iSize) length = iSize - 1;
  if (length) memcpy(pszDestination, pszSource, length);
  pszDestination[length] = '\0';
  return pszDestination;
}

std::string SDKWindowClass(HWND hwnd, int iSize) {
  std::string name(static_cast<size_t>(iSize > 0 ? iSize : 1), '\0');
  const int n = hwnd ? GetClassName(hwnd, name.data(), iSize) : 0;
  name.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return name;
}

bool SDKIsWindowClass(HWND hwnd, const char* pszClass, int iSize) {
  return hwnd && pszClass && lstrcmpi(SDKWindowClass(hwnd, iSize).c_str(), pszClass) == 0;
}

const char* SDKLoadString(uint32_t id) {
  if (id == 0 || id > 0xFFFF) return nullptr;
  // The module's own string table first (its version and rights lines, the product name), then
  // the kit's error texts.
  if (HMODULE module = SDKGetModuleInstance()) {
    char* buffer = SDKNextTextBuffer();
    if (LoadString(module, id, buffer, SDK_TEXT_BUFFER_SIZE) > 0) return buffer;
  }
  // Error codes are the negated string ids, so id 5 looks up error -5.
  return SDKErrorTextOf(-static_cast<int32_t>(id));
}

const char* GetVantorVersionString() { return "Vantor Version DEBUG 1.0.10905.13001"; }
