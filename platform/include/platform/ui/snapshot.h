// Snapshots: a window and everything inside it painted now and kept as a bitmap, written to
// or read from PNG files (8-bit RGB), so that a person can look at a dialog and a test can
// compare pixels.
#pragma once

#include <string>

#include "platform/ui/handles.h"

namespace km::platform::ui {

// Repaints the window's top-level tree (frames, backgrounds, contents, children bottom to top)
// and returns the window's part as a new 32-bit bitmap, which the caller deletes. Null for an
// unknown window.
HBITMAP RenderWindow(HWND hwnd);

// Writes a bitmap as PNG through a temporary file renamed into place; false with the last error
// set on failure. Host paths, not Windows paths.
bool SaveBitmapPng(HBITMAP bitmap, const std::string& hostPath);
bool SaveWindowPng(HWND hwnd, const std::string& hostPath);
// Reads a PNG into a new 32-bit bitmap; null when the file is missing or not a PNG.
HBITMAP LoadBitmapPng(const std::string& hostPath);

}  // namespace km::platform::ui
