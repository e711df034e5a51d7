// The page-size buttons and the page-size dialog through the module's exports, on the model's
// driver opened through ZonMain: adding a size (its name refused, its overwrite asked, the
// settings put back), deleting one or resetting all, the focus when a button has nothing left to
// do, and the page measured in the feeder of a driver started on the simulated scanner.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devsim/Registry.h"
#include "driver/settings/PageSizeCustomTags.h"
#include "kit/base/ZonCodes.h"
#include "settings_started_fixture.h"
#include "settings_dialogs_fixture.h"
#include "testsupport/MakerModules.h"

namespace {

using km::test::kPageSizeTagId;

constexpr uint16_t kDialogPageSizeEx = 0x849;
constexpr uint16_t kDialogUnits = 0x128;
constexpr int kDialogNameItem = 1177;

bool Lists(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// Push calls an exported button function the way the dialog would. Message boxes are not shown:
// m_answers supplies the replies in advance, and Boxes gives the title and text of those that came
// up since it was last asked.
class PageSizeDialogTest : public km::test::ModelDialogsTest {
 protected:
  PelmoDriverC* OpenDialogDriver() {
    PelmoDriverC* driver = Open();
    PelmoTagSetC& tags = driver->Tags();
    // AddSize stores its values without opening the dialog, so limits are needed here; without
    // them the sides would be clamped to 0.
    tags.CustomPageWidthInch.SetLimits(SDKRatC(1), SDKRatC(10));
    tags.CustomPageLengthInch.SetLimits(SDKRatC(1), SDKRatC(10));
    return driver;
  }
  // A size of the user's own, w x l inches, selected.
  void AddSize(PelmoDriverC* driver, const char* name, int32_t w, int32_t l) {
    PelmoTagSetC& tags = driver->Tags();
    tags.CustomPageWidthInch = SDKRatC(w);
    tags.CustomPageLengthInch = SDKRatC(l);
    // This goes around the dialog and its checks, so no box comes up and Boxes stays empty for the
    // step under test.
    ASSERT_EQ(km::driver::AddCustomPageSize(*driver, name), 0);
    km::driver::SelectCustomPageSize(*driver, name);
  }
  // The page-size dialog through its button; inside it the user gives a name, a size and a unit
  // (what its controls store), and presses OK; when the dialog stays open, Cancel.
  void AddThroughTheDialog(PelmoDriverC* driver, const char* name, int32_t w, int32_t l, int32_t units = 1,
                           const std::string& png = "") {
    // The script's steps run inside the dialog's own message loop, one after the other, while Push
    // is still waiting for the dialog to close. They therefore have to be queued before Push.
    km::platform::ui::ModalScript script;
    script.Then([=, this](HWND dialog) {
      PelmoTagSetC& tags = driver->Tags();
      // What the dialog shows is noted before the lines below overwrite it.
      m_shownWidth = tags.CustomPageWidthInch.GetRational(0);
      m_shownLength = tags.CustomPageLengthInch.GetRational(0);
      tags.CustomPageSize.SetAscii(name);
      tags.CustomPageWidthInch = SDKRatC(w);
      tags.CustomPageLengthInch = SDKRatC(l);
      tags.Units = units;
      // The name goes into the edit control as well as into the setting, so that the two agree
      // when OK is pressed.
      SetDlgItemText(dialog, kDialogNameItem, name);
      if (!png.empty()) {
        EXPECT_TRUE(km::platform::ui::SaveWindowPng(dialog, png));
      }
    });
    script.Command(IDOK);
    // This step is reached just when OK has left the dialog open. It notes that and cancels, since
    // Push would otherwise not return. The Cancel is posted, so the step ends before the dialog
    // handles it.
    script.Then([this](HWND dialog) {
      m_bStayedOpen = true;
      PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    m_bStayedOpen = false;
    EXPECT_EQ(Push("SDKAddPageSize", driver, PushButton()), 0);
    m_bUnusedStep = script.Remaining() != 0;
  }

  SDKRatC m_shownWidth, m_shownLength;
  bool m_bStayedOpen = false;
  bool m_bUnusedStep = false;
  km::test::PageSizeLanguage m_language{1033};
};

// ---- Adding ----

TEST_F(PageSizeDialogTest, AnAddedSizeIsStoredSelectedAndTheOtherEditsAreUndone) {
  PelmoDriverC* driver = OpenDialogDriver();
  PelmoTagSetC& tags = driver->Tags();
  // Inches beforehand, so that the centimetres chosen inside the dialog can be told from the value
  // put back afterwards.
  ASSERT_EQ(HostGet(kDialogUnits), 1);
  AddThroughTheDialog(driver, "  Cheque form  ", 4, 6, 2, ::testing::TempDir() + "km310_pagesize_dialog.png");
  // The blanks around the name are trimmed and do not make it invalid.
  EXPECT_FALSE(m_bStayedOpen);
  // The dialog showed the scan area (Letter) within the model's limits for a custom size.
  EXPECT_EQ(m_shownWidth, SDKRatC(17, 2));
  EXPECT_EQ(m_shownLength, SDKRatC(11));
  // These are not the 1 in set in OpenDialogDriver: the dialog loads the model's own limits when
  // it starts, 50 mm and 53.9 mm written as inches.
  EXPECT_EQ(tags.CustomPageWidthInch.GetMinimum(), SDKRatC(500, 254));
  EXPECT_EQ(tags.CustomPageLengthInch.GetMinimum(), SDKRatC(539, 254));

  EXPECT_EQ(GetText(kPageSizeTagId), "Cheque form");
  // The sides are stored in inches, 4/1 here, whatever unit the entry is shown in.
  EXPECT_EQ(EntryValue(driver, "Cheque form", "Width"), 0x00010004);
  EXPECT_EQ(EntryValue(driver, "Cheque form", "Length"), 0x00010006);
  EXPECT_EQ(EntryValue(driver, "Cheque form", "Units"), 2) << "in the unit chosen in the dialog";
  EXPECT_EQ(HostGet(kDialogUnits), 1) << "which reaches only the stored size";
  EXPECT_TRUE(Lists(Choices(kDialogPageSizeEx), "Cheque form"));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(PageSizeDialogTest, ARefusedNameKeepsTheDialogOpen) {
  PelmoDriverC* driver = OpenDialogDriver();
  for (const char* name : {"   ", "a\\b", "A4 - 210 x 297 mm"}) {
    SCOPED_TRACE(name);
    driver->Tags().CustomPageSize.SetAscii(name);
    // The exit handler is called without a window. ZON_ERR_CANCEL is its way of refusing OK, and
    // the dialog then stays open.
    EXPECT_EQ(km::driver::PAGESIZEDIALOG_exit(driver, nullptr), ZON_ERR_CANCEL);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Custom Page Size|Invalid name."});
  }
  // The same refusal through the real dialog: OK does not close it, so the script's last step has
  // to cancel.
  AddThroughTheDialog(driver, "a\\b", 4, 6);
  EXPECT_TRUE(m_bStayedOpen);
  // The count is still that of the standard sizes.
  EXPECT_EQ(CountPageSizeEntries(PageSizeKeyPath(*driver)), 11) << "nothing stored";
  // A long name is cut to its first 32 characters.
  AddThroughTheDialog(driver, "0123456789012345678901234567890123456789", 4, 6);
  EXPECT_EQ(GetText(kPageSizeTagId), "01234567890123456789012345678901");
}

TEST_F(PageSizeDialogTest, ATakenNameIsOverwrittenOnlyAfterYes) {
  PelmoDriverC* driver = OpenDialogDriver();
  AddSize(driver, "Slip", 4, 6);
  const std::string question = "Custom Page Size|The 'Slip' page size already exists.\n\nDo you want to overwrite it?";

  driver->Tags().CustomPageSize.SetAscii("Slip");
  // With No the handler refuses just as it does for an invalid name, so the user can type another
  // one.
  m_answers = {IDNO};
  EXPECT_EQ(km::driver::PAGESIZEDIALOG_exit(driver, nullptr), ZON_ERR_CANCEL);
  EXPECT_EQ(Boxes(), std::vector<std::string>{question});
  EXPECT_EQ(EntryValue(driver, "Slip", "Width"), 0x00010004) << "untouched";

  m_answers = {IDYES};
  // Yes lets the same name through. The sides change from 4 x 6 to 5 x 7 in, which tells an
  // overwritten entry from the old one.
  AddThroughTheDialog(driver, "Slip", 5, 7);
  EXPECT_FALSE(m_bStayedOpen);
  EXPECT_EQ(Boxes(), std::vector<std::string>{question});
  EXPECT_EQ(EntryValue(driver, "Slip", "Width"), 0x00010005);
  EXPECT_EQ(GetText(kPageSizeTagId), "Slip");
}

TEST_F(PageSizeDialogTest, OnlyTheTurnedNameTakenAsksAboutItAndYesDeletesBoth) {
  PelmoDriverC* driver = OpenDialogDriver();
  PageSizeC& store = PageSize(driver);
  std::string turned;
  store.MakeRotatedName("Slip", &turned);
  // Just the turned entry is written, with the sides of 4 x 6 swapped, so "Slip" itself is free
  // and the question can come from its twin alone.
  ASSERT_EQ(store.WriteEntry(turned.c_str(), nullptr, 0x00010006, 0x00010004, PageSizeEntryInfo{1, 1, 1}, -1), 0);
  m_answers = {IDYES};
  AddThroughTheDialog(driver, "Slip", 5, 7);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Custom Page Size|The '" + turned +
                                              "' page size already exists.\n\nDo you want to overwrite it?"});
  // EntryValue gives -1 for an entry that does not exist. The new size is stored under its plain
  // name and the turned one is not written again.
  EXPECT_EQ(EntryValue(driver, turned, "Width"), -1) << "deleted";
  EXPECT_EQ(EntryValue(driver, "Slip", "Width"), 0x00010005);
  EXPECT_EQ(GetText(kPageSizeTagId), "Slip");
}

TEST_F(PageSizeDialogTest, CancelPutsTheSettingsBack) {
  PelmoDriverC* driver = OpenDialogDriver();
  km::platform::ui::ModalScript script;
  // Both edits are of the kind OK would have kept: a unit and a usable name.
  script.Then([driver](HWND) {
    driver->Tags().Units = 2;
    driver->Tags().CustomPageSize.SetAscii("Never");
  });
  script.Command(IDCANCEL);
  EXPECT_EQ(Push("SDKAddPageSize", driver, PushButton()), 0);
  EXPECT_EQ(HostGet(kDialogUnits), 1);
  EXPECT_EQ(EntryValue(driver, "Never", "Width"), -1);
  // After is the control behind the button. The focus moves there when the add switch ends, which
  // a cancelled dialog does not cause.
  EXPECT_NE(GetFocus(), After()) << "the list is not full";
}

TEST_F(PageSizeDialogTest, TheFullListMovesTheFocusOn) {
  // Room for one size beyond the 11 standard ones, so that a single add fills the list.
  ASSERT_NE(km::driver::SettingsIni::WriteString(km::driver::ModuleSection().c_str(), "CustomPageSizeMaxCount", "12"),
            0);
  PelmoDriverC* driver = OpenDialogDriver();
  km::platform::ui::ModalScript script;
  script.Then([driver](HWND dialog) {
    driver->Tags().CustomPageSize.SetAscii("Last");
    SetDlgItemText(dialog, kDialogNameItem, "Last");
  });
  script.Command(IDOK);
  const HWND button = PushButton();
  EXPECT_EQ(Push("SDKAddPageSize", driver, button), 0);
  EXPECT_FALSE(driver->Tags().AddPageSizeEnabled.IsAvailable());
  // "Last" is the twelfth size, so adding is no longer possible and the focus must not stay on a
  // button that has nothing to do.
  EXPECT_EQ(GetFocus(), After());
}

// ---- Deleting ----

TEST_F(PageSizeDialogTest, DeletingTheSelectedSizeAsksFirst) {
  PelmoDriverC* driver = OpenDialogDriver();
  AddSize(driver, "Slip", 4, 6);
  const HWND button = PushButton();
  struct Case {
    int answer;
    bool gone;
  };
  // No comes first because it leaves "Slip" in place for the second pass, which deletes it.
  for (const Case& c : {Case{IDNO, false}, Case{IDYES, true}}) {
    SCOPED_TRACE(c.answer);
    ASSERT_TRUE(driver->Tags().DeletePageSizeEnabled.IsAvailable());
    // The focus starts on the button in both passes, so that the check at the end shows whether
    // the deletion moved it.
    SetFocus(button);
    m_answers = {c.answer};
    EXPECT_EQ(Push("SDKDeletePageSize", driver, button), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Confirm Page Size Deletion|Are you sure you want to delete 'Slip'?"});
    // Entry, PageSizeEx list and selection have to agree: after No they still hold "Slip", after
    // Yes none of them does.
    EXPECT_EQ(EntryValue(driver, "Slip", "Width") == -1, c.gone);
    EXPECT_EQ(Lists(Choices(kDialogPageSizeEx), "Slip"), !c.gone);
    EXPECT_EQ(GetText(kPageSizeTagId) == "Slip", !c.gone);
    EXPECT_EQ(GetFocus(), c.gone ? Before() : button) << "a standard size takes its place: nothing left to delete";
  }
}

TEST_F(PageSizeDialogTest, ShiftDeleteResetsEveryPageSize) {
  PelmoDriverC* driver = OpenDialogDriver();
  AddSize(driver, "Slip", 4, 6);
  AddSize(driver, "Cheque", 5, 7);
  // With Shift held down the same button asks about resetting the whole list instead of deleting
  // the selected size, so neither name appears in the question.
  km::platform::SetKeyState(VK_SHIFT, true);
  m_answers = {IDYES};
  EXPECT_EQ(Push("SDKDeletePageSize", driver, PushButton()), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Confirm Page Size Deletion|Are you sure you want to reset all page sizes?"});
  // Both added sizes are gone and the 11 standard ones are back.
  EXPECT_EQ(Choices(kPageSizeTagId).size(), 11u);
  const std::vector<std::string> listed = Choices(kDialogPageSizeEx);
  EXPECT_FALSE(Lists(listed, "Slip") || Lists(listed, "Cheque")) << "PageSizeEx built again";
  EXPECT_EQ(GetFocus(), Before());
}

TEST_F(PageSizeDialogTest, NothingToDeleteForAStandardSize) {
  PelmoDriverC* driver = OpenDialogDriver();
  ASSERT_EQ(SetText(kPageSizeTagId, "A4 - 210 x 297 mm"), 0);
  // The button returns 0 without asking, because there is no custom size to ask about.
  EXPECT_EQ(Push("SDKDeletePageSize", driver, PushButton()), 0);
  EXPECT_TRUE(Boxes().empty());
}

// ---- What the host-application information withholds ----

TEST_F(PageSizeDialogTest, AHostWithoutAutomaticSizeSeesThePageSizesOnly) {
  HostProfile({{"NoAutoSize", "1"}});
  PelmoDriverC* driver = Open();
  EXPECT_NE(driver->pM->m_lAutoDetectRestricted, 0);
  EXPECT_FALSE(driver->Tags().TagAutoSize.IsAvailable());
  // With detection withheld, PageSizeEx has no entries beyond those of PageSize.
  EXPECT_EQ(Choices(kDialogPageSizeEx), Choices(kPageSizeTagId));
}

// ---- The library ----

class DialogsLibraryTest : public km::test::TempRootTest {};

TEST_F(DialogsLibraryTest, ExportsTheButtonsAndHandlersAndCarriesTheTemplates) {
  const std::string system = m_root.Host("C:\\Windows\\System32");
  std::filesystem::create_directories(system);
  // The library is copied into the temporary root's system folder, where LoadLibrary finds
  // "KM310.DLL" as KM310.so.
  std::filesystem::copy_file(KM_DRIVER_LIBRARY, system + "/KM310.so", std::filesystem::copy_options::overwrite_existing);
  HMODULE library = LoadLibrary("KM310.DLL");
  ASSERT_NE(library, nullptr);
  // The handlers are looked up under their decorated stdcall names: a leading underscore, and @8
  // for eight bytes of arguments. The buttons are exported under plain names, and both spellings
  // have to stay as they are for GetProcAddress to find them.
  for (const char* name :
       {"SDKAddPageSize", "SDKDeletePageSize", "SDKCustomAutoSize", "_PAGESIZEDIALOG_start@8", "_PAGESIZEDIALOG_exit@8",
        "_PAGESIZEDIALOG_exitcancel@8", "SDKAddPreference", "SDKDeletePreference", "_PREFERENCEDIALOG_start@8",
        "_PREFERENCEDIALOG_exit@8", "_PREFERENCEDIALOG_exitcancel@8"})
    EXPECT_NE(GetProcAddress(library, name), nullptr) << name;
  for (const char* dialog : {"PAGESIZEDIALOG", "PREFERENCEDIALOG"})
    EXPECT_NE(FindResource(library, dialog, RT_DIALOG), nullptr) << dialog;
  FreeLibrary(library);
}

// ---- The open-dialog table ----

TEST_F(PageSizeDialogTest, DialogsOfAnIdEnterAndLeaveTheTable) {
  PelmoDriverC* driver = Open();
  const HWND first = PushButton();
  driver->RegisterDialog(first, 0);
  // FindDialogId answers 0 for a window it does not know, so 0 cannot serve as an id.
  EXPECT_EQ(driver->FindDialogId(first), 0) << "id 0 makes no entry";
  driver->RegisterDialog(first, 7);
  // Two windows may share an id. Removing one of them below must leave the other in the table.
  driver->RegisterDialog(After(), 7);
  EXPECT_EQ(driver->FindDialogId(After()), 7);
  driver->UnregisterDialog(first, 7);
  EXPECT_EQ(driver->FindDialogId(first), 0);
  EXPECT_EQ(driver->FindDialogId(After()), 7);
  // Without a window the id alone decides, so the window still registered under 7 goes.
  driver->UnregisterDialog(nullptr, 7);
  EXPECT_EQ(driver->FindDialogId(After()), 0);
}

// ---- Measuring the page in the feeder ----

class PageMeasureTest : public lifetest::StartedDriverTest {
 protected:
  // A scanner with the generated pages on a dark backing, and a driver started on it.
  void Start(std::vector<km::devsim::PageRecipe> pages) {
    // The scanner's module is installed before StartOn, which starts the driver on the simulated
    // device.
    km::test::InstallMakerModule(m_root, "ruvip.so");
    km::devsim::SimConfig config = Usb();
    config.dpi = 150;
    config.backing = 32;
    config.generated = std::move(pages);
    StartOn(config);
  }
  // The settings the measurement changes, and the custom size.
  std::vector<int32_t> Settings() {
    // Taken before and after a measurement, the two lists can be compared as a whole.
    PelmoTagSetC& tags = Tags();
    return {tags.SamplesPerPixel.GetLong(0),
            tags.BitsPerSample.GetLong(0),
            tags.XResolution.GetRational(0).ToLong(),
            tags.YResolution.GetRational(0).ToLong(),
            tags.ScanAhead.GetLong(0),
            tags.TagAutoSize.GetLong(0),
            tags.ScanType.GetLong(0),
            (tags.CustomPageWidthInch.GetRational(0) * SDKRatC(1000)).ToLong()};
  }
};

TEST_F(PageMeasureTest, ThePageInTheFeederGivesTheCustomSize) {
  struct Case {
    int32_t widthUnits, lengthUnits;  // 1/1200 in
  };
  // A page of its own size, then a Letter page, each on the dark backing the scanner reads past
  // it; each measurement takes the next sheet.
  const Case cases[] = {{5 * 1200, 7 * 1200}, {8 * 1200 + 600, 11 * 1200}};
  std::vector<km::devsim::PageRecipe> pages;
  for (const Case& c : cases) {
    km::devsim::PageRecipe page;
    page.kind = km::devsim::PageKind::Text;
    page.widthUnits = c.widthUnits;
    page.lengthUnits = c.lengthUnits;
    pages.push_back(page);
  }
  Start(pages);
  PelmoTagSetC& tags = Tags();
  // The measured sides are clamped like other sets, so the limits have to be loaded first and be
  // wide enough for both pages.
  tags.CustomPageWidthInch.SetLimits(SDKRatC(1), SDKRatC(20));
  tags.CustomPageLengthInch.SetLimits(SDKRatC(1), SDKRatC(20));
  // 300 dpi differs from the 150 dpi of the measurement, so a resolution that was not put back
  // would show.
  tags.XResolution = SDKRatC(300);
  tags.YResolution = SDKRatC(300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widthUnits);
    ASSERT_EQ(km::driver::SDKCustomAutoSize(&Driver(), nullptr), 0);
    const SDKRatC width = tags.CustomPageWidthInch.GetRational(0);
    const SDKRatC length = tags.CustomPageLengthInch.GetRational(0);
    // At the lowest resolution the scanner offers, 150 dpi.
    EXPECT_NEAR((width * SDKRatC(150)).ToLong(), c.widthUnits / 8, 1) << width.GetNumerator() << "/" << width.GetDenominator();
    EXPECT_NEAR((length * SDKRatC(150)).ToLong(), c.lengthUnits / 8, 1)
        << length.GetNumerator() << "/" << length.GetDenominator();
    EXPECT_EQ(tags.XResolution.GetRational(0).ToLong(), 300) << "put back";
  }
}

TEST_F(PageMeasureTest, AnEmptyFeederGivesTheScanErrorAndChangesNothing) {
  Start({});
  // Noted once the driver runs, so that starting it does not count as a change.
  const std::vector<int32_t> before = Settings();
  EXPECT_EQ(km::driver::SDKCustomAutoSize(&Driver(), nullptr), ZON_ERR_NOPAGE);
  // The failed scan must put its settings back too, and leave the custom width as it was.
  EXPECT_EQ(Settings(), before);
}

}  // namespace
