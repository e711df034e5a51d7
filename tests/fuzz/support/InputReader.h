// Reads a fuzz input front to back: bytes, little-endian numbers and texts with a length byte
// before them. Past the end every read gives zeros, so any input is a whole request list and
// seed files are easy to write by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace km::fuzz {

class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  bool More() const { return m_at < m_size; }
  // Where the next read starts.
  size_t At() const { return m_at; }
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  uint32_t U32() { return static_cast<uint32_t>(U16()) | static_cast<uint32_t>(U16()) << 16; }
  // A text of a length byte's length (at most what is left).
  std::string Text() {
    const size_t length = Byte();
    std::string text;
    while (text.size() < length && More()) text.push_back(static_cast<char>(Byte()));
    return text;
  }
  std::vector<uint8_t> Bytes(size_t count) {
    std::vector<uint8_t> bytes;
    while (bytes.size() < count && More()) bytes.push_back(Byte());
    return bytes;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

}  // namespace km::fuzz
