// The process-wide list of simulated scanners that the Still Image and ASPI services stand
// in front of. A host or a test attaches scanners with their configs; when nothing has been
// attached by the time a service is first used, one scanner is attached from the config file
// named by KM310_DEVSIM_CONFIG (see Config.h), or with DefaultConfig() when that variable is
// not set.
//
// Each attached scanner has a number (0, 1, ...). A USB scanner is offered by the Still Image
// service as the device "TARVEX KM-310 USB" with the internal name "KM310SIM\000<number>"; a
// SCSI scanner is offered by the ASPI service on host adapter 0 at its configured target id,
// logical unit 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devsim/Config.h"
#include "devsim/Target.h"

namespace km::devsim {

inline constexpr const char* kStiDeviceDescription = "TARVEX KM-310 USB";

struct AttachedScanner {
  uint32_t number = 0;
  std::string internalName;  // Still Image internal device name
  std::shared_ptr<Km310> target;
};

// Attaches a scanner and returns its number.
uint32_t AttachScanner(const SimConfig& config);
// Removes every scanner; the services then see none (open devices report "no device").
void DetachAllScanners();
// Back to the first-use state: nothing attached and the default not yet applied.
void ResetScanners();
// The attached scanners, applying the default attachment on first use.
std::vector<AttachedScanner> AttachedScanners();
// The problem met while applying the default (a config file that did not parse), or empty.
std::string DefaultAttachError();

// How the ASPI service signals an event handle given in SRB_PostProc with SRB_EVENT_NOTIFY.
// The platform layer's event objects install their SetEvent here; without it such requests
// complete without a signal (they are finished when SendASPI32Command returns).
using EventSignalFunction = void (*)(void* eventHandle);
void SetEventSignalFunction(EventSignalFunction function);

}  // namespace km::devsim
