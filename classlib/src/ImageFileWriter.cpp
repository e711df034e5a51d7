/*
 * Collects output in a 64 KB buffer on its way to a temporary file. The constructor creates and
 * opens that file, and IsOpen tells whether this worked. Write and Zeros fill the buffer; Flush
 * empties it when more bytes arrive for a full buffer and once more in Commit. Without a Commit
 * the destructor deletes the temporary. After a failed flush further writes are ignored and Commit
 * returns false.
 */
#include "ImageFileWriter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/files.h"
#include "platform/handles.h"

namespace km::image {

namespace {
constexpr size_t kBufferBytes = 1 << 16;
}

ImageFileWriter::ImageFileWriter(LPCSTR path) {
  if (!path || !*path) return;
  m_target = path;
  const size_t slash = m_target.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? std::string() : m_target.substr(0, slash);
  char temp[MAX_PATH];
  // With 0 as its number GetTempFileName creates the file itself, so it has to be deleted below
  // when the buffer or the handle can't be had.
  if (!GetTempFileName(folder.c_str(), "IMG", 0, temp)) return;
  m_temp = temp;
  m_buffer.reset(new (std::nothrow) BYTE[kBufferBytes]);
  if (m_buffer)
    m_hFile = CreateFile(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (m_hFile == INVALID_HANDLE_VALUE) m_hFile = nullptr;
  if (!m_hFile) DeleteFile(temp);
}

ImageFileWriter::~ImageFileWriter() {
  if (m_hFile) {
    CloseHandle(m_hFile);
    DeleteFile(m_temp.c_str());
  }
}

bool ImageFileWriter::Flush() {
  if (m_used == 0) return true;
  DWORD written = 0;
  const bool ok = WriteFile(m_hFile, m_buffer.get(), static_cast<DWORD>(m_used), &written, nullptr) &&
                  written == m_used;
  m_used = 0;
  return ok;
}

void ImageFileWriter::Write(const void* bytes, size_t count) {
  if (!m_hFile || m_failed) return;
  const BYTE* p = static_cast<const BYTE*>(bytes);
  while (count > 0) {
    if (m_used == kBufferBytes && !Flush()) {
      m_failed = true;
      return;
    }
    const size_t n = std::min(count, kBufferBytes - m_used);
    std::memcpy(m_buffer.get() + m_used, p, n);
    m_used += n;
    p += n;
    count -= n;
  }
}

void ImageFileWriter::Zeros(size_t count) {
  static constexpr BYTE kZeros[64] = {};
  while (count > 0) {
    const size_t n = std::min(count, sizeof kZeros);
    Write(kZeros, n);
    count -= n;
  }
}

bool ImageFileWriter::Commit() {
  if (!m_hFile) return false;
  bool ok = !m_failed && Flush();
  // CloseHandle stands first in the expression so that the handle is closed even when the flush
  // failed; the file must be closed before it is renamed.
  ok = CloseHandle(m_hFile) && ok;
  m_hFile = nullptr;
  if (ok) ok = MoveFileEx(m_temp.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
  if (!ok) DeleteFile(m_temp.c_str());
  return ok;
}

}  // namespace km::image
