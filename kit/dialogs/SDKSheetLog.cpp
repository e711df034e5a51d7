// The window-structure log of property sheets: every layout pass writes the sheet's windows,
// with their classes, texts and rectangles, as XML into the file setscan.ini names.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKIniFile.h"
#include "kit/dialogs/SDKPropertySheet.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/version.h"

namespace {

// Records the geometry of a property sheet's windows as XML text in a file. OpenLog takes the path
// from the settings and creates the file; after that a LogWindows call appends one block for the
// sheet, with LogTree descending through the children, LogWindow measuring and WriteLog
// formatting. They share m_hLog, in which INVALID_HANDLE_VALUE means that logging is off, so
// nothing is written until OpenLog has succeeded.
constexpr char kHead[] = "<?xml version=\"1.0\"?>\n\t<windowlist>\n";
constexpr char kEntry[] =
    "\t\t\t<window>\n\t\t\t\t<handle>%08x</handle>\n\t\t\t\t<title><![CDATA[%s]]></title>\n\t\t\t\t<class><!"
    "[CDATA[%s]]></class>\n\t\t\t\t<level>%d</level>\n\t\t\t\t<left>%d</left>\n\t\t\t\t<top>%d</top>\n\t\t\t\t<"
    "right>%d</right>\n\t\t\t\t<bottom>%d</bottom>\n\t\t\t</window>\n";

uint32_t HandleValue(HWND hwnd) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)); }

}  // namespace

void CSheetLayout::WriteLog(const char* pszFormat, ...) {
  if (m_hLog == INVALID_HANDLE_VALUE) return;
  char text[1024];
  va_list args;
  va_start(args, pszFormat);
  const int n = std::vsnprintf(text, sizeof(text), pszFormat, args);
  va_end(args);
  if (n <= 0) return;
  DWORD written = 0;
  // vsnprintf returns the length the full text needs, which can exceed the buffer. The clamp keeps
  // the write to the 1023 characters really there, without the terminating zero.
  WriteFile(m_hLog, text, static_cast<DWORD>(std::min<size_t>(static_cast<size_t>(n), sizeof(text) - 1)), &written,
            nullptr);
}

void CSheetLayout::OpenLog(SDKDriverBaseC* pDriver) {
  m_pDriver = pDriver;
  OSVERSIONINFO version{};
  version.dwOSVersionInfoSize = sizeof(version);
  // Version 4.10 gives 410 and counts as old; 5.0 gives 500 and does not. This runs before the
  // path is checked, so the flag is set without a log too.
  if (GetVersionEx(&version)) m_bOldSystem = version.dwMajorVersion * 100 + version.dwMinorVersion < 500;
  char path[256] = "";
  SDKIniGetString("Scanner", "PropertysheetLog", "", path, sizeof(path));
  if (!path[0]) return;
  if (m_hLog != INVALID_HANDLE_VALUE) {
    CloseHandle(m_hLog);
    m_hLog = INVALID_HANDLE_VALUE;
  }
  // CREATE_ALWAYS empties an existing file. A failed open yields INVALID_HANDLE_VALUE, which turns
  // the writes that follow into no-ops.
  m_hLog = CreateFile(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  WriteLog("%s", kHead);
}

void CSheetLayout::LogWindows() {
  if (m_hLog == INVALID_HANDLE_VALUE || !m_hwndSheet) return;
  WriteLog("\t\t<windows>\n");
  LogWindow(m_hwndSheet, 0);
  // The sheet and its direct children come first as a flat list at level 0; LogTree then lists
  // them again with their real depth.
  for (HWND c = GetWindow(m_hwndSheet, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) LogWindow(c, 0);
  LogTree(m_hwndSheet, 0);
  WriteLog("\t\t</windows>\n");
}

void CSheetLayout::LogTree(HWND hwnd, int32_t iLevel) {
  LogWindow(hwnd, iLevel);
  for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) LogTree(c, iLevel + 1);
}

void CSheetLayout::LogWindow(HWND hwnd, int32_t iLevel) {
  char title[129] = "", cls[129] = "";
  GetWindowText(hwnd, title, sizeof(title));
  GetClassName(hwnd, cls, sizeof(cls));
  RECT r{};
  GetWindowRect(hwnd, &r);
  WriteLog(kEntry, HandleValue(hwnd), title, cls, iLevel, r.left, r.top, r.right, r.bottom);
  if (lstrcmpi(cls, "SysTabControl32") != 0) return;
  RECT adjusted{};
  GetWindowRect(m_hwndSheet, &adjusted);
  // With TRUE the tab control turns a display area into the window rectangle that would surround
  // it, here starting from the sheet's own rectangle.
  SendMessage(hwnd, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&adjusted));
  WriteLog(kEntry, HandleValue(hwnd), "AdjustRect - TRUE", cls, 3, adjusted.left, adjusted.top, adjusted.right,
           adjusted.bottom);
  const int count = static_cast<int>(SendMessage(hwnd, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char text[129] = "";
    TCITEM item{TCIF_TEXT, 0, 0, text, sizeof(text), 0, 0};
    SendMessage(hwnd, TCM_GETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    RECT tabRect{};
    SendMessage(hwnd, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tabRect));
    // Tab rectangles are relative to the tab control. With adjusted at (100, 50), a tab at (2, 2,
    // 60, 20) is logged as (102, 52, 160, 70).
    OffsetRect(&tabRect, adjusted.left, adjusted.top);
    WriteLog(kEntry, HandleValue(hwnd), text, cls, 3, tabRect.left, tabRect.top, tabRect.right, tabRect.bottom);
  }
}
