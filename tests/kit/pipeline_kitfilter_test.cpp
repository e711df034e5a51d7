// The kit filter thread's pieces on the test's own thread: the filter pipe the settings choose,
// the state machine from a scripted input queue into the pipe end, the pipe end itself, the
// reading of an image container, and the kit's filters that run pages through the runtime's
// modules (CZonmFilter, CSaveFileFilter).
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKFilterPipeEndC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/ZonCodes.h"
#include "kit/ipmanager/CIPManager.h"
#include "kit/filters/CSaveFileFilter.h"
#include "kit/filters/CZonmFilter.h"
#include "kit/pipeline/SDKQueueC.h"
#include "platform/com.h"
#include "runtime/imagecontainers.h"
#include "runtime/imagemodules.h"
#include "support/TestDriver.h"
#include "testsupport/TempRoot.h"

namespace {

// A long tag whose driver value is its value.
class KitFilterTag : public kittest::TestLongTag {
 public:
  using kittest::TestLongTag::TestLongTag;
  int32_t DriverGetLong(int32_t) override { return value; }
};

// Every message of a queue, as text: "WS1", "L256=80", "R282=300/1", "A1792=note", "D4096", "WD",
// "NP", "SD", "E-4464", "B", "ES", "ER".
std::vector<std::string> KitFilterDrain(SDKQueueC& queue) {
  // Parameters the reader needs are printed as decimal numbers, so a tag fed as 0x600 shows as
  // L1536 and one fed as 0x5A8 as L1448.
  std::vector<std::string> out;
  while (!queue.IsEmpty()) {
    // The message belongs to this function once it leaves the queue and is deleted at the end of
    // the pass, so its values have to be copied into the text before that.
    std::unique_ptr<SDKMsgC> msg(queue.GetBuffer(0, nullptr, 0));
    // The type alone decides which class the message is cast to, with no check at run time. A new
    // case must name the class that really carries that type.
    switch (msg->GetType()) {
      case SDK_MSG_WINDOW_START:
        out.push_back("WS" + std::to_string(static_cast<SDKMsgWindowStartC*>(msg.get())->GetWindow()));
        break;
      case SDK_MSG_WINDOW_DONE: out.push_back("WD"); break;
      case SDK_MSG_NEXTPAGE: out.push_back("NP"); break;
      case SDK_MSG_SCAN_DONE: out.push_back("SD"); break;
      case SDK_MSG_BARDATAREADY: out.push_back("B"); break;
      case SDK_MSG_ENDORSER_DATA_START: out.push_back("ES"); break;
      case SDK_MSG_ENDORSER_DATA_READY: out.push_back("ER"); break;
      case SDK_MSG_ERROR: out.push_back("E" + std::to_string(static_cast<SDKMsgErrorC*>(msg.get())->GetCode())); break;
      // Just the size goes into the text. A test that also cares about the bytes collects them
      // first, as KitZonmDrain does.
      case SDK_MSG_DATA: out.push_back("D" + std::to_string(static_cast<SDKMsgDataBaseC*>(msg.get())->GetSize())); break;
      case SDK_MSG_TAG_LONG: {
        auto* t = static_cast<SDKMsgTagLongC*>(msg.get());
        out.push_back("L" + std::to_string(t->GetTag()) + "=" + std::to_string(t->GetValue()));
        break;
      }
      case SDK_MSG_TAG_RAT: {
        auto* t = static_cast<SDKMsgTagRatC*>(msg.get());
        out.push_back("R" + std::to_string(t->GetTag()) + "=" + std::to_string(t->GetNumerator()) + "/" +
                      std::to_string(t->GetDenominator()));
        break;
      }
      case SDK_MSG_TAG_ASCII: {
        auto* t = static_cast<SDKMsgTagAsciiC*>(msg.get());
        out.push_back("A" + std::to_string(t->GetTag()) + "=" + t->GetText());
        break;
      }
      // An unlisted type still leaves a mark, so an unexpected message breaks the comparison with
      // the expected list instead of vanishing.
      default: out.push_back("?"); break;
    }
  }
  return out;
}

// Builds a data message whose bytes count up from the seed and wrap at 256. The buffer holds
// 0x1000 bytes and the size is not checked, so callers must stay at or below 4096. The caller owns
// the result until it puts it into a queue.
SDKMsgC* KitFilterData(size_t size, uint8_t seed) {
  auto* msg = new SDKMsgDataC<0x1000>;
  for (size_t i = 0; i < size; ++i) msg->GetPtr()[i] = static_cast<uint8_t>(seed + i);
  msg->SetSize(static_cast<uint32_t>(size));
  return msg;
}

// A driver whose image-processing set-up can fail.
class KitFilterDriver : public kittest::TestDriverC {
 public:
  bool setupFails = false;
  uint32_t marksSeen = 0;
  HRESULT comDuringSetUp = E_FAIL;  // CoInitialize's answer in the set-up: S_FALSE when COM is on
  // Stands in for the real set-up and notes how it was called: the marks asked for, and whether
  // COM was already initialized on the calling thread.
  bool PrepareImageComponents(uint32_t dwMarks) override {
    marksSeen = dwMarks;
    // CoInitialize answers S_OK for the first initialization on a thread and S_FALSE for a further
    // one. Both count as success, so the CoUninitialize below is needed to put the count back.
    comDuringSetUp = CoInitialize(nullptr);
    CoUninitialize();
    // The probe is finished and balanced before the throw, so a failing set-up leaves no COM count
    // of its own behind.
    if (setupFails) throw 1;
    return false;
  }
};

// Runs the driver's filter loop on the test's thread: a script goes into the input queue, and the
// output queue is read as text afterwards.
class KitFilterPagesTest : public ::testing::Test {
 protected:
  // TearDown runs while the fixture's driver still exists, so containers and modules must have
  // been released by the end of the batch, not by the driver's destructor.
  void TearDown() override {
    EXPECT_EQ(km::runtime::LiveContainerCount(), 0u);
    EXPECT_EQ(km::runtime::LiveModuleCount(), 0u);
  }
  void Feed(std::initializer_list<SDKMsgC*> messages) {
    for (SDKMsgC* m : messages) m_input.PutBuffer(m);
  }
  // FilterPages works on the calling thread, so the whole script has to be queued before this
  // call. Draining the output afterwards leaves it empty for the next case of a table.
  std::vector<std::string> Run() {
    m_driver.FilterPages(&m_input, &m_output);
    return KitFilterDrain(m_output);
  }
  KitFilterDriver m_driver;
  SDKQueueC m_input;
  SDKQueueC m_output;
};

TEST(KitFilterPipeTest, TheSettingsChooseThePipe) {
  struct Case {
    const char* name;
    // These become tags of the case's driver. An entry with value 0 is a setting that exists but
    // is off, which must choose the same pipe as no entry.
    std::vector<std::pair<const char*, int32_t>> on;  // image-processing settings by name
    int32_t scanOrientation, dataOrientation, compression, axisMode, key12050;
    // Modules are listed in order with a bar between them, and a comma starts a module's option.
    // Deskew of a page with compression 4 gives G42RUN|RUN2RAS|ZONIP: the page is unpacked before
    // ZONIP gets it. With compression 1 the two unpacking modules drop out.
    const char* pipe;
  } cases[] = {
      {"nothing on, no turn", {}, 1, 1, 1, 1, 1, ""},
      {"nothing on, a turn", {}, 1, 2, 1, 1, 1, "ZONROT,1"},
      {"nothing on, a turn of a Group 4 page", {}, 1, 4, 4, 1, 1, "ZONROT"},
      {"a turn the model does not allow", {}, 1, 2, 1, 0, 1, ""},
      {"a component", {{"Component", 1}}, 1, 1, 1, 1, 1, "ZONIP"},
      {"deskew of a Group 4 page", {{"Deskew", 1}}, 1, 1, 4, 1, 1, "G42RUN|RUN2RAS|ZONIP"},
      {"barcodes and a turn", {{"BarcodeEnabled", 1}}, 2, 1, 1, 1, 1, "ZONROT,1|ZONIP"},
      {"patch codes, the turn not allowed", {{"PatchcodeEnabled", 1}}, 2, 1, 4, 0, 1, "G42RUN|RUN2RAS|ZONIP"},
      {"borders with model value 12050 = 2", {{"BlackBorderRemoval", 1}}, 1, 1, 1, 1, 2, "fake pipe"},
      {"settings there but off", {{"Deskew", 0}, {"BarcodeEnabled", 0}}, 1, 1, 1, 1, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new driver, declared before the tags that refer to it, so the tags are
    // destroyed first.
    kittest::TestDriverC driver;
    std::vector<std::unique_ptr<KitFilterTag>> tags;
    tags.push_back(std::make_unique<KitFilterTag>(driver, 0x113, "ScanOrientation", c.scanOrientation));
    tags.push_back(std::make_unique<KitFilterTag>(driver, 0x114, "DataOrientation", c.dataOrientation));
    tags.push_back(std::make_unique<KitFilterTag>(driver, 0x103, "Compression", c.compression));
    // The named settings take running ids, so their id depends on their place in the case:
    // BarcodeEnabled is 0x7F00 in one case and 0x7F01 in another. They can be found by name alone,
    // while Component gets the fixed id 0x1521.
    uint16_t id = 0x7F00;
    for (const auto& [name, value] : c.on) {
      const bool component = std::string(name) == "Component";
      tags.push_back(std::make_unique<KitFilterTag>(driver, component ? 0x1521 : id++, name, value));
    }
    // Comes after the last tag has been made and before the driver is asked for anything; the
    // other tests that add tags keep the same order.
    driver.FixUpTagIDs();
    driver.m_lAreaAxisMode = c.axisMode;
    driver.m_lKey12050 = c.key12050;
    EXPECT_EQ(driver.GetFilterPipe(), c.pipe);
  }
}

TEST_F(KitFilterPagesTest, APageGoesThroughTheReaderWithItsTagsAndHeldTagsBehindIt) {
  // One setting that is on is enough to send the page through the image-processing pipe, and with
  // it through the reader.
  KitFilterTag deskew(m_driver, 0x7F10, "Deskew", 1);
  m_driver.FixUpTagIDs();
  Feed({new SDKMsgTagLongC(0x514, 3),  // the scan type stays here
        new SDKMsgTagLongC(0x600, 7),  // held from the start state
        new SDKMsgWindowStartC(1), new SDKMsgTagLongC(256, 80), new SDKMsgTagLongC(257, 125),
        new SDKMsgTagLongC(258, 1), new SDKMsgTagLongC(259, 4), new SDKMsgTagLongC(0x7844, 1),
        new SDKMsgTagRatC(282, 600000, 2000), new SDKMsgTagRatC(283, 100000, 3), new SDKMsgTagRatC(0x5000, 1, 3),
        new SDKMsgTagAsciiC(0x700, "note"), KitFilterData(4000, 1), KitFilterData(4000, 2),
        new SDKMsgTagLongC(256, 999),  // the data state drops a late width
        new SDKMsgTagLongC(0x9000, 5), KitFilterData(2000, 3), new SDKMsgWindowDoneC,
        new SDKMsgTagLongC(0x9001, 6), new SDKMsgNextPageC, new SDKMsgScanDoneC});
  // The resolutions become whole numbers: 600000/2000 is 300/1, and 100000/3, about 33333, is held
  // at 32767/1. The blocks of 4000, 4000 and 2000 bytes are repacked as 4096, 4096 and 1808. The
  // held tags follow the last data in order of arrival, even 0x9000 (36864), which came between
  // two blocks. Tags 0x514 and 0x7844 do not come out.
  const std::vector<std::string> expected = {
      "WS1",  "L256=80", "L257=125", "L258=1", "L259=1",  // compressed: the reader is told 1
      "R282=300/1", "R283=32767/1", "D4096", "D4096", "D1808", "L1536=7", "R20480=1/3", "A1792=note", "L36864=5",
      "WD", "L36865=6", "NP", "SD"};
  EXPECT_EQ(Run(), expected);
  // Deskew asks for the component and deskew marks together, and not for the codes mark that the
  // barcode test sees.
  EXPECT_EQ(m_driver.marksSeen, KitFilterDriver::kIPMarkComponent | KitFilterDriver::kIPMarkDeskewBorder);
}

TEST_F(KitFilterPagesTest, ABatchSeparatorFlushesTheHeldTags) {
  struct Case {
    const char* name;
    // A function and not a list, so that the messages are allocated when the case runs and go
    // straight into the queue, which takes them over.
    std::vector<SDKMsgC*> (*script)();
    std::vector<std::string> expected;
  } cases[] = {
      {"in the tags state",
       [] {
         return std::vector<SDKMsgC*>{new SDKMsgWindowStartC(1), new SDKMsgTagLongC(256, 80), new SDKMsgTagLongC(0x600, 1),
                                      new SDKMsgTagLongC(0x5A8, 0), new SDKMsgErrorC(ZON_ERR_BATCHSEP),
                                      new SDKMsgNextPageC, new SDKMsgScanDoneC};
       },
       {"WS1", "L1536=1", "L1448=1", "E-4464", "NP", "SD"}},
      {"in the data state",
       [] {
         return std::vector<SDKMsgC*>{new SDKMsgWindowStartC(1), new SDKMsgTagLongC(256, 80), KitFilterData(100, 0),
                                      new SDKMsgTagLongC(0x601, 2), new SDKMsgErrorC(ZON_ERR_BATCHSEP),
                                      new SDKMsgScanDoneC};
       },
       {"WS1", "L30785=0", "D0", "L1537=2", "L1448=1", "E-4464", "SD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (SDKMsgC* m : c.script()) m_input.PutBuffer(m);
    // The same driver serves both cases, so the loop has to begin again in its start state on each
    // run.
    EXPECT_EQ(Run(), c.expected);
  }
}

TEST_F(KitFilterPagesTest, TheBatchEndsWithOneEndMessage) {
  struct Case {
    const char* name;
    std::vector<SDKMsgC*> (*script)();
    std::vector<std::string> expected;
    // What the loop did not take. It stops at the message that ends the batch, so in the third
    // case the scan done behind the misplaced data stays in the queue.
    std::vector<std::string> leftInInput;
  } cases[] = {
      {"scan done in the start state", [] { return std::vector<SDKMsgC*>{new SDKMsgScanDoneC}; }, {"SD"}, {}},
      {"an error in the start state", [] { return std::vector<SDKMsgC*>{new SDKMsgErrorC(ZON_ERR_NOPAGE)}; },
       {"E-4401"}, {}},
      {"data before a window start",
       [] { return std::vector<SDKMsgC*>{KitFilterData(10, 0), new SDKMsgScanDoneC}; }, {"E-4433"}, {"SD"}},
      {"a window done in the tags state",
       [] { return std::vector<SDKMsgC*>{new SDKMsgWindowStartC(1), new SDKMsgWindowDoneC}; }, {"E-4433"}, {}},
      {"an error in the data state drops the held tags",
       [] {
         return std::vector<SDKMsgC*>{new SDKMsgWindowStartC(1), new SDKMsgTagLongC(0x600, 1), KitFilterData(10, 0),
                                      new SDKMsgErrorC(-4450)};
       },
       {"E-4450"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (SDKMsgC* m : c.script()) m_input.PutBuffer(m);
    EXPECT_EQ(Run(), c.expected);
    // Draining the input also clears it, so a message left over from one case cannot end the next
    // one early.
    EXPECT_EQ(KitFilterDrain(m_input), c.leftInInput);
  }
}

TEST_F(KitFilterPagesTest, TheThreadBodyHasCOMWhileProcessingIsOn) {
  KitFilterTag patches(m_driver, 0x7F12, "PatchcodeEnabled", 1);
  m_driver.FixUpTagIDs();
  Feed({new SDKMsgScanDoneC});
  // The thread's body is called directly, so the COM state it sets up and takes down is that of
  // the test's thread and can be probed from here.
  m_driver.RunFilterPagesOn(&m_input, &m_output);
  // S_FALSE means COM was already on when the set-up ran, so the thread body had initialized it
  // before calling FilterPages.
  EXPECT_EQ(m_driver.comDuringSetUp, S_FALSE);
  EXPECT_EQ(KitFilterDrain(m_output), std::vector<std::string>{"SD"});
  // S_OK shows that the count on this thread was back at zero. The call adds one itself, hence the
  // CoUninitialize after it.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);  // and none after it
  CoUninitialize();
  EXPECT_FALSE(m_driver.m_bFilterThreadRunning.load());
}

TEST_F(KitFilterPagesTest, AFailedImageProcessingSetUpEndsTheBatchWith4614) {
  KitFilterTag barcodes(m_driver, 0x7F11, "BarcodeEnabled", 1);
  m_driver.FixUpTagIDs();
  m_driver.setupFails = true;
  Feed({new SDKMsgWindowStartC(1), KitFilterData(10, 0), new SDKMsgWindowDoneC, new SDKMsgScanDoneC});
  EXPECT_EQ(Run(), std::vector<std::string>{"E-4614"});
  // Unlike a message out of order, a failed set-up empties the input: the page and the scan done
  // queued behind it are gone too.
  EXPECT_TRUE(m_input.IsEmpty());
  EXPECT_EQ(m_driver.marksSeen, KitFilterDriver::kIPMarkCodes);
}

// A manager whose end of the batch fails: the loop throws on its way out.
class FailingEndManager : public CIPManager {
 public:
  using CIPManager::CIPManager;
  // Throws for code 2 and hands the other commands to the base class, so the batch runs as usual
  // up to its end.
  void Command(int32_t iCode) override {
    if (iCode == 2) throw ZON_ERR_HARDWARE;
    CIPManager::Command(iCode);
  }
};

TEST_F(KitFilterPagesTest, AThrowOutOfTheLoopEndsTheBatchAndLeavesNeitherCOMNorTheRunningFlag) {
  KitFilterTag patches(m_driver, 0x7F12, "PatchcodeEnabled", 1);
  m_driver.FixUpTagIDs();
  // Replaces the driver's manager before the run; the driver's pointer owns the new one from here
  // on.
  m_driver.m_pIPManager.reset(new FailingEndManager(&m_driver));
  Feed({new SDKMsgScanDoneC});
  m_driver.RunFilterPagesOn(&m_input, &m_output);
  // The error stands in place of the scan done, not next to it, so the receiver still sees exactly
  // one end of the batch.
  EXPECT_EQ(KitFilterDrain(m_output), std::vector<std::string>{"E-4431"});
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
  EXPECT_FALSE(m_driver.m_bFilterThreadRunning.load());
}

TEST(KitFilterPipeEndTest, MessagesBecomePipelineMessagesOfItsOwnQueue) {
  SDKQueueC mine, other;
  // Two pipe ends are open at the same time, to show that each finds its own queue from its own
  // record and not from shared state.
  SDKFilterPipeEndC pipe(&mine), second(&other);
  ASSERT_EQ(pipe.Open(), 0);
  ASSERT_EQ(second.Open(), 0);
  std::vector<uint8_t> bytes(10000, 0x5A);
  // Numerator and denominator, passed by address. The text and data sends below pass addresses as
  // well, so these buffers must outlive the calls.
  int32_t rational[2] = {300, 1};
  EXPECT_EQ(pipe.Send(ZON_DRV_NZONE, 0, 0), 0);
  EXPECT_EQ(pipe.Send(ZON_TAG_SET_LONG, 256, 80), 0);
  EXPECT_EQ(pipe.Send(ZON_TAG_SET_RATIONAL, 282, reinterpret_cast<uintptr_t>(rational)), 0);
  EXPECT_EQ(pipe.Send(ZON_TAG_SET_ASCII, 0x700, reinterpret_cast<uintptr_t>("text")), 0);
  // The 10000 bytes are split on the way into the queue: 4096, 4096 and 1808.
  EXPECT_EQ(pipe.Send(ZON_DRV_DATA, bytes.size(), reinterpret_cast<uintptr_t>(bytes.data())), 0);
  EXPECT_EQ(pipe.Send(ZON_DRV_BARDATAREADY, 0, 0), 0);
  EXPECT_EQ(pipe.Send(ZON_DRV_ENDORSER_DATA_START, 0, 0), 0);
  EXPECT_EQ(pipe.Send(ZON_DRV_ENDORSER_DATA_READY, 0, 0), 0);
  EXPECT_EQ(pipe.Send(ZON_DRV_NEXTPAGE, 0, 0), 0);
  // End of page and extra page are answered with 0 but put nothing into the queue; the expected
  // list goes from the endorser messages to the next page and stops there.
  EXPECT_EQ(pipe.Send(ZON_DRV_EPAGE, 0, 0), 0);
  EXPECT_EQ(pipe.Send(ZON_DRV_EXTRAPAGE, 0, 0), 0);
  HMODULE module = nullptr;
  // This request is answered through the pointer in the second parameter and leaves no message.
  EXPECT_EQ(pipe.Send(0x221, 0, reinterpret_cast<uintptr_t>(&module)), 0);
  EXPECT_EQ(module, SDKGetModuleInstance());
  EXPECT_EQ(second.Send(ZON_TAG_SET_LONG, 257, 1), 0);
  const std::vector<std::string> expected = {"WS1", "L256=80", "R282=300/1", "A1792=text", "D4096", "D4096",
                                             "D1808", "B", "ES", "ER", "NP"};
  EXPECT_EQ(KitFilterDrain(mine), expected);
  EXPECT_EQ(KitFilterDrain(other), std::vector<std::string>{"L257=1"});
  // Once closed, its context is gone: nothing more reaches the queue.
  const SDKNextElement record = pipe.Record();
  // The record was copied beforehand, so the test can still send through it after the close, as a
  // module holding on to it would.
  pipe.Close();
  // A late send is answered with 0, not with an error, and its message is dropped.
  EXPECT_EQ(SDKSendToModule(record, ZON_TAG_SET_LONG, 256, 1), 0);
  EXPECT_TRUE(mine.IsEmpty());
}

TEST_F(KitFilterPagesTest, AContainerIsReadAsOnePage) {
  // Without an image the answer is an error code, and the queue stays empty: no window start goes
  // out for a page that will not follow.
  EXPECT_EQ(m_driver.ReadContainerImage(nullptr, &m_output), ZON_ERR_NOPAGE);
  EXPECT_TRUE(m_output.IsEmpty());
  void* image = nullptr;
  // The container is built in order: prepare, tags, data, end. It is read after it has been ended.
  ASSERT_EQ(SDKRtPrepareImage(nullptr, &image), 0);
  ASSERT_EQ(SDKRtSetImageTag(image, 256, 10), 0);
  std::vector<uint8_t> bytes(5000, 1);
  ASSERT_EQ(SDKRtAddImageData(image, bytes.data(), 5000), 0);
  ASSERT_EQ(SDKRtEndImage(image), 0);
  EXPECT_EQ(m_driver.ReadContainerImage(image, &m_output), 0);
  // The 5000 bytes come out as 4096 and 904. Tag 1894 is in the output although the test did not
  // set it, and the reading adds the page and batch ends itself.
  const std::vector<std::string> expected = {"WS1", "L256=10", "L1894=0", "D4096", "D904", "WD", "NP", "SD"};
  EXPECT_EQ(KitFilterDrain(m_output), expected);
  // Reading leaves the container with its owner. Without this release the live count in TearDown
  // would be 1.
  EXPECT_EQ(SDKRtReleaseImage(image), 0);
}

// ---- The runtime's page filters: CZonmFilter and CSaveFileFilter on the test's own thread ----

// The queue's messages as text (KitFilterDrain), and the bytes of its data messages in order.
std::vector<std::string> KitZonmDrain(SDKQueueC& queue, std::vector<uint8_t>* bytes) {
  // KitFilterDrain deletes the messages as it reads them, so the bytes are taken out first and
  // each message moves on to a second queue in its old order.
  SDKQueueC copy;
  while (!queue.IsEmpty()) {
    SDKMsgC* msg = queue.GetBuffer(0, nullptr, 0);
    if (msg->GetType() == SDK_MSG_DATA) {
      auto* data = static_cast<SDKMsgDataBaseC*>(msg);
      bytes->insert(bytes->end(), data->GetPtr(), data->GetPtr() + data->GetSize());
    }
    copy.PutBuffer(msg);
  }
  return KitFilterDrain(copy);
}

// Data messages of at most 4096 bytes carrying the bytes.
std::vector<SDKMsgC*> KitZonmBlocks(const std::vector<uint8_t>& bytes) {
  std::vector<SDKMsgC*> blocks;
  for (size_t at = 0; at < bytes.size(); at += 0x1000) {
    // The last block takes what is left: 20000 bytes give four blocks of 4096 and one of 3616. An
    // empty page gives no blocks at all.
    const size_t n = std::min<size_t>(0x1000, bytes.size() - at);
    auto* msg = new SDKMsgDataC<0x1000>;
    std::memcpy(msg->GetPtr(), bytes.data() + at, n);
    msg->SetSize(static_cast<uint32_t>(n));
    blocks.push_back(msg);
  }
  return blocks;
}

std::vector<uint8_t> KitZonmBytes(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  // The term i * 7 repeats every 256 bytes, so by itself it would make each 4096-byte block look
  // the same. i / 253 shifts the pattern: with seed 1, byte 0 is 1 and byte 4096 is 17, so swapped
  // or repeated blocks are noticed.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 253);
  return bytes;
}

// Runs a filter object between two queues on the test's thread. Unlike the fixture above it needs
// no driver.
class KitZonmFilterTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(km::runtime::LiveContainerCount(), 0u);
    EXPECT_EQ(km::runtime::LiveModuleCount(), 0u);
  }
  void Feed(std::initializer_list<SDKMsgC*> messages) {
    for (SDKMsgC* m : messages) m_input.PutBuffer(m);
  }
  // Queues a whole page in the order a scan delivers it. Every page also gets tag 282 as 300/1, so
  // that resolution appears in the expected lists without being in the tests' tag lists.
  void FeedPage(const std::vector<std::pair<uint16_t, int32_t>>& tags, const std::vector<uint8_t>& bytes) {
    m_input.PutBuffer(new SDKMsgWindowStartC(1));
    for (auto [tag, value] : tags) m_input.PutBuffer(new SDKMsgTagLongC(tag, value));
    m_input.PutBuffer(new SDKMsgTagRatC(282, 300, 1));
    for (SDKMsgC* block : KitZonmBlocks(bytes)) m_input.PutBuffer(block);
    m_input.PutBuffer(new SDKMsgWindowDoneC);
    m_input.PutBuffer(new SDKMsgNextPageC);
  }
  std::vector<std::string> Run(CZonmFilter& filter, std::vector<uint8_t>* bytes) {
    filter.SetInputQueue(&m_input);
    filter.SetOutputQueue(&m_output);
    filter.RunFilter();
    return KitZonmDrain(m_output, bytes);
  }
  // A temporary root for the files; Host turns a path such as C:\scans into the real place below
  // it.
  km::test::ScopedRoot m_root;
  SDKQueueC m_input;
  SDKQueueC m_output;
};

TEST_F(KitZonmFilterTest, PagesAreBuiltAsContainersAndReadBackInBlocks) {
  const std::vector<uint8_t> first = KitZonmBytes(20000, 1), second = KitZonmBytes(1000, 9);
  Feed({new SDKMsgTagLongC(0x1234, 5)});  // outside a page: passed on
  FeedPage({{256, 100}, {257, 200}, {258, 8}, {259, 1}, {262, 1}, {277, 1}, {0x1235, 7}}, first);
  // The second page announces only its size: the rest is the first page's.
  FeedPage({{256, 100}, {257, 10}}, second);
  Feed({new SDKMsgTagLongC(257, 10), new SDKMsgScanDoneC});

  CZonmFilter filter;
  std::vector<uint8_t> bytes;
  // The blocks of 4096 are regrouped into 8192, 8192 and 3616. Tag 4661 and the resolution come
  // out ahead of the page's description, which has an order of its own (277, 258, 262, 259, 256,
  // 257) whatever order it was fed in. The length sent after the last page lies outside a page and
  // passes straight through.
  const std::vector<std::string> expected = {
      "L4660=5",
      "WS1", "L4661=7", "R282=300/1", "L277=1", "L258=8", "L262=1", "L259=1", "L256=100", "L257=200",
      "D8192", "D8192", "D3616", "WD", "NP",
      "WS1", "R282=300/1", "L277=1", "L258=8", "L262=1", "L259=1", "L256=100", "L257=10", "D1000", "WD", "NP",
      "L257=10", "SD"};
  EXPECT_EQ(Run(filter, &bytes), expected);
  std::vector<uint8_t> both(first);
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(bytes, both);
  EXPECT_EQ(filter.LastPage().lBitsPerSample, 8);
  EXPECT_EQ(filter.LastPage().lLength, 10);
  EXPECT_EQ(filter.LastPage().lXResolution, 300);
  EXPECT_EQ(filter.LastPage().lPlanar, CZonmFilter::kNotSet);  // never announced
}

TEST_F(KitZonmFilterTest, ALengthThatComesWithTheDataReachesThePageAndAnErrorDropsAPageInProgress) {
  // 257 arrives among the data blocks (a page whose length is known at its end).
  Feed({new SDKMsgWindowStartC(1), new SDKMsgTagLongC(256, 16), new SDKMsgTagLongC(258, 1)});
  for (SDKMsgC* block : KitZonmBlocks(KitZonmBytes(6, 3))) m_input.PutBuffer(block);
  Feed({new SDKMsgTagLongC(257, 3), new SDKMsgWindowDoneC});
  // The next page is cut by an error: its container goes, the error passes on.
  Feed({new SDKMsgWindowStartC(1), KitFilterData(100, 0), new SDKMsgErrorC(ZON_ERR_PAPERJAM)});
  CZonmFilter filter;
  std::vector<uint8_t> bytes;
  // A row of 16 one-bit pixels takes 2 bytes, so 3 rows match the 6 bytes. The length arrived
  // after the data but goes out before it, because the page is sent on once it is complete. Of the
  // cut page just the window start gets out, and the error ends the run without a scan done.
  const std::vector<std::string> expected = {"WS1", "L258=1", "L256=16", "L257=3", "D6", "WD", "WS1", "E-4426"};
  EXPECT_EQ(Run(filter, &bytes), expected);
}

// What libtiff reads from the saved file.
struct KitSavedTiff {
  uint32_t width = 0, length = 0;
  uint16_t bits = 0, samples = 0, photometric = 0;
  std::vector<uint8_t> rows;
};

bool KitReadSavedTiff(const std::string& path, KitSavedTiff* t) {
  TIFF* in = TIFFOpen(path.c_str(), "r");
  if (!in) return false;
  TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &t->width);
  TIFFGetField(in, TIFFTAG_IMAGELENGTH, &t->length);
  // The defaulted getter fills in the TIFF default when the file lacks the tag, which is 1 for
  // bits as well as samples.
  TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &t->bits);
  TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &t->samples);
  TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &t->photometric);
  t->rows.resize(static_cast<size_t>(TIFFStripSize(in)));
  // Reads strip 0 alone and succeeds if it decodes to its full size. The callers compare these
  // rows with the whole page, so the page has to be stored as a single strip.
  const tmsize_t got = TIFFReadEncodedStrip(in, 0, t->rows.data(), static_cast<tmsize_t>(t->rows.size()));
  TIFFClose(in);
  return got == static_cast<tmsize_t>(t->rows.size());
}

TEST_F(KitZonmFilterTest, TheSaveFilterWritesEachPageLibtiffReadsBackAndPassesItOn) {
  // The folder must exist beforehand; the bad path test below shows that the filter does not
  // create it.
  std::filesystem::create_directories(m_root.Host("C:\\scans"));
  struct Case {
    const char* name;
    int32_t width, length, bits, samples, photometric;
  } cases[] = {
      {"1-bit", 21, 6, 1, 1, 0},
      {"grey", 33, 150, 8, 1, 1},
      {"colour", 40, 50, 8, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows are rounded up to whole bytes before they are multiplied by the length: 21 one-bit
    // pixels need 3 bytes, so 6 rows take 18. The grey and colour pages, 4950 and 6000 bytes, each
    // span two data messages.
    const size_t size = (static_cast<size_t>(c.width) * c.bits * c.samples + 7) / 8 * c.length;
    const std::vector<uint8_t> page = KitZonmBytes(size, static_cast<uint8_t>(c.width));
    FeedPage({{256, c.width}, {257, c.length}, {258, c.bits}, {259, 1}, {262, c.photometric}, {277, c.samples}}, page);
    Feed({new SDKMsgScanDoneC});
    // The cases share one path, so each run has to replace the file of the run before it.
    CSaveFileFilter filter("C:\\scans\\page.tif");
    std::vector<uint8_t> bytes;
    std::vector<std::string> events = Run(filter, &bytes);
    EXPECT_EQ(bytes, page);  // passed on as it came
    EXPECT_EQ(events.front(), "WS1");
    EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()), (std::vector<std::string>{"WD", "NP", "SD"}));
    EXPECT_NE(std::find(events.begin(), events.end(), "L258=" + std::to_string(c.bits)), events.end());
    KitSavedTiff saved;
    // The filter is still alive here, so the file must be complete when its run ends and cannot
    // wait for the destructor.
    ASSERT_TRUE(KitReadSavedTiff(m_root.Host("C:\\scans\\page.tif"), &saved));
    EXPECT_EQ(saved.width, static_cast<uint32_t>(c.width));
    EXPECT_EQ(saved.length, static_cast<uint32_t>(c.length));
    EXPECT_EQ(saved.bits, c.bits);
    EXPECT_EQ(saved.samples, c.samples);
    EXPECT_EQ(saved.photometric, c.photometric);
    EXPECT_EQ(saved.rows, page);
  }
}

TEST_F(KitZonmFilterTest, ASaveFilterWithABadPathEndsTheBatchWithTheErrorAndLeavesNoFile) {
  FeedPage({{256, 8}, {257, 2}, {258, 8}, {277, 1}}, KitZonmBytes(16, 0));
  FeedPage({{256, 8}, {257, 2}}, KitZonmBytes(16, 1));
  Feed({new SDKMsgScanDoneC});
  CSaveFileFilter filter("C:\\no such folder\\page.tif");
  std::vector<uint8_t> bytes;
  // The save filter passes messages on as they come, with the tags in the order they were fed. The
  // first page is therefore out up to its data, and the error appears where its window done would
  // have been.
  const std::vector<std::string> expected = {"WS1", "L256=8", "L257=2", "L258=8", "L277=1", "R282=300/1", "D16", "E-4515"};
  EXPECT_EQ(Run(filter, &bytes), expected);
  EXPECT_TRUE(m_input.IsEmpty());  // the rest of the batch was dropped
  EXPECT_FALSE(std::filesystem::exists(m_root.Host("C:\\no such folder")));
}

}  // namespace
