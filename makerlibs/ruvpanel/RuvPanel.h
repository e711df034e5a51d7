// The scan-panel library's exports, as its callers call them.
#pragma once

#include <cstdint>

#include "platform/interfaces/scanpanel.h"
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
intptr_t CreatePanelA(const char* pszName);
intptr_t CreatePanelExA(const char* pszName, uint32_t dwFlags);
BOOL DestroyPanel(intptr_t hPanel);
int32_t ShowPanel(HWND hWnd, int32_t nShow);
// Runs the prescan dialog's exchange with the driver as the script of NotifyPanel code 40 says
// (by default no image pass: the read, the timer and the view's end, accepted).
int32_t PrescanA(HWND hWnd, PanelPrescanCallback pfnCallback);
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
