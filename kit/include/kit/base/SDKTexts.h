// Localised texts, the runtime's resource context, the module name and the kit's text buffers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

class SDKDriverBaseC;

// The library's own module handle, given by the library's start-up code; null (the main module)
// until then.
void SDKSetModuleInstance(HMODULE hModule);
HMODULE SDKGetModuleInstance();

// Scope guard of the runtime resource context of a driver. Guards nest: only the outermost one
// enters the context (under the driver's module name) and leaves it. A null driver does nothing.
class SDKContextGuardC {
 public:
  explicit SDKContextGuardC(SDKDriverBaseC* pDriver);
  ~SDKContextGuardC();
  SDKContextGuardC(const SDKContextGuardC&) = delete;
  SDKContextGuardC& operator=(const SDKContextGuardC&) = delete;

 private:
  SDKDriverBaseC* m_pDriver;
};

// The module's file name without folder and without anything from its first "." on
// ("...\KM310.DLL" gives "KM310"), in its own case. pszBuffer holds at least 260 bytes.
// Throws ZON_ERR_SOFTWARE when the module's file name cannot be read.
void SDKGetModuleName(char* pszBuffer);

// The localised form of an English text (the text itself when the runtime has none).
std::string SDKLocalise(const char* pszText);

// The next of four text buffers of 1,024 bytes, handed out in rotation (1, 2, 3, 0, ...). Each
// thread has its own four, not one set for the process: the scan and filter threads take texts
// too, and a shared set would let another thread overwrite a text while it is read. A text stays
// valid until four further calls on the same thread.
inline constexpr size_t SDK_TEXT_BUFFER_SIZE = 1024;
char* SDKNextTextBuffer();

// Copies at most iSize - 1 characters and always terminates (nothing at all for size 0).
char* SDKCopyText(char* pszDestination, const char* pszSource, size_t iSize);

// A window's class name, read into a buffer of iSize characters (terminator included).
std::string SDKWindowClass(HWND hwnd, int iSize = 128);
// Whether a window's class name (read as above) is pszClass, compared without regard to case.
bool SDKIsWindowClass(HWND hwnd, const char* pszClass, int iSize = 128);

// The text of string resource `id` of the module (SDKGetModuleInstance), else the kit's text of
// error number -id (resource N for code -N); null when neither has one. The text lives in one of
// the rotating text buffers.
const char* SDKLoadString(uint32_t id);

// The kit's version text ("#0" on a static control shows it).
const char* GetVantorVersionString();
