// Writing an image file safely: the bytes go to a temporary file beside the target, which is
// renamed over the target only when everything was written.
#pragma once

#include <memory>
#include <string>

#include "platform/types.h"

namespace km::image {

class ImageFileWriter {
 public:
  explicit ImageFileWriter(LPCSTR path);
  ~ImageFileWriter();  // removes the temporary unless committed
  ImageFileWriter(const ImageFileWriter&) = delete;
  ImageFileWriter& operator=(const ImageFileWriter&) = delete;

  bool IsOpen() const { return m_hFile != nullptr; }
  // Buffered; a failure is remembered and reported by Commit.
  void Write(const void* bytes, size_t count);
  void Zeros(size_t count);
  // Flushes, closes and renames into place. False (target untouched) on any failure.
  bool Commit();

 private:
  bool Flush();

  std::string m_target;
  std::string m_temp;
  HANDLE m_hFile = nullptr;
  std::unique_ptr<BYTE[]> m_buffer;
  size_t m_used = 0;
  bool m_failed = false;
};

// Little-endian fields of file headers.
inline void PutLE16(BYTE* p, uint32_t v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
inline void PutLE32(BYTE* p, uint32_t v) {
  PutLE16(p, v);
  PutLE16(p + 2, v >> 16);
}
inline uint32_t GetLE16(const BYTE* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
inline uint32_t GetLE32(const BYTE* p) { return GetLE16(p) | GetLE16(p + 2) << 16; }

}  // namespace km::image
