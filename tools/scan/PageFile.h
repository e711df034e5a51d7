// The files km310-scan writes: TIFF (several pages in one file; CCITT Group 4 for bi-level pages,
// LZW, Deflate, JPEG or no compression for grey and colour pages), PNG, JPEG and PNM (one page
// each).
//
// A regular file is written under a temporary name beside its final one, synced, and renamed when
// complete, so a reader never sees half a file and a failed scan leaves none. An output that is not
// a regular file (the standard output, a device, a FIFO) is written in place, never renamed over;
// its pages go through an unnamed spool file first, which the writers seek in (a TIFF file's
// directories, a PNM header written once the page's height is known), so the output gets a page
// only once it is whole. Every write is checked up to the close and the rename.
#pragma once

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "scan/PageImage.h"
#include "scan/ScanSignals.h"

namespace km::tools {

enum class FileFormat { Tiff, Png, Jpeg, Pnm };
enum class TiffCompression { Lzw, Deflate, Jpeg, None };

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

// A write that failed: the text names the file and the reason; Code() is the system's error
// number (EPIPE for a pipe whose reader has gone), 0 when none applies.
class WriteError : public std::runtime_error {
 public:
  WriteError(const std::string& what, int code) : std::runtime_error(what), m_code(code) {}
  int Code() const { return m_code; }

 private:
  int m_code;
};

// Writes all of `size` bytes to a descriptor; false with errno set. A stop signal ends a write
// that a pipe or a FIFO holds up; other interruptions go on.
bool WriteAll(int fd, const void* data, size_t size);

// Checks before anything is scanned that `path` ("-" the standard output) can take a file: not a
// folder, in a folder that exists. Throws WriteError naming it.
void CheckWritable(const std::string& path);

class PageFile {
 public:
  // `path` "-" writes to the standard output; `onePage`: the file of one page of a batch.
  PageFile(std::string path, WriteSettings settings, bool onePage = false);
  ~PageFile();  // removes the temporary file when not committed
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  // Writes one page; throws WriteError. In a file of several pages the pages before a failed one
  // stay, and Commit keeps them; a file of one page is discarded.
  void Add(const PageImage& page);

  // A page written as its rows arrive: BeginPage with its shape (its rows unused; its height the
  // rows its tags promise, 0 when they do not tell), AddRows with its rows in order (Stride()
  // bytes each, samples packed from the high bit), EndPage, which settles the height the rows make
  // (rows past a promised height are dropped) and answers it. Each throws WriteError as Add does.
  void BeginPage(const PageImage& shape);
  void AddRows(const uint8_t* rows, uint32_t count);
  uint32_t EndPage();
  // Ends a page begun that failed or was cancelled part-way: nothing of it stays; a file of several
  // keeps the pages before it (Commit), and takes no more.
  void DropPage();
  // Completes the file with the pages written and gives it its name; throws WriteError.
  void Commit();

  int PageCount() const { return m_pages; }
  // The writer of a page of a format of one page.
  class Encoder;
  const std::string& Path() const { return m_path; }

 private:
  struct Tiff;
  void Open();
  // Throws WriteError after a writer's failure (`problem`, errno the reason), the file of one page
  // discarded.
  [[noreturn]] void Failed(std::string problem);
  void Discard();
  [[noreturn]] void Fail(int code, const std::string& reason = {});
  [[noreturn]] void TiffPageFailed();
  std::string Shown() const;

  std::string m_path;
  std::string m_target;     // the file a regular output becomes (a link's target)
  std::string m_temporary;  // the temporary name beside it, while it exists
  TemporaryName m_temporaryName;
  WriteSettings m_settings;
  bool m_onePage = false;
  bool m_inPlace = false;   // the output is written as it is, not renamed over
  int m_fd = -1;            // what the pages are written to: the temporary, the output or a spool
  int m_outputFd = -1;      // an output written in place behind a spool
  std::unique_ptr<Tiff> m_tiff;
  std::unique_ptr<Encoder> m_encoder;  // the page being written (PNG, JPEG, PNM)
  std::FILE* m_file = nullptr;
  PageImage m_shape;       // of the page being written
  bool m_writing = false;  // a page is begun
  uint32_t m_rows = 0;     // its rows taken
  uint64_t m_writtenBack = 0;  // its bytes of rows sent on to the disk
  int m_pages = 0;
  bool m_committed = false;
};

}  // namespace km::tools
