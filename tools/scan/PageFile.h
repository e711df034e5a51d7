// The files km310-scan writes: TIFF (several pages in one file; CCITT Group 4 for bi-level pages,
// LZW, JPEG or no compression for grey and colour pages), PNG, JPEG and PNM (one page each).
// A file is written under a temporary name beside its final one and renamed when complete, so a
// reader never sees half a file and a failed scan leaves none.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "scan/PageImage.h"

namespace km::tools {

enum class FileFormat { Tiff, Png, Jpeg, Pnm };
enum class TiffCompression { Lzw, Jpeg, None };

struct WriteSettings {
  FileFormat format = FileFormat::Pnm;
  TiffCompression compression = TiffCompression::Lzw;  // grey and colour TIFF pages
  int jpegQuality = 85;                                 // JPEG files and JPEG in TIFF, 1..100
};

// The usual file name extension of a format, without the dot.
const char* FormatExtension(FileFormat format);
// The format a file name's extension names (.tif/.tiff, .png, .jpg/.jpeg, .pnm/.pbm/.pgm/.ppm).
bool FormatFromExtension(const std::string& path, FileFormat& format);
// Whether one file of the format holds more than one page.
inline bool HoldsManyPages(FileFormat format) { return format == FileFormat::Tiff; }

class PageFile {
 public:
  // `path` "-" writes to the standard output when committed.
  PageFile(std::string path, WriteSettings settings);
  ~PageFile();  // removes what was written when not committed
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  // Writes one page; throws std::runtime_error with the reason (the temporary file is removed).
  void Add(const PageImage& page);
  // Completes the file and gives it its name; throws std::runtime_error.
  void Commit();

  int PageCount() const { return m_pages; }
  const std::string& Path() const { return m_path; }

 private:
  struct Tiff;
  void Open();
  void Discard();

  std::string m_path;
  std::string m_temporary;
  WriteSettings m_settings;
  std::unique_ptr<Tiff> m_tiff;
  std::FILE* m_file = nullptr;
  int m_pages = 0;
  bool m_committed = false;
};

}  // namespace km::tools
