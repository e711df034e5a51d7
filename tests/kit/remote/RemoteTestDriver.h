// The local driver the remote link's client opens, for the link's suites: it records the
// messages each instance receives and answers the network messages as a test sets them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"

namespace remotetest {

// One message a driver instance received: its code, its first parameter and, for a text tag,
// the text.
struct DriverMessage {
  uint16_t code = 0;
  uint32_t param1 = 0;
  std::string text;
  bool operator==(const DriverMessage&) const = default;
};

// What every instance of the process received, in order, and the answers they give.
class DriverJournal {
 public:
  static DriverJournal& Get();
  void Reset();
  void Add(DriverMessage message);
  std::vector<DriverMessage> Messages();
  // Waits until a message with this code has arrived `count` times; false after 10 seconds.
  bool WaitFor(uint16_t code, size_t count = 1);
  size_t Count(uint16_t code);

  // ZON_DRV_NETWORK_OPEN: with openThrows the code is thrown (the kit answers it in the host
  // result form), else answered as it is.
  int32_t openAnswer = 0;
  bool openThrows = false;
  int32_t respondAnswer = 0;

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<DriverMessage> m_messages;
};

class RemoteTestDriverC : public SDKDriverBaseC {
 public:
  const SDKDefValueEntry* GetDefaultValueTable() override;
  bool IsDialogOpen() override { return false; }
  int32_t HandleMessage(uintptr_t hHandle, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2) override;
  int32_t NetworkOpen() override;
  int32_t NetworkRespond() override;
};

}  // namespace remotetest
