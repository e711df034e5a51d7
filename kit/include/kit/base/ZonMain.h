// ZonMain: the library's one entry point for the host.
//
// Every host call passes through it: ZON_DRV_NDRIVER opens a driver instance, ZON_DRV_EDRIVER
// closes one, and every other message goes to the instance's HandleMessage. The parameters are
// pointer-sized because hosts pass addresses in them (the open record, text buffers); values
// are taken from their low 32 bits. The handle is the 32-bit handle the open wrote into the
// host's open record; an unknown handle is refused with ZON_ERR_PARAM, a null one answers 0.
// The answer is the host result form (see SDKDriverBaseC::HandleMessage).
//
// An instance lives until the last request running on it has returned: ZON_DRV_EDRIVER sent
// while another thread is inside a request on the same instance cancels a page under way, waits
// for that request, then ends the instance; requests sent once the end has begun are refused
// with ZON_ERR_PARAM (SDKInstanceTableC).
#pragma once

#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t ZonMain(uintptr_t hHandle, uint32_t iMessage,
                                                                  uintptr_t lParam1, uintptr_t lParam2);
