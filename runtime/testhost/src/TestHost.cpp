/*
 * Plays the host's side for drivers under test: message and yield functions are registered with
 * the runtime and called back through numeric handles. A message to a chain element finds its
 * object by resolving the handle, while the host's functions find theirs through one process-wide
 * pointer, set and cleared by TestHost. Both kinds of message end in Recorder::Receive, which
 * stores the message and then picks the answer. Script answers before the messages are sent, as
 * each message is answered on arrival.
 */
#include "testhost/TestHost.h"

#include <atomic>
#include <stdexcept>

#include "runtime/hostobjects.h"

namespace km::testhost {
namespace {

using runtime::HostObjectKind;

std::atomic<TestHost*>& Current() {
  static std::atomic<TestHost*> current{nullptr};
  return current;
}

}  // namespace

void Recorder::Answer(uint32_t code, int32_t result) {
  AnswerWith(code, [result](const ChainMessage&) { return result; });
}

void Recorder::AnswerWith(uint32_t code, Reply reply) {
  std::lock_guard<std::mutex> g(m_lock);
  // Replies are keyed by the low 16 bits, so codes 0x10005 and 5 share one. A later reply for the
  // same key replaces the earlier one.
  m_replies[code & 0xFFFF] = std::move(reply);
}

void Recorder::SetDefaultAnswer(int32_t result) {
  std::lock_guard<std::mutex> g(m_lock);
  m_default = result;
}

std::vector<ChainMessage> Recorder::Messages() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_messages;
}

std::vector<uint32_t> Recorder::Codes() const {
  std::lock_guard<std::mutex> g(m_lock);
  std::vector<uint32_t> codes;
  for (const auto& m : m_messages) codes.push_back(m.code);
  return codes;
}

size_t Recorder::Count(uint32_t code) const {
  std::lock_guard<std::mutex> g(m_lock);
  size_t n = 0;
  // Compares the full code, unlike the reply lookup: a message 0x10005 gets the reply for 5 but
  // isn't counted under 5.
  for (const auto& m : m_messages) n += m.code == code;
  return n;
}

// Forgets only the messages; scripted replies and the default answer stay.
void Recorder::Clear() {
  std::lock_guard<std::mutex> g(m_lock);
  m_messages.clear();
}

int32_t Recorder::Receive(const ChainMessage& message) {
  Reply reply;
  int32_t answer;
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_messages.push_back(message);
    auto it = m_replies.find(message.code & 0xFFFF);
    // Copied under the lock, so the reply can run after unlocking even if another thread replaces
    // it meanwhile.
    if (it != m_replies.end()) reply = it->second;
    answer = m_default;
  }
  return reply ? reply(message) : answer;  // outside the lock: a reply may send on
}

ChainElement::ChainElement()
    : m_function(
          runtime::RegisterHostFunction(&ChainElement::Proc, HostObjectKind::MessageFunction)),
      m_handle(runtime::RegisterHostObject(this, HostObjectKind::ChainElement)) {}

ChainElement::~ChainElement() { runtime::UnregisterHostObject(m_handle); }

int32_t ChainElement::Proc(uintptr_t handle, uint32_t code, uintptr_t param1, uintptr_t param2) {
  // Checked before the cast, which would cut 0x100000001 down to 1 and could reach the wrong
  // element.
  if (handle > UINT32_MAX) return -4501;
  auto* self = static_cast<ChainElement*>(
      runtime::ResolveHostObject(static_cast<uint32_t>(handle), HostObjectKind::ChainElement));
  if (!self) return -4501;  // not an element of this host: refused as a bad parameter
  return self->Receive(ChainMessage{handle, code, param1, param2});
}

TestHost::TestHost()
    : m_hostFunction(
          runtime::RegisterHostFunction(&TestHost::HostProc, HostObjectKind::MessageFunction)),
      m_yieldFunction(
          runtime::RegisterHostFunction(&TestHost::YieldProc, HostObjectKind::YieldCallback)) {
  TestHost* expected = nullptr;
  // Takes the place only if it is empty, so a second host throws and the first stays current.
  if (!Current().compare_exchange_strong(expected, this))
    throw std::logic_error("one TestHost at a time");
}

TestHost::~TestHost() {
  // Cleared before the handles go: a call that arrives in between finds no host and gets 0.
  Current().store(nullptr);
  runtime::UnregisterHostObject(m_hostFunction);
  runtime::UnregisterHostObject(m_yieldFunction);
}

int TestHost::YieldCalls() const {
  std::lock_guard<std::mutex> g(m_yieldLock);
  return m_yieldCalls;
}

void TestHost::YieldAnswer(int fromCall, int32_t result) {
  std::lock_guard<std::mutex> g(m_yieldLock);
  m_yieldFrom = fromCall;
  m_yieldResult = result;
}

int32_t TestHost::HostProc(uintptr_t handle, uint32_t code, uintptr_t param1, uintptr_t param2) {
  TestHost* host = Current().load();
  return host ? host->m_host.Receive(ChainMessage{handle, code, param1, param2}) : 0;
}

int32_t TestHost::YieldProc() {
  TestHost* host = Current().load();
  if (!host) return 0;
  std::lock_guard<std::mutex> g(host->m_yieldLock);
  int call = ++host->m_yieldCalls;
  // A start of 0, the initial value, means no scripted answer. Calls made before YieldAnswer count
  // too: after five calls, a start of 3 takes effect on the next one.
  return host->m_yieldFrom > 0 && call >= host->m_yieldFrom ? host->m_yieldResult : 0;
}

// m_bytes is declared before m_handle, so the array exists by the time its address is registered.
HostContextBlock::HostContextBlock(uint32_t hostFunction)
    : m_handle(runtime::RegisterHostObject(m_bytes.data(), HostObjectKind::ContextBlock)) {
  for (int i = 0; i < 4; ++i) m_bytes[i] = static_cast<uint8_t>(hostFunction >> (8 * i));
  const uint32_t self = m_handle;
  for (int i = 0; i < 4; ++i) m_bytes[8 + i] = static_cast<uint8_t>(self >> (8 * i));
  // The block's own size, low byte first: 540 is 0x21C, stored as 0x1C and 0x02.
  m_bytes[16] = static_cast<uint8_t>(m_bytes.size() & 0xFF);
  m_bytes[17] = static_cast<uint8_t>(m_bytes.size() >> 8);
}

HostContextBlock::~HostContextBlock() { runtime::UnregisterHostObject(m_handle); }

}  // namespace km::testhost
