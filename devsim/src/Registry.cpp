// The attached simulators: the one process-wide list behind the Still Image and ASPI services.
#include "devsim/Registry.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "RegistryState.h"
#include "platform/paths.h"

namespace km::devsim {

namespace {

// Keeps the simulated scanners, the event callback and the requests in progress in one
// process-wide object behind one mutex. Public functions take the lock; the helpers ending in
// Locked expect it held, as the mutex is not recursive. Lookups go through ScannerSlots, which
// attaches the default scanner on first use and returns a copy of the list, so callers walk it
// without the lock and the shared pointers keep slots alive after a detach.
struct Registry {
  std::mutex mutex;
  bool configured = false;
  uint32_t nextNumber = 0;
  std::string defaultError;
  std::vector<std::shared_ptr<ScannerSlot>> slots;
  EventSignalFunction signal = nullptr;
  std::map<const void*, std::shared_ptr<Km310>> requests;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Number 7 gives 0007 after the backslash. The modulo keeps four digits, so names repeat from
// number 10000 on.
std::string InternalName(uint32_t number) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "KM310SIM\\%04u", number % 10000);
  return buf;
}

uint32_t AttachLocked(Registry& r, const SimConfig& config) {
  auto slot = std::make_shared<ScannerSlot>();
  slot->scanner.number = r.nextNumber++;
  slot->scanner.internalName = InternalName(slot->scanner.number);
  slot->scanner.target = std::make_shared<Km310>(config);
  r.slots.push_back(slot);
  r.configured = true;
  return slot->scanner.number;
}

void ApplyDefaultLocked(Registry& r) {
  if (r.configured) return;
  // Set before the file is read, so a file that fails to load is tried once: the list stays empty
  // and the message is kept in defaultError.
  r.configured = true;
  std::string path;
  if (const char* env = std::getenv(kConfigEnvironmentVariable)) path = env;
  if (path.empty()) {
    AttachLocked(r, DefaultConfig());
    return;
  }
  std::string error;
  if (auto config = LoadConfigFile(path, &error)) {
    AttachLocked(r, *config);
  } else {
    r.defaultError = error;
  }
}

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

uint32_t AttachScanner(const SimConfig& config) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return AttachLocked(r, config);
}

void DetachAllScanners() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.slots.clear();
  // Counts as configured, so the next lookup finds an empty list; ResetScanners clears the flag
  // and lets the default be attached again.
  r.configured = true;
}

void ResetScanners() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.slots.clear();
  r.configured = false;
  r.nextNumber = 0;
  r.defaultError.clear();
}

std::vector<AttachedScanner> AttachedScanners() {
  std::vector<AttachedScanner> list;
  for (const auto& slot : ScannerSlots()) list.push_back(slot->scanner);
  return list;
}

// Attaches nothing itself: the text is empty until a lookup has tried the default and failed.
std::string DefaultAttachError() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.defaultError;
}

void SetEventSignalFunction(EventSignalFunction function) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.signal = function;
}

std::vector<std::shared_ptr<ScannerSlot>> ScannerSlots() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  ApplyDefaultLocked(r);
  return r.slots;
}

std::shared_ptr<ScannerSlot> FindSlotByName(const std::u16string& internalName) {
  for (const auto& slot : ScannerSlots()) {
    if (slot->scanner.target->Config().connection == Connection::Usb &&
        Widen(slot->scanner.internalName) == internalName) {
      return slot;
    }
  }
  return nullptr;
}

// Answers for LUN 0 only; if two scanners share a SCSI ID, the one attached first wins.
std::shared_ptr<ScannerSlot> FindScsiSlot(uint8_t target, uint8_t lun) {
  if (lun != 0) return nullptr;
  for (const auto& slot : ScannerSlots()) {
    const SimConfig& c = slot->scanner.target->Config();
    if (c.connection == Connection::Scsi && c.scsiId == target) return slot;
  }
  return nullptr;
}

EventSignalFunction EventSignal() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.signal;
}

void BeginRequest(const void* srb, std::shared_ptr<Km310> target) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.requests[srb] = std::move(target);
}

void EndRequest(const void* srb) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.requests.erase(srb);
}

bool AbortRequest(const void* srb) {
  std::shared_ptr<Km310> target;
  {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.requests.find(srb);
    if (it == r.requests.end()) return false;
    target = it->second;
  }
  // Called after the lock is released, so a slow Abort does not hold up the registry; the copied
  // pointer keeps the target alive even if EndRequest erases the entry meanwhile.
  target->Abort();
  return true;
}

}  // namespace km::devsim
