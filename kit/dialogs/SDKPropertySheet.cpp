// The property-sheet engine: RunPropertySheet, the sheet's creation callback, the window
// procedure the sheet is subclassed with and the procedure of every page.
#include "kit/dialogs/SDKPropertySheet.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKErrors.h"
#include "kit/base/SDKHostTagRequests.h"
#include "kit/base/SDKInstanceTable.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/input.h"
#include "platform/modules.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/help.h"
#include "platform/ui/paint.h"
#include "platform/ui/resources.h"

namespace {

// The sheet window carries its engine under this property from SDKPropertySheetCallback until
// WM_NCDESTROY.
constexpr char kEngineProperty[] = "SDKSheetEngine";
constexpr DWORD kDefaultHelpId = 0x100104;
constexpr DWORD kCopyHelpId = 0x100105;
constexpr size_t kCaptionSize = 128;
constexpr int kTabTextSize = 512;

using PropertySheetProc = INT_PTR (*)(const PROPSHEETHEADER*);

// The page in front at the latest OK, on which the next sheet opens; shared by all driver
// instances in the module.
std::atomic<int32_t> g_iSheetLastPage{0};

HWND TabOf(HWND hwndSheet) { return reinterpret_cast<HWND>(SendMessage(hwndSheet, PSM_GETTABCONTROL, 0, 0)); }

// -1 stands for no tab control or no selection; TemplateName and Topic answer it with an empty
// string.
int32_t CurrentPageIndex(HWND hwndSheet) {
  HWND tab = TabOf(hwndSheet);
  return tab ? static_cast<int32_t>(SendMessage(tab, TCM_GETCURSEL, 0, 0)) : -1;
}

HWND CurrentPageWindow(HWND hwndSheet) {
  return reinterpret_cast<HWND>(SendMessage(hwndSheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

RECT RectInSheet(HWND hwnd, HWND hwndSheet) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  // A RECT is two points in a row, so mapping 2 points converts both corners from screen to sheet
  // coordinates.
  MapWindowPoints(nullptr, hwndSheet, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Null before the sheet is set up and again after WM_NCDESTROY has removed the property.
SDKSheetEngineC* EngineOf(HWND hwndSheet) {
  return reinterpret_cast<SDKSheetEngineC*>(GetProp(hwndSheet, kEngineProperty));
}

// The sheet's parameters: those its pages stored, else those of the sheet being run.
SDKDlgParamsC* ParamsOf(HWND hwndSheet, SDKSheetEngineC& engine) {
  // PageNotify stores the pointer on the sheet. It comes first because the engine knows only the
  // latest run, while several modeless sheets may be open.
  auto* params = reinterpret_cast<SDKDlgParamsC*>(GetWindowLongPtr(hwndSheet, GWLP_USERDATA));
  return params ? params : engine.m_pParams;
}

SDKModelessHostRecord* RecordOf(SDKDlgParamsC* pParams) {
  // The cast to the modeless type is valid only after IsModeless has confirmed it; a modal sheet
  // has no host record.
  auto* modeless = pParams && pParams->IsModeless() ? static_cast<SDKModelessDlgParamsC*>(pParams) : nullptr;
  return modeless ? modeless->m_pHostRecord : nullptr;
}

// Every page's handler of a suffix (all pages, visited or not): true when one refused.
bool CallEveryPage(SDKDriverBaseC& driver, const SDKSheetRunC* pRun, const char* pszSuffix) {
  bool refused = false;
  if (!pRun) return false;
  // The loop runs on after a refusal so that every page's handler gets its call. The handlers
  // receive a null window, since a page never visited has none.
  for (const std::string& name : pRun->templateNames)
    if (SDKCallDialogHandler(name.c_str(), pszSuffix, &driver, nullptr, true) != 0) refused = true;
  return refused;
}

// The sheet's modeless run is over: its window is gone, so are its pages and parameters.
void ForgetModelessRun(SDKDriverBaseC& driver, SDKSheetEngineC& engine, SDKSheetRunC* pRun, HWND hwndSheet) {
  if (!pRun) return;
  SDKInstanceTableC::Get().RemoveDialog(&driver, hwndSheet);
  // The record is reached through the run's parameters, so this has to happen before the erase
  // below frees them.
  if (SDKModelessHostRecord* record = RecordOf(pRun->pParams.get())) record->hwndDialog = nullptr;
  // Another sheet may have started since and taken these pointers; then they are not this run's to
  // clear.
  if (engine.m_pRun == pRun) {
    engine.m_pRun = nullptr;
    engine.m_pParams = nullptr;
  }
  // Erasing the entry destroys the run with its parameters and templates, so pRun must not be
  // followed from here on.
  std::erase_if(engine.m_ModelessRuns, [pRun](const std::unique_ptr<SDKSheetRunC>& run) { return run.get() == pRun; });
  // The control classes are shared by all open dialogs and go with the last one.
  if (driver.m_nDialogCount > 0 && --driver.m_nDialogCount == 0) driver.m_pControlClasses.reset();
}

// Help on a page or the sheet: per control when the help object gives it, else the page's HTML
// topic.
void AnswerHelp(SDKDriverBaseC& driver, SDKSheetEngineC& engine, HWND hwnd, UINT uMsg, WPARAM wParam,
                LPARAM lParam) {
  if (!driver.m_Help.IsEnabled()) return;
  if (driver.m_Help.GetFlags() & SDK_HELP_PER_CONTROL) {
    // Pages and sheets carry their parameters as user data. A window without any hands the
    // question to its parent, and if that has none either nothing is shown.
    HWND target = GetWindowLongPtr(hwnd, GWLP_USERDATA) ? hwnd : GetParent(hwnd);
    if (target && GetWindowLongPtr(target, GWLP_USERDATA)) driver.m_Help.OnHelpMessage(target, uMsg, wParam, lParam);
    return;
  }
  HWND sheet = engine.m_pParams ? engine.m_pParams->m_hwndSheet : nullptr;
  const SDKSheetRunC* run = engine.m_pRun;
  // The sheet's window is known only after its first page notification; until then the page is -1
  // and the topic empty.
  const int32_t page = sheet ? CurrentPageIndex(sheet) : -1;
  driver.ShowContextHelp(nullptr, run ? run->Topic(page).c_str() : "");
}

// A push button of the sheet beside the others, with the sheet's font and a context help id.
HWND CreateSheetButton(HWND hwndSheet, const char* pszText, int32_t id, const RECT& rc, DWORD dwHelpId) {
  // The rectangle is in the sheet's client coordinates. A failed creation returns null, and the
  // callers then simply have no such button.
  HWND button = CreateWindowEx(0, "BUTTON", pszText, WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP, rc.left, rc.top,
                               rc.right - rc.left, rc.bottom - rc.top, hwndSheet,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), SDKGetModuleInstance(), nullptr);
  if (!button) return nullptr;
  // A new button starts with the system font and would look different from its neighbours.
  SendMessage(button, WM_SETFONT, SendMessage(hwndSheet, WM_GETFONT, 0, 0), FALSE);
  SetWindowContextHelpId(button, dwHelpId);
  return button;
}

// Records where further buttons can go. With OK ending at 275 and Cancel starting at 281 the gap
// is 6; a missing control leaves the earlier figures in place.
void MeasureButtons(SDKSheetEngineC& engine, HWND hwndSheet) {
  if (HWND tab = TabOf(hwndSheet)) engine.m_iTabLeft = RectInSheet(tab, hwndSheet).left;
  HWND ok = GetDlgItem(hwndSheet, IDOK), cancel = GetDlgItem(hwndSheet, IDCANCEL);
  if (ok) engine.m_rcOk = RectInSheet(ok, hwndSheet);
  if (ok && cancel) engine.m_iOkCancelGap = RectInSheet(cancel, hwndSheet).left - engine.m_rcOk.right;
}

// Runs for each page when its window is created, which may be long after the sheet opened. Steps
// that concern the whole sheet are therefore guarded to happen once, and those that depend on the
// page are repeated.
void InitialisePage(HWND hwndPage, PROPSHEETPAGE* pPage, SDKDlgParamsC* pParams) {
  SDKDriverBaseC& driver = *pParams->m_pDriver;
  SDKSheetEngineC& engine = driver.SheetEngine();
  engine.m_pParams = pParams;
  if (pParams->m_pSheetRun) engine.m_pRun = pParams->m_pSheetRun;
  // Stored before anything below can send the page a message, because SDKPropertyPageProc finds
  // the parameters here after WM_INITDIALOG.
  SetWindowLongPtr(hwndPage, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pParams));
  if (engine.m_bHelpEnabled && (driver.m_dwDialogFlags & SDK_DLG_HELP)) pPage->dwFlags |= PSP_HASHELP;
  SDKContextGuardC context(&driver);
  HWND sheet = GetParent(hwndPage);
  // The open handler is called for the first page only. The mark is cleared when a Close or Cancel
  // handler agrees, so the next sheet announces itself again.
  if (!engine.m_bOpenNotified) {
    engine.m_bOpenNotified = true;
    SDKCallDialogHandler("OnSDKDialog", "Open", &driver, sheet, false);
  }
  SDKLocalisePage(hwndPage);
  CSheetLayout& layout = engine.m_Layout;
  // The layout outlives a sheet, so a different window means a new sheet and a fresh attachment.
  if (!layout.m_bAttached || layout.m_hwndSheet != sheet) layout.Attach(sheet);
  // RunPropertySheet clears the mark for each run. The first measurement has to precede the extra
  // buttons, which are placed from it.
  if (!engine.m_bMeasured) {
    engine.m_bMeasured = true;
    MeasureButtons(engine, sheet);
  }
  const RECT& ok = engine.m_rcOk;
  const int32_t width = ok.right - ok.left;
  // The first extra button starts at the tab's left edge in OK's row and size. With the edge at
  // 10, a width of 75 and a gap of 6, Default covers 10 to 85 and Copy 91 to 166.
  RECT place{engine.m_iTabLeft, ok.top, engine.m_iTabLeft + width, ok.bottom};
  HWND defaultButton = GetDlgItem(sheet, SDK_SHEET_DEFAULT);
  // An earlier page may already have made the button, so the sheet is asked before another is
  // created.
  if (!(driver.m_dwDialogFlags & SDK_DLG_NO_DEFAULT) && !defaultButton) {
    // The button texts are translated with the sheet's own texts below (their English text is
    // the key).
    defaultButton = CreateSheetButton(sheet, "Default", SDK_SHEET_DEFAULT, place, kDefaultHelpId);
    engine.m_hwndDefault = defaultButton;
    // The place moves on only past a Default button made here; without one, Copy takes the first
    // place.
    OffsetRect(&place, width + engine.m_iOkCancelGap, 0);
  }
  if ((driver.m_dwDialogFlags & SDK_DLG_COPY) && !GetDlgItem(sheet, SDK_SHEET_COPY)) {
    engine.m_hwndCopy = CreateSheetButton(sheet, "Copy", SDK_SHEET_COPY, place, kCopyHelpId);
  }
  // Default after the page in the tab order, Copy after Default.
  if (engine.m_hwndDefault && engine.m_hwndCopy) {
    SetWindowPos(engine.m_hwndDefault, hwndPage, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(engine.m_hwndCopy, engine.m_hwndDefault, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  layout.CreateItemPanels(&driver, engine.m_Items);
  SDKLocaliseSheetTexts(sheet);
  if (engine.m_Items.GetCount() > 0) SDKLocalisePanelFonts(sheet, hwndPage);
  layout.FitTabToPage(hwndPage);
  engine.m_Items.Clear();
  layout.FitExtraButtons();
  layout.SetButtonOrder(driver.GetSheetButtonIds());
  layout.RecalcLayout();
  // The layout may have moved the row, so the figures are taken again for the pages that come
  // later.
  MeasureButtons(engine, sheet);

  // The page's own handler runs last and so finds its controls translated and laid out.
  SDKCallDialogHandler(pPage->pszTemplate, "start", &driver, hwndPage, true);
}

// PSN_APPLY: 0 lets the sheet apply; 2 keeps it (a refusal, or a modeless sheet, which ends
// itself).
LRESULT Apply(SDKDriverBaseC& driver, SDKSheetEngineC& engine, SDKDlgParamsC* pParams) {
  // The refusal was noted by SDKPropertySheetProc while it handled the command, before the sheet
  // sent this notification.
  if (pParams->m_dwRefusal & SDK_SHEET_REFUSED) return 2;
  // A modal sheet needs nothing more here: RunPropertySheet keeps or restores the values once the
  // sheet has returned.
  if (!pParams->IsModeless()) {
    engine.m_hwndDefault = engine.m_hwndCopy = nullptr;
    return 0;
  }
  auto* modeless = static_cast<SDKModelessDlgParamsC*>(pParams);
  if (driver.m_bPresetMode) driver.EndPresetMode(true);
  // Each counter holds the saves still open, and each flush closes one. Counting down to 0 means
  // that a second apply, or a cancel after it, finds nothing left to undo.
  for (; modeless->m_nSavedWindowSelection > 0; --modeless->m_nSavedWindowSelection) SDKFlushWindowSelection(driver);
  for (; modeless->m_nSavedTagValues > 0; --modeless->m_nSavedTagValues) SDKHostTagRequestsC(driver).TagFlushValue(0);
  if (SDKModelessHostRecord* record = modeless->m_pHostRecord) {
    // With dwReserved set, the IDOK branch of SDKPropertySheetProc destroys the window itself, so
    // the host's handle is cleared before its callback runs.
    if (record->dwReserved) record->hwndDialog = nullptr;
    // A negative answer from the host's function means the dialog has to be ended from here.
    if (SDKCallHostRecordFunction(record, record->dwOkCallback) < 0) SDKEndModelessDialog(&driver, modeless, false);
  }
  driver.UpdateControls(1);
  return 2;
}

// PSN_QUERYCANCEL: 2 keeps the sheet open after a refusal; else 0.
LRESULT QueryCancel(SDKDriverBaseC& driver, SDKSheetEngineC& engine, SDKDlgParamsC* pParams, HWND hwndSheet) {
  if (pParams->m_dwRefusal & SDK_SHEET_REFUSED) return 2;
  if (pParams->IsModeless()) {
    auto* modeless = static_cast<SDKModelessDlgParamsC*>(pParams);
    if (driver.m_bPresetMode) driver.EndPresetMode(false);
    // The counterpart of Apply: the same saves are closed, but by putting the earlier values back.
    for (; modeless->m_nSavedWindowSelection > 0; --modeless->m_nSavedWindowSelection)
      SDKRestoreWindowSelection(driver);
    for (; modeless->m_nSavedTagValues > 0; --modeless->m_nSavedTagValues) driver.TagRestoreValue(0);
    SDKModelessHostRecord* record = modeless->m_pHostRecord;
    if (record && SDKCallHostRecordFunction(record, record->dwCancelCallback) < 0)
      SDKEndModelessDialog(&driver, modeless, true);
    engine.m_hwndDefault = engine.m_hwndCopy = nullptr;
    // This leads through WM_NCDESTROY to ForgetModelessRun, which frees the run and with it
    // pParams. Only the host's record, fetched beforehand, may still be used afterwards.
    DestroyWindow(hwndSheet);
    if (record) record->hwndDialog = nullptr;
    driver.UpdateControls(1);
    return 0;
  }
  engine.m_hwndDefault = engine.m_hwndCopy = nullptr;
  return 0;
}

INT_PTR PageNotify(HWND hwndPage, SDKDlgParamsC* pParams, const NMHDR* pHeader) {
  SDKDriverBaseC& driver = *pParams->m_pDriver;
  SDKSheetEngineC& engine = driver.SheetEngine();
  HWND sheet = GetParent(hwndPage);
  if (!pParams->m_hwndSheet) pParams->m_hwndSheet = sheet;
  // Repeated for each notification, so that ParamsOf always finds the parameters belonging to this
  // sheet.
  SetWindowLongPtr(sheet, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pParams));
  if (driver.m_pToolTips && driver.m_pToolTips->IsAvailable()) driver.GetToolTipText(const_cast<NMHDR*>(pHeader));
  const SDKSheetRunC* run = pParams->m_pSheetRun;
  LRESULT answer = 0;
  switch (pHeader->code) {
    case PSN_SETACTIVE:
    case PSN_KILLACTIVE: {
      // Without a tab control there is no page index and so no handler name to call.
      if (!TabOf(sheet)) return FALSE;
      const int32_t page = CurrentPageIndex(sheet);
      const std::string name = run ? run->TemplateName(page) : std::string();
      // Set before the "activate" handler, which may clear it through ClearFirstShowFlag; the
      // Default button is then disabled for this page.
      driver.m_bFirstShow = true;
      if (pHeader->code == PSN_SETACTIVE) {
        SDKCallDialogHandler(name.c_str(), "activate", &driver, hwndPage, true);
        if (HWND defaultButton = GetDlgItem(sheet, SDK_SHEET_DEFAULT)) EnableWindow(defaultButton, driver.m_bFirstShow);
        SetWindowLongPtr(hwndPage, DWLP_MSGRESULT, 0);
        // The tool tips belong to the page in front: made when it is activated, removed when it is
        // left, with this flag recording whether there are any.
        engine.m_bPageToolTips = driver.CreateDialogToolTips(hwndPage);
        driver.UpdateControls(1);
        return TRUE;
      }
      if (engine.m_bPageToolTips) driver.RemoveDialogToolTips();
      engine.m_bPageToolTips = false;
      // A nonzero answer of the handler becomes TRUE, which keeps the sheet on this page.
      answer = SDKCallDialogHandler(name.c_str(), "killactive", &driver, hwndPage, true) != 0 ? TRUE : FALSE;
      break;
    }
    case PSN_APPLY: answer = Apply(driver, engine, pParams); break;
    case PSN_QUERYCANCEL: answer = QueryCancel(driver, engine, pParams, sheet); break;
    default: return FALSE;
  }
  // The sheet reads the answer from the page's window, but QueryCancel may have destroyed that
  // window with the sheet.
  if (IsWindow(hwndPage)) SetWindowLongPtr(hwndPage, DWLP_MSGRESULT, answer);
  return TRUE;
}

}  // namespace

// ---- Runs ----

const std::string& SDKSheetRunC::TemplateName(int32_t iPage) const {
  // A lasting empty string, so that a reference can be returned for any index out of range, -1
  // included.
  static const std::string none;
  return iPage >= 0 && static_cast<size_t>(iPage) < templateNames.size() ? templateNames[iPage] : none;
}

const std::string& SDKSheetRunC::Topic(int32_t iPage) const {
  static const std::string none;
  return iPage >= 0 && static_cast<size_t>(iPage) < topics.size() ? topics[iPage] : none;
}

std::atomic<int32_t>& SDKSheetLastPage() { return g_iSheetLastPage; }

SDKSheetEngineC& SDKDriverBaseC::SheetEngine() {
  // Made on first use and kept by the driver, so it carries its state from one sheet to the next.
  if (!m_pSheetEngine) m_pSheetEngine = std::make_unique<SDKSheetEngineC>();
  return *m_pSheetEngine;
}

// ---- Handlers by name ----

int32_t SDKCallDialogHandler(const char* pszPrefix, const char* pszSuffix, SDKDriverBaseC* pDriver, HWND hwnd,
                             bool bJoined) {
  // Missing names or a missing driver give 0, as does a handler that is not exported. Handlers are
  // thus optional, and 0 reads as agreement for those that can refuse.
  if (!pszPrefix || !*pszPrefix || !pszSuffix || !*pszSuffix || !pDriver) return 0;
  const std::string joint = bJoined ? "_" : "";
  const std::string plain = std::string(pszPrefix) + joint + pszSuffix;
  // "AREA" and "exit" joined give "AREA_exit" and "_AREA_exit@8"; "OnSDKDialog" and "Open", not
  // joined, give "OnSDKDialogOpen" and "_OnSDKDialogOpen@8".
  const std::string decorated = "_" + plain + "@8";
  const HMODULE module = pDriver->GetModuleHandle();
  SDKDialogHandler handler = SDKFindNamedExport(module, plain, decorated, SDK_HANDLER_NAME_SIZE);
  if (!handler) return 0;
  // The name the handler was found under.
  const std::string& found = GetProcAddress(module, plain.c_str()) ? plain : decorated;
  SDKPrintGeneral("Calling %s when m_bDriverStarted is %s\n", found.c_str(), pDriver->m_bStarted ? "true" : "false");
  return handler(pDriver, hwnd);
}

// ---- Captions ----

std::string SDKSheetCaption(SDKDriverBaseC& driver, const char* pszFormat) {
  // Fills the first placeholder only: "Setup %s" with the scanner text "X100" becomes "Setup
  // X100". A null format gives an empty caption, and a "%" at the end or before another letter
  // stays as it is.
  std::string caption = pszFormat ? pszFormat : "";
  const size_t mark = caption.find('%');
  if (mark != std::string::npos && mark + 1 < caption.size()) {
    const char kind = caption[mark + 1];
    SDKTagBaseC* scanner = driver.FindTag(TAG_SCANNERID);
    auto scannerText = [scanner](size_t limit) {
      std::string text = scanner ? scanner->GetValueText(0, 0) : "";
      if (text.size() > limit) text.resize(limit);
      return text;
    };
    if (kind == '1') {
      SDKTagBaseC* connection = driver.StdTag(StdTagConfig_1);
      std::string text = connection ? connection->GetValueText(0, 0) : "";
      // With no device connected, the configuration's text is a notice, so the caption shows the
      // scanner's own text marked as simulated instead.
      if (lstrcmpi(text.c_str(), "no devices found") == 0) text = scannerText(128) + " <Simulated>";
      caption.replace(mark, 2, text);
    } else if (kind == 's' || kind == 'S') {
      caption.replace(mark, 2, scannerText(64));
    }
  }
  // Keeps at most 127 characters, which leaves one of the 128 for a terminator.
  if (caption.size() > kCaptionSize - 1) caption.resize(kCaptionSize - 1);
  return caption;
}

// Reads the caption straight from the dialog template, before any window exists. On failure the
// title is empty and the topic is the template's name, values that RunPropertySheet uses without
// looking at the result.
bool SDKPageCaption(HMODULE hModule, const std::string& templateName, std::string& title, std::string& topic) {
  title.clear();
  topic = templateName;
  HRSRC resource = FindResource(hModule, templateName.c_str(), RT_DIALOG);
  if (!resource) return false;
  const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(hModule, resource)));
  const DWORD size = SizeofResource(hModule, resource);
  if (!bytes || size < 18) return false;
  // An extended template has 0xFFFF as its second word. Its fixed part is 26 bytes, a plain one's
  // 18, and the menu, class and title follow.
  const bool extended = bytes[2] == 0xFF && bytes[3] == 0xFF;
  size_t at = extended ? 26 : 18;
  // Menu and class must both be empty (a zero word each).
  for (int field = 0; field < 2; ++field) {
    // Only a zero word for menu and class is accepted, since a name there would move the title. A
    // plain template thus has them at 18 and 20 and its title at 22; an extended one at 26, 28 and
    // 30.
    if (at + 2 > size || bytes[at] != 0 || bytes[at + 1] != 0) return false;
    at += 2;
  }
  std::u16string wide;
  // The size check also ends the loop when the resource stops without a terminating zero.
  for (; at + 2 <= size; at += 2) {
    const char16_t c = static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8));
    if (c == 0) break;
    wide.push_back(c);
  }
  const std::string caption = km::platform::FromUtf16(wide, CP_ACP);
  const size_t comma = caption.find(',');
  // "Area,area_help" gives the title "Area" and the topic "area_help". Only the first comma
  // divides, and without one the topic stays the template's name.
  if (comma == std::string::npos) {
    title = caption;
  } else {
    title = caption.substr(0, comma);
    topic = caption.substr(comma + 1);
  }
  return true;
}

// ---- Running a sheet ----

int32_t SDKDriverBaseC::RunPropertySheet(HWND hwndParent, const char* pszCaptionFormat, const char* pszPageList,
                                         uint32_t dwFlags, int32_t bModeless, SDKModelessHostRecord* pRecord) {
  // Runs a sheet from the page list to its result. A modal call returns after the sheet has
  // closed, with the values kept or restored; a modeless call returns 0 as soon as the window
  // exists and leaves the rest to Apply and QueryCancel.
  SDKSheetEngineC& engine = SheetEngine();
  auto owned = std::make_unique<SDKSheetRunC>();
  // The reference stays good when owned is moved into the engine later, because the run itself
  // does not move.
  SDKSheetRunC& run = *owned;
  run.bModeless = bModeless != 0;
  if (run.bModeless) {
    auto params = std::make_unique<SDKModelessDlgParamsC>();
    params->m_pHostRecord = pRecord;
    run.pParams = std::move(params);
  } else {
    run.pParams = std::make_unique<SDKDlgParamsC>();
  }
  SDKDlgParamsC& params = *run.pParams;
  params.m_pSheetRun = &run;
  engine.m_pParams = &params;
  engine.m_pRun = &run;
  // A sheet may be opened from another dialog, whose window has to be the current one again
  // afterwards.
  HWND previousDialog = m_hwndDialog;
  engine.m_bMeasured = false;
  engine.m_Layout.OpenLog(this);
  if (SDKShiftAndControlHeld()) m_bShowTagInfo = true;
  params.m_pDriver = this;
  m_dwDialogFlags = dwFlags;
  // The creation callback receives no pointer of ours and gets the driver from here, so this must
  // precede the PropertySheet call.
  SDKSetDialogDriver(this);
  if (!m_pControlClasses) m_pControlClasses = std::make_unique<SDKControlClassesC>();
  ++m_nDialogCount;
  const bool keepValues = (dwFlags & SDK_DLG_KEEP_VALUES) != 0;
  // The save lets a cancel bring every value back. With SDK_DLG_KEEP_VALUES nothing is saved, so
  // every later flush or restore is skipped under the same test.
  if (!keepValues) {
    TagSaveValue(0);
    // Notes the one save that Apply flushes or QueryCancel restores, as this function will have
    // returned by then.
    if (run.bModeless) static_cast<SDKModelessDlgParamsC&>(params).m_nSavedTagValues = 1;
  }

  // The pages: the model's template first ("%s_%d"), else the plain name.
  const HMODULE module = GetModuleHandle();
  const std::string list = pszPageList ? pszPageList : "";
  // "A|B" gives A, then B, and ends as the position passes the length. An empty name also ends the
  // list, so "A||B" gives A alone.
  for (size_t at = 0; at <= list.size();) {
    size_t bar = list.find('|', at);
    if (bar == std::string::npos) bar = list.size();
    const std::string name = list.substr(at, bar - at);
    if (name.empty()) break;
    at = bar + 1;
    std::string templateName = SDKModelTemplateName(name.c_str(), m_nModel);
    if (!FindResource(module, templateName.c_str(), RT_DIALOG)) templateName = name;
    std::vector<uint8_t> bytes = SDKTemplateCopy(module, templateName.c_str());
    if (bytes.empty()) {
      MessageBox(m_hwndDialog, "Dialog resource not found, crash likely to follow.", "VNKIT Error", MB_OK);
      continue;  // the sheet goes on without the page
    }
    std::string title, topic;
    SDKPageCaption(module, templateName, title, topic);
    run.templateNames.push_back(templateName);
    run.titles.push_back(title);
    run.topics.push_back(topic);
    run.templates.push_back(std::move(bytes));
  }
  // A second loop, because the pages hold pointers into these strings and buffers, and adding to
  // the vectors could have moved them. Nothing may be added to them from here on.
  for (size_t i = 0; i < run.templateNames.size(); ++i) {
    PROPSHEETPAGE page{sizeof(PROPSHEETPAGE), PSP_DLGINDIRECT | PSP_USEHEADERTITLE, module, nullptr, nullptr,
                       nullptr, SDKPropertyPageProc, reinterpret_cast<LPARAM>(&params)};
    // Kept as the name by which InitialisePage calls the "start" handler; the page itself is built
    // from the copy in pResource.
    page.pszTemplate = run.templateNames[i].c_str();
    page.pResource = run.templates[i].data();
    if (!run.titles[i].empty()) {
      page.dwFlags |= PSP_USETITLE;
      page.pszTitle = run.titles[i].c_str();
    }
    page.pszHeaderTitle = run.topics[i].c_str();
    run.pages.push_back(page);
  }
  engine.m_nPages = static_cast<int32_t>(run.pages.size());
  run.caption = SDKSheetCaption(*this, pszCaptionFormat);

  PROPSHEETHEADER& header = run.header;
  header.dwSize = sizeof(PROPSHEETHEADER);
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK;
  if (!(dwFlags & SDK_DLG_APPLY)) header.dwFlags |= PSH_NOAPPLYNOW;
  header.hwndParent = hwndParent;
  header.hInstance = module;
  header.pszCaption = run.caption.c_str();
  header.nPages = static_cast<UINT>(run.pages.size());
  // The flag forces the second page, counted from 0; otherwise the sheet opens on the page
  // remembered at the last OK.
  header.nStartPage = (dwFlags & SDK_DLG_SECOND_PAGE) ? 1u : static_cast<UINT>(SDKSheetLastPage().load());
  header.ppsp = run.pages.data();
  header.pfnCallback = SDKPropertySheetCallback;

  HMODULE commonControls = LoadLibrary("comctl32.dll");
  // When the library or the function cannot be had, the answer stays -1 and the run ends like a
  // sheet that could not be made.
  auto propertySheet =
      commonControls ? reinterpret_cast<PropertySheetProc>(GetProcAddress(commonControls, "PropertySheetA")) : nullptr;
  // The engine keeps these for SDKPropertySheetCallback, which runs inside the PropertySheet call
  // below.
  engine.m_bHelpEnabled = m_Help.IsEnabled();
  engine.m_dwHelpFlags = m_Help.GetFlags();
  // The Help button only where the button row has a place for it (HTML Help): with WinHelp's
  // help per control it would do nothing and lie over Cancel.
  if (engine.m_bHelpEnabled && (dwFlags & SDK_DLG_HELP) && (engine.m_dwHelpFlags & SDK_HELP_HTML))
    header.dwFlags |= PSH_HASHELP;

  INT_PTR answer = -1;
  if (run.bModeless) {
    header.dwFlags |= PSH_MODELESS;
    if (propertySheet) answer = propertySheet(&header);
    m_hwndDialog = previousDialog;
    if (commonControls) FreeLibrary(commonControls);
    // A modeless PropertySheet returns the window, or -1 on failure.
    HWND sheet = answer == -1 ? nullptr : reinterpret_cast<HWND>(answer);
    if (pRecord) pRecord->hwndDialog = sheet;
    if (sheet && IsWindow(sheet)) {
      // The window uses the parameters and templates until it is destroyed, so the engine takes
      // the run over; ForgetModelessRun frees it.
      engine.m_ModelessRuns.push_back(std::move(owned));
      SDKInstanceTableC::Get().AddDialog(this, sheet);
      return 0;
    }
    // No sheet: nothing was changed.
    if (!keepValues) TagRestoreValue(0);
    if (engine.m_pRun == &run) engine.m_pRun = nullptr, engine.m_pParams = nullptr;
    if (--m_nDialogCount == 0) m_pControlClasses.reset();
    return ZON_ERR_CANCEL;
  }

  if (propertySheet) answer = propertySheet(&header);
  // A modal PropertySheet returns a positive value for OK, 0 for a cancel and -1 for a failure;
  // the last two are treated alike.
  int32_t result = answer > 0 ? 0 : ZON_ERR_CANCEL;
  m_hwndDialog = previousDialog;
  if (result == 0) {
    // The values chosen in the sheet stay; only the saved copies are given up.
    if (!keepValues) SDKHostTagRequestsC(*this).TagFlushValue(0);
  } else {
    if (!keepValues) {
      TagRestoreValue(0);
      if (PersistTag(StdTagProfileNameSelect)) CancelProfileSelection(0);
    }
    // The result is softened only after the values are restored, so a caller that did not ask
    // still gets the full cancel.
    if (!(dwFlags & SDK_DLG_CANCEL_RESULT)) result = 0;
    UpdateControls(1);
  }
  if (commonControls) FreeLibrary(commonControls);
  // A handler may have run another sheet meanwhile, so the pointers are cleared only if they are
  // still this run's.
  if (engine.m_pRun == &run) {
    engine.m_pRun = nullptr;
    engine.m_pParams = nullptr;
  }
  engine.m_hwndDefault = engine.m_hwndCopy = nullptr;
  if (--m_nDialogCount == 0) m_pControlClasses.reset();
  return result;
}

// ---- The sheet ----

int SDKPropertySheetCallback(HWND hwnd, UINT uMsg, LPARAM) {
  // The other message comes before the window exists, when there is nothing to subclass or
  // translate.
  if (uMsg != PSCB_INITIALIZED) return 0;
  SDKDriverBaseC* driver = SDKGetDialogDriver();
  if (!driver) return 0;
  SDKSheetEngineC& engine = driver->SheetEngine();
  // Must be in place before the window procedure is replaced below, because SDKPropertySheetProc
  // finds its engine only through it.
  SetProp(hwnd, kEngineProperty, reinterpret_cast<HANDLE>(&engine));
  SDKContextGuardC context(driver);
  DWORD ex = static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE));
  if (engine.m_bHelpEnabled && (engine.m_dwHelpFlags & SDK_HELP_PER_CONTROL)) {
    // The "?" button in the title bar serves help per control and needs a system menu to appear;
    // without that kind of help it is taken away.
    SetWindowLong(hwnd, GWL_EXSTYLE, static_cast<LONG>(ex | WS_EX_CONTEXTHELP));
    SetWindowLong(hwnd, GWL_STYLE, GetWindowLong(hwnd, GWL_STYLE) | static_cast<LONG>(WS_SYSMENU));
  } else {
    SetWindowLong(hwnd, GWL_EXSTYLE, static_cast<LONG>(ex & ~static_cast<DWORD>(WS_EX_CONTEXTHELP)));
  }
  if (HWND tab = TabOf(hwnd)) {
    const int count = static_cast<int>(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char text[kTabTextSize + 1] = "";
      TCITEM item{TCIF_TEXT, 0, 0, text, sizeof(text), 0, 0};
      SendMessage(tab, TCM_GETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      // The tab's present text is the key of its translation.
      std::string localised = SDKLocalise(text);
      TCITEM set{TCIF_TEXT, 0, 0, localised.data(), 0, 0, 0};
      SendMessage(tab, TCM_SETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&set));
    }
  }
  // The replaced procedure is kept, since SDKPropertySheetProc hands nearly every message on to
  // it.
  engine.m_pfnPrevSheetProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SDKPropertySheetProc)));
  return 0;
}

// Acts first and then passes the message on. The standard procedure answers OK and Cancel by
// notifying the pages, where Apply and QueryCancel read the refusal noted here.
LRESULT SDKPropertySheetProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  SDKSheetEngineC* engine = EngineOf(hwnd);
  if (!engine) return DefWindowProc(hwnd, uMsg, wParam, lParam);
  const WNDPROC previous = engine->m_pfnPrevSheetProc;
  SDKDlgParamsC* params = ParamsOf(hwnd, *engine);
  SDKDriverBaseC* driver = params ? params->m_pDriver : nullptr;
  if (!driver) return CallWindowProc(previous, hwnd, uMsg, wParam, lParam);
  // The host's callbacks, and what the host does while a dialog of the sheet runs, may end the
  // instance: the end waits until this procedure has returned.
  const SDKInstanceUseC hold = SDKHoldInstance(driver);
  SDKSheetRunC* run = params->m_pSheetRun;
  HCURSOR savedCursor = nullptr;
  bool cursorSaved = false;
  auto waitCursor = [&] {
    savedCursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    cursorSaved = true;
  };
  try {
    switch (uMsg) {
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK: {
            waitCursor();
            // Each command starts without a refusal, or an earlier one would block the sheet for
            // good.
            params->m_dwRefusal = 0;
            if (CallEveryPage(*driver, run, "exit")) params->m_dwRefusal |= SDK_SHEET_REFUSED;
            // Stored even when a handler refused; the maximum turns the -1 of a missing selection
            // into page 0.
            SDKSheetLastPage().store(std::max(0, CurrentPageIndex(hwnd)));
            if (SDKCallDialogHandler("OnSDKDialog", "Close", driver, hwnd, false) != 0)
              params->m_dwRefusal |= SDK_SHEET_REFUSED;
            else
              engine->m_bOpenNotified = false;
            SDKModelessHostRecord* record = RecordOf(params);
            // A host record with dwReserved set wants the window gone after OK, while Apply keeps
            // every modeless sheet open. So the message is passed on here and the window destroyed
            // at once.
            if (params->IsModeless() && !(params->m_dwRefusal & SDK_SHEET_REFUSED) && record && record->dwReserved) {
              const LRESULT answer = CallWindowProc(previous, hwnd, uMsg, wParam, lParam);
              SetCursor(savedCursor);
              DestroyWindow(hwnd);
              // The destruction has freed the run and its parameters, so the common ending below,
              // which reads them, must not be reached.
              return answer;
            }
            break;
          }
          case IDCANCEL:
            waitCursor();
            params->m_dwRefusal = 0;
            if (CallEveryPage(*driver, run, "exitcancel")) params->m_dwRefusal |= SDK_SHEET_REFUSED;
            if (SDKCallDialogHandler("OnSDKDialog", "Cancel", driver, hwnd, false) != 0)
              params->m_dwRefusal |= SDK_SHEET_REFUSED;
            else
              engine->m_bOpenNotified = false;
            break;
          case SDK_SHEET_DEFAULT: {
            const int32_t page = CurrentPageIndex(hwnd);
            driver->DefaultAllTags(CurrentPageWindow(hwnd), run ? run->TemplateName(page).c_str() : "");
            params->m_dwRefusal = 0;
            break;
          }
          case SDK_SHEET_COPY: {
            const int32_t page = CurrentPageIndex(hwnd);
            driver->CopySettings(CurrentPageWindow(hwnd), run ? run->TemplateName(page).c_str() : "");
            params->m_dwRefusal = 0;
            break;
          }
          case SDK_SHEET_HELP: {
            // With Shift and Control held the key shows the topics on the tabs, and the message
            // goes no further.
            if (SDKShiftAndControlHeld()) {
              // Every tab shows its help topic.
              HWND tab = TabOf(hwnd);
              for (int32_t i = 0; run && tab && i < static_cast<int32_t>(run->topics.size()); ++i) {
                std::string topic = run->Topic(i);
                TCITEM item{TCIF_TEXT, 0, 0, topic.data(), 0, 0, 0};
                SendMessage(tab, TCM_SETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
              }
              if (tab) InvalidateRect(tab, nullptr, TRUE);
              return 0;
            }
            driver->ShowContextHelp(nullptr, run ? run->Topic(CurrentPageIndex(hwnd)).c_str() : "");
            params->m_dwRefusal = 0;
            break;
          }
          default: break;
        }
        break;
      case WM_SYSCOMMAND:
        // The system uses the low four bits itself: 0xF063 masked with 0xFFF0 is 0xF060, SC_CLOSE.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
          waitCursor();
          params->m_dwRefusal = 0;
          if (CallEveryPage(*driver, run, "exitcancel")) params->m_dwRefusal |= SDK_SHEET_REFUSED;
        }
        break;
      case WM_HELP:
      case WM_CONTEXTMENU:
        AnswerHelp(*driver, *engine, hwnd, uMsg, wParam, lParam);
        return TRUE;
      case WM_SETCURSOR: {
        const UINT mouse = HIWORD(lParam);
        // A press that meets no part of a window while another window is active brings the sheet
        // back to the front.
        if ((mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN) && LOWORD(lParam) == HTNOWHERE &&
            GetActiveWindow() != hwnd)
          SetActiveWindow(hwnd);
        break;
      }
      case WM_DESTROY: driver->OnSheetDestroy(); break;
      case WM_NCDESTROY: {
        // The window's last message. The standard procedure finishes first; then the property
        // goes, and last the modeless run, after which neither run nor params may be read.
        const LRESULT answer = CallWindowProc(previous, hwnd, uMsg, wParam, lParam);
        RemoveProp(hwnd, kEngineProperty);
        if (run && run->bModeless) ForgetModelessRun(*driver, *engine, run, hwnd);
        return answer;
      }
      default: break;
    }
  } catch (int32_t code) {
    // The code is shown here because an exception must not travel through the system's window
    // code. The message is still passed on afterwards.
    SDKShowErrorBox(driver, code);
  }
  // Shift withdraws a refusal.
  if ((params->m_dwRefusal & SDK_SHEET_REFUSED) && (GetAsyncKeyState(VK_SHIFT) & 0x8000))
    params->m_dwRefusal &= ~SDK_SHEET_REFUSED;
  if (cursorSaved) SetCursor(savedCursor);
  return CallWindowProc(previous, hwnd, uMsg, wParam, lParam);
}

// ---- The pages ----

INT_PTR SDKPropertyPageProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  SDKDlgParamsC* params = nullptr;
  if (uMsg == WM_INITDIALOG) {
    auto* page = reinterpret_cast<PROPSHEETPAGE*>(lParam);
    // The parameters come with the page on WM_INITDIALOG; InitialisePage stores them for later
    // messages. Messages that arrive earlier find none and are left to the default handling.
    params = page ? reinterpret_cast<SDKDlgParamsC*>(page->lParam) : nullptr;
  } else {
    params = reinterpret_cast<SDKDlgParamsC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  }
  if (!params || !params->m_pDriver) return FALSE;
  SDKDriverBaseC& driver = *params->m_pDriver;
  const SDKInstanceUseC hold = SDKHoldInstance(&driver);  // as the sheet's procedure
  try {
    switch (uMsg) {
      case WM_INITDIALOG:
        InitialisePage(hwnd, reinterpret_cast<PROPSHEETPAGE*>(lParam), params);
        return FALSE;
      case WM_NOTIFY:
        return PageNotify(hwnd, params, reinterpret_cast<const NMHDR*>(lParam));
      case WM_SIZE:
        driver.SheetEngine().m_Layout.FitTabToPage(hwnd);
        return FALSE;
      case WM_COMMAND:
        // The kit's controls act on a command from their own window.
        if (lParam) SendMessage(reinterpret_cast<HWND>(lParam), WM_COMMAND, 0, 0);
        return FALSE;
      case WM_HELP:
      case WM_CONTEXTMENU:
        AnswerHelp(driver, driver.SheetEngine(), hwnd, uMsg, wParam, lParam);
        SetWindowLongPtr(hwnd, DWLP_MSGRESULT, TRUE);
        return TRUE;
      default:
        return FALSE;
    }
  } catch (int32_t code) {
    SDKShowErrorBox(&driver, code);
    return FALSE;
  }
}

// ---- The driver's sheet operations ----

int32_t SDKDriverBaseC::DefaultAllTags(HWND, const char*) {
  TagSetDefault(0);
  TagSetDefault(0);
  UpdateControls(1);
  return 0;
}

int32_t SDKDriverBaseC::CopySettings(HWND, const char*) { return 0; }

void SDKDriverBaseC::ShowContextHelp(HWND hwnd, const char* pszTopic) {
  // Only HTML help has topics by name; for the other kinds this does nothing.
  if (!m_Help.IsEnabled() || !(m_Help.GetFlags() & SDK_HELP_HTML)) return;
  char address[1024];
  // A path of "kit.chm" with the topic "area" gives "kit.chm::/area.htm".
  std::snprintf(address, sizeof(address), "%s::/%s.htm", m_Help.GetHelpPath() ? m_Help.GetHelpPath() : "",
                pszTopic ? pszTopic : "");
  // The help window belongs to the window two levels above the control. The calls from the sheet
  // pass null, so there the desktop is the owner.
  HWND parent = hwnd ? GetParent(hwnd) : nullptr;
  HWND owner = parent ? GetParent(parent) : nullptr;
  m_Help.ShowHtmlHelp(owner ? owner : GetDesktopWindow(), address, HH_DISPLAY_TOPIC, 0);
}

int32_t SDKDriverBaseC::SheetHook(HWND, const char*) { return 0; }

// Lists the buttons in row order, ended by 0, for the layout. At most seven identifiers and the 0
// are written, so the array must hold eight; each call overwrites the list before.
const int32_t* SDKDriverBaseC::GetSheetButtonIds() {
  int32_t* id = m_alSheetButtonIds;
  if (!(m_dwDialogFlags & SDK_DLG_NO_DEFAULT)) *id++ = SDK_SHEET_DEFAULT;
  if (m_dwDialogFlags & SDK_DLG_COPY) *id++ = SDK_SHEET_COPY;
  *id++ = SDK_SHEET_SEPARATOR;
  *id++ = IDOK;
  *id++ = IDCANCEL;
  // The same three conditions as for PSH_HASHELP in RunPropertySheet. They have to agree, or the
  // layout would expect a button the sheet does not have.
  if (m_Help.IsEnabled() && (m_dwDialogFlags & SDK_DLG_HELP) && (m_Help.GetFlags() & SDK_HELP_HTML))
    *id++ = SDK_SHEET_HELP;
  if (m_dwDialogFlags & SDK_DLG_APPLY) *id++ = SDK_SHEET_APPLY;
  *id = 0;
  return m_alSheetButtonIds;
}

void SDKDriverBaseC::OnSheetDestroy() {}
