// Functions the driver module exports by name for its dialogs: the push functions of the preset
// controls, the handlers of the new-preset dialog and the network manager's push function. Each
// takes the driver and a window and answers the driver operation's result.
#pragma once

#include <cstdint>
#include <span>

#include "platform/modules.h"
#include "platform/types.h"

class SDKDriverBaseC;

int32_t SDKProfileNewFunc(SDKDriverBaseC* pDriver, HWND hwnd);
int32_t SDKProfileDeleteFunc(SDKDriverBaseC* pDriver, HWND hwnd);
int32_t SDKProfileImportFunc(SDKDriverBaseC* pDriver, HWND hwnd);
int32_t PROFILE_NEW_start(SDKDriverBaseC* pDriver, HWND hwnd);
int32_t PROFILE_NEW_exit(SDKDriverBaseC* pDriver, HWND hwnd);
// Opens the network manager over the window's parent (or the window); answers 0.
int32_t SDKNetworkDialogFunc(SDKDriverBaseC* pDriver, HWND hwnd);

// Their entries for the module's export table, under their decorated names
// ("_SDKProfileNewFunc@8" ...).
std::span<const km::platform::ExportEntry> SDKPresetDialogExports();
std::span<const km::platform::ExportEntry> SDKNetworkDialogExports();
