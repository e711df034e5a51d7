// The process's keyboard table behind GetAsyncKeyState and GetKeyState.
#include "platform/input.h"

#include <atomic>

namespace km::platform {
namespace {

enum : uint8_t { kDown = 0x80, kToggled = 0x01, kPressedSinceQuery = 0x02 };

std::atomic<uint8_t>* Keys() {
  static auto* keys = new std::atomic<uint8_t>[256]();
  return keys;
}

bool Valid(int vk) { return vk >= 0 && vk < 256; }

bool IsDown(int vk) {
  auto* keys = Keys();
  bool down = keys[vk].load() & kDown;
  // A generic modifier is down when either of its sides is.
  switch (vk) {
    case VK_SHIFT:
      return down || (keys[VK_LSHIFT].load() & kDown) || (keys[VK_RSHIFT].load() & kDown);
    case VK_CONTROL:
      return down || (keys[VK_LCONTROL].load() & kDown) || (keys[VK_RCONTROL].load() & kDown);
    case VK_MENU:
      return down || (keys[VK_LMENU].load() & kDown) || (keys[VK_RMENU].load() & kDown);
  }
  return down;
}

int Generic(int vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
  }
  return -1;
}

}  // namespace

void SetKeyState(int virtualKey, bool down) {
  if (!Valid(virtualKey)) return;
  auto* keys = Keys();
  uint8_t old = keys[virtualKey].load();
  uint8_t now = down ? static_cast<uint8_t>(old | kDown) : static_cast<uint8_t>(old & ~kDown);
  if (down && !(old & kDown)) {
    now |= kPressedSinceQuery;
    if (virtualKey == VK_CAPITAL || virtualKey == VK_NUMLOCK || virtualKey == VK_SCROLL)
      now ^= kToggled;
    if (int g = Generic(virtualKey); g >= 0) keys[g].fetch_or(kPressedSinceQuery);
  }
  keys[virtualKey].store(now);
}

void ResetKeyboard() {
  auto* keys = Keys();
  for (int i = 0; i < 256; ++i) keys[i].store(0);
}

}  // namespace km::platform

using namespace km::platform;

SHORT GetAsyncKeyState(int vKey) {
  if (!Valid(vKey)) return 0;
  uint8_t old = Keys()[vKey].fetch_and(static_cast<uint8_t>(~kPressedSinceQuery));
  uint16_t r = (IsDown(vKey) ? 0x8000 : 0) | ((old & kPressedSinceQuery) ? 1 : 0);
  return static_cast<SHORT>(r);
}

SHORT GetKeyState(int nVirtKey) {
  if (!Valid(nVirtKey)) return 0;
  uint16_t r = (IsDown(nVirtKey) ? 0x8000 : 0) | (Keys()[nVirtKey].load() & kToggled);
  return static_cast<SHORT>(r);
}

BOOL GetKeyboardState(BYTE* lpKeyState) {
  if (!lpKeyState) return FALSE;
  for (int vk = 0; vk < 256; ++vk)
    lpKeyState[vk] = static_cast<BYTE>((IsDown(vk) ? kDown : 0) | (Keys()[vk].load() & kToggled));
  return TRUE;
}
