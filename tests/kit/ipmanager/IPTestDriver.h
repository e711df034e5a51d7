// The image-processing suites' driver: a kit driver with the image-processing settings (the
// component switch and list, bar-code and patch-code switches and settings, the bar-code type
// list, the deskew and black-border values and the configuration tag), the image kind that
// CheckImageType reads, a module of the test with the selection dialog's template, and the kit's
// page loop scanning pages the test gives with their image tags. CreateDriver makes one of these.
#pragma once

#include <cstdint>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/ipmanager/SDKIPTags.h"
#include "kit/tags/SDKTagAsciiC.h"
#include "kit/tags/SDKTagDrvC.h"
#include "kit/tags/SDKTagLongC.h"
#include "platform/modules.h"
#include "testhost/TestHost.h"
#include "testsupport/ScannedPage.h"
#include "testsupport/TempRoot.h"

namespace iptest {

template <class Base>
class IPTag : public SDKTagDrvC<Base> {
 public:
  IPTag(SDKTagDriverC& driver, const char* name, uint16_t id = 0) : SDKTagDrvC<Base>(driver), m_name(name), m_id(id) {}
  const char* GetName() override { return m_name; }
  int32_t GetTagID() override { return m_id; }

 private:
  const char* m_name;
  uint16_t m_id;
};

// The bar-code type list tag: values, their count and a default count.
class TypeListTag : public SDKTagBaseC {
 public:
  TypeListTag(SDKDriverBaseC& driver, int32_t defaults);
  int32_t GetTagID() override { return 0x069C; }
  const char* GetName() override { return "BarcodeType"; }
  int32_t GetType() override { return 4; }
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
  int32_t GetLength() override { return static_cast<int32_t>(values.size()); }
  void SetLength(int32_t n) override { values.resize(static_cast<size_t>(n < 0 ? 0 : n), 0); }
  int32_t GetDefaultCount() override { return defaults; }
  // Code 39 and Code 128 (ids 1 and 4), then zeros.
  void SetDefault() override {
    values.assign(static_cast<size_t>(defaults), 0);
    for (size_t i = 0; i < values.size() && i < 2; ++i) values[i] = i == 0 ? 1 : 4;
  }

  std::vector<int32_t> values;
  int32_t defaults;
  int writesPastEnd = 0;
};

// A page as the scanner hands it over: its size, kind, resolution and rows.
using IPPage = km::test::ScannedPage;

// The id the driver gives its configuration tag.
inline constexpr uint16_t kConfigureTag = 0x1523;

class IPTestDriverC : public SDKDriverBaseC {
 public:
  IPTestDriverC();
  ~IPTestDriverC() override;

  const SDKDefValueEntry* GetDefaultValueTable() override;
  bool IsDialogOpen() override { return false; }
  HMODULE GetModuleHandle() override { return module; }
  // The definition values, the manager, the tag ids and defaults; then onStart.
  void StartDriver() override;
  void LockDeviceThrow() override {}
  void UnlockDeviceThrow() override {}
  void ResetScanWindow() override {}

  // The kit's page loop over `pages`.
  void ScanPageStart(uint32_t) override;
  void ScanForwardTags(uint32_t) override;
  void ScanReadData(SDKMsgDataBaseC** ppMsg, uint32_t) override { ReadBlock(ppMsg); }
  void ScanReadDataNext(SDKMsgDataBaseC** ppMsg, uint32_t) override { ReadBlock(ppMsg); }
  std::vector<IPPage> pages;

  HMODULE module = nullptr;
  int32_t key13100 = 0, key13200 = 0, key12050 = 1, key13150 = 1;
  std::function<void(IPTestDriverC&)> onStart;

  IPTag<SDKTagLongC> scanType{*this, "ScanType", 0x514};
  IPTag<SDKTagLongC> feeder{*this, "Feeder", TAG_FEEDER};
  IPTag<SDKTagLongC> samples{*this, "SamplesPerPixel", 277};
  IPTag<SDKTagLongC> bits{*this, "BitsPerSample", 258};
  IPTag<SDKTagLongC> componentOn{*this, "ImageComponent", TAG_IP_COMPONENT_ON};
  IPTag<SDKTagAsciiC> componentList{*this, "ImageComponentList", TAG_IP_COMPONENT_LIST};
  IPTag<SDKTagLongC> barcodeOn{*this, "BarcodeEnabled"};
  IPTag<SDKTagAsciiC> barcodeText{*this, "BarcodeParameters"};
  IPTag<SDKTagLongC> patchOn{*this, "PatchcodeEnabled"};
  IPTag<SDKTagAsciiC> patchText{*this, "PatchcodeParameters"};
  TypeListTag types{*this, 6};
  IPTag<SDKTagLongC> deskew{*this, "Deskew"};
  IPTag<SDKTagLongC> deskewFill{*this, "DeskewFillColor"};
  IPTag<SDKTagLongC> deskewDirection{*this, "DeskewDirection"};
  IPTag<SDKTagLongC> border{*this, "BlackBorderRemoval"};
  IPTag<SDKTagLongC> colorThreshold{*this, "BlackBorderColorThreshold"};
  IPTag<SDKTagLongC> greyThreshold{*this, "BlackBorderGreyThreshold"};
  IPTag<SDKTagLongC> colorContrast{*this, "BlackBorderColorContrast"};
  IPTag<SDKTagLongC> greyContrast{*this, "BlackBorderGreyContrast"};
  SDKTagDrvC<SDKIPConfigureTagC> configure{*this, kConfigureTag};

 private:
  void ReadBlock(SDKMsgDataBaseC** ppMsg);
  size_t m_nextPage = 0;
  size_t m_readAt = 0;
};

// The driver CreateDriver made last, and a setup for the next ones.
IPTestDriverC* LastDriver();
void OnCreate(std::function<void(IPTestDriverC&)> setup);

// The selection dialog's template, as resource text.
extern const char kSelectionTemplate[];

// A module of the test with resources (registered while it lives).
class IPTestModule {
 public:
  IPTestModule(const std::string& fileName, const std::string& resources);
  ~IPTestModule();
  HMODULE Handle() const { return m_module; }

 private:
  km::platform::ModuleExports m_table{};
  HMODULE m_module = nullptr;
};

// One driver instance opened and started through ZonMain, with a module of the test (with the
// selection dialog's template when asked) and a recording next element of the host's chain.
class IPInstance {
 public:
  IPInstance(km::testhost::TestHost& host, bool withTemplate, std::function<void(IPTestDriverC&)> setup = {});
  ~IPInstance();
  IPInstance(const IPInstance&) = delete;
  IPInstance& operator=(const IPInstance&) = delete;

  int32_t Send(uint32_t code, uintptr_t p1 = 0, uintptr_t p2 = 0);
  // Sets the configuration tag to run a configuration of the kind; ZonMain's answer.
  int32_t Configure(int32_t kind);
  IPTestDriverC& Driver() { return *m_driver; }
  km::testhost::ChainElement& Next() { return m_next; }

  // Scans the driver's pages: each page's bytes, in order.
  std::vector<std::vector<uint8_t>> ScanBatch();
  // What reached the next element during the scan, as "L<tag>=<value>", "A<tag>=<text>" and "B"
  // for the bar-code tags (0x6C2 to 0x6C7) and bar-data-ready, in order.
  std::vector<std::string> CodeMessages();
  // The values of a long tag the next element was given, in order.
  std::vector<int32_t> LongsPassedOn(uint16_t tag);
  int32_t batchEnd = 0;  // the answer that ended the batch

 private:
  std::unique_ptr<IPTestModule> m_module;
  km::testhost::ChainElement m_next;
  std::vector<std::string> m_texts;  // the texts of ZON_TAG_SET_ASCII, in order
  std::array<uint32_t, 4> m_record{};
  std::array<uint32_t, 4> m_nextRecord{};
  uint32_t m_handle = 0;
  IPTestDriverC* m_driver = nullptr;
};

}  // namespace iptest
