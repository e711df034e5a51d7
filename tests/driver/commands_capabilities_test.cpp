// The capability page, the largest transfer, diagnostics, hardware error texts and the firmware
// identity.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "commands_fixture.h"
#include "devsim/Aspi.h"
#include "kit/base/ZonCodes.h"
#include "platform/modules.h"

namespace km::test {
namespace {

using Capabilities = CommandsTest;

// The growing length of the command log shows when the page is really read. It stays at 1 for an
// unforced repeat and becomes 2 when the read is forced. It becomes 3 for a second command object
// and 4 once the identity is forgotten.
TEST_F(Capabilities, InquiryReadsPageF0OnceUnlessForced) {
  OpenScanner();
  InquiryInfo info{};
  EXPECT_EQ(commands.Inquiry(&info, false), &info);
  EXPECT_EQ(info.wBasicXResolution, 600);
  EXPECT_EQ(info.wBasicYResolution, 600);
  EXPECT_EQ(info.ucXResolutionStep, 1);
  EXPECT_EQ(info.ucYResolutionStep, 1);
  EXPECT_EQ(info.wMaxXResolution, 600);
  EXPECT_EQ(info.wMinYResolution, 50);
  EXPECT_EQ(info.wStandardResolution, 300);
  EXPECT_EQ(info.lWindowWidth, 5104);
  EXPECT_EQ(info.lWindowLength, 8400);
  EXPECT_EQ(info.lImprinter, 0);
  ASSERT_EQ(Commands().size(), 1u);
  // Byte 1 asks for a vital product data page, byte 2 names page F0 and byte 4 allows 30 bytes of
  // answer.
  EXPECT_EQ(Commands()[0], Cdb({0x12, 0x01, 0xF0, 0, 30, 0}));
  InquiryInfo again{};
  commands.Inquiry(&again, false);
  EXPECT_EQ(again.lWindowLength, 8400);
  EXPECT_EQ(Commands().size(), 1u);
  commands.Inquiry(&again, true);
  EXPECT_EQ(Commands().size(), 2u);
  // Another driver instance, or the same one after the device was opened again, reads anew.
  TestCommands other(transport, base);
  // The second object shares both the transport and the base driver with the first, yet sends its
  // own command, so the page is held per command object.
  other.Inquiry(&again, false);
  EXPECT_EQ(Commands().size(), 3u);
  commands.ForgetDeviceIdentity();
  commands.Inquiry(&again, false);
  EXPECT_EQ(Commands().size(), 4u);
}

TEST_F(Capabilities, InquiryBeforeTheStartSendsNothing) {
  OpenScanner();
  base.m_bStarted = false;
  InquiryInfo info{};
  // The 99 makes sure that the zero checked below was written by Inquiry and was not there before.
  info.wBasicXResolution = 99;
  commands.Inquiry(&info, false);
  EXPECT_EQ(info.wBasicXResolution, 0);
  EXPECT_EQ(info.lWindowWidth, 0);
  EXPECT_TRUE(Commands().empty());
  // Nothing was read, so the started driver reads then.
  base.m_bStarted = true;
  commands.Inquiry(&info, false);
  EXPECT_EQ(info.wBasicXResolution, 600);
}

// With no device page to read, the window comes from the maximum scan size at 600 dpi: 17/2 inch
// gives 5100 dots and 14 inch gives 8400. The width differs from the 5104 that the attached
// scanner reports.
TEST_F(Capabilities, InquiryInSimulationUsesTheMaximumScanSize) {
  OpenSimulation();
  commands.maxWidth = SDKRatC(17, 2);
  commands.maxLength = SDKRatC(14);
  InquiryInfo info{};
  commands.Inquiry(&info, false);
  EXPECT_EQ(info.wBasicXResolution, 600);
  EXPECT_EQ(info.wBasicYResolution, 600);
  EXPECT_EQ(info.lWindowWidth, 5100);
  EXPECT_EQ(info.lWindowLength, 8400);
}

TEST_F(Capabilities, FailedInquiryThrowsAndKeepsTheDestination) {
  // The transport is never opened here. The flag is set by hand so that Inquiry gets past its
  // not-started answer, which would clear the structure instead of throwing.
  base.m_bStarted = true;
  InquiryInfo info{};
  info.lWindowWidth = 77;
  EXPECT_EQ(CodeOf([&] { commands.Inquiry(&info, false); }), ZON_ERR_NODEVICE);
  EXPECT_EQ(info.lWindowWidth, 77);
}

TEST_F(Capabilities, MaxTransferBytes) {
  // Still image with its I/O object.
  OpenScanner();
  EXPECT_EQ(commands.GetMaxTransferBytes(0), 0x7FFFFC);
}

TEST_F(Capabilities, MaxTransferBytesOfAnAspiAdapter) {
  devsim::AttachScanner(Scsi(2));
  transport.Init(0);
  transport.Open("SCSI 2");
  // Layer version 4.60: the page count of bytes 50-53, less one, in 4 KB pages.
  EXPECT_EQ(commands.GetMaxTransferBytes(0), static_cast<int32_t>(devsim::aspi::kMaxTransferLength));
  // An adapter that does not answer, and a missing layer, give the fallback.
  EXPECT_EQ(commands.GetMaxTransferBytes(5), 65536);
  // The first pass-through is shut down before the library file is removed, and the second one is
  // created only afterwards, so it never meets the layer.
  transport.Close();
  transport.Uninit();
  std::filesystem::remove(m_root.Host("C:\\Windows\\System32\\wnaspi32.so"));
  TestPassthrough aspiLess;
  TestCommands lone(aspiLess, base);
  EXPECT_EQ(lone.GetMaxTransferBytes(0), 65536);
}

TEST_F(Capabilities, DiagnosticResults) {
  devsim::SimConfig config = Usb();
  // The fault must be in the configuration before OpenScanner attaches the device with it.
  config.faults.hardwareErrorCode = 0x123;
  OpenScanner(config);
  // The fault is configured but no command has met it yet, so the result is still zero.
  EXPECT_EQ(commands.ReceiveDiagnosticResults(), 0);
  // Feeding the first sheet fails with the hardware fault; the scanner then reports its code.
  const BYTE objectPosition[] = {0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_NE(CodeOf([&] { commands.ExecuteRaw(objectPosition, 10); }), 0);
  // Emptying the log drops the failed feed, so the count of one below covers the diagnostic read
  // alone.
  ClearCommands();
  EXPECT_EQ(commands.ReceiveDiagnosticResults(), 0x123);
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0], Cdb({0x1C, 0, 0, 0, 8, 0}));
  // A failed read answers its code.
  TestPassthrough unopened;
  TestCommands lone(unopened, base);
  // The error code comes back as the return value here, whereas Inquiry and GetServiceIdentity
  // throw it.
  EXPECT_EQ(lone.ReceiveDiagnosticResults(), ZON_ERR_NODEVICE);
}

TEST_F(Capabilities, ServiceIdentity) {
  OpenScanner();
  // The buffers hold 16 and 8 characters plus the terminator.
  char vendor[17], version[9];
  commands.GetServiceIdentity(0x10203, vendor, version);
  EXPECT_STREQ(vendor, "TARVEX");
  EXPECT_STREQ(version, "0.02");
  ASSERT_EQ(Commands().size(), 1u);
  // The number 0x10203 travels in bytes 3 to 5, high byte first.
  EXPECT_EQ(Commands()[0], Cdb({0xFF, 0, 0xCF, 0x01, 0x02, 0x03, 0, 0, 0x18, 0}));
  TestPassthrough unopened;
  TestCommands lone(unopened, base);
  std::strcpy(vendor, "keep");
  EXPECT_EQ(CodeOf([&] { lone.GetServiceIdentity(0, vendor, version); }), ZON_ERR_NODEVICE);
  EXPECT_STREQ(vendor, "keep");
}

TEST_F(Capabilities, ServiceIdentityInSimulation) {
  OpenSimulation();
  char vendor[17], version[9];
  commands.GetServiceIdentity(0, vendor, version);
  EXPECT_STREQ(vendor, "TARVEX");
  // This version text has eight characters and fills its buffer up to the terminator.
  EXPECT_STREQ(version, "SIMULATE");
}

// The maker's error-text library, registered at its place in the shared-files folder.
const char* RuvGetMessage(const char* module, int32_t error, int32_t code, int32_t reserved) {
  // The string is static so that the pointer returned for code 0x43 outlives the call.
  static std::string text;
  if (error != ZON_ERR_HARDWARE || reserved != 0 || std::strcmp(module, "KM310") != 0) return nullptr;
  if (code == 0x42) return "Lamp unit failure.";
  if (code == 0x43) {
    text = std::string(300, 'x');
    return text.c_str();
  }
  // A null answer makes the driver fall back to its own wording, as code 0x44 shows below.
  return nullptr;
}
KM_EXPORT_TABLE(ErrorTextExports, nullptr, nullptr, km::platform::Export("RuvGetMessage", &RuvGetMessage))

class HardwareErrorText : public CommandsTest {
 protected:
  void TearDown() override {
    // Only tests that called InstallLibrary have a handle to give back. It goes before the base
    // class takes down the environment.
    if (m_library) km::platform::UnregisterModule(m_library);
    CommandsTest::TearDown();
  }
  void InstallLibrary() {
    m_library = km::platform::RegisterModule(
        "C:\\Program Files\\Tarvex Imaging\\Shared Files\\ruvdrvrerr.dll", ErrorTextExports());
    ASSERT_NE(m_library, nullptr);
  }
  // Asks for the text twice: with a buffer the answer is the length without the terminator, with
  // null it is the size needed including it. The n + 1 check holds only for texts that fit in 256
  // bytes, so the 300-character text is tested without this helper.
  std::string Text(int32_t code) {
    char text[256];
    int32_t n = commands.GetHardwareErrorText(code, text);
    EXPECT_EQ(n, static_cast<int32_t>(std::strlen(text)));
    EXPECT_EQ(commands.GetHardwareErrorText(code, nullptr), n + 1);
    return text;
  }
  HMODULE m_library = nullptr;
};

TEST_F(HardwareErrorText, FallbackWithoutTheLibrary) {
  EXPECT_EQ(Text(0x1A2B), "Scanner hardware problem: 1A2B");
  // The code is printed in hexadecimal, padded to at least three digits.
  EXPECT_EQ(Text(5), "Scanner hardware problem: 005");
}

TEST_F(HardwareErrorText, TheLibrarysTextWhenItHasOne) {
  InstallLibrary();
  EXPECT_EQ(Text(0x42), "Lamp unit failure.");
  EXPECT_EQ(Text(0x44), "Scanner hardware problem: 044");  // no text for this code
  // A long text is cut to 255 characters.
  char text[256];
  EXPECT_EQ(commands.GetHardwareErrorText(0x43, text), 255);
  EXPECT_EQ(std::string(text), std::string(255, 'x'));
  // The null call reports the uncut size, 300 characters and the terminator, although a copy stops
  // at 255.
  EXPECT_EQ(commands.GetHardwareErrorText(0x43, nullptr), 301);
}

}  // namespace
}  // namespace km::test
