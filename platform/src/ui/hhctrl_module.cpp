// The HTML Help module "hhctrl.ocx": HtmlHelpA (ordinal 14). No help viewer runs here: a request
// for a help file that exists is recorded as one line of "<temp>\hhctrl.log", "<command> <data>
// <address>", and answered with the owner window (the desktop without one); a request naming a
// file that does not exist is refused (null).
#include "hhctrl_module.h"

#include <string>

#include "help_impl.h"
#include "platform/files.h"
#include "platform/ui/help.h"
#include "platform/ui/window.h"

namespace {

HWND HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  if (!pszFile) return nullptr;
  std::string file = pszFile;
  const size_t topic = file.find("::");
  if (topic != std::string::npos) file.resize(topic);
  if (GetFileAttributes(file.c_str()) == INVALID_FILE_ATTRIBUTES) return nullptr;
  if (!km::platform::ui::RecordHelpRequest("hhctrl.log", uCommand, dwData, pszFile)) return nullptr;
  return hwndCaller ? hwndCaller : GetDesktopWindow();
}

}  // namespace

namespace km::platform::ui {

const ModuleExports* HtmlHelpExports() {
  static const ExportEntry entries[] = {Export("HtmlHelpA", 14, &HtmlHelpA)};
  static const ModuleExports table{entries, sizeof(entries) / sizeof(entries[0]), nullptr, nullptr};
  return &table;
}

}  // namespace km::platform::ui
