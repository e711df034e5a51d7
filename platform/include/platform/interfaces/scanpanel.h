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

// The scanner information given to the library (SetScannerInfoW): {size; driver; panel name (260
// UTF-16 characters); the model's string id; text callback; command callback; three colour
// bytes and a spare one; simulated-device flag; the driver's value}.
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

// A control record of NotifyPanel codes 6 and 11: {size; control id; flags; value; text;
// enabled; caller's data; sub-record}.
struct PanelControlRecord {
  uint32_t cbSize;
  int32_t lControlId;
  uint32_t dwFlags;
  int32_t lValue;
  const char* pszText;
  int32_t bEnabled;
  int32_t lData;
  void* pSubRecord;
};
static_assert(offsetof(PanelControlRecord, pszText) == 16);
static_assert(offsetof(PanelControlRecord, pSubRecord) == 32);
static_assert(sizeof(PanelControlRecord) == 40);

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

// The list sub-record: {size of the whole record; entry count} and then one 64-byte text per
// choice.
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
