// Dialog windows announced to the runtime.
#include <mutex>

#include "runtime/vn1.h"

namespace km::runtime {
namespace {

// Keeps a mutex-guarded set of window handles, so announcing a window twice stores it once and
// forgetting an unknown one does nothing.
struct Dialogs {
  std::mutex lock;
  std::set<HWND> windows;
};

Dialogs& DialogsData() {
  static Dialogs* d = new Dialogs;
  return *d;
}

}  // namespace

int32_t RegisterDialogWindow(HWND window) {
  if (!window) return kErrParam;
  auto& s = DialogsData();
  std::lock_guard<std::mutex> g(s.lock);
  s.windows.insert(window);
  return 0;
}

// Returns a copy made under the lock, so callers iterate without holding it and see later changes
// only by asking again.
std::set<HWND> RegisteredDialogWindows() {
  auto& s = DialogsData();
  std::lock_guard<std::mutex> g(s.lock);
  return s.windows;
}

void ForgetDialogWindow(HWND window) {
  auto& s = DialogsData();
  std::lock_guard<std::mutex> g(s.lock);
  s.windows.erase(window);
}

}  // namespace km::runtime
