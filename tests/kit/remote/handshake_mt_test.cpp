// The packet socket and the two handshakes over an in-memory pair of transports: what each end
// sends, what it accepts, and how it reads items that do not fit their message.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <vector>

#include "LinkBytes.h"
#include "kit/remote/CSDKSocket.h"
#include "kit/remote/SDKRemoteCodes.h"

namespace {

using linktest::Bytes;
using linktest::Cat;
using linktest::Item;
using linktest::Le32;
using linktest::ThrownCode;

class LoopTransport : public CCitrixBase {
 public:
  // Nothing opens a channel here, so the connected state and chunk size are set by hand; the
  // object serves purely as a receive queue.
  LoopTransport() {
    m_wChunkSize = 4096;
    m_bConnected = true;
  }
};

// A socket whose sends land in its peer's receive queue, one message each.
class LoopSocket : public CSDKSocketBase {
 public:
  // Links both directions, so one call is enough. It must come before any Send, which uses the
  // peer pointer unchecked; neither socket owns the other.
  void Pair(LoopSocket& peer) {
    m_pPeer = &peer;
    peer.m_pPeer = this;
  }
  int32_t Send(const void* pData, uint32_t dwSize) override {
    m_pPeer->m_In.GotData(pData, dwSize);
    return static_cast<int32_t>(dwSize);
  }
  // The timeout comes in seconds and the queue takes milliseconds: 5 becomes 5000. Zero or less
  // also waits 5 seconds, so a missing message can't hang a test.
  int32_t Recv(void* pBuffer, uint32_t dwSize, int32_t lTimeout) override {
    return m_In.Recv(pBuffer, dwSize, lTimeout > 0 ? static_cast<uint32_t>(lTimeout) * 1000 : 5000);
  }
  uint32_t MessageLeft() override { return m_In.MessageLeft(); }
  // A raw message, as a peer of another mind might send it.
  void SendRaw(const Bytes& message) { Send(message.data(), static_cast<uint32_t>(message.size())); }

 private:
  LoopSocket* m_pPeer = nullptr;
  LoopTransport m_In;
};

// Both ends of the link in one process. The method names run crosswise: session calls
// DoClientHandshake, and client, the remote side, answers with DoServerHandshake.
class LinkHandshakeTest : public ::testing::Test {
 protected:
  void SetUp() override { session.Pair(client); }
  // Runs the client's handshake on a thread of its own: its result, or the code it threw.
  std::future<int32_t> ClientSide() {
    // ThrownCode turns a thrown code into the future's value, 0 meaning success. The thread uses
    // the fixture's client socket, so the test must collect the result before it reads from that
    // socket itself.
    return std::async(std::launch::async, [this] { return ThrownCode([this] { client.DoServerHandshake(); }); });
  }
  LoopSocket session;
  LoopSocket client;
};

TEST_F(LinkHandshakeTest, BothEndsAgreeAndTheConnectionFollowsWithItsHeader) {
  std::future<int32_t> server = std::async(std::launch::async, [this] {
    return ThrownCode([this] {
      client.DoServerHandshake();
      CSocketPacketConnection connection;
      client.RecvPacketWithHeader(&connection, 5);
      // The 1 is caught by ThrownCode as a code and makes the server result below differ from 0,
      // so a wrong text fails the test from the other thread.
      if (!connection.m_First.HoldsText("first") || !connection.m_Second.HoldsText("second")) throw 1;
      // The session's call is still waiting for an answer to its Connection; the status 0 lets it
      // finish.
      CSocketPacketResponse opened(0);
      client.SendPacketWithHeader(&opened, 0, 0);
    });
  });
  EXPECT_EQ(session.DoClientHandshake("first", "second"), 0);
  EXPECT_EQ(server.get(), 0);
}

TEST_F(LinkHandshakeTest, AWrongGreetingIsRefusedAndFailsBothEnds) {
  // The client is greeted wrongly: it answers with the refusal text.
  std::future<int32_t> server = ClientSide();
  session.SendStringPacket("HELLO FROM NOWHERE 1.0");
  CSocketPacketData answer;
  session.RecvPacket(&answer, 0, 5);
  EXPECT_TRUE(answer.m_Data.HoldsText(SDK_LINK_REFUSAL));
  EXPECT_EQ(server.get(), ZON_ERR_HANDSHAKE);

  // The session is refused: it fails without going on.
  std::future<int32_t> refusing = std::async(std::launch::async, [this] {
    // The client's part is played by hand here: it takes the greeting and answers with the
    // refusal, whatever the greeting was.
    CSocketPacketData greeting;
    client.RecvPacket(&greeting, 0, 5);
    return client.SendStringPacket(SDK_LINK_REFUSAL);
  });
  EXPECT_EQ(ThrownCode([this] { session.DoClientHandshake("a", "b"); }), ZON_ERR_HANDSHAKE);
  EXPECT_GT(refusing.get(), 0);
}

TEST_F(LinkHandshakeTest, TheMainHeadersVersionAndHeaderSizeAreCheckedItsOwnSizeIsNot) {
  struct Case {
    const char* name;
    Bytes mainHeader;
    int32_t expected;
  };
  const Case cases[] = {
      {"as specified", Cat({Item(Le32(24)), Item(Le32(24)), Item(Le32(0x00010002))}), 0},
      {"own size wrong", Cat({Item(Le32(99)), Item(Le32(24)), Item(Le32(0x00010002))}), 0},
      {"own size of 2 bytes", Cat({Item({1, 2}), Item(Le32(24)), Item(Le32(0x00010002))}), 0},
      {"version 0x00010003", Cat({Item(Le32(24)), Item(Le32(24)), Item(Le32(0x00010003))}),
       SDK_LINK_ERR_PROTOCOL},
      {"header size 25", Cat({Item(Le32(24)), Item(Le32(25)), Item(Le32(0x00010002))}),
       SDK_LINK_ERR_PROTOCOL},
      {"version of 2 bytes", Cat({Item(Le32(24)), Item(Le32(24)), Item({2, 0})}),
       SDK_LINK_ERR_PROTOCOL},
  };
  // The rounds share one socket pair, so each must read the status and join the thread before the
  // next begins.
  for (const Case& c : cases) {
    std::future<int32_t> server = ClientSide();
    session.SendStringPacket(SDK_LINK_CLIENT_GREETING);
    CSocketPacketData answer;
    session.RecvPacket(&answer, 0, 5);
    ASSERT_TRUE(answer.m_Data.HoldsText(SDK_LINK_SERVER_GREETING)) << c.name;
    // The three items are the header's own size, the packet header size and the version, in that
    // order.
    session.SendRaw(c.mainHeader);
    CSocketPacketResponse response;
    session.RecvPacket(&response, 0, 5);
    // Starts at a value that is not expected in any case, so it can't pass for an answer.
    int32_t status = 1;
    ASSERT_TRUE(response.m_Status.GetLong(&status)) << c.name;
    EXPECT_EQ(status, c.expected) << c.name;
    EXPECT_EQ(server.get(), c.expected) << c.name;
  }
}

TEST_F(LinkHandshakeTest, TheSessionThrowsTheStatusItIsAnsweredAndRefusesAStatusOfAnotherSize) {
  struct Case {
    const char* name;
    Bytes afterMainHeader;  // the client's answer to the MainHeader
    int32_t expected;
  };
  const Case cases[] = {
      {"version refused", Item(Le32(static_cast<uint32_t>(SDK_LINK_ERR_PROTOCOL))), SDK_LINK_ERR_PROTOCOL},
      {"any status", Item(Le32(static_cast<uint32_t>(-4539))), -4539},
      {"a status of 3 bytes", Item({0, 0, 0}), SDK_LINK_ERR_PROTOCOL},
  };
  for (const Case& c : cases) {
    // Plays the remote side step by step up to the MainHeader and then sends the case's bytes raw,
    // since a normal response packet could not carry a status of 3 bytes.
    std::future<void> fake = std::async(std::launch::async, [&] {
      CSocketPacketData greeting;
      client.RecvPacket(&greeting, 0, 5);
      client.SendStringPacket(SDK_LINK_SERVER_GREETING);
      CSocketPacketMainHeader mainHeader;
      client.RecvPacket(&mainHeader, 0, 5);
      client.SendRaw(c.afterMainHeader);
    });
    EXPECT_EQ(ThrownCode([this] { session.DoClientHandshake("a", "b"); }), c.expected) << c.name;
    // Joins before the next round, as the thread holds a reference to this round's case, and
    // passes on anything thrown in it.
    fake.get();
  }
}

TEST_F(LinkHandshakeTest, AnItemIsReadOnlyWhereItsMessageHoldsIt) {
  struct Case {
    const char* name;
    Bytes message;
    int32_t thrown;
    Bytes first;   // the Connection's items as received
    Bytes second;
  };
  const Case cases[] = {
      {"as sent", Cat({Item({'a', 0}), Item({'b', 0})}), 0, {'a', 0}, {'b', 0}},
      {"a length past the largest message: an empty text, the announced bytes are the next item",
       Cat({Le32(0x10000001), Item({'x', 'y', 0})}), 0, {0}, {'x', 'y', 0}},
      {"a length past its message: an empty text and the rest of the message dropped",
       Cat({Item({'a', 0}), Le32(0x0FFFFFFF), Bytes{1, 2, 3}}), 0, {'a', 0}, {0}},
      {"a message that ends before the packet's items", Item({'a', 0}), SDK_LINK_ERR_TRANSPORT, {}, {}},
      {"a second length cut short", Cat({Item({'a', 0}), Bytes{1, 0}}), SDK_LINK_ERR_TRANSPORT, {}, {}},
  };
  // In the second case the oversized length takes no bytes with it, so reading goes on right
  // behind it and finds length 3 with x, y, 0. In the third, the length itself is allowed but its
  // message has just 3 bytes left, which are discarded. An empty text is one zero byte in both.
  for (const Case& c : cases) {
    client.SendRaw(c.message);
    client.SendRaw(Item({'n', 'e', 'x', 't', 0}));
    CSocketPacketConnection connection;
    EXPECT_EQ(ThrownCode([&] { session.RecvPacket(&connection, 0, 5); }), c.thrown) << c.name;
    if (!c.thrown) {
      EXPECT_EQ(Bytes(connection.m_First.GetData(), connection.m_First.GetData() + connection.m_First.GetSize()),
                c.first) << c.name;
      EXPECT_EQ(Bytes(connection.m_Second.GetData(), connection.m_Second.GetData() + connection.m_Second.GetSize()),
                c.second) << c.name;
    }
    // The next message is left whole for the next packet.
    CSocketPacketData next;
    session.RecvPacket(&next, 0, 5);
    EXPECT_TRUE(next.m_Data.HoldsText("next")) << c.name;
  }
}

TEST_F(LinkHandshakeTest, APacketAfterItsHeaderIsHeldToTheSizeTheHeaderAnnounced) {
  // A first text of 16 runs of 65535 bytes, coded in 66 bytes, and a second one of one zero byte.
  Bytes bomb{1, 'a'};
  // Each group of 4 bytes stands for 65,535, so 66 bytes grow to 1,048,560. The whole coded
  // message is 76 bytes, which is what its header announces.
  for (int i = 0; i < 16; ++i) bomb.insert(bomb.end(), {'a', 0, 0xFF, 0xFF});
  const Bytes coded = Cat({Item(bomb), Item({0, 0})});
  const Bytes plain = Cat({Item({'a', 0}), Item({'b', 0})});
  const Bytes small = Cat({Item({0, 'a', 0}), Item({0, 'b', 0})});  // coded, without run bytes
  struct Case {
    const char* name;
    uint32_t announced;
    int32_t encoding;
    Bytes packet;
    int32_t thrown;
  };
  // The plain packet has 12 bytes and the small coded one 14. A header of 8 or 100 therefore
  // disagrees with the 12 that arrive, while the 76-byte packet matches its header and fails on
  // decoding.
  const Case cases[] = {
      {"plain, as announced", static_cast<uint32_t>(plain.size()), 0, plain, 0},
      {"coded, as announced", static_cast<uint32_t>(small.size()), 1, small, 0},
      {"coded to decode past the announced size", static_cast<uint32_t>(coded.size()), 1, coded,
       SDK_LINK_ERR_TRANSPORT},
      {"longer than announced", 8, 0, plain, SDK_LINK_ERR_PROTOCOL},
      {"shorter than announced", 100, 0, plain, SDK_LINK_ERR_PROTOCOL},
      {"the coded bytes announced as a whole message", SDK_LINK_MAX_MESSAGE, 1, coded, SDK_LINK_ERR_PROTOCOL},
  };
  for (const Case& c : cases) {
    session.SendRaw(Cat({Item(Le32(c.announced)), Item(Le32(2)), Item(Le32(static_cast<uint32_t>(c.encoding)))}));
    session.SendRaw(c.packet);
    session.SendRaw(Item({'n', 'e', 'x', 't', 0}));
    CSocketPacketConnection connection;
    EXPECT_EQ(ThrownCode([&] { client.RecvPacketWithHeader(&connection, 5); }), c.thrown) << c.name;
    if (!c.thrown) {
      EXPECT_TRUE(connection.m_First.HoldsText("a")) << c.name;
      EXPECT_TRUE(connection.m_Second.HoldsText("b")) << c.name;
    }
    // Nothing of the refused packet is left to be read as the next one.
    CSocketPacketData next;
    client.RecvPacket(&next, 0, 5);
    EXPECT_TRUE(next.m_Data.HoldsText("next")) << c.name;
  }
}

TEST_F(LinkHandshakeTest, AnEncodedPacketIsAnnouncedByItsHeaderAndDecodedOnReceipt) {
  // Every 97th byte is changed, which leaves runs of 96 equal bytes: long enough to shrink well,
  // with breaks that the decoder has to put back in place.
  Bytes page(5000, 0xFF);
  for (size_t i = 0; i < page.size(); i += 97) page[i] = static_cast<uint8_t>(i);
  ASSERT_GT(session.SendBuffer(page.data(), static_cast<uint32_t>(page.size()), 7, 1), 0);
  CSocketPacketHeader header;
  client.RecvPacket(&header, 0, 5);
  int32_t bodySize = 0;
  int32_t kind = 0;
  int32_t encoding = 0;
  ASSERT_TRUE(header.m_BodySize.GetLong(&bodySize) && header.m_Kind.GetLong(&kind) &&
              header.m_Encoding.GetLong(&encoding));
  EXPECT_EQ(kind, 7);
  EXPECT_EQ(encoding, 1);
  EXPECT_LT(bodySize, 1000);  // the coded form
  // The body is already queued, but as a message of its own; the header's message has been read to
  // its end.
  EXPECT_EQ(client.MessageLeft(), 0u);
  CSocketPacketData data;
  // Without RecvPacketWithHeader the caller has to hand on the encoding it found in the header, or
  // the coded bytes would be taken as the data.
  client.RecvPacket(&data, encoding, 5);
  ASSERT_EQ(data.m_Data.GetSize(), page.size());
  EXPECT_EQ(Bytes(data.m_Data.GetData(), data.m_Data.GetData() + page.size()), page);

  // The same through the header reader.
  CSocketPacketData plain;
  plain.m_Data.SetString("plain");
  session.SendPacketWithHeader(&plain, 3, 0);
  CSocketPacketData received;
  client.RecvPacketWithHeader(&received, 5);
  EXPECT_TRUE(received.m_Data.HoldsText("plain"));
}

}  // namespace
