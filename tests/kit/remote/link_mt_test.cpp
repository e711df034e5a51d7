// The whole link in one process: the session's socket over "WFAPI.DLL", the client engine that
// loads this module as its virtual driver, and the local driver the client opens through the
// kit runtime on ZonMain.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LinkBytes.h"
#include "RemoteTestDriver.h"
#include "citrix/IcaEngine.h"
#include "citrix/IcaLink.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "kit/remote/CCitrixClient.h"
#include "kit/remote/CSDKSocket.h"
#include "kit/remote/SDKRemoteCodes.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "testsupport/TempRoot.h"

namespace {

using linktest::Bytes;
using linktest::Cat;
using linktest::Item;
using linktest::Le32;
using linktest::Text;
using linktest::ThrownCode;
using remotetest::DriverJournal;
using remotetest::DriverMessage;

// The module as the engine loads it: ZonMain and the client virtual driver's entries.
const km::platform::ModuleExports* RemoteModuleExports() {
  static const std::vector<km::platform::ExportEntry> entries = [] {
    std::span<const km::platform::ExportEntry> client = SDKCitrixClientExports();
    std::vector<km::platform::ExportEntry> all(client.begin(), client.end());
    all.push_back(km::platform::Export("ZonMain", &ZonMain));
    return all;
  }();
  static const km::platform::ModuleExports table{entries.data(), entries.size(), nullptr, nullptr};
  return &table;
}

// One message of the transcript, reassembled from its channel packets.
struct LinkMessage {
  bool toClient;
  Bytes bytes;
  bool operator==(const LinkMessage&) const = default;
};

class RemoteLinkTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    DriverJournal::Get().Reset();
    InstallWfapi();
    m_module = km::platform::RegisterModule("KM310.DLL", RemoteModuleExports());
    SDKSetModuleInstance(m_module);  // the channel is "KM310", at both ends
  }
  void TearDown() override {
    if (m_engine) m_engine->Stop();
    m_engine.reset();
    EXPECT_EQ(SDKCitrixClient(), nullptr);
    SDKSetModuleInstance(nullptr);
    km::platform::UnregisterModule(m_module);
  }
  std::string WfapiHostPath() {
    return m_root.Host(km::platform::FolderPath(km::platform::Folder::System) + "\\WFAPI.so");
  }
  void InstallWfapi() {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(WfapiHostPath()).parent_path());
    fs::copy_file(fs::path(KM_CITRIX_MODULE_DIR) / "WFAPI.so", WfapiHostPath(), fs::copy_options::overwrite_existing);
  }
  DWORD StartEngine(uint16_t maxWrite = 12, std::optional<uint32_t> peerUser = std::nullopt,
                    const char* module = "KM310.DLL") {
    km::citrix::IcaEngineOptions options;
    options.module = module;
    options.maxWriteSize = maxWrite;
    options.peerUser = peerUser;
    m_engine = std::make_unique<km::citrix::IcaEngine>(options);
    return m_engine->Start();
  }
  // The exit code of the client service thread once it has ended (within 10 seconds).
  std::optional<int32_t> ClientServiceEnd() {
    std::shared_ptr<CCitrixClient> client = SDKCitrixClient();
    if (!client || !client->GetThreadHandle()) return std::nullopt;
    if (WaitForSingleObject(client->GetThreadHandle(), 10000) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeThread(client->GetThreadHandle(), &code);
    return static_cast<int32_t>(code);
  }
  // The transcript as messages: each direction's length packet and chunks joined; false in
  // *chunked when a chunk is empty or larger than `chunk`.
  std::vector<LinkMessage> Messages(size_t chunk, bool* chunked) {
    std::vector<LinkMessage> messages;
    struct Side {
      bool collecting = false;
      uint32_t size = 0;
      Bytes bytes;
    } sides[2];
    *chunked = true;
    for (const km::citrix::IcaPacket& p : m_engine->Transcript()) {
      Side& s = sides[p.toClient ? 1 : 0];
      if (!s.collecting) {
        EXPECT_EQ(p.bytes.size(), 4u);
        s.size = p.bytes[0] | (p.bytes[1] << 8) | (p.bytes[2] << 16) | (static_cast<uint32_t>(p.bytes[3]) << 24);
        s.collecting = true;
        s.bytes.clear();
        continue;
      }
      if (p.bytes.empty() || p.bytes.size() > chunk) *chunked = false;
      s.bytes.insert(s.bytes.end(), p.bytes.begin(), p.bytes.end());
      if (s.bytes.size() >= s.size) {
        messages.push_back({p.toClient, s.bytes});
        s.collecting = false;
      }
    }
    return messages;
  }

  std::unique_ptr<km::citrix::IcaEngine> m_engine;
  HMODULE m_module = nullptr;
};

TEST_F(RemoteLinkTest, TheExchangeOpensTheLocalDriverForTheSessionAndKeepsItAcrossPasses) {
  ASSERT_EQ(StartEngine(12), 0u);  // chunks of 8 bytes
  const Bytes record = m_engine->ClientData();
  ASSERT_EQ(record.size(), 50u);
  EXPECT_EQ(record[48] | (record[49] << 8), 8);
  EXPECT_EQ(record[36], 1u << m_engine->Channel());

  {
    CSDKCitrixSocket session;
    ASSERT_EQ(session.Connect(), 0);
    EXPECT_EQ(session.Server().GetChunkSize(), 8u);
    EXPECT_EQ(session.DoClientHandshake("first", "second"), 0);
    ASSERT_TRUE(DriverJournal::Get().WaitFor(ZON_DRV_NETWORK_RESPOND));
    session.Close();
  }

  const std::vector<DriverMessage> expectedDriver = {
      {0x510, 0, ""},
      {ZON_TAG_SET_ASCII, SDK_LINK_CONNECTION_TAG, "Citrix"},
      {ZON_DRV_NETWORK_OPEN, 0, ""},
      {ZON_DRV_NETWORK_RESPOND, 0, ""},
  };
  EXPECT_EQ(DriverJournal::Get().Messages(), expectedDriver);

  const Bytes connection = Cat({Item(Text("first")), Item(Text("second"))});
  const std::vector<LinkMessage> expectedLink = {
      {true, Item(Text(SDK_LINK_CLIENT_GREETING))},
      {false, Item(Text(SDK_LINK_SERVER_GREETING))},
      {true, Cat({Item(Le32(24)), Item(Le32(24)), Item(Le32(0x00010002))})},
      {false, {4, 0, 0, 0, 0, 0, 0, 0}},
      {true, Cat({Item(Le32(static_cast<uint32_t>(connection.size()))), Item(Le32(2)),
                        Item(Le32(0))})},
      {true, connection},
      {false, Cat({Item(Le32(8)), Item(Le32(0)), Item(Le32(0))})},
      {false, {4, 0, 0, 0, 0, 0, 0, 0}},
  };
  bool chunked = false;
  EXPECT_EQ(Messages(8, &chunked), expectedLink);
  EXPECT_TRUE(chunked);

  // The session closes and comes again: a new handshake, the same local driver.
  {
    CSDKCitrixSocket session;
    ASSERT_EQ(session.Connect(), 0);
    EXPECT_EQ(session.DoClientHandshake("again", ""), 0);
    ASSERT_TRUE(DriverJournal::Get().WaitFor(ZON_DRV_NETWORK_RESPOND, 2));
    session.Close();
  }
  EXPECT_EQ(DriverJournal::Get().Count(0x510), 1u);
  EXPECT_EQ(DriverJournal::Get().Count(ZON_DRV_NETWORK_OPEN), 1u);
  EXPECT_EQ(m_engine->SessionsServed(), 2u);

  // The local driver goes with the client.
  m_engine->Stop();
  EXPECT_EQ(DriverJournal::Get().Count(0x530), 1u);
}

TEST_F(RemoteLinkTest, TheLocalDriversRefusalReachesTheSessionInEitherResultForm) {
  ASSERT_EQ(StartEngine(), 0u);
  CSDKCitrixSocket session;
  ASSERT_EQ(session.Connect(), 0);
  for (bool thrown : {true, false}) {
    DriverJournal::Get().openAnswer = ZON_ERR_DRIVERBUSY;  // -4539
    DriverJournal::Get().openThrows = thrown;               // the host result form, or the plain code
    EXPECT_EQ(ThrownCode([&] { session.DoClientHandshake("a", "b"); }), ZON_ERR_DRIVERBUSY) << thrown;
  }
  // Each refusal closed the instance it opened (the client answers first, then closes it); the
  // next pass opens a new one.
  EXPECT_TRUE(DriverJournal::Get().WaitFor(0x530, 2));
  DriverJournal::Get().openAnswer = 0;
  DriverJournal::Get().openThrows = false;
  EXPECT_EQ(session.DoClientHandshake("a", "b"), 0);
  ASSERT_TRUE(DriverJournal::Get().WaitFor(ZON_DRV_NETWORK_RESPOND));
  EXPECT_EQ(DriverJournal::Get().Count(0x510), 3u);
}

TEST_F(RemoteLinkTest, AWrongGreetingOrVersionEndsTheClientServiceWithItsCode) {
  struct Case {
    const char* name;
    bool greetWrongly;
    int32_t expected;
  };
  for (const Case& c : {Case{"greeting", true, ZON_ERR_HANDSHAKE}, Case{"version 0x00010003", false, SDK_LINK_ERR_PROTOCOL}}) {
    ASSERT_EQ(StartEngine(), 0u) << c.name;
    CSDKCitrixSocket session;
    ASSERT_EQ(session.Connect(), 0) << c.name;
    session.SendStringPacket(c.greetWrongly ? "HELLO FROM NOWHERE 1.0" : SDK_LINK_CLIENT_GREETING);
    CSocketPacketData answer;
    session.RecvPacket(&answer, 0, 10);
    if (c.greetWrongly) {
      EXPECT_TRUE(answer.m_Data.HoldsText(SDK_LINK_REFUSAL)) << c.name;
    } else {
      ASSERT_TRUE(answer.m_Data.HoldsText(SDK_LINK_SERVER_GREETING)) << c.name;
      CSocketPacketMainHeader mainHeader;
      mainHeader.m_Version.SetLong(0x00010003);
      session.SendPacket(&mainHeader);
      CSocketPacketResponse response;
      session.RecvPacket(&response, 0, 10);
      int32_t status = 0;
      ASSERT_TRUE(response.m_Status.GetLong(&status)) << c.name;
      EXPECT_EQ(status, SDK_LINK_ERR_PROTOCOL) << c.name;
    }
    EXPECT_EQ(ClientServiceEnd(), c.expected) << c.name;
    EXPECT_TRUE(DriverJournal::Get().Messages().empty()) << c.name;
    session.Close();
    m_engine->Stop();
  }
}

TEST_F(RemoteLinkTest, ClosingTheClientAndOpeningItAgainMakesANewClientObject) {
  ASSERT_EQ(StartEngine(), 0u);
  std::shared_ptr<CCitrixClient> first = SDKCitrixClient();
  ASSERT_NE(first, nullptr);
  m_engine->Stop();
  EXPECT_EQ(SDKCitrixClient(), nullptr);
  EXPECT_EQ(first->GetThreadHandle(), nullptr);  // its service thread was waited for
  first.reset();

  ASSERT_EQ(StartEngine(), 0u);
  std::shared_ptr<CCitrixClient> second = SDKCitrixClient();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->GetThreadHandle(), nullptr);
  CSDKCitrixSocket session;
  ASSERT_EQ(session.Connect(), 0);
  EXPECT_EQ(session.DoClientHandshake("a", "b"), 0);
}

TEST_F(RemoteLinkTest, TheSessionsReaderSkipsBadLengthsAndGivesUpWhenTheChannelGoes) {
  ASSERT_EQ(StartEngine(), 0u);
  CSDKCitrixSocket session;
  ASSERT_EQ(session.Connect(), 0);
  // Lengths of 0 and past the largest message are ignored; the next packet is a length again.
  m_engine->SendToSession(Le32(0));
  m_engine->SendToSession(Le32(0x10000001));
  m_engine->SendToSession(Le32(3));
  m_engine->SendToSession({7, 8, 9});
  Bytes got(3);
  ASSERT_EQ(session.Recv(got.data(), 3, 10), 3);
  EXPECT_EQ(got, (Bytes{7, 8, 9}));

  // The client goes: a read that waits without limit ends at once.
  m_engine->Stop();
  CSocketPacketData nothing;
  EXPECT_EQ(ThrownCode([&] { session.RecvPacket(&nothing, 0, 0); }), SDK_LINK_ERR_TRANSPORT);
  EXPECT_TRUE(session.Server().IsStopping());
}

TEST_F(RemoteLinkTest, APeerOfAnotherUserGetsNothingThrough) {
  ASSERT_EQ(StartEngine(12, km::citrix::IcaOwnUser() + 1), 0u);
  EXPECT_FALSE(IsCitrixSession());
  CSDKCitrixSocket session;
  EXPECT_EQ(ThrownCode([&] { session.Connect(); }), -1);
  // The engine counts a refusal after closing the connection, so the client may see the close
  // first: wait for the count (both connections, the session check's and Connect's).
  for (int i = 0; i < 500 && m_engine->RefusedPeers() < 2u; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(m_engine->RefusedPeers(), 2u);
  EXPECT_EQ(m_engine->SessionsServed(), 0u);
  m_engine->Stop();
  EXPECT_TRUE(m_engine->Transcript().empty());
  EXPECT_TRUE(DriverJournal::Get().Messages().empty());
}

TEST_F(RemoteLinkTest, ACitrixSessionNeedsTheServicesAndAClient) {
  std::filesystem::remove(WfapiHostPath());
  EXPECT_FALSE(IsCitrixSession());
  CSDKCitrixSocket unbound;
  EXPECT_EQ(ThrownCode([&] { unbound.Connect(); }), -1);
  InstallWfapi();
  EXPECT_FALSE(IsCitrixSession());  // no client engine
  ASSERT_EQ(StartEngine(), 0u);
  EXPECT_TRUE(IsCitrixSession());
}

// ---- A client driver whose module record the session cannot use ----

struct ShortRecordDriver {
  citrix::VdWriteHook hook{};
  uint16_t recordSize = 50;
  uint16_t chunk = 8;
};
ShortRecordDriver g_shortRecord;

int32_t ShortArrival(citrix::VdDriverRecord*, uint16_t, const uint8_t*, uint32_t) { return 0; }
int32_t ShortOpen(citrix::VdDriverRecord* d, citrix::VdOpenRecord*, uint16_t*) {
  citrix::VdOpenChannel channel{"KM310", 0};
  citrix::VdInformation query{citrix::kVdInfoOpenChannel, &channel, sizeof(channel)};
  if (int32_t r = d->pfnCallIn(d, citrix::kVdCallQueryInformation, &query, sizeof(query))) return r;
  g_shortRecord.hook = {};
  g_shortRecord.hook.wChannel = channel.wChannel;
  g_shortRecord.hook.pfnDataArrival = &ShortArrival;
  citrix::VdInformation set{citrix::kVdInfoWriteHook, &g_shortRecord.hook, sizeof(g_shortRecord.hook)};
  return d->pfnCallIn(d, citrix::kVdCallSetInformation, &set, sizeof(set));
}
int32_t ShortClose(citrix::VdDriverRecord*, void*, uint16_t*) { return 0; }
int32_t ShortPoll(citrix::VdDriverRecord*, void*, uint16_t*) { return citrix::kVdNoData; }
int32_t ShortInfo(citrix::VdDriverRecord*, citrix::VdInfoRecord* info, uint16_t*) {
  if (info->wSize < g_shortRecord.recordSize) {
    info->wSize = g_shortRecord.recordSize;
    return citrix::kVdBufferTooSmall;
  }
  auto* bytes = static_cast<uint8_t*>(info->pBuffer);
  if (g_shortRecord.recordSize >= 50) {
    bytes[48] = static_cast<uint8_t>(g_shortRecord.chunk);
    bytes[49] = static_cast<uint8_t>(g_shortRecord.chunk >> 8);
  }
  info->wSize = g_shortRecord.recordSize;
  return 0;
}
KM_EXPORT_TABLE(ShortRecordExports, nullptr, nullptr, km::platform::Export(citrix::kVdOpen, &ShortOpen),
                km::platform::Export(citrix::kVdClose, &ShortClose), km::platform::Export(citrix::kVdInfo, &ShortInfo),
                km::platform::Export(citrix::kVdPoll, &ShortPoll))

TEST_F(RemoteLinkTest, TheSessionRefusesClientDataWithoutAUsableChunkSize) {
  HMODULE module = km::platform::RegisterModule("SHORTVD.DLL", ShortRecordExports());
  struct Case {
    const char* name;
    uint16_t recordSize;
    uint16_t chunk;
    int32_t expected;
  };
  for (const Case& c : {Case{"49 bytes", 49, 8, -1}, Case{"chunk size 0", 50, 0, -1}, Case{"usable", 50, 8, 0}}) {
    g_shortRecord.recordSize = c.recordSize;
    g_shortRecord.chunk = c.chunk;
    ASSERT_EQ(StartEngine(12, std::nullopt, "SHORTVD.DLL"), 0u) << c.name;
    CSDKCitrixSocket session;
    EXPECT_EQ(ThrownCode([&] { session.Connect(); }), c.expected) << c.name;
    EXPECT_EQ(session.Server().IsConnected(), c.expected == 0) << c.name;
    session.Close();
    m_engine->Stop();
  }
  km::platform::UnregisterModule(module);
}

}  // namespace
