// The module's list of live driver objects.
#include "driver/object/DriverList.h"

#include <algorithm>
#include <mutex>

#include "driver/object/SDKDriverC.h"

namespace km::driver {
namespace {

struct ListState {
  std::mutex lock;
  std::vector<SDKDriverC*> drivers;
};

ListState& List() {
  static ListState state;
  return state;
}

}  // namespace

void DriverListAdd(SDKDriverC* pDriver) {
  std::lock_guard guard(List().lock);
  List().drivers.push_back(pDriver);
}

void DriverListRemove(SDKDriverC* pDriver) {
  std::lock_guard guard(List().lock);
  auto& drivers = List().drivers;
  drivers.erase(std::remove(drivers.begin(), drivers.end(), pDriver), drivers.end());
}

std::vector<SDKDriverC*> DriverListSnapshot() {
  std::lock_guard guard(List().lock);
  return List().drivers;
}

SDKDriverC* DriverListFindByPollTimer(UINT_PTR uTimerId) {
  if (uTimerId == 0) return nullptr;
  std::lock_guard guard(List().lock);
  for (SDKDriverC* driver : List().drivers)
    if (driver->PollTimerId() == uTimerId) return driver;
  return nullptr;
}

}  // namespace km::driver
