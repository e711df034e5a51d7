// Image containers and the runtime's modules: a page put into a container comes out of the reader
// "FROMZONM" as the messages of one zone, through "ZONIP" unchanged, into the next element.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/imagecontainers.h"
#include "runtime/hostobjects.h"
#include "runtime/imagemodules.h"
#include "runtime/rotation.h"
#include "runtime/vn1.h"
#include "testhost/TestHost.h"

namespace {

namespace r = km::runtime;

// A chain element's record as four words: word 0 is the handle of the message function and word 2
// the context handed to it.
struct Record16 {
  uint32_t words[4] = {};
};

// A container with the tags and bytes given; released by the fixture.
class ImageModulesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (void* c : m_containers) r::ReleaseImage(c);
    // The test closes its own modules; the fixture releases the containers. Both counts must then
    // be 0, so a leak fails the test that caused it.
    EXPECT_EQ(r::LiveContainerCount(), 0u);
    EXPECT_EQ(r::LiveModuleCount(), 0u);
  }
  // The order matters: tags and data are accepted only until EndImage, after which the container
  // can just be read. An empty byte list skips the data call.
  uintptr_t Container(std::vector<std::pair<uint32_t, uint32_t>> tags, const std::vector<uint8_t>& bytes) {
    void* image = nullptr;
    EXPECT_EQ(r::PrepareImage(nullptr, &image), 0);
    m_containers.push_back(image);
    auto address = reinterpret_cast<uintptr_t>(image);
    for (auto [tag, value] : tags) EXPECT_EQ(r::SetImageTag(address, tag, value), 0);
    if (!bytes.empty()) {
      EXPECT_EQ(r::AddImageData(address, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    }
    EXPECT_EQ(r::EndImage(address), 0);
    return address;
  }
  std::vector<void*> m_containers;
};

TEST_F(ImageModulesTest, AContainerKeepsItsTagsAndRefusesChangesOnceEnded) {
  uintptr_t image = Container({{258, 1}, {256, 100}}, {1, 2, 3});
  int32_t value = 0;
  EXPECT_EQ(r::GetImageTag(image, 256, &value), 0);
  EXPECT_EQ(value, 100);
  EXPECT_EQ(r::GetImageTag(image, 257, &value), r::kErrNotFound);
  EXPECT_EQ(r::SetImageTag(image, 257, 5), r::kErrParam);
  EXPECT_EQ(r::AddImageData(image, "x", 1), r::kErrParam);
  EXPECT_EQ(r::EndImage(image), r::kErrParam);
  // The address of a plain int stands for a container that was never made. The services must
  // refuse it and not read through it.
  int unknown = 0;
  EXPECT_EQ(r::GetImageTag(reinterpret_cast<uintptr_t>(&unknown), 256, &value), r::kErrParam);
  EXPECT_EQ(r::ReleaseImage(&unknown), r::kErrParam);
  EXPECT_EQ(r::PrepareImage(nullptr, nullptr), r::kErrParam);
}

TEST_F(ImageModulesTest, AContainersBytesAreReadFromAnyOffsetWithoutMovingItsReading) {
  uintptr_t image = Container({{256, 5}}, {10, 11, 12, 13, 14});
  uint8_t block[4] = {};
  EXPECT_EQ(r::ReadImageBlock(image, block, 2), 2);  // the block reader's place: after 11
  // Four bytes are asked for at offset 3 of 5, so two come back. An offset at or past the end
  // gives 0. With 0xFFFFFFFF, offset plus length would wrap round to 3 in 32 bits, so the end test
  // must not rely on that sum.
  EXPECT_EQ(r::ReadImageBytes(image, 3, block, 4), 2);
  EXPECT_EQ(block[0], 13);
  EXPECT_EQ(block[1], 14);
  EXPECT_EQ(r::ReadImageBytes(image, 5, block, 4), 0);
  EXPECT_EQ(r::ReadImageBytes(image, 0xFFFFFFFFu, block, 4), 0);
  // The reads by offset left the block reader's place alone: it continues at 12 and returns the
  // remaining three bytes.
  EXPECT_EQ(r::ReadImageBlock(image, block, 4), 3);  // still from 12 on
  EXPECT_EQ(block[0], 12);
  int unknown = 0;
  EXPECT_EQ(r::ReadImageBytes(reinterpret_cast<uintptr_t>(&unknown), 0, block, 1), r::kErrParam);
  EXPECT_EQ(r::ReadImageBytes(image, 0, nullptr, 1), r::kErrParam);
  EXPECT_EQ(r::ReadImageBytes(image, 0, block, -1), r::kErrParam);
}

TEST_F(ImageModulesTest, TheReaderSendsTheZoneThroughTheProcessingStepToTheNextElement) {
  std::vector<uint8_t> page(10000);
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7);
  uintptr_t image = Container({{256, 80}, {257, 125}, {259, 1}, {282, 0x012C0001u}}, page);

  km::testhost::ChainElement sink;
  std::vector<uint8_t> received;
  std::vector<int32_t> rational;
  sink.AnswerWith(0x602, [&](const km::testhost::ChainMessage& m) {
    auto* p = reinterpret_cast<const uint8_t*>(m.param2);
    received.insert(received.end(), p, p + (m.param1 & 0xFFFF));
    return 0;
  });
  sink.AnswerWith(0x322, [&](const km::testhost::ChainMessage& m) {
    auto* p = reinterpret_cast<const int32_t*>(m.param2);
    rational = {static_cast<int32_t>(m.param1), p[0], p[1]};
    return 0;
  });
  auto sinkRecord = sink.Record();

  Record16 reader, ip;
  ASSERT_EQ(r::OpenNamedModule("FROMZONM", &reader), 0);
  ASSERT_EQ(r::CreateModuleElement(0, reinterpret_cast<uintptr_t>("ZONIP"), &ip, r::kModuleByName), 0);
  auto send = [](const Record16& m, uint32_t code, uintptr_t p1, uintptr_t p2) {
    auto proc = km::runtime::ResolveHostFunction<int32_t(uintptr_t, uint32_t, uintptr_t, uintptr_t)>(
        m.words[0], km::runtime::HostObjectKind::MessageFunction);
    return proc(m.words[2], code, p1, p2);
  };
  ASSERT_EQ(r::GiveImage(&reader, 0, image), 0);
  EXPECT_EQ(send(ip, 0x110, reinterpret_cast<uintptr_t>(sinkRecord.data()), 0), 0);
  EXPECT_EQ(send(reader, 0x110, reinterpret_cast<uintptr_t>(&ip), 0), 0);
  EXPECT_EQ(send(reader, 0x321, 259, 4), 0);  // replaces the container's compression
  // This tag is not in the container, so it is sent after the container's own tags. The replaced
  // 259 keeps its old place in the order, now with value 4.
  EXPECT_EQ(send(reader, 0x321, 0x766, 0), 0);
  std::vector<uint8_t> work(4096);
  EXPECT_EQ(r::RunChain(reinterpret_cast<uintptr_t>(&reader), work.data(), 4096), 0);
  // A run must begin at an element that can supply a page; the processing step alone is refused.
  EXPECT_EQ(r::RunChain(reinterpret_cast<uintptr_t>(&ip), work.data(), 4096), r::kErrParam);

  std::vector<std::pair<uint32_t, uintptr_t>> longs;
  for (const auto& m : sink.Messages())
    if (m.code == 0x321) longs.emplace_back(static_cast<uint32_t>(m.param1), m.param2);
  const std::vector<std::pair<uint32_t, uintptr_t>> expected = {{256, 80}, {257, 125}, {259, 4}, {0x766, 0}};
  EXPECT_EQ(longs, expected);
  EXPECT_EQ(sink.Codes().front(), 0x513u);
  EXPECT_EQ(rational, (std::vector<int32_t>{282, 300, 1}));
  // The work buffer sets the block size: 10,000 bytes travel as 4096 + 4096 + 1808.
  EXPECT_EQ(sink.Count(0x602), 3u);
  EXPECT_EQ(received, page);

  EXPECT_EQ(r::CloseModuleElement(&reader), 0);
  EXPECT_EQ(r::CloseModuleElement(&ip), 0);
  // Closing clears the record's function handle, which is how the second close can be told from
  // the first.
  EXPECT_EQ(reader.words[0], 0u);
  EXPECT_EQ(r::CloseModuleElement(&reader), r::kErrParam);
}

TEST(ImageTurnTest, QuarterTurnsOfEachDepth) {
  // Turns are clockwise quarters. Rows 1 2 3 / 4 5 6 turned once become 4 1 / 5 2 / 6 3. In the
  // 1-bit half turn, rows 100 and 010 become 010 and 001, giving 0x40 and 0x20: the pixels are
  // reversed within the width, not within the byte. A 24-bit pixel moves as three bytes together.
  // Missing bytes count as 0 before the turn, so 7, 0 becomes 0, 7.
  struct Case {
    const char* name;
    std::vector<uint8_t> source;
    uint32_t width, length, bits;
    int turns;
    std::vector<uint8_t> turned;
  } cases[] = {
      {"8-bit, a quarter clockwise", {1, 2, 3, 4, 5, 6}, 3, 2, 8, 1, {4, 1, 5, 2, 6, 3}},
      {"8-bit, three quarters", {1, 2, 3, 4, 5, 6}, 3, 2, 8, 3, {3, 6, 2, 5, 1, 4}},
      {"8-bit, a half", {1, 2, 3, 4, 5, 6}, 3, 2, 8, 2, {6, 5, 4, 3, 2, 1}},
      {"1-bit, a half: the padding stays at the row's end", {0x80, 0x40}, 3, 2, 1, 2, {0x40, 0x20}},
      {"1-bit, a quarter", {0xA0}, 3, 1, 1, 1, {0x80, 0x00, 0x80}},
      {"24-bit, a quarter", {1, 1, 1, 2, 2, 2}, 2, 1, 24, 1, {1, 1, 1, 2, 2, 2}},
      {"a short image is padded", {7}, 2, 1, 8, 2, {0, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out;
    ASSERT_TRUE(r::TurnImage(c.source, c.width, c.length, c.bits, c.turns, &out));
    EXPECT_EQ(out, c.turned);
  }
  std::vector<uint8_t> out;
  // A depth of 4 bits is refused.
  EXPECT_FALSE(r::TurnImage({1}, 1, 1, 4, 1, &out));
}

TEST_F(ImageModulesTest, TheTurnModuleSendsTheZoneTurned) {
  uintptr_t image = Container({{256, 3}, {257, 2}, {258, 8}, {282, 0x00C80001u}, {283, 0x012C0001u}}, {1, 2, 3, 4, 5, 6});
  km::testhost::ChainElement sink;
  std::vector<uint8_t> received;
  std::vector<std::vector<int32_t>> rationals;
  sink.AnswerWith(0x602, [&](const km::testhost::ChainMessage& m) {
    auto* p = reinterpret_cast<const uint8_t*>(m.param2);
    received.insert(received.end(), p, p + (m.param1 & 0xFFFF));
    return 0;
  });
  sink.AnswerWith(0x322, [&](const km::testhost::ChainMessage& m) {
    auto* p = reinterpret_cast<const int32_t*>(m.param2);
    rationals.push_back({static_cast<int32_t>(m.param1), p[0], p[1]});
    return 0;
  });
  auto sinkRecord = sink.Record();
  Record16 reader, turn;
  ASSERT_EQ(r::OpenNamedModule("FROMZONM", &reader), 0);
  ASSERT_EQ(r::OpenNamedModule("ZONROT", &turn), 0);
  ASSERT_EQ(r::GiveImage(&reader, 0, image), 0);
  // For this module the start value is no container but the number of clockwise quarter turns.
  ASSERT_EQ(r::GiveImage(&turn, 0, 1), 0);
  auto proc = [](const Record16& m) {
    return km::runtime::ResolveHostFunction<int32_t(uintptr_t, uint32_t, uintptr_t, uintptr_t)>(
        m.words[0], km::runtime::HostObjectKind::MessageFunction);
  };
  proc(turn)(turn.words[2], 0x110, reinterpret_cast<uintptr_t>(sinkRecord.data()), 0);
  proc(reader)(reader.words[2], 0x110, reinterpret_cast<uintptr_t>(&turn), 0);
  std::vector<uint8_t> work(8192);
  EXPECT_EQ(r::RunChain(reinterpret_cast<uintptr_t>(&reader), work.data(), 8192), 0);
  EXPECT_EQ(received, (std::vector<uint8_t>{4, 1, 5, 2, 6, 3}));
  std::vector<std::pair<uint32_t, uintptr_t>> longs;
  for (const auto& m : sink.Messages())
    if (m.code == 0x321) longs.emplace_back(static_cast<uint32_t>(m.param1), m.param2);
  // A quarter turn swaps the sides, so 3 x 2 is announced as 2 x 3. The two resolutions change
  // places as well: the 200 of tag 282 is sent first, now under 283, and the 300 of 283 under 282.
  EXPECT_EQ(longs, (std::vector<std::pair<uint32_t, uintptr_t>>{{256, 2}, {257, 3}, {258, 8}}));
  EXPECT_EQ(rationals, (std::vector<std::vector<int32_t>>{{283, 200, 1}, {282, 300, 1}}));
  EXPECT_EQ(sink.Codes().back(), 0x533u);
  EXPECT_EQ(r::CloseModuleElement(&reader), 0);
  EXPECT_EQ(r::CloseModuleElement(&turn), 0);
}

int32_t g_pipeContexts = 0;
// A stand-alone message function. On 0x520 it answers its parameter plus one, so the kept context
// differs from the value given; on 0x530 it notes which context it was called with.
int32_t PipeProc(uintptr_t handle, uint32_t code, uintptr_t p1, uintptr_t) {
  if (code == 0x520) return static_cast<int32_t>(p1) + 1;  // the context the module keeps
  if (code == 0x530) g_pipeContexts = static_cast<int32_t>(handle);
  return 0;
}

TEST_F(ImageModulesTest, AModuleOnAFunctionKeepsTheContextItsStartAnswers) {
  Record16 pipe;
  ASSERT_EQ(r::CreateModuleElement(0, reinterpret_cast<uintptr_t>(&PipeProc), &pipe, r::kModuleByFunction), 0);
  EXPECT_NE(pipe.words[0], 0u);
  EXPECT_EQ(pipe.words[2], 0u);
  // The start value 41 goes to the function as 0x520, and its answer 42 is stored in word 2, which
  // was 0 until then. Closing the pipe end later passes that 42 back with 0x530.
  ASSERT_EQ(r::GiveImage(&pipe, 0, 41), 0);
  EXPECT_EQ(pipe.words[2], 42u);
  EXPECT_EQ(r::ClosePipeEnd(&pipe), 0);
  EXPECT_EQ(g_pipeContexts, 42);
  EXPECT_EQ(r::CreateModuleElement(0, 0, &pipe, r::kModuleByFunction), r::kErrParam);
  Record16 reader;
  ASSERT_EQ(r::OpenNamedModule("FROMZONM", &reader), 0);
  // The reader accepts only a container as its start value, so it stays without a page and the run
  // after it is refused.
  EXPECT_EQ(r::GiveImage(&reader, 0, 12345), r::kErrParam);  // not a container
  EXPECT_EQ(r::RunChain(reinterpret_cast<uintptr_t>(&reader), nullptr, 0), r::kErrParam);
  EXPECT_EQ(r::CloseModuleElement(&reader), 0);
}

}  // namespace

namespace {

// A driver as the runtime reaches it through its host's function: it answers the transfer's
// messages, passing its page's tags and data on to the next element it was given, and records the
// codes it got.
struct TransferDriver {
  std::vector<uint32_t> codes;
  Record16 next;
  std::vector<uint8_t> page;
  size_t sent = 0;
  int32_t failStartPage = 0;
  bool endZoneAnswer = false;  // the end of the data answered as an end of zone, not 0
};
// The message function ignores its context argument and finds its state here, so this must point
// to a living driver whenever the function is called.
TransferDriver* g_transferDriver = nullptr;

int32_t TransferDriverProc(uintptr_t, uint32_t code, uintptr_t p1, uintptr_t p2) {
  TransferDriver& d = *g_transferDriver;
  d.codes.push_back(code);
  // Passes a message to the next element, or answers 0 if none was linked or its handle no longer
  // resolves.
  auto toNext = [&](uint32_t c, uintptr_t a, uintptr_t b) {
    auto proc = km::runtime::ResolveHostFunction<int32_t(uintptr_t, uint32_t, uintptr_t, uintptr_t)>(
        d.next.words[0], km::runtime::HostObjectKind::MessageFunction);
    return proc ? proc(d.next.words[2], c, a, b) : 0;
  };
  switch (code) {
    case 0x110: std::memcpy(&d.next, reinterpret_cast<const void*>(p1), sizeof d.next); return 0;
    case 0x522: return d.failStartPage;
    // The page's tags must reach the next element before the message itself is passed on. The page
    // is 24 pixels wide with one byte each, so its length is the byte count divided by 24. The dpi
    // pair lives on the stack, so the receiver can use the pointer only during the call.
    case 0x603: {
      toNext(0x321, 256, 24);
      toNext(0x321, 257, static_cast<uintptr_t>(d.page.size() / 24));
      toNext(0x321, 258, 8);
      int32_t dpi[2] = {50, 1};
      toNext(0x322, 282, reinterpret_cast<uintptr_t>(dpi));
      return toNext(code, p1, p2);
    }
    case 0x602: {
      // Fills the caller's buffer with at most the low 16 bits of the first parameter, hands just
      // those bytes to the next element and answers their number. The answer thus tells the run
      // whether to ask again.
      const size_t n = std::min<size_t>(p1 & 0xFFFF, d.page.size() - d.sent);
      // The code -4522 sits in the high half with a low half of 0. It is shifted as an unsigned
      // value because shifting a negative one left was undefined before C++20.
      if (n == 0) return d.endZoneAnswer ? static_cast<int32_t>(static_cast<uint32_t>(-4522) << 16) : 0;
      std::memcpy(reinterpret_cast<void*>(p2), d.page.data() + d.sent, n);
      d.sent += n;
      toNext(0x602, n, p2);
      return static_cast<int32_t>(n);
    }
    case 0x532: case 0x531: return toNext(code, p1, p2);
    default: return 0;
  }
}

}  // namespace

// "ZONMOPAL" takes the page a driver passes on into the container it was started with, and a run
// of the chain on a driver's context block is one transfer through the driver: its batch, its page,
// its tags and its data block by block until it has no more (0 or the end of its zone), then its
// page and batch ended. A failing page start ends the batch and is the answer; the container then
// holds nothing.
TEST_F(ImageModulesTest, APageTransferredFromADriverLandsInTheContainer) {
  struct Case {
    const char* name;
    int32_t failStartPage;
    bool endZoneAnswer;
  };
  const Case cases[] = {{"data ends with 0", 0, false}, {"data ends with the end of its zone", 0, true},
                        {"the page does not start", -4401, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransferDriver driver;
    g_transferDriver = &driver;
    driver.failStartPage = c.failStartPage;
    driver.endZoneAnswer = c.endZoneAnswer;
    // 16,800 bytes need three data calls of 8192, 8192 and 416 bytes, and a fourth that finds
    // nothing left.
    driver.page.resize(24 * 700);  // 24 x 700 grey pixels: more than one 8192-byte block
    for (size_t i = 0; i < driver.page.size(); ++i) driver.page[i] = static_cast<uint8_t>(i * 13);
    const uint32_t function = r::RegisterHostFunction(&TransferDriverProc, r::HostObjectKind::MessageFunction);
    // Laid out like an element record: the driver's function in word 0 and a context in word 2.
    // The function must stay registered until the run has returned.
    const uint32_t words[4] = {function, 0, 99, 0};  // a context block's first words

    void* image = nullptr;
    ASSERT_EQ(r::PrepareImage(nullptr, &image), 0);
    m_containers.push_back(image);
    Record16 module;
    ASSERT_EQ(r::CreateModuleElement(0, reinterpret_cast<uintptr_t>("ZONMOPAL"), &module, r::kModuleByName), 0);
    ASSERT_EQ(r::GiveImage(&module, 0, reinterpret_cast<uintptr_t>(image)), 0);
    // Links the driver to the module by calling it directly, which is why each recorded list of
    // codes starts with 0x110.
    TransferDriverProc(0, 0x110, reinterpret_cast<uintptr_t>(&module), 0);
    std::vector<uint8_t> buffer(8192);
    const int32_t answer = r::RunChain(reinterpret_cast<uintptr_t>(words), buffer.data(), 8192);
    EXPECT_EQ(r::CloseModuleElement(&module), 0);
    r::UnregisterHostObject(function);

    auto* container = r::FindContainer(reinterpret_cast<uintptr_t>(image));
    ASSERT_NE(container, nullptr);
    if (c.failStartPage != 0) {
      EXPECT_EQ(answer, c.failStartPage);
      // The batch was opened with 0x521, so 0x531 must close it even though the page failed. There
      // is no 0x532, as no page was started.
      EXPECT_EQ(driver.codes, (std::vector<uint32_t>{0x110, 0x521, 0x522, 0x531}));
      EXPECT_TRUE(container->Data().empty());
      continue;
    }
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(container->Ended());
    EXPECT_EQ(container->Data(), driver.page);
    uint32_t value = 0;
    EXPECT_TRUE(container->GetTag(257, &value));
    EXPECT_EQ(value, 700u);
    EXPECT_TRUE(container->GetTag(282, &value));
    // The low half holds 50 (0x32) and the high half 1, the reverse of values such as 0x012C0001
    // that the reader tests put into containers.
    EXPECT_EQ(value, 0x00010032u);  // 50/1, packed as the kit's preview reads it
    const std::vector<uint32_t> begin = {0x110, 0x521, 0x522, 0x603, 0x602};
    // The first five and the last two codes are compared separately, so at least seven must exist
    // or the ranges would overlap. The number of data calls between them is left open.
    ASSERT_GE(driver.codes.size(), begin.size() + 2);
    EXPECT_EQ(std::vector<uint32_t>(driver.codes.begin(), driver.codes.begin() + 5), begin);
    EXPECT_EQ(std::vector<uint32_t>(driver.codes.end() - 2, driver.codes.end()), (std::vector<uint32_t>{0x532, 0x531}));
  }
  // Without a function handle in word 0 there is no driver to run, so the block is refused.
  const uint32_t none[4] = {0, 0, 0, 0};
  std::vector<uint8_t> buffer(16);
  EXPECT_EQ(r::RunChain(reinterpret_cast<uintptr_t>(none), buffer.data(), 16), r::kErrParam);
  Record16 module;
  ASSERT_EQ(r::CreateModuleElement(0, reinterpret_cast<uintptr_t>("ZONMOPAL"), &module, r::kModuleByName), 0);
  int unknown = 0;
  // This module can be started only on a container. A refused start leaves it open, so it still
  // has to be closed.
  EXPECT_EQ(r::GiveImage(&module, 0, reinterpret_cast<uintptr_t>(&unknown)), r::kErrParam);
  EXPECT_EQ(r::CloseModuleElement(&module), 0);
}
