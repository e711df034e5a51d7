// The whole link in one process: the session's socket over "WFAPI.DLL", the client engine that
// loads this module as its virtual driver, and the local driver the client opens through the
// kit runtime on ZonMain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LinkBytes.h"
#include "../support/TraceCapture.h"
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
  // The transcript as messages: each direction's length packet and chunks joined; false in
  // *chunked when a chunk is empty or larger than `chunk`.
  // The transcript's messages once it holds `count` of them (the client's last answers may still
  // be on their way when the driver has seen its request), or as they are after 10 seconds.
  std::vector<LinkMessage> MessagesOnceThere(size_t count, size_t chunk, bool* chunked) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<LinkMessage> messages = Messages(chunk, chunked);
    while (messages.size() < count && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      messages = Messages(chunk, chunked);
    }
    return messages;
  }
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
    kittest::TraceCaptureC trace;
    CSDKCitrixSocket session;
    ASSERT_EQ(session.Connect(), 0);
    EXPECT_EQ(session.Server().GetChunkSize(), 8u);
    EXPECT_EQ(session.DoClientHandshake("first", "second"), 0);
    ASSERT_TRUE(DriverJournal::Get().WaitFor(ZON_DRV_NETWORK_RESPOND));
    session.Close();
    // The client's numbered steps up to the connection packet, and the session's disconnection
    // step by step.
    std::vector<std::string> client, server;
    const std::pair<std::string, std::vector<std::string>*> steps[] = {
        {"CCitrixClient::CitrixClientThread ", &client}, {"CCitrixServer::Disconnect ", &server}};
    for (const std::string& line : trace.Take()) {
      for (const auto& [prefix, numbers] : steps) {
        if (line.rfind(prefix, 0) == 0 && line.size() == prefix.size() + 1 &&
            std::isdigit(static_cast<unsigned char>(line.back())))
          numbers->push_back(line.substr(prefix.size()));
      }
    }
    const std::vector<std::string> handshake{"2", "3", "4"};  // the thread waited at its step 1 before
    EXPECT_NE(std::search(client.begin(), client.end(), handshake.begin(), handshake.end()), client.end())
        << ::testing::PrintToString(client);
    EXPECT_EQ(server, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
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
  EXPECT_EQ(MessagesOnceThere(expectedLink.size(), 8, &chunked), expectedLink);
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

// ---- Sessions that misbehave, one after another on one engine ----

// A raw message, as a session of another mind might send it.
void SendRawMessage(CSDKCitrixSocket& session, const Bytes& message) {
  session.Send(message.data(), static_cast<uint32_t>(message.size()));
}

// The greeting and its answer; then, with `mainHeader`, the MainHeader and its Response {0}.
void GreetClient(CSDKCitrixSocket& session, bool mainHeader) {
  session.SendStringPacket(SDK_LINK_CLIENT_GREETING);
  CSocketPacketData answer;
  session.RecvPacket(&answer, 0, 10);
  ASSERT_TRUE(answer.m_Data.HoldsText(SDK_LINK_SERVER_GREETING));
  if (!mainHeader) return;
  CSocketPacketMainHeader header;
  session.SendPacket(&header);
  CSocketPacketResponse response;
  session.RecvPacket(&response, 0, 10);
  int32_t status = 1;
  ASSERT_TRUE(response.m_Status.GetLong(&status));
  ASSERT_EQ(status, 0);
}

// A run-length coded Connection of 76 bytes whose first text would decode to 1 MiB.
Bytes ConnectionBomb() {
  Bytes first{1, 'a'};
  for (int i = 0; i < 16; ++i) first.insert(first.end(), {'a', 0, 0xFF, 0xFF});
  return Cat({Item(first), Item({0, 0})});
}

// What the session waits for after it misbehaved.
enum class SessionAnswer { None, Refusal, Response, ResponseWithHeader };

struct BadSession {
  const char* name;
  std::function<void(CSDKCitrixSocket&)> act;
  SessionAnswer answer;
  int32_t status;  // the answer's, for a Response
};

// The client answers each, then serves the next session on the same engine: a session that goes
// in the middle of anything leaves nothing behind for the next (not a message half reassembled,
// not a queued answer), and its service ends only with the client.
TEST_F(RemoteLinkTest, ABadOrBrokenOffSessionIsAnsweredAndTheNextSessionIsServed) {
  ASSERT_EQ(StartEngine(12), 0u);  // chunks of 8 bytes
  const Bytes header = Cat({Item(Le32(76)), Item(Le32(2)), Item(Le32(1))});
  const BadSession cases[] = {
      {"a wrong greeting", [](CSDKCitrixSocket& s) { s.SendStringPacket("HELLO FROM NOWHERE 1.0"); },
       SessionAnswer::Refusal, 0},
      {"a greeting that is no packet", [](CSDKCitrixSocket& s) { SendRawMessage(s, {1, 2}); },
       SessionAnswer::Refusal, 0},
      {"version 0x00010003",
       [](CSDKCitrixSocket& s) {
         GreetClient(s, false);
         CSocketPacketMainHeader mainHeader;
         mainHeader.m_Version.SetLong(0x00010003);
         s.SendPacket(&mainHeader);
       },
       SessionAnswer::Response, SDK_LINK_ERR_PROTOCOL},
      {"a MainHeader cut short",
       [](CSDKCitrixSocket& s) {
         GreetClient(s, false);
         SendRawMessage(s, Cat({Item(Le32(24)), Item(Le32(24))}));
       },
       SessionAnswer::Response, SDK_LINK_ERR_TRANSPORT},
      {"a Header cut short",
       [](CSDKCitrixSocket& s) {
         GreetClient(s, true);
         SendRawMessage(s, Cat({Item(Le32(20)), Item(Le32(2))}));
       },
       SessionAnswer::ResponseWithHeader, SDK_LINK_ERR_TRANSPORT},
      {"a Connection longer than its Header announced",
       [](CSDKCitrixSocket& s) {
         GreetClient(s, true);
         SendRawMessage(s, Cat({Item(Le32(8)), Item(Le32(2)), Item(Le32(0))}));
         SendRawMessage(s, Cat({Item(Text("first")), Item(Text("second"))}));
       },
       SessionAnswer::ResponseWithHeader, SDK_LINK_ERR_PROTOCOL},
      {"a Connection coded to decode past what its Header announced",
       [&header](CSDKCitrixSocket& s) {
         GreetClient(s, true);
         SendRawMessage(s, header);
         SendRawMessage(s, ConnectionBomb());
       },
       SessionAnswer::ResponseWithHeader, SDK_LINK_ERR_TRANSPORT},
      {"a session that leaves after its greeting", [](CSDKCitrixSocket& s) { GreetClient(s, false); },
       SessionAnswer::None, 0},
      {"a session that leaves before its MainHeader is whole",
       [](CSDKCitrixSocket& s) {
         GreetClient(s, false);
         const Bytes length = Le32(36);
         const Bytes part{4, 0, 0, 0, 24, 0, 0, 0};
         ASSERT_EQ(s.Server().SendFixedSize(length.data(), 4), 4);
         ASSERT_EQ(s.Server().SendFixedSize(part.data(), 8), 8);
       },
       SessionAnswer::None, 0},
      {"a session that leaves in the middle of its greeting",
       [](CSDKCitrixSocket& s) {
         const Bytes length = Le32(27);
         const Bytes part{23, 0, 0, 0, 'T', 'A', 'R', 'V'};
         ASSERT_EQ(s.Server().SendFixedSize(length.data(), 4), 4);
         ASSERT_EQ(s.Server().SendFixedSize(part.data(), 8), 8);
       },
       SessionAnswer::None, 0},
  };

  // A session of its own, once the engine has let the last one go.
  auto connect = [](CSDKCitrixSocket& session) {
    for (int i = 0; i < 200; ++i) {
      if (ThrownCode([&] { session.Connect(); }) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  size_t served = 0;
  for (const BadSession& c : cases) {
    {
      CSDKCitrixSocket bad;
      ASSERT_TRUE(connect(bad)) << c.name;
      c.act(bad);
      CSocketPacketData refusal;
      CSocketPacketResponse response;
      int32_t status = 1;
      switch (c.answer) {
        case SessionAnswer::None:
          break;
        case SessionAnswer::Refusal:
          EXPECT_EQ(ThrownCode([&] { bad.RecvPacket(&refusal, 0, 10); }), 0) << c.name;
          EXPECT_TRUE(refusal.m_Data.HoldsText(SDK_LINK_REFUSAL)) << c.name;
          break;
        case SessionAnswer::Response:
        case SessionAnswer::ResponseWithHeader:
          EXPECT_EQ(ThrownCode([&] {
                      if (c.answer == SessionAnswer::Response) {
                        bad.RecvPacket(&response, 0, 10);
                      } else {
                        bad.RecvPacketWithHeader(&response, 10);
                      }
                    }),
                    0)
              << c.name;
          EXPECT_TRUE(response.m_Status.GetLong(&status)) << c.name;
          EXPECT_EQ(status, c.status) << c.name;
          break;
      }
      bad.Close();
    }
    CSDKCitrixSocket next;
    ASSERT_TRUE(connect(next)) << c.name;
    EXPECT_EQ(ThrownCode([&] { next.DoClientHandshake("first", "second"); }), 0) << c.name;
    ASSERT_TRUE(DriverJournal::Get().WaitFor(ZON_DRV_NETWORK_RESPOND, ++served)) << c.name;
    next.Close();
  }
  std::shared_ptr<CCitrixClient> client = SDKCitrixClient();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(WaitForSingleObject(client->GetThreadHandle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(DriverJournal::Get().Count(ZON_DRV_NETWORK_OPEN), 1u);  // opened once, kept for every session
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
