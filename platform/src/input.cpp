// The keyboard calls of code that polls keys, on the one keyboard state that the window
// system's input keeps (platform/src/ui/input.cpp): tests set keys here or inject input there.
#include "platform/input.h"

#include "platform/ui/input.h"

namespace km::platform {

void SetKeyState(int virtualKey, bool down) {
  if (virtualKey < 0 || virtualKey > 255) return;
  ui::SetKeyDown(virtualKey, down);
}

void ResetKeyboard() { ui::ResetInput(); }

}  // namespace km::platform

BOOL GetKeyboardState(BYTE* lpKeyState) {
  if (!lpKeyState) return FALSE;
  for (int vk = 0; vk < 256; ++vk) {
    auto state = static_cast<uint16_t>(GetKeyState(vk));
    lpKeyState[vk] = static_cast<BYTE>(((state & 0x8000) ? 0x80 : 0) | (state & 1));
  }
  return TRUE;
}
