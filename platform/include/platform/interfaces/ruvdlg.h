// The maker's dialog library ("ruvdlg.dll"): the colour and gamma dialogs' records and exports,
// declared once for the library and its callers.
//
// ShowColorDialogA shows a modal dialog over the owner in which the user picks a colour (red,
// green and blue, 0 to 255 each) and a hue range (the block's smallest to largest range), with
// OK, Cancel and Help. Its texts go through the caller's text callback, its window through the
// caller's hook, and Help through the caller's help callback. It answers 0 with the chosen
// colour and range in the block, kColorDialogCancelled when the user cancelled, and
// kColorDialogBadParameter for a block or caller record it cannot use (the block is then left
// as it was).
//
// ShowGammaDialogA shows a modal dialog over the owner in which the user edits a set of tone
// curves (the block's curves, each a table of levels, a gamma factor and a mode) and switches
// the custom curves on or off, with OK, Cancel and Help; the caller record serves as for the
// colour dialog. It answers 0 with the edited tables, factors, modes and switch in the block,
// kColorDialogCancelled when the user cancelled, kColorDialogBadParameter for a block or caller
// record it cannot use, and kGammaDialogBadOwner for an owner that is not a window (the block is
// then left as it was).
//
// In memory the records keep the original's fields and their order, but every address field is
// pointer-sized; so the colour and the range, at offsets 8 and 28 of the original's 44 bytes,
// lie further on here, and so do the gamma block's fields after its first. The size fields still
// say what the original's say (32; 56 or 52 for the gamma block).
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

// The caller record, of both dialogs.
struct ColorDialogCaller {
  DWORD dwSize;                // kColorDialogRecordSize
  ColorDialogHookFn pfnHook;   // may be null
  ColorDialogTextFn pfnText;   // may be null: the English texts
  ColorDialogHelpFn pfnHelp;   // may be null: no Help button
  void* pContext;              // given back to the three callbacks
  int32_t lReserved;           // flags: 1 from the colour dialog's callers, 7 or 15 from the gamma
                               // dialog's; the library reads none of them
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

// ---- The gamma dialog ----

// The block's sizes: with the document flag, and without it (the block then ends before it).
inline constexpr DWORD kGammaDialogInfoSize = 56;
inline constexpr DWORD kGammaDialogInfoSizeNoDocument = 52;
// The system's "invalid window handle": an owner that is not a window.
inline constexpr int32_t kGammaDialogBadOwner = 1400;
// The most curves one block may hold.
inline constexpr int32_t kGammaDialogMaxCurves = 16;
// The longest table.
inline constexpr int32_t kGammaDialogMaxTableSize = 4096;

// The information block. Arrays hold lCurveCount entries; the caller owns them all.
struct GammaDialogInfo {
  DWORD dwSize;                      // kGammaDialogInfoSize, or ...NoDocument without lDocument
  ColorDialogCaller* pHeader;        // the caller record
  int32_t lCurveCount;               // 1 ... kGammaDialogMaxCurves
  const char* const* lplpCurveName;  // each curve's name (a null name shows none)
  int32_t lTableSize;                // levels of a table, 2 ... kGammaDialogMaxTableSize
  int32_t** lplpGamma;               // in and out: each curve's table of lTableSize levels, or null
                                     // for a curve without a table
  int32_t lMaxLevel;                 // the highest level, 1 ... 65535
  float* lpfGammaParameter;          // in and out: each curve's gamma factor
  float fMaxFactor;                  // the factors' limits: 0 < fMinFactor <= fMaxFactor
  float fMinFactor;
  int32_t lGammaOn;                  // in and out: 1 the custom curves are on, 0 off
  int32_t* lpnGammaMode;             // in and out: 1 the table is edited freely, 0 it follows the
                                     // factor
  const DWORD* lpGammaColor;         // each curve's colour, 0x00BBGGRR (0: white)
  int32_t lDocument;                 // 1 for a document page; read only when dwSize says 56
};

// ShowGammaDialogA (owner, block, the dialog font's face name, its point size).
using ShowGammaDialogFn = int32_t (*)(HWND hOwner, GammaDialogInfo* pInfo, const char* pszFace, int32_t lPointSize);

}  // namespace km::ruvdlg
