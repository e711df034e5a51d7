// The process's namespace of named events, semaphores and mutexes. Names are case-sensitive; an
// entry lives while some handle keeps its object alive.
#include <unordered_map>

#include "sync_internal.h"

namespace km::platform::internal {
namespace {

struct Names {
  std::mutex lock;
  std::unordered_map<std::string, std::weak_ptr<KernelObject>> objects;
};

Names& Table() {
  static Names* names = new Names;  // lives until exit
  return *names;
}

}  // namespace

std::mutex& NamesLock() { return Table().lock; }

std::shared_ptr<KernelObject> FindNamedObject(const std::string& name) {
  auto& objects = Table().objects;
  auto it = objects.find(name);
  if (it == objects.end()) return nullptr;
  auto object = it->second.lock();
  if (!object) objects.erase(it);
  return object;
}

void AddNamed(const std::string& name, const std::shared_ptr<KernelObject>& object) {
  auto& objects = Table().objects;
  // Drop entries of objects that are gone, so the table does not grow with unique names.
  for (auto it = objects.begin(); it != objects.end();) {
    it = it->second.expired() ? objects.erase(it) : std::next(it);
  }
  objects[name] = object;
}

}  // namespace km::platform::internal
