// Character tables shared by the text functions: code page 1252 and simple case mapping.
#pragma once

#include <cstdint>
#include <string>

namespace km::platform::text {

// Code page 1252 byte -> UTF-16 unit (the five unassigned bytes map to the same code point).
char16_t Decode1252(uint8_t byte);
// UTF-16 unit -> code page 1252 byte, or -1 when the character has none.
int Encode1252(char16_t unit);

// Simple one-to-one case mapping over Latin, Greek, Cyrillic and the full-width forms.
char16_t ToLower(char16_t c);
char16_t ToUpper(char16_t c);
bool IsLetter(char16_t c);
bool IsDigit(char16_t c);

// A text answered into a caller's buffer of `cch` characters, as the locale functions answer: its
// length with the terminator when `cch` is 0; else the text and its terminator written and that
// length, or 0 with ERROR_INSUFFICIENT_BUFFER when it does not fit (ERROR_INVALID_PARAMETER for a
// negative length or no buffer).
int DeliverText(const std::string& text, char* out, int cch);

}  // namespace km::platform::text
