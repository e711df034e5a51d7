// The property-sheet engine: a sheet built from a "|"-separated list of the module's dialog
// templates, run modal or modeless through the common controls' property sheet, with the kit's
// page procedure, Default and Copy buttons, the model's handlers called by name, and the tag
// values saved around it; the sheet items (panels docked above, left of, right of and below the
// tab control, each a dialog template of the module shown while a tag allows it), the layout of
// the whole sheet, the localisation of its texts and fonts and the XML log of its windows.
//
// One sheet at a time per driver: the engine's state (SDKSheetEngineC: the parameters, the item
// queue, the layout with its re-entry guard) belongs to the driver object and serves the sheet it
// runs; a sheet opened while another is open takes over the
// current parameters. It is kept per driver rather than once for the process because two
// drivers' sheets can be open at once (a modeless one stays open): one engine would let the
// second sheet take over the first driver's parameters, items and layout. The engine and its
// windows belong to the thread that shows the dialogs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/controls/SDKCustCtrlC.h"
#include "kit/dialogs/SDKDialogTypes.h"
#include "platform/files.h"
#include "platform/types.h"
#include "platform/ui/propsheet.h"

class SDKDriverBaseC;

// Dialog flags the sheet reads (the others are in SDKDialogTypes.h).
inline constexpr uint32_t SDK_DLG_NO_DEFAULT = 0x100;   // no Default button
inline constexpr uint32_t SDK_DLG_COPY = 0x200;         // a Copy button
inline constexpr uint32_t SDK_DLG_SECOND_PAGE = 0x400;  // open on the second page
inline constexpr uint32_t SDK_DLG_HELP = 0x2000;        // a Help button and help on every page
inline constexpr uint32_t SDK_DLG_APPLY = 0x4000;       // keep the Apply button

// Control ids of the sheet's buttons; the separator splits the button order into the buttons
// laid out from the tab control's left edge and those laid out against its right edge.
inline constexpr int32_t SDK_SHEET_DEFAULT = 6;
inline constexpr int32_t SDK_SHEET_COPY = 7;
inline constexpr int32_t SDK_SHEET_HELP = 9;
inline constexpr int32_t SDK_SHEET_SEPARATOR = 8466;
inline constexpr int32_t SDK_SHEET_APPLY = 12321;
// The refusal word's mark: a handler refused OK, Cancel or the close box.
inline constexpr uint32_t SDK_SHEET_REFUSED = 0x8000;

// Sides of a sheet item and the identifiers of their panels: 11 + 10 x side + the number of items
// queued before on that side, so ten items a side.
enum SDKSheetSide : int32_t { SheetTop = 0, SheetLeft = 1, SheetRight = 2, SheetBottom = 3 };
inline constexpr int32_t SDK_SHEET_ITEMS_PER_SIDE = 10;
inline constexpr int32_t SDK_SHEET_FIRST_ITEM = 11;

// The record AddSheetItem and AddSheetItemSpec fill (zeroed first) and queue.
struct SDKSheetItemRecord {
  int32_t lItemId = 0;  // filled in when the item is queued
  char szDialogName[64] = "";
  char szLabel[128] = "";
  char szControlText[128] = "";
  int32_t lSide = 0;  // only the two low bits count
};

// One queued item.
struct SheetItem {
  std::string controlText;  // empty: none
  std::string dialogName;
  std::string label;        // empty: no group box
  int32_t lSide = 0;
  int32_t lItemId = 0;
};

// The items queued since the previous sheet, in the order they were added.
class SheetItemList {
 public:
  // Queues a copy of the record and answers its identifier (written into the record too); 0 for an
  // eleventh item on one side, which is refused.
  int32_t Add(SDKSheetItemRecord& record);
  void Clear();
  int32_t GetCount() const { return static_cast<int32_t>(m_Items.size()); }
  const std::vector<SheetItem>& Items() const { return m_Items; }

 private:
  std::vector<SheetItem> m_Items;
  int32_t m_nSide[4] = {};
};

// A control of a panel template as read, with its rectangle in pixels once mapped.
struct SheetItemControl {
  enum Kind { Template = 0, Line = 1, GroupBox = 2 };
  DWORD dwHelpId = 0, dwExStyle = 0, dwStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  int32_t lId = 0;
  std::string text;        // "#<n>" for a resource ordinal
  std::string className;
  Kind kind = Template;
  bool bExtended = false;
  RECT rcPixels{};         // x, y, width, height
};

// A panel's dialog template read whole from the module's resources: no menu, no class and no
// caption; a group box first when the item has a label, a separator line last for the top and
// bottom sides. Reading stops inside the resource's bytes: a template cut short gives no panel.
class SheetItemTemplate {
 public:
  // False when the template cannot be found or read whole, or has a menu, a class or a caption.
  bool Read(HMODULE hModule, const std::string& name, const SheetItem& item, SDKDriverBaseC* pDriver);
  // The same on template bytes.
  bool Parse(const uint8_t* pBytes, size_t iSize, const SheetItem& item, SDKDriverBaseC* pDriver);

  bool m_bExtended = false;
  DWORD m_dwHelpId = 0, m_dwExStyle = 0, m_dwStyle = 0;
  int16_t m_x = 0, m_y = 0, m_cx = 0, m_cy = 0;
  uint16_t m_wPointSize = 0;
  std::string m_strFace;
  std::vector<SheetItemControl> m_Controls;
};

// The layout of the sheet: the panels around the tab control, the tab control, the page shown,
// the button row and the sheet's size. Every pass reads the windows' rectangles again.
class CSheetLayout {
 public:
  CSheetLayout() = default;
  virtual ~CSheetLayout();
  CSheetLayout(const CSheetLayout&) = delete;
  CSheetLayout& operator=(const CSheetLayout&) = delete;

  // Measures the sheet as the common controls made it: the tab control's offsets, the gap
  // between OK and Cancel, the button row's distance from the bottom.
  void Attach(HWND hwndSheet);
  // Builds the panels of the queued items (two passes: the sheet's new size, then the panels).
  void CreateItemPanels(SDKDriverBaseC* pDriver, const SheetItemList& items);
  // Grows the tab control to the page (each axis only when smaller) and lays the sheet out.
  void FitTabToPage(HWND hwndPage);
  // Default (6) and Copy (7): Copy beside Default, each widened to its text.
  void FitExtraButtons();
  // A zero-terminated list of button ids (kept up to 128, terminator included); null clears it.
  void SetButtonOrder(const int32_t* pOrder);
  void RecalcLayout();
  void PlaceButtons();
  void StretchPanels(int32_t iWidth, int32_t iHeight);

  // The window-structure log: opened when a sheet starts with "PropertysheetLog" of setscan.ini's
  // "Scanner" section naming its file (a new file and head for each sheet), a block of every
  // window per layout pass, the tail written when the layout goes.
  void OpenLog(SDKDriverBaseC* pDriver);
  void LogWindows();
  void LogWindow(HWND hwnd, int32_t iLevel);

  bool m_bAttached = false;
  bool m_bLaidOut = false;
  HWND m_hwndSheet = nullptr;
  int32_t m_iTabLeft = 0;
  int32_t m_iTabTop = 0;
  int32_t m_iButtonGap = 0;
  int32_t m_iButtonRowOffset = 0;
  int32_t m_iTabBottomMargin = 0;
  HANDLE m_hLog = INVALID_HANDLE_VALUE;
  int32_t m_nItems = 0;
  bool m_bOldSystem = false;
  int32_t m_alButtonOrder[128] = {};
  SDKDriverBaseC* m_pDriver = nullptr;
  // Set while a panel's WM_WINDOWPOSCHANGING runs the layout (no nested runs).
  bool m_bInPositionChange = false;

 private:
  void WriteLog(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
  void LogTree(HWND hwnd, int32_t iLevel);
};

// The control object of a sheet-item panel ("SDKDialogPanel"): the panel window is the control's
// window, shown while its tag allows (a text not empty, a long not 0, a rational that is 0).
class SDKDialogPanelC : public SDKCustCtrlC {
 public:
  void Update() override;
  ~SDKDialogPanelC() override = default;

  // True without a window, a control or a tag; else by the tag's value as above.
  static bool IsShown(HWND hwndPanel);
  static bool IsShownByTag(SDKTagBaseC* pTag);
  static void Register();
  static void Unregister();

  int32_t m_iLastShown = -1;
  HWND m_hwndPanel = nullptr;
};
LRESULT SDKDialogPanelProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Window extra data of a panel: the layout, then an owned copy of the item's dialog name.
inline constexpr int SDK_PANEL_LAYOUT = 0;
inline constexpr int SDK_PANEL_NAME = static_cast<int>(sizeof(void*));

// One sheet the engine runs: its parameters, page table and texts, kept until a modal sheet
// returns or a modeless sheet's window is gone.
struct SDKSheetRunC {
  std::unique_ptr<SDKDlgParamsC> pParams;
  std::vector<PROPSHEETPAGE> pages;
  std::vector<std::string> templateNames;
  std::vector<std::string> titles;
  std::vector<std::string> topics;
  std::vector<std::vector<uint8_t>> templates;
  std::string caption;
  PROPSHEETHEADER header{};
  bool bModeless = false;
  // The page's template name and help topic by its index ("" out of range).
  const std::string& TemplateName(int32_t iPage) const;
  const std::string& Topic(int32_t iPage) const;
};

// The engine's state for the sheet it runs.
class SDKSheetEngineC {
 public:
  SDKDlgParamsC* m_pParams = nullptr;  // the sheet being run
  SDKSheetRunC* m_pRun = nullptr;
  int32_t m_nPages = 0;
  bool m_bOpenNotified = false;
  bool m_bHelpEnabled = false;         // sampled when the sheet starts
  uint32_t m_dwHelpFlags = 0;
  WNDPROC m_pfnPrevSheetProc = nullptr;
  HWND m_hwndDefault = nullptr;
  HWND m_hwndCopy = nullptr;
  bool m_bMeasured = false;  // once per sheet, at the first page initialisation
  int32_t m_iTabLeft = 0;    // the tab control's left edge, sheet client coordinates
  RECT m_rcOk{};             // OK's rectangle, sheet client coordinates
  int32_t m_iOkCancelGap = 0;
  SheetItemList m_Items;
  CSheetLayout m_Layout;
  // Modeless sheets whose windows are still there.
  std::vector<std::unique_ptr<SDKSheetRunC>> m_ModelessRuns;
  bool m_bPageToolTips = false;  // the page shown holds a level of tooltips
};

// The page that was current when a sheet last closed with OK, the page the next sheet opens on
// unless it asks for the second: kept once for the process and the life of the module, whichever
// driver's sheet it was, so a user who opens the settings of another driver instance finds the
// page they last worked on. Dialogs run on a host's thread; two hosts' threads may each run one.
std::atomic<int32_t>& SDKSheetLastPage();

// Calls the module's export prefix + "_" + suffix (joined) or prefix + suffix, else its decorated
// form, with (driver, window); 0 when the prefix or suffix is empty or none is exported. A name
// longer than 127 characters is not looked up.
int32_t SDKCallDialogHandler(const char* pszPrefix, const char* pszSuffix, SDKDriverBaseC* pDriver, HWND hwnd,
                             bool bJoined);
int SDKPropertySheetCallback(HWND hwnd, UINT uMsg, LPARAM lParam);
LRESULT SDKPropertySheetProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR SDKPropertyPageProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The sheet's caption from its format: "%1" the connection's value text (or, when that reads
// "no devices found", the ScannerID text and " <Simulated>"), "%s" the ScannerID text; at most
// 127 characters.
std::string SDKSheetCaption(SDKDriverBaseC& driver, const char* pszFormat);
// A page's tab title and help topic from its template's caption ("Title,Topic"; else the caption
// and the template name). False when the template has no usable caption (a menu or a class).
bool SDKPageCaption(HMODULE hModule, const std::string& templateName, std::string& title, std::string& topic);

// ---- Localisation of dialog texts and fonts ----
// A font's description "Face/points" (at most 43 characters).
std::string SDKFontDescriptionOf(HFONT hFont);
HFONT SDKCreateFontFromDescription(const char* pszDescription);
int32_t SDKPointsFromHeight(int32_t lHeight);
int32_t SDKHeightFromPoints(int32_t lPoints);
void SDKLocaliseWindowText(HWND hwnd);
void SDKLocaliseWindowFont(HWND hwnd);
void SDKLocalisePage(HWND hwndPage);
// A plain dialog's own texts: those of its ordinary statics, group boxes and buttons (class
// "Static" or "Button"); the kit's controls localise their labels themselves.
void SDKLocaliseDialogTexts(HWND hwndDialog);
void SDKLocaliseSheetTexts(HWND hwndSheet);
void SDKLocalisePanelFonts(HWND hwndSheet, HWND hwndPage);
void SDKRescaleToFont(HWND hwnd, HFONT hNewFont);
