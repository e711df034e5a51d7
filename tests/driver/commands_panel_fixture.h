// The panel command set over the simulated scanner, with an I/O layer that records what is sent
// and can answer or fail chosen commands in the scanner's place.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "classlib/DriverLog.h"
#include "classlib/PrivateTemp.h"
#include "commands_fixture.h"
#include "driver/commands/PanelCommands.h"
#include "platform/input.h"
#include "platform/timeapi.h"

namespace km::test {

// Passes every command on to the scanner unless a rule takes it first.
class ScriptedIo : public DriverScsiIoC {
 public:
  using DriverScsiIoC::DriverScsiIoC;

  struct Write {
    Bytes cdb;
    Bytes data;
  };
  std::vector<Write> writes;  // every write attempted, failed ones included
  // The code to throw for a command block, 0 to let it through.
  std::function<int32_t(const Bytes& cdb)> fail;
  // Answers of READ by data type code, copied into the data block in place of the scanner's.
  std::map<uint8_t, Bytes> replies;

  void ReadData(SDKCmdC* pCmd, SDKCmdC* pData, uint32_t dwCount) override {
    Bytes cdb = BytesOf(pCmd);
    if (int32_t code = fail ? fail(cdb) : 0) throw code;
    auto it = replies.find(cdb[2]);
    if (cdb[0] == 0x28 && it != replies.end()) {
      std::copy(it->second.begin(), it->second.end(), pData->GetBuffer());
      return;
    }
    DriverScsiIoC::ReadData(pCmd, pData, dwCount);
  }
  void WriteData(SDKCmdC* pCmd, SDKCmdC* pData, uint32_t dwCount) override {
    Bytes cdb = BytesOf(pCmd);
    writes.push_back({cdb, BytesOf(pData)});
    if (int32_t code = fail ? fail(cdb) : 0) throw code;
    DriverScsiIoC::WriteData(pCmd, pData, dwCount);
  }
  // The writes whose operation code is `op`.
  std::vector<Write> WritesOf(uint8_t op) const {
    std::vector<Write> out;
    for (const Write& w : writes) {
      if (w.cdb[0] == op) out.push_back(w);
    }
    return out;
  }

 private:
  static Bytes BytesOf(const SDKCmdC* p) { return Bytes(p->GetBuffer(), p->GetBuffer() + p->GetSize()); }
};

class FakePanelHost : public PanelCommandHostC {
 public:
  DWORD scanThread = 0;
  std::map<std::string, int32_t> options;
  std::vector<int32_t> positions;          // position functions asked for
  std::map<int32_t, int32_t> positionFail;  // position function -> code thrown
  CCritSec lock;
  km::driver::RuvPanelC* panel = nullptr;

  DWORD ScanThreadId() override { return scanThread; }
  int32_t OptionInt(km::driver::NumberKey key, int32_t def) override {
    auto it = options.find(key.Key());
    return it == options.end() ? def : it->second;
  }
  void ObjectPosition(int32_t f) override {
    positions.push_back(f);
    auto it = positionFail.find(f);
    if (it != positionFail.end()) throw it->second;
  }
  CCritSec& ScanStateLock() override { return lock; }
  km::driver::RuvPanelC* ScanPanel() override { return panel; }
};

class PanelCommandsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    platform::SetTestClock({0, 100000, 0});
  }
  void TearDown() override {
    platform::ResetKeyboard();
    platform::ClearTestClock();
    SetWriteLogMode(0);
    CloseDriverLog();
    CommandsTest::TearDown();
  }
  std::string Log() { return DriverLogText(m_root); }
  // The driver's lines of the log, in order, without the trace of the commands.
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    for (std::string line : DriverLogMessages(m_root)) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (line.rfind("SCSI: ", 0) != 0) lines.push_back(std::move(line));
    }
    return lines;
  }
  static devsim::Km310& Scanner() { return *devsim::AttachedScanners().at(0).target; }

  DriverPrivateData data;
  ScriptedIo io{transport};
  FakePanelHost host;
  DriverPanelCommandsC panel{io, data, base, host};
};

}  // namespace km::test
