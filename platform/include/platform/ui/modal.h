// Scripts for modal loops. A modal loop (DialogBox, and the message box of the modules layer)
// handles its messages; when it has nothing left to handle it runs the next step of the
// calling thread's script, one step per idle turn. With no step left the loop is stalled: the
// stall handler is told, and the loop ends its dialog with -1. So a test drives a modal dialog
// step by step, and a dialog nobody answers ends instead of waiting forever.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

#include "platform/types.h"

namespace km::platform::ui {

using ModalStep = std::function<void(HWND modalWindow)>;

// The calling thread's script while the object lives (scripts do not nest).
class ModalScript {
 public:
  ModalScript();
  ~ModalScript();
  ModalScript(const ModalScript&) = delete;
  ModalScript& operator=(const ModalScript&) = delete;

  ModalScript& Then(ModalStep step);
  // Common steps: keys to the focus, text typed, a click on a control by id, a command sent
  // to the dialog, and a pause in which messages (timers) keep being handled.
  ModalScript& Key(int vk);
  ModalScript& Type(const std::string& text);
  ModalScript& Click(int controlId);
  ModalScript& Command(int id);
  ModalScript& Wait(DWORD milliseconds);

  size_t Remaining() const { return m_steps.size(); }
  // Runs the next step; false when none is left.
  bool RunNext(HWND modalWindow);

 private:
  std::deque<ModalStep> m_steps;
  ModalScript* m_previous;
};

// Called when a modal loop stalls (tests turn it into a failure). Process-wide.
using ModalStallHandler = std::function<void(HWND modalWindow)>;
void SetModalStallHandler(ModalStallHandler handler);
// Number of stalls since the process started.
size_t ModalStallCount();

// For modal loops: one idle turn. True when a script step ran; false after a stall (the
// handler has been told).
bool ModalIdle(HWND modalWindow);

}  // namespace km::platform::ui
