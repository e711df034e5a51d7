// Helpers of the transport and I/O layer tests: a private root with the service modules
// installed in its System folder, simulated scanners, and a pass-through whose model match
// the test chooses.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "devsim/Config.h"
#include "devsim/Target.h"
#include "kit/device/SDKSTIPassthroughC.h"
#include "testsupport/Codes.h"
#include "testsupport/TempRoot.h"

namespace km::test {

using Bytes = std::vector<uint8_t>;

// The pass-through as a driver class would make it: the model's still-image devices are those
// whose description is "TARVEX KM-310 USB", unless the test gives its own rule.
class TestPassthrough : public SDKSTIPassthroughC {
 public:
  bool MatchSTI(const void* pRecord) override;
  std::function<bool(const StiDeviceRecord&)> match;
};

class TransportTest : public TempRootTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Copies "sti.so" or "wnaspi32.so" into C:\Windows\System32 under the root.
  void Install(const std::string& module);
  void InstallBoth() {
    Install("sti");
    Install("wnaspi32");
  }
  // A small simplex scanner on USB (Still Image) or SCSI (ASPI, at the given target id).
  static devsim::SimConfig Usb();
  static devsim::SimConfig Scsi(uint8_t id = 2);
  // The command log of attached scanner `n`: the operation codes received.
  static std::vector<uint8_t> OpCodes(size_t n = 0);
};

// The driver log under the root, "" when there is none.
std::string DriverLogText(const ScopedRoot& root);
// The texts of the driver log's lines (what follows the time stamp, without the line end), in
// order; lines without a time stamp are left out.
std::vector<std::string> DriverLogMessages(const ScopedRoot& root);

// The error code thrown by f, or 0.

inline const Bytes kTestUnitReady = {0x00, 0, 0, 0, 0, 0};

}  // namespace km::test
