// The module's list of live driver objects.
#include "driver/object/DriverList.h"

#include "classlib/DriverLog.h"
#include "driver/object/SDKDriverC.h"

namespace km::driver {

DriverList::~DriverList() { Clear(); }

DriverList& DriverList::Module() {
  static DriverList list;
  return list;
}

// Appends at the newest end, so walking from m_pFirst along newer goes from oldest to newest.
// Duplicates are not looked for: a driver added twice has two nodes, and Remove takes away only
// the older one.
bool DriverList::Add(SDKDriverC* pDriver) {
  Node* node = new Node{pDriver, nullptr, nullptr};
  std::lock_guard guard(m_Lock);
  node->older = m_pLast;
  if (m_pLast) {
    m_pLast->newer = node;
  } else {
    m_pFirst = node;
  }
  m_pLast = node;
  ++m_dwCount;
  return true;
}

// Unlinks and deletes the node, not the driver. At either end of the list m_pFirst or m_pLast is
// moved in place of the neighbour's link.
bool DriverList::Remove(SDKDriverC* pDriver) {
  std::lock_guard guard(m_Lock);
  Node* node = m_pFirst;
  while (node && node->driver != pDriver) node = node->newer;
  if (!node) return false;
  (node->older ? node->older->newer : m_pFirst) = node->newer;
  (node->newer ? node->newer->older : m_pLast) = node->older;
  LogPrintf("drvrlst(63) : delete temp 0x%08x", LoggedAddress(node));
  delete node;
  --m_dwCount;
  return true;
}

SDKDriverC* DriverList::FindByTimer(UINT_PTR uTimerId) {
  // Zero is refused before the search, so a driver whose own timer id is 0 is never matched.
  if (uTimerId == 0) return nullptr;
  std::lock_guard guard(m_Lock);
  for (Node* node = m_pFirst; node; node = node->newer)
    if (node->driver->PollTimerId() == uTimerId) return node->driver;
  return nullptr;
}

// The lock covers the list, not the driver: the pointer keeps nothing alive once this returns.
SDKDriverC* DriverList::Oldest() {
  std::lock_guard guard(m_Lock);
  return m_pFirst ? m_pFirst->driver : nullptr;
}

SDKDriverC* DriverList::Newest() {
  std::lock_guard guard(m_Lock);
  return m_pLast ? m_pLast->driver : nullptr;
}

void DriverList::Clear() {
  std::lock_guard guard(m_Lock);
  while (Node* node = m_pFirst) {
    // The head moves on before the node is deleted, since the link is read from that node.
    m_pFirst = node->newer;
    LogPrintf("drvrlst(27) : delete temp 0x%08x", LoggedAddress(node));
    delete node;
  }
  m_pLast = nullptr;
  m_dwCount = 0;
}

// The copy, oldest first, lets a caller walk the drivers without holding the lock while others are
// added or removed.
std::vector<SDKDriverC*> DriverList::Snapshot() {
  std::lock_guard guard(m_Lock);
  std::vector<SDKDriverC*> drivers;
  drivers.reserve(m_dwCount);
  for (Node* node = m_pFirst; node; node = node->newer) drivers.push_back(node->driver);
  return drivers;
}

uint32_t DriverList::Count() {
  std::lock_guard guard(m_Lock);
  return m_dwCount;
}

}  // namespace km::driver
