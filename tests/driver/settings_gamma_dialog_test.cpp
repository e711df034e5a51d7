// The gamma dialog as the driver opens it: the block it hands the dialog library (seen through a
// library that answers what the test asks), what an answer writes back, the refusals and their
// boxes, the gamma table file of the selected channel, and both push functions through the
// exports of the driver library as a host loads it, answered in the real dialog.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "driver/object/PelmoDriverC.h"
#include "driver/settings/GammaDialog.h"
#include "driver/settings/GammaTags.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/DriverInstanceBlock.h"
#include "kit/base/ZonCodes.h"
#include "object_zonmain_fixture.h"
#include "platform/interfaces/ruvdlg.h"
#include "platform/modules.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/modal.h"
#include "platform/ui/snapshot.h"
#include "runtime/hostobjects.h"
#include "testsupport/MakerModules.h"

namespace {

using km::ruvdlg::GammaDialogInfo;

// These tag numbers go to ZonMain as a host would send them. The exported-library test can reach
// the settings only by number, since the tag objects belong to the library it loads.
constexpr uint16_t kGammaDialogGamma = 0x50F;
constexpr uint16_t kGammaDialogRedFront = 0x568;
// The eight curve buttons have consecutive ids in the order of the channels, so 1101 is Front -
// Gray, 1102 Front - Red and 1108 Back - Blue.
constexpr int kRealDialogCurveFirst = 1101, kRealDialogModeFactor = 1021, kRealDialogFactor = 1022,
              kRealDialogOn = 1030;

using GammaDialogAnswer = int32_t (*)(GammaDialogInfo*, const char*, int32_t, void*);
using SetGammaDialogAnswerFn = void (*)(GammaDialogAnswer, void*);
using PushFunction = int32_t (*)(void* pDriver, HWND hOwner);

// What the answering library saw of one block.
struct SeenBlock {
  // Holds copies rather than pointers, so a test can look at the block after the dialog call has
  // returned and its memory is gone. The vectors have one element per curve, in the same order.
  // The -1 defaults tell a field that was not filled in from a real 0.
  DWORD dwSize = 0;
  int32_t lFlags = 0, lLanguage = -1, lCurves = 0, lTableSize = 0, lMaxLevel = 0, lGammaOn = -1;
  std::string title, face;
  int32_t lPointSize = 0;
  std::vector<std::string> names;
  std::vector<DWORD> colours;
  std::vector<std::vector<int32_t>> tables;
  std::vector<float> factors;
  std::vector<int32_t> modes;
  float fMin = 0, fMax = 0;
};

// The answer the test gives: what the library answers, and what it does to the block first.
struct ScriptedAnswer {
  // Passed to the library as its context pointer, so it must outlive the dialog calls of the test.
  // Because edit is a plain function pointer, only a lambda without captures fits.
  int32_t lAnswer = km::ruvdlg::kColorDialogCancelled;
  void (*edit)(GammaDialogInfo&) = nullptr;
  SeenBlock seen;
  int calls = 0;
};

// Copies the block first and lets the script edit it afterwards, so seen shows what the driver
// handed over and not what the test made of it.
int32_t AnswerAsScripted(GammaDialogInfo* pInfo, const char* pszFace, int32_t lPointSize, void* pContext) {
  auto& answer = *static_cast<ScriptedAnswer*>(pContext);
  ++answer.calls;
  SeenBlock& seen = answer.seen;
  const GammaDialogInfo& info = *pInfo;
  seen.dwSize = info.dwSize;
  seen.lFlags = info.pHeader->lReserved;
  seen.lLanguage = info.pHeader->lLanguage;
  seen.title = info.pHeader->pszTitle ? info.pHeader->pszTitle : "";
  seen.face = pszFace ? pszFace : "";
  seen.lPointSize = lPointSize;
  seen.lCurves = info.lCurveCount;
  seen.lTableSize = info.lTableSize;
  seen.lMaxLevel = info.lMaxLevel;
  seen.lGammaOn = info.lGammaOn;
  seen.fMin = info.fMinFactor;
  seen.fMax = info.fMaxFactor;
  // The vectors are appended to and not cleared, so they describe a single block only after a
  // single call. A test that reads them should check calls first. The scalar fields simply hold
  // the last call's values.
  for (int32_t i = 0; i < info.lCurveCount; ++i) {
    seen.names.emplace_back(info.lplpCurveName[i]);
    seen.colours.push_back(info.lpGammaColor[i]);
    seen.tables.emplace_back(info.lplpGamma[i], info.lplpGamma[i] + info.lTableSize);
    seen.factors.push_back(info.lpfGammaParameter[i]);
    seen.modes.push_back(info.lpnGammaMode[i]);
  }
  // Edits the driver's own block, through the pointer it passed. This happens whatever the answer
  // is, so a refused answer can come with a changed block that the driver has to drop.
  if (answer.edit) answer.edit(*pInfo);
  return answer.lAnswer;
}

class GammaDialogTest : public km::test::ZonMainDriverTest {
 protected:
  // A skip leaves before a driver is opened. TearDown still runs then, which is why it must cope
  // with a library that was not installed.
  void SetUp() override {
    ZonMainDriverTest::SetUp();
    // The driver keeps the maker's dialog library loaded for the rest of the process once its
    // colour conversions used it, and its dialog then finds that module whatever the test
    // installs: an earlier test of this program may have left it so.
    if (GetModuleHandle("ruvdlg.dll")) GTEST_SKIP() << "an earlier test of this process left the dialog library loaded";
    m_handle = OpenDriver();
    // Boxes shown while the driver was opening must not count in the tests that expect an empty
    // journal.
    km::platform::ClearMessageBoxJournal();
    km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "a dialog was left waiting"; });
  }
  void TearDown() override {
    // The script is taken out before the library is released. FreeLibrary drops only one
    // reference, and a module kept loaded elsewhere would go on holding a pointer to the
    // ScriptedAnswer, a local of the finished test.
    if (m_answering) {
      if (auto setAnswer = AnswerSetter()) setAnswer(nullptr, nullptr);
      FreeLibrary(m_answering);
    }
    km::platform::ui::SetModalStallHandler(nullptr);
    ZonMainDriverTest::TearDown();
  }
  PelmoDriverC& Driver() { return *DriverOf(m_handle); }
  PelmoTagSetC& Tags() { return Driver().Tags(); }

  // Gives null when the loaded module has no such export. That is how InstallAnsweringLibrary
  // notices that a different dialog library was loaded under the same name.
  SetGammaDialogAnswerFn AnswerSetter() {
    return reinterpret_cast<SetGammaDialogAnswerFn>(GetProcAddress(m_answering, "SetGammaDialogAnswer"));
  }
  // The answering library in the maker's folder, answering as the script says.
  void InstallAnsweringLibrary(ScriptedAnswer& answer) {
    // Loads the library before the driver does, so that the script is in place when the driver
    // asks for the dialog. Overwriting matters for the test that has already put another module
    // under this name. The assertions only leave this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    const std::string folder = std::string(km::test::kSharedFilesFolder) + "\\";
    std::filesystem::create_directories(m_root.Host(folder));
    std::filesystem::copy_file(std::string(KM_TEST_DRIVER_MODULE_DIR) + "/ruvdlg.so", m_root.Host(folder + "ruvdlg.so"),
                               std::filesystem::copy_options::overwrite_existing);
    m_answering = LoadLibrary((folder + "ruvdlg.dll").c_str());
    ASSERT_NE(m_answering, nullptr);
    const SetGammaDialogAnswerFn setAnswer = AnswerSetter();
    ASSERT_NE(setAnswer, nullptr) << "another dialog library took the answering one's place";
    setAnswer(&AnswerAsScripted, &answer);
  }
  // A gamma table file of the levels given.
  std::string TableFile(const char* pszName, const std::vector<std::string>& lines) {
    // The caller supplies the count as the first line and the levels after it. Binary mode keeps
    // the written line ends as they are. The path returned is the Windows one, because it is typed
    // into the file dialog; only the writing uses the host path.
    std::filesystem::create_directories(m_root.Host("C:\\Tables"));
    const std::string path = std::string("C:\\Tables\\") + pszName;
    std::ofstream out(m_root.Host(path), std::ios::binary);
    out << "Gamma table\r\n";
    for (const std::string& line : lines) out << line << "\r\n";
    return path;
  }
  // Opens the selected channel's file, choosing `path` in the file dialog (empty: Cancel).
  int32_t OpenFile(const std::string& path) {
    // The script is prepared before the call because the call does not return until the dialog has
    // been answered. A code thrown by the loader passes through here to the test.
    km::platform::ui::ModalScript script;
    if (path.empty()) {
      script.Command(IDCANCEL);
    } else {
      script.Then([&](HWND dialog) { SetDlgItemText(dialog, IDC_OFN_FILENAME, path.c_str()); }).Command(IDOK);
    }
    return km::driver::SDKOpenGammaFunc(&Driver(), nullptr);
  }
  // A fingerprint of every channel as stored: its mode, factor and a few table entries.
  std::string Channels() {
    // Reads what is stored, whether or not the settings are offered. The qualified GetLong skips
    // the virtual override, which would give the computed curve in factor mode, and UserGetLong
    // avoids the -1 that GetLong gives for a mode while the switch is off.
    std::string text;
    for (const GammaChannelInfo& channel : kGammaChannels) {
      auto& table = dynamic_cast<SDKTagLongC&>(Tags().Member(channel.table));
      const SDKRatC factor = Tags().Member(channel.factor).GetRational(0);
      text += std::to_string(Tags().Member(channel.mode).UserGetLong(0)) + " " + std::to_string(factor.GetNumerator()) +
              "/" + std::to_string(factor.GetDenominator());
      for (int32_t i : {0, 10, 64, 255}) text += " " + std::to_string(table.SDKTagLongC::GetLong(i));
      text += ";";
    }
    return text + " gamma " + std::to_string(Tags().Gamma.GetLong(0)) + " colour " +
           std::to_string(Tags().GammaColor.UserGetLong(0));
  }
  // The name serves as a marker: a change the driver reports clears it, so a name still there
  // afterwards shows that nothing was reported.
  void SelectPreset() {
    Tags().UserPreference.SetApplyOnSelect(false);
    Tags().UserPreference.UserSetAscii("Mine");
  }

  HMODULE m_answering = nullptr;
};

// The switch stays off in this test, yet the block must carry the stored modes, factors and tables
// and not the values that the tags read while they are not offered.
TEST_F(GammaDialogTest, TheBlockCarriesEveryChannelAsStored) {
  PelmoTagSetC& tags = Tags();
  tags.GammaFactorGrayFront.SetRational(0, SDKRatC(2));
  tags.GammaGrayFront.SetLong(64, 7);
  // With the switch off, a set of a mode is ignored. The flag lets this one through and is taken
  // back at once, so the dialog runs under normal conditions.
  Driver().SetIgnoreAvailability(true);
  tags.GammaModeRedFront.SetLong(0, 0);
  Driver().SetIgnoreAvailability(false);
  // SetLong would be ignored here because the selector is not offered while the switch is off;
  // UserSetLong stores the code regardless.
  tags.GammaColor.UserSetLong(0, 131);
  SelectPreset();
  const std::string before = Channels();

  ScriptedAnswer answer;
  ASSERT_NO_FATAL_FAILURE(InstallAnsweringLibrary(answer));
  EXPECT_EQ(km::driver::SDKGammaDlgFunc(&Driver(), nullptr), ZON_ERR_CANCEL);
  // Must end the test on failure, since the checks below index vectors that stay empty if the
  // library was not called.
  ASSERT_EQ(answer.calls, 1);
  const SeenBlock& seen = answer.seen;
  EXPECT_EQ(seen.dwSize, 52u) << "E_DocumentTag is not offered on this model";
  EXPECT_EQ(seen.lFlags, 15);
  EXPECT_EQ(seen.title, "Gamma Settings");
  EXPECT_EQ(seen.face, "MS Sans Serif");
  EXPECT_EQ(seen.lPointSize, 8);
  EXPECT_EQ(seen.lCurves, 8);
  EXPECT_EQ(seen.names, (std::vector<std::string>{"Front - Gray", "Front - Red", "Front - Green", "Front - Blue",
                                                  "Back - Gray", "Back - Red", "Back - Green", "Back - Blue"}));
  // The red component is in the low byte, as in a Windows COLORREF, so 0x0000FF is red and
  // 0xFF0000 is blue.
  EXPECT_EQ(seen.colours, (std::vector<DWORD>{0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x0000FF, 0x00FF00,
                                              0xFF0000}));
  EXPECT_EQ(seen.lTableSize, 256);
  EXPECT_EQ(seen.lMaxLevel, 255);
  EXPECT_EQ(seen.lGammaOn, 0);
  EXPECT_FLOAT_EQ(seen.fMin, 0.2F);
  EXPECT_FLOAT_EQ(seen.fMax, 5.0F);
  // The grey front channel has the factor 2, whose computed curve would give 128 at entry 64. The
  // 7 shows that the stored table is passed.
  EXPECT_EQ(seen.tables[0][64], 7) << "a channel in factor mode hands over its stored entries";
  EXPECT_EQ(seen.tables[0][65], 65);
  EXPECT_FLOAT_EQ(seen.factors[0], 2.0F);
  EXPECT_FLOAT_EQ(seen.factors[1], 1.0F);
  // The block counts modes the other way round from the tags: the tag value 0 for a freely edited
  // curve becomes 1 here, and the tag default 1 becomes 0.
  EXPECT_EQ(seen.modes, (std::vector<int32_t>{0, 1, 0, 0, 0, 0, 0, 0})) << "1: the red front curve is edited freely";
  // Cancelled: quietly, and every setting as it was, the selected preset too.
  EXPECT_TRUE(km::platform::MessageBoxJournal().empty());
  EXPECT_EQ(Channels(), before);
  EXPECT_EQ(std::string(tags.UserPreference.UserGetAscii()), "Mine");
}

TEST_F(GammaDialogTest, OkWritesEveryChannelBackAndTheSwitchAsAnswered) {
  PelmoTagSetC& tags = Tags();
  ASSERT_EQ(HostSet(kGammaDialogGamma, 1), 0);
  // A plain SetLong is enough because the switch was turned on just before.
  tags.GammaColor.SetLong(0, 2);
  ScriptedAnswer answer;
  answer.lAnswer = 0;
  answer.edit = [](GammaDialogInfo& info) {
    info.lplpGamma[0][10] = 300;  // held to 255
    info.lplpGamma[0][11] = -4;   // held to 0
    info.lpnGammaMode[0] = 1;     // grey front: the table as edited
    // Factors come back in tenths: 2.24 becomes 22/10, which is stored reduced as 11/5.
    info.lpfGammaParameter[1] = 2.24F;
    info.lpnGammaMode[1] = 0;  // red front: the factor 2.2
    info.lpfGammaParameter[2] = 9.0F;
    // A NaN compares false with both limits, so holding the value to a range would not catch it.
    // It needs a check of its own.
    info.lpfGammaParameter[3] = std::numeric_limits<float>::quiet_NaN();
    info.lGammaOn = 0;
  };
  ASSERT_NO_FATAL_FAILURE(InstallAnsweringLibrary(answer));
  // Moves the factor away from the default 1, so that keeping the old value can be told from
  // falling back to the default.
  tags.GammaFactorBlueFront.SetRational(0, SDKRatC(3, 2));
  EXPECT_EQ(km::driver::SDKGammaDlgFunc(&Driver(), nullptr), 0);
  EXPECT_EQ(answer.seen.lGammaOn, 1);
  EXPECT_EQ(HostGet(kGammaDialogGamma), 0) << "the switch as the dialog left it";
  EXPECT_EQ(tags.GammaColor.UserGetLong(0), 2) << "the channel selected before";
  // Read with UserGetLong because the answer turned the switch off, and GetLong would now give -1.
  // The 0 stored here is the block's mode 1.
  EXPECT_EQ(tags.GammaModeGrayFront.UserGetLong(0), 0);
  EXPECT_EQ(tags.GammaGrayFront.SDKTagLongC::GetLong(10), 255);
  EXPECT_EQ(tags.GammaGrayFront.SDKTagLongC::GetLong(11), 0);
  EXPECT_EQ(tags.GammaGrayFront.SDKTagLongC::GetLong(12), 12);
  EXPECT_EQ(tags.GammaModeRedFront.UserGetLong(0), 1);
  EXPECT_EQ(tags.GammaFactorRedFront.GetRational(0), SDKRatC(11, 5));
  EXPECT_EQ(tags.GammaFactorGreenFront.GetRational(0), SDKRatC(5)) << "held to the upper limit";
  EXPECT_EQ(tags.GammaFactorBlueFront.GetRational(0), SDKRatC(3, 2)) << "no number: the factor it had";
  EXPECT_TRUE(km::platform::MessageBoxJournal().empty());
}

TEST_F(GammaDialogTest, RefusalsChangeNothingAndAllButACancelShowTheirError) {
  ScriptedAnswer answer;
  // These edits go with each answer below, including the refused ones, so the unchanged
  // fingerprint proves that the driver dropped them. Entry 10 is one of those the fingerprint
  // covers.
  answer.edit = [](GammaDialogInfo& info) {
    info.lplpGamma[0][10] = 99;
    info.lGammaOn = 1;
  };
  const std::string before = Channels();
  // Without the library, and with a library that lacks the dialog.
  EXPECT_EQ(km::driver::ShowGammaSettingsDialog(Driver(), nullptr), km::driver::kErrGammaDialogLibrary);
  // A module that loads but has no dialog export is made by installing another library and
  // renaming it to the dialog library's name.
  km::test::InstallMakerModule(m_root, "ruvhelp.so");
  const std::string folder = std::string(km::test::kSharedFilesFolder) + "\\";
  std::filesystem::rename(m_root.Host(folder + "ruvhelp.so"), m_root.Host(folder + "ruvdlg.so"));
  EXPECT_EQ(km::driver::SDKGammaDlgFunc(&Driver(), nullptr), km::driver::kErrGammaDialogLibrary);

  // Also relies on the driver having released the module it could not use. If that one were still
  // loaded under this name, the setter would not be found.
  ASSERT_NO_FATAL_FAILURE(InstallAnsweringLibrary(answer));
  // The library's answer is turned into a driver code: 1223 is a cancel and stays silent, 87
  // becomes a parameter error, and the two other values become the general software error. All but
  // the cancel show one warning box.
  const struct {
    int32_t lAnswer, lResult;
    bool bBox;
  } cases[] = {{1223, ZON_ERR_CANCEL, false}, {87, ZON_ERR_PARAM, true}, {5, ZON_ERR_SOFTWARE, true},
               {1400, ZON_ERR_SOFTWARE, true}};
  for (const auto& c : cases) {
    // Cleared for each case, so the count below belongs to this answer alone and not to the failed
    // calls before it.
    km::platform::ClearMessageBoxJournal();
    answer.lAnswer = c.lAnswer;
    EXPECT_EQ(km::driver::SDKGammaDlgFunc(&Driver(), nullptr), c.lResult) << c.lAnswer;
    const auto boxes = km::platform::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), c.bBox ? 1u : 0u) << c.lAnswer;
    if (c.bBox) {
      EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONWARNING);
    }
    EXPECT_EQ(Channels(), before) << c.lAnswer;
  }
}

TEST_F(GammaDialogTest, AGammaFileGoesIntoTheSelectedChannel) {
  PelmoTagSetC& tags = Tags();
  // A falling ramp: entry i holds 255 - i, so entry 10 is 245 and entry 255 is 0, both easy to
  // tell from a fresh table.
  std::vector<std::string> levels = {"256"};
  for (int i = 0; i < 256; ++i) levels.push_back(std::to_string(255 - i));
  const std::string good = TableFile("negative.zng", levels);
  // The count and the first level are valid and the error comes only after them. A loader that
  // stored levels while reading would already have altered the table.
  const std::string bad = TableFile("bad.zng", {"256", "12", "x"});

  // Without a channel there is no table to load.
  tags.GammaColor.UserSetLong(0, 0);
  // No script is prepared, because the refusal must come before a file dialog opens. An open
  // dialog would be reported by the stall handler.
  EXPECT_EQ(km::driver::SDKOpenGammaFunc(&Driver(), nullptr), ZON_ERR_PARAM);

  tags.GammaColor.UserSetLong(0, 2);
  // The value 99 is neither the fresh table's 10 nor the file's 245, so each later check shows
  // which write took effect. The length 300 below serves the same end against the file's 256.
  tags.GammaRedFront.SetLong(10, 99);
  tags.GammaRedLength.UserSetLong(0, 300);
  int32_t lThrown = 0;
  // The loader reports a bad file by throwing its code as an int32_t, and the push function lets
  // it pass. The catch type has to match exactly.
  try {
    OpenFile(bad);
  } catch (int32_t lCode) {
    lThrown = lCode;
  }
  EXPECT_EQ(lThrown, ZON_ERR_PARAM) << "the loader's code goes on";
  EXPECT_EQ(tags.GammaRedFront.SDKTagLongC::GetLong(10), 99);
  // The saved state of the table must be released on the way out of the exception too, or it would
  // pile up with each failed file.
  EXPECT_EQ(tags.GammaRedFront.SDKTagLongC::GetSavedCount(), 0) << "nothing left saved";

  EXPECT_EQ(OpenFile(""), 0) << "no file chosen counts as done";
  EXPECT_EQ(tags.GammaRedFront.SDKTagLongC::GetLong(10), 99);

  EXPECT_EQ(OpenFile(good), 0);
  EXPECT_EQ(tags.GammaRedFront.SDKTagLongC::GetLong(10), 245);
  EXPECT_EQ(tags.GammaRedFront.SDKTagLongC::GetLong(255), 0);
  EXPECT_EQ(tags.GammaRedLength.UserGetLong(0), 256) << "the file's count in the length";
  EXPECT_EQ(tags.GammaGrayFront.SDKTagLongC::GetLong(10), 10) << "another channel's table";
  EXPECT_EQ(tags.GammaRedFront.SDKTagLongC::GetSavedCount(), 0);
}

// The driver library as a host loads it: the push functions found among its exports, called
// for a driver opened through its own ZonMain, and the real dialog answered by a script.
class GammaPushExportTest : public km::test::TempRootTest {
 protected:
  using ZonMainProc = int32_t (*)(uintptr_t, uint32_t, uintptr_t, uintptr_t);

  // The order matters: the driver library, the dialog library and the options are put in place
  // before LoadLibrary, and the exports are looked up before the driver is opened with NDRIVER and
  // then SDRIVER.
  void SetUp() override {
    const std::string folder = m_root.Host("C:\\Windows\\System32");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(KM_DRIVER_LIBRARY, folder + "/KM310.so", std::filesystem::copy_options::overwrite_existing);
    km::test::InstallMakerModule(m_root, "ruvdlg.so");
    // The library's options (its section is its module name) and its simulated scanner.
    for (auto [key, value] : {std::pair{"Model", "Tarvex KM-310"}, {"Connection", "None"}})
      WritePrivateProfileString("KM310", key, value, "setscan.ini");
    km::test::InstallMakerModule(m_root, "ruvvs.so", "C:\\Program Files\\Tarvex Imaging\\KM310");
    m_module = LoadLibrary("KM310.DLL");
    ASSERT_NE(m_module, nullptr);
    m_zonMain = reinterpret_cast<ZonMainProc>(GetProcAddress(m_module, "ZonMain"));
    m_gammaDialog = reinterpret_cast<PushFunction>(GetProcAddress(m_module, "SDKGammaDlgFunc"));
    m_openGamma = reinterpret_cast<PushFunction>(GetProcAddress(m_module, "SDKOpenGammaFunc"));
    ASSERT_NE(m_zonMain, nullptr);
    ASSERT_NE(m_gammaDialog, nullptr);
    ASSERT_NE(m_openGamma, nullptr);
    m_record = m_host.OpenRecord();
    ASSERT_EQ(m_zonMain(0, ZON_DRV_NDRIVER, 0, reinterpret_cast<uintptr_t>(m_record.data())), 0);
    // The open request writes the new driver's handle into the third word of the record. Until
    // then m_handle is 0, which tells TearDown that there is no driver to close.
    m_handle = m_record[2];
    ASSERT_EQ(m_zonMain(m_handle, ZON_DRV_SDRIVER, 0, 0), 0);
    // The library's own driver object, handed to its push functions as its dialogs hand it.
    auto* block = static_cast<DriverInstanceBlock*>(
        km::runtime::ResolveHostObject(m_handle, km::runtime::HostObjectKind::ContextBlock));
    ASSERT_NE(block, nullptr);
    // Kept as a plain pointer and only handed back to the library's own exports.
    m_driver = block->pDriver;
    km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "a dialog was left waiting"; });
  }
  // The driver is closed before the library is freed, since m_zonMain points into that library.
  void TearDown() override {
    km::platform::ui::SetModalStallHandler(nullptr);
    if (m_handle) {
      EXPECT_EQ(m_zonMain(m_handle, ZON_DRV_EDRIVER, 0, 0), 0);
    }
    if (m_module) FreeLibrary(m_module);
  }
  // The starting value makes a call that reports success without writing anything show up as a
  // wrong value.
  int32_t Get(uint16_t tag, uint16_t index = 0) {
    int32_t value = -12345;
    EXPECT_EQ(m_zonMain(m_handle, ZON_TAG_GET_LONG, km::test::TagParam(tag, index), km::test::Addr(&value)), 0);
    return value;
  }

  km::testhost::TestHost m_host;
  std::array<uint32_t, 4> m_record{};
  uint32_t m_handle = 0;
  HMODULE m_module = nullptr;
  ZonMainProc m_zonMain = nullptr;
  PushFunction m_gammaDialog = nullptr;
  PushFunction m_openGamma = nullptr;
  void* m_driver = nullptr;
};

TEST_F(GammaPushExportTest, ThePushFunctionsShowTheDialogAndLoadAFile) {
  const std::string png = ::testing::TempDir() + "km310_gamma_settings.png";
  std::vector<std::string> names;
  km::platform::ui::ModalScript script;
  // The names are gathered while the dialog is open, because its controls are gone once the push
  // function returns.
  script.Then([&](HWND dialog) {
    for (int i = 0; i < 8; ++i) {
      char text[64] = "";
      GetDlgItemText(dialog, kRealDialogCurveFirst + i, text, sizeof text);
      names.emplace_back(text);
    }
  });
  // The custom curves on; the red front curve follows the factor 2.
  script.Click(kRealDialogOn).Click(kRealDialogCurveFirst + 1).Click(kRealDialogModeFactor).Then([&](HWND dialog) {
    SetDlgItemText(dialog, kRealDialogFactor, "2.0");
    EXPECT_TRUE(km::platform::ui::SaveWindowPng(dialog, png));
  });
  script.Command(IDOK);
  EXPECT_EQ(Get(kGammaDialogGamma), 0);
  EXPECT_EQ(m_gammaDialog(m_driver, nullptr), 0);
  EXPECT_EQ(names.size(), 8u);
  // The step adds all eight names or does not run at all, so checking for an empty vector is
  // enough to guard the index.
  EXPECT_EQ(names.empty() ? "" : names[7], "Back - Blue");
  EXPECT_TRUE(std::filesystem::exists(png));
  EXPECT_EQ(Get(kGammaDialogGamma), 1);
  // Worked out as 256 * (64 / 256)^(1/2) = 256 * 0.5 = 128.
  EXPECT_EQ(Get(kGammaDialogRedFront, 64), 128) << "the red front table follows the factor 2";
  EXPECT_EQ(Get(0x56B, 64), 64) << "the grey front table as it was";

  // The selected channel (Front - Gray, the first) loads a table file; its curve mode first.
  std::filesystem::create_directories(m_root.Host("C:\\Tables"));
  {
    std::ofstream out(m_root.Host("C:\\Tables\\half.zng"), std::ios::binary);
    out << "Gamma table\r\n256\r\n";
    // Each level appears twice, so entry 64 becomes 32 and entry 255 becomes 127.
    for (int i = 0; i < 256; ++i) out << i / 2 << "\r\n";
  }
  km::platform::ui::ModalScript choose;
  choose.Then([](HWND dialog) { SetDlgItemText(dialog, IDC_OFN_FILENAME, "C:\\Tables\\half.zng"); }).Command(IDOK);
  // Puts the grey front channel into curve mode. In factor mode the reads below would give the
  // computed curve, 64 at entry 64 with the factor 1, and hide the loaded levels.
  ASSERT_EQ(m_zonMain(m_handle, ZON_DRV_SENDGAMMA, 0x56B, 0), 0);
  EXPECT_EQ(m_openGamma(m_driver, nullptr), 0);
  EXPECT_EQ(Get(0x56B, 64), 32);
  EXPECT_EQ(Get(0x56B, 255), 127);
}

}  // namespace
