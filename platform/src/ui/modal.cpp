// Modal loop scripts and stalls.
#include "platform/ui/modal.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"

namespace km::platform::ui {
namespace {

// Feeds scripted input to modal loops and reports when a loop has nothing left to run.
// Constructing a ModalScript makes it its thread's current script, and the builder methods append
// steps to it. A call to ModalIdle runs one step and returns true. With no script, or none of its
// steps left, it counts a stall, calls the handler and returns false. The current script is per
// thread, while the stall count and handler are shared by all threads.
thread_local ModalScript* t_script = nullptr;
std::atomic<size_t> g_stalls{0};

std::mutex& HandlerLock() {
  static std::mutex m;
  return m;
}

ModalStallHandler& Handler() {
  static ModalStallHandler* h = new ModalStallHandler;
  return *h;
}

}  // namespace

// Scripts nest through m_previous, so destroy them in reverse order on the thread that built them.
ModalScript::ModalScript() : m_previous(t_script) { t_script = this; }
ModalScript::~ModalScript() { t_script = m_previous; }

ModalScript& ModalScript::Then(ModalStep step) {
  m_steps.push_back(std::move(step));
  return *this;
}

ModalScript& ModalScript::Key(int vk) {
  return Then([vk](HWND) { InjectKeyPress(vk); });
}

ModalScript& ModalScript::Type(const std::string& text) {
  return Then([text](HWND) { InjectText(text); });
}

ModalScript& ModalScript::Click(int id) {
  return Then([id](HWND dlg) {
    HWND c = GetDlgItem(dlg, id);
    RECT r;
    if (c && GetWindowRect(c, &r)) InjectClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  });
}

ModalScript& ModalScript::Command(int id) {
  return Then([id](HWND dlg) { PostMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); });
}

ModalScript& ModalScript::Wait(DWORD ms) {
  return Then([ms](HWND dlg) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      MSG m;
      if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (!IsDialogMessage(dlg, &m)) {
          TranslateMessage(&m);
          DispatchMessage(&m);
        }
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  });
}

bool ModalScript::RunNext(HWND modalWindow) {
  if (m_steps.empty()) return false;
  // The step leaves the queue before it runs, so a step that enters another modal loop gets the
  // following step there, not itself again.
  ModalStep step = std::move(m_steps.front());
  m_steps.pop_front();
  step(modalWindow);
  return true;
}

void SetModalStallHandler(ModalStallHandler handler) {
  std::lock_guard<std::mutex> g(HandlerLock());
  Handler() = std::move(handler);
}

size_t ModalStallCount() { return g_stalls.load(); }

bool ModalIdle(HWND modalWindow) {
  if (t_script && t_script->RunNext(modalWindow)) return true;
  ++g_stalls;
  ModalStallHandler h;
  {
    std::lock_guard<std::mutex> g(HandlerLock());
    // Called from a copy, outside the lock, so the handler may itself call SetModalStallHandler.
    h = Handler();
  }
  if (h) h(modalWindow);
  return false;
}

}  // namespace km::platform::ui
