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

// Plain data only between setjmp and the last libpng call: a longjmp skips destructors.
bool WritePngRows(std::FILE* file, const PageImage& page, uint8_t* const* rows, PngFailure& failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(failure.jump)) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, page.width, page.height, page.bits,
               page.IsColour() ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (page.xDpi > 0 && page.yDpi > 0) {
    png_set_pHYs(png, info, static_cast<png_uint_32>(page.xDpi / 0.0254 + 0.5),
                 static_cast<png_uint_32>(page.yDpi / 0.0254 + 0.5), PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  for (uint32_t y = 0; y < page.height; ++y) png_write_row(png, rows[y]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Each writer answers an empty text, or what went wrong (errno then holds the system's reason
// for a failed write).
std::string WritePng(std::FILE* file, const PageImage& page) {
  const size_t stride = page.Stride();
  // A page whose 0 is black already is written from its own rows.
  const bool own = !page.minIsWhite || page.samples != 1;
  PageBytes data(own ? 0 : stride * page.height);
  std::vector<uint8_t*> rows(page.height);
  for (uint32_t y = 0; y < page.height; ++y) {
    if (own) {
      rows[y] = const_cast<uint8_t*>(page.rows.data()) + stride * y;
      continue;
    }
    rows[y] = data.data() + stride * y;
    BlackIsZeroRow(page, y, rows[y]);
  }
  PngFailure failure{};
  if (!WritePngRows(file, page, rows.data(), failure)) return failure.message[0] ? failure.message : "cannot write";
  return {};
}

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

bool WriteJpegRows(std::FILE* file, const PageImage& page, const uint8_t* samples, int quality,
                   JpegFailure& failure) {
  jpeg_compress_struct info{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = JpegError;
  if (setjmp(failure.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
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
  const size_t perRow = static_cast<size_t>(page.width) * page.samples;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples + perRow * info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

std::string WriteJpeg(std::FILE* file, const PageImage& page, int quality) {
  PageBytes scratch;
  JpegFailure failure{};
  if (!WriteJpegRows(file, page, EightBitRows(page, scratch), quality, failure)) return failure.message;
  return {};
}

// ---- PNM ----

std::string WritePnm(std::FILE* file, const PageImage& page) {
  const char* magic = page.IsBilevel() ? "P4" : page.IsColour() ? "P6" : "P5";
  std::fprintf(file, "%s\n# %.0f x %.0f dpi\n%u %u\n", magic, page.xDpi, page.yDpi, page.width, page.height);
  if (page.IsBilevel()) {
    // PBM: 1 is black, which is a min-is-white page's own form.
    std::vector<uint8_t> row(page.Stride());
    for (uint32_t y = 0; y < page.height; ++y) {
      BlackIsZeroRow(page, y, row.data());
      for (auto& b : row) b = static_cast<uint8_t>(~b);
      const size_t used = page.width % 8;
      if (used != 0) row.back() &= static_cast<uint8_t>(0xFF << (8 - used));
      if (std::fwrite(row.data(), 1, row.size(), file) != row.size()) return "cannot write";
    }
    return {};
  }
  std::fprintf(file, "255\n");
  PageBytes scratch;
  const size_t size = static_cast<size_t>(page.width) * page.samples * page.height;
  if (std::fwrite(EightBitRows(page, scratch), 1, size, file) != size) return "cannot write";
  return {};
}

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

  // Writes one page as the next directory; false with `error` set.
  bool AddPage(const PageImage& page, const WriteSettings& settings, uint16_t number);

  // Finds the directory the page just written added, at the end of the chain, and where it keeps
  // the offset of the next one: libtiff links a new page's directory there as it writes it, so
  // the finished pages alone are the file up to pagesEnd with those 4 bytes cleared.
  void NoteLastDirectory();
  uint64_t ReadNumber(uint64_t at, int bytes, bool little) const;
};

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

bool PageFile::Tiff::AddPage(const PageImage& page, const WriteSettings& settings, uint16_t number) {
  TIFF* t = tiff;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, page.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, page.height);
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
  PageBytes eightBit;
  const bool invert = jpeg && page.minIsWhite;
  if (invert) {
    eightBit = ToEightBit(page);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  }
  // Strips of about 64 KB, a multiple of 16 rows for JPEG's blocks.
  const size_t stride = page.Stride();
  uint32_t rowsPerStrip = static_cast<uint32_t>(std::max<size_t>(1, 65536 / std::max<size_t>(stride, 1)));
  if (jpeg) rowsPerStrip = std::max<uint32_t>(16, rowsPerStrip / 16 * 16);
  if (page.IsBilevel()) rowsPerStrip = page.height;  // one strip: G4 codes the page as one
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  const uint8_t* source = invert ? eightBit.data() : page.rows.data();
  for (uint32_t first = 0, strip = 0; first < page.height; first += rowsPerStrip, ++strip) {
    const uint32_t n = std::min(rowsPerStrip, page.height - first);
    if (TIFFWriteEncodedStrip(t, strip, const_cast<uint8_t*>(source + stride * first),
                              static_cast<tmsize_t>(stride * n)) < 0) {
      return false;
    }
  }
  if (!TIFFWriteDirectory(t) || dead) return false;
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
    if (m_settings.format != FileFormat::Tiff) {
      m_fd = output;
    } else {
      m_outputFd = output;
      m_fd = SpoolFile();
      if (m_fd < 0) Fail(errno, std::string("cannot make a spool file: ") + std::strerror(errno));
      // Its pages reach the output when the file is complete, or when a second stop signal ends
      // the program.
      m_temporaryName.Hold({}, {}, Shown(), m_fd, m_outputFd);
    }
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
  std::string problem;
  int code = 0;
  errno = 0;
  switch (m_settings.format) {
    case FileFormat::Png: problem = WritePng(m_file, page); break;
    case FileFormat::Jpeg: problem = WriteJpeg(m_file, page, m_settings.jpegQuality); break;
    case FileFormat::Pnm: problem = WritePnm(m_file, page); break;
    case FileFormat::Tiff:
      // A second stop signal that has taken the file (renamed it with its finished pages) ends
      // the program at once: nothing more goes into it.
      if (!m_temporaryName.BeginPage()) {
        for (;;) pause();
      }
      if (!m_tiff->AddPage(page, m_settings, static_cast<uint16_t>(m_pages))) {
        m_tiff->dead = true;
        code = m_tiff->failure;
        problem = code != 0 ? std::strerror(code) : m_tiff->error.empty() ? "cannot write the page" : m_tiff->error;
        // The pages before stay: Commit keeps them.
        throw WriteError("cannot write " + Shown() + ": " + problem, code);
      }
      break;
  }
  if (problem.empty() && m_file && std::ferror(m_file)) problem = "cannot write";
  if (!problem.empty()) {
    code = errno;
    if (problem == "cannot write" || problem == "Write Error" || code == EPIPE || code == ENOSPC || code == EFBIG)
      problem = std::strerror(code);
    Discard();
    throw WriteError("cannot write " + Shown() + ": " + problem, code);
  }
  ++m_pages;
  if (m_tiff) m_temporaryName.EndPage(m_pages, m_tiff->pagesEnd, m_tiff->linkAt);
}

void PageFile::Commit() {
  if (m_committed) return;
  if (m_pages == 0) Fail(0, "no page was written");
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
    if (m_outputFd >= 0) {
      // The spool to the output, as it is. The stop signals wait meanwhile: a second one, taken
      // on the signals' own thread, lets the copy finish within its few seconds.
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
      ::close(m_fd);
      m_fd = m_outputFd;
      m_outputFd = -1;
    }
    m_tiff.reset();
  } else if (std::fflush(m_file) != 0 || std::ferror(m_file)) {
    failed(errno);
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
