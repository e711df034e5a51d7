// The open driver instances and the code running on each.
#include "kit/base/SDKInstanceTable.h"

#include <algorithm>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"
#include "platform/messages.h"
#include "platform/threads.h"
#include "platform/ui/window.h"

struct SDKInstanceUseC::Entry {
  DriverInstanceBlock* pBlock = nullptr;
  uint32_t dwHandle = 0;
  std::vector<DWORD> users;    // one per use held, the thread that entered it
  std::vector<HWND> dialogs;   // the modeless dialogs open, each on its thread
  bool bEnding = false;
  DWORD dwEnder = 0;           // the thread the end belongs to; 0: the last use to go
  SDKInstanceTableC::EndProc pDeferredEnd = nullptr;  // an end left for later
};

namespace {

using InstanceEntry = SDKInstanceUseC::Entry;

// How often the end asks the running requests again to finish while it waits.
constexpr std::chrono::milliseconds kCancelAgain{20};

bool IsInside(const InstanceEntry& entry, DWORD dwThread) {
  return std::find(entry.users.begin(), entry.users.end(), dwThread) != entry.users.end();
}

// A dialog of the instance that still exists on a thread (any thread but dwNot when dwThread is
// 0); the dialogs found gone are dropped.
HWND DialogOn(InstanceEntry& entry, DWORD dwThread, DWORD dwNot = 0) {
  std::erase_if(entry.dialogs, [](HWND dialog) { return !IsWindow(dialog); });
  for (HWND dialog : entry.dialogs) {
    const DWORD owner = GetWindowThreadProcessId(dialog, nullptr);
    if (dwThread ? owner == dwThread : owner != dwNot) return dialog;
  }
  return nullptr;
}

// Whether a dialog of the instance on a thread is being destroyed.
bool DestroyingOn(const InstanceEntry& entry, DWORD dwThread) {
  return std::any_of(entry.dialogs.begin(), entry.dialogs.end(), [dwThread](HWND dialog) {
    return GetWindowThreadProcessId(dialog, nullptr) == dwThread && km::platform::ui::IsWindowBeingDestroyed(dialog);
  });
}

}  // namespace

SDKInstanceUseC::SDKInstanceUseC(SDKInstanceTableC* pTable, std::shared_ptr<InstanceEntry> entry,
                                 DriverInstanceBlock* pBlock)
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
  auto entry = std::make_shared<InstanceEntry>();
  entry->pBlock = pBlock;
  entry->dwHandle = pBlock->dwSelfHandle;
  std::lock_guard guard(m_Lock);
  m_Instances[entry->dwHandle] = std::move(entry);
}

SDKInstanceUseC SDKInstanceTableC::Enter(uint32_t dwHandle) {
  const DWORD self = GetCurrentThreadId();
  std::lock_guard guard(m_Lock);
  auto found = m_Instances.find(dwHandle);
  if (found == m_Instances.end()) return {};
  const std::shared_ptr<InstanceEntry>& entry = found->second;
  if (entry->bEnding && entry->dwEnder != self && !IsInside(*entry, self)) return {};
  entry->users.push_back(self);
  return SDKInstanceUseC(this, entry, entry->pBlock);
}

std::shared_ptr<InstanceEntry> SDKInstanceTableC::EntryOf(const SDKDriverBaseC* pDriver) {
  DriverInstanceBlock* block = pDriver ? pDriver->m_pContextBlock : nullptr;
  if (!block) return nullptr;
  auto found = m_Instances.find(block->dwSelfHandle);
  return found != m_Instances.end() && found->second->pBlock == block ? found->second : nullptr;
}

SDKInstanceUseC SDKInstanceTableC::Hold(const SDKDriverBaseC* pDriver) {
  {
    std::lock_guard guard(m_Lock);
    if (!EntryOf(pDriver)) return {};
  }
  return Enter(pDriver->m_pContextBlock->dwSelfHandle);
}

void SDKInstanceTableC::AddDialog(const SDKDriverBaseC* pDriver, HWND hwndDialog) {
  if (!hwndDialog) return;
  std::lock_guard guard(m_Lock);
  if (std::shared_ptr<InstanceEntry> entry = EntryOf(pDriver)) {
    if (std::find(entry->dialogs.begin(), entry->dialogs.end(), hwndDialog) == entry->dialogs.end())
      entry->dialogs.push_back(hwndDialog);
  }
}

void SDKInstanceTableC::RemoveDialog(const SDKDriverBaseC* pDriver, HWND hwndDialog) {
  std::lock_guard guard(m_Lock);
  if (std::shared_ptr<InstanceEntry> entry = EntryOf(pDriver)) std::erase(entry->dialogs, hwndDialog);
}

void SDKInstanceTableC::Leave(const std::shared_ptr<InstanceEntry>& entry) {
  const DWORD self = GetCurrentThreadId();
  {
    std::lock_guard guard(m_Lock);
    auto& users = entry->users;
    if (auto mine = std::find(users.begin(), users.end(), self); mine != users.end()) users.erase(mine);
  }
  m_Idle.notify_all();
  Settle(entry);
}

void SDKInstanceTableC::Settle(const std::shared_ptr<InstanceEntry>& entry) {
  const DWORD self = GetCurrentThreadId();
  for (;;) {
    EndProc end = nullptr;
    HWND dialog = nullptr;
    {
      std::lock_guard guard(m_Lock);
      if (!entry->users.empty() || !entry->pDeferredEnd) return;
      // A dialog of the instance this thread is destroying gets more messages of its destruction
      // once this use has gone: the end frees what its procedure reads, so it waits for the last
      // of them (the dialog leaves the instance as it goes).
      if (DestroyingOn(*entry, self)) return;
      // The end's thread is asked back while it has a dialog to come back through; without one
      // nothing of the end is left to it, and this thread carries the end out.
      if (entry->dwEnder && entry->dwEnder != self) dialog = DialogOn(*entry, entry->dwEnder);
      if (!dialog) {
        end = entry->pDeferredEnd;
        entry->pDeferredEnd = nullptr;
        entry->dwEnder = self;
      }
    }
    if (end) {
      end(entry->pBlock);
      Forget(entry);
      return;
    }
    // Any message brings the thread into the dialog's procedure, which holds the instance.
    if (PostMessage(dialog, WM_NULL, 0, 0)) return;
    std::lock_guard guard(m_Lock);
    std::erase(entry->dialogs, dialog);  // gone meanwhile: look again
  }
}

void SDKInstanceTableC::Forget(const std::shared_ptr<InstanceEntry>& entry) {
  std::lock_guard guard(m_Lock);
  auto found = m_Instances.find(entry->dwHandle);
  if (found != m_Instances.end() && found->second == entry) m_Instances.erase(found);
}

int32_t SDKInstanceTableC::End(uint32_t dwHandle, CancelProc pCancel, EndProc pEnd) {
  const DWORD self = GetCurrentThreadId();
  std::shared_ptr<InstanceEntry> entry;
  {
    std::unique_lock lock(m_Lock);
    auto found = m_Instances.find(dwHandle);
    if (found == m_Instances.end() || found->second->bEnding) return ZON_ERR_PARAM;
    entry = found->second;
    entry->bEnding = true;
    if (IsInside(*entry, self)) {
      // Sent from inside a use of this thread: that use must return first.
      entry->dwEnder = self;
      entry->pDeferredEnd = pEnd;
      lock.unlock();
      pCancel(entry->pBlock);
      return 0;
    }
    if (HWND dialog = DialogOn(*entry, 0, self)) {
      // A modeless dialog of another thread: the end is that thread's. The running requests are
      // asked to finish before the end is left to it (until then nothing can end the instance).
      entry->dwEnder = GetWindowThreadProcessId(dialog, nullptr);
      lock.unlock();
      pCancel(entry->pBlock);
      lock.lock();
      entry->pDeferredEnd = pEnd;
      lock.unlock();
      Settle(entry);
      return 0;
    }
    entry->dwEnder = self;
    const auto giveUp = std::chrono::steady_clock::now() + kEndWait;
    while (!entry->users.empty()) {
      if (std::chrono::steady_clock::now() >= giveUp) {
        // A request that does not finish (it may wait for this thread): the last use to go ends
        // the instance.
        entry->dwEnder = 0;
        entry->pDeferredEnd = pEnd;
        lock.unlock();
        Settle(entry);
        return 0;
      }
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
