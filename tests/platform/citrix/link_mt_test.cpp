// The session's services against the client engine: the client's name, the driver's channel,
// packets both ways, time-outs, a closed channel, and what the engine refuses.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CitrixFixture.h"
#include "citrix/IcaEngine.h"
#include "citrix/IcaLink.h"
#include "platform/errors.h"

namespace {

using citrixtest::CitrixTest;
using citrixtest::g_echo;
using km::citrix::IcaEngine;
using km::citrix::IcaEngineOptions;
using Bytes = std::vector<uint8_t>;

IcaEngineOptions EchoEngine(const char* module = "ECHOVD.DLL") {
  IcaEngineOptions options;
  options.module = module;
  options.maxWriteSize = 1000;
  return options;
}

class CitrixLinkTest : public CitrixTest {
 protected:
  // Reads one packet within a second; empty with the error in *error on failure.
  Bytes ReadPacket(HANDLE channel, DWORD* error = nullptr, ULONG size = 2000, ULONG timeoutMs = 5000) {
    std::vector<char> buffer(size);
    ULONG got = 0;
    if (!read(channel, timeoutMs, buffer.data(), size, &got)) {
      if (error) *error = GetLastError();
      return {};
    }
    return Bytes(buffer.begin(), buffer.begin() + got);
  }
  bool WritePacket(HANDLE channel, const std::string& text) {
    ULONG written = 0;
    return write(channel, const_cast<char*>(text.data()), static_cast<ULONG>(text.size()), &written) &&
           written == text.size();
  }
};

TEST_F(CitrixLinkTest, WithoutAnEngineTheSessionHasNoClientAndNoChannel) {
  DWORD error = 0;
  EXPECT_EQ(ClientName(&error), "");
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Open("ECHO"), nullptr);
  LPSTR text = nullptr;
  DWORD bytes = 0;
  EXPECT_FALSE(query(nullptr, 3, citrix::kSessionClientName, &text, &bytes));  // another session
}

TEST_F(CitrixLinkTest, TheEngineNamesItsClientAndCarriesTheDriversChannelBothWays) {
  IcaEngine engine(EchoEngine());
  ASSERT_EQ(engine.Start(), 0u);
  EXPECT_EQ(ClientName(), "KM310-CLIENT");

  HANDLE channel = Open("ECHO");
  ASSERT_NE(channel, nullptr);
  void* data = nullptr;
  DWORD bytes = 0;
  ASSERT_TRUE(channelQuery(channel, citrix::kVirtualClientData, &data, &bytes));
  const Bytes record(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + bytes);
  freeMemory(data);
  ASSERT_EQ(record.size(), 50u);
  EXPECT_EQ(record, engine.ClientData());
  EXPECT_EQ(record[0], 50);
  EXPECT_EQ(record[2], 0xEE);  // left as the engine supplied it
  EXPECT_EQ(record[48] | (record[49] << 8), 996);

  ASSERT_TRUE(WritePacket(channel, "hello"));
  EXPECT_EQ(ReadPacket(channel), Bytes({'h', 'e', 'l', 'l', 'o'}));
  // A packet larger than the reader's buffer is refused and dropped.
  ASSERT_TRUE(WritePacket(channel, "longer"));
  DWORD error = 0;
  EXPECT_EQ(ReadPacket(channel, &error, 3), Bytes());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_TRUE(WritePacket(channel, ""));
  EXPECT_EQ(ReadPacket(channel, &error), Bytes());

  // One session holds the channel; another name is no channel at all.
  EXPECT_EQ(Open("ECHO"), nullptr);
  EXPECT_EQ(Open("OTHER"), nullptr);

  EXPECT_TRUE(close(channel));
  EXPECT_FALSE(close(channel));
  ULONG written = 0;
  EXPECT_FALSE(write(channel, const_cast<char*>("x"), 1, &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // The channel opens again for the next session.
  HANDLE again = nullptr;
  for (int i = 0; i < 100 && !again; ++i) {  // the engine notices the close at its next turn
    again = Open("ECHO");
    if (!again) usleep(10000);
  }
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(WritePacket(again, "again"));
  EXPECT_EQ(ReadPacket(again), Bytes({'a', 'g', 'a', 'i', 'n'}));
  EXPECT_TRUE(close(again));
  EXPECT_EQ(engine.SessionsServed(), 2u);

  const std::vector<km::citrix::IcaPacket> transcript = engine.Transcript();
  ASSERT_GE(transcript.size(), 2u);
  EXPECT_TRUE(transcript[0].toClient);
  EXPECT_EQ(transcript[0].bytes, Bytes({'h', 'e', 'l', 'l', 'o'}));
  EXPECT_FALSE(transcript[1].toClient);
  EXPECT_EQ(transcript[1].bytes, Bytes({'h', 'e', 'l', 'l', 'o'}));
  engine.Stop();
  EXPECT_EQ(g_echo.opens, 1);
  EXPECT_EQ(g_echo.closes, 1);
  // The driver heard of the first session's end before the next session's first packet.
  const std::vector<std::string>& events = g_echo.events;
  const auto secondFirst = std::find(events.begin(), events.end(), "packet again");
  ASSERT_NE(secondFirst, events.end());
  EXPECT_EQ(std::count(events.begin(), secondFirst, "closed"), 1);
  EXPECT_EQ(std::count(events.begin(), secondFirst, "packet hello"), 1);
}

TEST_F(CitrixLinkTest, AReadWaitsNoLongerThanItsTimeOutAndSeesTheEngineGo) {
  IcaEngine engine(EchoEngine());
  ASSERT_EQ(engine.Start(), 0u);
  HANDLE channel = Open("ECHO");
  ASSERT_NE(channel, nullptr);
  DWORD error = 0;
  EXPECT_EQ(ReadPacket(channel, &error, 100, 50), Bytes());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_TIMEOUT));

  // A packet the engine sends of its own.
  engine.SendToSession({1, 2, 3});
  EXPECT_EQ(ReadPacket(channel), Bytes({1, 2, 3}));

  engine.Stop();
  EXPECT_EQ(ReadPacket(channel, &error, 100, 5000), Bytes());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_BROKEN_PIPE));
  EXPECT_FALSE(WritePacket(channel, "gone"));
  EXPECT_TRUE(close(channel));
}

TEST_F(CitrixLinkTest, AnEngineServesOnlyItsOwnUsersConnections) {
  IcaEngineOptions options = EchoEngine();
  options.peerUser = km::citrix::IcaOwnUser() + 1;
  IcaEngine engine(options);
  ASSERT_EQ(engine.Start(), 0u);
  EXPECT_EQ(ClientName(), "");
  EXPECT_EQ(Open("ECHO"), nullptr);
  EXPECT_EQ(engine.RefusedPeers(), 2u);
  EXPECT_EQ(engine.SessionsServed(), 0u);
  engine.Stop();
  EXPECT_TRUE(engine.Transcript().empty());
}

TEST_F(CitrixLinkTest, TheEngineNeedsItsDriversEntriesAndItsRootToItself) {
  EXPECT_EQ(IcaEngine(EchoEngine("NOSUCHVD.DLL")).Start(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(IcaEngine(EchoEngine("NOPOLLVD.DLL")).Start(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  g_echo.openAnswer = citrix::kVdBadArgument;
  {
    IcaEngine refused(EchoEngine());
    EXPECT_EQ(refused.Start(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    EXPECT_EQ(refused.DriverResult(), citrix::kVdBadArgument);
  }
  EXPECT_EQ(g_echo.closes, g_echo.opens);  // a refused open is closed all the same
  g_echo.openAnswer = 0;

  IcaEngine first(EchoEngine());
  ASSERT_EQ(first.Start(), 0u);
  EXPECT_EQ(IcaEngine(EchoEngine()).Start(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  first.Stop();

  // A socket left by an engine that is gone is replaced.
  const int stale = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, km::citrix::IcaLinkSocket().c_str());
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(stale);
  IcaEngine next(EchoEngine());
  EXPECT_EQ(next.Start(), 0u);
  EXPECT_EQ(ClientName(), "KM310-CLIENT");
}

}  // namespace
