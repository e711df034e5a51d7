// The model's dialog handlers and their entries in the module's export table.
#include "driver/ui/ModelDialogHandlers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "classlib/DriverLog.h"
#include "driver/object/MakerFolders.h"
#include "driver/object/SDKDriverC.h"
#include "driver/ui/DialogWindowHelpers.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKRatC.h"
#include "kit/tags/SDKReadMemoC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

namespace km::driver {
namespace {

// What a dialog's start does beyond the common steps.
enum class StartKind {
  Common,          // the common steps
  Configure,       // and the default page size kept
  Extended,        // the settings window recorded, the scan panel made, OK labelled
  ExtendedArea,    // brightness and contrast to every window; no preview button for settings only
  More,            // the settings window recorded, the model's hook
  ModelHook,       // the model's hook
  Set,             // the settings window recorded, the Area button hidden unless allowed
  Orientation,     // the pictures sized
  Basic,           // name logged twice; sheet; Default button, tabs, Area button
  Brightness,      // sheet; scan labels
  ImageProcessing, // sheet
  Others,          // sheet around the model's hook; the optional control
  HostDirect,      // sheet; Default button, tabs, Area button
  TwainPage,       // name logged twice; sheet; Default button, tabs, Area button; scan labels
  WindowStepsOnly, // the common window steps without an entry (id 0)
  Bleed,           // children and controls fixed up
  AutoColor,       // icons, then the controls fixed up
  ScanWait,        // the controls fixed up
  About,           // the About box
};
// None leaves the dialog without an exit handler. ApplyBrightness adds a step after the dialog is
// unregistered, while ScanCheck runs a test beforehand that can refuse the exit.
enum class ExitKind { None, Plain, ApplyBrightness, ScanCheck };
// None leaves the dialog without a cancel handler; Configure also puts the saved default page size
// back.
enum class CancelKind { None, Plain, Configure };

// One dialog with the variant of each handler it gets. RunStart, RunExit and RunCancel are shared
// by the rows and branch on these fields.
struct DialogRow {
  ModelDialogInfo info;
  StartKind start;
  ExitKind exit;
  CancelKind cancel;
};

// The position of a row is its key: kHandlers and the export names are built in the same order.
// Names have to be unique, because FindModelDialogHandler stops at the first match, whereas ids
// may repeat, as 33 and 34 do. The rows with id 0 have neither an exit nor a cancel handler. A new
// dialog needs just a row here, unless it calls for a new kind.
constexpr DialogRow kDialogs[] = {
    {{"AREADIALOG", 2}, StartKind::Common, ExitKind::Plain, CancelKind::Plain},
    {{"TAB_SCANAREA_SETTING", 2}, StartKind::Common, ExitKind::Plain, CancelKind::Plain},
    {{"CONFIGUREDIALOG", 3}, StartKind::Configure, ExitKind::Plain, CancelKind::Configure},
    {{"EXTENDEDDIALOG", 4}, StartKind::Extended, ExitKind::ApplyBrightness, CancelKind::Plain},
    {{"EXTENDEDAREADIALOG", 5}, StartKind::ExtendedArea, ExitKind::Plain, CancelKind::Plain},
    {{"EXTENDEDMOREDIALOG", 6}, StartKind::ModelHook, ExitKind::Plain, CancelKind::Plain},
    {{"MOREDIALOG", 7}, StartKind::More, ExitKind::ApplyBrightness, CancelKind::Plain},
    {{"MOREDIALOGEX", 8}, StartKind::ModelHook, ExitKind::Plain, CancelKind::Plain},
    {{"SETDIALOG", 10}, StartKind::Set, ExitKind::ApplyBrightness, CancelKind::Plain},
    {{"ORIENTATIONDIALOG", 16}, StartKind::Orientation, ExitKind::Plain, CancelKind::Plain},
    {{"FILTERDIALOG", 20}, StartKind::Common, ExitKind::Plain, CancelKind::Plain},
    {{"FILTERDIALOGEX", 22}, StartKind::Common, ExitKind::Plain, CancelKind::Plain},
    {{"OCRDIALOG", 23}, StartKind::Common, ExitKind::Plain, CancelKind::Plain},
    {{"TAB_BASIC_SETTING", 30}, StartKind::Basic, ExitKind::ScanCheck, CancelKind::Plain},
    {{"TAB_BRIGHTNESS_SETTING", 31}, StartKind::Brightness, ExitKind::ApplyBrightness, CancelKind::Plain},
    {{"TAB_IMAGEPROCESSING_SETTING", 32}, StartKind::ImageProcessing, ExitKind::Plain, CancelKind::Plain},
    {{"TAB_OTHERS_SETTING", 33}, StartKind::Others, ExitKind::Plain, CancelKind::Plain},
    {{"TAB_TWAIN_OTHERS_SETTING", 33}, StartKind::Others, ExitKind::Plain, CancelKind::Plain},
    {{"TAB_HOSTDIRECT_BASIC_SETTING", 34}, StartKind::HostDirect, ExitKind::Plain, CancelKind::Plain},
    {{"TAB_HOSTDIRECT_BASIC_SETTING_MARIK", 34}, StartKind::HostDirect, ExitKind::Plain, CancelKind::Plain},
    {{"TAB_TWAIN_BASIC_SETTING", 35}, StartKind::TwainPage, ExitKind::ScanCheck, CancelKind::Plain},
    {{"TAB_TWAIN_IMAGEPROCESSING_SETTING", 36}, StartKind::TwainPage, ExitKind::ScanCheck, CancelKind::Plain},
    {{"TAB_BLACKRATIO_SETTING", 0}, StartKind::WindowStepsOnly, ExitKind::None, CancelKind::None},
    {{"TAB_BLEEDTHROUGH_SETTING", 0}, StartKind::Bleed, ExitKind::None, CancelKind::None},
    {{"TAB_AUTOCOLOR_SETTING", 0}, StartKind::AutoColor, ExitKind::None, CancelKind::None},
    {{"TAB_SCANWAIT_SETTING", 0}, StartKind::ScanWait, ExitKind::None, CancelKind::None},
    {{"ABOUTDIALOG", 0}, StartKind::About, ExitKind::None, CancelKind::None},
};
constexpr size_t kDialogCount = sizeof(kDialogs) / sizeof(kDialogs[0]);

constexpr char kUnknown[] = "Unknown";
constexpr int kPageSizeListRows = 100;

// Null both for a null pointer and for a driver of another class; the handlers then return 0
// without doing anything.
SDKDriverC* ModelOf(SDKDriverBaseC* pDriver) { return dynamic_cast<SDKDriverC*>(pDriver); }

void LogName(const DialogRow& row, const char* pszSuffix) {
  WriteLog((std::string(row.info.pszName) + "_" + pszSuffix).c_str());
}

// A setting's value by name, 0 when the driver has no such setting.
int32_t SettingOf(SDKDriverC& driver, const char* pszName) {
  SDKTagBaseC* tag = driver.FindTagByName(pszName);
  return tag ? tag->GetLong(0) : 0;
}

// The page-size combo box's list as long as the screen allows: its height n x 100 times its own
// for n page sizes.
void StretchPageSizeList(SDKDriverC& driver, HWND hDialog) {
  HWND list = GetDlgItem(hDialog, kItemPageSizeList);
  if (!list) return;
  RECT r{};
  GetWindowRect(list, &r);
  MapWindowPoints(nullptr, hDialog, reinterpret_cast<POINT*>(&r), 2);
  // Worked out in 64 bits because the product grows quickly: a box 24 pixels high with 40 page
  // sizes gives 24 * 40 * 100 = 96000. The result is cut to the int range that MoveWindow takes.
  const int64_t height = static_cast<int64_t>(r.bottom - r.top) * driver.Tags().PageSize.GetCount() * kPageSizeListRows;
  MoveWindow(list, 0, 0, 0, 0, TRUE);
  MoveWindow(list, r.left, r.top, r.right - r.left, static_cast<int>(std::min<int64_t>(height, INT32_MAX)), TRUE);
}

// Step S: the log line, the table entry with the window steps, the sliders, the page-size list.
void CommonStart(SDKDriverC& driver, HWND hWnd, const DialogRow& row) {
  LogName(row, "start");
  // The counterpart is UnregisterDialog in RunExit and RunCancel, which use the same id from the
  // row.
  driver.RegisterDialog(hWnd, row.info.lDialogId);
  FixDialogControls(driver, hWnd);
  StretchPageSizeList(driver, hWnd);
}

// Step P: the sheet around the page.
void SheetSteps(SDKDriverC& driver, HWND hPage) {
  // A page is a child of its sheet, and the buttons belong to the sheet, so these steps need both
  // windows.
  HWND sheet = GetParent(hPage);
  FitSheetToPage(hPage);
  SetUpSheetButtons(driver, sheet);
  OrderDefaultButton(sheet);
}

// Step B: the basic pages' Default button, tabs and Area button.
void BasicSteps(SDKDriverC& driver, HWND hPage) {
  HWND sheet = GetParent(hPage);
  SubclassDefaultButton(GetDlgItem(sheet, kSheetDefaultButton));
  SubclassSheetTabs(sheet, driver);
  // Takes the page itself, while the Default button and the tabs above are found through the
  // sheet.
  HideAreaButton(driver, hPage);
}

// Step L: the scan panel made; a TWAIN front end's OK reads "Scan" unless it asked for settings
// only.
void ScanLabelSteps(SDKDriverC& driver, HWND hPage) {
  driver.CreateScanPanel(0);
  // SDKLocalise is called under a context guard for this driver. ScanConflictWarning and
  // FillAboutInfo set none themselves, so RunExit and RunStart place one before calling them.
  SDKContextGuardC context(&driver);
  if (!driver.IsTwainMode()) return;
  // The OK button is the sheet's, not the page's. The Extended start sets the same label on its
  // own window and does so without asking for TWAIN mode.
  SetDlgItemText(GetParent(hPage), IDOK, SDKLocalise(driver.IsDialogFlagSet() ? "OK" : "Scan").c_str());
}

void HidePreviewButtons(HWND hDialog) {
  for (HWND child = GetWindow(hDialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowOfClass(child, "SDKPreviewButton")) continue;
    ShowWindow(child, SW_HIDE);
    // Hiding alone is not enough, as an enabled button can still be reached through its keyboard
    // mnemonic.
    EnableWindow(child, FALSE);
  }
}

// The others pages' optional control keeps its place when it is shown.
void PlaceOptionalControl(SDKDriverC& driver, HWND hPage) {
  HWND item = GetDlgItem(hPage, kItemOptional);
  if (!item) return;
  RECT page{}, r{};
  GetWindowRect(hPage, &page);
  GetWindowRect(item, &r);
  // The edges are passed relative to the page's window: with the page at 100, an item from 130 to
  // 230 is given as 30 and 130.
  ShowOptionalControl(driver, hPage, r.left - page.left, r.top - page.top, r.right - page.left, r.bottom - page.top);
}

// Runs the steps of the row's kind and returns 0 whatever happens. An int32_t code thrown by a
// step is logged and goes no further, but the steps after it are skipped, so the order within a
// case decides what is still done. Exceptions of other types pass through.
int32_t RunStart(const DialogRow& row, SDKDriverBaseC* pDriver, HWND hWnd) {
  SDKDriverC* model = ModelOf(pDriver);
  if (!model) return 0;
  SDKDriverC& driver = *model;
  try {
    switch (row.start) {
      case StartKind::Common:
      case StartKind::WindowStepsOnly:
        CommonStart(driver, hWnd, row);
        break;
      case StartKind::Configure: {
        CommonStart(driver, hWnd, row);
        // Keeps the text as it was when the dialog opened, for RunCancel to write back. A driver
        // without this setting keeps an empty text, and RunCancel then finds no setting to write
        // to.
        SDKTagBaseC* tag = driver.FindTagByName("DefaultPageSize");
        const char* text = tag ? tag->GetAscii() : "";
        SDKCopyText(driver.m_OpenDialogs.szSavedDefaultPageSize, text,
                    sizeof(driver.m_OpenDialogs.szSavedDefaultPageSize));
        break;
      }
      case StartKind::Extended: {
        CommonStart(driver, hWnd, row);
        driver.m_OpenDialogs.hwndMainDialog = hWnd;
        driver.CreateScanPanel(0);
        // The braces of this case end the guard's life before the switch is left.
        SDKContextGuardC context(&driver);
        SetDlgItemText(hWnd, IDOK, SDKLocalise(driver.IsDialogFlagSet() ? "OK" : "Scan").c_str());
        break;
      }
      case StartKind::ExtendedArea:
        CommonStart(driver, hWnd, row);
        // Comes after CommonStart, so the window is already registered and its controls fixed up.
        driver.ApplyBrightnessContrastToWindows();
        if (driver.IsDialogFlagSet()) HidePreviewButtons(hWnd);
        break;
      case StartKind::More:
        CommonStart(driver, hWnd, row);
        driver.m_OpenDialogs.hwndMainDialog = hWnd;
        ExtraDialogHook(driver, hWnd);
        break;
      case StartKind::ModelHook:
        CommonStart(driver, hWnd, row);
        ExtraDialogHook(driver, hWnd);
        break;
      case StartKind::Set:
        CommonStart(driver, hWnd, row);
        driver.m_OpenDialogs.hwndMainDialog = hWnd;
        HideAreaButton(driver, hWnd);
        break;
      case StartKind::Orientation:
        CommonStart(driver, hWnd, row);
        FitStaticImages(hWnd);
        break;
      case StartKind::Basic:
      case StartKind::HostDirect:
        // CommonStart logs the name as well, so a Basic page gets the line twice and a HostDirect
        // page once.
        if (row.start == StartKind::Basic) LogName(row, "start");
        CommonStart(driver, hWnd, row);
        SheetSteps(driver, hWnd);
        BasicSteps(driver, hWnd);
        break;
      case StartKind::Brightness:
        CommonStart(driver, hWnd, row);
        SheetSteps(driver, hWnd);
        ScanLabelSteps(driver, hWnd);
        break;
      case StartKind::ImageProcessing:
        CommonStart(driver, hWnd, row);
        SheetSteps(driver, hWnd);
        break;
      // The parts of SheetSteps are written out here because the model's hook has to run between
      // fitting the sheet and setting up its buttons. The optional control comes last, so its
      // rectangle is read after those steps have had their effect on the page.
      case StartKind::Others: {
        CommonStart(driver, hWnd, row);
        HWND sheet = GetParent(hWnd);
        FitSheetToPage(hWnd);
        ExtraDialogHook(driver, hWnd);
        SetUpSheetButtons(driver, sheet);
        OrderDefaultButton(sheet);
        PlaceOptionalControl(driver, hWnd);
        break;
      }
      // The Basic steps followed by the scan labels; the doubled log line is the same as there.
      case StartKind::TwainPage:
        LogName(row, "start");
        CommonStart(driver, hWnd, row);
        SheetSteps(driver, hWnd);
        BasicSteps(driver, hWnd);
        ScanLabelSteps(driver, hWnd);
        break;
      // This kind and the two after it skip CommonStart: they write no log line, register no
      // dialog and leave the page-size list alone.
      case StartKind::Bleed:
        FixDialogChildren(hWnd);
        FixDialogControls(driver, hWnd);
        break;
      case StartKind::AutoColor:
        // Adds the icon overlays and fits the edge slider between its labels before the general
        // fix-ups run.
        CreateSliderIcons(driver, hWnd);
        FixDialogControls(driver, hWnd);
        break;
      case StartKind::ScanWait:
        FixDialogControls(driver, hWnd);
        break;
      case StartKind::About: {
        // Covers the texts that FillAboutInfo translates.
        SDKContextGuardC context(&driver);
        FillAboutInfo(driver, hWnd);
        break;
      }
    }
  } catch (int32_t lCode) {
    LogPrintf("%s_start : code %d", row.info.pszName, static_cast<int>(lCode));
  }
  return 0;
}

// Ends a dialog: the scan check if the row asks for it, then the log line, the unregistering and
// the brightness step. A thrown int32_t code is logged and the result is still 0, so a refused
// scan check is the one case with another answer.
int32_t RunExit(const DialogRow& row, SDKDriverBaseC* pDriver, HWND hWnd) {
  SDKDriverC* model = ModelOf(pDriver);
  if (!model) return 0;
  SDKDriverC& driver = *model;
  try {
    // Tested before anything is undone: on refusal the dialog stays registered, the user sees
    // which settings stand in the way, and ZON_ERR_CANCEL goes back to the caller.
    if (row.exit == ExitKind::ScanCheck && driver.CheckBatchStart(0)) {
      SDKContextGuardC context(&driver);
      char text[260] = {};
      SDKCopyText(text, ScanConflictWarning(driver).c_str(), sizeof text);
      const std::string caption = SDKLocalise("ATTENTION");
      MessageBox(GetActiveWindow(), text, caption.c_str(), MB_ICONWARNING | MB_OK);
      return ZON_ERR_CANCEL;
    }
    LogName(row, "exit");
    driver.UnregisterDialog(hWnd, row.info.lDialogId);
    // Uses the values left by the dialog, hence at its end; RunCancel has no such step.
    if (row.exit == ExitKind::ApplyBrightness) driver.ApplyBrightnessContrastToWindows();
  } catch (int32_t lCode) {
    LogPrintf("%s_exit : code %d", row.info.pszName, static_cast<int>(lCode));
  }
  return 0;
}

// Unregisters by the id alone, with a null window, and leaves brightness and contrast as they are.
int32_t RunCancel(const DialogRow& row, SDKDriverBaseC* pDriver, HWND /*hWnd*/) {
  SDKDriverC* model = ModelOf(pDriver);
  if (!model) return 0;
  SDKDriverC& driver = *model;
  try {
    LogName(row, "exitcancel");
    driver.UnregisterDialog(nullptr, row.info.lDialogId);
    // Undoes a change of the default page size made in the dialog by writing back the text saved
    // by the Configure start.
    if (row.cancel == CancelKind::Configure) {
      if (SDKTagBaseC* tag = driver.FindTagByName("DefaultPageSize"))
        tag->SetAscii(driver.m_OpenDialogs.szSavedDefaultPageSize);
    }
  } catch (int32_t lCode) {
    LogPrintf("%s_exitcancel : code %d", row.info.pszName, static_cast<int>(lCode));
  }
  return 0;
}

// One function per dialog and suffix, as the module exports them.
template <size_t I>
int32_t StartOf(SDKDriverBaseC* pDriver, HWND hWnd) {
  // The row index is a template argument because a handler receives just the driver and the
  // window. Each instantiation is thus a plain function that knows its row.
  return RunStart(kDialogs[I], pDriver, hWnd);
}
template <size_t I>
int32_t ExitOf(SDKDriverBaseC* pDriver, HWND hWnd) {
  return RunExit(kDialogs[I], pDriver, hWnd);
}
template <size_t I>
int32_t CancelOf(SDKDriverBaseC* pDriver, HWND hWnd) {
  return RunCancel(kDialogs[I], pDriver, hWnd);
}

// A null exit or cancel means that the dialog has no such handler; it is then neither exported nor
// found by name.
struct HandlerSet {
  ModelDialogHandler start, exit, cancel;
};

template <size_t... I>
constexpr std::array<HandlerSet, sizeof...(I)> MakeHandlers(std::index_sequence<I...>) {
  return {HandlerSet{&StartOf<I>, kDialogs[I].exit == ExitKind::None ? nullptr : &ExitOf<I>,
                     kDialogs[I].cancel == CancelKind::None ? nullptr : &CancelOf<I>}...};
}
constexpr std::array<HandlerSet, kDialogCount> kHandlers = MakeHandlers(std::make_index_sequence<kDialogCount>());

// The rights and trademark notices of the About box.
constexpr char kAboutNotices[] =
    "This driver and its documentation are protected by copyright. Tarvex Imaging Inc. reserves all rights "
    "not expressly granted.\r\n\r\nKM-310 is a trademark of Tarvex Imaging Inc. Other names are trademarks "
    "of their owners.";

}  // namespace

// The infos are copied out of the table once, on the first call, and live until the program ends,
// so the span stays valid. Rows with id 0 are included.
std::span<const ModelDialogInfo> ModelDialogs() {
  static const std::array<ModelDialogInfo, kDialogCount> infos = [] {
    std::array<ModelDialogInfo, kDialogCount> a{};
    for (size_t i = 0; i < kDialogCount; ++i) a[i] = kDialogs[i].info;
    return a;
  }();
  return infos;
}

// Both names have to match exactly, including case. Null comes back for a null argument, an
// unknown dialog or suffix, and a known dialog whose row has None for that suffix: "ABOUTDIALOG"
// with "exit" finds its row but gives null.
ModelDialogHandler FindModelDialogHandler(const char* pszDialog, const char* pszSuffix) {
  if (!pszDialog || !pszSuffix) return nullptr;
  for (size_t i = 0; i < kDialogCount; ++i) {
    if (std::strcmp(kDialogs[i].info.pszName, pszDialog) != 0) continue;
    if (std::strcmp(pszSuffix, "start") == 0) return kHandlers[i].start;
    if (std::strcmp(pszSuffix, "exit") == 0) return kHandlers[i].exit;
    if (std::strcmp(pszSuffix, "exitcancel") == 0) return kHandlers[i].cancel;
    return nullptr;
  }
  return nullptr;
}

// ---- Sheet notifications and push functions ----

int32_t OnSDKDialogOpen(SDKDriverBaseC* /*pDriver*/, HWND /*hWnd*/) { return 0; }

int32_t OnSDKDialogClose(SDKDriverBaseC* pDriver, HWND /*hWnd*/) {
  // Ends a request such as kDialogRequestMore, which PelmoTagDriverC::IsSetMoreDialogActive tests
  // for.
  if (SDKDriverC* model = ModelOf(pDriver); model && model->pM) model->pM->m_iDialogKind = kDialogRequestNone;
  // Has to follow the reset, otherwise a read in between could keep an answer based on the old
  // kind. It runs even without a model or a record.
  SDKReadMemoC::StateChanged();  // the dialog kind the settings read
  return 0;
}

// Cancelling resets the dialog kind just as closing does.
int32_t OnSDKDialogCancel(SDKDriverBaseC* pDriver, HWND hWnd) { return OnSDKDialogClose(pDriver, hWnd); }

int32_t SDKRescanFunc(SDKDriverBaseC* pDriver, HWND /*hWnd*/) {
  SDKDriverC* model = ModelOf(pDriver);
  if (!model) return 0;
  try {
    // Goes through the table lookup of the tag set, which gives the setting as its base class. A
    // code thrown by the set is logged below, and the caller still gets 0.
    model->Tags().Member(TagMember::Rescan).SetLong(0, 1);
  } catch (int32_t lCode) {
    LogPrintf("SDKRescanFunc : code %d", static_cast<int>(lCode));
  }
  return 0;
}

// ---- The About box ----

void FillAboutInfo(SDKDriverC& driver, HWND hDialog) {
  // Fills the items that the dialog has. The scanner name, firmware and count are each read in a
  // try block of their own, so a failure leaves "Unknown" in that one item and the rest are still
  // filled.
  if (!hDialog) return;
  SetDlgItemText(hDialog, kItemAboutNotices, SDKLocalise(kAboutNotices).c_str());
  if (GetDlgItem(hDialog, kItemAboutScanner)) {
    std::string name = kUnknown;
    try {
      // The name comes from the first source that applies: a started real device answers with
      // vendor and product, a started simulation with the model's text, and a driver not started
      // with the text in its private record. The module name is the last resort.
      if (driver.m_bStarted && !driver.SDKDevC::IsSimulated()) {
        char vendor[32] = "", product[32] = "";
        // Null stands for a string that is not wanted; the firmware part below asks for the third
        // one alone.
        driver.GetInquiryStrings(vendor, product, nullptr);
        name = std::string(vendor) + " " + product;
      } else if (driver.m_bStarted) {
        char text[1024] = "";
        // The text id is the negated model number taken as unsigned: 5 becomes 0xFFFFFFFB.
        driver.GetString(static_cast<uint32_t>(-driver.m_nModel), text);
        name = text;
      } else if (driver.pM && driver.pM->m_szPermsText[0]) {
        const char* perms = driver.pM->m_szPermsText;
        // The search is bounded by the array, so a text that fills it without a terminator ends at
        // its last character.
        name.assign(perms, std::find(perms, perms + sizeof(driver.pM->m_szPermsText), '\0'));
      } else {
        char module[MAX_PATH + 1] = "";
        SDKGetModuleName(module);
        name = module;
      }
    } catch (int32_t) {
      name = kUnknown;
    }
    SetDlgItemText(hDialog, kItemAboutScanner, name.c_str());
  }
  if (GetDlgItem(hDialog, kItemAboutFirmware)) {
    std::string revision = kUnknown;
    try {
      char text[32] = "";
      driver.GetInquiryStrings(nullptr, nullptr, text);
      // An empty answer leaves "Unknown" in place, as a thrown code does.
      if (text[0]) revision = text;
    } catch (int32_t) {
      revision = kUnknown;
    }
    SetDlgItemText(hDialog, kItemAboutFirmware, revision.c_str());
  }
  if (GetDlgItem(hDialog, kItemAboutCount)) {
    std::string count = kUnknown;
    try {
      ServiceDataRecord record{};
      // Simulation is tested first and independently of m_bStarted, so the service data is read
      // from a real, started device alone. If that read returns false, the text stays "Unknown".
      if (driver.SDKDevC::IsSimulated()) {
        count = "Simulation Mode";
      } else if (driver.m_bStarted && driver.ReadServiceData(&record)) {
        count = std::to_string(record.lSheetCount);
      }
    } catch (int32_t) {
      count = kUnknown;
    }
    SetDlgItemText(hDialog, kItemAboutCount, count.c_str());
  }
  if (HWND version = GetDlgItem(hDialog, kItemAboutVersion)) {
    // Hidden until the folder is known; if the lookup fails, the item stays out of sight instead
    // of showing an empty field.
    ShowWindow(version, SW_HIDE);
    std::string folder;
    if (GetMakerFolder(static_cast<int32_t>(MakerFolder::Maker), folder) == ERROR_SUCCESS) {
      char module[MAX_PATH + 1] = "";
      SDKGetModuleName(module);
      std::string section = module;
      // The section name is the module name in capitals, while the path keeps its spelling: module
      // "abc" reads section ABC of abc\version.ini.
      for (char& c : section) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // Nothing is put between folder and module, so the folder has to end with its own backslash.
      const std::string file = folder + module + "\\version.ini";
      char text[256] = "";
      // A missing file, section or key gives the empty default, and the item is then shown without
      // text.
      GetPrivateProfileString(section.c_str(), "CSDVersion", "", text, sizeof text, file.c_str());
      SetWindowText(version, text);
      ShowWindow(version, SW_SHOWNA);
    }
  }
}

// ---- The scan check of the basic pages ----

std::string ScanConflictWarning(SDKDriverC& driver) {
  // Builds a heading and one line for each setting that stands in the way. The caller decides
  // whether to warn at all: if no condition below applies, the heading comes back alone. A setting
  // the driver lacks reads as 0, which adds a line where a certain value is required, as for the
  // mode, but none where just one value is refused, as for the side.
  std::string text = SDKLocalise(
      "With the present setting, it is not possible to scan.\r\nPlease change the following item.");
  text += SDKLocalise("\r\n\r\n");
  auto line = [&](const char* pszLine) {
    text += SDKLocalise(pszLine);
    text += "\r\n";
  };
  // Two settings share this line: 3 samples of 8 bits fail both tests but add it once.
  if (SettingOf(driver, "SamplesPerPixel") != 1 || SettingOf(driver, "BitsPerSample") != 1)
    line("Please change the mode.");
  if (SettingOf(driver, "ScanSide") == 2) line("Please change scanning side.");
  if (SettingOf(driver, "TagDeleteHole") != 0) line("Please change Punch Hole Removal setting.");
  if (SettingOf(driver, "TransparentAndGroundColorRemoveEnable") != 0)
    line("Please change prevent bleed through and remove background.");
  if (SettingOf(driver, "TagImageQuality") == 1)
    line("Please set the image quality from the image quality priority to the speed priority.");
  // Looked up directly because the value is a rational; a driver without the setting gets no line.
  // 100 passes, 200 adds the line.
  if (SDKTagBaseC* resolution = driver.FindTagByName("XResolution"); resolution && resolution->GetRational(0).ToLong() != 100)
    line("Please reduce the dots per inch.");
  // Passes only when both width and length are 64; 64 by 100 adds the line.
  if (!(SettingOf(driver, "ImageWidth") == 64 && SettingOf(driver, "ImageLength") == 64))
    line("Please reduce the size or the scanning area.");
  return text;
}

// ---- The export table ----

std::span<const km::platform::ExportEntry> ModelDialogExports() {
  // Static and unchanged once built, because the entries are made from c_str() pointers into these
  // strings. Three names are made for each row even where a handler is missing, which keeps the
  // index simple: the exit of row 2 is at 2 * 3 + 1 = 7. The form _NAME@8 is the 32-bit stdcall
  // decoration for 8 bytes of arguments.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const DialogRow& row : kDialogs) {
      for (const char* suffix : {"start", "exit", "exitcancel"}) n.push_back(std::string("_") + row.info.pszName + "_" + suffix + "@8");
    }
    return n;
  }();
  // Built after the names, whose initialisation is complete by then. Handlers that are null are
  // left out, so the position of an entry says nothing about its row.
  static const std::vector<km::platform::ExportEntry> entries = [] {
    using km::platform::Export;
    std::vector<km::platform::ExportEntry> e;
    for (size_t i = 0; i < kDialogCount; ++i) {
      // The order start, exit, exitcancel has to match the suffixes used for the names.
      const ModelDialogHandler handlers[] = {kHandlers[i].start, kHandlers[i].exit, kHandlers[i].cancel};
      for (size_t k = 0; k < 3; ++k)
        if (handlers[k]) e.push_back(Export(names[i * 3 + k].c_str(), handlers[k]));
    }
    e.push_back(Export("_OnSDKDialogOpen@8", &OnSDKDialogOpen));
    e.push_back(Export("_OnSDKDialogClose@8", &OnSDKDialogClose));
    e.push_back(Export("_OnSDKDialogCancel@8", &OnSDKDialogCancel));
    // The two push functions are exported under their plain names, without the stdcall decoration
    // used above.
    e.push_back(Export("SDKRescanFunc", &SDKRescanFunc));
    e.push_back(Export("SDKRunScannerUtility", &SDKRunScannerUtility));
    return e;
  }();
  return entries;
}

}  // namespace km::driver
