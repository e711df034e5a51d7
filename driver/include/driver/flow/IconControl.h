// The scan panel's helpers of its dialog items: a small object bound to one item of a window,
// made by kind (0 icon, 1 picture button, 2 state lamp, 3 counter).
#pragma once

#include <cstdint>

#include "platform/types.h"

class IconControl {
 public:
  enum Kind : int32_t { kIcon = 0, kPictureButton = 1, kStateLamp = 2, kCounter = 3 };

  explicit IconControl(Kind kind) : m_Kind(kind) {}
  virtual ~IconControl() = default;
  IconControl(const IconControl&) = delete;
  IconControl& operator=(const IconControl&) = delete;

  // Binds the helper to the item of the window.
  virtual void Attach(HWND hWnd, int32_t nItem) {
    m_hWnd = hWnd;
    m_nItem = nItem;
  }
  Kind GetKind() const { return m_Kind; }
  HWND GetWindow() const { return m_hWnd; }
  int32_t GetItem() const { return m_nItem; }

 private:
  Kind m_Kind;
  HWND m_hWnd = nullptr;
  int32_t m_nItem = 0;
};

// A helper of the kind (0 to 3) attached to the window's item; null for any other kind. The
// caller owns it.
IconControl* CreateIconControl(HWND hWnd, int32_t nItem, int32_t nType);
