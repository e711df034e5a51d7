// The scan-panel library ("ruvpanel.dll"): the records and callbacks that cross between the
// library and the driver, declared once for both. Pointer fields are pointer-sized on this
// 64-bit build; the other fields keep their order and natural alignment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace km::ruvpanel {

// The driver's callbacks, as the driver hands them over in its scanner information.
using PanelCommandProc = int32_t (*)(void* pDriver, intptr_t lParameter, int32_t lCommand, intptr_t lValue,
                                     void* pData);
using PanelTextProc = int32_t (*)(void* pRequest);
// The driver's prescan callback (PrescanA): (driver, argument, code 1001 read / 1002 make the
// image into the image record / 1003 timer, the record the result word / 1004 view closing,
// flags (1002: a word the driver clears; 1004: bits), image record or result word).
using PanelPrescanCallback = int32_t (*)(void* pDriver, intptr_t lArgument, int32_t lCode, intptr_t lFlags,
                                         void* pRecord);
inline constexpr int32_t kPrescanReadImage = 1001;
inline constexpr int32_t kPrescanFilterImage = 1002;
inline constexpr int32_t kPrescanTimer = 1003;
inline constexpr int32_t kPrescanViewFinish = 1004;
// PrescanA's answer when the user goes back to the settings before the prescan.
inline constexpr int32_t kPrescanGoBack = -4704;

// What the stand-in's next prescan does (NotifyPanel code 40): this many image passes with an
// image record of recordSize bytes, then the timer and the view's end with viewFlags, and the
// answer it ends with (0 accepted, -4526 cancelled, -4704 go back). When changeControl is not 0,
// the user moves that control to changeValue after the first image pass (an event 6 with a
// control record), as a person looking at the prescan image does.
struct PanelPrescanScript {
  uint32_t cbSize;
  int32_t lPasses;
  uint32_t dwRecordSize;
  int32_t lEnding;
  int32_t lViewFlags;
  int32_t lChangeControl;
  int32_t lChangeValue;
};
inline constexpr int32_t kSetPrescanScript = 40;
// The file the stand-in writes the last prescan image it was given to, as PNG (NotifyPanel code
// 41 with the host path as the text; an empty or null text writes none).
inline constexpr int32_t kSetPrescanImageFile = 41;
// What the stand-in holds, for tests: code 42 copies the scanner information it keeps for the
// driver named in the record's pDriver into the record (its size set; kBadParameter when it
// keeps none); code 43 copies the last dialog notice (code 24) into a PanelDialogNotice.
inline constexpr int32_t kGetScannerInfo = 42;
inline constexpr int32_t kGetDialogNotice = 43;

// The scanner information given to the library (SetScannerInfoW): {size; driver; panel name (260
// UTF-16 characters); the model's string id; text callback; command callback; three bytes of the
// device's address (host adapter, device number, logical unit) and a spare one; simulated-device
// flag; 1 when the device is reached through Still Image}.
struct PanelScannerInfo {
  uint32_t cbSize;
  void* pDriver;
  char16_t szName[260];
  uint32_t dwStringId;
  PanelTextProc pfnText;
  PanelCommandProc pfnCommand;
  uint8_t bColors[4];
  uint32_t bSimulated;
  int32_t lValue;
};
static_assert(offsetof(PanelScannerInfo, dwStringId) == 536);
static_assert(offsetof(PanelScannerInfo, pfnText) == 544);
static_assert(offsetof(PanelScannerInfo, bColors) == 560);
static_assert(sizeof(PanelScannerInfo) == 576);

// A dialog notice (NotifyPanel code 24): the window it names comes in the text argument, the
// flag in the value. The stand-in keeps the last one and counts them.
struct PanelDialogNotice {
  uint32_t cbSize;
  void* hWindow;
  int32_t lFlag;
  int32_t lCount;
};

// A control record of NotifyPanel codes 6 and 11: {size; control id; flags; value; text;
// enabled; label; sub-record}. The label is the control's localised label text (null when the
// sender has none); the driver's texts stay valid while the driver's library is loaded, and the
// library keeps its own copy of a record's texts.
struct PanelControlRecord {
  uint32_t cbSize;
  int32_t lControlId;
  uint32_t dwFlags;
  int32_t lValue;
  const char* pszText;
  int32_t bEnabled;
  const char* pszLabel;
  void* pSubRecord;
};
static_assert(offsetof(PanelControlRecord, pszText) == 16);
static_assert(offsetof(PanelControlRecord, bEnabled) == 24);
static_assert(offsetof(PanelControlRecord, pszLabel) == 32);
static_assert(offsetof(PanelControlRecord, pSubRecord) == 40);
static_assert(sizeof(PanelControlRecord) == 48);

// The range sub-record of a control record: {size 28; 1; the first choice value; the last
// choice value; 12 bytes left zero}.
struct PanelRangeRecord {
  uint32_t cbSize;
  int32_t lOne;
  int32_t lFirst;
  int32_t lLast;
  uint8_t bReserved[12];
};
static_assert(sizeof(PanelRangeRecord) == 28);

// The list sub-record: {size of the whole record; entry count}, then one 64-byte text per
// choice, then each choice's value as a 32-bit integer (a rational's truncated; a text list's
// entry number). A list control's record carries the tag's value in the same terms.
struct PanelListHeader {
  uint32_t cbSize;
  uint32_t dwCount;
};
inline constexpr uint32_t kPanelListEntryChars = 64;

// The library's text request to the driver's text callback: {size; flags (1 localise the
// source, 2 the text of the code); driver; source text; error code; output buffer; its capacity
// in characters}.
struct PanelTextRequest {
  uint32_t cbSize;
  uint32_t dwFlags;
  void* pDriver;
  const char16_t* pszSource;
  int32_t lCode;
  char16_t* pszOutput;
  uint32_t cchOutput;
};
static_assert(offsetof(PanelTextRequest, lCode) == 24);
static_assert(sizeof(PanelTextRequest) == 48);

// Panel key bits of GetPanelState(1): start, stop and batch separation, collected since the
// previous query.
inline constexpr uint32_t kPanelKeyStart = 0x10000;
inline constexpr uint32_t kPanelKeyStop = 0x20000;
inline constexpr uint32_t kPanelKeySeparation = 0x40000;

// The panel's button ids.
inline constexpr int32_t kStartButton = 1000;
inline constexpr int32_t kStopButton = 1001;

// NotifyPanel answers.
inline constexpr int32_t kNoMoreSettings = -4407;
inline constexpr int32_t kNotSupported = -4403;
inline constexpr int32_t kBadParameter = -4501;

}  // namespace km::ruvpanel
