#include "scan/PageFile.h"

#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace km::tools {
namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* at = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0) {
      if (errno == EINTR && StopSignal() == 0) continue;
      return false;
    }
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

namespace {

// The bytes of rows after which a file being written is sent on to its disk.
constexpr uint64_t kWriteBackBytes = uint64_t{4} << 20;

// Syncs a file to its device; outputs that cannot be synced (a pipe, a device) count as synced.
bool Synced(int fd) {
  if (fsync(fd) == 0) return true;
  return errno == EINVAL || errno == EROFS || errno == ENOTSUP;
}

// A temporary file for a TIFF output written in place: unnamed from the start, so nothing is left
// of it whatever ends the program.
int SpoolFile() {
  std::string pattern = (fs::temp_directory_path() / "km310-scan-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.data());
  return fd;
}

// ---- PNG ----

struct PngFailure {
  std::jmp_buf jump;
  char message[256];
};

void PngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  std::longjmp(failure->jump, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// A PNG page written row by row. Each step answers false after a failure (`failure` says what);
// plain data only between its setjmp and its last libpng call: a longjmp skips destructors.
struct PngStream {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngFailure failure{};

  PngStream() = default;
  PngStream(const PngStream&) = delete;
  PngStream& operator=(const PngStream&) = delete;
  ~PngStream() { Destroy(); }
  void Destroy() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    png = nullptr;
    info = nullptr;
  }
  std::string Problem() const { return failure.message[0] ? failure.message : "cannot write"; }

  bool Begin(std::FILE* file, const PageImage& page) {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, PngError, PngWarning);
    if (!png) return false;
    info = png_create_info_struct(png);
    if (!info || setjmp(failure.jump)) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, page.width, page.height, page.bits,
                 page.IsColour() ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (page.xDpi > 0 && page.yDpi > 0) {
      png_set_pHYs(png, info, static_cast<png_uint_32>(page.xDpi / 0.0254 + 0.5),
                   static_cast<png_uint_32>(page.yDpi / 0.0254 + 0.5), PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    return true;
  }
  bool Rows(const uint8_t* rows, size_t stride, uint32_t count) {
    if (setjmp(failure.jump)) return false;
    for (uint32_t y = 0; y < count; ++y) png_write_row(png, rows + stride * y);
    return true;
  }
  bool End() {
    if (setjmp(failure.jump)) return false;
    png_write_end(png, info);
    return true;
  }
};

// ---- JPEG ----

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegError(j_common_ptr info) {
  auto* failure = reinterpret_cast<JpegFailure*>(info->err);
  info->err->format_message(info, failure->message);
  std::longjmp(failure->jump, 1);
}

// A JPEG page written line by line, as PngStream.
struct JpegStream {
  jpeg_compress_struct info{};
  JpegFailure failure{};
  bool created = false;

  JpegStream() = default;
  JpegStream(const JpegStream&) = delete;
  JpegStream& operator=(const JpegStream&) = delete;
  ~JpegStream() { Destroy(); }
  void Destroy() {
    if (created) jpeg_destroy_compress(&info);
    created = false;
  }
  std::string Problem() const { return failure.message[0] ? failure.message : "cannot write"; }

  bool Begin(std::FILE* file, const PageImage& page, int quality) {
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = JpegError;
    if (setjmp(failure.jump)) return false;
    jpeg_create_compress(&info);
    created = true;
    jpeg_stdio_dest(&info, file);
    info.image_width = page.width;
    info.image_height = page.height;
    info.input_components = page.samples;
    info.in_color_space = page.IsColour() ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (page.xDpi > 0 && page.yDpi > 0) {
      info.density_unit = 1;  // dots per inch
      info.X_density = static_cast<UINT16>(std::min(page.xDpi + 0.5, 65535.0));
      info.Y_density = static_cast<UINT16>(std::min(page.yDpi + 0.5, 65535.0));
    }
    jpeg_start_compress(&info, TRUE);
    return true;
  }
  // `samples`: 8-bit samples, 0 black, `width * samples` bytes a line.
  bool Rows(const uint8_t* samples, uint32_t count) {
    if (setjmp(failure.jump)) return false;
    const size_t perRow = static_cast<size_t>(info.image_width) * static_cast<size_t>(info.input_components);
    for (uint32_t y = 0; y < count; ++y) {
      JSAMPROW row = const_cast<JSAMPROW>(samples + perRow * y);
      jpeg_write_scanlines(&info, &row, 1);
    }
    return true;
  }
  bool End() {
    if (setjmp(failure.jump)) return false;
    jpeg_finish_compress(&info);
    return true;
  }
};

// ---- PNM ----

std::string PnmHeader(const PageImage& page, uint32_t height) {
  const char* magic = page.IsBilevel() ? "P4" : page.IsColour() ? "P6" : "P5";
  char header[128];
  std::snprintf(header, sizeof header, "%s\n# %.0f x %.0f dpi\n%u %u\n%s", magic, page.xDpi, page.yDpi, page.width,
                height, page.IsBilevel() ? "" : "255\n");
  return header;
}

// Moves `size` bytes of a file from offset `from` to offset `to`, the ranges overlapping or not.
bool MoveBytes(int fd, uint64_t from, uint64_t to, uint64_t size) {
  std::vector<uint8_t> buffer(1 << 20);
  const bool backwards = to > from;  // from the end, so nothing is read after it is overwritten
  for (uint64_t done = 0; done < size;) {
    const uint64_t n = std::min<uint64_t>(buffer.size(), size - done);
    const uint64_t at = backwards ? size - done - n : done;
    if (pread(fd, buffer.data(), n, static_cast<off_t>(from + at)) != static_cast<ssize_t>(n)) return false;
    if (pwrite(fd, buffer.data(), n, static_cast<off_t>(to + at)) != static_cast<ssize_t>(n)) return false;
    done += n;
  }
  return true;
}

// ---- TIFF ----

// ---- TIFF ----

int TiffErrorInto(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* message = static_cast<std::string*>(user);
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  *message = std::string(module ? module : "TIFF") + ": " + text;
  return 1;
}

int TiffWarningIgnored(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

// The TIFF writer on the page file's descriptor. After a failed write it writes nothing more, so
// that closing it cannot link a half-written page to the pages before, and the file is cut back to
// the end of the last whole page.
struct PageFile::Tiff {
  TIFF* tiff = nullptr;
  int fd = -1;
  bool dead = false;       // a write failed: every later write fails too
  int failure = 0;         // errno of the failed write
  uint64_t pagesEnd = 8;   // the file's size after the last whole page
  uint64_t lastDirectory = 0;  // where the last whole page's directory starts
  uint64_t linkAt = 0;         // where it keeps the offset of the next one
  std::string error;

  ~Tiff() { Close(); }
  void Close() {
    if (tiff) TIFFClose(tiff);
    tiff = nullptr;
  }

  static Tiff& Of(thandle_t handle) { return *static_cast<Tiff*>(handle); }
  static tmsize_t Read(thandle_t handle, void* data, tmsize_t size) {
    Tiff& t = Of(handle);
    tmsize_t done = 0;
    while (done < size) {
      const ssize_t n = ::read(t.fd, static_cast<uint8_t*>(data) + done, static_cast<size_t>(size - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    return done;
  }
  static tmsize_t Write(thandle_t handle, void* data, tmsize_t size) {
    Tiff& t = Of(handle);
    if (t.dead) return -1;
    if (!WriteAll(t.fd, data, static_cast<size_t>(size))) {
      t.dead = true;
      t.failure = errno;
      return -1;
    }
    return size;
  }
  static toff_t Seek(thandle_t handle, toff_t offset, int whence) {
    const off_t at = lseek(Of(handle).fd, static_cast<off_t>(offset), whence);
    return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
  }
  static int CloseProc(thandle_t) { return 0; }  // the page file closes the descriptor
  static toff_t Size(thandle_t handle) {
    struct stat st {};
    return fstat(Of(handle).fd, &st) == 0 ? static_cast<toff_t>(st.st_size) : 0;
  }
  static int Map(thandle_t, void**, toff_t*) { return 0; }
  static void Unmap(thandle_t, void*, toff_t) {}

  bool Open(const std::string& name) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffErrorInto, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffWarningIgnored, nullptr);
    tiff = TIFFClientOpenExt(name.c_str(), "w", this, Read, Write, Seek, CloseProc, Size, Map, Unmap, options);
    TIFFOpenOptionsFree(options);
    return tiff != nullptr;
  }

  // Writes one page as the next directory as its rows arrive: BeginPage, Rows, EndPage. Each
  // false with `error` set.
  bool BeginPage(const PageImage& page, const WriteSettings& settings, uint16_t number);
  bool Rows(const uint8_t* rows, uint32_t count);
  bool EndPage();
  bool WriteStrip(const uint8_t* data, uint32_t count);

  PageImage shape;          // of the page being written
  uint32_t row = 0;         // its rows written
  uint32_t strip = 0;       // its next strip
  uint32_t rowsPerStrip = 0;
  uint32_t pending = 0;     // rows gathered for the next strip
  bool eightBit = false;    // its rows go as 8-bit samples, 0 black (JPEG has no min-is-white)
  PageBytes stripRows;

  // Finds the directory the page just written added, at the end of the chain, and where it keeps
  // the offset of the next one: libtiff links a new page's directory there as it writes it, so
  // the finished pages alone are the file up to pagesEnd with those 4 bytes cleared.
  void NoteLastDirectory();
  uint64_t ReadNumber(uint64_t at, int bytes, bool little) const;
};

// The writer of a page of a format of one page (PNG, JPEG, PNM), on the page file's stream. Each
// step answers an empty text, or what went wrong (errno then holds the system's reason for a failed
// write).
class PageFile::Encoder {
 public:
  virtual ~Encoder() = default;
  virtual std::string Begin() = 0;
  virtual std::string Rows(const uint8_t* rows, uint32_t count) = 0;
  // The page has `height` rows (those given).
  virtual std::string End(uint32_t height) = 0;
};

namespace {

// PNM: the rows go to the file as they come, after room for the header, which is written last,
// once the page's height is known. A height that needs another count of digits than the one its
// tags promised moves the rows.
class PnmEncoder final : public PageFile::Encoder {
 public:
  PnmEncoder(std::FILE* file, const PageImage& shape) : m_file(file), m_shape(shape) {}

  std::string Begin() override {
    m_reserved = PnmHeader(m_shape, m_shape.height).size();
    m_rowBytes = m_shape.IsBilevel() ? m_shape.Stride() : static_cast<size_t>(m_shape.width) * m_shape.samples;
    m_own = !m_shape.IsBilevel() && IsEightBit(m_shape);
    m_row.resize(m_own ? 0 : m_rowBytes);
    if (fseeko(m_file, static_cast<off_t>(m_reserved), SEEK_SET) != 0) return "cannot write";
    return {};
  }

  std::string Rows(const uint8_t* rows, uint32_t count) override {
    if (m_own) {
      // Rows that are the file's own form go as they are.
      const size_t size = m_rowBytes * count;
      return std::fwrite(rows, 1, size, m_file) == size ? std::string() : "cannot write";
    }
    const size_t stride = m_shape.Stride();
    for (uint32_t y = 0; y < count; ++y) {
      const uint8_t* in = rows + stride * y;
      if (m_shape.IsBilevel()) {
        // PBM: 1 is black, which is a min-is-white page's own form; the padding bits are 0.
        for (size_t i = 0; i < stride; ++i) m_row[i] = m_shape.minIsWhite ? in[i] : static_cast<uint8_t>(~in[i]);
        if (const size_t used = m_shape.width % 8; used != 0) m_row.back() &= static_cast<uint8_t>(0xFF << (8 - used));
      } else {
        EightBitRow(m_shape, in, m_row.data());
      }
      if (std::fwrite(m_row.data(), 1, m_rowBytes, m_file) != m_rowBytes) return "cannot write";
    }
    return {};
  }

  std::string End(uint32_t height) override {
    if (std::fflush(m_file) != 0) return "cannot write";
    const std::string header = PnmHeader(m_shape, height);
    const uint64_t data = static_cast<uint64_t>(m_rowBytes) * height;
    const int fd = fileno(m_file);
    if (header.size() != m_reserved) {
      if (!MoveBytes(fd, m_reserved, header.size(), data)) return "cannot write";
      if (ftruncate(fd, static_cast<off_t>(header.size() + data)) != 0) return "cannot write";
      if (fseeko(m_file, 0, SEEK_END) != 0) return "cannot write";
    }
    if (pwrite(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) return "cannot write";
    return {};
  }

 private:
  std::FILE* m_file;
  PageImage m_shape;
  size_t m_reserved = 0;
  size_t m_rowBytes = 0;
  bool m_own = false;
  std::vector<uint8_t> m_row;
};

// PNG and JPEG say a page's height before its rows: a page whose tags promise it is written as its
// rows arrive. Its rows are kept as they were written, so that a page that ends short of the
// promise, or that promised nothing, is written again from them at its end, with the height its
// rows make.
class KeptRowsEncoder : public PageFile::Encoder {
 public:
  KeptRowsEncoder(std::FILE* file, const PageImage& shape, size_t rowBytes)
      : m_file(file), m_shape(shape), m_rowBytes(rowBytes) {}

  std::string Begin() override {
    if (m_shape.height == 0) return {};
    m_kept.reserve(m_rowBytes * m_shape.height);
    if (!StreamBegin(m_shape)) return Problem();
    m_streaming = true;
    return {};
  }

  std::string Rows(const uint8_t* rows, uint32_t count) override {
    const size_t at = m_kept.size();
    m_kept.resize(at + m_rowBytes * count);
    const size_t stride = m_shape.Stride();
    for (uint32_t y = 0; y < count; ++y) Form(rows + stride * y, m_kept.data() + at + m_rowBytes * y);
    if (m_streaming && !StreamRows(m_kept.data() + at, count)) return Problem();
    return {};
  }

  std::string End(uint32_t height) override {
    if (m_streaming && height == m_shape.height) return StreamEnd() ? std::string() : Problem();
    // Written again from the start with the height the rows make.
    Reset();
    if (std::fflush(m_file) != 0 || ftruncate(fileno(m_file), 0) != 0) return "cannot write";
    std::rewind(m_file);
    PageImage whole = m_shape;
    whole.height = height;
    if (!StreamBegin(whole) || !StreamRows(m_kept.data(), height) || !StreamEnd()) return Problem();
    return {};
  }

 protected:
  virtual void Form(const uint8_t* in, uint8_t* out) const = 0;
  virtual bool StreamBegin(const PageImage& page) = 0;
  virtual bool StreamRows(const uint8_t* rows, uint32_t count) = 0;
  virtual bool StreamEnd() = 0;
  virtual void Reset() = 0;
  virtual std::string Problem() const = 0;

  std::FILE* m_file;
  PageImage m_shape;

 private:
  size_t m_rowBytes;
  bool m_streaming = false;
  PageBytes m_kept;
};

class PngEncoder final : public KeptRowsEncoder {
 public:
  PngEncoder(std::FILE* file, const PageImage& shape) : KeptRowsEncoder(file, shape, shape.Stride()) {}

 private:
  void Form(const uint8_t* in, uint8_t* out) const override { BlackIsZeroRow(m_shape, in, out); }
  bool StreamBegin(const PageImage& page) override { return m_png.Begin(m_file, page); }
  bool StreamRows(const uint8_t* rows, uint32_t count) override { return m_png.Rows(rows, m_shape.Stride(), count); }
  bool StreamEnd() override { return m_png.End(); }
  void Reset() override { m_png.Destroy(); m_png.failure = {}; }
  std::string Problem() const override { return m_png.Problem(); }

  PngStream m_png;
};

class JpegEncoder final : public KeptRowsEncoder {
 public:
  JpegEncoder(std::FILE* file, const PageImage& shape, int quality)
      : KeptRowsEncoder(file, shape, static_cast<size_t>(shape.width) * shape.samples), m_quality(quality) {}

 private:
  void Form(const uint8_t* in, uint8_t* out) const override { EightBitRow(m_shape, in, out); }
  bool StreamBegin(const PageImage& page) override { return m_jpeg.Begin(m_file, page, m_quality); }
  bool StreamRows(const uint8_t* rows, uint32_t count) override { return m_jpeg.Rows(rows, count); }
  bool StreamEnd() override { return m_jpeg.End(); }
  void Reset() override { m_jpeg.Destroy(); m_jpeg.failure = {}; }
  std::string Problem() const override { return m_jpeg.Problem(); }

  int m_quality;
  JpegStream m_jpeg;
};

}  // namespace

uint64_t PageFile::Tiff::ReadNumber(uint64_t at, int bytes, bool little) const {
  uint8_t b[4] = {0, 0, 0, 0};
  if (pread(fd, b, static_cast<size_t>(bytes), static_cast<off_t>(at)) != bytes) return 0;
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(b[little ? i : bytes - 1 - i]) << (8 * i);
  return v;
}

void PageFile::Tiff::NoteLastDirectory() {
  uint8_t order[2] = {0, 0};
  if (pread(fd, order, 2, 0) != 2) return;
  const bool little = order[0] == 'I';
  // A classic TIFF file: the first directory's offset at byte 4; a directory is a count of 2
  // bytes, 12 bytes an entry, then the next one's offset.
  auto linkOf = [&](uint64_t directory) { return directory + 2 + 12 * ReadNumber(directory, 2, little); };
  uint64_t next = lastDirectory == 0 ? ReadNumber(4, 4, little) : ReadNumber(linkAt, 4, little);
  for (int steps = 0; next != 0 && next < pagesEnd && steps < 1000; ++steps) {
    lastDirectory = next;
    linkAt = linkOf(next);
    next = ReadNumber(linkAt, 4, little);
  }
}

bool PageFile::Tiff::BeginPage(const PageImage& page, const WriteSettings& settings, uint16_t number) {
  TIFF* t = tiff;
  shape = page;
  row = 0;
  // The length grows with each row written: the page's height is told by its rows.
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, page.width);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, page.samples);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, page.bits);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  TIFFSetField(t, TIFFTAG_PAGENUMBER, number, static_cast<uint16_t>(0));
  if (page.xDpi > 0 && page.yDpi > 0) {
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(page.xDpi));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(page.yDpi));
  }
  uint16_t photometric = page.IsColour() ? PHOTOMETRIC_RGB : page.minIsWhite ? PHOTOMETRIC_MINISWHITE
                                                                              : PHOTOMETRIC_MINISBLACK;
  const bool jpeg = !page.IsBilevel() && page.bits == 8 && settings.compression == TiffCompression::Jpeg;
  // The horizontal predictor works on whole bytes: 8-bit grey and colour.
  const bool predictor = page.bits == 8;
  if (page.IsBilevel()) {
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  } else if (jpeg) {
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    if (page.IsColour()) photometric = PHOTOMETRIC_YCBCR;
  } else if (settings.compression == TiffCompression::None) {
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  } else {
    TIFFSetField(t, TIFFTAG_COMPRESSION,
                 settings.compression == TiffCompression::Deflate ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_LZW);
    if (predictor) TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  }
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
  if (jpeg) {
    TIFFSetField(t, TIFFTAG_JPEGQUALITY, settings.jpegQuality);
    if (page.IsColour()) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  // A grey page in JPEG keeps its samples as they are; JPEG has no min-is-white.
  eightBit = jpeg && page.minIsWhite;
  if (eightBit) TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  // Strips of about 64 KB, a multiple of 16 rows for JPEG's blocks; a bi-level page is one strip,
  // which Group 4 codes as one (its rows a strip until the page ends).
  const size_t stride = page.Stride();
  rowsPerStrip = static_cast<uint32_t>(std::max<size_t>(1, 65536 / std::max<size_t>(stride, 1)));
  if (jpeg) rowsPerStrip = std::max<uint32_t>(16, rowsPerStrip / 16 * 16);
  if (page.IsBilevel()) rowsPerStrip = page.height > 0 ? page.height : UINT32_MAX;
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  strip = 0;
  pending = 0;
  stripRows.resize(page.IsBilevel() ? 0 : stride * rowsPerStrip);
  return true;
}

bool PageFile::Tiff::WriteStrip(const uint8_t* data, uint32_t count) {
  // The page is as long as its rows so far: the strip's coder takes its count of rows from it.
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, row + count);
  if (TIFFWriteEncodedStrip(tiff, strip, const_cast<uint8_t*>(data), static_cast<tmsize_t>(shape.Stride() * count)) < 0)
    return false;
  ++strip;
  row += count;
  return !dead;
}

bool PageFile::Tiff::Rows(const uint8_t* rows, uint32_t count) {
  const size_t stride = shape.Stride();
  if (shape.IsBilevel()) {
    // Group 4 codes a row from the one before: the page's one strip grows row by row.
    for (uint32_t y = 0; y < count; ++y, ++row) {
      if (TIFFWriteScanline(tiff, const_cast<uint8_t*>(rows + stride * y), row, 0) < 0) return false;
    }
    return !dead;
  }
  while (count > 0) {
    // A whole strip that arrives in one piece is coded where it lies; the rest gathers in the
    // strip's buffer.
    if (pending == 0 && count >= rowsPerStrip && !eightBit) {
      if (!WriteStrip(rows, rowsPerStrip)) return false;
      rows += stride * rowsPerStrip;
      count -= rowsPerStrip;
      continue;
    }
    const uint32_t n = std::min(count, rowsPerStrip - pending);
    for (uint32_t y = 0; y < n; ++y) {
      uint8_t* into = stripRows.data() + stride * (pending + y);
      if (eightBit) EightBitRow(shape, rows + stride * y, into);
      else std::memcpy(into, rows + stride * y, stride);
    }
    pending += n;
    rows += stride * n;
    count -= n;
    if (pending == rowsPerStrip) {
      pending = 0;
      if (!WriteStrip(stripRows.data(), rowsPerStrip)) return false;
    }
  }
  return true;
}

bool PageFile::Tiff::EndPage() {
  if (pending > 0) {
    const uint32_t n = pending;
    pending = 0;
    if (!WriteStrip(stripRows.data(), n)) return false;
  }
  if (!TIFFWriteDirectory(tiff) || dead) return false;
  pagesEnd = Size(this);
  NoteLastDirectory();
  return true;
}

const char* FormatExtension(FileFormat format) {
  switch (format) {
    case FileFormat::Tiff: return "tif";
    case FileFormat::Png: return "png";
    case FileFormat::Jpeg: return "jpg";
    case FileFormat::Pnm: return "pnm";
  }
  return "pnm";
}

bool FormatFromExtension(const std::string& path, FileFormat& format) {
  const std::string ext = Lower(fs::path(path).extension().string());
  if (ext == ".tif" || ext == ".tiff") format = FileFormat::Tiff;
  else if (ext == ".png") format = FileFormat::Png;
  else if (ext == ".jpg" || ext == ".jpeg") format = FileFormat::Jpeg;
  else if (ext == ".pnm" || ext == ".pbm" || ext == ".pgm" || ext == ".ppm") format = FileFormat::Pnm;
  else return false;
  return true;
}

void CheckWritable(const std::string& path) {
  if (path == "-") return;
  auto fail = [&path](const std::string& reason, int code) {
    throw WriteError("cannot write " + path + ": " + reason, code);
  };
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) fail("it is a folder", EISDIR);
    return;
  }
  const fs::path parent = fs::path(path).parent_path();
  std::error_code error;
  if (!parent.empty() && !fs::is_directory(parent, error)) fail("no folder " + parent.string(), ENOENT);
}

PageFile::PageFile(std::string path, WriteSettings settings, bool onePage)
    : m_path(std::move(path)), m_settings(settings), m_onePage(onePage) {}

PageFile::~PageFile() {
  if (!m_committed) Discard();
}

std::string PageFile::Shown() const { return m_path == "-" ? "the standard output" : m_path; }

void PageFile::Fail(int code, const std::string& reason) {
  throw WriteError("cannot write " + Shown() + ": " + (reason.empty() ? std::strerror(code) : reason), code);
}

void PageFile::Discard() {
  m_tiff.reset();
  if (m_file) std::fclose(m_file);
  else if (m_fd >= 0) ::close(m_fd);
  m_file = nullptr;
  m_fd = -1;
  if (m_outputFd >= 0) ::close(m_outputFd);
  m_outputFd = -1;
  if (!m_temporary.empty()) {
    unlink(m_temporary.c_str());
    m_temporary.clear();
  }
  m_temporaryName.Release();
}

void PageFile::Open() {
  int output = -1;
  if (m_path == "-") {
    m_inPlace = true;
    output = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (output < 0) Fail(errno);
  } else {
    struct stat st {};
    if (stat(m_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Fail(EISDIR, "it is a folder");
    m_inPlace = stat(m_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    if (m_inPlace) {
      // A device or a FIFO takes the pages as they come (a FIFO's open waits for its reader).
      do {
        output = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      } while (output < 0 && errno == EINTR && StopSignal() == 0);
      if (output < 0) Fail(errno);
    }
  }
  if (m_inPlace) {
    m_outputFd = output;
    m_fd = SpoolFile();
    if (m_fd < 0) Fail(errno, std::string("cannot make a spool file: ") + std::strerror(errno));
    // The pages of a TIFF file reach the output when the file is complete, or when a second stop
    // signal ends the program.
    if (m_settings.format == FileFormat::Tiff) m_temporaryName.Hold({}, {}, Shown(), m_fd, m_outputFd);
  } else {
    // Beside the final file (a link's target), so that the rename stays on one file system.
    std::error_code absent, error;
    const fs::path link(m_path);
    m_target = fs::is_symlink(link, absent) ? fs::canonical(link, error).string() : m_path;
    if (error) Fail(error.value(), error.message());
    const fs::path target(m_target);
    const std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    m_fd = mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0) Fail(errno);
    m_temporary = name.data();
    // A file of several pages keeps those finished when a second stop signal ends the program;
    // a file of a batch holds one page, removed as the page of any other format is.
    if (HoldsManyPages(m_settings.format) && !m_onePage) {
      m_temporaryName.Hold(m_temporary, m_target, Shown(), m_fd);
    } else {
      m_temporaryName.Hold(m_temporary);
    }
    // The file gets the permissions of any new file, not mkstemp's private ones.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(m_fd, 0666 & ~mask);
  }
  if (m_settings.format == FileFormat::Tiff) {
    m_tiff = std::make_unique<Tiff>();
    m_tiff->fd = m_fd;
    if (!m_tiff->Open(m_temporary.empty() ? m_path : m_temporary)) Fail(0, m_tiff->error);
    return;
  }
  m_file = fdopen(m_fd, "wb");
  if (!m_file) Fail(errno);
}

void PageFile::Add(const PageImage& page) {
  if (const std::string problem = CheckPageFormat(page); !problem.empty()) Fail(0, problem);
  PageImage shape;
  shape.width = page.width;
  shape.height = page.height;
  shape.samples = page.samples;
  shape.bits = page.bits;
  shape.minIsWhite = page.minIsWhite;
  shape.xDpi = page.xDpi;
  shape.yDpi = page.yDpi;
  BeginPage(shape);
  AddRows(page.rows.data(), page.height);
  EndPage();
}

void PageFile::Failed(std::string problem) {
  const int code = errno;
  if (problem == "cannot write" || problem == "Write Error" || code == EPIPE || code == ENOSPC || code == EFBIG)
    problem = std::strerror(code);
  m_writing = false;
  m_encoder.reset();
  Discard();
  throw WriteError("cannot write " + Shown() + ": " + problem, code);
}

void PageFile::BeginPage(const PageImage& shape) {
  if (m_writing) Fail(0, "a page is being written");
  if (const std::string problem = CheckPageShape(shape); !problem.empty()) Fail(0, problem);
  if (m_pages > 0 && !HoldsManyPages(m_settings.format)) Fail(0, "the format holds one page");
  if (m_tiff && m_tiff->dead) Fail(m_tiff->failure, "an earlier page could not be written");
  if (m_pages == 0 && m_fd < 0) {
    try {
      Open();
    } catch (const WriteError&) {
      Discard();
      throw;
    }
  }
  m_shape = shape;
  m_shape.rows = {};
  m_rows = 0;
  m_writtenBack = 0;
  m_writing = true;
  errno = 0;
  switch (m_settings.format) {
    case FileFormat::Png: m_encoder = std::make_unique<PngEncoder>(m_file, m_shape); break;
    case FileFormat::Jpeg: m_encoder = std::make_unique<JpegEncoder>(m_file, m_shape, m_settings.jpegQuality); break;
    case FileFormat::Pnm: m_encoder = std::make_unique<PnmEncoder>(m_file, m_shape); break;
    case FileFormat::Tiff:
      // A second stop signal that has taken the file (renamed it with its finished pages) ends
      // the program at once: nothing more goes into it.
      if (!m_temporaryName.BeginPage()) {
        for (;;) pause();
      }
      m_tiff->BeginPage(m_shape, m_settings, static_cast<uint16_t>(m_pages));
      return;
  }
  if (std::string problem = m_encoder->Begin(); !problem.empty()) Failed(problem);
}

// A TIFF page that failed part of the way: nothing more goes into the file, and the pages before
// stay (Commit keeps them).
void PageFile::TiffPageFailed() {
  m_tiff->dead = true;
  m_writing = false;
  const int code = m_tiff->failure;
  const std::string problem =
      code != 0 ? std::strerror(code) : m_tiff->error.empty() ? "cannot write the page" : m_tiff->error;
  throw WriteError("cannot write " + Shown() + ": " + problem, code);
}

void PageFile::AddRows(const uint8_t* rows, uint32_t count) {
  if (!m_writing) Fail(0, "no page is being written");
  // Rows past the height the page's tags promise are not the page's.
  if (m_shape.height > 0) count = std::min(count, m_shape.height - m_rows);
  if (count == 0) return;
  errno = 0;
  if (m_tiff) {
    if (!m_tiff->Rows(rows, count)) TiffPageFailed();
  } else if (std::string problem = m_encoder->Rows(rows, count); !problem.empty()) {
    Failed(problem);
  }
  m_rows += count;
  // A file that is synced when complete starts to reach its disk as its rows come, so that the
  // sync waits for the last of them only.
  const uint64_t written = static_cast<uint64_t>(m_rows) * m_shape.Stride();
  if (!m_inPlace && written - m_writtenBack >= kWriteBackBytes) {
    if (m_file) std::fflush(m_file);
    sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    m_writtenBack = written;
  }
}

uint32_t PageFile::EndPage() {
  if (!m_writing) Fail(0, "no page is being written");
  if (m_rows == 0) {
    DropPage();
    Fail(0, "the page has no pixels");
  }
  errno = 0;
  if (m_tiff) {
    if (!m_tiff->EndPage()) TiffPageFailed();
  } else {
    std::string problem = m_encoder->End(m_rows);
    if (problem.empty() && std::ferror(m_file)) problem = "cannot write";
    if (!problem.empty()) Failed(problem);
    m_encoder.reset();
  }
  m_writing = false;
  ++m_pages;
  if (m_tiff) m_temporaryName.EndPage(m_pages, m_tiff->pagesEnd, m_tiff->linkAt);
  return m_rows;
}

void PageFile::DropPage() {
  if (!m_writing) return;
  m_writing = false;
  m_encoder.reset();
  if (m_tiff) {
    // Nothing more is written: Commit cuts the file back to its finished pages.
    m_tiff->dead = true;
    return;
  }
  Discard();
}

void PageFile::Commit() {
  if (m_committed) return;
  if (m_pages == 0) Fail(0, "no page was written");
  if (m_writing) DropPage();
  if (m_fd < 0) Fail(0, "no page was written");
  auto failed = [this](int code) {
    Discard();
    Fail(code);
  };
  if (m_tiff) {
    // A second stop signal that took the file first keeps its finished pages itself and ends the
    // program.
    if (!m_temporaryName.BeginCompletion()) {
      for (;;) pause();
    }
    const bool whole = !m_tiff->dead;
    if (whole && !TIFFFlush(m_tiff->tiff)) failed(m_tiff->failure ? m_tiff->failure : EIO);
    m_tiff->Close();
    // What a failed page left after the last whole one goes, and the link to it.
    if (!whole) {
      static const uint8_t kNoNext[4] = {0, 0, 0, 0};
      if (ftruncate(m_fd, static_cast<off_t>(m_tiff->pagesEnd)) != 0) failed(errno);
      if (m_tiff->linkAt != 0 && pwrite(m_fd, kNoNext, 4, static_cast<off_t>(m_tiff->linkAt)) != 4) failed(errno);
    }
    if (!m_temporaryName.Complete()) {
      for (;;) pause();
    }
    m_tiff.reset();
  } else if (std::fflush(m_file) != 0 || std::ferror(m_file)) {
    failed(errno);
  }
  if (m_outputFd >= 0) {
    // The spool to the output, as it is. The stop signals wait meanwhile: a second one, taken on
    // the signals' own thread, lets the copy finish within its few seconds.
    const HeldSignals held;
    if (lseek(m_fd, 0, SEEK_SET) != 0) failed(errno);
    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
      const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed(errno);
      if (n == 0) break;
      if (!WriteAll(m_outputFd, buffer.data(), static_cast<size_t>(n))) failed(errno);
    }
    if (m_file) std::fclose(m_file);
    else ::close(m_fd);
    m_file = nullptr;
    m_fd = m_outputFd;
    m_outputFd = -1;
  }
  if (!Synced(m_file ? fileno(m_file) : m_fd)) failed(errno);
  const int closed = m_file ? std::fclose(m_file) : ::close(m_fd);
  m_file = nullptr;
  m_fd = -1;
  if (closed != 0) failed(errno);
  if (!m_inPlace) {
    if (rename(m_temporary.c_str(), m_target.c_str()) != 0) failed(errno);
    m_temporary.clear();
  }
  m_temporaryName.Release();
  m_committed = true;
}

}  // namespace km::tools
