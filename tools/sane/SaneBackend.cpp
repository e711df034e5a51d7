// The SANE backend of the KM-310: the SANE 1.0 C interface, under the names SANE's dll backend
// looks for (sane_km310_init, ...) and the plain ones (sane_init, ...). It hosts the driver as
// km310-scan does: sane_init sets up the root and the simulated scanners that km310.conf names
// (SaneConfig.h), the first request that needs the driver loads the library from the root, opens
// and starts an instance, which stays until sane_exit; one device is open at a time.
#include <sane/sane.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devsim/Registry.h"
#include "sane/SaneConfig.h"
#include "sane/SaneDevice.h"
#include "sane/SaneLog.h"
#include "scan/DriverHost.h"
#include "scan/DriverRoot.h"
#include "scan/HostSetup.h"
#include "scan/ScanListing.h"
#include "scan/ScanSession.h"
#include "scan/SimulatedScanner.h"
#include "tools/HostRoot.h"

namespace km::sane {
namespace {

using km::tools::DriverHost;

constexpr SANE_Int kBuild = 1;
// Optional in the name given to sane_open, which strips it; the names sane_get_devices lists are
// the bare connections, without it.
constexpr const char kPrefix[] = "km310:";
constexpr const char kType[] = "sheetfed scanner";

// One entry of the device list. The SANE_Device points into the strings beside it, so an entry
// must stay at its address once filled; that is why the backend keeps each one behind its own
// unique_ptr.
struct Listed {
  std::string name, vendor, model;
  SANE_Device device{};
};

// What sane_init made, until sane_exit.
struct Backend {
  BackendConfig config;
  std::optional<km::tools::HostSetup> setup;
  std::unique_ptr<DriverHost> host;
  std::unique_ptr<km::tools::ScanSession> session;  // ends after the instance
  // Filled once, when the driver starts; later listings reuse it and do not search again.
  std::vector<km::tools::FoundScanner> found;
  std::vector<std::unique_ptr<Listed>> listed;
  // The null-ended array handed to the frontend, pointing into the entries above. It holds until
  // the next sane_get_devices or sane_exit.
  std::vector<const SANE_Device*> devices;
  std::unique_ptr<Device> open;

  // The order matters. The open device goes first, because its destructor ends a running batch
  // through the session and describes failures through the host. Only then is the instance closed,
  // the session dropped and the host released. The set-up is a member and outlives this body, so
  // it can still be asked which settings were not written once the driver is gone.
  ~Backend() {
    open.reset();
    if (host) {
      if (const int32_t answer = host->Close(); answer < 0)
        Debug(1, "closing the driver failed: " + host->Describe(answer));
    }
    session.reset();
    host.reset();
    km::devsim::DetachAllScanners();
    if (setup) {
      for (const std::string& failure : setup->SettingsNotWritten()) Debug(1, "the driver " + failure);
    }
  }
};

// Null until an Init succeeds and again after sane_exit; the entry points test it to tell whether
// the backend is initialised.
Backend* g_backend = nullptr;

// The driver instance, loaded, opened and started on first use.
SANE_Status Driver(Backend& b) {
  // The host is stored only after load, open and start have all succeeded, so a failed attempt
  // leaves nothing behind here and the next request tries again from the beginning.
  if (b.host) return SANE_STATUS_GOOD;
  auto host = std::make_unique<DriverHost>();
  std::string error;
  if (!host->Load(std::string(km::tools::kDriverModuleName) + ".DLL", error, b.setup->Library())) {
    Debug(1, error);
    return SANE_STATUS_IO_ERROR;
  }
  if (const int32_t answer = host->Open(); answer < 0) {
    Debug(1, "opening the driver failed: " + host->Describe(answer));
    return StatusOf(answer);
  }
  if (const int32_t answer = host->Start(); answer < 0) {
    Debug(1, "starting the driver failed: " + host->Describe(answer));
    for (const std::string& refusal : b.setup->LockFilesRefused()) Debug(1, "the driver " + refusal);
    // The answer of this close is dropped: the frontend gets the status of the failed start, which
    // is the cause.
    host->Close();
    return StatusOf(answer);
  }
  // The session is built on the host object itself. Moving the unique_ptr on the next line changes
  // its owner but not its address, so what the session was given stays valid.
  b.session = std::make_unique<km::tools::ScanSession>(*host);
  b.host = std::move(host);
  std::string none;
  // Finding no scanner does not fail the request: the message is dropped, the list stays empty and
  // the driver still counts as started.
  b.found = km::tools::FindScanners(*b.host, none);
  return SANE_STATUS_GOOD;
}

// Builds the backend in a local owner and publishes it in g_backend as the last step. An early
// return or an exception therefore destroys the half-made backend, which also detaches the
// scanners, and leaves the global null so that sane_init can be called again.
SANE_Status Init() {
  ReadDebugLevel();
  auto b = std::make_unique<Backend>();
  b->config = ReadBackendConfig();
  const BackendConfig& c = b->config;
  // The first set-up file describes the main scanner and the others go in as a separate list:
  // files a, b, c give a and {b, c}. With one file or none the range starts at its end, so the
  // list is empty.
  km::tools::SimulatedScannerRequest request{
      c.setupFiles.empty() ? std::string() : c.setupFiles.front(), c.pagesFolder, c.generate, c.duplexSheets,
      std::vector<std::string>(c.setupFiles.size() > 1 ? c.setupFiles.begin() + 1 : c.setupFiles.end(),
                               c.setupFiles.end())};
  std::vector<km::devsim::SimConfig> scanners;
  std::string error;
  if (!km::tools::PrepareSimulatedScanners(request, scanners, error)) {
    Debug(1, error);
    return SANE_STATUS_INVAL;
  }
  try {
    // The root is km310.conf's, else a temporary one; not KM310_ROOT, which the platform sets to
    // the root in use for the driver's modules, the last one of an earlier sane_init too.
    b->setup.emplace(c.root, false, c.library, [](const std::string& line) { Debug(2, line); });
    // Only a notice: initialisation goes on, and the scanners are still fed below.
    if (const auto own = km::tools::HostSetup::DriverOwnScannerIn(); own && !c.setupFiles.empty()) {
      Debug(1, "the driver's connection is None (in " + *own + "): the scanners of km310.conf are not used");
    }
    std::vector<km::tools::CheckedPageFiles> checked;
    if (!km::tools::FeedScanners(scanners, true, checked, error)) {
      Debug(1, error);
      return SANE_STATUS_INVAL;
    }
  } catch (const std::exception& e) {
    Debug(1, e.what());
    return SANE_STATUS_ACCESS_DENIED;
  }
  Debug(2, "root " + b->setup->Root().Path());
  // From here the raw global owns the backend, and sane_exit deletes it.
  g_backend = b.release();
  return SANE_STATUS_GOOD;
}

// At the exit of a frontend that did not call sane_exit (or as the backend is unloaded, the
// handler being this library's): the driver is left as it is, its code and statics already ended
// (this handler runs after theirs), and the temporary root is removed, last.
void RemoveRootAtExit() {
  // After a regular sane_exit the global is null and there is nothing left to do here.
  if (!g_backend || !g_backend->setup) return;
  const km::tools::HostRoot& root = g_backend->setup->Root();
  if (root.IsKept()) return;
  // The overload with an error code is used because an exception leaving an exit handler would end
  // the process through std::terminate.
  std::error_code ignored;
  std::filesystem::remove_all(root.Path(), ignored);
}

}  // namespace
}  // namespace km::sane

using km::sane::Debug;
using km::sane::g_backend;

// The C linkage gives the functions plain, unmangled names, which the aliases at the end refer to;
// the default visibility exports them even in a build that hides symbols.
#define KM_SANE_EXPORT extern "C" __attribute__((visibility("default")))

// The version is filled in on every call that passes a pointer, also when the backend is already
// initialised, in which case nothing else happens. The authorisation callback is not used. The
// exit handler is registered through a static, so several rounds of init and exit in one process
// add it only once.
KM_SANE_EXPORT SANE_Status sane_km310_init(SANE_Int* version, SANE_Auth_Callback) {
  if (version) *version = SANE_VERSION_CODE(SANE_CURRENT_MAJOR, SANE_CURRENT_MINOR, km::sane::kBuild);
  if (g_backend) return SANE_STATUS_GOOD;
  // A frontend that ends without sane_exit still has the temporary root removed.
  static const bool registered = std::atexit(km::sane::RemoveRootAtExit) == 0;
  if (!registered) Debug(1, "the temporary root stays unless the frontend calls sane_exit");
  // No exception may pass through the C interface into the frontend, so what Init does not catch
  // itself becomes a status here.
  try {
    return km::sane::Init();
  } catch (const std::exception& e) {
    Debug(1, e.what());
    return SANE_STATUS_NO_MEM;
  }
}

// Ends everything at once, an open device and its batch included, so handles and device lists
// given out earlier are dead afterwards. Without a backend the delete does nothing.
KM_SANE_EXPORT void sane_km310_exit(void) {
  delete g_backend;
  g_backend = nullptr;
}

// Rebuilds the list on each call, which ends the pointers of the previous one. A driver that
// cannot be started yields an empty list with a good status; the reason goes to the debug output
// only. The local-only flag is ignored.
KM_SANE_EXPORT SANE_Status sane_km310_get_devices(const SANE_Device*** list, SANE_Bool) {
  if (!g_backend || !list) return SANE_STATUS_INVAL;
  auto& b = *g_backend;
  b.devices.clear();
  b.listed.clear();
  if (const SANE_Status status = km::sane::Driver(b); status == SANE_STATUS_GOOD) {
    for (const auto& scanner : b.found) {
      auto entry = std::make_unique<km::sane::Listed>();
      entry->name = scanner.connection;
      // SANE wants vendor and model apart, so the name is split at its first space: "Maker Model
      // 5" gives "Maker" and "Model 5". A name without a space fills both fields whole.
      const size_t space = scanner.model.find(' ');
      entry->vendor = space == std::string::npos ? scanner.model : scanner.model.substr(0, space);
      entry->model = space == std::string::npos ? scanner.model : scanner.model.substr(space + 1);
      entry->device = {entry->name.c_str(), entry->vendor.c_str(), entry->model.c_str(), km::sane::kType};
      // The pointer is taken before the entry is moved into the list. That works because the move
      // passes on ownership only, and the entry stays where it is on the heap.
      b.devices.push_back(&entry->device);
      b.listed.push_back(std::move(entry));
    }
  }
  // SANE reads the array up to a null pointer, so even an empty list has this one element.
  b.devices.push_back(nullptr);
  *list = b.devices.data();
  return SANE_STATUS_GOOD;
}

// Starts the driver if no earlier request did, then points it at the wanted scanner before the
// Device is made, since the Device takes its options from the host. A second open is refused as
// busy until the first handle is closed.
KM_SANE_EXPORT SANE_Status sane_km310_open(SANE_String_Const name, SANE_Handle* handle) {
  if (!g_backend || !handle) return SANE_STATUS_INVAL;
  auto& b = *g_backend;
  if (b.open) return SANE_STATUS_DEVICE_BUSY;
  if (const SANE_Status status = km::sane::Driver(b); status != SANE_STATUS_GOOD) return status;
  std::string wanted = name ? name : "";
  // The sizeof counts the ending null, hence the minus one: the prefix has 6 characters and a size
  // of 7. "km310:STI - 0000" becomes "STI - 0000".
  if (wanted.rfind(km::sane::kPrefix, 0) == 0) wanted.erase(0, sizeof km::sane::kPrefix - 1);
  // An empty name, or the prefix alone, means the first scanner found. If none was found the empty
  // name goes on to SelectScanner, which decides.
  if (wanted.empty() && !b.found.empty()) wanted = b.found.front().connection;
  std::string error;
  if (!km::tools::SelectScanner(*b.host, wanted, error)) {
    Debug(1, error);
    return SANE_STATUS_INVAL;
  }
  try {
    b.open = std::make_unique<km::sane::Device>(*b.host, *b.session);
  } catch (const std::exception& e) {
    Debug(1, e.what());
    return SANE_STATUS_NO_MEM;
  }
  Debug(2, "opened " + wanted);
  *handle = b.open.get();
  return SANE_STATUS_GOOD;
}

namespace {

// Gives the device for a handle, or null unless it is the one now open. The handle is only
// compared as an address and never followed, so a stale one from a closed device is turned away
// instead of being used.
km::sane::Device* Open(SANE_Handle handle) {
  return g_backend && handle && g_backend->open.get() == handle ? static_cast<km::sane::Device*>(handle) : nullptr;
}

}  // namespace

// Destroying the device ends a batch still running; the driver instance stays for the next open.
// An unknown handle is ignored.
KM_SANE_EXPORT void sane_km310_close(SANE_Handle handle) {
  if (Open(handle)) g_backend->open.reset();
}

KM_SANE_EXPORT const SANE_Option_Descriptor* sane_km310_get_option_descriptor(SANE_Handle handle, SANE_Int option) {
  auto* device = Open(handle);
  return device ? device->Options().Descriptor(option) : nullptr;
}

KM_SANE_EXPORT SANE_Status sane_km310_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action,
                                                     void* value, SANE_Int* info) {
  auto* device = Open(handle);
  if (!device) return SANE_STATUS_INVAL;
  try {
    return device->Options().Control(option, action, value, info);
  } catch (const std::exception& e) {
    Debug(1, e.what());
    return SANE_STATUS_NO_MEM;
  }
}

KM_SANE_EXPORT SANE_Status sane_km310_get_parameters(SANE_Handle handle, SANE_Parameters* parameters) {
  auto* device = Open(handle);
  if (!device || !parameters) return SANE_STATUS_INVAL;
  return device->Parameters(*parameters);
}

KM_SANE_EXPORT SANE_Status sane_km310_start(SANE_Handle handle) {
  auto* device = Open(handle);
  if (!device) return SANE_STATUS_INVAL;
  try {
    return device->Start();
  } catch (const std::exception& e) {
    Debug(1, e.what());
    return SANE_STATUS_NO_MEM;
  }
}

// Only the length pointer is checked here, because Device::Read writes to it before anything else;
// that method judges the buffer and its size itself.
KM_SANE_EXPORT SANE_Status sane_km310_read(SANE_Handle handle, SANE_Byte* data, SANE_Int most, SANE_Int* length) {
  auto* device = Open(handle);
  if (!device || !length) return SANE_STATUS_INVAL;
  return device->Read(data, most, *length);
}

// Safe in a signal handler and from another thread: it only marks the batch cancelled.
KM_SANE_EXPORT void sane_km310_cancel(SANE_Handle handle) {
  if (auto* device = Open(handle)) device->Cancel();
}

KM_SANE_EXPORT SANE_Status sane_km310_set_io_mode(SANE_Handle handle, SANE_Bool nonBlocking) {
  auto* device = Open(handle);
  return device ? device->SetIoMode(nonBlocking != SANE_FALSE) : SANE_STATUS_INVAL;
}

KM_SANE_EXPORT SANE_Status sane_km310_get_select_fd(SANE_Handle handle, SANE_Int* fd) {
  auto* device = Open(handle);
  return device && fd ? device->SelectFd(*fd) : SANE_STATUS_INVAL;
}

// The texts are literals, which the frontend must not free. The switch has no default, so a
// compiler can warn of a missing enumerator, and a number outside the enumeration falls to the
// last return.
KM_SANE_EXPORT SANE_String_Const sane_km310_strstatus(SANE_Status status) {
  switch (status) {
    case SANE_STATUS_GOOD: return "Success";
    case SANE_STATUS_UNSUPPORTED: return "Operation not supported";
    case SANE_STATUS_CANCELLED: return "Operation was cancelled";
    case SANE_STATUS_DEVICE_BUSY: return "Device busy";
    case SANE_STATUS_INVAL: return "Invalid argument";
    case SANE_STATUS_EOF: return "End of file reached";
    case SANE_STATUS_JAMMED: return "Document feeder jammed";
    case SANE_STATUS_NO_DOCS: return "Document feeder out of documents";
    case SANE_STATUS_COVER_OPEN: return "Scanner cover is open";
    case SANE_STATUS_IO_ERROR: return "Error during device I/O";
    case SANE_STATUS_NO_MEM: return "Out of memory";
    case SANE_STATUS_ACCESS_DENIED: return "Access to resource has been denied";
  }
  return "Unknown SANE status code";
}

// The plain names, for a frontend that links the backend itself.
#define KM_SANE_ALIAS(name) __attribute__((alias("sane_km310_" #name), visibility("default")))
extern "C" {
// Each alias is a second symbol for the same function, not a wrapper, so both names share one
// backend. The compiler needs the target defined in the same translation unit, which ties these
// lines to this file, and each signature has to match its target's.
SANE_Status sane_init(SANE_Int*, SANE_Auth_Callback) KM_SANE_ALIAS(init);
void sane_exit(void) KM_SANE_ALIAS(exit);
SANE_Status sane_get_devices(const SANE_Device***, SANE_Bool) KM_SANE_ALIAS(get_devices);
SANE_Status sane_open(SANE_String_Const, SANE_Handle*) KM_SANE_ALIAS(open);
void sane_close(SANE_Handle) KM_SANE_ALIAS(close);
const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle, SANE_Int) KM_SANE_ALIAS(get_option_descriptor);
SANE_Status sane_control_option(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) KM_SANE_ALIAS(control_option);
SANE_Status sane_get_parameters(SANE_Handle, SANE_Parameters*) KM_SANE_ALIAS(get_parameters);
SANE_Status sane_start(SANE_Handle) KM_SANE_ALIAS(start);
SANE_Status sane_read(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) KM_SANE_ALIAS(read);
void sane_cancel(SANE_Handle) KM_SANE_ALIAS(cancel);
SANE_Status sane_set_io_mode(SANE_Handle, SANE_Bool) KM_SANE_ALIAS(set_io_mode);
SANE_Status sane_get_select_fd(SANE_Handle, SANE_Int*) KM_SANE_ALIAS(get_select_fd);
SANE_String_Const sane_strstatus(SANE_Status) KM_SANE_ALIAS(strstatus);
}
