// The engine's entry points of the client virtual driver and the one client object they share.
#include <exception>
#include <mutex>
#include <new>

#include "kit/remote/CCitrixClient.h"

namespace {

// Passes the engine's driver calls on to one shared client object, which is created when an entry
// first needs it. Closing takes the client out of its owner, so a later entry starts with a new
// one. The lock guards only the shared pointer: calls into the client run outside it, on a copy
// that keeps the object alive. Apart from close, the entries go through ClientEntry, which turns
// exceptions into engine results.
struct CitrixClientOwner {
  // A client the engine never closed is disconnected when the module goes.
  ~CitrixClientOwner() {
    if (client) client->Disconnect();
  }
  std::mutex lock;
  std::shared_ptr<CCitrixClient> client;
};

CitrixClientOwner& ClientOwner() {
  static CitrixClientOwner owner;
  return owner;
}

// Checked and created under one lock, so two entries arriving together cannot make two clients.
std::shared_ptr<CCitrixClient> EntryClient() {
  CitrixClientOwner& owner = ClientOwner();
  std::lock_guard<std::mutex> g(owner.lock);
  if (!owner.client) owner.client = std::make_shared<CCitrixClient>();
  return owner.client;
}

// An entry never lets a failure through to the engine: it answers an engine result.
template <class Call>
int32_t ClientEntry(Call call) {
  try {
    // The temporary pointer lives until the call has returned, so a close on another thread cannot
    // destroy the client in the middle of it.
    return call(*EntryClient());
  } catch (const std::bad_alloc&) {
    return citrix::kVdNoOutputBuffer;
  } catch (...) {
    return citrix::kVdBadArgument;
  }
}

int32_t EntryOpen(citrix::VdDriverRecord* d, citrix::VdOpenRecord* open, uint16_t* length) {
  return ClientEntry([&](CCitrixClient& c) { return c.DriverOpen(d, open, length); });
}

// Does not use ClientEntry, which would create a client just to close it. With no client there is
// nothing to do and the answer is still 0.
int32_t EntryClose(citrix::VdDriverRecord* d, void* close, uint16_t* length) {
  std::shared_ptr<CCitrixClient> client;
  {
    CitrixClientOwner& owner = ClientOwner();
    std::lock_guard<std::mutex> g(owner.lock);
    // From here on SDKCitrixClient answers null, which the service thread's ServiceEnded check
    // takes as the end.
    client = std::move(owner.client);
  }
  // Runs after the lock is released: Disconnect ends the service thread, and that thread may need
  // the same lock in SDKCitrixClient. Holding it here could leave both waiting.
  if (client) {
    client->DriverClose(d, close, length);
    client->Disconnect();  // the service thread ends before the object goes
  }
  return 0;
}

int32_t EntryInfo(citrix::VdDriverRecord* d, citrix::VdInfoRecord* info, uint16_t* length) {
  return ClientEntry([&](CCitrixClient& c) { return c.DriverInfo(d, info, length); });
}

int32_t EntryPoll(citrix::VdDriverRecord* d, void* poll, uint16_t* length) {
  return ClientEntry([&](CCitrixClient& c) { return c.DriverPoll(d, poll, length); });
}

int32_t EntryQueryInformation(citrix::VdDriverRecord* d, void* query, uint16_t* length) {
  return ClientEntry([&](CCitrixClient& c) { return c.DriverQueryInformation(d, query, length); });
}

int32_t EntrySetInformation(citrix::VdDriverRecord* d, void* set, uint16_t* length) {
  return ClientEntry([&](CCitrixClient& c) { return c.DriverSetInformation(d, set, length); });
}

int32_t EntryGetLastError(citrix::VdDriverRecord* d, citrix::VdLastError* out) {
  return ClientEntry([&](CCitrixClient& c) { return c.DriverGetLastError(d, out); });
}

}  // namespace

// Never creates a client, so callers must expect null before the first entry and after a close.
std::shared_ptr<CCitrixClient> SDKCitrixClient() {
  CitrixClientOwner& owner = ClientOwner();
  std::lock_guard<std::mutex> g(owner.lock);
  return owner.client;
}

// Arriving data takes the same road as an entry, so it creates the client if there is none and
// gets exceptions back as engine results.
int32_t SDKCitrixDataArrival(citrix::VdDriverRecord* pDriver, uint16_t wChannel, const uint8_t* pData,
                             uint32_t dwLength) {
  return ClientEntry([&](CCitrixClient& c) { return c.DataAvail(pDriver, wChannel, pData, dwLength); });
}

std::span<const km::platform::ExportEntry> SDKCitrixClientExports() {
  // Static, because the returned span only points at the table and must stay valid after the
  // return.
  static const km::platform::ExportEntry entries[] = {
      km::platform::Export(citrix::kVdOpen, &EntryOpen),
      km::platform::Export(citrix::kVdClose, &EntryClose),
      km::platform::Export(citrix::kVdInfo, &EntryInfo),
      km::platform::Export(citrix::kVdPoll, &EntryPoll),
      km::platform::Export(citrix::kVdQueryInformation, &EntryQueryInformation),
      km::platform::Export(citrix::kVdSetInformation, &EntrySetInformation),
      km::platform::Export(citrix::kVdGetLastError, &EntryGetLastError),
  };
  return entries;
}
