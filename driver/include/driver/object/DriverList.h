// The module's list of live driver objects, oldest first.
//
// A driver object adds itself at the end once all its members exist and removes itself when it
// is destroyed, so a driver whose construction fails never appears. The list keeps a node per
// driver (it owns the nodes, not the drivers); each node it frees is written to the driver log.
// The list is changed and read under its own lock; a driver found through it is used only on the
// thread that owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/types.h"

class SDKDriverC;

namespace km::driver {

class DriverList {
 public:
  DriverList() = default;
  // Frees the nodes left (a driver never destroyed).
  ~DriverList();
  DriverList(const DriverList&) = delete;
  DriverList& operator=(const DriverList&) = delete;

  // The module's list: made before the first driver object, emptied when the module unloads.
  static DriverList& Module();

  // Appends a node for the driver as the newest; true.
  bool Add(SDKDriverC* pDriver);
  // Unlinks and frees the oldest node of the driver; false when the list has none.
  bool Remove(SDKDriverC* pDriver);
  // The first driver, oldest first, whose timer has this id; null when none (or for id 0).
  SDKDriverC* FindByTimer(UINT_PTR uTimerId);
  SDKDriverC* Oldest();
  SDKDriverC* Newest();
  // Frees every node, oldest first.
  void Clear();
  // The drivers, oldest first.
  std::vector<SDKDriverC*> Snapshot();
  uint32_t Count();

 private:
  struct Node {
    SDKDriverC* driver = nullptr;
    Node* older = nullptr;
    Node* newer = nullptr;
  };

  std::mutex m_Lock;
  Node* m_pFirst = nullptr;
  Node* m_pLast = nullptr;
  uint32_t m_dwCount = 0;
};

// The drivers of the module's list, oldest first.
inline std::vector<SDKDriverC*> DriverListSnapshot() { return DriverList::Module().Snapshot(); }

}  // namespace km::driver
