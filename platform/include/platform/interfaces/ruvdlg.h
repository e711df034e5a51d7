// The maker's dialog library ("ruvdlg.dll"): the colour dialog's records and export, declared
// once for the library and its callers.
//
// ShowColorDialogA shows a modal dialog over the owner in which the user picks a colour (red,
// green and blue, 0 to 255 each) and a hue range (the block's smallest to largest range), with
// OK, Cancel and Help. Its texts go through the caller's text callback, its window through the
// caller's hook, and Help through the caller's help callback. It answers 0 with the chosen
// colour and range in the block, kColorDialogCancelled when the user cancelled, and
// kColorDialogBadParameter for a block or caller record it cannot use (the block is then left
// as it was).
//
// In memory the records keep the original's fields and their order, but every address field is
// pointer-sized; so the colour and the range, at offsets 8 and 28 of the original's 44 bytes,
// lie further on here. The size fields still say 32, as the original's do.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace km::ruvdlg {

inline constexpr DWORD kColorDialogRecordSize = 32;
// The system's "operation cancelled by the user" and "invalid parameter".
inline constexpr int32_t kColorDialogCancelled = 1223;
inline constexpr int32_t kColorDialogBadParameter = 87;

// Called for every message of the dialog (its initialisation first); answers 0.
using ColorDialogHookFn = intptr_t (*)(HWND hDialog, UINT uMsg, WPARAM wParam, LPARAM lParam);
// The caller's text of an English literal into the buffer (at most lLength - 1 characters,
// terminated); answers its length. With a null buffer it answers the length + 1.
using ColorDialogTextFn = int32_t (*)(const char* pszText, char* pszBuffer, int32_t lLength, void* pContext);
// Shows the dialog's help; answers 0 or a negative code.
using ColorDialogHelpFn = int32_t (*)(HWND hDialog, void* pContext);

// The caller record.
struct ColorDialogCaller {
  DWORD dwSize;                // kColorDialogRecordSize
  ColorDialogHookFn pfnHook;   // may be null
  ColorDialogTextFn pfnText;   // may be null: the English texts
  ColorDialogHelpFn pfnHelp;   // may be null: no Help button
  void* pContext;              // given back to the three callbacks
  int32_t lReserved;           // 1
  int32_t lLanguage;           // the host's user-interface language (16 bits)
  const char* pszTitle;        // the dialog's caption; may be null
};

// The parameter block.
struct ColorDialogParams {
  DWORD dwSize;                 // kColorDialogRecordSize
  ColorDialogCaller* pCaller;
  DWORD dwColor;                // in and out: 0x00BBGGRR
  int32_t alReserved12To24[4];  // 3, 36, 3, 0
  int32_t lRange;               // in and out
  int32_t lRangeMinimum;
  int32_t lRangeMaximum;
  int32_t lReserved40;          // 0
};

// ShowColorDialogA (owner, block, the dialog font's face name, its point size).
using ShowColorDialogFn = int32_t (*)(HWND hOwner, ColorDialogParams* pParams, const char* pszFace,
                                      int32_t lPointSize);

}  // namespace km::ruvdlg
