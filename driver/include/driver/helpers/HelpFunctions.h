// Help for the driver's dialogs through the maker's help library ("ruvhelp.dll"), and the
// module's exported help and locale functions.
#pragma once

#include <cstdint>

#include "driver/core/SharedFilesLoadLibrary.h"
#include "driver/helpers/RuvPanelC.h"
#include "platform/types.h"

#ifndef HELP_CONTEXT
#define HELP_CONTEXT 0x0001u
#define HELP_QUIT 0x0002u
#define HELP_FINDER 0x000Bu
#endif

namespace km::driver {

// The help library, loaded from the maker's shared files while the object lives.
class HelpDll {
 public:
  HelpDll() : m_library("ruvhelp.dll") {}
  bool IsLoaded() const { return m_library.Handle() != nullptr; }
  // The library's "RuvHelpA" with the four arguments (0 when it lacks it); without the library
  // the system's help, which this system does not have: FALSE.
  BOOL RuvHelpA(HWND hWnd, const char* pszFile, uint32_t uCommand, uintptr_t dwData) const;
  // The library's "RuvSetModuleHandle" and "RuvSetLanguageID": the module whose help it shows and
  // the language of that help; 0 without the library or the entry.
  int32_t SetModuleHandle(HMODULE hModule) const;
  int32_t SetLanguageId(uint16_t wLanguage) const;

 private:
  LibraryHolderC m_library;
};

// The module's help library, loaded at its first use and kept until the module goes.
const HelpDll& ModuleHelpDll();

// What the help functions need of the driver.
class HelpDriverC {
 public:
  virtual ~HelpDriverC() = default;
  // The driver's scan-panel object, null when it has none.
  virtual RuvPanelC* HelpScanPanel() = 0;
  // The driver's current dialog window and the id it is registered under (0: not registered).
  virtual HWND CurrentDialogWindow() = 0;
  virtual int32_t FindDialogId(HWND hWnd) = 0;
  // The help context of a dialog; the default is the driver's table.
  virtual uint32_t GetHelpContextId(int32_t lDialogId);
};

// The driver's table of help contexts by dialog id; 0 for a dialog without help.
uint32_t DefaultHelpContextId(int32_t lDialogId);

struct HelpTopicRequest {
  HelpDriverC* pDriver;
  int32_t lDialogId;
};

// Shows the dialog's help topic (HELP_CONTEXT), or the contents (HELP_FINDER) for a dialog
// without a context, from the scan panel's help file. -1 without a driver, else 0.
int32_t ShowHelpTopic(HWND hOwner, const HelpTopicRequest& request, const HelpDll& help = ModuleHelpDll());

// The push function of the dialogs' help button: the topic of the driver's current dialog.
int32_t SDKHelpFunc(HelpDriverC* pDriver, HWND hOwner);
// The same for the dialog that is the first child of the given window.
int32_t SDKHelpFuncChild(HelpDriverC* pDriver, HWND hWnd);

// The driver follows the language option: 1.
int32_t SetLocaleEnable();

}  // namespace km::driver
