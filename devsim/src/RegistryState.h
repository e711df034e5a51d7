// The registry's inner view for the services: per scanner, the Still Image device lock and the
// ASPI time-out, and the ASPI requests in progress.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "devsim/Registry.h"

namespace km::devsim {

struct ScannerSlot {
  AttachedScanner scanner;
  // Still Image device lock: the owning device object, or null.
  std::mutex lockMutex;
  std::condition_variable lockFree;
  const void* lockOwner = nullptr;
  // ASPI command time-out in seconds (0: none).
  std::atomic<uint32_t> aspiTimeoutSeconds{0};
};

// The slots, after the default attachment on first use.
std::vector<std::shared_ptr<ScannerSlot>> ScannerSlots();
std::shared_ptr<ScannerSlot> FindSlotByName(const std::u16string& internalName);
std::shared_ptr<ScannerSlot> FindScsiSlot(uint8_t target, uint8_t lun);
EventSignalFunction EventSignal();

// ASPI requests being executed, so that an abort request can find them.
void BeginRequest(const void* srb, std::shared_ptr<Km310> target);
void EndRequest(const void* srb);
bool AbortRequest(const void* srb);

}  // namespace km::devsim
