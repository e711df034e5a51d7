// SDKHelpC: the help file, the control a help request means, and the ways help is shown.
#include "kit/base/SDKHelpC.h"

#include <cstdio>
#include <cstring>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKBoundedNumbers.h"
#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/controls/SDKCustCtrlC.h"
#include "kit/dialogs/SDKPropertySheet.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/version.h"
#include "platform/ui/help.h"

namespace {

// Pairs a window class name with the mark ClassMark reports for it. A mark must not be 0, because
// the constructor reads a zero table entry as free and would miss a clash.
struct HelpClass {
  const char* pszName;
  uint8_t bMark;
};

// The kit's window classes: 1 marks a control whose tag gives the help context.
const HelpClass kHelpClasses[] = {
    {"SDKCheckBox", 1},    {"SDKCheckList", 1},      {"SDKComboBox", 1},  {"SDKEdit", 1},
    {"SDKEditSlider", 1},  {"SDKHotLink", 1},        {"SDKHScroll", 1},   {"SDKHSlider", 1},
    {"SDKIcon", 1},        {"SDKImageList", 1},      {"SDKListBox", 1},   {"SDKRadio", 1},
    {"SDKStatic", 1},      {"SDKVScroll", 1},        {"SDKCustomColor", 1},
    {"SDKAnimate", 0xFF},  {"SDKPreview", 0xFF},     {"SDKRuler", 0xFF},  {"SDKPrevImg", 0xFF},
    {"SDKPushButton", 0xFF}, {"SDKPushDlg", 0xFF},   {"SDKPushFunc", 0xFF}, {"SDKPreviewButton", 0xFF},
    {"SDKTimer", 0xFF},    {"SDKUpdate", 0xFF},      {"SDKUpdateImg", 0xFF},
};
constexpr uint32_t kMaxTableSize = 1023;
constexpr char kPanelClass[] = "SDKDialogPanel";
constexpr char kHelpProgram[] = "\\zonvale\\zonhelp.exe";
constexpr int kHtmlHelpOrdinal = 14;

using HtmlHelpProc = HWND (*)(HWND, LPCSTR, UINT, uintptr_t);

bool IsClass(HWND hwnd, const char* pszClass) { return SDKIsWindowClass(hwnd, pszClass); }

// A Static, or any window whose style's low three bits read 7 (a group box).
bool IsLabel(HWND hwnd) {
  return IsClass(hwnd, "static") || (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & 7) == 7;
}

// Tests by opening, so a file that exists but cannot be read, or that another process holds open
// for writing, counts as missing.
bool CanOpen(const std::string& path) {
  HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// The value 1 simulates a help file and shows the request in a message box, 2 offers a choice of
// command there, 0x10 and 0x20 force one; 0 is normal operation.
int32_t DevMode() { return SDKIniGetNumber("Scanner", "SDKHelp.DevMode"); }

std::string WindowsFolder() {
  char folder[MAX_PATH] = "";
  GetWindowsDirectory(folder, sizeof(folder));
  return folder;
}

// One argument of a command line, quoted so that the program's reader gives it back whole:
// backslashes before a quotation mark (and before the closing one) are doubled, the mark
// escaped.
std::string QuoteArgument(const std::string& text) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quotation mark becomes 1 * 2 + 1 = 3, two for itself and one escaping
    // the mark; before another character it is written once.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

}  // namespace

// Builds a table without collisions: starting with as many entries as there are names, it tries
// growing sizes until each name hashes to an entry of its own, so ClassMark finds a mark with one
// hash.
SDKHelpC::SDKHelpC() {
  constexpr uint32_t count = sizeof(kHelpClasses) / sizeof(kHelpClasses[0]);
  for (uint32_t size = count;; ++size) {
    if (size > kMaxTableSize) {
      SDKPrintGeneral("SDKHelpC :: can't generate class name hash table\n");
      throw ZON_ERR_SOFTWARE;
    }
    std::vector<uint8_t> table;
    try {
      table.assign(size, 0);
    } catch (const std::bad_alloc&) {
      throw ZON_ERR_NOMEM;
    }
    bool clash = false;
    for (const HelpClass& c : kHelpClasses) {
      uint8_t& entry = table[ClassHash(c.pszName, size)];
      if (entry) {
        clash = true;
        break;
      }
      entry = c.bMark;
    }
    if (!clash) {
      m_Classes = std::move(table);
      return;
    }
  }
}

SDKHelpC::~SDKHelpC() {
  if (m_hHtmlHelp) FreeLibrary(m_hHtmlHelp);
}

bool SDKHelpC::SetEnabled(bool bEnabled) {
  const bool previous = m_bEnabled;
  m_bEnabled = bEnabled;
  return previous;
}

// Multiplies by 33 and adds the next byte, wrapping at 32 bits: "AB" gives 65 * 33 + 66 = 2211,
// entry 1 of 26. Case matters, as it does in ClassMark's comparison.
uint32_t SDKHelpC::ClassHash(const char* pszName, uint32_t iSize) {
  uint32_t h = 0;
  for (const char* p = pszName; *p; ++p) h = h * 33u + static_cast<unsigned char>(*p);
  return iSize ? h % iSize : 0;
}

uint8_t SDKHelpC::ClassMark(HWND hwnd) const {
  if (!hwnd || m_Classes.empty()) return 0;
  const std::string name = SDKWindowClass(hwnd);
  const uint8_t mark = m_Classes[ClassHash(name.c_str(), TableSize())];
  // A class outside the table may share an entry: only the table's own names count.
  for (const HelpClass& c : kHelpClasses)
    if (std::strcmp(c.pszName, name.c_str()) == 0) return mark;
  return 0;
}

// ---- Finding the help file ----

bool SDKHelpC::HelpSetUp(const char* pszDriverName, const char* pszFileName) {
  const std::string driver = pszDriverName ? pszDriverName : "";
  std::string folder;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ("SOFTWARE\\Zonvale Labs\\" + driver).c_str(), 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    char value[512] = "";
    // Keeps one byte for the terminator, since registry text need not be stored with one.
    DWORD size = sizeof(value) - 1;
    DWORD type = 0;
    if (RegQueryValueEx(key, "HelpPath", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size) == ERROR_SUCCESS) {
      value[std::min<DWORD>(size, sizeof(value) - 1)] = '\0';
      folder.assign(value, strnlen(value, 255));
    }
    RegCloseKey(key);
  }
  if (folder.empty()) {
    folder = WindowsFolder();
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    folder += "zonvale\\help";
  }
  if (folder.back() != '\\') folder += '\\';
  std::string base = pszFileName && *pszFileName ? pszFileName : driver;
  // A registry folder has at most 256 characters with its backslash; 127 here, a suffix like _0407
  // and .chm bring the path to 392, inside the 512 of name.
  if (base.size() > 127) base.resize(127);

  std::string found;
  bool html = false;
  if (!base.empty()) {
    // 0 and 1033 (US English) use the plain name; 1031 looks for the name with _0407 added, with
    // no second try at the plain one.
    const int32_t language = SDKRtCurrentLanguage(0);
    auto candidate = [&](const char* pszExtension) {
      char name[512];
      if (language != 0 && language != 1033)
        std::snprintf(name, sizeof(name), "%s%s_%04x.%s", folder.c_str(), base.c_str(), static_cast<unsigned>(language),
                      pszExtension);
      else
        std::snprintf(name, sizeof(name), "%s%s.%s", folder.c_str(), base.c_str(), pszExtension);
      return std::string(name);
    };
    // Compiled HTML help wins; a .hlp file is looked for when no .chm opens and Windows has major
    // version 5 or lower.
    const std::string chm = candidate("chm");
    if (CanOpen(chm)) {
      found = chm;
      html = true;
    } else if (km::platform::GetWindowsVersion().major <= 5) {
      const std::string hlp = candidate("hlp");
      if (CanOpen(hlp)) found = hlp;
    }
  }
  // Left empty when nothing was found, also in simulation, and Show then returns at once.
  m_strPath = found;
  bool success = !found.empty();
  if (!success && (DevMode() & 1)) {
    success = true;  // help is simulated
    // Simulation switches help on even if a caller had disabled it.
    m_bEnabled = true;
  }
  if (html) m_dwFlags |= SDK_HELP_HTML;
  if (!(m_dwFlags & SDK_HELP_HTML)) m_dwFlags |= SDK_HELP_PER_CONTROL;
  // Help enabled stays so only when it found something to show.
  if (m_bEnabled) m_bEnabled = success;
  return m_bEnabled;
}

// ---- The control a request means ----

HWND SDKHelpC::GroupBoxChildAt(HWND hwnd, POINT pt) const {
  // Windows other than group boxes come back unchanged; 7 in the low style bits of a button is
  // BS_GROUPBOX.
  if (!IsClass(hwnd, "button") || (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & 7) != 7) return hwnd;
  RECT box;
  GetWindowRect(hwnd, &box);
  // Relies on a box's controls following it in sibling order: the first sibling not wholly inside
  // the box ends the search.
  for (HWND sibling = GetWindow(hwnd, GW_HWNDNEXT); sibling; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
    RECT r;
    GetWindowRect(sibling, &r);
    // The right and bottom edges are exclusive, so a control ending exactly on the box's edge
    // still counts as inside.
    const POINT topLeft{r.left, r.top}, bottomRight{r.right - 1, r.bottom - 1};
    if (!PtInRect(&box, topLeft) || !PtInRect(&box, bottomRight)) break;
    if (PtInRect(&r, pt)) return sibling;
  }
  return hwnd;
}

// Goes from a panel down to the control under pt, which is in screen coordinates; null or a window
// of another class is returned as it is.
HWND SDKHelpC::PanelChildAt(HWND hwnd, POINT pt) const {
  if (!hwnd) return nullptr;
  if (!IsClass(hwnd, kPanelClass)) return hwnd;
  POINT client = pt;
  ScreenToClient(hwnd, &client);
  HWND child = ChildWindowFromPoint(hwnd, client);
  return GroupBoxChildAt(child ? child : hwnd, pt);
}

// Climbs from an inner window, such as the edit field of a combo box, to the nearest ancestor
// marked 1. Stops at a panel or below a parent with a dialog frame and then returns the starting
// window.
HWND SDKHelpC::FindKitControl(HWND hwnd) const {
  for (HWND current = hwnd; current;) {
    if (IsClass(current, kPanelClass)) break;
    if (ClassMark(current) == 1) return current;
    HWND parent = GetParent(current);
    if (!parent || (static_cast<DWORD>(GetWindowLong(parent, GWL_STYLE)) & WS_DLGFRAME) == WS_DLGFRAME) break;
    current = parent;
  }
  return hwnd;
}

// Moves hwnd from a label without help context to the next sibling that is no such label, so help
// on a caption means the field after it. If the siblings run out first, hwnd stays. -1 means no
// control.
int32_t SDKHelpC::ControlId(HWND& hwnd) const {
  if (!hwnd) return -1;
  if (IsClass(hwnd, kPanelClass)) return -1;
  HWND current = hwnd;
  while (IsLabel(current) && GetWindowContextHelpId(current) == 0) {
    HWND next = GetWindow(current, GW_HWNDNEXT);
    if (!next) break;
    current = next;
  }
  if (current != hwnd && !(IsLabel(current) && GetWindowContextHelpId(current) == 0)) hwnd = current;
  return GetDlgCtrlID(hwnd);
}

// A control marked 1 gives its tag's id; without one, or for other windows, the window's own help
// context id is used. 0 means no context, and hwnd may move as in ControlId.
uint32_t SDKHelpC::ContextOf(HWND& hwnd, char* pszName, size_t iSize) const {
  if (pszName && iSize) pszName[0] = '\0';
  if (!hwnd || ControlId(hwnd) == -1) return 0;
  uint32_t context = 0;
  if (ClassMark(hwnd) == 1) {
    auto* control = reinterpret_cast<SDKCustCtrlC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (control && control->m_pTag) {
      context = control->m_pTag->GetTagID16();
      if (pszName && iSize) SDKCopyText(pszName, control->m_pTag->GetName(), iSize);
    }
  }
  if (context == 0) context = GetWindowContextHelpId(hwnd);
  return context;
}

// ---- Help requests ----

LRESULT SDKHelpC::OnHelpMessage(HWND hwndDialog, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Returns 0 for a request left alone and 1 for one dealt with, including one that is cancelled
  // or has no context in developer mode.
  if (!m_bEnabled || (uMsg != WM_HELP && uMsg != WM_CONTEXTMENU)) return 0;
  auto* params = reinterpret_cast<SDKDlgParamsC*>(GetWindowLongPtr(hwndDialog, GWLP_USERDATA));
  if (!params) return 0;
  // Valid for WM_CONTEXTMENU; WM_HELP passes a HELPINFO address in lParam, and pt is taken from
  // there below.
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  HWND control = PanelChildAt(reinterpret_cast<HWND>(wParam), pt);
  if (!control || control == hwndDialog) {
    if (uMsg == WM_HELP) {
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      if (!info) return 0;
      control = reinterpret_cast<HWND>(info->hItemHandle);
      pt = info->MousePos;
    } else {
      POINT client = pt;
      ScreenToClient(hwndDialog, &client);
      // Finds disabled controls too, whose clicks Windows sends to the dialog.
      control = ChildWindowFromPoint(hwndDialog, client);
    }
    control = GroupBoxChildAt(FindKitControl(control), pt);
  }
  char name[256] = "";
  HWND target = control;
  // Works on a copy; ContextOf makes the same move on control itself, so id and context belong to
  // one window.
  const int32_t id = ControlId(target);
  const uint32_t context = ContextOf(control, name, sizeof(name));
  if (!control || id == -1) return 0;

  const int32_t devMode = DevMode();
  if (devMode && context == 0) {
    MessageBeep(0xFFFFFFFFu);
    return 1;
  }
  if (context == 0) return 0;
  // WinHelp expects pairs of control id and context id, closed by a pair of zeros.
  const DWORD pairs[4] = {static_cast<DWORD>(id), context, 0, 0};
  UINT command = uMsg == WM_CONTEXTMENU ? HELP_CONTEXTMENU : HELP_WM_HELP;
  if (devMode) {
    char text[1024];
    std::snprintf(text, sizeof(text), "%s\n%s\nhwnd     : 0x%08x\n\nControlID: %d\n\nContextID: 0x%x (%d)\n\n",
                  GetHelpPath() ? GetHelpPath() : "Simulating help file", name,
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(control)), id, context,
                  static_cast<int32_t>(context));
    UINT buttons = MB_OKCANCEL;
    if (devMode & 2) {
      std::strncat(text, "Yes = help style = WM_CONTEXTMENU\nNo = help style = WM_HELP\nCancel = don't show help",
                   sizeof(text) - std::strlen(text) - 1);
      buttons = MB_YESNOCANCEL;
    } else if (devMode & 0x10) {
      command = HELP_CONTEXTMENU;
    } else if (devMode & 0x20) {
      command = HELP_WM_HELP;
    }
    // Without bits 1 and 2 the command is used without asking. In the box OK keeps it, Yes and No
    // replace it, and Cancel ends the request as handled.
    if (devMode & 3) {
      const int answer = MessageBox(nullptr, text, "SDKHelp", buttons | MB_ICONINFORMATION);
      if (answer == IDYES)
        command = HELP_CONTEXTMENU;
      else if (answer == IDNO)
        command = HELP_WM_HELP;
      else if (answer != IDOK)
        return 1;
    }
  } else {
    // Replaces the choice made from uMsg, so a right click also shows the topic directly rather
    // than a menu first.
    command = HELP_WM_HELP;
  }
  Show(params, hwndDialog, control, command, pairs);
  return 1;
}

// Passes a .hlp file and the pairs to WinHelp. For HTML help it works out a topic name from the
// panel or the current page and hands it to the driver, unless help is per control.
void SDKHelpC::Show(SDKDlgParamsC* pParams, HWND hwndDialog, HWND hwndControl, UINT uCommand, const DWORD* pPairs) {
  if (m_strPath.empty()) return;
  if (!(m_dwFlags & SDK_HELP_HTML)) {
    WinHelp(hwndControl, m_strPath.c_str(), uCommand, reinterpret_cast<ULONG_PTR>(pPairs));
    return;
  }
  if (!pParams || !pParams->m_hwndSheet || !pParams->m_pDriver) return;
  HWND tab = reinterpret_cast<HWND>(SendMessage(pParams->m_hwndSheet, PSM_GETTABCONTROL, 0, 0));
  const int32_t page = tab ? static_cast<int32_t>(SendMessage(tab, TCM_GETCURSEL, 0, 0)) : -1;
  std::string topic;
  HWND parent = hwndControl ? GetParent(hwndControl) : nullptr;
  if (parent && IsClass(parent, kPanelClass)) {
    if (const char* name = reinterpret_cast<const char*>(GetWindowLongPtr(parent, SDK_PANEL_NAME))) topic = name;
  } else if (pParams->m_pSheetRun) {
    topic = pParams->m_pSheetRun->TemplateName(page);
  }
  if (!(m_dwFlags & SDK_HELP_PER_CONTROL)) pParams->m_pDriver->ShowContextHelp(hwndDialog, topic.c_str());
}

// Prefers the help program in the Windows folder and falls back to the HTML Help library if that
// file is absent. Returns 1 if the library call gives a window, else 0, also after starting the
// program.
int32_t SDKHelpC::ShowHtmlHelp(HWND hwndOwner, const char* pszAddress, UINT uCommand, uintptr_t dwData) {
  std::string program = WindowsFolder();
  while (!program.empty() && program.back() == '\\') program.pop_back();
  program += kHelpProgram;
  if (GetFileAttributes(program.c_str()) != INVALID_FILE_ATTRIBUTES) {
    // The address is one argument: a blank in the help file's path cannot split it.
    std::string line = QuoteArgument(program) + " " + QuoteArgument(std::string("mk:@MSITStore:") + (pszAddress ? pszAddress : ""));
    STARTUPINFO startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (CreateProcess(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
    return 0;
  }
  if (!m_hHtmlHelp) m_hHtmlHelp = LoadLibrary("hhctrl.ocx");
  if (!m_hHtmlHelp) return 0;
  auto htmlHelp = reinterpret_cast<HtmlHelpProc>(GetProcAddress(m_hHtmlHelp, MAKEINTRESOURCE(kHtmlHelpOrdinal)));
  if (!htmlHelp) return 0;
  return htmlHelp(hwndOwner, pszAddress, uCommand, dwData) ? 1 : 0;
}
