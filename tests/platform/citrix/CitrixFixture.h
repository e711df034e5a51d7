// The session's services installed under a test root, bound as the driver binds them, and an
// echoing virtual driver for the client engine: every packet the session writes comes back.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/interfaces/citrix.h"
#include "platform/modules.h"
#include "platform/paths.h"
#include "testsupport/TempRoot.h"

namespace citrixtest {

// The echoing driver's state: its channel, its hook and the packets it has to write back (the
// engine's thread only, while the engine runs).
struct EchoDriver {
  // EchoOpen sets the channel, the driver and the arrival function; the write size, the engine
  // data and the output functions that EchoInfo and EchoPoll use have to be filled in through the
  // pointer it hands over.
  citrix::VdWriteHook hook{};
  // Nonzero makes EchoOpen return this value at once, before it asks for a channel or sets its
  // hook.
  int32_t openAnswer = 0;
  int opens = 0;
  int closes = 0;
  // Oldest first; a packet leaves only after EchoPoll has written it out in full.
  std::deque<std::vector<uint8_t>> pending;
  std::vector<std::string> events;  // "packet <bytes>" and "closed", in order
};
// The driver's entries are plain functions without an object of their own, so they share this one
// state.
inline EchoDriver g_echo;

inline int32_t EchoArrival(citrix::VdDriverRecord*, uint16_t, const uint8_t* data, uint32_t length) {
  // The bytes are copied because they are written back only at a later poll. The low 16 bits of
  // the length count: 0x30005 means 5 bytes.
  g_echo.pending.emplace_back(data, data + (length & 0xFFFF));
  g_echo.events.push_back("packet " + std::string(data, data + (length & 0xFFFF)));
  return 0;
}

inline int32_t EchoSetInformation(citrix::VdDriverRecord*, void* set, uint16_t*) {
  // Every other class is answered with 0 too, but leaves no event.
  if (set && static_cast<citrix::VdInformation*>(set)->dwInfoClass == citrix::kVdInfoChannelClosed)
    g_echo.events.push_back("closed");
  return 0;
}

inline int32_t EchoOpen(citrix::VdDriverRecord* d, citrix::VdOpenRecord* open, uint16_t*) {
  // Counted before the answer is chosen, so a refused open counts as well.
  ++g_echo.opens;
  if (g_echo.openAnswer) return g_echo.openAnswer;
  citrix::VdOpenChannel channel{"ECHO", 0};
  citrix::VdInformation query{citrix::kVdInfoOpenChannel, &channel, sizeof(channel)};
  // The query puts the channel's number into the record; the mask and the hook below both depend
  // on it.
  if (int32_t r = d->pfnCallIn(d, citrix::kVdCallQueryInformation, &query, sizeof(query))) return r;
  // One bit for each channel number: channel 3 gives the mask 8.
  open->dwChannelMask = 1u << channel.wChannel;
  g_echo.hook = {};
  g_echo.hook.wChannel = channel.wChannel;
  g_echo.hook.pDriver = d;
  g_echo.hook.pfnDataArrival = &EchoArrival;
  // The hook is passed by address and read again at each poll, so it has to live in g_echo and not
  // on this stack.
  citrix::VdInformation set{citrix::kVdInfoWriteHook, &g_echo.hook, sizeof(g_echo.hook)};
  return d->pfnCallIn(d, citrix::kVdCallSetInformation, &set, sizeof(set));
}

inline int32_t EchoClose(citrix::VdDriverRecord*, void*, uint16_t*) {
  ++g_echo.closes;
  return 0;
}

inline int32_t EchoInfo(citrix::VdDriverRecord*, citrix::VdInfoRecord* info, uint16_t*) {
  // A buffer that is too small is left untouched; the caller gets the size needed and can ask
  // again.
  if (info->wSize < citrix::kModuleRecordSize) {
    info->wSize = citrix::kModuleRecordSize;
    return citrix::kVdBufferTooSmall;
  }
  auto* bytes = static_cast<uint8_t*>(info->pBuffer);
  bytes[0] = citrix::kModuleRecordSize;
  bytes[1] = 0;
  // Needs the hook's write size, so EchoOpen comes first. The 4 bytes taken off are those EchoPoll
  // reserves beside the data. A write size of 2048 gives 2044 (0x07FC), stored low byte first as
  // 0xFC, 0x07.
  const uint16_t chunk = static_cast<uint16_t>(g_echo.hook.wMaxWriteSize - 4);
  bytes[48] = static_cast<uint8_t>(chunk);
  bytes[49] = static_cast<uint8_t>(chunk >> 8);
  info->wSize = citrix::kModuleRecordSize;
  return 0;
}

inline int32_t EchoPoll(citrix::VdDriverRecord*, void*, uint16_t*) {
  if (g_echo.pending.empty()) return citrix::kVdNoData;
  // A reference into the queue, valid until pop_front below.
  const std::vector<uint8_t>& p = g_echo.pending.front();
  const auto n = static_cast<uint16_t>(p.size());
  void* e = g_echo.hook.pEngineData;
  // One packet a poll, in a fixed order: reserve, header, data, write. A failure at any step
  // returns its code with the packet still at the front, so the next poll starts it again from the
  // reserve.
  if (int32_t r = g_echo.hook.pfnOutBufReserve(e, static_cast<uint16_t>(n + 4))) return r;
  if (int32_t r = g_echo.hook.pfnAppendVdHeader(e, g_echo.hook.wChannel, n)) return r;
  if (int32_t r = g_echo.hook.pfnOutBufAppend(e, p.data(), n)) return r;
  if (int32_t r = g_echo.hook.pfnOutBufWrite(e)) return r;
  g_echo.pending.pop_front();
  return 0;
}

KM_EXPORT_TABLE(EchoExports, nullptr, nullptr, km::platform::Export(citrix::kVdOpen, &EchoOpen),
                km::platform::Export(citrix::kVdClose, &EchoClose), km::platform::Export(citrix::kVdInfo, &EchoInfo),
                km::platform::Export(citrix::kVdPoll, &EchoPoll),
                km::platform::Export(citrix::kVdSetInformation, &EchoSetInformation))
// The same driver without its poll entry.
KM_EXPORT_TABLE(EchoExportsWithoutPoll, nullptr, nullptr, km::platform::Export(citrix::kVdOpen, &EchoOpen),
                km::platform::Export(citrix::kVdClose, &EchoClose), km::platform::Export(citrix::kVdInfo, &EchoInfo))

// A test root with "WFAPI.DLL" in its System folder, bound by full path; the echoing driver is the
// module "ECHOVD.DLL" (and "NOPOLLVD.DLL" without its poll entry).
class CitrixTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    // A fresh state for each test, so counts, events and unsent packets of the one before do not
    // carry over.
    g_echo = EchoDriver{};
    namespace fs = std::filesystem;
    const std::string system = km::platform::FolderPath(km::platform::Folder::System);
    const fs::path to = m_root.Host(system + "\\WFAPI.so");
    fs::create_directories(to.parent_path());
    // The library is copied under its host name, WFAPI.so, and has to be in place before it is
    // loaded below as WFAPI.DLL.
    fs::copy_file(fs::path(KM_CITRIX_MODULE_DIR) / "WFAPI.so", to, fs::copy_options::overwrite_existing);
    m_wfapi = LoadLibrary((system + "\\WFAPI.DLL").c_str());
    ASSERT_NE(m_wfapi, nullptr);
    query = Bind<citrix::WFQuerySessionInformationAFn>("WFQuerySessionInformationA");
    open = Bind<citrix::WFVirtualChannelOpenFn>("WFVirtualChannelOpen");
    channelQuery = Bind<citrix::WFVirtualChannelQueryFn>("WFVirtualChannelQuery");
    close = Bind<citrix::WFVirtualChannelCloseFn>("WFVirtualChannelClose");
    freeMemory = Bind<citrix::WFFreeMemoryFn>("WFFreeMemory");
    write = Bind<citrix::WFVirtualChannelWriteFn>("WFVirtualChannelWrite");
    read = Bind<citrix::WFVirtualChannelReadFn>("WFVirtualChannelRead");
    m_echoModule = km::platform::RegisterModule("ECHOVD.DLL", EchoExports());
    m_noPollModule = km::platform::RegisterModule("NOPOLLVD.DLL", EchoExportsWithoutPoll());
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped at a failed load, and the handle is then still null.
    if (m_wfapi) FreeLibrary(m_wfapi);
    km::platform::UnregisterModule(m_echoModule);
    km::platform::UnregisterModule(m_noPollModule);
  }
  template <class F>
  F* Bind(const char* name) {
    // A missing entry fails the test but does not end it, so the pointer returned may be null.
    auto* f = reinterpret_cast<F*>(GetProcAddress(m_wfapi, name));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  // The session's client name, or "" with the call's last error in *error.
  std::string ClientName(DWORD* error = nullptr) {
    LPSTR text = nullptr;
    DWORD bytes = 0;
    if (!query(nullptr, citrix::kCurrentSession, citrix::kSessionClientName, &text, &bytes)) {
      // Read straight after the failed call, before another call can replace it.
      if (error) *error = GetLastError();
      return "";
    }
    // The byte count includes the closing zero: 4 bytes hold a name of 3 characters, and 0 bytes
    // give an empty name. The text is copied before its memory is given back.
    std::string name(text, bytes ? bytes - 1 : 0);
    freeMemory(text);
    return name;
  }
  HANDLE Open(const char* name) { return open(nullptr, citrix::kCurrentSession, const_cast<char*>(name)); }

  // Bound in SetUp and usable only until TearDown frees the library.
  citrix::WFQuerySessionInformationAFn* query = nullptr;
  citrix::WFVirtualChannelOpenFn* open = nullptr;
  citrix::WFVirtualChannelQueryFn* channelQuery = nullptr;
  citrix::WFVirtualChannelCloseFn* close = nullptr;
  citrix::WFFreeMemoryFn* freeMemory = nullptr;
  citrix::WFVirtualChannelWriteFn* write = nullptr;
  citrix::WFVirtualChannelReadFn* read = nullptr;

 private:
  HMODULE m_wfapi = nullptr;
  HMODULE m_echoModule = nullptr;
  HMODULE m_noPollModule = nullptr;
};

}  // namespace citrixtest
