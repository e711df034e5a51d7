// The link's packets on the wire and the run-length code of their items.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LinkBytes.h"
#include "kit/remote/CSocketPacket.h"
#include "kit/remote/SDKRemoteCodes.h"
#include "kit/remote/SDKRunLength.h"

namespace {

using linktest::Bytes;
using linktest::Cat;

Bytes Repeat(uint8_t b, size_t n) { return Bytes(n, b); }

// The buffer starts at the size SDKRunLengthBound gives for this input and is then cut to the
// length the encoder returns, so a comparison sees only bytes that were written.
Bytes Encode(const Bytes& in) {
  Bytes out(SDKRunLengthBound(in.size()));
  out.resize(SDKRunLengthEncode(in.data(), in.size(), out.data()));
  return out;
}

// Decoding takes two passes: the first only works out the plain size, with SIZE_MAX as its
// refusal, and the second fills a buffer of that size. The second pass must return the size the
// first one announced.
Bytes Decode(const Bytes& in) {
  const size_t size = SDKRunLengthDecodedSize(in.data(), in.size(), SDK_LINK_MAX_MESSAGE);
  EXPECT_NE(size, SIZE_MAX);
  Bytes out(size);
  EXPECT_EQ(SDKRunLengthDecode(in.data(), in.size(), out.data()), size);
  return out;
}

// ---- Packets ----

struct PackCase {
  const char* name;
  // Hands over a new packet that the caller owns. A plain function pointer is enough because the
  // lambdas in the table capture nothing.
  CSocketPacketBase* (*make)();
  Bytes wire;
};

// Each item is a four-byte little-endian length followed by that many bytes. So -4642, which is
// 0xFFFFEDDE, goes out as DE ED FF FF, and the text "ab" has length 3 because its closing zero is
// sent too. An empty text still sends one byte, while an empty data item is its length alone.
const PackCase kPackCases[] = {
    {"response 0", []() -> CSocketPacketBase* { return new CSocketPacketResponse(0); },
     {0x04, 0, 0, 0, 0, 0, 0, 0}},
    {"response -4642", []() -> CSocketPacketBase* { return new CSocketPacketResponse(-4642); },
     {0x04, 0, 0, 0, 0xDE, 0xED, 0xFF, 0xFF}},
    {"main header", []() -> CSocketPacketBase* { return new CSocketPacketMainHeader; },
     {0x04, 0, 0, 0, 0x18, 0, 0, 0, 0x04, 0, 0, 0, 0x18, 0, 0, 0, 0x04, 0, 0, 0, 0x02, 0, 0x01, 0}},
    {"header", []() -> CSocketPacketBase* { return new CSocketPacketHeader(21, 2, 1); },
     {0x04, 0, 0, 0, 21, 0, 0, 0, 0x04, 0, 0, 0, 2, 0, 0, 0, 0x04, 0, 0, 0, 1, 0, 0, 0}},
    {"connection", []() -> CSocketPacketBase* { return new CSocketPacketConnection("ab", ""); },
     {0x03, 0, 0, 0, 'a', 'b', 0, 0x01, 0, 0, 0, 0}},
    {"empty data", []() -> CSocketPacketBase* { return new CSocketPacketData; }, {0, 0, 0, 0}},
};

TEST(LinkPacketTest, EveryKindPacksToItsWireBytes) {
  for (const PackCase& c : kPackCases) {
    std::unique_ptr<CSocketPacketBase> packet(c.make());
    // The announced size has to match the packed bytes exactly, length fields included.
    EXPECT_EQ(packet->GetSize(true), c.wire.size()) << c.name;
    EXPECT_EQ(packet->Pack(true), c.wire) << c.name;
  }
}

// The 13 plain bytes shrink to 5: one run byte is declared (01 41), twelve copies become 41 0C,
// and the lone 42 is copied. The length in front counts the coded bytes, not the plain ones.
TEST(LinkPacketTest, AnEncodedPacketWritesEachItemsCodedForm) {
  CSocketPacketData packet;
  packet.SetEncoding(true);
  packet.m_Data.SetData(Cat({Repeat(0x41, 12), {0x42}}).data(), 13, true);
  EXPECT_EQ(packet.Pack(true), (Bytes{5, 0, 0, 0, 0x01, 0x41, 0x41, 0x0C, 0x42}));
  // The plain form stays what was set.
  EXPECT_EQ(packet.Pack(false), Cat({{13, 0, 0, 0}, Repeat(0x41, 12), {0x42}}));
}

TEST(LinkPacketTest, ReceivedBytesOfAnEncodingItemAreItsCodedFormAndDecodeIntoItsData) {
  CPacketItem item;
  item.SetEncoding(true);
  const Bytes coded{0x01, 0x41, 0x41, 0x0C, 0x42};
  // The last argument says which form the bytes are in: true for plain data, false for bytes as
  // they came off the wire, which an encoding item decodes at once.
  item.SetData(coded.data(), static_cast<uint32_t>(coded.size()), false);
  ASSERT_EQ(item.GetSize(), 13u);
  EXPECT_EQ(Bytes(item.GetData(), item.GetData() + 13), Cat({Repeat(0x41, 12), {0x42}}));
  EXPECT_EQ(item.GetWireSize(true), 4u + 5u);  // the received form is kept
}

TEST(LinkPacketTest, ALongIsReadOnlyFromAFourByteItem) {
  CPacketItem item;
  int32_t value = 7;
  item.SetLong(-4539);
  ASSERT_TRUE(item.GetLong(&value));
  EXPECT_EQ(value, -4539);
  // Sizes on both sides of four are tried, zero included. The value is set again in each round to
  // show that a refused read leaves the caller's variable alone.
  for (uint32_t size : {0u, 2u, 3u, 5u}) {
    item.SetSize(size);
    value = 7;
    EXPECT_FALSE(item.GetLong(&value)) << size;
    EXPECT_EQ(value, 7);
  }
  item.SetString("abc");
  // The whole text has to match: neither a beginning of it nor a longer text that starts with it
  // is accepted.
  EXPECT_TRUE(item.HoldsText("abc"));
  EXPECT_FALSE(item.HoldsText("ab"));
  EXPECT_FALSE(item.HoldsText("abcd"));
}

// ---- The run-length code ----

struct CodeCase {
  const char* name;
  Bytes plain;
  Bytes coded;
};

Bytes AlternatingWithARun() {
  // 0x41 occurs 40 times and repeats 19 times: more than 10, not more than half.
  Bytes b;
  // Each pair ends in 0x42, so the first 0x41 of the closing run does not follow another 0x41, and
  // twenty copies there give nineteen repeats.
  for (int i = 0; i < 20; ++i) b.insert(b.end(), {0x41, 0x42});
  b.insert(b.end(), 20, 0x41);
  return b;
}

// The coded form starts with the number of run bytes and their values. After that a run byte is
// followed by its count: 1 to 255 in one byte, or 0 and two little-endian bytes, so 300 (0x012C)
// is 00 2C 01. A run of 65536 is one more than two bytes can count and becomes two tokens, 65535
// and 1. A value declared as a run byte needs a count even when it stands alone, or the decoder
// would take the next byte for one.
const CodeCase kCodeCases[] = {
    {"twelve A then B", Cat({Repeat(0x41, 12), {0x42}}), {0x01, 0x41, 0x41, 0x0C, 0x42}},
    {"run of 300", Repeat(0x41, 300), {0x01, 0x41, 0x41, 0x00, 0x2C, 0x01}},
    {"run of 256", Repeat(0x41, 256), {0x01, 0x41, 0x41, 0x00, 0x00, 0x01}},
    {"run of 255", Repeat(0x41, 255), {0x01, 0x41, 0x41, 0xFF}},
    {"run of 65536", Repeat(0x41, 65536), {0x01, 0x41, 0x41, 0x00, 0xFF, 0xFF, 0x41, 0x01}},
    {"zeros: the first counts as a repeat", Repeat(0x00, 11), {0x01, 0x00, 0x00, 0x0B}},
    {"ten repeats are not enough", Repeat(0x41, 11), Cat({{0x00}, Repeat(0x41, 11)})},
    {"often but rarely twice", AlternatingWithARun(), Cat({{0x00}, AlternatingWithARun()})},
    {"a single run byte costs two", Cat({Repeat(0x41, 12), {0x42, 0x41}}),
     {0x01, 0x41, 0x41, 0x0C, 0x42, 0x41, 0x01}},
    {"empty", {}, {0x00}},
};

TEST(LinkRunLengthTest, EncodesRunBytesAsTokensAndCopiesEveryOtherByte) {
  for (const CodeCase& c : kCodeCases) {
    EXPECT_EQ(Encode(c.plain), c.coded) << c.name;
    EXPECT_EQ(Decode(c.coded), c.plain) << c.name;
  }
}

// The number of run bytes is a single byte, so 256 of them cannot be declared. The header takes 1
// + 255 bytes, which puts the last declared value, 254, at index 255.
TEST(LinkRunLengthTest, WhenEveryValueRunsOnlyTheFirst255AreRunBytes) {
  Bytes plain;
  // Twelve copies give at least eleven repeats, just past the ten that are not enough.
  for (int b = 0; b < 256; ++b) plain.insert(plain.end(), 12, static_cast<uint8_t>(b));
  const Bytes coded = Encode(plain);
  ASSERT_EQ(coded[0], 255);
  EXPECT_EQ(coded[255], 254);
  // 0xFF is copied as it is, twelve times, at the end.
  EXPECT_EQ(Bytes(coded.end() - 12, coded.end()), Repeat(0xFF, 12));
  EXPECT_EQ(Decode(coded), plain);
}

TEST(LinkRunLengthTest, RoundTripsMixedData) {
  Bytes plain;
  // A fixed start value and wrapping unsigned arithmetic give the same data in every run, so a
  // failure can be repeated.
  uint32_t state = 99;
  for (int block = 0; block < 200; ++block) {
    state = state * 1664525u + 1013904223u;
    const size_t len = 1 + (state >> 20) % 700;
    const uint8_t value = static_cast<uint8_t>(state >> 8);
    if (block % 3 == 0) {
      for (size_t i = 0; i < len; ++i) {
        state = state * 1664525u + 1013904223u;
        plain.push_back(static_cast<uint8_t>(state >> 24));
      }
    } else {
      // The mask leaves sixteen possible values, so the same run bytes return in many blocks and
      // also turn up singly inside the random ones.
      plain.insert(plain.end(), len, static_cast<uint8_t>(value & 0x0F));
    }
  }
  // This run is longer than the 65535 copies one token can hold, so it has to be split.
  plain.insert(plain.end(), 70000, 0x03);
  const Bytes coded = Encode(plain);
  EXPECT_LE(coded.size(), SDKRunLengthBound(plain.size()));
  EXPECT_LT(coded.size(), plain.size());
  EXPECT_EQ(Decode(coded), plain);
}

struct DecodeEdge {
  const char* name;
  Bytes coded;
  Bytes plain;
};

// These inputs are decoded only, never compared with the encoder's output. In the second, 00 has
// just one byte behind it, so it is a complete count of no copies and 2C is then an ordinary byte.
// In the fourth, five run bytes are declared but two are present, which leaves nothing to decode.
const DecodeEdge kDecodeEdges[] = {
    {"a run byte that ends the input stands for nothing", {0x01, 0x41, 0x43, 0x41}, {0x43}},
    {"a 0 count without two more bytes is a token of two", {0x01, 0x41, 0x41, 0x00, 0x2C}, {0x2C}},
    {"a count of 0 stands for no copies", {0x01, 0x41, 0x41, 0x00, 0x43}, {0x43}},
    {"run bytes cut by the input's end", {0x05, 0x41, 0x42}, {}},
    {"empty input", {}, {}},
};

TEST(LinkRunLengthTest, DecodingNeverReadsPastItsInput) {
  for (const DecodeEdge& c : kDecodeEdges) {
    // Each input in a buffer of its own size, so a read past it is caught.
    auto exact = std::make_unique<uint8_t[]>(c.coded.size() + 1);
    std::memcpy(exact.get(), c.coded.data(), c.coded.size());
    const size_t size = SDKRunLengthDecodedSize(exact.get(), c.coded.size(), 1000);
    ASSERT_EQ(size, c.plain.size()) << c.name;
    // The extra byte gives the decoder real storage to point at even when nothing is decoded.
    Bytes out(size + 1);
    EXPECT_EQ(SDKRunLengthDecode(exact.get(), c.coded.size(), out.data()), size) << c.name;
    out.resize(size);
    EXPECT_EQ(out, c.plain) << c.name;
  }
}

TEST(LinkRunLengthTest, AnItemThatWouldDecodePastTheLinksLargestMessageIsRefused) {
  // Tokens of 65535 copies: 4097 of them pass 0x10000000 bytes.
  Bytes coded{0x01, 0x41};
  for (int i = 0; i < 4097; ++i) coded.insert(coded.end(), {0x41, 0x00, 0xFF, 0xFF});
  EXPECT_EQ(SDKRunLengthDecodedSize(coded.data(), coded.size(), SDK_LINK_MAX_MESSAGE), SIZE_MAX);
  // Without the last four-byte token the total is 268431360, which is still below 0x10000000
  // (268435456).
  EXPECT_EQ(SDKRunLengthDecodedSize(coded.data(), coded.size() - 4, SDK_LINK_MAX_MESSAGE), 4096u * 65535u);
  // Six bytes are the two-byte header and one token of 65535 copies. The limit itself is allowed:
  // 65535 passes and 65534 does not.
  EXPECT_EQ(SDKRunLengthDecodedSize(coded.data(), 6, 65534), SIZE_MAX);
  EXPECT_EQ(SDKRunLengthDecodedSize(coded.data(), 6, 65535), 65535u);

  CPacketItem item;
  item.SetEncoding(true);
  EXPECT_EQ(linktest::ThrownCode([&] { item.SetData(coded.data(), static_cast<uint32_t>(coded.size()), false); }),
            SDK_LINK_ERR_TRANSPORT);
  // A refused item is left empty rather than partly filled.
  EXPECT_EQ(item.GetSize(), 0u);
}

}  // namespace
