/*
 * Lays a STATIC child window over a dialog item and hands its messages to a C++ object. Create
 * makes the window, enters the object in a process-wide list and then swaps the window procedure;
 * from there OverlayWindowProc finds the object by window handle for each message. WM_DESTROY
 * undoes this: the former procedure goes back, and the object leaves the list and is deleted.
 * Objects must therefore come from new. One lock word guards the list between threads.
 */
#include "classlib/OverlayWindow.h"

#include <string>

#include "classlib/PointerList.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "platform/ui/controls.h"
#include "platform/ui/paint.h"

namespace {

// The overlays of the process with the lock word that guards them. The list lets go of its
// nodes when the library unloads; the overlays themselves belong to their windows.
struct OverlayRegistry {
  SDKPtrListC<CSubclassWnd> list;
  volatile LONG lock = 0;
};

OverlayRegistry& Registry() {
  static OverlayRegistry registry;
  return registry;
}

// Holds the lock word: 1 is exchanged in until the old value was 0, a millisecond apart.
class RegistryLock {
 public:
  // The lock does not nest: a thread that takes it twice waits for itself forever, so code holding
  // it must not call the other registry functions.
  explicit RegistryLock(OverlayRegistry& registry) : m_lock(&registry.lock) {
    while (InterlockedExchange(m_lock, 1) != 0) Sleep(1);
  }
  ~RegistryLock() { InterlockedExchange(m_lock, 0); }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

 private:
  volatile LONG* m_lock;
};

}  // namespace

// ---- The registry ----

bool AddOverlay(CSubclassWnd* overlay) {
  if (!overlay) return false;
  OverlayRegistry& registry = Registry();
  RegistryLock lock(registry);
  DWORD before = registry.list.GetCount();
  registry.list.AddTail(overlay);
  return registry.list.GetCount() != before;
}

// The search starts after the first skip nodes; a skip at or past the end of the list finds
// nothing.
CSubclassWnd* FindOverlay(HWND window, DWORD skip) {
  OverlayRegistry& registry = Registry();
  RegistryLock lock(registry);  // never hands out an overlay that RemoveOverlay is taking out
  auto* node = registry.list.GetHead();
  for (; node && skip; --skip) node = node->pNext;
  for (; node; node = node->pNext)
    if (node->pElement->GetOverlayWindow() == window) return node->pElement;
  return nullptr;
}

void RemoveOverlay(CSubclassWnd* overlay) {
  if (!overlay) return;
  OverlayRegistry& registry = Registry();
  bool held = false;
  {
    RegistryLock lock(registry);
    for (auto* node = registry.list.GetHead(); node; node = node->pNext) {
      if (node->pElement == overlay) {
        registry.list.Remove(node);
        held = true;
        break;
      }
    }
  }
  // Deleted after the inner block has released the lock, so the destructor does not run under it.
  // An overlay that is not in the list is left alone.
  if (held) delete overlay;
}

bool SubclassOverlay(CSubclassWnd* overlay) {
  // Registered before the procedure is swapped, because OverlayWindowProc answers 0 for a window
  // it cannot find.
  if (!AddOverlay(overlay)) return false;
  overlay->SubclassWindow(OverlayWindowProc);
  return true;
}

void UnsubclassOverlay(CSubclassWnd* overlay) {
  if (!overlay) return;
  overlay->UnsubclassWindow();
  RemoveOverlay(overlay);
}

LRESULT OverlayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CSubclassWnd* overlay = FindOverlay(window, 0);
  return overlay ? overlay->WindowProc(window, message, wParam, lParam) : 0;
}

// ---- CSubclassWnd ----

CSubclassWnd::~CSubclassWnd() = default;

WNDPROC CSubclassWnd::SubclassWindow(WNDPROC procedure) {
  m_pPrevProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
  return m_pPrevProc;
}

void CSubclassWnd::UnsubclassWindow() {
  if (!m_pPrevProc) return;
  SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pPrevProc));
  m_pPrevProc = nullptr;
}

// After false the object may be gone: a missing item deletes it here, while the later failures
// leave it alive and unregistered.
bool CSubclassWnd::Create(HWND dialog, int itemId, LPARAM /*reserved*/) {
  m_hDialog = dialog;
  m_nItemId = itemId;
  m_hItem = GetDlgItem(dialog, itemId);
  if (!m_hItem) {
    delete this;
    return false;
  }
  RECT client{};
  GetClientRect(m_hItem, &client);
  std::string text(static_cast<size_t>(GetWindowTextLength(m_hItem)) + 1, '\0');
  GetWindowText(m_hItem, text.data(), static_cast<int>(text.size()));
  auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtr(dialog, GWLP_HINSTANCE));
  // As a child of the item, the overlay is destroyed along with it, and that WM_DESTROY is what
  // frees the object.
  m_hWnd = CreateWindowEx(0, "STATIC", text.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, client.right - client.left,
                          client.bottom - client.top, m_hItem, nullptr, instance, nullptr);
  if (!m_hWnd) return false;
  if (!SubclassOverlay(this)) {
    // The window still has the STATIC procedure here, so destroying it does not reach WindowProc
    // and does not delete this object.
    DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    return false;
  }
  return true;
}

LRESULT CSubclassWnd::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY: {
      // Copied first, since the next call clears the member and frees the object; after it only
      // locals and parameters may be used.
      WNDPROC previous = m_pPrevProc;
      UnsubclassOverlay(this);  // deletes this object
      return CallWindowProc(previous, window, message, wParam, lParam);
    }
    case WM_PAINT:
      // The former procedure never sees this message, so OnPaint must validate the window itself
      // or WM_PAINT keeps coming.
      OnPaint(window, wParam, lParam);
      return 0;
  }
  return CallWindowProc(m_pPrevProc, window, message, wParam, lParam);
}

void CSubclassWnd::GetWindowArea(RECT& area, HWND window, RECT* second) {
  RECT screen{};
  GetWindowRect(window, &screen);
  // Moved to the origin, with one added to each extent: a window from 10 to 110 gives 0 to 101.
  area = RECT{0, 0, screen.right - screen.left + 1, screen.bottom - screen.top + 1};
  if (second) *second = area;
}

void CSubclassWnd::GetClientArea(RECT& area, RECT* second) { GetWindowArea(area, m_hWnd, second); }

// ---- CIconWnd ----

CIconWnd::CIconWnd(HICON icon) : m_hIcon(icon) {}

CIconWnd::CIconWnd(HINSTANCE instance, LPCSTR iconName) : m_hIcon(LoadIcon(instance, iconName)) {
  m_bOwnsIcon = m_hIcon ? 1 : 0;
}

CIconWnd::~CIconWnd() {
  if (m_bOwnsIcon && m_hIcon) DestroyIcon(m_hIcon);
}

bool CIconWnd::Create(HWND dialog, int itemId, LPARAM reserved) {
  if (!CSubclassWnd::Create(dialog, itemId, reserved)) return false;  // may have deleted this
  ShowWindow(m_hWnd, SW_HIDE);
  if (m_hIcon) SendMessage(m_hItem, STM_SETICON, reinterpret_cast<WPARAM>(m_hIcon), 0);
  return true;
}

// Nothing to draw: the item shows the icon. Validating keeps the window from asking again.
void CIconWnd::OnPaint(HWND window, WPARAM, LPARAM) { ValidateRect(window, nullptr); }
