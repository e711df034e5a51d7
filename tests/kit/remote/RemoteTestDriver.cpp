/*
 * Keeps a record of the messages that reach the test driver and lets a test set its network
 * answers. HandleMessage adds each message to one process-wide journal and then passes it to the
 * base driver, while the test reads or waits on that journal from its own thread. Reset also puts
 * the answers back to zero, so a test sets them after it.
 */
#include "RemoteTestDriver.h"

#include <new>

#include "kit/base/ZonCodes.h"

namespace remotetest {
namespace {

constexpr SDKDefValueEntry kRemoteDefaults[] = {SDKDefSection(150), SDKDefNumber(12004, 25000), SDKDefEnd()};

}  // namespace

DriverJournal& DriverJournal::Get() {
  static DriverJournal journal;
  return journal;
}

void DriverJournal::Reset() {
  std::lock_guard<std::mutex> g(m_lock);
  m_messages.clear();
  openAnswer = 0;
  openThrows = false;
  respondAnswer = 0;
}

// The lock is released before the notify, so a woken waiter can take it at once.
void DriverJournal::Add(DriverMessage message) {
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_messages.push_back(std::move(message));
  }
  m_changed.notify_all();
}

std::vector<DriverMessage> DriverJournal::Messages() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_messages;
}

size_t DriverJournal::Count(uint16_t code) {
  std::lock_guard<std::mutex> g(m_lock);
  size_t n = 0;
  for (const auto& m : m_messages) n += m.code == code ? 1 : 0;
  return n;
}

// Counts from the last Reset, so messages that came before the call satisfy it too.
bool DriverJournal::WaitFor(uint16_t code, size_t count) {
  std::unique_lock<std::mutex> g(m_lock);
  return m_changed.wait_for(g, std::chrono::seconds(10), [&] {
    size_t n = 0;
    for (const auto& m : m_messages) n += m.code == code ? 1 : 0;
    return n >= count;
  });
}

const SDKDefValueEntry* RemoteTestDriverC::GetDefaultValueTable() { return kRemoteDefaults; }

int32_t RemoteTestDriverC::HandleMessage(uintptr_t hHandle, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2) {
  DriverMessage message{wCode, static_cast<uint32_t>(lParam1), {}};
  // Copied into a string of its own, so the journal does not depend on the caller's buffer later.
  if (wCode == ZON_TAG_SET_ASCII && lParam2) message.text = reinterpret_cast<const char*>(lParam2);
  DriverJournal::Get().Add(std::move(message));
  return SDKDriverBaseC::HandleMessage(hHandle, wCode, lParam1, lParam2);
}

int32_t RemoteTestDriverC::NetworkOpen() {
  DriverJournal& journal = DriverJournal::Get();
  if (journal.openThrows) throw journal.openAnswer;
  return journal.openAnswer;
}

int32_t RemoteTestDriverC::NetworkRespond() { return DriverJournal::Get().respondAnswer; }

}  // namespace remotetest

// The factory the model's driver supplies; here it makes the link's test driver.
SDKDriverBaseC* CreateDriver() {
  auto* driver = new (std::nothrow) remotetest::RemoteTestDriverC;
  if (!driver) throw ZON_ERR_NOMEM;
  return driver;
}
