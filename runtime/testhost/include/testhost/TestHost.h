// A host for tests: what a host application gives the drivers of its chain.
//
//   - ChainElement: a next element of the driver chain. Its message function records every
//     message that reaches it and answers as scripted. Record() is the four-word next-element
//     record {function, 0, handle, 0} a host gives a driver (ZON_DRV_SETNEXT).
//   - TestHost: the host message function (recording and scripted in the same way), the host's
//     yield callback (counting its calls) and the open record of a driver instance. One TestHost
//     lives at a time: the host function and the yield callback have no handle of their own to
//     find it by.
//   - HostContextBlock: a context block registered with the runtime whose first word names the
//     host function, for driving the runtime's chain send before a driver exists.
// Function and object handles are registered with the runtime and unregistered on destruction.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace km::testhost {

struct ChainMessage {
  uintptr_t handle;
  uint32_t code;
  uintptr_t param1;
  uintptr_t param2;
};

// Records messages and answers them: a scripted answer for a code (its low 16 bits), else the
// default answer (0). Safe to use from several threads.
class Recorder {
 public:
  using Reply = std::function<int32_t(const ChainMessage&)>;
  void Answer(uint32_t code, int32_t result);
  void AnswerWith(uint32_t code, Reply reply);
  void SetDefaultAnswer(int32_t result);
  std::vector<ChainMessage> Messages() const;
  std::vector<uint32_t> Codes() const;
  size_t Count(uint32_t code) const;
  void Clear();
  int32_t Receive(const ChainMessage& message);

 private:
  mutable std::mutex m_lock;
  std::vector<ChainMessage> m_messages;
  std::map<uint32_t, Reply> m_replies;
  int32_t m_default = 0;
};

class ChainElement : public Recorder {
 public:
  ChainElement();
  ~ChainElement();
  ChainElement(const ChainElement&) = delete;
  ChainElement& operator=(const ChainElement&) = delete;
  uint32_t Function() const { return m_function; }  // the shared element message function
  uint32_t Handle() const { return m_handle; }      // this element
  std::array<uint32_t, 4> Record() const { return {m_function, 0, m_handle, 0}; }

 private:
  static int32_t Proc(uintptr_t handle, uint32_t code, uintptr_t param1, uintptr_t param2);
  uint32_t m_function;
  uint32_t m_handle;
};

class TestHost {
 public:
  TestHost();
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // The messages drivers put into the host's chain, and the host's answers to them.
  Recorder& Host() { return m_host; }
  uint32_t HostFunction() const { return m_hostFunction; }

  // The yield callback: answers 0, or `result` from call number `fromCall` (1-based) on.
  uint32_t YieldFunction() const { return m_yieldFunction; }
  int YieldCalls() const;
  void YieldAnswer(int fromCall, int32_t result);

  // The open record of ZON_DRV_NDRIVER: {host function, value 1, 0 (receives the handle), value 2}.
  std::array<uint32_t, 4> OpenRecord(uint32_t value1 = 0, uint32_t value2 = 0) const {
    return {m_hostFunction, value1, 0, value2};
  }

 private:
  static int32_t HostProc(uintptr_t handle, uint32_t code, uintptr_t param1, uintptr_t param2);
  static int32_t YieldProc();
  Recorder m_host;
  uint32_t m_hostFunction;
  uint32_t m_yieldFunction;
  mutable std::mutex m_yieldLock;
  int m_yieldCalls = 0;
  int m_yieldFrom = 0;
  int32_t m_yieldResult = 0;
};

class HostContextBlock {
 public:
  explicit HostContextBlock(uint32_t hostFunction);
  ~HostContextBlock();
  HostContextBlock(const HostContextBlock&) = delete;
  HostContextBlock& operator=(const HostContextBlock&) = delete;
  uint32_t Handle() const { return m_handle; }

 private:
  std::array<uint8_t, 540> m_bytes{};
  uint32_t m_handle;
};

}  // namespace km::testhost
