// The transport's queues and the client virtual driver's entries, without a channel: messages
// cut into chunks, reads inside a message, the unpacker, and what the engine is answered.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "LinkBytes.h"
#include "kit/remote/CCitrixClient.h"
#include "kit/remote/CDataUnpacker.h"
#include "kit/remote/SDKRemoteCodes.h"
#include "platform/sync.h"

namespace {

using linktest::Bytes;
using linktest::Le32;
using linktest::ThrownCode;

// A transport with its chunk size and connected flag set by the test, and its send queue read.
class QueueTransport : public CCitrixBase {
 public:
  // Sets the state directly, so sending and receiving can be tried without opening a channel.
  explicit QueueTransport(uint16_t chunk, bool connected = true) {
    m_wChunkSize = chunk;
    m_bConnected = connected;
  }
  // Copies the bytes of each node from head to tail, the order in which they were queued, and
  // leaves the queue as it is.
  std::vector<Bytes> SendQueue() {
    std::vector<Bytes> nodes;
    for (CBufferNode* n = m_pSendHead; n; n = n->m_pNext) nodes.push_back(n->m_Data);
    return nodes;
  }
  // A wait of zero only looks at the event and returns at once.
  bool RecvReady() { return WaitForSingleObject(m_hRecvReady, 0) == WAIT_OBJECT_0; }
};

TEST(LinkTransportTest, AMessageIsQueuedAsItsLengthThenChunks) {
  struct Case {
    uint32_t size;
    uint16_t chunk;
    std::vector<size_t> chunks;
  };
  // A size that divides evenly gets no empty chunk at the end, and an empty message is its length
  // node alone.
  for (const Case& c : {Case{10, 4, {4, 4, 2}}, Case{8, 4, {4, 4}}, Case{3, 4, {3}}, Case{0, 4, {}}}) {
    QueueTransport t(c.chunk);
    Bytes data(c.size);
    // Counting from 1 keeps the data different from the zeros a fresh buffer holds, so a byte that
    // was not copied shows.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(t.Send(data.data(), c.size), static_cast<int32_t>(c.size));
    const std::vector<Bytes> nodes = t.SendQueue();
    ASSERT_EQ(nodes.size(), 1 + c.chunks.size()) << c.size;
    // The sizes are all below 256, so only the lowest byte of the little-endian length is set.
    EXPECT_EQ(nodes[0], (Bytes{static_cast<uint8_t>(c.size), 0, 0, 0}));
    Bytes joined;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      EXPECT_EQ(nodes[1 + i].size(), c.chunks[i]) << c.size;
      joined.insert(joined.end(), nodes[1 + i].begin(), nodes[1 + i].end());
    }
    EXPECT_EQ(joined, data);
  }
}

TEST(LinkTransportTest, SendRefusesWithoutAConnectionAChunkSizeOrRoomOnTheLink) {
  const uint8_t byte = 1;
  QueueTransport unconnected(4, false);
  EXPECT_EQ(ThrownCode([&] { unconnected.Send(&byte, 1); }), SDK_LINK_ERR_TRANSPORT);
  QueueTransport noChunk(0);
  EXPECT_EQ(ThrownCode([&] { noChunk.Send(&byte, 1); }), SDK_LINK_ERR_TRANSPORT);
  // Refused before a byte is read: the size alone decides.
  QueueTransport t(4);
  EXPECT_EQ(ThrownCode([&] { t.Send(&byte, SDK_LINK_MAX_MESSAGE + 1); }), SDK_LINK_ERR_TRANSPORT);
  // A refused message leaves no trace in the queue, not even its length; a length without its
  // chunks would make the other side wait for bytes that never come.
  EXPECT_TRUE(t.SendQueue().empty());
  EXPECT_TRUE(noChunk.SendQueue().empty());
}

// One message may be read in several pieces, and MessageLeft tells how much of the head message
// remains. Once its last byte is taken and no other message waits, the ready event is down again.
TEST(LinkTransportTest, ReadsAreServedFromTheHeadMessageAndNeverRunPastIt) {
  QueueTransport t(4);
  const Bytes ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  t.GotData(ten.data(), 10);
  Bytes four(4);
  ASSERT_EQ(t.Recv(four.data(), 4), 4);
  EXPECT_EQ(four, (Bytes{0, 1, 2, 3}));
  EXPECT_EQ(t.MessageLeft(), 6u);
  Bytes six(6);
  ASSERT_EQ(t.Recv(six.data(), 6), 6);
  EXPECT_EQ(six, (Bytes{4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(t.MessageLeft(), 0u);
  EXPECT_FALSE(t.RecvReady());

  // A read longer than what is left drops the message.
  t.GotData(ten.data(), 10);
  // A second, shorter message stands behind the first. After four bytes are read, six are left, so
  // asking for seven fails and drops those six; the next read then begins at the second message
  // and gets 0, 1, 2.
  t.GotData(ten.data(), 3);
  ASSERT_EQ(t.Recv(four.data(), 4), 4);
  Bytes seven(7);
  EXPECT_EQ(ThrownCode([&] { t.Recv(seven.data(), 7); }), SDK_LINK_ERR_TRANSPORT);
  Bytes three(3);
  ASSERT_EQ(t.Recv(three.data(), 3), 3);
  EXPECT_EQ(three, (Bytes{0, 1, 2}));
}

TEST(LinkTransportTest, ARecvWaitsNoLongerThanItsTimeOutAndEndsWhenStopped) {
  QueueTransport t(4);
  uint8_t b[4];
  // A time-out and a stopped transport end with the same code, so a caller cannot tell them apart
  // by it.
  EXPECT_EQ(ThrownCode([&] { t.Recv(b, 4, 20); }), SDK_LINK_ERR_TRANSPORT);
  t.Disconnect();
  // No time-out is given here: the earlier Disconnect is what ends the wait.
  EXPECT_EQ(ThrownCode([&] { t.Recv(b, 4); }), SDK_LINK_ERR_TRANSPORT);
  // Queued messages are still served while stopping.
  t.GotData("abcd", 4);
  EXPECT_EQ(t.Recv(b, 4), 4);
  QueueTransport unconnected(4, false);
  EXPECT_EQ(ThrownCode([&] { unconnected.Recv(b, 4, 20); }), SDK_LINK_ERR_TRANSPORT);
}

// ---- The unpacker ----

TEST(LinkUnpackerTest, PacketsMakeAMessageAndMalformedOnesAreDropped) {
  struct Case {
    const char* name;
    std::vector<Bytes> packets;
    // AddData must answer true for that last packet alone, and only when this is set.
    bool complete;      // after the last packet
    Bytes message;      // then taken
    uint32_t collected;  // else held
  };
  // While nothing is being collected, a packet must be exactly four bytes and hold a usable
  // length. Later packets add to the message as long as they fit: with 5 of 8 bytes held, 4 more
  // would make 9 and are dropped, then 3 complete it. In the last case the second 5 would make 10,
  // so the unpacker stays at 5 and goes on waiting.
  const Case cases[] = {
      {"length then bytes", {Le32(5), {1, 2}, {3, 4, 5}}, true, {1, 2, 3, 4, 5}, 0},
      {"a first packet of 5 bytes is dropped", {{1, 2, 3, 4, 5}, Le32(2), {7, 8}}, true, {7, 8}, 0},
      {"lengths 0 and past the largest message are dropped", {Le32(0), Le32(SDK_LINK_MAX_MESSAGE + 1), Le32(1), {6}}, true,
       {6}, 0},
      {"an overflowing packet is dropped, the message kept", {Le32(8), {1, 2, 3, 4, 5}, {6, 7, 8, 9}, {6, 7, 8}}, true,
       {1, 2, 3, 4, 5, 6, 7, 8}, 0},
      {"8 bytes as 5 and 5 stay incomplete", {Le32(8), {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}}, false, {}, 5},
  };
  for (const Case& c : cases) {
    // A fresh unpacker for each case, since a half-collected message would change how the next
    // packet is read.
    CDataUnpacker u;
    for (size_t i = 0; i < c.packets.size(); ++i) {
      const bool last = i + 1 == c.packets.size();
      EXPECT_EQ(u.AddData(c.packets[i].data(), static_cast<uint32_t>(c.packets[i].size())), last && c.complete)
          << c.name << " packet " << i;
    }
    if (c.complete) {
      // Taking the message also ends the collecting, so the next packet is read as a length again.
      EXPECT_EQ(u.TakeData(), c.message) << c.name;
      EXPECT_FALSE(u.IsCollecting()) << c.name;
    } else {
      EXPECT_EQ(u.GetCollectedSize(), c.collected) << c.name;
      EXPECT_TRUE(u.IsCollecting()) << c.name;
    }
  }
}

// ---- The client virtual driver's entries ----

// An engine's call-in that opens channel `channel` and answers a write hook whose largest write is
// `maxWrite`.
struct FakeEngine {
  uint16_t channel = 3;
  uint16_t maxWrite = 100;
  int32_t queryAnswer = 0;
};
// The call-in is a plain function without a context of its own, so its answers are kept in a
// global that a test sets before the call and puts back afterwards.
FakeEngine g_fakeEngine;

// The hook needs four function addresses; these do nothing and report success.
int32_t DummyReserve(void*, uint16_t) { return 0; }
int32_t DummyAppend(void*, const uint8_t*, uint16_t) { return 0; }
int32_t DummyWrite(void*) { return 0; }
int32_t DummyHeader(void*, uint16_t, uint16_t) { return 0; }

// What the record's data points to depends on the code. The information query gets the channel
// number and may be refused through queryAnswer; any other code is answered as a write hook and
// succeeds.
int32_t FakeCallIn(citrix::VdDriverRecord*, uint16_t code, void* record, uint16_t) {
  auto* info = static_cast<citrix::VdInformation*>(record);
  if (code == citrix::kVdCallQueryInformation) {
    static_cast<citrix::VdOpenChannel*>(info->pData)->wChannel = g_fakeEngine.channel;
    return g_fakeEngine.queryAnswer;
  }
  auto* hook = static_cast<citrix::VdWriteHook*>(info->pData);
  hook->pfnOutBufReserve = &DummyReserve;
  hook->pfnOutBufAppend = &DummyAppend;
  hook->pfnOutBufWrite = &DummyWrite;
  hook->pfnAppendVdHeader = &DummyHeader;
  hook->wMaxWriteSize = g_fakeEngine.maxWrite;
  return 0;
}

// Finds an exported entry by name and casts its address to F, which must be the entry's true
// function type because nothing checks the cast. A missing name fails the test and gives null.
template <class F>
F* ClientEntry(const char* name) {
  for (const auto& e : SDKCitrixClientExports())
    if (std::strcmp(e.name, name) == 0) return reinterpret_cast<F*>(e.address);
  ADD_FAILURE() << name;
  return nullptr;
}

class LinkClientEntryTest : public ::testing::Test {
 protected:
  // Closing through the exported entry drops the client the entries share, so the next test starts
  // without one.
  void TearDown() override {
    uint16_t length = 0;
    ClientEntry<citrix::VdCloseFn>(citrix::kVdClose)(&m_driver, nullptr, &length);
    EXPECT_EQ(SDKCitrixClient(), nullptr);
  }
  // The 77 is the value the last-error entry is expected to hand back.
  citrix::VdDriverRecord m_driver{0x20, 0, 77, 9, &FakeCallIn, nullptr};
};

TEST_F(LinkClientEntryTest, TheInformationRequestAsksForFiftyBytesAndFillsTheModuleRecord) {
  auto* info = ClientEntry<citrix::VdInfoFn>(citrix::kVdInfo);
  uint16_t length = 0;
  // The filler 0xEE shows which bytes are written. With 49 bytes the call must touch none of them
  // and only put the needed size, 50, into the request.
  Bytes record(49, 0xEE);
  citrix::VdInfoRecord request{record.data(), 49};
  EXPECT_EQ(info(&m_driver, &request, &length), citrix::kVdBufferTooSmall);
  EXPECT_EQ(request.wSize, 50u);
  EXPECT_EQ(record, Bytes(49, 0xEE));
  EXPECT_EQ(info(&m_driver, nullptr, &length), citrix::kVdBadArgument);
  EXPECT_EQ(info(nullptr, &request, &length), citrix::kVdBadArgument);

  record.assign(50, 0xEE);
  // More room than needed is accepted, and the size is brought down to the 50 bytes used.
  request = {record.data(), 60};
  ASSERT_EQ(info(&m_driver, &request, &length), 0);
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(request.wSize, 50u);
  Bytes expected(50, 0xEE);
  // Pairs of offset and value. Offsets not listed must still hold the filler, so a write into a
  // field that is meant to stay untouched also fails the comparison.
  const std::pair<size_t, uint8_t> written[] = {{0, 50}, {1, 0}, {3, 3}, {4, 1}, {5, 1}, {19, 'I'}, {20, 'C'},
                                                {21, 'A'}, {22, 0}, {36, 0x20}, {37, 0}, {38, 0}, {39, 0},
                                                {40, 0}, {41, 0}, {48, 0}, {49, 0}};
  for (auto [at, value] : written) expected[at] = value;
  EXPECT_EQ(record, expected);
}

// A client whose send queue a test can hold.
class HeldClient : public CCitrixClient {
 public:
  // Waiting on the event takes the lock and setting it gives the lock back; between the two, code
  // that needs the queue has to wait.
  void Hold() { WaitForSingleObject(m_hSendLock, INFINITE); }
  void Release() { SetEvent(m_hSendLock); }
};

TEST_F(LinkClientEntryTest, AnEmptyPollAnswersNoDataWithoutTakingTheQueue) {
  auto* poll = ClientEntry<citrix::VdPollFn>(citrix::kVdPoll);
  uint16_t length = 0;
  EXPECT_EQ(poll(&m_driver, nullptr, &length), citrix::kVdNoData);
  HeldClient held;
  held.Hold();  // a poll that took the queue's lock would wait here for good
  // The poll is made on this object directly, because its lock is the one being held.
  EXPECT_EQ(held.DriverPoll(&m_driver, nullptr, &length), citrix::kVdNoData);
  held.Release();

  auto* lastError = ClientEntry<citrix::VdGetLastErrorFn>(citrix::kVdGetLastError);
  // The 5 is there to be overwritten, which shows that bMore is really set to 0.
  citrix::VdLastError out{0, 5};
  ASSERT_EQ(lastError(&m_driver, &out), 0);
  EXPECT_EQ(out.dwError, 77u);
  EXPECT_EQ(out.bMore, 0);
  EXPECT_EQ(ClientEntry<citrix::VdQueryInformationFn>(citrix::kVdQueryInformation)(&m_driver, nullptr, &length), 0);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(ClientEntry<citrix::VdSetInformationFn>(citrix::kVdSetInformation)(&m_driver, nullptr, &length), 0);
}

// A connected client with chunks of 4 bytes and its send queue read.
class SessionClient : public CCitrixClient {
 public:
  SessionClient() {
    m_wChunkSize = 4;
    m_bConnected = true;
  }
  size_t Queued() {
    size_t n = 0;
    for (CBufferNode* node = m_pSendHead; node; node = node->m_pNext) ++n;
    return n;
  }
  // Delivers one packet the way the engine does, through DataAvail, so it passes the unpacker
  // before it can be read.
  void Arrive(const Bytes& packet) { DataAvail(nullptr, 0, packet.data(), static_cast<uint32_t>(packet.size())); }
};

// Leaves something in each place a session keeps data: a complete message not read, 2 of 10 bytes
// of another, and an unsent one that takes two nodes, its length and a single chunk.
TEST_F(LinkClientEntryTest, ASessionTheEngineClosedLeavesNothingForTheNextOne) {
  SessionClient client;
  client.Arrive(Le32(3));
  client.Arrive({1, 2, 3});  // a whole message not read yet
  client.Arrive(Le32(10));
  client.Arrive({4, 5});  // and half of the next
  ASSERT_EQ(client.Send("ab", 2), 2);
  ASSERT_EQ(client.Queued(), 2u);

  citrix::VdInformation closed{citrix::kVdInfoChannelClosed, nullptr, 0};
  uint16_t length = 0;
  ASSERT_EQ(client.DriverSetInformation(&m_driver, &closed, &length), 0);
  EXPECT_EQ(client.Queued(), 0u);
  uint8_t b[3];
  // What the service thread still does for the session that left fails.
  EXPECT_EQ(ThrownCode([&] { client.Recv(b, 3, 20); }), SDK_LINK_ERR_TRANSPORT);
  EXPECT_EQ(ThrownCode([&] { client.Send("cd", 2); }), SDK_LINK_ERR_TRANSPORT);
  EXPECT_EQ(client.Queued(), 0u);

  // The next session's first message is read whole, as it was sent.
  client.BeginSession();
  client.Arrive(Le32(3));
  client.Arrive({7, 8, 9});
  ASSERT_EQ(client.Recv(b, 3, 20), 3);
  EXPECT_EQ(Bytes(b, b + 3), (Bytes{7, 8, 9}));
  EXPECT_EQ(ThrownCode([&] { client.Recv(b, 1, 20); }), SDK_LINK_ERR_TRANSPORT);  // nothing more: a time-out
  EXPECT_EQ(client.Send("cd", 2), 2);
}

TEST_F(LinkClientEntryTest, AnOpenIsRefusedWhenNoChunkFitsTheEnginesWritesOrTheChannelTheMask) {
  struct Case {
    const char* name;
    uint16_t channel;
    uint16_t maxWrite;
    int32_t queryAnswer;
    int32_t expected;
  };
  // A largest write of 4 leaves no room for data in a chunk, and 0 leaves less still. A refusal by
  // the engine itself is passed on with its own code, here 1234.
  const Case cases[] = {
      {"largest write 4: chunks of 0", 3, 4, 0, citrix::kVdBadArgument},
      {"largest write 0", 3, 0, 0, citrix::kVdBadArgument},
      {"channel 32", 32, 100, 0, citrix::kVdBadArgument},
      {"the engine refuses the channel", 3, 100, 1234, 1234},
  };
  auto* open = ClientEntry<citrix::VdOpenFn>(citrix::kVdOpen);
  for (const Case& c : cases) {
    g_fakeEngine = {c.channel, c.maxWrite, c.queryAnswer};
    citrix::VdOpenRecord record{};
    uint16_t length = 0;
    EXPECT_EQ(open(&m_driver, &record, &length), c.expected) << c.name;
    // A failed open still leaves a client behind, but one that is neither connected nor running a
    // thread. The pointer is released at the end of each round, so it does not keep the client
    // alive past the close in TearDown.
    std::shared_ptr<CCitrixClient> client = SDKCitrixClient();
    ASSERT_NE(client, nullptr);
    EXPECT_FALSE(client->IsConnected()) << c.name;
    EXPECT_EQ(client->GetThreadHandle(), nullptr) << c.name;
  }
  // Puts the default answers back for the tests that follow.
  g_fakeEngine = {};
}

}  // namespace
