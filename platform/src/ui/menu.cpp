// System menus: the items of a window's caption menu, made at the first GetSystemMenu call and
// kept in the window's record; the handles point into a table that forgets a menu with its window.
#include "platform/ui/menu.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "menu_impl.h"
#include "platform/errors.h"
#include "platform/ui/paint.h"
#include "window_impl.h"

namespace km::platform::ui {

struct MenuItem {
  UINT id = 0;  // 0 for a separator
  UINT state = MF_ENABLED;
  std::string text;
};

struct SystemMenu {
  HMENU handle = nullptr;
  HWND owner = nullptr;
  std::vector<MenuItem> items;
};

namespace {

struct MenuTable {
  std::unordered_map<uintptr_t, std::weak_ptr<SystemMenu>> menus;
  uintptr_t next = 0x30000;
};

MenuTable& Menus() {
  static MenuTable* table = new MenuTable;  // guarded by the window manager's lock
  return *table;
}

// The system's own items for a window of the style: the full set for a window that can be
// sized, minimised or maximised, Move and Close for a dialog frame.
std::vector<MenuItem> DefaultItems(DWORD style) {
  const bool sizable = (style & WS_THICKFRAME) != 0;
  const bool minBox = (style & WS_MINIMIZEBOX) != 0 && !(style & WS_CHILD);
  const bool maxBox = (style & WS_MAXIMIZEBOX) != 0 && !(style & WS_CHILD);
  std::vector<MenuItem> items;
  if (sizable || minBox || maxBox) {
    const bool restorable = (style & (WS_MINIMIZE | WS_MAXIMIZE)) != 0;
    items.push_back({SC_RESTORE, restorable ? MF_ENABLED : MF_GRAYED, "&Restore"});
    items.push_back({SC_MOVE, MF_ENABLED, "&Move"});
    items.push_back({SC_SIZE, sizable ? MF_ENABLED : MF_GRAYED, "&Size"});
    items.push_back({SC_MINIMIZE, minBox ? MF_ENABLED : MF_GRAYED, "Mi&nimize"});
    items.push_back({SC_MAXIMIZE, maxBox ? MF_ENABLED : MF_GRAYED, "Ma&ximize"});
  } else {
    items.push_back({SC_MOVE, MF_ENABLED, "&Move"});
  }
  items.push_back({0, MF_SEPARATOR, ""});
  items.push_back({SC_CLOSE, MF_ENABLED, "&Close\tAlt+F4"});
  return items;
}

// The menu of a handle (window lock held); null for an unknown or forgotten one.
std::shared_ptr<SystemMenu> MenuOf(HMENU hMenu) {
  auto& table = Menus();
  auto it = table.menus.find(reinterpret_cast<uintptr_t>(hMenu));
  if (it == table.menus.end()) return nullptr;
  auto menu = it->second.lock();
  if (!menu) table.menus.erase(it);
  return menu;
}

// The index of an item by command id or by position; -1 when there is none.
int IndexOf(const SystemMenu& menu, UINT uItem, UINT uFlags) {
  if (uFlags & MF_BYPOSITION) return uItem < menu.items.size() ? static_cast<int>(uItem) : -1;
  for (size_t i = 0; i < menu.items.size(); ++i)
    if (menu.items[i].id == uItem) return static_cast<int>(i);
  return -1;
}

}  // namespace

bool IsSystemCloseEnabled(HWND hwnd) {
  Guard g(Manager().lock);
  auto w = Find(hwnd);
  if (!w || !w->systemMenu) return true;  // the system's own menu has it
  for (const MenuItem& item : w->systemMenu->items)
    if (item.id == SC_CLOSE) return (item.state & (MF_GRAYED | MF_DISABLED)) == 0;
  return false;
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

HMENU GetSystemMenu(HWND hWnd, BOOL bRevert) {
  Guard g(Manager().lock);
  auto w = FindOrFail(hWnd);
  if (!w) return nullptr;
  if (bRevert) {
    if (w->systemMenu) w->systemMenu->items = DefaultItems(w->style);
    return nullptr;
  }
  if (!(w->style & WS_SYSMENU)) return nullptr;
  if (!w->systemMenu) {
    auto& table = Menus();
    // Forget the menus of windows that are gone before handing out a new handle.
    std::erase_if(table.menus, [](const auto& entry) { return entry.second.expired(); });
    auto menu = std::make_shared<SystemMenu>();
    menu->handle = reinterpret_cast<HMENU>(table.next);
    table.next += 0x10;
    menu->owner = hWnd;
    menu->items = DefaultItems(w->style);
    table.menus[reinterpret_cast<uintptr_t>(menu->handle)] = menu;
    w->systemMenu = std::move(menu);
  }
  return w->systemMenu->handle;
}

int GetMenuItemCount(HMENU hMenu) {
  Guard g(Manager().lock);
  auto menu = MenuOf(hMenu);
  if (!menu) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  return static_cast<int>(menu->items.size());
}

UINT GetMenuItemID(HMENU hMenu, int nPos) {
  Guard g(Manager().lock);
  auto menu = MenuOf(hMenu);
  if (!menu || nPos < 0 || static_cast<size_t>(nPos) >= menu->items.size()) return static_cast<UINT>(-1);
  return menu->items[static_cast<size_t>(nPos)].id;
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
  Guard g(Manager().lock);
  auto menu = MenuOf(hMenu);
  const int i = menu ? IndexOf(*menu, uId, uFlags) : -1;
  return i < 0 ? static_cast<UINT>(-1) : menu->items[static_cast<size_t>(i)].state;
}

int GetMenuString(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags) {
  Guard g(Manager().lock);
  auto menu = MenuOf(hMenu);
  const int i = menu ? IndexOf(*menu, uIDItem, flags) : -1;
  if (i < 0) return 0;
  const std::string& text = menu->items[static_cast<size_t>(i)].text;
  if (!lpString || cchMax <= 0) return static_cast<int>(text.size());
  const size_t n = std::min(text.size(), static_cast<size_t>(cchMax) - 1);
  std::memcpy(lpString, text.data(), n);
  lpString[n] = '\0';
  return static_cast<int>(n);
}

UINT EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
  Guard g(Manager().lock);
  auto menu = MenuOf(hMenu);
  const int i = menu ? IndexOf(*menu, uIDEnableItem, uEnable) : -1;
  if (i < 0) return static_cast<UINT>(-1);
  MenuItem& item = menu->items[static_cast<size_t>(i)];
  const UINT previous = item.state & (MF_GRAYED | MF_DISABLED);
  item.state = (item.state & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
  return previous;
}

BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) { return RemoveMenu(hMenu, uPosition, uFlags); }

BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
  Guard g(Manager().lock);
  auto menu = MenuOf(hMenu);
  const int i = menu ? IndexOf(*menu, uPosition, uFlags) : -1;
  if (i < 0) {
    SetLastError(menu ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  menu->items.erase(menu->items.begin() + i);
  return TRUE;
}

BOOL DrawMenuBar(HWND hWnd) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The frame is painted again at the window's next update.
  return RedrawWindow(hWnd, nullptr, nullptr, RDW_FRAME | RDW_NOCHILDREN);
}
