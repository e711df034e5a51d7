#include "scan/BatchWatch.h"

#include <atomic>
#include <chrono>

#include "kit/base/ZonCodes.h"
#include "runtime/hostobjects.h"
#include "scan/DriverHost.h"
#include "scan/TagReport.h"

namespace km::tools {
namespace {

// The watch of the batch under way: one batch at a time in a process, and the driver's yield
// callback takes no argument.
std::atomic<BatchWatch*> g_watch{nullptr};

// ManualFeedEx's feed options that feed one sheet at a time, the driver waiting for the next.
constexpr int32_t kManualFeedPosition = 2;
constexpr int32_t kManualFeedAutomatic = 3;
// How long the driver waits with the feeder empty and no page coming before it is told.
constexpr std::chrono::milliseconds kSheetWaitTold{1000};

}  // namespace

BatchWatch::BatchWatch(const DriverHost& host, std::function<bool()> stopped, std::function<bool()> feederEmpty,
                       Say say)
    : m_host(host), m_stopped(std::move(stopped)), m_feederEmpty(std::move(feederEmpty)), m_say(std::move(say)) {
  if (const auto manual = TagIdByName("ManualFeedEx")) {
    int32_t value = 0;
    if (m_host.Send(ZON_TAG_GET_LONG, *manual, reinterpret_cast<uintptr_t>(&value)) >= 0)
      m_manualFeed = value == kManualFeedPosition || value == kManualFeedAutomatic;
  }
  const auto yield = TagIdByName("YieldProc");
  if (!yield || *yield == 0) return;
  BatchWatch* none = nullptr;
  if (!g_watch.compare_exchange_strong(none, this)) return;
  m_function = km::runtime::RegisterHostFunction(&BatchWatch::Yield, km::runtime::HostObjectKind::YieldCallback);
  if (m_host.Send(ZON_TAG_SET_LONG, *yield, m_function) >= 0) {
    m_yieldTag = *yield;
  } else {
    km::runtime::UnregisterHostObject(m_function);
    m_function = 0;
    g_watch.store(nullptr);
  }
}

BatchWatch::~BatchWatch() {
  if (m_function == 0) return;
  if (m_host.IsOpen()) m_host.Send(ZON_TAG_SET_LONG, m_yieldTag, 0);
  km::runtime::UnregisterHostObject(m_function);
  g_watch.store(nullptr);
}

int32_t BatchWatch::Yield() {
  BatchWatch* watch = g_watch.load();
  return watch ? watch->Poll() : 0;
}

// A negative answer ends the driver's wait with that code, the batch cancelled.
int32_t BatchWatch::Poll() {
  if (m_stopped && m_stopped()) return ZON_ERR_CANCEL;
  // The sheets fed last are still being read at first: the driver waits for the next sheet once
  // no page has come for a moment with the feeder empty.
  if (m_manualFeed && !m_told && m_feederEmpty && m_feederEmpty()) {
    const auto now = std::chrono::steady_clock::now();
    if (!m_emptySince) m_emptySince = now;
    if (now - *m_emptySince < kSheetWaitTold) return 0;
    m_told = true;
    m_waited = true;
    if (m_say) m_say("waiting for the next sheet (manual feed): put it in the feeder, or stop the batch with Ctrl-C");
  }
  return 0;
}

}  // namespace km::tools
