// The shell's ShellExecute, headless: nothing is opened and no shell or program is started. Every
// request is entered in a journal that tests and hosts read, with the answer the shell would
// give: a value above 32 when the target exists (a file or folder under the root, or an address
// such as "https://..." or "mailto:..."), SE_ERR_FNF when it does not or is empty, SE_ERR_PNF for
// a path the root refuses, and SE_ERR_NOASSOC for a verb other than open, explore, edit, print
// or the default (null or empty).
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

namespace km::platform {

struct ShellRequest {
  HWND owner = nullptr;
  std::string verb;  // "" for the default verb
  std::string file;
  std::string parameters;
  std::string directory;
  INT show = 0;
  INT_PTR answer = 0;
};

// The requests so far (the most recent 1000), oldest first.
std::vector<ShellRequest> ShellJournal();
void ClearShellJournal();

}  // namespace km::platform

HINSTANCE ShellExecute(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                       INT nShowCmd);
