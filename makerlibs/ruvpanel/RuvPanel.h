// The scan-panel library's exports, as its callers call them.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace km::ruvpanel {

// ---- Log ----
int32_t GetLogMaxSize();
int32_t SetLogMaxSize(int32_t lBytes);
// Copies the log's file name (at most cchBuffer - 1 characters); answers its length.
int32_t GetLogFileA(char* pszBuffer, int32_t cchBuffer);
int32_t SetLogFileA(const char* pszName);
// One line; null opens a new session of the log (a separator line).
int32_t WriteLogA(const char* pszText);
int32_t WriteMemoryLog(int32_t lFirst, int32_t lSecond);
// The name of a constant: kind 2 tag ids, kind 4 error codes. Answers the text's length, -1 when
// the constant has no name.
int32_t GetConstantStringA(int32_t lCode, char* pszBuffer, int32_t cchBuffer, int32_t lKind, int32_t lFlags);
// A host message before (null result) or after dispatch.
int32_t WriteHandleMessageLog(uint32_t dwContext, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2,
                              const int32_t* plResult);
using VMMapLineProc = int32_t (*)(const char* pszLine);
// The address-space map of a process (0: this one), one line per call; answers the line count.
int32_t VMMap(VMMapLineProc pfnLine, uint32_t dwProcessId, int32_t lFlag);

// ---- Settings profile ----
int32_t GetZonProfileName(char* pszBuffer, int32_t cchBuffer);
int32_t GetZonProfileInt(const char* pszSection, const char* pszKey, int32_t lDefault);
int32_t GetZonProfileString(const char* pszSection, const char* pszKey, const char* pszDefault, char* pszBuffer,
                            int32_t cchBuffer);
int32_t WriteZonProfileString(const char* pszSection, const char* pszKey, const char* pszValue);

// ---- Panel ----
struct PanelScannerInfo;
using PanelPrescanProc = int32_t (*)(void* pDriver, int32_t lPhase);
intptr_t CreatePanelA(const char* pszName);
intptr_t CreatePanelExA(const char* pszName, uint32_t dwFlags);
BOOL DestroyPanel(intptr_t hPanel);
int32_t ShowPanel(HWND hWnd, int32_t nShow);
int32_t PrescanA(HWND hWnd, PanelPrescanProc pfnPreview);
int32_t CancelPrescan();
int32_t SetPanelState(int32_t lState, HWND hWnd);
uint32_t GetPanelState(int32_t lWhich, HWND hWnd);
void* RuvMemoryAlloc(uint32_t dwSize);
void RuvMemoryFree(void* pBlock);
int32_t SetScannerInfoW(const void* pInfo);
int32_t DeleteScannerInfo(void* pDriver);
int32_t NotifyPanel(const char* pszText, int32_t lCode, intptr_t lValue, void* pData);
int32_t GetVersionA(char* pszBuffer, int32_t cchBuffer);
int32_t GetWindowType();
HWND GetWindowHandle(int32_t lWhich);
int32_t SetScrollMode(int32_t lMode);

}  // namespace km::ruvpanel

namespace km::ruvpanel {

// The driver's callbacks, as the driver hands them over in its scanner information.
using PanelCommandProc = int32_t (*)(void* pDriver, intptr_t lParameter, int32_t lCommand, intptr_t lValue,
                                     void* pData);
using PanelTextProc = int32_t (*)(void* pRecord);

// The scanner information: in this order {size; driver; panel name (260 UTF-16 characters); the
// model's string id; text callback; command callback; three colour bytes and a spare one;
// simulated-device flag; the driver's value}. The driver and the callbacks are pointer-sized.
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

// A control record of NotifyPanel codes 6 and 11: {size; control id; flags; value; text;
// enabled; caller's data; sub-record}, the text and the sub-record pointer-sized.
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
