// The driver object built in this process: its tag table, the driver list, opening with the
// model's options, the still-image name match, the language list and the connection check.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "classlib/DriverLog.h"
#include "devsim/Registry.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/helpers/RuvPanelC.h"
#include "driver/object/DriverList.h"
#include "driver/object/DriverModule.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/tagcatalog/TagMemberTable.h"
#include "platform/modules.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "runtime/vn1.h"
#include "support/TransportTest.h"
#include "testsupport/MakerModules.h"

namespace {

using km::driver::DriverListSnapshot;

// The cast is unchecked, so it relies on CreateDriver making a PelmoDriverC. The caller owns the
// driver, and destroying it also takes it off the process's driver list.
std::unique_ptr<PelmoDriverC> MakeDriver() {
  return std::unique_ptr<PelmoDriverC>(static_cast<PelmoDriverC*>(CreateDriver()));
}

// The current language belongs to the process, not to the root or a driver, so it is saved before
// a test and put back after it. Without that, a test that sets 1036 would pass French on to the
// next one.
class DriverObject : public km::test::TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    // An argument of 0 reads the language and leaves it as it is; a language id sets it.
    m_language = km::runtime::CurrentLanguage(0);
  }
  void TearDown() override {
    km::runtime::CurrentLanguage(m_language);
    TransportTest::TearDown();
  }
  // A null value removes the key, which is how a case gets back to the default after an earlier
  // case wrote a value. Set an option before the driver step that reads it.
  static void Option(const char* key, const char* value) {
    WritePrivateProfileString(km::driver::ModuleSection().c_str(), key, value, km::driver::kModelSettingsFile);
  }
  // A language list in the maker's shared files (in the folder the registry names).
  void LanguageList(const std::string& text) {
    const std::string shared = m_root.Host("C:\\Program Files\\Tarvex Imaging\\Shared Files");
    // The folder must exist first: an ofstream that cannot open its file fails silently, and the
    // test would then run without a list. A second call replaces the whole list, since the stream
    // truncates the file.
    std::filesystem::create_directories(shared);
    std::ofstream(shared + "/ruvlang.lst") << text;
  }
  int32_t m_language = 0;
};

// TagMember, kTagMembers and the order of registration must agree index by index. A member added
// to one of them alone fails here, and the message names the table's entry at the first index that
// differs.
TEST_F(DriverObject, ConstructionRegistersEveryMemberInMemberOrder) {
  auto driver = MakeDriver();
  // This must stop the test on a mismatch, because the loop below indexes m_pTags up to
  // kTagMemberCount.
  ASSERT_EQ(driver->m_nTags, static_cast<int32_t>(kTagMemberCount));
  for (size_t i = 0; i < kTagMemberCount; ++i) {
    ASSERT_EQ(driver->m_pTags[i].pTag, &driver->Tags().Member(static_cast<TagMember>(i))) << kTagMembers[i].pszName;
  }
  // The driver is its own device object.
  EXPECT_EQ(driver->GetDriver(), driver.get());
}

TEST_F(DriverObject, DriversJoinTheListOldestFirstAndLeaveItWhenDestroyed) {
  auto first = MakeDriver();
  auto second = MakeDriver();
  auto list = DriverListSnapshot();
  // Holds only if no driver from elsewhere in the process is still alive.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], first.get());
  EXPECT_EQ(list[1], second.get());

  // Construction puts a driver on the list, but NewDriver is what raises the open count. The 2
  // expected below presumes that the count was 0 at the start, so a test that opens a driver and
  // does not end it would upset this one.
  first->NewDriver();
  second->NewDriver();
  EXPECT_EQ(km::driver::OpenInstanceCount(), 2);
  second->EndDriver();
  EXPECT_EQ(km::driver::OpenInstanceCount(), 1);

  first.reset();  // opened, never started nor ended
  list = DriverListSnapshot();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], second.get());
  second.reset();
  EXPECT_TRUE(DriverListSnapshot().empty());
  // The count follows the ends the drivers had; a destroyed unended driver left its count.
  km::driver::LowerOpenInstanceCount();
  EXPECT_EQ(km::driver::OpenInstanceCount(), 0);
}

// The list's own operations on drivers it only points to; every node it frees is logged.
TEST_F(DriverObject, TheDriverListKeepsItsNodesOldestFirstAndLogsEachOneItFrees) {
  SetWriteLogMode(1);
  // Nothing lives at these addresses. The list may store and compare them but must not reach
  // through them.
  auto* a = reinterpret_cast<SDKDriverC*>(0x1000);
  auto* b = reinterpret_cast<SDKDriverC*>(0x2000);
  auto* c = reinterpret_cast<SDKDriverC*>(0x3000);
  {
    km::driver::DriverList list;
    EXPECT_EQ(list.Oldest(), nullptr);
    EXPECT_EQ(list.Newest(), nullptr);
    EXPECT_FALSE(list.Remove(a)) << "an empty list";
    // Adding does not look for duplicates: a second add of the same driver makes a second node,
    // and each node needs its own Remove.
    for (SDKDriverC* d : {a, b, c, a}) EXPECT_TRUE(list.Add(d));
    EXPECT_EQ(list.Snapshot(), (std::vector<SDKDriverC*>{a, b, c, a}));
    EXPECT_TRUE(list.Remove(a)) << "the oldest node of the driver goes";
    EXPECT_EQ(list.Snapshot(), (std::vector<SDKDriverC*>{b, c, a}));
    EXPECT_TRUE(list.Remove(a)) << "the newest";
    EXPECT_FALSE(list.Remove(a)) << "no node left for it: nothing changes";
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Oldest(), b);
    EXPECT_EQ(list.Newest(), c);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.Oldest(), nullptr);
    EXPECT_EQ(list.Newest(), nullptr);
    // A cleared list must be usable again, with both ends set by the first node added. This node
    // is left in on purpose, for the destructor to free.
    EXPECT_TRUE(list.Add(b));
    EXPECT_EQ(list.Oldest(), b);
    EXPECT_EQ(list.Newest(), b);
  }  // the node left is freed with the list
  std::vector<std::string> freed;
  // Keeps the part before " : ", since the rest of the line holds an address that differs from run
  // to run.
  for (const std::string& line : km::test::DriverLogMessages(m_root))
    if (line.find("drvrlst(") == 0) freed.push_back(line.substr(0, line.find(" : ")));
  // Five nodes were added and five are freed: two by Remove, logged with 63, then b and c by Clear
  // and the last b by the destructor, logged with 27. The Remove calls that found nothing leave no
  // line.
  EXPECT_EQ(freed, (std::vector<std::string>{"drvrlst(63)", "drvrlst(63)", "drvrlst(27)", "drvrlst(27)",
                                             "drvrlst(27)"}));
  SetWriteLogMode(0);
}

TEST_F(DriverObject, ADestroyedDriverLeavesTheListWithALogLine) {
  SetWriteLogMode(1);
  auto driver = MakeDriver();
  // The destructor must go through the list's Remove, which logs with 63, and not through Clear,
  // which logs with 27 and would drop the other drivers too.
  driver.reset();
  const std::string log = km::test::DriverLogText(m_root);
  EXPECT_NE(log.find("drvrlst(63) : delete temp 0x"), std::string::npos) << log;
  SetWriteLogMode(0);
}

TEST_F(DriverObject, OpeningMakesPageBuffersPanelAndModelValues) {
  auto driver = MakeDriver();
  driver->NewDriver();
  // The private data has to outlive EndDriver, because the last check reads the cleared panel
  // pointer through this reference.
  DriverPrivateData& data = *driver->pM;
  ASSERT_NE(data.m_pPageFrontImageBuffer, nullptr);
  ASSERT_NE(data.m_pPageBackImageBuffer, nullptr);
  // With no BufferSize option the limit is 64 MB, that is 67108864 bytes.
  EXPECT_EQ(data.m_pPageFrontImageBuffer->GetMemoryLimit(), 64u * 1048576u);
  EXPECT_NE(data.m_pRuvPanel, nullptr);
  EXPECT_EQ(driver->m_bPanelNotify, 1);
  EXPECT_EQ(data.m_CommandData.wBaseResolution, 1200);  // the device unit MODE SELECT announces
  EXPECT_EQ(data.m_lTransferGranule, 2);  // the KM-310's value over the common one
  EXPECT_EQ(driver->m_bVertexColorReceived, 0);
  driver->EndDriver();
  EXPECT_EQ(data.m_pRuvPanel, nullptr);
}

// The module's help library, which shows the help, is the one the opening tells the module and
// the language (the library writes the language into each request it records). Its first use is
// seen in a process of its own: another test of this program may have made it first.
bool OpeningTellsTheHelpLibraryThatShowsTheHelp() {
  km::test::ScopedRoot root;
  // The library and the language must be in place before the driver opens, since the opening is
  // what passes both on.
  km::test::InstallMakerModule(root, "ruvhelp.so");
  km::runtime::CurrentLanguage(1031);
  auto driver = MakeDriver();
  driver->NewDriver();
  driver->EndDriver();  // closes the help: HELP_QUIT (2) through the module's library
  char temp[MAX_PATH] = "";
  GetTempPath(sizeof(temp), temp);
  const auto log = km::platform::MapPath(std::string(temp) + "ruvhelp.log");
  // A missing log becomes an empty string, so it fails the prefix check below instead of failing
  // in the read.
  const std::string requests = log && km::test::HostFileExists(*log) ? km::test::ReadHostFile(*log) : "";
  // rfind from position 0 matches at the start only, so the quit request must be the first one
  // recorded.
  if (requests.rfind("2 0 1031 ", 0) != 0) {
    std::fprintf(stderr, "help requests: %s\n", requests.c_str());
    return false;
  }
  return true;
}

TEST(HelpLibraryDeathTest, TheOpeningTellsTheHelpLibraryThatShowsTheHelp) {
  // This style runs the program anew for the child, so the child does not inherit a help library
  // that this process has already loaded. A plain fork would.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The function returns before std::exit runs, so its driver and root are destroyed normally. The
  // empty pattern accepts whatever the child prints to stderr.
  EXPECT_EXIT(std::exit(OpeningTellsTheHelpLibraryThatShowsTheHelp() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(DriverObject, BufferSizeOptionLimitsThePageBuffers) {
  struct Case {
    const char* value;
    DWORD limit;
  };
  // The option counts in megabytes: "3" gives 3145728 bytes. A negative value falls back to the
  // default of 64, while 0 is taken as a real limit of 0.
  for (const Case& c : {Case{"-5", 64u * 1048576u}, Case{"0", 0u}, Case{"3", 3u * 1048576u}}) {
    Option("BufferSize", c.value);
    auto driver = MakeDriver();
    driver->NewDriver();
    EXPECT_EQ(driver->pM->m_pPageFrontImageBuffer->GetMemoryLimit(), c.limit) << c.value;
    EXPECT_EQ(driver->pM->m_pPageBackImageBuffer->GetMemoryLimit(), c.limit) << c.value;
    driver->EndDriver();
  }
}

TEST_F(DriverObject, LanguageOptionAndFallbackToEnglish) {
  km::runtime::CurrentLanguage(1036);
  // The module's own section wins over "Common", so French is refused here. German has no entry in
  // the module's section and is allowed through "Common".
  LanguageList("[Languages]\n1031=German\n1036=French\n[" + km::driver::ModuleSection() +
               "]\nFrench=0\n[Common]\nFrench=1\nGerman=1\n");
  {
    auto driver = MakeDriver();
    driver->NewDriver();
    // French is refused for this module although "Common" has it.
    EXPECT_EQ(km::runtime::CurrentLanguage(0), 1033);
    // The host's language is remembered apart from the one in use, which lets EndDriver put 1036
    // back.
    EXPECT_EQ(driver->pM->m_lHostLanguage, 1036);
    driver->EndDriver();
    EXPECT_EQ(km::runtime::CurrentLanguage(0), 1036);
  }
  Option("iLanguage", "1031");
  auto driver = MakeDriver();
  driver->NewDriver();
  EXPECT_EQ(km::runtime::CurrentLanguage(0), 1031);
  driver->EndDriver();
}

TEST_F(DriverObject, LanguageListDecidesByModuleThenCommon) {
  auto driver = MakeDriver();
  // The same driver is asked again after the list is written, so the answer for a missing list
  // must not be kept.
  EXPECT_TRUE(driver->IsLanguageSupported(1041));  // no list at all
  LanguageList(
      "[Languages]\n1031=German\n7=GermanAny\n1036=French\n12=FrenchAny\n1041=Japanese\n"
      "[" + km::driver::ModuleSection() + "]\nGerman=1\nFrench=0\n[Common]\nFrench=1\nJapanese=1\nGermanAny=0\n");
  struct Case {
    int32_t language;
    bool supported;
  };
  // 1031 is allowed by the module's section, and 1036 is refused there before "Common" could allow
  // it. 1041 is allowed by "Common" alone. 3079 and 2055 have no entry of their own; their low ten
  // bits give 7, GermanAny, which "Common" sets to 0. 1049 is not listed at all, and once a list
  // exists that means refused.
  for (const Case& c : {Case{1031, true}, Case{3079, false}, Case{1036, false}, Case{1041, true}, Case{1049, false},
                        Case{2055, false}}) {
    EXPECT_EQ(driver->IsLanguageSupported(c.language), c.supported) << c.language;
  }
}

TEST_F(DriverObject, StillImageNameMatchFollowsTheConnectionOptions) {
  struct Case {
    const char* sti;
    const char* stiUsb;
    const char* name;
    bool matched;
  };
  // Both options count as on when absent. StiUsb decides when it is present, so "0" with "1"
  // matches; without it Sti decides. The name is compared without regard to case, but the model
  // must agree.
  const Case cases[] = {
      {nullptr, nullptr, "TARVEX KM-310 USB", true},
      {nullptr, nullptr, "tarvex km-310 usb", true},
      {nullptr, nullptr, "TARVEX KM-320 USB", false},
      {nullptr, "0", "TARVEX KM-310 USB", false},
      {"0", nullptr, "TARVEX KM-310 USB", false},
      {"0", "1", "TARVEX KM-310 USB", true},
  };
  for (const Case& c : cases) {
    Option("Sti", c.sti);
    Option("StiUsb", c.stiUsb);
    // A new driver for each case, so that the id 150 from an earlier match cannot stand in for the
    // -1 expected after a failed one.
    auto driver = MakeDriver();
    EXPECT_EQ(driver->MatchSTIName(c.name), c.matched) << c.name << " Sti=" << (c.sti ? c.sti : "-");
    EXPECT_EQ(driver->GetStiDeviceId(), c.matched ? 150 : -1);
  }
  auto driver = MakeDriver();
  EXPECT_FALSE(driver->MatchSTIName(nullptr));
}

TEST_F(DriverObject, TheTransportFindsTheScannerThroughTheDriversMatch) {
  Install("sti");
  km::devsim::AttachScanner(Usb());
  auto driver = MakeDriver();
  driver->DeviceInit(0);
  // Opening asks the driver's own name match which device is its own, and that match is what sets
  // the id to 150.
  driver->Open("STI - 0000");
  EXPECT_NE(driver->GetStiDevice(), nullptr);
  EXPECT_EQ(driver->GetStiDeviceId(), 150);
  EXPECT_EQ(driver->TestUnitReady(), 0);
  driver->Close();
}

TEST_F(DriverObject, ConnectionCheckRecordsTheStillImageScanner) {
  auto driver = MakeDriver();
  EXPECT_FALSE(driver->CheckScannerConnection());  // no Still Image service
  // A failed check leaves the stored connection untouched.
  EXPECT_EQ(km::driver::ReadSetScanIni(km::driver::ModuleSection().c_str(), "Connection", ""), "");

  Install("sti");
  EXPECT_FALSE(driver->CheckScannerConnection());  // no scanner
  km::devsim::AttachScanner(Usb());
  // With two scanners attached, the check must record the first in the list.
  km::devsim::AttachScanner(Usb());
  EXPECT_TRUE(driver->CheckScannerConnection());
  const std::string name = km::devsim::AttachedScanners().front().internalName;
  // The recorded name is the part of the internal name after its last backslash, behind "STI - ",
  // the same form that Open takes.
  EXPECT_EQ(km::driver::ReadSetScanIni(km::driver::ModuleSection().c_str(), "Connection", ""),
            "STI - " + name.substr(name.rfind('\\') + 1));
  EXPECT_EQ(km::driver::ReadSetScanIni(km::driver::ModuleSection().c_str(), "Model", ""), "Tarvex KM-310");
}

TEST_F(DriverObject, ErrorTextsOfCodesAndHostResults) {
  auto driver = MakeDriver();
  char text[1024] = "";
  // A host result carries the code in its upper 16 bits: -4532 is 0xEE4C as a 16-bit value, giving
  // 0xEE4C0000. Going through unsigned types avoids shifting a negative number.
  const int32_t hostResult = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(-4532)) << 16);
  ASSERT_TRUE(driver->GetDriverErrorText(hostResult, text));
  // Copied, because the next call writes into the same buffer.
  const std::string fromHost = text;
  ASSERT_TRUE(driver->GetDriverErrorText(-4532, text));
  EXPECT_EQ(fromHost, text);

  ASSERT_TRUE(driver->GetDriverErrorText(ZON_ERR_HARDWARE, text));
  EXPECT_STREQ(text, "Scanner hardware problem.");
  driver->pM->m_dwHardwareErrorCode = 0x123;
  ASSERT_TRUE(driver->GetDriverErrorText(ZON_ERR_HARDWARE, text));
  EXPECT_STRNE(text, "Scanner hardware problem.");
  // The code is shown in hexadecimal; in decimal 0x123 would read 291.
  EXPECT_NE(std::string(text).find("123"), std::string::npos) << text;
}

TEST_F(DriverObject, BlankSkipSliceAndRatio) {
  struct Case {
    int32_t level;
    int32_t thousandths;
  };
  // Up to level 50 a step is one thousandth, above it three: 51 gives 50 + 3 = 53, 60 gives 50 +
  // 30 = 80, and 100 gives 50 + 150 = 200. The way back must return the same level on both sides
  // of the bend.
  for (const Case& c : {Case{0, 0}, Case{50, 50}, Case{51, 53}, Case{60, 80}, Case{100, 200}}) {
    const SDKRatC ratio = SDKDriverC::BlankSkipSliceToRatio(c.level);
    EXPECT_EQ(ratio, SDKRatC(c.thousandths, 1000)) << c.level;
    EXPECT_EQ(SDKDriverC::BlankSkipRatioToSlice(ratio), c.level) << c.level;
  }
}

TEST_F(DriverObject, ActivePageBufferPrefersTheFrontSide) {
  auto driver = MakeDriver();
  driver->NewDriver();
  PageBuffer* front = driver->pM->m_pPageFrontImageBuffer.get();
  PageBuffer* back = driver->pM->m_pPageBackImageBuffer.get();
  // With neither side active the answer is still the front buffer, not null.
  EXPECT_EQ(driver->GetActivePageBuffer(), front);
  back->m_bActive = true;
  EXPECT_EQ(driver->GetActivePageBuffer(), back);
  front->m_bActive = true;
  EXPECT_EQ(driver->GetActivePageBuffer(), front);
  driver->EndDriver();
}

TEST_F(DriverObject, DustEraseModeIsKeptForTheProcess) {
  Option("GomiEraseMode", "3");
  auto first = MakeDriver();
  EXPECT_EQ(first->GetGomiEraseMode(), 3);
  // Changed under the same root, to show that the option is not read a second time.
  Option("GomiEraseMode", "5");
  EXPECT_EQ(first->GetGomiEraseMode(), 3);
  auto second = MakeDriver();
  second->NewDriver();
  EXPECT_EQ(second->GetGomiEraseMode(), 3) << "the process's first answer";
  second->EndDriver();
  // Read again under another root, whose settings lack the option: the mode the model set.
  km::test::ScopedRoot other;
  auto third = MakeDriver();
  third->NewDriver();
  EXPECT_EQ(third->GetGomiEraseMode(), third->pM->m_lDustEraseMode) << "the mode the model set";
  third->EndDriver();
}

TEST_F(DriverObject, ModuleEntryZeroesTheCountOnlyAtProcessAttach) {
  // Counted from what earlier tests of this program left.
  const int32_t before = km::driver::OpenInstanceCount();
  // Makes the count differ from 0, so that the reset at process attach can be told from a count
  // that was 0 anyway.
  km::driver::RaiseOpenInstanceCount();
  EXPECT_TRUE(km::driver::DllMain(nullptr, DLL_THREAD_ATTACH, nullptr));
  EXPECT_TRUE(km::driver::DllMain(nullptr, DLL_THREAD_DETACH, nullptr));
  EXPECT_EQ(km::driver::OpenInstanceCount(), before + 1);
  EXPECT_TRUE(km::driver::DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
  EXPECT_EQ(km::driver::OpenInstanceCount(), 0);
  EXPECT_NE(km::driver::RichEditLibrary(), nullptr);  // the system's rich-edit library, held
  // Pairs with the process attach above and lets go of the rich-edit library taken there.
  EXPECT_TRUE(km::driver::DllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
  EXPECT_EQ(km::driver::RichEditLibrary(), nullptr);
}

TEST_F(DriverObject, HostDefaultsFileIsOptional) {
  auto driver = MakeDriver();
  EXPECT_EQ(driver->RestoreHostIniDefaults(), 0);
}

// The panel library's commands that need no panel object reach the driver by its host's address
// from its opening to its end only: not while it is being made or before it opens, when its
// model's part may not be whole, nor once its end has begun.
TEST_F(DriverObject, PanelCommandsReachTheDriverFromItsOpeningToItsEnd) {
  auto driver = MakeDriver();
  // The address stays valid throughout, since the driver lives to the end of the test. The
  // refusals before opening and after the end therefore come from the driver not being registered,
  // not from a stale pointer.
  void* host = &driver->PanelHost();
  int32_t data = 0;
  EXPECT_EQ(km::driver::RuvPanelC::DispatchWithoutPanel(host, 0, 1, &data), km::driver::RuvPanelC::kErrNotReady);
  driver->NewDriver();
  EXPECT_EQ(km::driver::RuvPanelC::DispatchWithoutPanel(host, 0, 1, &data), 0);
  driver->EndDriver();
  EXPECT_EQ(km::driver::RuvPanelC::DispatchWithoutPanel(host, 0, 1, &data), km::driver::RuvPanelC::kErrNotReady);
}

}  // namespace
