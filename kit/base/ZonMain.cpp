// ZonMain and the context block of a driver instance.
#include "kit/base/ZonMain.h"

#include <cstring>
#include <new>

#include "kit/base/DriverInstanceBlock.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKErrors.h"
#include "kit/base/SDKInstanceTable.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKReadMemoC.h"
#include "platform/memory.h"
#include "runtime/hostobjects.h"

namespace {

using km::runtime::HostObjectKind;

// The instance block behind a host handle: a block this entry point made (a locked global
// memory block of the block's size that names itself), or null.
DriverInstanceBlock* ResolveBlock(uintptr_t hHandle) {
  if (hHandle == 0 || hHandle > UINT32_MAX) return nullptr;
  uint32_t handle = static_cast<uint32_t>(hHandle);
  void* address = km::runtime::ResolveHostObject(handle, HostObjectKind::ContextBlock);
  if (!address) return nullptr;
  HGLOBAL memory = GlobalHandle(address);
  if (!memory || GlobalSize(memory) < sizeof(DriverInstanceBlock)) return nullptr;
  auto* block = static_cast<DriverInstanceBlock*>(address);
  if (block->dwSelfHandle != handle || block->hMemory != memory) return nullptr;
  return block;
}

void FreeBlock(DriverInstanceBlock* block, HGLOBAL memory) {
  if (block && block->dwSelfHandle) km::runtime::UnregisterHostObject(block->dwSelfHandle);
  GlobalUnlock(memory);
  GlobalFree(memory);
}

int32_t OpenInstance(uintptr_t lParam1, uintptr_t lParam2) {
  auto* record = reinterpret_cast<SDKOpenRecord*>(lParam2);
  if (!record) return ZON_ERR_PARAM;
  SDKRtAttach();
  SDKInstallOutOfMemoryHandler();

  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, sizeof(DriverInstanceBlock));
  if (!memory) return ZON_ERR_NOMEM;
  auto* block = static_cast<DriverInstanceBlock*>(GlobalLock(memory));
  if (!block) {
    GlobalFree(memory);
    return ZON_ERR_NOMEM;
  }
  std::memset(block, 0, sizeof(*block));
  block->wBlockSize = sizeof(DriverInstanceBlock);
  block->hMemory = memory;
  block->dwSelfHandle = km::runtime::RegisterHostObject(block, HostObjectKind::ContextBlock);
  block->dwHostMessageFunction = record->dwHostMessageFunction;
  block->dwHostValue1 = record->dwHostValue1;
  block->dwHostValue2 = record->dwHostValue2;
  record->dwHandle = block->dwSelfHandle;

  SDKDriverBaseC* driver = nullptr;
  try {
    driver = CreateDriver();
  } catch (...) {
    driver = nullptr;
  }
  if (!driver) {
    FreeBlock(block, memory);
    return ZON_ERR_NOMEM;
  }
  block->pDriver = driver;
  driver->m_pContextBlock = block;
  SDKInstanceTableC& instances = SDKInstanceTableC::Get();
  instances.Add(block);
  SDKInstanceUseC use = instances.Enter(block->dwSelfHandle);
  return driver->HandleMessage(block->dwSelfHandle, ZON_DRV_NDRIVER, lParam1, lParam2);
}

// Asks what runs on an ending instance to finish: a page under way is cancelled.
void CancelRunning(DriverInstanceBlock* block) {
  if (SDKDriverBaseC* driver = block->pDriver) driver->SetScanCancel();
}

int32_t CloseInstance(DriverInstanceBlock* block) {
  SDKPrint(SDK_TRACE_UNKNOWN, "beginning of edriver, count = %d",
           static_cast<int>(GlobalFlags(block->hMemory) & GMEM_LOCKCOUNT));
  if (SDKDriverBaseC* driver = block->pDriver) {
    driver->HandleMessage(block->dwSelfHandle, ZON_DRV_EDRIVER, 0, 0);
    block->pDriver = nullptr;
    delete driver;
  }
  FreeBlock(block, block->hMemory);
  SDKRtDetach();
  return 0;
}

// The host's requests on one setting or its choice, short of the settings files and the choice
// modifications: each runs with the read memo, so the settings it reaches are worked out once.
bool IsSettingRequest(uint16_t code) {
  return (code >= ZON_TAG_GET_LONG && code <= ZON_TAG_RESTORE_VALUE) ||
         (code >= ZON_CHOICE_GET_COUNT && code <= ZON_CHOICE_SET_NEXT);
}

// The requests of a batch's page flow: the states they move that settings read are part of the
// read memo's key or reported where they change, so the scan thread keeps its values across them
// (from one step to the next, and from one batch to the next).
bool IsPageFlowRequest(uint16_t code) {
  switch (code) {
    case ZON_DRV_NSTACK:
    case ZON_DRV_NPAGE:
    case ZON_DRV_NZONE:
    case ZON_DRV_SSTACK:
    case ZON_DRV_SPAGE:
    case ZON_DRV_SZONE:
    case ZON_DRV_ESTACK:
    case ZON_DRV_EPAGE:
    case ZON_DRV_EZONE:
    case ZON_DRV_NEXTPAGE:
    case ZON_DRV_NDATA:
    case ZON_DRV_SDATA:
    case ZON_DRV_DATA:
    case ZON_DRV_FORWARD:
    case ZON_DRV_STACK:
    case ZON_DRV_STRIP:
    case ZON_DRV_SCANAHEADCLEAR:
      return true;
    default:
      return false;
  }
}

int32_t Handle(SDKDriverBaseC* driver, DriverInstanceBlock* block, uint16_t code, uintptr_t lParam1, uintptr_t lParam2) {
  if (IsSettingRequest(code)) {
    SDKReadMemoC::Scope memo(driver);
    return driver->HandleMessage(block->dwSelfHandle, code, lParam1, lParam2);
  }
  // Any other request may change what the settings read (a request made from inside another):
  // this thread's memo empties. Short of the page flow's, each also empties the memos of the
  // driver's other threads (the scan thread's, kept from one batch to the next).
  SDKReadMemoC::Change change(IsPageFlowRequest(code) ? nullptr : driver);
  return driver->HandleMessage(block->dwSelfHandle, code, lParam1, lParam2);
}

int32_t Dispatch(DriverInstanceBlock* block, uint16_t code, uintptr_t lParam1, uintptr_t lParam2) {
  SDKDriverBaseC* driver = block->pDriver;
  if (!driver) return 0;
  int32_t result = Handle(driver, block, code, lParam1, lParam2);
  if (driver->m_bUnlockAfterMessage) {
    driver->m_bUnlockAfterMessage = false;
    try {
      driver->UnlockDeviceThrow();
    } catch (int32_t) {
    }
  }
  return result;
}

}  // namespace

extern "C" int32_t ZonMain(uintptr_t hHandle, uint32_t iMessage, uintptr_t lParam1, uintptr_t lParam2) {
  const uint16_t code = static_cast<uint16_t>(iMessage & 0xFFFF);
  try {
    if (code == ZON_DRV_NDRIVER) return OpenInstance(lParam1, lParam2);
    if (hHandle == 0) return 0;
    if (hHandle > UINT32_MAX) return ZON_ERR_PARAM;
    const auto handle = static_cast<uint32_t>(hHandle);
    SDKInstanceTableC& instances = SDKInstanceTableC::Get();
    if (code == ZON_DRV_EDRIVER) {
      {
        // The handle must name an intact block before the end is begun.
        SDKInstanceUseC check = instances.Enter(handle);
        if (!check || ResolveBlock(hHandle) != check.Block()) return ZON_ERR_PARAM;
      }
      return instances.End(handle, CancelRunning, CloseInstance);
    }
    // The request holds the instance: an end sent meanwhile from another thread waits for it.
    SDKInstanceUseC use = instances.Enter(handle);
    if (!use || ResolveBlock(hHandle) != use.Block()) return ZON_ERR_PARAM;
    return Dispatch(use.Block(), code, lParam1, lParam2);
  } catch (int32_t error) {
    return error;
  } catch (const std::bad_alloc&) {
    return ZON_ERR_NOMEM;
  } catch (...) {
    return ZON_ERR_SOFTWARE;  // no failure leaves the entry point as an exception
  }
}
