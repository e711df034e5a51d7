// The runtime's image containers as its own modules use them (the services are in vn1.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace km::runtime {

// One page: its long tags in ascending id order (resolutions 282 and 283 are held packed, the
// numerator in the high and the denominator in the low 16 bits) and its bytes. Once ended it
// takes no more tags or data.
class ImageContainer {
 public:
  void SetTag(uint32_t tag, uint32_t value);
  bool GetTag(uint32_t tag, uint32_t* value) const;
  const std::vector<std::pair<uint32_t, uint32_t>>& Tags() const { return m_tags; }
  void Append(const uint8_t* data, size_t length) { m_data.insert(m_data.end(), data, data + length); }
  const std::vector<uint8_t>& Data() const { return m_data; }
  void End() { m_ended = true; }
  // Copies the next bytes, at most max, from where the last read ended; the count (0 at the end).
  size_t Read(uint8_t* to, size_t max);
  bool Ended() const { return m_ended; }

 private:
  std::vector<std::pair<uint32_t, uint32_t>> m_tags;
  std::vector<uint8_t> m_data;
  bool m_ended = false;
  size_t m_readAt = 0;
};

// The container at this address, or null when the runtime did not make it (or released it).
ImageContainer* FindContainer(uintptr_t image);
// Containers made and not yet released (leak checks in tests).
size_t LiveContainerCount();

}  // namespace km::runtime
