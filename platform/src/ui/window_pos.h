// Private: hit testing of the window tree.
#pragma once

#include "window_impl.h"

namespace km::platform::ui {

struct Hit {
  HWND hwnd;
  int code;
  bool parentTakes = true;  // a disabled child hands the input to its parent
};

// The window under a screen point among the children of `parent` (top-level windows for the
// desktop), descending into children; windows answering HTTRANSPARENT are passed over when
// `askWindows` lets WM_NCHITTEST be sent.
Hit HitTest(HWND parent, POINT pt, bool askWindows);

}  // namespace km::platform::ui
