// A driver with the generic command set over a pass-through to the simulated scanner, for the
// command tests.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "devsim/Registry.h"
#include "driver/commands/DriverCommands.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "support/TransportTest.h"

namespace km::test {

// The kit part of the driver: a started flag, a module name and a tag table.
class CommandBaseDriver : public SDKDriverBaseC {
 public:
  CommandBaseDriver() { std::snprintf(m_szModuleName, sizeof(m_szModuleName), "%s", "km310"); }
  const SDKDefValueEntry* GetDefaultValueTable() override { return nullptr; }
  bool IsDialogOpen() override { return false; }
};

// A tag with a fixed id holding a table of longs (or one rational).
class TableTag : public SDKTagBaseC {
 public:
  TableTag(uint16_t id, int32_t rational = 0) : m_id(id), m_rational(rational) {}
  int32_t GetTagID() override { return m_id; }
  int32_t GetLong(int32_t index) override { return values.at(static_cast<size_t>(index)); }
  void SetLong(int32_t index, int32_t value) override { values.at(static_cast<size_t>(index)) = value; }
  SDKRatC GetRational(int32_t) override { return SDKRatC(m_rational); }
  std::vector<int32_t> values = std::vector<int32_t>(256, 0);

 private:
  uint16_t m_id;
  int32_t m_rational;
};

class TestCommands : public DriverCommandsC {
 public:
  TestCommands(SDKSTIPassthroughC& transport, SDKDriverBaseC& driver) : DriverCommandsC(transport, driver) {}
  DriverCommandData data;
  std::map<std::string, int32_t> options;
  int32_t byteSync = 64;
  SDKRatC maxWidth{17, 2};   // 8.5 inch
  SDKRatC maxLength{14};

 protected:
  DriverCommandData& CommandData() override { return data; }
  int32_t OptionInt(km::driver::NumberKey key, int32_t def) override {
    auto it = options.find(key.Key());
    return it == options.end() ? def : it->second;
  }
  int32_t GetByteSyncOf(int32_t, int32_t, int32_t, int32_t) override { return byteSync; }
  void GetMaxScanSize(SDKRatC& width, SDKRatC& length) override {
    width = maxWidth;
    length = maxLength;
  }
};

class CommandsTest : public TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    InstallBoth();
  }
  // A scanner on USB, opened; the driver started.
  void OpenScanner(devsim::SimConfig config = Usb()) {
    devsim::AttachScanner(config);
    transport.Init(0);
    transport.Open("STI - 0000");
    base.m_bStarted = true;
    ClearCommands();
  }
  // The simulated connection "None".
  void OpenSimulation() {
    transport.Open("None");
    base.m_bStarted = true;
  }
  // Every command block the first scanner received.
  static std::vector<Bytes> Commands() {
    std::vector<Bytes> out;
    auto scanners = devsim::AttachedScanners();
    if (scanners.empty()) return out;
    for (const auto& cdb : scanners[0].target->CommandLog()) out.emplace_back(cdb.begin(), cdb.end());
    return out;
  }
  static void ClearCommands() {
    auto scanners = devsim::AttachedScanners();
    if (!scanners.empty()) scanners[0].target->ClearCommandLog();
  }
  static Bytes Cdb(std::initializer_list<uint8_t> bytes) { return Bytes(bytes); }

  TestPassthrough transport;
  CommandBaseDriver base;
  TestCommands commands{transport, base};
};

}  // namespace km::test
