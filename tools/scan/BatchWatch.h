// What km310-scan watches while the driver scans a batch. The driver calls the host's yield
// callback (its YieldProc setting) while the host waits for a page or its data: the callback
// cancels the batch as soon as a stop signal has come (or the page sink asked to stop), wherever
// the driver waits, for the next sheet under manual feed too. Under manual feed (ManualFeedEx 2
// or 3) the driver waits for the next sheet once the feeder is empty, until the batch is stopped:
// the callback says so once per wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace km::tools {

class DriverHost;

class BatchWatch {
 public:
  using Say = std::function<void(const std::string&)>;
  // `stopped` tells whether to cancel; `feederEmpty` whether the scanner that scans has no sheet
  // left (nothing: not known). The driver's YieldProc is set for the watch's life.
  BatchWatch(const DriverHost& host, std::function<bool()> stopped, std::function<bool()> feederEmpty, Say say);
  ~BatchWatch();
  BatchWatch(const BatchWatch&) = delete;
  BatchWatch& operator=(const BatchWatch&) = delete;

  // A page came: a wait for a sheet after it is told again.
  void PageTaken() {
    m_told = false;
    m_emptySince.reset();
  }
  // Whether the driver waited for a sheet under manual feed.
  bool WaitedForASheet() const { return m_waited; }

 private:
  static int32_t Yield();
  int32_t Poll();

  const DriverHost& m_host;
  std::function<bool()> m_stopped;
  std::function<bool()> m_feederEmpty;
  Say m_say;
  uint32_t m_function = 0;
  uint16_t m_yieldTag = 0;
  bool m_manualFeed = false;
  bool m_told = false;
  std::optional<std::chrono::steady_clock::time_point> m_emptySince;
  bool m_waited = false;
};

}  // namespace km::tools
