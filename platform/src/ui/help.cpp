// Help in windows: context help ids, WM_HELP from F1 and from the caption's help button, and the
// WinHelp viewer's record of requests.
#include "platform/ui/help.h"

#include <cstdio>
#include <sstream>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "../threads_internal.h"
#include "help_impl.h"
#include "window_impl.h"

namespace km::platform::ui {
namespace {

thread_local bool t_contextHelpMode = false;

std::string HelpLogPath(const char* pszLogName) {
  char temp[MAX_PATH] = "";
  GetTempPath(sizeof(temp), temp);
  return std::string(temp) + pszLogName;
}

}  // namespace

LRESULT SendHelpFor(HWND hwnd) {
  if (!IsWindow(hwnd)) return 0;
  HELPINFO info{};
  info.cbSize = sizeof(info);
  info.iContextType = HELPINFO_WINDOW;
  info.iCtrlId = GetDlgCtrlID(hwnd);
  info.hItemHandle = reinterpret_cast<HANDLE>(hwnd);
  info.dwContextId = GetWindowContextHelpId(hwnd);
  GetCursorPos(&info.MousePos);
  return Send(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

bool InContextHelpMode() { return t_contextHelpMode; }

void EnterContextHelpMode() { t_contextHelpMode = true; }

// A left button press while the thread waits for the help button's click: WM_HELP to the
// window pressed instead of the press. True when the press was taken.
bool TakeContextHelpClick(const MSG& m) {
  if (!t_contextHelpMode || (m.message != WM_LBUTTONDOWN && m.message != WM_NCLBUTTONDOWN)) return false;
  t_contextHelpMode = false;
  HELPINFO info{};
  info.cbSize = sizeof(info);
  info.iContextType = HELPINFO_WINDOW;
  info.iCtrlId = GetDlgCtrlID(m.hwnd);
  info.hItemHandle = reinterpret_cast<HANDLE>(m.hwnd);
  info.dwContextId = GetWindowContextHelpId(m.hwnd);
  info.MousePos = m.pt;
  Send(m.hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  return true;
}

// Appends one request to a log of the temporary folder; false when it cannot be written.
bool RecordHelpRequest(const char* pszLogName, UINT command, unsigned long long data, const char* pszFile) {
  const std::string log = HelpLogPath(pszLogName);
  std::string bytes;
  km::platform::ReadWholeFile(log, bytes);
  char line[64];
  std::snprintf(line, sizeof(line), "%u %llu ", command, data);
  bytes += line + std::string(pszFile ? pszFile : "") + "\r\n";
  return km::platform::WriteFileAtomically(log, bytes);
}

std::vector<HelpRequest> RecordedHelpRequests(const char* pszLogName) {
  std::vector<HelpRequest> requests;
  std::string bytes;
  if (!km::platform::ReadWholeFile(HelpLogPath(pszLogName), bytes)) return requests;
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    HelpRequest r;
    int used = 0;
    if (std::sscanf(line.c_str(), "%u %llu %n", &r.command, &r.data, &used) < 2) continue;
    r.file = line.substr(static_cast<size_t>(used));
    requests.push_back(r);
  }
  return requests;
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

BOOL SetWindowContextHelpId(HWND hWnd, DWORD dwContextHelpId) {
  Guard g(Manager().lock);
  auto w = FindOrFail(hWnd);
  if (!w) return FALSE;
  w->helpId = dwContextHelpId;
  return TRUE;
}

DWORD GetWindowContextHelpId(HWND hWnd) {
  Guard g(Manager().lock);
  auto w = Find(hWnd);
  return w ? w->helpId : 0;
}

BOOL WinHelp(HWND, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
  if (uCommand != HELP_QUIT && (!lpszHelp || GetFileAttributes(lpszHelp) == INVALID_FILE_ATTRIBUTES)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  unsigned long long data = dwData;
  if ((uCommand == HELP_WM_HELP || uCommand == HELP_CONTEXTMENU) && dwData) {
    // The first {control id, context id} pair's context.
    data = reinterpret_cast<const DWORD*>(dwData)[1];
  }
  return RecordHelpRequest("winhelp.log", uCommand, data, lpszHelp) ? TRUE : FALSE;
}

void km::platform::internal::LeaveThreadContextHelpMode() { km::platform::ui::t_contextHelpMode = false; }
