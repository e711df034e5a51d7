// Private: helpers shared by the resource readers.
#pragma once

#include <string>

#include "platform/ui/resources.h"

namespace km::platform::ui {

// "#<n>" for a number (MAKEINTRESOURCE or "#123"), else the name as given.
std::string ResourceKey(LPCSTR name);
// The bytes of a resource found with FindResource; false when there is none.
bool ResourceBytes(HMODULE module, LPCSTR type, LPCSTR name, const uint8_t** data, uint32_t* size);
// Converts UTF-16 text from a resource to 8-bit text (Latin-1 as it is, others '?').
std::string Narrow(const char16_t* text, size_t length);

}  // namespace km::platform::ui
