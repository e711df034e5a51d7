// Private: the message retrieval runs the thread's "get message" hooks (hooks.cpp).
#pragma once

#include "platform/messages.h"

namespace km::platform::ui {
void RunGetMessageHooks(MSG* message, bool removed);
}  // namespace km::platform::ui
