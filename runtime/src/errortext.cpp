// Error texts of the runtime and the names of the chain elements' error tags.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "runtime/vn1.h"

namespace km::runtime {
namespace {

// Turns an error code into text in the caller's buffer. Codes whose high half is 0xFF80 carry a
// tag in the low half and are looked up in a map that SetErrorTagText fills at run time; other
// negative codes go to a fixed table searched by a signed 16-bit number. The map is shared behind
// a mutex, while the table is constant and needs none.
struct ErrorTextEntry {
  int16_t number;
  const char* text;
};

constexpr ErrorTextEntry kTexts[] = {
    {-4400, "Scanner is not ready. (Power may have been cycled.) Try operation again."},
    {-4401, "No page was found in the feeder."},
    {-4403, "No extended error information is available."},
    {-4408, "Scanner parameters are incorrect."},
    {-4410, "Scanner timed out, check paper feeder."},
    {-4426, "Paper jammed in scanner; clear paper and continue."},
    {-4429, "Scanner cover is open."},
    {-4430, "Lamp was over."},
    {-4431, "Scanner hardware problem."},
    {-4433, "Scanner control software detected error."},
    {-4437, "The device is busy."},
    {-4438, "Scanner command invalid in current state."},
    {-4463, "The resolution is not supported."},
    {-4464, "This application does not support batch separation."},
    {-4500, "Not enough memory."},
    {-4501, "Invalid parameter."},
    {-4502, "The setting is not supported."},
    {-4510, "Invalid file handle."},
    {-4511, "Can't read from file."},
    {-4512, "Can't write to file."},
    {-4514, "File not found."},
    {-4515, "Can't open file."},
    {-4517, "Seek error."},
    {-4522, "End of zone."},
    {-4523, "Unknown error."},
    {-4526, "User cancelled operation."},
    {-4536, "Can't locate device; check cable and power."},
    {-4539, "Driver in use by another program."},
    {-4587, "The operation is not allowed for a remote instance."},
    {-4702, "Cannot found library."},
    {-4703, "Illegal libray file."},
};

struct TagTexts {
  std::mutex lock;
  std::map<WORD, std::string> names;
};

TagTexts& Tags() {
  static TagTexts* t = new TagTexts;
  return *t;
}

// Needs a size of at least 1, which ErrorText checks: with 0, size - 1 would become a huge size_t.
// Longer text is cut, and the count returned leaves out the terminator: "Seek error." with size 5
// gives "Seek" and 4.
int32_t CopyOut(const std::string& text, char* buffer, int32_t size) {
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int32_t>(n);
}

}  // namespace

void SetErrorTagText(WORD tag, const std::string& text) {
  auto& t = Tags();
  std::lock_guard<std::mutex> g(t.lock);
  // An empty text removes the tag, so ErrorText then answers kErrNoText rather than an empty
  // string.
  if (text.empty())
    t.names.erase(tag);
  else
    t.names[tag] = text;
}

int32_t ErrorText(uint32_t, uintptr_t, int32_t code, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return kErrParam;
  uint32_t value = static_cast<uint32_t>(code);
  uint16_t high = static_cast<uint16_t>(value >> 16);
  uint16_t low = static_cast<uint16_t>(value & 0xFFFF);
  if (high == 0xFF80) {
    auto& t = Tags();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.names.find(low);
    // The copy is made while the lock is held, since SetErrorTagText could otherwise replace or
    // erase the string meanwhile.
    return it == t.names.end() ? kErrNoText : CopyOut(it->second, buffer, size);
  }
  if (code >= 0) return kErrNoText;
  // The number sits in the low half of a sign-extended code and in the high half otherwise:
  // 0xFFFFEE6B and 0xEE6B0003 both give -4501.
  int16_t number = static_cast<int16_t>(high == 0xFFFF ? low : high);
  for (const auto& e : kTexts)
    if (e.number == number) return CopyOut(e.text, buffer, size);
  return kErrNoText;
}

}  // namespace km::runtime
