// Image containers: one page image as the runtime's modules see it, its long tags and its bytes.
//
// A container is made for each page (310), filled with tags (312) and data (319), closed (315)
// and read back (313, and by the reader module "FROMZONM"); 311 releases it. A view container
// (320, released by 321) holds only attributes (322, read by 313): how another container is drawn
// through it (342). Containers are known by address; an address the runtime did not hand out is
// refused with kErrParam.
#include "runtime/imagecontainers.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "runtime/vn1.h"

namespace km::runtime {
namespace {

struct LiveContainers {
  std::mutex lock;
  std::unordered_set<const ImageContainer*> set;
};

LiveContainers& Live() {
  static LiveContainers* live = new LiveContainers;
  return *live;
}

}  // namespace

ImageContainer* FindContainer(uintptr_t image) {
  auto* container = reinterpret_cast<ImageContainer*>(image);
  if (!container) return nullptr;
  auto& live = Live();
  std::lock_guard<std::mutex> g(live.lock);
  return live.set.count(container) ? container : nullptr;
}

void ImageContainer::SetTag(uint32_t tag, uint32_t value) {
  auto it = std::find_if(m_tags.begin(), m_tags.end(), [tag](const auto& t) { return t.first == tag; });
  if (it != m_tags.end()) {
    it->second = value;
  } else {
    m_tags.emplace_back(tag, value);
    std::sort(m_tags.begin(), m_tags.end());
  }
}

bool ImageContainer::GetTag(uint32_t tag, uint32_t* value) const {
  for (const auto& [id, v] : m_tags) {
    if (id != tag) continue;
    if (value) *value = v;
    return true;
  }
  return false;
}

size_t ImageContainer::Read(uint8_t* to, size_t max) {
  const size_t n = std::min(max, m_data.size() - m_readAt);
  if (n) std::memcpy(to, m_data.data() + m_readAt, n);
  m_readAt += n;
  return n;
}

int32_t PrepareImage(void*, void* image) {
  if (!image) return kErrParam;
  auto* container = new (std::nothrow) ImageContainer;
  if (!container) return kErrNoMemory;
  {
    auto& live = Live();
    std::lock_guard<std::mutex> g(live.lock);
    live.set.insert(container);
  }
  *static_cast<void**>(image) = container;
  return 0;
}

int32_t ReleaseImage(void* image) {
  ImageContainer* container = FindContainer(reinterpret_cast<uintptr_t>(image));
  if (!container) return kErrParam;
  {
    auto& live = Live();
    std::lock_guard<std::mutex> g(live.lock);
    live.set.erase(container);
  }
  delete container;
  return 0;
}

int32_t SetImageTag(uintptr_t image, uint32_t tag, uintptr_t value) {
  ImageContainer* container = FindContainer(image);
  if (!container || container->Ended()) return kErrParam;
  container->SetTag(tag & 0xFFFF, static_cast<uint32_t>(value));
  return 0;
}

int32_t GetImageTag(uintptr_t image, uint32_t tag, void* value) {
  ImageContainer* container = FindContainer(image);
  if (!container || !value) return kErrParam;
  uint32_t v = 0;
  if (!container->GetTag(tag & 0xFFFF, &v)) return kErrNotFound;
  *static_cast<int32_t*>(value) = static_cast<int32_t>(v);
  return 0;
}

int32_t ReadImageBytes(uintptr_t image, uint32_t offset, void* buffer, int32_t size) {
  ImageContainer* container = FindContainer(image);
  if (!container || size < 0 || (size > 0 && !buffer)) return kErrParam;
  const std::vector<uint8_t>& data = container->Data();
  if (offset >= data.size()) return 0;
  const size_t n = std::min(static_cast<size_t>(size), data.size() - offset);
  std::memcpy(buffer, data.data() + offset, n);
  return static_cast<int32_t>(n);
}

int32_t EndImage(uintptr_t image) {
  ImageContainer* container = FindContainer(image);
  if (!container || container->Ended()) return kErrParam;
  container->End();
  return 0;
}

int32_t AddImageData(uintptr_t image, const void* data, int32_t length) {
  ImageContainer* container = FindContainer(image);
  if (!container || container->Ended() || length < 0 || (length > 0 && !data)) return kErrParam;
  try {
    container->Append(static_cast<const uint8_t*>(data), static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  }
  return 0;
}

int32_t CreateContainer(uintptr_t* container, int32_t kind) {
  if (!container) return kErrParam;
  *container = 0;
  if (kind != 1) return kErrParam;
  void* made = nullptr;
  const int32_t answer = PrepareImage(nullptr, &made);
  if (answer == 0) *container = reinterpret_cast<uintptr_t>(made);
  return answer;
}

int32_t ReleaseContainer(uintptr_t container) { return ReleaseImage(reinterpret_cast<void*>(container)); }

// One attribute a call: the count must be 1. Attributes describe the container, not its page, so a
// closed container takes them too.
int32_t SetContainerAttribute(uintptr_t container, uint32_t id, uint32_t, uint32_t count, uintptr_t value) {
  ImageContainer* found = FindContainer(container);
  if (!found || count != 1) return kErrParam;
  found->SetTag(id & 0xFFFF, static_cast<uint32_t>(value));
  return 0;
}

size_t LiveContainerCount() {
  auto& live = Live();
  std::lock_guard<std::mutex> g(live.lock);
  return live.set.size();
}

}  // namespace km::runtime
