// The driver's link to the scan-panel library's log.
#include "driver/helpers/PanelLog.h"

#include <cstring>

#include "driver/core/SharedFilesLoadLibrary.h"
#include "platform/process.h"

namespace km::driver {

namespace {

constexpr const char kPanelLibrary[] = "ruvpanel.dll";
constexpr int32_t kMaxLogSize = 0x80000;

// A null handle gives the path of the process's executable. On failure the length is 0, so the
// result is an empty string.
std::string ModulePath(HMODULE hModule) {
  char szPath[MAX_PATH] = "";
  DWORD n = GetModuleFileName(hModule, szPath, sizeof(szPath));
  return std::string(szPath, n);
}

// A null library gives a null pointer, so after a failed load every binding is null and each
// method falls back to its own default answer.
template <class F>
F Bind(HMODULE hLibrary, const char* pszName) {
  return hLibrary ? reinterpret_cast<F>(GetProcAddress(hLibrary, pszName)) : nullptr;
}

}  // namespace

PanelLog::PanelLog() { Initialize(ModulePath(nullptr).c_str()); }
PanelLog::PanelLog(const char* pszModulePath) { Initialize(pszModulePath); }
PanelLog::PanelLog(HMODULE hModule) { Initialize(ModulePath(hModule).c_str()); }

// Terminate leaves the handle null, so the library is not freed a second time here. Without
// Terminate the library is freed but no closing line is attempted.
PanelLog::~PanelLog() {
  if (m_hLibrary) FreeLibrary(m_hLibrary);
}

// May be called again on a bound object: the earlier library reference is given back and the old
// pointers are cleared before the new load, so none of them can outlive the library it came from.
void PanelLog::Initialize(const char* pszModulePath) {
  if (m_hLibrary) FreeLibrary(m_hLibrary);
  Unbind();
  m_hLibrary = SharedFilesLoadLibrary(kPanelLibrary, nullptr, 0);
  m_pfnGetLogMaxSize = Bind<GetLogMaxSizeProc>(m_hLibrary, "GetLogMaxSize");
  m_pfnSetLogMaxSize = Bind<SetLogMaxSizeProc>(m_hLibrary, "SetLogMaxSize");
  m_pfnGetLogFile = Bind<GetLogFileProc>(m_hLibrary, "GetLogFileA");
  m_pfnSetLogFile = Bind<SetLogFileProc>(m_hLibrary, "SetLogFileA");
  m_pfnWriteLog = Bind<WriteLogProc>(m_hLibrary, "WriteLogA");
  m_pfnWriteMemoryLog = Bind<WriteMemoryLogProc>(m_hLibrary, "WriteMemoryLog");
  m_pfnGetConstantString = Bind<GetConstantStringProc>(m_hLibrary, "GetConstantStringA");
  m_pfnWriteHandleMessageLog = Bind<WriteHandleMessageLogProc>(m_hLibrary, "WriteHandleMessageLog");
  m_pfnVMMap = Bind<VMMapProc>(m_hLibrary, "VMMap");

  const char* pszPath = pszModulePath ? pszModulePath : "";
  const char* pszSlash = std::strrchr(pszPath, '\\');
  // The log is named after the module without its folder: "C:\App\host.exe" gives "host.exe". A
  // path without a backslash is used whole, and a null path becomes an empty name.
  SetLogFile(pszSlash ? pszSlash + 1 : pszPath);
  SetLogMaxSize(kMaxLogSize);
  m_bEnabled = false;
  Write(nullptr);
  std::string line = "\tin\t\tInitialize\t" + ModulePath(nullptr);
  Write(line.c_str());
}

// The closing line has to come before the library is freed, since writing goes through it.
// Afterwards the object is unbound but usable: its methods give their answers for a missing
// export, and Initialize can bind it again.
void PanelLog::Terminate() {
  std::string line = "\tout\t\tTerminate\t" + ModulePath(nullptr);
  Write(line.c_str());
  if (m_hLibrary) FreeLibrary(m_hLibrary);
  m_hLibrary = nullptr;
  Unbind();
}

void PanelLog::Unbind() {
  m_pfnGetLogMaxSize = nullptr;
  m_pfnSetLogMaxSize = nullptr;
  m_pfnGetLogFile = nullptr;
  m_pfnSetLogFile = nullptr;
  m_pfnWriteLog = nullptr;
  m_pfnWriteMemoryLog = nullptr;
  m_pfnGetConstantString = nullptr;
  m_pfnWriteHandleMessageLog = nullptr;
  m_pfnVMMap = nullptr;
}

int32_t PanelLog::GetLogMaxSize() const { return m_pfnGetLogMaxSize ? m_pfnGetLogMaxSize() : -1; }

void PanelLog::SetLogMaxSize(int32_t lBytes) {
  if (m_pfnSetLogMaxSize) m_pfnSetLogMaxSize(lBytes);
}

std::string PanelLog::GetLogFile() const {
  if (!m_pfnGetLogFile) return std::string();
  // The name goes into this call's buffer and back as a copy, not into one buffer of the module:
  // every driver and thread of the process may ask, and one's answer would be overwritten while
  // another reads it.
  char szName[MAX_PATH] = "";
  m_pfnGetLogFile(szName, sizeof(szName));
  return szName;
}

void PanelLog::SetLogFile(const char* pszName) {
  if (m_pfnSetLogFile) m_pfnSetLogFile(pszName);
}

// The two silent cases differ for the caller: 0 means that logging is switched off, -1 that it is
// on but the library or its export is missing. The other two write methods follow the same rule.
int32_t PanelLog::Write(const char* pszText) {
  if (!m_bEnabled) return 0;
  return m_pfnWriteLog ? m_pfnWriteLog(pszText) : -1;
}

int32_t PanelLog::WriteHandleMessage(uint32_t dwContext, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2,
                                     const int32_t* plResult) {
  if (!m_bEnabled) return 0;
  return m_pfnWriteHandleMessageLog ? m_pfnWriteHandleMessageLog(dwContext, wCode, lParam1, lParam2, plResult) : -1;
}

int32_t PanelLog::WriteMemory(int32_t lFirst, int32_t lSecond) {
  if (!m_bEnabled) return 0;
  return m_pfnWriteMemoryLog ? m_pfnWriteMemoryLog(lFirst, lSecond) : -1;
}

// Does not depend on the enabled flag, as it only looks up a text and writes nothing to the log.
// The buffer is untouched when the answer is -1 for a missing export.
int32_t PanelLog::GetConstantString(int32_t lCode, char* pszBuffer, int32_t cchBuffer, int32_t lKind,
                                    int32_t lFlags) {
  return m_pfnGetConstantString ? m_pfnGetConstantString(lCode, pszBuffer, cchBuffer, lKind, lFlags) : -1;
}

int32_t PanelLog::VMMap(LineCallback pfnLine, uint32_t dwProcessId, int32_t lFlag) {
  if (!m_pfnVMMap) return 0;
  // Process id 0 stands for the calling process.
  return m_pfnVMMap(pfnLine, dwProcessId ? dwProcessId : GetCurrentProcessId(), lFlag);
}

}  // namespace km::driver
