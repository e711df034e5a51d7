#include "scan/DriverHost.h"

#include <array>
#include <cstring>
#include <fstream>

#include "kit/base/ZonCodes.h"
#include "platform/errors.h"
#include "platform/modules.h"
#include "platform/sync.h"
#include "runtime/hostobjects.h"
#include "scan/ScanSignals.h"

namespace km::tools {
namespace {

// The driver's last failed answer, as a setting.
constexpr uint16_t kLastErrorTag = 0x848;

}  // namespace

int32_t ErrorCode(int32_t answer) {
  if (answer >= 0) return 0;
  const auto high = static_cast<int16_t>(static_cast<uint32_t>(answer) >> 16);
  return high == -1 ? answer : high;
}

DriverHost::DriverHost()
    : m_hostFunction(km::runtime::RegisterHostFunction(&DriverHost::HostMessage,
                                                       km::runtime::HostObjectKind::MessageFunction)) {}

// The library stays loaded until the process ends: unloading it before exit lets the exit
// handlers of its function-local statics run after its code is gone.
DriverHost::~DriverHost() {
  Close();
  km::runtime::UnregisterHostObject(m_hostFunction);
}

// This host has no chain of its own behind the driver: what the driver passes on ends here.
int32_t DriverHost::HostMessage(uintptr_t, uint32_t, uintptr_t, uintptr_t) { return 0; }

namespace {

// Whether a file starts as a shared library of this system does (an ELF header).
bool LooksLikeSharedLibrary(const std::string& path) {
  char magic[4] = {};
  std::ifstream file(path, std::ios::binary);
  return file.read(magic, sizeof magic) && std::memcmp(magic, "\x7f" "ELF", sizeof magic) == 0;
}

// Why the library could not be loaded, in this system's words.
std::string LoadFailure(const std::string& library, uint32_t code) {
  switch (code) {
    case ERROR_BAD_EXE_FORMAT:
      return LooksLikeSharedLibrary(library) ? "a shared library, but no driver library: it has no table of exports"
                                             : "not a shared library";
    case ERROR_MOD_NOT_FOUND:
      return "it, or a library it needs, cannot be found or was built for another machine";
    case ERROR_DLL_INIT_FAILED:
      return "it refused to start";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "too many open files";
    case ERROR_ACCESS_DENIED:
      return "permission denied";
    default:
      return "error " + std::to_string(code);
  }
}

}  // namespace

bool DriverHost::Load(const std::string& moduleName, std::string& error, const std::string& library) {
  HeldSignals hold;
  const std::string shown = library.empty() ? moduleName : library;
  m_module = LoadLibrary(moduleName.c_str());
  if (!m_module) {
    error = "cannot load the driver library " + shown + ": " + LoadFailure(library, GetLastError());
    return false;
  }
  m_zonMain = reinterpret_cast<ZonMainProc>(GetProcAddress(m_module, "ZonMain"));
  if (!m_zonMain) {
    error = "the driver library " + shown + " has no entry point ZonMain";
    return false;
  }
  return true;
}

int32_t DriverHost::Open() {
  // The open record: {host message function, 0, the new instance's handle, 0}.
  std::array<uint32_t, 4> record{m_hostFunction, 0, 0, 0};
  HeldSignals hold;
  const int32_t answer = m_zonMain(0, ZON_DRV_NDRIVER, 0, reinterpret_cast<uintptr_t>(record.data()));
  if (answer >= 0) m_handle = record[2];
  return answer;
}

// A start waits for its scanner, before any batch a stop could cancel: a stop ends the wait.
int32_t DriverHost::Start() {
  const km::platform::StopEndsDeviceWaits stoppable;
  return Send(ZON_DRV_SDRIVER);
}

int32_t DriverHost::Close() {
  if (!m_handle) return 0;
  const int32_t answer = Send(ZON_DRV_EDRIVER);
  m_handle = 0;
  return answer;
}

int32_t DriverHost::Send(uint16_t code, uintptr_t param1, uintptr_t param2) const {
  if (!m_zonMain) return ZON_ERR_PARAM;
  HeldSignals hold;
  const int32_t answer = m_zonMain(m_handle, code, param1, param2);
  if (m_keptError) KeepLastError(code, answer);
  return answer;
}

void DriverHost::KeepLastError(uint16_t code, int32_t answer) const {
  if (answer < 0) {
    m_zonMain(m_handle, ZON_TAG_SET_LONG, kLastErrorTag, static_cast<uint32_t>(*m_keptError));
  } else if (code == ZON_TAG_SET_ASCII || code == ZON_TAG_SET_LONG || code == ZON_TAG_SET_RATIONAL ||
             code == ZON_TAG_SET_DEFAULT) {
    int32_t value = *m_keptError;
    m_zonMain(m_handle, ZON_TAG_GET_LONG, kLastErrorTag, reinterpret_cast<uintptr_t>(&value));
    m_keptError = value;
  }
}

DriverHost::LastErrorKept::LastErrorKept(const DriverHost& host) : m_host(host) {
  int32_t value = 0;
  if (host.m_zonMain && host.m_handle &&
      host.m_zonMain(host.m_handle, ZON_TAG_GET_LONG, kLastErrorTag, reinterpret_cast<uintptr_t>(&value)) >= 0) {
    host.m_keptError = value;
  }
}

std::string DriverHost::Describe(int32_t answer) const {
  const int32_t code = ErrorCode(answer);
  const std::string number = "(" + std::to_string(code) + ")";
  if (!m_handle) return "error " + number;
  std::array<char, 1024> text{};
  if (Send(ZON_DRV_GET_STRING, static_cast<uint32_t>(answer), reinterpret_cast<uintptr_t>(text.data())) < 0 ||
      text[0] == '\0') {
    return "error " + number;
  }
  text.back() = '\0';
  return std::string(text.data()) + " " + number;
}

}  // namespace km::tools
