/*
 * Builds a driver whose pages, keys and tag values a test supplies, and runs it through ZonMain as
 * a host would. An IPInstance registers the test module, leaves a setup in the creation hook and
 * opens the driver; CreateDriver runs that setup, and StartDriver later reads what it set.
 * ScanBatch then drives the page loop, where the driver hands out its pages block by block. The
 * recording next element keeps what was passed on, for CodeMessages and LongsPassedOn to read.
 */
#include "IPTestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "platform/ui/resources.h"

namespace iptest {
namespace {

std::atomic<IPTestDriverC*> g_last{nullptr};

std::function<void(IPTestDriverC&)>& CreateHook() {
  static std::function<void(IPTestDriverC&)> hook;
  return hook;
}

// Holds no values of its own; StartDriver sets the ones the suites rely on.
constexpr SDKDefValueEntry kTable[] = {SDKDefSection(150), SDKDefEnd()};

}  // namespace

// Ids 1 and 2 are IDOK and IDCANCEL, which the scripts send to close the dialog.
const char kSelectionTemplate[] = R"(
dialog ZONIPDIALOG 0 0 300 160
  style 0x80c800c0
  caption "Image Processing"
  font 8 "MS Sans Serif"
  ltext "Available:" -1 8 6 110 10
  control 204 LISTBOX "" 8 18 110 112 style 0x50a10801
  pushbutton "Add >>" 208 126 40 50 14
  pushbutton "<< Remove" 209 126 60 50 14
  pushbutton "Settings..." 211 126 80 50 14
  ltext "Selected:" -1 184 6 100 10
  control 207 LISTBOX "" 184 18 96 112 style 0x50a10c01
  control 210 msctls_updown32 "" 284 60 10 24 style 0x50000000
  defpushbutton "OK" 1 184 138 50 14
  pushbutton "Cancel" 2 242 138 50 14
end
)";

TypeListTag::TypeListTag(SDKDriverBaseC& driver, int32_t count) : values(static_cast<size_t>(count), 0), defaults(count) {
  RegisterWithDriver(driver);
}

int32_t TypeListTag::GetLong(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < values.size() ? values[static_cast<size_t>(index)] : 0;
}

// A write outside the list is counted and dropped, and the list does not grow, so a test can tell
// that more types were written than SetLength made room for.
void TypeListTag::SetLong(int32_t index, int32_t lValue) {
  if (index < 0 || static_cast<size_t>(index) >= values.size()) {
    ++writesPastEnd;
    return;
  }
  values[static_cast<size_t>(index)] = lValue;
}

IPTestDriverC::IPTestDriverC() { g_last = this; }

// The batch ends here, while the tags and pages of this class still exist. The exchange clears the
// pointer when it still names this driver, so destroying an older driver leaves a newer one
// reachable.
IPTestDriverC::~IPTestDriverC() {
  EndBatch();
  IPTestDriverC* self = this;
  g_last.compare_exchange_strong(self, nullptr);
}

const SDKDefValueEntry* IPTestDriverC::GetDefaultValueTable() { return kTable; }

// The keys are copied before StartImageProcessing, so a test must set them in its creation setup;
// onStart is too late for them.
void IPTestDriverC::StartDriver() {
  m_lKey13100 = key13100;
  m_lKey13200 = key13200;
  m_lKey12050 = key12050;
  m_lKey13150 = key13150;
  StartImageProcessing();
  FixUpTagIDs();
  m_pStdTags[StdTagSamplesPerPixel] = &samples;
  m_pStdTags[StdTagBitsPerSample] = &bits;
  m_bFullAccess = true;
  for (int32_t i = 0; i < m_nTags; ++i) m_pTags[i].pTag->Initialize();
  for (int32_t i = 0; i < m_nTags; ++i) m_pTags[i].pTag->SetDefault();
  m_bFullAccess = false;
  // These values follow the SetDefault pass, which would otherwise overwrite them. onStart comes
  // last for the same reason and can replace any of them.
  scanType.SetLong(0, 3);
  feeder.SetLong(0, 1);
  samples.SetLong(0, 1);
  bits.SetLong(0, 1);
  colorThreshold.SetLong(0, 97);
  greyThreshold.SetLong(0, 100);
  colorContrast.SetLong(0, 70);
  greyContrast.SetLong(0, 100);
  if (onStart) onStart(*this);
  m_bStarted = true;
}

// m_nextPage is not set back between batches, so a second batch goes on after the pages already
// read.
void IPTestDriverC::ScanPageStart(uint32_t) {
  if (m_nextPage >= pages.size()) throw ZON_ERR_NOPAGE;
  m_readAt = 0;
}

void IPTestDriverC::ScanForwardTags(uint32_t) {
  const IPPage& page = pages.at(m_nextPage);
  SDKScanQueueC& queue = m_PageFlow.ScanQueue();
  for (auto [tag, value] : {std::pair<uint16_t, int32_t>{256, page.width}, {257, page.length}, {258, page.bps},
                            {277, page.spp}, {262, page.photometric}})
    queue.PutBuffer(new SDKMsgTagLongC(tag, value));
  queue.PutBuffer(new SDKMsgTagRatC(282, page.dpi, 1));
  queue.PutBuffer(new SDKMsgTagRatC(283, page.dpi, 1));
}

// Hands over at most 0x1000 bytes a call. The last block and the end code come from the same call,
// so *ppMsg is set before the throw: 10000 bytes arrive as 4096, 4096 and 1808, the third with
// ZON_ERR_ENDZONE. An empty page throws at once without a message.
void IPTestDriverC::ReadBlock(SDKMsgDataBaseC** ppMsg) {
  const IPPage& page = pages.at(m_nextPage);
  const size_t n = std::min<size_t>(0x1000, page.bytes.size() - m_readAt);
  if (n) {
    auto* data = new SDKMsgDataC<0x1000>();
    std::memcpy(data->GetPtr(), page.bytes.data() + m_readAt, n);
    data->SetSize(static_cast<uint32_t>(n));
    *ppMsg = data;
    m_readAt += n;
  }
  if (m_readAt == page.bytes.size()) {
    ++m_nextPage;
    throw ZON_ERR_ENDZONE;
  }
}

IPTestDriverC* LastDriver() { return g_last.load(); }
void OnCreate(std::function<void(IPTestDriverC&)> setup) { CreateHook() = std::move(setup); }

IPTestModule::IPTestModule(const std::string& fileName, const std::string& resources) {
  m_table = {nullptr, 0, nullptr, nullptr};
  m_module = km::platform::RegisterModule(fileName, &m_table);
  std::string error;
  if (!resources.empty() && !km::platform::ui::RegisterModuleResourcesFromText(m_module, resources, &error))
    ADD_FAILURE() << error;
}

IPTestModule::~IPTestModule() {
  km::platform::ui::UnregisterModuleResources(m_module);
  km::platform::UnregisterModule(m_module);
}

// The hook is set just before the driver is opened and cleared right after, so drivers made later
// do not get this setup. The driver starts first and is given its next element afterwards.
IPInstance::IPInstance(km::testhost::TestHost& host, bool withTemplate, std::function<void(IPTestDriverC&)> setup)
    : m_module(std::make_unique<IPTestModule>("IPTEST.DLL", withTemplate ? kSelectionTemplate : "")) {
  // param2 is a pointer, so the text is copied when the message arrives.
  m_next.AnswerWith(ZON_TAG_SET_ASCII, [this](const km::testhost::ChainMessage& m) {
    const char* text = reinterpret_cast<const char*>(m.param2);
    m_texts.push_back(text ? text : "(null)");
    return 0;
  });
  HMODULE module = m_module->Handle();
  OnCreate([module, setup](IPTestDriverC& d) {
    d.module = module;
    if (setup) setup(d);
  });
  m_record = host.OpenRecord(0, 0);
  EXPECT_EQ(ZonMain(0, ZON_DRV_NDRIVER, 0, reinterpret_cast<uintptr_t>(m_record.data())), 0);
  OnCreate(nullptr);
  m_handle = m_record[2];
  m_driver = LastDriver();
  EXPECT_EQ(Send(ZON_DRV_SDRIVER), 0);
  m_nextRecord = m_next.Record();
  EXPECT_EQ(Send(ZON_DRV_SETNEXT, reinterpret_cast<uintptr_t>(m_nextRecord.data())), 0);
}

IPInstance::~IPInstance() {
  if (m_handle) {
    EXPECT_EQ(ZonMain(m_handle, ZON_DRV_EDRIVER, 0, 0), 0);
  }
}

int32_t IPInstance::Send(uint32_t code, uintptr_t p1, uintptr_t p2) { return ZonMain(m_handle, code, p1, p2); }

int32_t IPInstance::Configure(int32_t kind) {
  return Send(ZON_TAG_SET_LONG, kConfigureTag, static_cast<uintptr_t>(kind + 1));
}

// A negative answer to ZON_DRV_DATA ends a page, and a nonzero one to ZON_DRV_SPAGE ends the batch
// and stays in batchEnd. The limit of 20 pages keeps a driver that never runs out from looping
// forever.
std::vector<std::vector<uint8_t>> IPInstance::ScanBatch() {
  std::vector<std::vector<uint8_t>> pages;
  EXPECT_EQ(Send(ZON_DRV_SSTACK), 0);
  for (int i = 0; i < 20; ++i) {
    batchEnd = Send(ZON_DRV_SPAGE);
    if (batchEnd != 0) break;
    EXPECT_EQ(Send(ZON_DRV_FORWARD), 0);
    std::vector<uint8_t> page;
    std::vector<uint8_t> buffer(0x8000);
    for (;;) {
      const int32_t n = Send(ZON_DRV_DATA, buffer.size(), reinterpret_cast<uintptr_t>(buffer.data()));
      if (n < 0) break;
      page.insert(page.end(), buffer.begin(), buffer.begin() + n);
    }
    EXPECT_EQ(Send(ZON_DRV_EPAGE), 0);
    pages.push_back(std::move(page));
  }
  EXPECT_EQ(Send(ZON_DRV_ESTACK), 0);
  return pages;
}

std::vector<std::string> IPInstance::CodeMessages() {
  std::vector<std::string> out;
  size_t text = 0;
  for (const auto& m : m_next.Messages()) {
    const uint32_t code = m.code & 0xFFFF;
    const uint16_t tag = static_cast<uint16_t>(m.param1 & 0xFFFF);
    if (code == ZON_TAG_SET_ASCII) {
      const std::string value = text < m_texts.size() ? m_texts[text] : "?";
      // Counts every text message, also those of other tags, to stay in step with m_texts. Tags
      // are written in decimal: 0x6C2 with the long value 5 becomes "L1730=5".
      ++text;
      if (tag >= 0x6C2 && tag <= 0x6C7) out.push_back("A" + std::to_string(tag) + "=" + value);
    } else if (code == ZON_TAG_SET_LONG && tag >= 0x6C2 && tag <= 0x6C7) {
      out.push_back("L" + std::to_string(tag) + "=" + std::to_string(static_cast<int32_t>(m.param2)));
    } else if (code == ZON_DRV_BARDATAREADY) {
      out.push_back("B");
    }
  }
  return out;
}

std::vector<int32_t> IPInstance::LongsPassedOn(uint16_t tag) {
  std::vector<int32_t> out;
  for (const auto& m : m_next.Messages())
    if ((m.code & 0xFFFF) == ZON_TAG_SET_LONG && (m.param1 & 0xFFFF) == tag) out.push_back(static_cast<int32_t>(m.param2));
  return out;
}

}  // namespace iptest

// The factory the model's driver supplies; here it makes the image-processing test driver.
SDKDriverBaseC* CreateDriver() {
  auto* driver = new (std::nothrow) iptest::IPTestDriverC;
  if (!driver) throw ZON_ERR_NOMEM;
  // Runs before StartDriver, so the setup can still choose the module, keys and pages.
  if (auto& hook = iptest::CreateHook()) hook(*driver);
  return driver;
}
