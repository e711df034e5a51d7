// PanelLog: the driver's link to the logging functions of the scan-panel library
// ("ruvpanel.dll"), which keeps a size-limited log file of its own.
//
// Every operation works without the library or one of its functions: the writes then answer -1
// (or 0 while the log is disabled) and change nothing. The log starts disabled; the driver
// enables it when its "WriteLog" option is on.
#pragma once

#include <cstdint>
#include <string>

#include "platform/modules.h"
#include "platform/types.h"

namespace km::driver {

class PanelLog {
 public:
  using LineCallback = int32_t (*)(const char* pszLine);

  // The log named after the host program, a module path, or a loaded module.
  PanelLog();
  explicit PanelLog(const char* pszModulePath);
  explicit PanelLog(HMODULE hModule);
  ~PanelLog();
  PanelLog(const PanelLog&) = delete;
  PanelLog& operator=(const PanelLog&) = delete;

  // Loads the library, binds its log functions, names the log after the module path's file name
  // and limits it to 0x80000 bytes. The log stays disabled.
  void Initialize(const char* pszModulePath);
  // Writes the closing line and frees the library.
  void Terminate();

  void Enable(bool bEnable) { m_bEnabled = bEnable; }
  bool IsEnabled() const { return m_bEnabled; }
  bool IsBound() const { return m_hLibrary != nullptr; }

  // -1 without the library.
  int32_t GetLogMaxSize() const;
  void SetLogMaxSize(int32_t lBytes);
  // The library's log file; empty without the library.
  std::string GetLogFile() const;
  void SetLogFile(const char* pszName);

  // 0 while disabled, -1 without the function, else the library's answer.
  int32_t Write(const char* pszText);
  int32_t WriteHandleMessage(uint32_t dwContext, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2,
                             const int32_t* plResult);
  int32_t WriteMemory(int32_t lFirst, int32_t lSecond);
  // The name of a constant (kind 2 tag ids, kind 4 error codes); -1 without the function.
  int32_t GetConstantString(int32_t lCode, char* pszBuffer, int32_t cchBuffer, int32_t lKind, int32_t lFlags);
  // The process's address-space map, line by line, to the callback (process 0: this one);
  // nothing without the function.
  int32_t VMMap(LineCallback pfnLine, uint32_t dwProcessId, int32_t lFlag);

 private:
  using GetLogMaxSizeProc = int32_t (*)();
  using SetLogMaxSizeProc = int32_t (*)(int32_t);
  using GetLogFileProc = int32_t (*)(char*, int32_t);
  using SetLogFileProc = int32_t (*)(const char*);
  using WriteLogProc = int32_t (*)(const char*);
  using WriteMemoryLogProc = int32_t (*)(int32_t, int32_t);
  using GetConstantStringProc = int32_t (*)(int32_t, char*, int32_t, int32_t, int32_t);
  using WriteHandleMessageLogProc = int32_t (*)(uint32_t, uint16_t, uintptr_t, uintptr_t, const int32_t*);
  using VMMapProc = int32_t (*)(LineCallback, uint32_t, int32_t);

  void Unbind();

  HMODULE m_hLibrary = nullptr;
  GetLogMaxSizeProc m_pfnGetLogMaxSize = nullptr;
  SetLogMaxSizeProc m_pfnSetLogMaxSize = nullptr;
  GetLogFileProc m_pfnGetLogFile = nullptr;
  SetLogFileProc m_pfnSetLogFile = nullptr;
  WriteLogProc m_pfnWriteLog = nullptr;
  WriteMemoryLogProc m_pfnWriteMemoryLog = nullptr;
  GetConstantStringProc m_pfnGetConstantString = nullptr;
  WriteHandleMessageLogProc m_pfnWriteHandleMessageLog = nullptr;
  VMMapProc m_pfnVMMap = nullptr;
  bool m_bEnabled = false;
};

}  // namespace km::driver
