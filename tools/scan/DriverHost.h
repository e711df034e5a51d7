// The driver library as a host application sees it: loaded from the root's System folder, one
// instance opened, started, asked and closed through its one entry point ZonMain.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/types.h"

namespace km::tools {

class DriverHost {
 public:
  DriverHost();
  ~DriverHost();  // closes the instance when still open; the library stays loaded
  DriverHost(const DriverHost&) = delete;
  DriverHost& operator=(const DriverHost&) = delete;

  // Loads the library (a Windows module name such as "KM310.DLL") and finds ZonMain. False with
  // the reason in `error`, which names `library`, the file the module stands for, where given.
  bool Load(const std::string& moduleName, std::string& error, const std::string& library = {});
  // Uses an entry point the host has by other means instead of a loaded library (a stand-in
  // driver in a test).
  using ZonMainProc = int32_t (*)(uintptr_t, uint32_t, uintptr_t, uintptr_t);
  void UseEntryPoint(ZonMainProc zonMain) { m_zonMain = zonMain; }
  // Opens an instance (ZON_DRV_NDRIVER); the driver's answer, 0 on success.
  int32_t Open();
  // Starts it (ZON_DRV_SDRIVER); the driver's answer.
  int32_t Start();
  // Closes the instance (ZON_DRV_EDRIVER), which also ends a started driver; its answer.
  int32_t Close();

  bool IsOpen() const { return m_handle != 0; }

  // One host message to the open instance. The stop signals wait while the driver works
  // (ScanSignals.h).
  int32_t Send(uint16_t code, uintptr_t param1 = 0, uintptr_t param2 = 0) const;
  // The driver's text for an answer: "<text> (<code>)", or the bare code when it has none.
  std::string Describe(int32_t answer) const;

  // While one lives, the host's own requests leave the driver's LastError as the user left it: a
  // request that fails (a choice the driver has no text for, a value the host tries) puts it
  // back, and a setting made meanwhile (LastError's own among them) becomes the value kept. A
  // driver that does not answer LastError is left as it is.
  class LastErrorKept {
   public:
    explicit LastErrorKept(const DriverHost& host);
    ~LastErrorKept() { m_host.m_keptError.reset(); }
    LastErrorKept(const LastErrorKept&) = delete;
    LastErrorKept& operator=(const LastErrorKept&) = delete;

   private:
    const DriverHost& m_host;
  };

 private:
  // After a request while LastError is kept: puts it back after a failure, takes it again after
  // a setting.
  void KeepLastError(uint16_t code, int32_t answer) const;

  static int32_t HostMessage(uintptr_t handle, uint32_t code, uintptr_t param1, uintptr_t param2);

  HMODULE m_module = nullptr;
  ZonMainProc m_zonMain = nullptr;
  uint32_t m_hostFunction = 0;
  uint32_t m_handle = 0;
  mutable std::optional<int32_t> m_keptError;  // LastError's value while it is kept
};

// The error code inside an answer: answers in the host's result form carry it in the high 16
// bits (the low 16 bits name the request's tag); plain negative codes stand as they are.
int32_t ErrorCode(int32_t answer);

}  // namespace km::tools
