// The model's settings reader: through the scan-panel library's profile functions when the
// library has them, else on "setscan.ini" in the Windows folder; and the options a driver
// instance keeps once read.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver/core/CachedOptions.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/object/PageSizeDimensions.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"
#include "platform/modules.h"
#include "platform/profile.h"
#include "support/TransportTest.h"
#include "testsupport/Codes.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

using km::driver::CachedOptionsC;
using km::driver::ProfileFunctionsC;

// A panel library that keeps its options in a file of its own and has no write function.
constexpr char kReaderPanelStore[] = "panelstore.ini";

// The unsigned result is cast back to a signed one, so a stored "-5" comes out as -5 and not as
// 4294967291. The values live in a file other than the model's own, so a test can tell which of
// the two sources answered.
int32_t ReaderPanelGetInt(const char* pszSection, const char* pszKey, int32_t lDefault) {
  return static_cast<int32_t>(GetPrivateProfileInt(pszSection, pszKey, lDefault, kReaderPanelStore));
}

// The result is the number of characters copied without the terminating zero, so "panel" gives 5.
int32_t ReaderPanelGetString(const char* pszSection, const char* pszKey, const char* pszDefault, char* pszBuffer,
                             int32_t cchBuffer) {
  return static_cast<int32_t>(GetPrivateProfileString(pszSection, pszKey, pszDefault, pszBuffer,
                                                      static_cast<DWORD>(cchBuffer), kReaderPanelStore));
}

// Only the two read functions are listed. The missing write entry is what leaves the reader's
// WriteZonProfileString() null while the library itself is present.
KM_EXPORT_TABLE(ReaderPanelWithoutWrite, nullptr, nullptr,
                km::platform::Export("GetZonProfileInt", &ReaderPanelGetInt),
                km::platform::Export("GetZonProfileString", &ReaderPanelGetString))

std::string ReaderFileValue(const char* pszFile, const char* pszSection, const char* pszKey) {
  char text[64] = "";
  GetPrivateProfileString(pszSection, pszKey, "<none>", text, sizeof text, pszFile);
  return text;
}

// The panel library's path in every root; once the process has loaded it (the module's own
// reader keeps it), every load of that path finds it again.
std::string ReaderPanelPath() { return std::string(km::test::kSharedFilesFolder) + "\\ruvpanel.dll"; }
// GetModuleHandle only looks for a module that is already loaded, so asking the question does not
// load the library.
bool ReaderPanelLeftLoaded() { return GetModuleHandle(ReaderPanelPath().c_str()) != nullptr; }

class SettingsReader : public km::test::TempRootTest {
 protected:
  // The panel library without its write function, where the driver looks for "ruvpanel.dll".
  HMODULE RegisterPanelWithoutWrite() {
    // The registration uses the same path that ReaderPanelLeftLoaded() asks about. It has to come
    // before a reader is built for that reader to pick the library up.
    m_hPanel = km::platform::RegisterModule(ReaderPanelPath(), ReaderPanelWithoutWrite());
    return m_hPanel;
  }
  void TearDown() override {
    // Tests that registered nothing still have a null handle here and skip the call.
    if (m_hPanel) km::platform::UnregisterModule(m_hPanel);
  }
  HMODULE m_hPanel = nullptr;
};

// One integer option of each section and a text option, each in the three forms of the library.
TEST_F(SettingsReader, OptionsReadAndWrittenWithAndWithoutThePanelLibrary) {
  // The first half expects a null Library(), which cannot hold once the process has the library
  // loaded. For the same reason the half without the library runs first.
  if (ReaderPanelLeftLoaded()) GTEST_SKIP() << "an earlier test of this process left the panel library loaded";
  const std::string module = km::driver::ModuleSection();
  ASSERT_FALSE(module.empty());
  struct Row {
    const char* pszSection;
    const char* pszKey;
    int32_t lDefault;
    const char* pszValue;
    int32_t lValue;
  };
  // Each value differs from its default, so a read that falls back to the default cannot pass for
  // a read of the stored value; -5 also checks that the sign survives. The rows point into the
  // module string, which must outlive them.
  const Row rows[] = {
      {km::driver::kOptionsSection, "CheckArea", 0, "1", 1},
      {module.c_str(), "LockTimeout", 10000, "2500", 2500},
      {module.c_str(), "BufferSize", 64, "-5", -5},
  };
  // Needs a settings file without these keys, because each row first expects its default. A row
  // then goes from default to stored value, for example LockTimeout from 10000 to 2500.
  auto check = [&](const ProfileFunctionsC& reader) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.pszKey);
      EXPECT_EQ(reader.GetInt(row.pszSection, row.pszKey, row.lDefault), row.lDefault);
      EXPECT_NE(reader.WriteString(row.pszSection, row.pszKey, row.pszValue), 0);
      EXPECT_EQ(reader.GetInt(row.pszSection, row.pszKey, row.lDefault), row.lValue);
      // Reading the Windows file directly, past the reader, shows that both forms store the value
      // in the same place.
      EXPECT_EQ(ReaderFileValue(km::driver::kModelSettingsFile, row.pszSection, row.pszKey), row.pszValue);
    }
    // Starts as "x" so that the empty text expected below must have been written by the call and
    // not left over.
    char text[261] = "x";
    EXPECT_EQ(reader.ReadSetScanIni(module.c_str(), "SettingFileName", "", text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_NE(reader.WriteString(module.c_str(), "SettingFileName", "C:\\settings.ini"), 0);
    EXPECT_EQ(reader.ReadSetScanIni(module.c_str(), "SettingFileName", "", text, sizeof text), 15);
    EXPECT_STREQ(text, "C:\\settings.ini");
  };
  {
    SCOPED_TRACE("without the library");
    ProfileFunctionsC reader;
    EXPECT_EQ(reader.Library(), nullptr);
    check(reader);
  }
  {
    SCOPED_TRACE("with the library");
    // A second root gives the second pass a settings file without the first pass's values; with
    // them CheckArea would already read 1 where the default 0 is expected.
    km::test::ScopedRoot fresh;
    km::test::InstallMakerModule(fresh, "ruvpanel.so");
    ProfileFunctionsC reader;
    ASSERT_NE(reader.Library(), nullptr);
    ASSERT_NE(reader.GetZonProfileInt(), nullptr);
    ASSERT_NE(reader.GetZonProfileString(), nullptr);
    ASSERT_NE(reader.WriteZonProfileString(), nullptr);
    check(reader);
  }
}

TEST_F(SettingsReader, LibraryWithoutWriteReadsThroughItAndWritesTheWindowsFile) {
  if (ReaderPanelLeftLoaded()) GTEST_SKIP() << "an earlier test of this process left the panel library loaded";
  ASSERT_NE(RegisterPanelWithoutWrite(), nullptr);
  ProfileFunctionsC reader;
  ASSERT_EQ(reader.Library(), m_hPanel);
  EXPECT_EQ(reader.WriteZonProfileString(), nullptr);

  // The values are put only in the panel library's own file, so reading 1 instead of the default 0
  // proves that the read went through the library.
  ASSERT_TRUE(WritePrivateProfileString("Options", "DebugACD", "1", kReaderPanelStore));
  ASSERT_TRUE(WritePrivateProfileString("Options", "Model", "panel", kReaderPanelStore));
  EXPECT_EQ(reader.GetInt("Options", "DebugACD", 0), 1);
  char text[32] = "";
  EXPECT_EQ(reader.ReadSetScanIni("Options", "Model", "", text, sizeof text), 5);
  EXPECT_STREQ(text, "panel");

  // With no write function in the library, the write falls back to the Windows file. From here the
  // two files disagree: 0 there, 1 in the library's store.
  EXPECT_NE(reader.WriteString("Options", "DebugACD", "0"), 0);
  EXPECT_EQ(ReaderFileValue(km::driver::kModelSettingsFile, "Options", "DebugACD"), "0");
  EXPECT_EQ(reader.GetInt("Options", "DebugACD", 0), 1) << "reads still go to the library";
}

TEST_F(SettingsReader, MissingFileGivesDefaultsAndAWriteCreatesIt) {
  const std::string file = m_root.Host("C:\\Windows\\setscan.ini");
  ProfileFunctionsC reader;
  EXPECT_EQ(reader.GetInt("Options", "CheckArea", 0), 0);
  EXPECT_EQ(reader.GetInt("Options", "BarcodeDropOutHue", -1), -1);
  char text[16] = "";
  // A default that is copied out counts like a stored value: "none" returns 4.
  EXPECT_EQ(reader.ReadSetScanIni("Options", "Connection", "none", text, sizeof text), 4);
  EXPECT_STREQ(text, "none");
  // Checked after the reads and before the write, since reading must not create the file.
  EXPECT_FALSE(km::test::HostFileExists(file));

  EXPECT_NE(reader.WriteString("Options", "CheckArea", "1"), 0);
  ASSERT_TRUE(km::test::HostFileExists(file));
  EXPECT_EQ(reader.GetInt("Options", "CheckArea", 0), 1);
}

TEST_F(SettingsReader, SectionInAnotherLetterCaseIsFound) {
  ProfileFunctionsC reader;
  // Written straight to the host file, so the lower-case section name is certain to be what the
  // reader meets.
  km::test::WriteHostFile(m_root.Host("C:\\Windows\\setscan.ini"), "[km310]\r\nWriteLog=2\r\nConnection=STI - a\r\n");
  EXPECT_EQ(reader.GetInt("KM310", "WriteLog", 0), 2);
  char text[32] = "";
  reader.ReadSetScanIni("Km310", "Connection", "", text, sizeof text);
  EXPECT_STREQ(text, "STI - a");
}

TEST_F(SettingsReader, TextsAreCutToTheBuffer) {
  ProfileFunctionsC reader;
  reader.WriteString("Options", "SettingFileName", "C:\\a\\long\\name.ini");
  char text[8] = "";
  // Eight bytes hold seven characters and the terminating zero, and the result counts only the
  // seven.
  EXPECT_EQ(reader.ReadSetScanIni("Options", "SettingFileName", "", text, sizeof text), 7);
  EXPECT_STREQ(text, "C:\\a\\lo");
}

// ---- Options kept by a driver instance ----

class SettingsCache : public km::test::TempRootTest {
 protected:
  void SetUp() override { m_module = km::driver::ModuleSection(); }
  // A failed ASSERT here leaves only this helper; the calling test goes on.
  void Option(const char* pszKey, const char* pszValue) {
    ASSERT_NE(km::driver::SettingsIni::WriteString(m_module.c_str(), pszKey, pszValue), 0);
  }
  std::string m_module;
};

// The defaults show only while the process has kept no answer yet, since a kept one also serves
// new instances. The 2 for GomiEraseMode is the caller's own argument coming back.
TEST_F(SettingsCache, DefaultsWhenTheOptionsAreMissing) {
  CachedOptionsC options;
  EXPECT_EQ(options.CustomPageSizeMaxCount(), 100);
  EXPECT_EQ(options.UserPreferenceMaxCount(), 100);
  EXPECT_EQ(options.GomiEraseMode(2), 2);
  EXPECT_EQ(options.ColorEmphasisSaturationMin(), 85);
  EXPECT_EQ(options.ColorEmphasisValueMax(), 170);
}

TEST_F(SettingsCache, KeptFromTheFirstUseForTheProcess) {
  struct Case {
    const char* pszKey;
    // A plain function pointer is enough because the lambdas capture nothing; they also hide that
    // GomiEraseMode takes a default and the others do not.
    int32_t (*read)(CachedOptionsC&);
  };
  const Case cases[] = {
      {"CustomPageSizeMaxCount", [](CachedOptionsC& o) { return o.CustomPageSizeMaxCount(); }},
      {"UserPreferenceMaxCount", [](CachedOptionsC& o) { return o.UserPreferenceMaxCount(); }},
      {"GomiEraseMode", [](CachedOptionsC& o) { return o.GomiEraseMode(2); }},
      {"ColorEmphasisSaturationMin", [](CachedOptionsC& o) { return o.ColorEmphasisSaturationMin(); }},
      {"ColorEmphasisValueMax", [](CachedOptionsC& o) { return o.ColorEmphasisValueMax(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszKey);
    Option(c.pszKey, "3");
    CachedOptionsC first;
    EXPECT_EQ(c.read(first), 3);
    // The file now says 5, so a fresh read by either instance would show up as 5 instead of 3.
    Option(c.pszKey, "5");
    EXPECT_EQ(c.read(first), 3) << "kept";
    CachedOptionsC second;
    EXPECT_EQ(c.read(second), 3) << "another instance: the process's first answer";
  }
}

// For this count a 0 is returned but not kept, so the next call goes to the file again. The
// answers run 0, 0, then 7 once the file says 7, and 7 stays even when the file returns to 0.
TEST_F(SettingsCache, ZeroIsReadAgainAtEachUse) {
  Option("CustomPageSizeMaxCount", "0");
  CachedOptionsC options;
  EXPECT_EQ(options.CustomPageSizeMaxCount(), 0);
  EXPECT_EQ(options.CustomPageSizeMaxCount(), 0);
  Option("CustomPageSizeMaxCount", "7");
  EXPECT_EQ(options.CustomPageSizeMaxCount(), 7);
  Option("CustomPageSizeMaxCount", "0");
  EXPECT_EQ(options.CustomPageSizeMaxCount(), 7) << "kept once nonzero";
}

// The speck-removal mode and the colour-emphasis thresholds take 0 as a value like any other: a
// 0 read first stays the process's answer when the file changes.
TEST_F(SettingsCache, ZeroIsKeptForTheModeAndTheThresholds) {
  struct Case {
    const char* pszKey;
    // A nonzero value written after the 0 was read, so that a second read of the file would be
    // noticed.
    const char* pszLater;
    int32_t (*read)(CachedOptionsC&);
  };
  const Case cases[] = {
      {"GomiEraseMode", "1", [](CachedOptionsC& o) { return o.GomiEraseMode(2); }},
      {"ColorEmphasisSaturationMin", "90", [](CachedOptionsC& o) { return o.ColorEmphasisSaturationMin(); }},
      {"ColorEmphasisValueMax", "90", [](CachedOptionsC& o) { return o.ColorEmphasisValueMax(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszKey);
    Option(c.pszKey, "0");
    CachedOptionsC first;
    EXPECT_EQ(c.read(first), 0);
    Option(c.pszKey, c.pszLater);
    EXPECT_EQ(c.read(first), 0) << "kept";
    CachedOptionsC second;
    EXPECT_EQ(c.read(second), 0) << "another instance: the process's first answer";
  }
}

// ---- The page buffers of an opened driver ----

class SettingsPageBuffers : public km::test::TransportTest {};

// A negative size gives the limit of 64 MB, that is 67108864 bytes, and the 16 bytes written stay
// in memory. Zero is taken literally as a limit of 0, so the same 16 bytes already spill.
TEST_F(SettingsPageBuffers, BufferSizeBelowZeroKeepsPagesInMemoryAndZeroSpillsEveryPage) {
  struct Case {
    const char* pszValue;
    bool bSpilled;
  };
  const BYTE data[16] = {};
  for (const Case& c : {Case{"-5", false}, Case{"0", true}}) {
    SCOPED_TRACE(c.pszValue);
    // Stored before the driver is created and started, so that the page buffer is set up with it.
    km::driver::SettingsIni::WriteString(km::driver::ModuleSection().c_str(), "BufferSize", c.pszValue);
    std::unique_ptr<PelmoDriverC> driver(static_cast<PelmoDriverC*>(CreateDriver()));
    driver->NewDriver();
    PageBuffer& page = *driver->pM->m_pPageFrontImageBuffer;
    EXPECT_EQ(page.GetMemoryLimit(), c.bSpilled ? 0u : 64u * 1048576u);
    page.Write(data, sizeof data);
    EXPECT_EQ(page.IsSpilled(), c.bSpilled);
    driver->EndDriver();
  }
}

// ---- Page-size texts ----

TEST(SettingsPageSizeTexts, WidthAndLengthInTheirUnits) {
  SDKRatC width, length;
  km::driver::ParsePageSizeDimensions("8.5in", "21.0cm", width, length);
  EXPECT_EQ(width, SDKRatC(17, 2));
  // 21 cm is 1050/127 inches, which no decimal holds exactly. Multiplying by 254/100 gives exactly
  // 21 again, so the comparison needs no tolerance.
  EXPECT_EQ(length * SDKRatC(254, 100), SDKRatC(21));
  km::driver::ParsePageSizeDimensions("11", "14in", width, length);
  EXPECT_EQ(width, SDKRatC(11)) << "no unit: inches";
  EXPECT_EQ(length, SDKRatC(14));
  // The length "1" is valid by itself, so the refusal comes from the width text.
  EXPECT_EQ(km::test::CodeOf([&] { km::driver::ParsePageSizeDimensions("1 2x", "1", width, length); }),
            ZON_ERR_PARAM);
}

}  // namespace
