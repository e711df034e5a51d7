// The kit runtime's services that the dialogs and the preview use, bound by ordinal like the
// others (kit/base/SDKRuntime.h). Without the runtime a call fails with ZON_ERR_NOLIBRARY.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Announces a dialog window that is starting (268).
int32_t SDKRtRegisterDialog(HWND hwnd);
// Image containers of the preview: made into an item (310) and released (311).
int32_t SDKRtPrepareImage(void* pItem, void* pImage);
int32_t SDKRtReleaseImage(void* pImage);
// The image module named pszName opened into a module record (29), given the item's container
// (70), and closed (30).
int32_t SDKRtCreateModuleElement(const char* pszName, void* pRecord);
int32_t SDKRtGiveImage(void* pRecord, void* pImage);
int32_t SDKRtCloseModuleElement(void* pRecord);
// One transfer through the instance's chain into a data buffer (35).
int32_t SDKRtRunChain(uintptr_t contextBlock, void* pBuffer, int32_t iSize);
