// The open driver instances and the host requests running on each.
#include "kit/base/SDKInstanceTable.h"

#include <algorithm>
#include <chrono>

#include "kit/base/ZonCodes.h"

struct SDKInstanceUseC::Entry {
  DriverInstanceBlock* pBlock = nullptr;
  uint32_t dwHandle = 0;
  std::vector<std::thread::id> users;  // one per use held, the thread that entered it
  bool bEnding = false;
  std::thread::id ender;               // the thread running (or to run) the end
  SDKInstanceTableC::EndProc pDeferredEnd = nullptr;  // an end left to the last use
};

namespace {

// How often the end asks the running requests again to finish while it waits.
constexpr std::chrono::milliseconds kCancelAgain{20};

}  // namespace

SDKInstanceUseC::SDKInstanceUseC(SDKInstanceTableC* pTable, std::shared_ptr<Entry> entry, DriverInstanceBlock* pBlock)
    : m_pTable(pTable), m_Entry(std::move(entry)), m_pBlock(pBlock) {}

SDKInstanceUseC::SDKInstanceUseC(SDKInstanceUseC&& other) noexcept
    : m_pTable(other.m_pTable), m_Entry(std::move(other.m_Entry)), m_pBlock(other.m_pBlock) {
  other.m_pTable = nullptr;
  other.m_pBlock = nullptr;
}

SDKInstanceUseC::~SDKInstanceUseC() {
  if (m_pTable && m_Entry) m_pTable->Leave(m_Entry);
}

SDKInstanceTableC& SDKInstanceTableC::Get() {
  // Never destroyed: a host may still end an instance from an exit handler.
  static SDKInstanceTableC* table = new SDKInstanceTableC;
  return *table;
}

void SDKInstanceTableC::Add(DriverInstanceBlock* pBlock) {
  auto entry = std::make_shared<SDKInstanceUseC::Entry>();
  entry->pBlock = pBlock;
  entry->dwHandle = pBlock->dwSelfHandle;
  std::lock_guard guard(m_Lock);
  m_Instances[entry->dwHandle] = std::move(entry);
}

SDKInstanceUseC SDKInstanceTableC::Enter(uint32_t dwHandle) {
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard guard(m_Lock);
  auto found = m_Instances.find(dwHandle);
  if (found == m_Instances.end()) return {};
  const std::shared_ptr<SDKInstanceUseC::Entry>& entry = found->second;
  if (entry->bEnding && entry->ender != self) return {};
  entry->users.push_back(self);
  return SDKInstanceUseC(this, entry, entry->pBlock);
}

void SDKInstanceTableC::Leave(const std::shared_ptr<SDKInstanceUseC::Entry>& entry) {
  const std::thread::id self = std::this_thread::get_id();
  EndProc end = nullptr;
  {
    std::lock_guard guard(m_Lock);
    auto& users = entry->users;
    if (auto mine = std::find(users.begin(), users.end(), self); mine != users.end()) users.erase(mine);
    if (users.empty() && entry->pDeferredEnd) {
      end = entry->pDeferredEnd;
      entry->pDeferredEnd = nullptr;
      entry->ender = self;
    }
  }
  m_Idle.notify_all();
  if (end) {
    end(entry->pBlock);
    Forget(entry);
  }
}

void SDKInstanceTableC::Forget(const std::shared_ptr<SDKInstanceUseC::Entry>& entry) {
  std::lock_guard guard(m_Lock);
  auto found = m_Instances.find(entry->dwHandle);
  if (found != m_Instances.end() && found->second == entry) m_Instances.erase(found);
}

int32_t SDKInstanceTableC::End(uint32_t dwHandle, CancelProc pCancel, EndProc pEnd) {
  const std::thread::id self = std::this_thread::get_id();
  std::shared_ptr<SDKInstanceUseC::Entry> entry;
  {
    std::unique_lock lock(m_Lock);
    auto found = m_Instances.find(dwHandle);
    if (found == m_Instances.end() || found->second->bEnding) return ZON_ERR_PARAM;
    entry = found->second;
    entry->bEnding = true;
    entry->ender = self;
    if (std::find(entry->users.begin(), entry->users.end(), self) != entry->users.end()) {
      // Sent from inside a request of this thread: that request must return first.
      entry->pDeferredEnd = pEnd;
      lock.unlock();
      pCancel(entry->pBlock);
      return 0;
    }
    while (!entry->users.empty()) {
      lock.unlock();
      pCancel(entry->pBlock);
      lock.lock();
      m_Idle.wait_for(lock, kCancelAgain, [&] { return entry->users.empty(); });
    }
  }
  const int32_t answer = pEnd(entry->pBlock);
  Forget(entry);
  return answer;
}
