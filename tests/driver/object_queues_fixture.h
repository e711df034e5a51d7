// A driver whose page-flow steps and panel reads the queue and stop-key tests script, with the
// driver log read back line by line.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classlib/DriverLog.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/SDKMsgC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKTagBaseC.h"
#include "support/TransportTest.h"
#include "testsupport/TempRoot.h"

namespace km::test {

class QueuesDriver : public PelmoDriverC {
 public:
  uint32_t ReadPanelFlags(int32_t) override {
    ++readPanelCalls;
    return panelFlags;
  }
  void ScanStop(uint32_t dwArgument) override { calls.push_back("ScanStop " + std::to_string(dwArgument)); }
  void InitializeScanner() override {
    calls.push_back("InitializeScanner");
    if (initializeError) throw initializeError;
  }
  void InitializeVariable() override { calls.push_back("InitializeVariable"); }
  // A request and a page buffer are written 1 when given, 0 when not.
  void ScanAhead(const FILTERIMAGEREQUEST* pRequest, int32_t b, PageBuffer* pBuffer, int32_t d, int32_t e) override {
    calls.push_back("ScanAhead " + std::to_string(pRequest ? 1 : 0) + " " + std::to_string(b) + " " +
                    std::to_string(pBuffer ? 1 : 0) + " " + std::to_string(d) + " " + std::to_string(e));
    if (scanAheadError) throw scanAheadError;
  }
  [[noreturn]] void PreScanGetImage(int32_t lMode, PageBuffer*, const km::driver::ReceiveValues*) override {
    calls.push_back("PreScanGetImage " + std::to_string(lMode));
    throw preScanStatus;
  }
  void DataErase(int32_t a, int32_t bFront, int32_t bBack) override {
    calls.push_back("DataErase " + std::to_string(a) + " " + std::to_string(bFront) + " " + std::to_string(bBack));
  }
  int32_t GetTagName(uint16_t wTag, char* pszName, int32_t cchName, int32_t lFlags) override {
    auto it = names.find(wTag);
    if (it == names.end()) return PelmoDriverC::GetTagName(wTag, pszName, cchName, lFlags);
    std::snprintf(pszName, static_cast<size_t>(cchName), "%s", it->second.c_str());
    return static_cast<int32_t>(it->second.size());
  }

  uint32_t panelFlags = 0;
  int32_t readPanelCalls = 0;
  int32_t initializeError = 0;
  int32_t scanAheadError = 0;
  int32_t preScanStatus = ZON_ERR_ENDZONE;  // what the page read ends with
  std::vector<std::string> calls;
  std::map<uint16_t, std::string> names;
};

class QueuesTest : public TempRootTest {
 protected:
  void SetUp() override { driver = MakeDriver(); }
  // A driver whose settings hold their values, as after the start of the driver.
  static std::unique_ptr<QueuesDriver> MakeDriver() {
    auto made = std::make_unique<QueuesDriver>();
    for (int32_t i = 0; i < made->m_nTags; ++i) made->m_pTags[i].pTag->Initialize();
    return made;
  }
  void TearDown() override {
    driver.reset();
    SetWriteLogMode(0);
    CloseDriverLog();
  }

  void Set(const char* pszSetting, int32_t lValue) {
    SDKTagBaseC* pTag = driver->FindTagByName(pszSetting);
    ASSERT_NE(pTag, nullptr) << pszSetting;
    // As a settings file sets it: settings the host is never offered take their values too.
    const bool bWasIgnoring = driver->GetIgnoreAvailability();
    driver->SetIgnoreAvailability(true);
    try {
      pTag->SetLong(0, lValue);
    } catch (int32_t code) {
      driver->SetIgnoreAvailability(bWasIgnoring);
      FAIL() << pszSetting << " refused " << lValue << ": " << code;
    }
    const int32_t lRead = pTag->GetLong(0);
    driver->SetIgnoreAvailability(bWasIgnoring);
    ASSERT_EQ(lRead, lValue) << pszSetting;
  }

  // The texts of the driver log's lines, in order.
  std::vector<std::string> LogLines() { return km::test::DriverLogMessages(m_root); }
  bool Logged(const std::string& line) {
    for (const auto& l : LogLines())
      if (l == line) return true;
    return false;
  }

  std::unique_ptr<QueuesDriver> driver;
};

// A message that counts its destructions, for ownership checks.
class CountedMsg : public SDKMsgC {
 public:
  explicit CountedMsg(int& deaths) : m_deaths(deaths) {}
  ~CountedMsg() override { ++m_deaths; }
  int32_t GetType() const override { return SDK_MSG_SCAN_DONE; }
  SDKMsgC* Clone() const override { return new CountedMsg(m_deaths); }

 private:
  int& m_deaths;
};

}  // namespace km::test
