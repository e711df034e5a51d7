// The KM-310's commands through the virtual scanner: what each I/O operation hands the library,
// how the library's results become the driver's errors, opening and ending the library, and
// whole commands passed on to the simulated scanner and back.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "classlib/DriverLog.h"
#include "classlib/PrivateTemp.h"
#include "commands_fixture.h"
#include "driver/vscan/SenseData.h"
#include "driver/vscan/VirtualScanIo.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/device/DeviceBlocks.h"
#include "platform/modules.h"
#include "platform/registry.h"
#include "testsupport/MakerModules.h"

namespace km::test {
namespace {

// ---- A library of the test's own, entered in the module table under the library's path ----

struct FakeLibrary {
  // The names of the library functions called, in order. Tests clear it after the opening so that
  // it holds only their own commands.
  std::vector<std::string> calls;
  std::vector<uint8_t> cdb;
  // Stays -1 until ExecNone is called, as that is the only function that is given a command
  // length.
  int32_t cdbLength = -1;
  DWORD length = 0;
  // One answer for all three Exec functions, so commands the driver sends on its own account while
  // handling a failure fail in the same way.
  int32_t result = 0;
  // FakeGetSenseData copies from here as many bytes as it is asked for, so a test that replaces
  // the block must keep it at 14 bytes.
  std::vector<uint8_t> sense = std::vector<uint8_t>(14, 0);
  // For this and the next two, 1 means accepted and 0 refused.
  int32_t createResult = 1;
  int32_t informationResult = 1;
  int32_t reserveResult = 1;
  DriverInformation information{};
  // Starts at -1 so that a mode of 0 set by the opening can be told from no call at all.
  int32_t simulation = -1;
  VirtualScanErrorNotifyProcT notify = nullptr;
  void* notifyContext = nullptr;
};

// The exported functions are plain functions without a context argument, so their state has to be
// a single shared object. The fixture resets it before each test.
FakeLibrary& Fake() {
  static FakeLibrary fake;
  return fake;
}

int32_t FakeExecWrite(const BYTE* cdb, const BYTE*, DWORD length) {
  Fake().calls.push_back("ExecWrite");
  // Always six bytes, whatever the command's real length, so a test must pass a command of at
  // least that size.
  Fake().cdb.assign(cdb, cdb + 6);
  Fake().length = length;
  return Fake().result;
}
int32_t FakeExecRead(const BYTE* cdb, BYTE*, DWORD length) {
  Fake().calls.push_back("ExecRead");
  Fake().cdb.assign(cdb, cdb + 6);
  Fake().length = length;
  return Fake().result;
}
int32_t FakeExecNone(const BYTE* cdb, int32_t length) {
  Fake().calls.push_back("ExecNone");
  Fake().cdb.assign(cdb, cdb + 6);
  Fake().cdbLength = length;
  return Fake().result;
}
int32_t FakeSetSenseData(const BYTE*, int32_t) { return 0; }
int32_t FakeGetSenseData(BYTE* buffer, int32_t length) {
  std::memcpy(buffer, Fake().sense.data(), static_cast<size_t>(length));
  return length;
}
int32_t FakeCreate() {
  Fake().calls.push_back("CreateVirtualScan");
  return Fake().createResult;
}
int32_t FakeDestroy() {
  Fake().calls.push_back("DestroyVirtualScan");
  return 1;
}
int32_t FakeSetInformation(const DriverInformation* info) {
  Fake().calls.push_back("SetDriverInformation");
  // The block is copied, so the tests can look at it after the driver's opening has returned.
  Fake().information = *info;
  return Fake().informationResult;
}
void FakeSetNotify(VirtualScanErrorNotifyProcT notify, void* context) {
  Fake().calls.push_back("SetNotifyErrorInfo");
  Fake().notify = notify;
  Fake().notifyContext = context;
}
void FakeSetSimulation(int32_t flag) {
  Fake().calls.push_back("SetSimulationMode");
  Fake().simulation = flag;
}
int32_t FakeIsSimulation() { return Fake().simulation; }
int32_t FakeRelease() {
  Fake().calls.push_back("ReleaseScanner");
  return 1;
}
int32_t FakeReserve() {
  Fake().calls.push_back("ReserveScanner");
  return Fake().reserveResult;
}

// The driver finds the functions by these names. The order counts as well, because registering one
// entry fewer drops the last one.
const km::platform::ExportEntry kFakeExports[] = {
    km::platform::Export("ExecWrite", &FakeExecWrite),
    km::platform::Export("ExecRead", &FakeExecRead),
    km::platform::Export("ExecNone", &FakeExecNone),
    km::platform::Export("SetSenseData", &FakeSetSenseData),
    km::platform::Export("GetSenseData", &FakeGetSenseData),
    km::platform::Export("CreateVirtualScan", &FakeCreate),
    km::platform::Export("DestroyVirtualScan", &FakeDestroy),
    km::platform::Export("SetDriverInformation", &FakeSetInformation),
    km::platform::Export("SetNotifyErrorInfo", &FakeSetNotify),
    km::platform::Export("SetSimulationMode", &FakeSetSimulation),
    km::platform::Export("ReleaseScanner", &FakeRelease),
    km::platform::Export("ReserveScanner", &FakeReserve),
    km::platform::Export("IsSimulationMode", &FakeIsSimulation),  // last: left out by one test
};
constexpr size_t kFakeExportCount = sizeof(kFakeExports) / sizeof(kFakeExports[0]);

// ---- The driver's side ----

class TestVirtualScan : public VirtualScanIoC {
 public:
  TestVirtualScan(SDKSTIPassthroughC& transport, SDKDriverBaseC& driver) : VirtualScanIoC(transport, driver) {
    data.SetNewDriverValues();
    // Set apart from the defaults, because the opening test expects this same value as the largest
    // transfer announced to the library.
    data.m_MaxTransferBytes = 0x10000;
  }
  DriverPrivateData data;
  std::vector<std::string> analysed;   // "key/qualifier"
  std::vector<int32_t> remapped;       // codes given to ErrExeProc
  // Counts results that went through CheckError, which is the way of the common layer; commands
  // through the library leave it at 0.
  int checkErrors = 0;

 protected:
  DriverPrivateData& PrivateData() override { return data; }
  // A few rows of the sense classification.
  void AnalyzeSenseKey(int32_t key, uint16_t qualifier) override {
    char text[32];
    // Key 3 with qualifier 0x8001 gives "3/8001".
    std::snprintf(text, sizeof(text), "%X/%04X", static_cast<unsigned>(key), qualifier);
    analysed.emplace_back(text);
    static const std::map<std::pair<int32_t, uint16_t>, int32_t> rows = {
        {{3, 0x8000}, -4426}, {{3, 0x8001}, -4429}, {{4, 0x8001}, ZON_ERR_HARDWARE}, {{3, 0x8105}, -4709}};
    auto it = rows.find({key, qualifier});
    // This never returns normally: a listed pair throws its code, and a pair without a row throws
    // ZON_ERR_UNKNOWN.
    throw it == rows.end() ? ZON_ERR_UNKNOWN : it->second;
  }
  int32_t ErrExeProc(int32_t code) override {
    remapped.push_back(code);
    // One code is changed and the others pass through, so a test can see both that the remapping
    // ran and that its result was used.
    return code == -4709 ? -4707 : code;
  }
  void CheckError(int32_t code, void* status) override {
    ++checkErrors;
    // The call names the base class on purpose: a plain virtual call would land in
    // CheckingPassthrough, which hands the result to the I/O object again.
    Transport().SDKSTIPassthroughC::CheckResult(code, status);
  }
  int32_t OptionInt(km::driver::NumberKey, int32_t def) override { return def; }
  int32_t GetByteSyncOf(int32_t, int32_t, int32_t, int32_t) override { return 64; }
  void GetMaxScanSize(SDKRatC& width, SDKRatC& length) override {
    // The sizes are fractions: 17/2 wide, that is 8.5, and 14 long.
    width = SDKRatC(17, 2);
    length = SDKRatC(14);
  }
};

// The transport hands every result to the driver's check, as the model's transport does.
class CheckingPassthrough : public TestPassthrough {
 public:
  // Without an I/O object attached the ordinary check applies, which keeps the transport usable
  // during set-up and tear-down.
  void CheckResult(int32_t code, void* status) override {
    if (io) {
      io->CheckDeviceResult(code, status);
    } else {
      TestPassthrough::CheckResult(code, status);
    }
  }
  VirtualScanIoC* io = nullptr;
};

// The folder is built from the module's own name, because the opening looks for the library there;
// the fake and the real library both have to be placed in it.
std::string ModelFolder() {
  char module[MAX_PATH + 1] = "";
  SDKGetModuleName(module);
  return std::string("C:\\Program Files\\Tarvex Imaging\\") + module;
}

class VirtualScanRouting : public TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    InstallBoth();
    // The fake is shared by the whole program, so results and calls left by an earlier test are
    // thrown away here.
    Fake() = FakeLibrary();
    transport.io = &io;
  }
  void TearDown() override {
    // The transport is detached from io first, so that nothing in the base class's tear-down can
    // reach the I/O object through it.
    transport.io = nullptr;
    if (m_fake) km::platform::UnregisterModule(m_fake);
    TransportTest::TearDown();
  }
  // The test's own library, with all its functions or all but the last.
  void RegisterFake(size_t count = kFakeExportCount) {
    m_table = {kFakeExports, count, nullptr, nullptr};
    // The module table is given the address of m_table, which is why it is a member and not a
    // local: it has to last until the module is unregistered.
    m_fake = km::platform::RegisterModule(ModelFolder() + "\\RuvVS.dll", &m_table);
    ASSERT_NE(m_fake, nullptr);
  }
  void OpenFake() {
    RegisterFake();
    io.UsedVirtualScanner();
    io.OpenVirtualScanner();
    // Drops the five calls of the opening.
    Fake().calls.clear();
  }
  void OpenScanner(devsim::SimConfig config = Usb()) {
    // The scanner must be attached before the transport is initialised and opened, as the opening
    // asks for it by device name.
    devsim::AttachScanner(config);
    transport.Init(0);
    transport.Open("STI - 0000");
    base.m_bStarted = true;
  }

  CheckingPassthrough transport;
  CommandBaseDriver base;
  // Declared after transport and base because its constructor takes references to both.
  TestVirtualScan io{transport, base};
  km::platform::ModuleExports m_table{};
  HMODULE m_fake = nullptr;
};

TEST_F(VirtualScanRouting, OpeningGivesTheLibraryTheDriver) {
  RegisterFake();
  EXPECT_TRUE(io.UsedVirtualScanner());
  io.OpenVirtualScanner();
  // The driver must be known and the scanner reserved before notifications and the simulation mode
  // are set.
  EXPECT_EQ(Fake().calls, (std::vector<std::string>{"CreateVirtualScan", "SetDriverInformation", "ReserveScanner",
                                                    "SetNotifyErrorInfo", "SetSimulationMode"}));
  // The library hands this pointer back to the call-backs, so it must be the very object that
  // opened it.
  EXPECT_EQ(Fake().information.pContext, static_cast<void*>(&io));
  EXPECT_EQ(Fake().information.dwMaxTransferBytes, 0x10000u);
  EXPECT_NE(Fake().information.pfnWrite, nullptr);
  EXPECT_NE(Fake().information.pfnRead, nullptr);
  EXPECT_NE(Fake().information.pfnNone, nullptr);
  EXPECT_EQ(Fake().notifyContext, static_cast<void*>(&io));
  EXPECT_EQ(Fake().simulation, 0);

  Fake().calls.clear();
  io.EndHookDriver();
  // The reservation is given up before the scanner is destroyed, the reverse of the opening.
  EXPECT_EQ(Fake().calls, (std::vector<std::string>{"ReleaseScanner", "DestroyVirtualScan"}));
}

TEST_F(VirtualScanRouting, OpeningFailures) {
  struct Case {
    const char* name;
    // Points to the answer that this case turns into a refusal; null leaves them all at 1, so that
    // only the missing export can cause the failure.
    int32_t FakeLibrary::*field;
    size_t exports;
    int32_t expected;
  };
  const Case cases[] = {
      {"create refused", &FakeLibrary::createResult, kFakeExportCount, ZON_ERR_UNKNOWN},
      {"information refused", &FakeLibrary::informationResult, kFakeExportCount, ZON_ERR_UNKNOWN},
      {"reservation refused", &FakeLibrary::reserveResult, kFakeExportCount, ZON_ERR_UNKNOWN},
      // A function the driver never calls is still required.
      {"IsSimulationMode missing", nullptr, kFakeExportCount - 1, ZON_ERR_BADLIBRARY},
  };
  for (const Case& c : cases) {
    Fake() = FakeLibrary();
    if (c.field) Fake().*c.field = 0;
    RegisterFake(c.exports);
    // A new object for each case, so that no state of a failed opening carries over into the next.
    TestVirtualScan fresh(transport, base);
    EXPECT_EQ(CodeOf([&] { fresh.OpenVirtualScanner(); }), c.expected) << c.name;
  }
}

// The library is looked for in the model's folder under the program-files folder the registry
// names, and nowhere else: without the library there, or without the registry's folder, the
// opening fails.
TEST_F(VirtualScanRouting, MissingLibraryFailsTheOpening) {
  // Nothing is registered yet, so the failure comes from the library alone.
  EXPECT_EQ(CodeOf([&] { io.OpenVirtualScanner(); }), ZON_ERR_NOLIBRARY);
  // The library is now present, so the second failure can come only from the missing registry
  // value.
  RegisterFake();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValue(key, "ProgramFilesDir"), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(CodeOf([&] { io.OpenVirtualScanner(); }), ZON_ERR_NOLIBRARY);
  EXPECT_TRUE(Fake().calls.empty());
}

TEST_F(VirtualScanRouting, OperationsHandTheLibraryTheirBytes) {
  OpenFake();
  InquiryCDB inquiry;
  InquiryData answer;
  BYTE buffer[32] = {};
  BYTE cdb[6] = {0x1B, 0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* entry;
    uint8_t opcode;
    DWORD length;  // the data length, or the command length for ExecNone
  };
  // A count of 0 stands for the whole block: ReadData and WriteData then take the block's own
  // size, and ReadDataBuffer2 the 32 bytes of its payload.
  const Case cases[] = {
      {"ExecuteCommand", [&] { io.ExecuteCommand(&inquiry); }, "ExecNone", 0x12, 6},
      {"ExecuteRaw", [&] { io.ExecuteRaw(cdb, 6); }, "ExecNone", 0x1B, 6},
      {"ReadData whole block", [&] { io.ReadData(&inquiry, &answer, 0); }, "ExecRead", 0x12,
       static_cast<DWORD>(answer.GetSize())},
      {"ReadData counted", [&] { io.ReadData(&inquiry, &answer, 20); }, "ExecRead", 0x12, 20},
      {"ReadDataBuffer", [&] { io.ReadDataBuffer(&inquiry, buffer, 32); }, "ExecRead", 0x12, 32},
      {"ReadDataBuffer2 whole payload", [&] { io.ReadDataBuffer2(&inquiry, buffer, 32, 0); }, "ExecRead", 0x12, 32},
      {"ReadDataRaw", [&] { io.ReadDataRaw(cdb, buffer, 12); }, "ExecRead", 0x1B, 12},
      {"WriteData whole block", [&] { io.WriteData(&inquiry, &answer, 0); }, "ExecWrite", 0x12,
       static_cast<DWORD>(answer.GetSize())},
      {"WriteDataBuffer", [&] { io.WriteDataBuffer(&inquiry, buffer, 16); }, "ExecWrite", 0x12, 16},
      {"WriteDataRaw", [&] { io.WriteDataRaw(cdb, buffer, 8); }, "ExecWrite", 0x1B, 8},
  };
  for (const Case& c : cases) {
    Fake().calls.clear();
    // The recorded lengths are reset before each operation, so that a value left by the previous
    // one cannot pass the check.
    Fake().length = 0;
    Fake().cdbLength = -1;
    c.run();
    // Exactly one library call per operation; a split transfer or an extra query would show up
    // here.
    ASSERT_EQ(Fake().calls, std::vector<std::string>{c.entry}) << c.name;
    EXPECT_EQ(Fake().cdb[0], c.opcode) << c.name;
    // ExecNone moves no data, so its command length is compared instead.
    DWORD length = std::string(c.entry) == "ExecNone" ? static_cast<DWORD>(Fake().cdbLength) : Fake().length;
    EXPECT_EQ(length, c.length) << c.name;
  }
  // Nothing went to a scanner of the driver's own.
  EXPECT_TRUE(devsim::AttachedScanners().empty());
}

TEST_F(VirtualScanRouting, LibraryResultsBecomeDriverErrors) {
  OpenFake();
  BYTE cdb[6] = {};
  // Builds a 14-byte sense block in the fixed SCSI format, with the information in bytes 3 to 6
  // and the qualifier in bytes 12 and 13, high byte first. Qualifier 0x8105 becomes 0x81 and 0x05.
  auto senseOf = [](uint8_t keyByte, uint16_t qualifier, uint32_t information = 0) {
    std::vector<uint8_t> s(14, 0);
    s[0] = 0x70;
    s[2] = keyByte;
    s[3] = static_cast<uint8_t>(information >> 24);
    s[4] = static_cast<uint8_t>(information >> 16);
    s[5] = static_cast<uint8_t>(information >> 8);
    s[6] = static_cast<uint8_t>(information);
    s[7] = 6;
    s[12] = static_cast<uint8_t>(qualifier >> 8);
    s[13] = static_cast<uint8_t>(qualifier);
    return s;
  };
  struct Case {
    const char* name;
    int32_t result;
    std::vector<uint8_t> sense;
    int32_t thrown;
    bool analysed;
    bool reSamplingCleared;
  };
  const Case cases[] = {
      {"success", 0, {}, 0, false, false},
      {"out of memory", VS_RESULT_NO_MEMORY, {}, ZON_ERR_NOMEM, false, false},
      {"paper jam in the sense", VS_RESULT_CHECK_CONDITION, senseOf(0x03, 0x8000), -4426, true, true},
      {"remapped staple", VS_RESULT_CHECK_CONDITION, senseOf(0x03, 0x8105), -4707, true, true},
      {"driver code", ZON_ERR_NODEVICE, {}, ZON_ERR_NODEVICE, false, true},
  };
  for (const Case& c : cases) {
    io.analysed.clear();
    io.remapped.clear();
    // Set afresh for each case, since some of them clear it. Success and lack of memory must leave
    // it alone, while the other failures must switch it off.
    io.data.m_CommandData.ReSamplingMode = {3, 1, 1};
    Fake().result = c.result;
    if (!c.sense.empty()) Fake().sense = c.sense;
    EXPECT_EQ(CodeOf([&] { io.ExecuteRaw(cdb, 6); }), c.thrown) << c.name;
    EXPECT_EQ(!io.analysed.empty(), c.analysed) << c.name;
    // Only codes that came from sense data are remapped. For the staple case the row gives -4709,
    // which ErrExeProc turns into the -4707 that is thrown.
    EXPECT_EQ(!io.remapped.empty(), c.analysed) << c.name;
    EXPECT_EQ(io.data.m_CommandData.ReSamplingMode.lState == 0 && !io.data.m_CommandData.ReSamplingMode.bOn, c.reSamplingCleared) << c.name;
  }
}

TEST_F(VirtualScanRouting, ShortReadStoresTheResidue) {
  OpenFake();
  BYTE cdb[6] = {};
  BYTE buffer[64] = {};
  Fake().result = VS_RESULT_CHECK_CONDITION;
  // Byte 2 holds only the incorrect-length bit with key 0, and the information bytes 00 00 01 02
  // give a residue of 0x102, or 258.
  Fake().sense = {0x70, 0, 0x20, 0, 0, 0x01, 0x02, 6, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(CodeOf([&] { io.ReadDataRaw(cdb, buffer, 64); }), ZON_ERR_SHORTREAD);
  EXPECT_EQ(io.data.m_CommandData.lTransferResidue, 0x102);
  // A short read is an expected end of data, recognised before any classification of the key.
  EXPECT_TRUE(io.analysed.empty());
}

TEST_F(VirtualScanRouting, HardwareFailureIsDiagnosed) {
  OpenFake();
  BYTE cdb[6] = {};
  io.data.m_CommandData.ReSamplingMode.bOn = 1;
  // This answer holds for every command, so the diagnosis that follows fails with it too.
  Fake().result = ZON_ERR_HARDWARE;
  EXPECT_EQ(CodeOf([&] { io.ExecuteRaw(cdb, 6); }), ZON_ERR_HARDWARE);
  EXPECT_EQ(io.data.m_CommandData.ReSamplingMode.bOn, 0);
  // The diagnosis read the scanner's code through the library (which failed it again) and kept
  // the failure as the code; it did not start itself a second time.
  EXPECT_EQ(io.data.m_dwHardwareErrorCode, static_cast<DWORD>(ZON_ERR_HARDWARE));
  // The ExecNone is the test's command and the single ExecRead is the diagnosis. A diagnosis that
  // started itself again on its own failure would add more reads.
  EXPECT_EQ(Fake().calls, (std::vector<std::string>{"ExecNone", "ExecRead"}));
}

TEST_F(VirtualScanRouting, ClearedFlagUsesTheCommonLayer) {
  RegisterFake();
  io.OpenVirtualScanner();
  Fake().calls.clear();
  // The library stays open; the flag alone decides which way a command takes.
  io.data.m_bVirtualScannerUsed = 0;
  OpenScanner();
  EXPECT_EQ(io.TestUnitReady(), 0);
  EXPECT_TRUE(Fake().calls.empty());
  EXPECT_EQ(OpCodes(), std::vector<uint8_t>{0x00});
  // The common layer checks each result, a success included, so one command gives a count of 1.
  EXPECT_EQ(io.checkErrors, 1);
}

TEST_F(VirtualScanRouting, NotificationsAndRefusalsAreLogged) {
  // Logging must be on before the opening, and the log is closed below before its file is read.
  SetWriteLogMode(1);
  OpenFake();
  ASSERT_NE(Fake().notify, nullptr);
  // Calls the notification as the library would, with the context it was given; the code comes
  // back unchanged.
  EXPECT_EQ(Fake().notify(-4997, Fake().notifyContext), -4997);
  Fake().reserveResult = 0;
  TestVirtualScan refused(transport, base);
  EXPECT_EQ(CodeOf([&] { refused.OpenVirtualScanner(); }), ZON_ERR_UNKNOWN);
  SetWriteLogMode(0);
  CloseDriverLog();
  std::string folder;
  ASSERT_TRUE(GetPrivateTempFolder(folder));
  std::string log = ReadHostFile(m_root.Host(folder + "Pelmo_Driver.LOG"));
  EXPECT_NE(log.find("Error -4997 occurred in VirtualScanner"), std::string::npos) << log;
  // Matches only the end of the line, so the text written before the code may change freely.
  EXPECT_NE(log.find(") : ZON_ERR_UNKNOWN"), std::string::npos) << log;
}

// ---- Through the real library to the simulated scanner ----

class VirtualScanThrough : public VirtualScanRouting {
 protected:
  void SetUp() override {
    VirtualScanRouting::SetUp();
    // Installed in the folder where the opening looks. No fake is registered in these tests, so
    // the real library is loaded.
    InstallMakerModule(m_root, "ruvvs.so", ModelFolder());
  }
  void TearDown() override {
    // The library is ended first, while the transport is still attached to io and the call-backs
    // still have a living object behind them.
    io.EndHookDriver();
    VirtualScanRouting::TearDown();
  }
  void Start(devsim::SimConfig config = Usb()) {
    OpenScanner(config);
    io.UsedVirtualScanner();
    io.OpenVirtualScanner();
  }
};

TEST_F(VirtualScanThrough, CommandsReachTheScanner) {
  Start();
  EXPECT_EQ(io.TestUnitReady(), 0);
  const BYTE* inquiry = io.GetStandardInquiry();
  ASSERT_NE(inquiry, nullptr);
  // In standard inquiry data the vendor name starts at byte 8; only its first six characters are
  // compared.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(inquiry) + 8, 6), "TARVEX");
  auto ops = OpCodes();
  // Only the first two commands are fixed, and further ones may follow.
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(ops[0], 0x00);
  EXPECT_EQ(ops[1], 0x12);
  EXPECT_EQ(io.checkErrors, 0);
}

TEST_F(VirtualScanThrough, SenseDataTravelsThroughTheLibrary) {
  devsim::SimConfig config = Usb();
  // The open cover makes the simulated scanner fail the command with key 3 and qualifier 0x8001,
  // for which the table in AnalyzeSenseKey has -4429.
  config.faults.coverOpen = true;
  Start(config);
  EXPECT_EQ(io.TestUnitReady(), -4429);
  // Classified once on the way back into the library, once from the library's sense data.
  EXPECT_EQ(io.analysed, (std::vector<std::string>{"3/8001", "3/8001"}));
  // Only the library's result is remapped.
  EXPECT_EQ(io.remapped, std::vector<int32_t>{-4429});
}

}  // namespace
}  // namespace km::test
