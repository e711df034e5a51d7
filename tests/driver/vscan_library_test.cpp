// The virtual-scanner wrapper and the library itself: loading and binding with their failure
// reports, the answers of unbound functions, and the library passing commands to the driver's
// call-backs and keeping their sense data.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/vscan/VirtualScanner.h"
#include "kit/base/ZonCodes.h"
#include "platform/msgbox.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"
#include "testsupport/Codes.h"

namespace km::test {
namespace {

constexpr const char kModelFolder[] = "C:\\Program Files\\Tarvex Imaging\\KM310";
constexpr const char kLibraryPath[] = "C:\\Program Files\\Tarvex Imaging\\KM310\\RuvVS.dll";

class VirtualScannerTest : public TempRootTest {
 protected:
  // The journal outlives a single test, so it is emptied here; otherwise the box counts below
  // would include boxes of earlier tests.
  void SetUp() override { km::platform::ClearMessageBoxJournal(); }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& box : km::platform::MessageBoxJournal()) texts.push_back(box.text);
    return texts;
  }
};

// Before Bind the three Exec functions answer ZON_ERR_UNKNOWN and the others that return a value
// answer 0, so a caller can tell a command that never ran from one that succeeded with 0.
TEST_F(VirtualScannerTest, UnboundFunctionsCallNothing) {
  VirtualScanner vs;
  BYTE cdb[6] = {};
  BYTE buffer[14] = {};
  DriverInformation info{};
  struct Case {
    const char* name;
    std::function<int32_t()> call;
    int32_t expected;
  };
  // The lambdas capture the locals above by reference and run only in the loop below, while those
  // locals are still alive.
  const Case cases[] = {
      {"ExecWrite", [&] { return vs.ExecWrite(cdb, buffer, 14); }, ZON_ERR_UNKNOWN},
      {"ExecRead", [&] { return vs.ExecRead(cdb, buffer, 14); }, ZON_ERR_UNKNOWN},
      {"ExecNone", [&] { return vs.ExecNone(cdb, 6); }, ZON_ERR_UNKNOWN},
      {"SetSenseData", [&] { return vs.SetSenseData(buffer, 14); }, 0},
      {"GetSenseData", [&] { return vs.GetSenseData(buffer, 14); }, 0},
      {"CreateVirtualScan", [&] { return vs.CreateVirtualScan(); }, 0},
      {"DestroyVirtualScan", [&] { return vs.DestroyVirtualScan(); }, 0},
      {"SetDriverInformation", [&] { return vs.SetDriverInformation(&info); }, 0},
      {"IsSimulationMode", [&] { return vs.IsSimulationMode(); }, 0},
      {"ReleaseScanner", [&] { return vs.ReleaseScanner(); }, 0},
      {"ReserveScanner", [&] { return vs.ReserveScanner(); }, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
  // These two return nothing, so the check is simply that calling them unbound does no harm.
  vs.SetNotifyErrorInfo(nullptr, nullptr);
  vs.SetSimulationMode(1);
  // Binding needs a library.
  EXPECT_EQ(CodeOf([&] { vs.Bind(); }), ZON_ERR_UNKNOWN);
}

TEST_F(VirtualScannerTest, MissingLibraryIsReportedAndThrown) {
  VirtualScanner vs;
  // CodeOf turns the thrown code into a value that can be compared.
  EXPECT_EQ(CodeOf([&] { vs.Load(kLibraryPath); }), ZON_ERR_NOLIBRARY);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // rfind with position 0 can match only at the very start, so this tests a prefix. The rest of
  // the text is left open except for its closing bracket.
  EXPECT_EQ(boxes[0].rfind(std::string("A required .DLL file, ") + kLibraryPath + ", was not found.\r\n", 0), 0u)
      << boxes[0];
  EXPECT_EQ(boxes[0].back(), ')');
  EXPECT_EQ(vs.GetModule(), nullptr);
}

TEST_F(VirtualScannerTest, BindsAllThirteenFunctions) {
  InstallMakerModule(m_root, "ruvvs.so", kModelFolder);
  VirtualScanner vs;
  HMODULE module = vs.Load(kLibraryPath);
  ASSERT_NE(module, nullptr);
  // A null path is enough once a library is loaded: Load hands back the same module instead of
  // trying to load again.
  EXPECT_EQ(vs.Load(nullptr), module);  // the library held
  EXPECT_TRUE(vs.Bind());
  EXPECT_TRUE(vs.Bind());  // bound already
  EXPECT_TRUE(Boxes().empty());
  // Each function reaches the library.
  EXPECT_EQ(vs.CreateVirtualScan(), 1);
  vs.SetSimulationMode(1);
  // An unbound wrapper answers 0 here, so reading back 1 shows that both the setter and the getter
  // reached the library.
  EXPECT_EQ(vs.IsSimulationMode(), 1);
  EXPECT_EQ(vs.SetDriverInformation(nullptr), 0);
  EXPECT_EQ(vs.DestroyVirtualScan(), 1);
}

TEST_F(VirtualScannerTest, MissingFunctionIsReportedWithItsName) {
  // A module of the platform's own stands in for a library that lacks the functions.
  const std::string folder = std::string(kModelFolder);
  std::filesystem::create_directories(m_root.Host(folder));
  std::filesystem::copy_file(std::string(KM_SERVICE_MODULE_DIR) + "/sti.so", m_root.Host(folder + "\\ruvvs.so"));
  VirtualScanner vs;
  ASSERT_NE(vs.Load(kLibraryPath), nullptr);
  EXPECT_EQ(CodeOf([&] { vs.Bind(); }), ZON_ERR_BADLIBRARY);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The box gives the library's file name without its folder, then in brackets the function that
  // was not found. Only one box appears because Bind gives up at ExecWrite.
  EXPECT_EQ(boxes[0].rfind("Illegal library : RuvVS.dll (ExecWrite)\r\n", 0), 0u) << boxes[0];
}

// ---- The library with call-backs of a test driver ----

struct Driver {
  // One text per call-back: a letter for the kind, then the numbers in decimal, such as "W 42 7 8"
  // for opcode 0x2A, first data byte 7 and length 8.
  std::vector<std::string> calls;
  int32_t result = 0;
  std::vector<uint8_t> sense;  // handed to the library during a failing command
  VirtualScanner* library = nullptr;
  std::vector<int32_t> notified;

  // The common end of the three command call-backs. Sense data must be handed over before the
  // failing result is returned, because the library is still inside the command then; with an
  // empty sense the failure goes back bare.
  int32_t Answer(const std::string& call) {
    calls.push_back(call);
    if (result != 0 && !sense.empty()) library->SetSenseData(sense.data(), static_cast<int32_t>(sense.size()));
    return result;
  }
  static int32_t Write(const BYTE* cdb, const BYTE* data, DWORD length, void* context) {
    return static_cast<Driver*>(context)->Answer("W " + std::to_string(cdb[0]) + " " + std::to_string(data[0]) + " " +
                                                 std::to_string(length));
  }
  static int32_t Read(const BYTE* cdb, BYTE* buffer, DWORD length, void* context) {
    // Only the first byte is written, so a test can see what becomes of the bytes the scanner did
    // not send.
    buffer[0] = 0x5A;
    return static_cast<Driver*>(context)->Answer("R " + std::to_string(cdb[0]) + " " + std::to_string(length));
  }
  static int32_t None(const BYTE* cdb, int32_t length, void* context) {
    return static_cast<Driver*>(context)->Answer("N " + std::to_string(cdb[0]) + " " + std::to_string(length));
  }
  static int32_t Notify(int32_t code, void* context) {
    static_cast<Driver*>(context)->notified.push_back(code);
    return code;
  }
};

class VirtualScanLibrary : public VirtualScannerTest {
 protected:
  void SetUp() override {
    VirtualScannerTest::SetUp();
    InstallMakerModule(m_root, "ruvvs.so", kModelFolder);
    ASSERT_NE(vs.Load(kLibraryPath), nullptr);
    ASSERT_TRUE(vs.Bind());
    // Answer calls back through this pointer, so it must be set before a command fails with sense
    // data.
    driver.library = &vs;
  }
  // The context is the address of d, which the call-backs cast back to Driver; d must therefore
  // live as long as the library may call it.
  DriverInformation InfoOf(Driver& d) { return {&Driver::Write, &Driver::Read, &Driver::None, &d, 65536}; }
  // The order matters: information is refused before the scanner is created, and a reservation is
  // refused before both.
  void Open() {
    ASSERT_EQ(vs.CreateVirtualScan(), 1);
    DriverInformation info = InfoOf(driver);
    ASSERT_EQ(vs.SetDriverInformation(&info), 1);
    ASSERT_EQ(vs.ReserveScanner(), 1);
    vs.SetNotifyErrorInfo(&Driver::Notify, &driver);
  }
  // Destroying repeats until the library answers 0, since a test may have created the scanner
  // once, twice or not at all.
  void TearDown() override {
    vs.ReleaseScanner();
    while (vs.DestroyVirtualScan()) {
    }
  }

  VirtualScanner vs;
  Driver driver;
  BYTE cdb[10] = {0x28};
  BYTE data[8] = {7};
};

TEST_F(VirtualScanLibrary, CommandsReachTheCallBacksUnchanged) {
  Open();
  EXPECT_EQ(vs.ExecRead(cdb, data, 8), 0);
  EXPECT_EQ(data[0], 0x5A);
  // The read left 0x5A in the first byte; it is set back so that the write is recorded with 7.
  data[0] = 7;
  cdb[0] = 0x2A;
  EXPECT_EQ(vs.ExecWrite(cdb, data, 8), 0);
  cdb[0] = 0x00;
  EXPECT_EQ(vs.ExecNone(cdb, 6), 0);
  EXPECT_EQ(driver.calls, (std::vector<std::string>{"R 40 8", "W 42 7 8", "N 0 6"}));
  EXPECT_TRUE(driver.notified.empty());
}

TEST_F(VirtualScanLibrary, TransfersGoThroughAnAreaOfTheLargestTransfer) {
  Open();  // the driver announced 65,536 bytes
  std::vector<BYTE> big(65537, 7);
  // A marker in a byte the read call-back never touches. If the library copied its whole transfer
  // area back without first filling it from the caller, the 9 would be lost.
  big[1] = 9;
  // Read: what the scanner sent arrives, the bytes it did not send keep the caller's.
  EXPECT_EQ(vs.ExecRead(cdb, big.data(), 65536), 0);
  EXPECT_EQ(big[0], 0x5A);
  EXPECT_EQ(big[1], 9);
  EXPECT_EQ(vs.ExecWrite(cdb, big.data(), 65536), 0);
  // The opcode is still 0x28, hence 40, and 90 is the 0x5A that the read put into the first byte.
  EXPECT_EQ(driver.calls.back(), "W 40 90 65536");
  // One byte more is not passed on: the library has no memory for it.
  driver.calls.clear();
  EXPECT_EQ(vs.ExecRead(cdb, big.data(), 65537), VS_RESULT_NO_MEMORY);
  EXPECT_EQ(vs.ExecWrite(cdb, big.data(), 65537), VS_RESULT_NO_MEMORY);
  EXPECT_TRUE(driver.calls.empty());
  EXPECT_EQ(driver.notified, (std::vector<int32_t>{VS_RESULT_NO_MEMORY, VS_RESULT_NO_MEMORY}));
  // A driver that announces no largest transfer sets no limit.
  vs.ReleaseScanner();
  DriverInformation unlimited = InfoOf(driver);
  unlimited.dwMaxTransferBytes = 0;
  ASSERT_EQ(vs.SetDriverInformation(&unlimited), 1);
  // The same 65537 bytes were refused above. The scanner is not reserved again, so a command needs
  // the information but no reservation.
  EXPECT_EQ(vs.ExecRead(cdb, big.data(), 65537), 0);
}

TEST_F(VirtualScanLibrary, CheckConditionKeepsTheSenseData) {
  Open();
  driver.result = -4426;
  driver.sense = {0x70, 0, 0x03, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0x80, 0x00};
  // The call-back's own -4426 does not come back: once sense data was handed over, the caller gets
  // the check-condition result and must fetch the details itself.
  EXPECT_EQ(vs.ExecRead(cdb, data, 8), VS_RESULT_CHECK_CONDITION);
  BYTE sense[14] = {};
  EXPECT_EQ(vs.GetSenseData(sense, 14), 14);
  EXPECT_EQ(std::vector<uint8_t>(sense, sense + 14), driver.sense);
  EXPECT_TRUE(driver.notified.empty());
  // The next command starts without sense.
  driver.result = 0;
  EXPECT_EQ(vs.ExecNone(cdb, 6), 0);
  vs.GetSenseData(sense, 14);
  EXPECT_EQ(sense[2], 0);
  // The sense is reset to an empty block, not to plain zeros: the key is 0, but the additional
  // length still says 6, which with the 8 bytes before it makes 14.
  EXPECT_EQ(sense[7], 6);
}

TEST_F(VirtualScanLibrary, OtherFailuresComeBackAndAreNotified) {
  Open();
  // No sense data is set here, so the library passes the code on as it is and also reports it to
  // the notification call-back, unlike a check condition.
  driver.result = ZON_ERR_NODEVICE;
  EXPECT_EQ(vs.ExecWrite(cdb, data, 8), ZON_ERR_NODEVICE);
  EXPECT_EQ(driver.notified, std::vector<int32_t>{ZON_ERR_NODEVICE});
}

TEST_F(VirtualScanLibrary, RefusesCommandsAndInformationOutOfOrder) {
  // Nothing before the scanner is created and informed.
  EXPECT_EQ(vs.ExecNone(cdb, 6), ZON_ERR_UNKNOWN);
  DriverInformation info = InfoOf(driver);
  EXPECT_EQ(vs.SetDriverInformation(&info), 0);
  EXPECT_EQ(vs.ReserveScanner(), 0);
  ASSERT_EQ(vs.CreateVirtualScan(), 1);
  DriverInformation partial = info;
  // One missing call-back makes the whole block refused, so the command after it still finds no
  // driver.
  partial.pfnRead = nullptr;
  EXPECT_EQ(vs.SetDriverInformation(&partial), 0);
  EXPECT_EQ(vs.ExecNone(cdb, 6), ZON_ERR_UNKNOWN);
  EXPECT_TRUE(driver.calls.empty());
}

TEST_F(VirtualScanLibrary, SecondDriverCannotTakeAReservedScanner) {
  Open();
  Driver other;
  other.library = &vs;
  // Creating again succeeds even while the first driver holds the scanner; it is the information
  // of the second driver that is refused.
  ASSERT_EQ(vs.CreateVirtualScan(), 1);
  DriverInformation info = InfoOf(other);
  EXPECT_EQ(vs.SetDriverInformation(&info), 0);
  // This undoes only the second creation, and the first driver's commands go on working.
  EXPECT_EQ(vs.DestroyVirtualScan(), 1);
  // The first driver keeps its scanner.
  EXPECT_EQ(vs.ExecNone(cdb, 6), 0);
  EXPECT_EQ(driver.calls.size(), 1u);
  EXPECT_TRUE(other.calls.empty());
  // Once released, another driver may have it.
  EXPECT_EQ(vs.ReleaseScanner(), 1);
  EXPECT_EQ(vs.SetDriverInformation(&info), 1);
  EXPECT_EQ(vs.ExecNone(cdb, 6), 0);
  EXPECT_EQ(other.calls.size(), 1u);
}

}  // namespace
}  // namespace km::test
