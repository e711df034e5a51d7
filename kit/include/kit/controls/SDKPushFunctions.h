// The push functions of the kit's controls, exported by the driver module: SDKDefaultFunc puts
// every setting back to its default but UseOldAffects (0x14FE); the table readers load a gamma
// table into GammaGrayFront, GammaRedFront, GammaGreenFront or GammaBlueFront (0x56B, 0x568, 0x569,
// 0x56A, with their lengths 0x55B, 0x558, 0x559, 0x55A) or a dither pattern into pattern A
// (0x548, rows 0x518, columns 0x538) or B (0x549, 0x519, 0x539) through the driver's loaders,
// the window owning the file dialog; each does nothing without its table setting and answers 0.
#pragma once

#include <cstdint>
#include <span>

#include "platform/modules.h"
#include "platform/types.h"

class SDKDriverBaseC;

int32_t SDKDefaultFunc(SDKDriverBaseC* pDriver, HWND hwnd);
int32_t SDKDitherAReadFunc(SDKDriverBaseC* pDriver, HWND hwnd);
int32_t SDKDitherBReadFunc(SDKDriverBaseC* pDriver, HWND hwnd);
int32_t SDKGammaMonoReadFunc(SDKDriverBaseC* pDriver, HWND hwnd);
int32_t SDKGammaRedReadFunc(SDKDriverBaseC* pDriver, HWND hwnd);
int32_t SDKGammaGreenReadFunc(SDKDriverBaseC* pDriver, HWND hwnd);
int32_t SDKGammaBlueReadFunc(SDKDriverBaseC* pDriver, HWND hwnd);

// Their entries for the module's export table, with their ordinals ("SDKDefaultFunc" 2,
// "_SDKDitherAReadFunc@8" 64 ...).
std::span<const km::platform::ExportEntry> SDKPushFunctionExports();
