// A batch scanned as km310-scan scans it: the driver loaded, opened and started, the host's
// settings made, and every page taken until the feeder is empty.
#pragma once

#include <functional>
#include <vector>

#include "devsim/Registry.h"
#include "scan/DriverHost.h"
#include "scan/ScanOptions.h"
#include "scan/ScanSession.h"

namespace pagetruth {

// What a batch gave: its pages, how it ended and the paper the first attached scanner fed.
struct Batch {
  std::vector<km::tools::ScannedPage> pages;
  km::tools::BatchOutcome outcome;
  std::vector<km::devsim::Km310::FedSheet> paper;
};

// Loads the driver library and opens and starts an instance (a fatal test failure where it cannot).
void StartDriver(km::tools::DriverHost& host);
// Makes the options' settings, then the host's own requests (`before`, where given), scans until
// the feeder is empty and closes the instance.
void ScanBatch(km::tools::DriverHost& host, const km::tools::ScanOptions& options, Batch& batch,
               const std::function<void(const km::tools::DriverHost&)>& before = {});

}  // namespace pagetruth
