// The open-file dialog: a modal dialog made from a template of its own, with the folder it looks
// in, a "File name" box and the selected filter's description.
#include <cstring>
#include <string>
#include <vector>

#include "../threads_internal.h"
#include "commdlg_impl.h"
#include "dialog_template.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

namespace {

using km::platform::ui::DialogItem;
using km::platform::ui::DialogTemplate;

// Asks the user for one or more file names and writes them to the caller's OPENFILENAME.
// GetOpenFileName settles the folder and runs the modal dialog on an OpenState from its own stack;
// on OK, Accept splits and checks the typed text and stores the names, and the dialog closes only
// if it succeeds. WriteResult then lays the names out in the caller's buffer. This variable holds
// the error code per thread, and the other common dialogs set it through SetCommDlgError, so
// CommDlgExtendedError speaks for whichever dialog the thread called last.
thread_local DWORD t_lastError = 0;

struct OpenState {
  OPENFILENAME* ofn;
  std::string folder;
  // Filled by Accept, so it holds at least one name once the dialog has ended with IDOK.
  std::vector<std::string> names;  // the accepted names, relative to folder or full paths
};

DialogItem Item(const char* cls, DWORD id, DWORD style, const char* text, short x, short y, short cx, short cy) {
  DialogItem it;
  it.cls = cls;
  it.id = id;
  it.style = WS_CHILD | WS_VISIBLE | style;
  it.text = text;
  it.x = x;
  it.y = y;
  it.cx = cx;
  it.cy = cy;
  return it;
}

DialogTemplate OpenTemplate(const OPENFILENAME& ofn) {
  DialogTemplate t;
  t.extended = true;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK;
  t.exStyle = WS_EX_DLGMODALFRAME;
  t.caption = ofn.lpstrTitle ? ofn.lpstrTitle : "Open";
  t.pointSize = 8;
  t.face = "MS Sans Serif";
  t.cx = 240;
  t.cy = 90;
  t.items.push_back(Item("STATIC", 0xFFFF, SS_LEFTNOWORDWRAP, "Look in:", 7, 8, 56, 8));
  t.items.push_back(Item("STATIC", IDC_OFN_FOLDER, SS_LEFTNOWORDWRAP, "", 66, 7, 167, 10));
  t.items.push_back(Item("STATIC", 0xFFFF, SS_LEFTNOWORDWRAP, "File &name:", 7, 27, 56, 8));
  t.items.push_back(Item("EDIT", IDC_OFN_FILENAME, ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, "",
                         66, 25, 167, 12));
  t.items.push_back(Item("STATIC", 0xFFFF, SS_LEFTNOWORDWRAP, "Files of type:", 7, 45, 56, 8));
  t.items.push_back(Item("STATIC", IDC_OFN_FILTER, SS_LEFTNOWORDWRAP, "", 66, 45, 167, 8));
  t.items.push_back(Item("BUTTON", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, "&Open", 126, 69, 50, 14));
  t.items.push_back(Item("BUTTON", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, "Cancel", 183, 69, 50, 14));
  return t;
}

// The description of filter n (1-based) of a filter list; the first when n is out of range.
std::string FilterDescription(LPCSTR filter, DWORD n) {
  std::vector<std::string> descriptions;
  // The list is pairs of description and pattern, closed by an empty string. With
  // "Text\0*.txt\0All\0*.*\0" n = 2 gives "All", while 0 or 3 gives "Text". A null list gives an
  // empty description.
  for (const char* p = filter; p && *p;) {
    descriptions.emplace_back(p);
    p += std::strlen(p) + 1;
    // A description without a pattern ends the list; stepping on would read past the closing null.
    if (!*p) break;
    p += std::strlen(p) + 1;
  }
  if (descriptions.empty()) return "";
  return n >= 1 && n <= descriptions.size() ? descriptions[n - 1] : descriptions.front();
}

// The names typed: each one in double quotes, or the whole text as one name.
std::vector<std::string> SplitNames(const std::string& text) {
  std::vector<std::string> names;
  // Without quotes the spaces inside a name are kept and those around it cut: "  my file.txt "
  // becomes "my file.txt". Blank text gives no names.
  if (text.find('"') == std::string::npos) {
    const size_t first = text.find_first_not_of(' ');
    if (first != std::string::npos) names.push_back(text.substr(first, text.find_last_not_of(' ') - first + 1));
    return names;
  }
  // Once there is a quote, text outside quotes is ignored: "a.txt" "b c.txt" in quotes gives two
  // names. An empty pair is skipped, and a quote left open ends the search without adding a name.
  for (size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at)) {
    const size_t end = text.find('"', at + 1);
    if (end == std::string::npos) break;
    if (end > at + 1) names.push_back(text.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return names;
}

bool HasFolder(const std::string& name) {
  // A drive prefix counts as a folder too, so "C:a.txt" is not joined to the folder shown.
  return name.find('\\') != std::string::npos || name.find('/') != std::string::npos ||
         (name.size() >= 2 && name[1] == ':');
}

std::string FullPath(const std::string& folder, const std::string& name) {
  if (HasFolder(name)) return name;
  // Adds a backslash only where one is missing: "C:\" and "a.txt" give "C:\a.txt", and "C:\dir"
  // gives "C:\dir\a.txt".
  return folder.empty() || folder.back() == '\\' ? folder + name : folder + '\\' + name;
}

void Refuse(HWND dlg, const OPENFILENAME& ofn, const std::string& text) {
  MessageBox(dlg, text.c_str(), ofn.lpstrTitle ? ofn.lpstrTitle : "Open", MB_OK | MB_ICONEXCLAMATION);
  // Puts the user back in the name box once the message is closed, as the dialog stays open.
  SetFocus(GetDlgItem(dlg, IDC_OFN_FILENAME));
}

// True when the names typed can be taken; else the user was told why.
bool Accept(HWND dlg, OpenState& s) {
  char typed[4096] = "";
  GetDlgItemText(dlg, IDC_OFN_FILENAME, typed, sizeof typed);
  std::vector<std::string> names = SplitNames(typed);
  // An empty box keeps the dialog open without a message.
  if (names.empty()) return false;
  const bool multi = (s.ofn->Flags & OFN_ALLOWMULTISELECT) != 0;
  if (names.size() > 1 && !multi) {
    Refuse(dlg, *s.ofn, std::string(typed) + "\nThe file name is not valid.");
    return false;
  }
  for (const std::string& name : names) {
    // With several names the result holds the folder once, in front of them, so a name with a
    // folder of its own has no place in it.
    if (names.size() > 1 && HasFolder(name)) {
      Refuse(dlg, *s.ofn, name + "\nSeveral files must be chosen from the folder shown.");
      return false;
    }
    const DWORD attributes = GetFileAttributes(FullPath(s.folder, name).c_str());
    // A directory does not count as an existing file. Without OFN_FILEMUSTEXIST the outcome is not
    // used and new names pass.
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!exists && (s.ofn->Flags & OFN_FILEMUSTEXIST)) {
      Refuse(dlg, *s.ofn, name + "\nFile not found.\nCheck the file name and try again.");
      return false;
    }
  }
  // Stored only after all names have passed, so a refused attempt leaves the state untouched.
  s.names = std::move(names);
  return true;
}

INT_PTR OpenProc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
  auto* s = reinterpret_cast<OpenState*>(GetWindowLongPtr(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      s = reinterpret_cast<OpenState*>(l);
      SetWindowLongPtr(dlg, DWLP_USER, l);
      SetDlgItemText(dlg, IDC_OFN_FOLDER, s->folder.c_str());
      SetDlgItemText(dlg, IDC_OFN_FILTER, FilterDescription(s->ofn->lpstrFilter, s->ofn->nFilterIndex).c_str());
      // lpstrFile serves both ways: its text on entry is the suggested name, and the result later
      // replaces it.
      if (s->ofn->lpstrFile && s->ofn->nMaxFile) SetDlgItemText(dlg, IDC_OFN_FILENAME, s->ofn->lpstrFile);
      return TRUE;
    case WM_COMMAND:
      if (!s) return FALSE;
      if (LOWORD(w) == IDOK) {
        // When Accept refuses, the message still counts as handled and the dialog stays open for
        // another try.
        if (Accept(dlg, *s)) EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(w) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// Writes the result into the caller's buffer; false when it does not fit.
bool WriteResult(OPENFILENAME& ofn, const OpenState& s) {
  std::string result;
  if (s.names.size() == 1) {
    // For "C:\dir\a.txt" the name starts at 7 and the extension at 9. Without a dot the extension
    // offset is the length of the path, where its terminator stands.
    result = FullPath(s.folder, s.names.front());
    const size_t slash = result.find_last_of('\\');
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = result.find('.', name);
    ofn.nFileOffset = static_cast<WORD>(name);
    ofn.nFileExtension = static_cast<WORD>(dot == std::string::npos ? result.size() : dot + 1);
    result.push_back('\0');
  } else {
    result = s.folder;
    // A root such as "C:\" is 3 characters long and keeps its backslash; a longer folder loses it,
    // so "C:\dir\" becomes "C:\dir".
    if (result.size() > 3 && result.back() == '\\') result.pop_back();
    result.push_back('\0');
    // Taken after the folder's terminator is added, so it points at the first name: "C:\dir" and
    // its null make 7.
    ofn.nFileOffset = static_cast<WORD>(result.size());
    ofn.nFileExtension = 0;
    for (const std::string& name : s.names) {
      result += name;
      result.push_back('\0');
    }
  }
  // The extra null closes the list. It counts against nMaxFile: "C:\dir" with "a.txt" and "b.txt"
  // needs 7 + 6 + 6 + 1 = 20 bytes.
  result.push_back('\0');
  if (!ofn.lpstrFile || result.size() > ofn.nMaxFile) return false;
  // Copied by size because the result has nulls inside it, where a string copy would stop.
  std::memcpy(ofn.lpstrFile, result.data(), result.size());
  if (ofn.lpstrFileTitle && ofn.nMaxFileTitle && s.names.size() == 1) {
    const std::string title = result.substr(ofn.nFileOffset, std::strlen(result.c_str() + ofn.nFileOffset));
    std::strncpy(ofn.lpstrFileTitle, title.c_str(), ofn.nMaxFileTitle - 1);
    // strncpy writes no terminator when it cuts the title short, so the last byte is set here; the
    // test for a non-zero nMaxFileTitle keeps this index valid.
    ofn.lpstrFileTitle[ofn.nMaxFileTitle - 1] = '\0';
  }
  return true;
}

}  // namespace

BOOL GetOpenFileName(LPOPENFILENAME lpofn) {
  t_lastError = 0;
  if (!lpofn || lpofn->lStructSize != sizeof(OPENFILENAME)) {
    t_lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  OpenState s{lpofn, {}, {}};
  // A missing or empty initial folder means the current directory, read once before the dialog
  // opens.
  if (lpofn->lpstrInitialDir && *lpofn->lpstrInitialDir) {
    s.folder = lpofn->lpstrInitialDir;
  } else {
    char current[MAX_PATH + 1] = "";
    GetCurrentDirectory(sizeof current, current);
    s.folder = current;
  }
  const DialogTemplate t = OpenTemplate(*lpofn);
  const INT_PTR end = km::platform::ui::DialogBoxFromTemplate(nullptr, t, lpofn->hwndOwner, OpenProc,
                                                              reinterpret_cast<LPARAM>(&s));
  if (end == -1) {
    t_lastError = CDERR_INITIALIZATION;
    return FALSE;
  }
  // A cancel returns FALSE with the error still 0, unlike the failures around it.
  if (end != IDOK) return FALSE;
  if (!WriteResult(*lpofn, s)) {
    t_lastError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  return TRUE;
}

// Reading does not clear the code; it stays until the thread's next dialog call or
// ForgetThreadCommDlgError resets it.
DWORD CommDlgExtendedError() { return t_lastError; }

void km::platform::ui::SetCommDlgError(DWORD error) { t_lastError = error; }

void km::platform::internal::ForgetThreadCommDlgError() { t_lastError = 0; }
