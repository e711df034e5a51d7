// One ASPI execute request with everything the layer may touch while it holds it: the request
// block, its completion event and its own data area.
#pragma once

#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "kit/device/AspiInterface.h"
#include "platform/handles.h"
#include "platform/sync.h"

struct SDKAspiRequest {
  SRB_ExecSCSICmd srb{};
  HANDLE hEvent = nullptr;  // manual reset, signalled by the layer on completion
  std::vector<BYTE> data;

  SDKAspiRequest() = default;
  ~SDKAspiRequest() {
    if (hEvent) CloseHandle(hEvent);
  }
  SDKAspiRequest(const SDKAspiRequest&) = delete;
  SDKAspiRequest& operator=(const SDKAspiRequest&) = delete;

  // Null when the event cannot be made.
  static std::unique_ptr<SDKAspiRequest> Create() {
    std::unique_ptr<SDKAspiRequest> request(new (std::nothrow) SDKAspiRequest);
    if (!request) return nullptr;
    request->hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!request->hEvent) return nullptr;
    return request;
  }

  // The layer writes the status from its own thread.
  BYTE Status() const { return std::atomic_ref<BYTE>(const_cast<BYTE&>(srb.SRB_Status)).load(); }
};
