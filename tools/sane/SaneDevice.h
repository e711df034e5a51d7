// An open device: its options and the batch a frontend takes page by page. Each sane_start takes
// the next page (the first starts the batch; front and back are pages in turn when both sides are
// scanned) and each sane_read the next bytes of the page straight from the driver into the
// frontend's buffer, converted there to SANE's form. A cancel, from a signal handler or another
// thread too, is a flag: the next read or start cancels the batch through the driver.
#pragma once

#include <sane/sane.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "sane/SaneOptions.h"
#include "sane/SaneRows.h"
#include "scan/ScanSession.h"

namespace km::tools {
class DriverHost;
}

namespace km::sane {

// The SANE status of a driver's failing answer: a jam, an open cover, no paper, a busy device;
// any other fault of the scanner an I/O error.
SANE_Status StatusOf(int32_t answer);

class Device {
 public:
  // `session` takes the batches through the driver instance `host`, whose scanner is the device.
  Device(const km::tools::DriverHost& host, km::tools::ScanSession& session);
  // Ends a batch still running (its pages scanned ahead dropped).
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  DeviceOptions& Options() { return m_options; }

  SANE_Status Parameters(SANE_Parameters& parameters) const;
  SANE_Status Start();
  SANE_Status Read(SANE_Byte* data, SANE_Int most, SANE_Int& length);
  // Safe in a signal handler: only marks the batch cancelled.
  void Cancel() { m_cancel.store(true); }
  SANE_Status SetIoMode(bool nonBlocking);
  SANE_Status SelectFd(SANE_Int& fd);

 private:
  enum class State { Idle, InBatch, InPage, PageEnded };

  // Ends the batch, dropping the pages the driver scanned ahead when `clearAhead`.
  void EndBatch(bool clearAhead);
  // The driver's failure: told to the debug output, the batch ended; its SANE status.
  SANE_Status Failed(int32_t answer, const std::string& step);
  void Readable(bool readable);

  const km::tools::DriverHost& m_host;
  km::tools::ScanSession& m_session;
  DeviceOptions m_options;
  std::atomic<bool> m_cancel{false};
  State m_state = State::Idle;
  km::tools::ScannedPage m_page;
  km::tools::PageLayout m_layout;
  RowConversion m_conversion{0, 1, 8, false, false};
  uint64_t m_promised = 0;   // the bytes the page's tags promise; 0 when they do not tell
  uint64_t m_delivered = 0;  // the bytes of the page handed to the frontend
  bool m_nonBlocking = false;
  int m_pipe[2] = {-1, -1};  // readable while a page has bytes to read
};

}  // namespace km::sane
