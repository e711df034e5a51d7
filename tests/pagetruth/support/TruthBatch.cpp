/*
 * Drives a loaded driver through one batch: the settings go in first, then the caller's own
 * requests, and the session moves each page into the caller's Batch. StartDriver must have
 * succeeded on the same host before ScanBatch.
 */
#include "support/TruthBatch.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "scan/DriverRoot.h"
#include "scan/ScanSettings.h"

namespace pagetruth {

void StartDriver(km::tools::DriverHost& host) {
  std::string error;
  ASSERT_TRUE(host.Load(std::string(km::tools::kDriverModuleName) + ".DLL", error)) << error;
  ASSERT_EQ(host.Open(), 0);
  ASSERT_EQ(host.Start(), 0);
}

void ScanBatch(km::tools::DriverHost& host, const km::tools::ScanOptions& options, Batch& batch,
               const std::function<void(const km::tools::DriverHost&)>& before) {
  km::tools::SettingFailure failure;
  ASSERT_TRUE(km::tools::ApplySettings(host, options, failure)) << failure.message;
  if (before) before(host);
  km::tools::ScanSession session(host);
  batch.outcome = session.Run(
      [&](km::tools::ScannedPage& page) {
        batch.pages.push_back(std::move(page));
        return true;
      },
      0);
  // front() needs at least one attached scanner, so the caller attaches it beforehand.
  batch.paper = km::devsim::AttachedScanners().front().target->PaperFed();
  EXPECT_EQ(host.Close(), 0);
}

}  // namespace pagetruth
