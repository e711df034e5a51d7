// The KM-310's driver object on a simulated scanner over Still Image, without a host: its
// commands go through the virtual-scanner library (installed where the driver looks for it) or,
// with the library left out, through the common I/O layer and its result check. The page-data
// erasures the sense analysis asks for are recorded; the driver log is on.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "classlib/DriverLog.h"
#include "devsim/Registry.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/object/PelmoDriverC.h"
#include "platform/msgbox.h"
#include "support/TransportTest.h"
#include "testsupport/MakerModules.h"

namespace km::test {

class ModelCommandsDriver : public PelmoDriverC {
 public:
  void DataErase(int32_t, int32_t bFront, int32_t bBack) override {
    if (bFront) erased.emplace_back("front");
    if (bBack) erased.emplace_back("back");
  }
  std::vector<std::string> erased;
};

class ModelCommandsTest : public TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    InstallBoth();
    km::platform::ClearMessageBoxJournal();
    SetWriteLogMode(1);
  }
  void TearDown() override {
    driver.reset();
    km::platform::SetMessageBoxPolicy(nullptr);
    SetWriteLogMode(0);
    CloseDriverLog();
    TransportTest::TearDown();
  }

  // A scanner of this configuration, opened on the connection by a new driver object that counts
  // as started. With
  // bVirtualScanner the library is installed and opened as the driver's start opens it; without,
  // the commands take the common path.
  // The connection defaults to the scanner attached here.
  void Start(const devsim::SimConfig& config, bool bVirtualScanner = true, const char* pszConnection = nullptr) {
    char szAttached[32] = "";
    std::snprintf(szAttached, sizeof szAttached, "STI - %04u", devsim::AttachScanner(config) % 10000);
    if (!pszConnection) pszConnection = szAttached;
    driver = MakeDriver();
    DriverPrivateData& data = *driver->pM;
    data.SetNewDriverValues();
    data.SetModelValues(true);
    data.m_MaxTransferBytes = kTransferBytes;
    driver->SDKSTIPassthroughC::Init(0);
    driver->Open(pszConnection);
    driver->m_bStarted = true;
    if (bVirtualScanner) {
      InstallMakerModule(m_root, "ruvvs.so", ModelFolder());
      driver->OpenVirtualScanner();
    } else {
      data.m_bVirtualScannerUsed = 0;
    }
    ClearCommands();
  }

  // Both windows (front and back) in grey over a letter page at the resolution, sent as raw
  // SET WINDOW blocks.
  void SetGreyWindows(uint16_t wResolution) {
    for (uint8_t id : {0, 1}) {
      Bytes window(52, 0);
      window[7] = 44;
      window[8] = id;
      window[10] = window[12] = static_cast<uint8_t>(wResolution >> 8);
      window[11] = window[13] = static_cast<uint8_t>(wResolution);
      window[24] = 0x27;  // width 10200 (8.5 inch)
      window[25] = 0xD8;
      window[28] = 0x33;  // length 13200 (11 inch)
      window[29] = 0x90;
      window[33] = 2;
      window[34] = 8;
      const BYTE setWindow[10] = {0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0};
      driver->WriteDataRaw(setWindow, window.data(), 52);
    }
  }

  // The driver object Start makes; a suite may give one of its own kind.
  virtual std::unique_ptr<ModelCommandsDriver> MakeDriver() { return std::make_unique<ModelCommandsDriver>(); }

  static std::string ModelFolder() {
    return "C:\\Program Files\\Tarvex Imaging\\" + km::driver::ModuleSection();
  }
  // Every command block and every data-out block the scanner received since the last clear.
  static std::vector<Bytes> Commands() {
    std::vector<Bytes> out;
    for (const auto& cdb : devsim::AttachedScanners().at(0).target->CommandLog()) out.emplace_back(cdb);
    return out;
  }
  static std::vector<Bytes> DataOut() {
    std::vector<Bytes> out;
    for (const auto& data : devsim::AttachedScanners().at(0).target->DataOutLog()) out.emplace_back(data);
    return out;
  }
  static void ClearCommands() { devsim::AttachedScanners().at(0).target->ClearCommandLog(); }

  std::vector<std::string> LogLines() const { return DriverLogMessages(m_root); }
  bool Logged(const std::string& line) const {
    for (const auto& l : LogLines())
      if (l == line) return true;
    return false;
  }
  // The hardware-error log of the driver's module, "" when there is none.
  std::string HardwareErrorLog() const {
    const std::string driverFolder = "Tarvex Imaging/Driver";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root.HostPath())) {
      const std::string path = entry.path().string();
      if (entry.is_regular_file() && entry.path().parent_path().string().ends_with(driverFolder))
        return ReadHostFile(path);
    }
    return "";
  }

  static constexpr int32_t kTransferBytes = 0x20000;
  std::unique_ptr<ModelCommandsDriver> driver;
};

}  // namespace km::test
