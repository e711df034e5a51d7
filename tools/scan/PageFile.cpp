#include "scan/PageFile.h"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace km::tools {
namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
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

void WritePng(std::FILE* file, const PageImage& page) {
  const size_t stride = page.Stride();
  std::vector<uint8_t> data(stride * page.height);
  std::vector<uint8_t*> rows(page.height);
  for (uint32_t y = 0; y < page.height; ++y) {
    rows[y] = data.data() + stride * y;
    BlackIsZeroRow(page, y, rows[y]);
  }
  PngFailure failure{};
  if (!WritePngRows(file, page, rows.data(), failure)) {
    throw std::runtime_error(std::string("PNG: ") + (failure.message[0] ? failure.message : "cannot write"));
  }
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

void WriteJpeg(std::FILE* file, const PageImage& page, int quality) {
  const std::vector<uint8_t> samples = ToEightBit(page);
  JpegFailure failure{};
  if (!WriteJpegRows(file, page, samples.data(), quality, failure)) {
    throw std::runtime_error(std::string("JPEG: ") + failure.message);
  }
}

// ---- PNM ----

void WritePnm(std::FILE* file, const PageImage& page) {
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
      std::fwrite(row.data(), 1, row.size(), file);
    }
    return;
  }
  std::fprintf(file, "255\n");
  const std::vector<uint8_t> samples = ToEightBit(page);
  std::fwrite(samples.data(), 1, samples.size(), file);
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

struct PageFile::Tiff {
  TIFF* tiff = nullptr;
  std::string error;
  ~Tiff() {
    if (tiff) TIFFClose(tiff);
  }
};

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

PageFile::PageFile(std::string path, WriteSettings settings) : m_path(std::move(path)), m_settings(settings) {}

PageFile::~PageFile() {
  if (!m_committed) Discard();
}

void PageFile::Discard() {
  m_tiff.reset();
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  if (!m_temporary.empty()) {
    std::error_code ignored;
    fs::remove(m_temporary, ignored);
    m_temporary.clear();
  }
}

void PageFile::Open() {
  // Beside the final file, so that the rename stays on one file system; for the standard output
  // in the temporary folder.
  std::string pattern;
  if (m_path == "-") {
    pattern = (fs::temp_directory_path() / "km310-scan-XXXXXX").string();
  } else {
    const fs::path target(m_path);
    pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  }
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("cannot write " + m_path + ": " + std::strerror(errno));
  m_temporary = name.data();
  // The file gets the permissions of any new file, not mkstemp's private ones.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  if (m_settings.format == FileFormat::Tiff) {
    ::close(fd);
    m_tiff = std::make_unique<Tiff>();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffErrorInto, &m_tiff->error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffWarningIgnored, nullptr);
    m_tiff->tiff = TIFFOpenExt(m_temporary.c_str(), "w", options);
    TIFFOpenOptionsFree(options);
    if (!m_tiff->tiff) throw std::runtime_error("cannot write " + m_path + ": " + m_tiff->error);
    return;
  }
  m_file = fdopen(fd, "wb");
  if (!m_file) {
    ::close(fd);
    throw std::runtime_error("cannot write " + m_path + ": " + std::strerror(errno));
  }
}

void PageFile::Add(const PageImage& page) {
  if (const std::string problem = CheckPageFormat(page); !problem.empty()) {
    throw std::runtime_error("cannot write " + m_path + ": " + problem);
  }
  if (m_pages > 0 && !HoldsManyPages(m_settings.format)) {
    throw std::runtime_error("cannot write " + m_path + ": the format holds one page");
  }
  if (m_pages == 0) Open();
  try {
    switch (m_settings.format) {
      case FileFormat::Png: WritePng(m_file, page); break;
      case FileFormat::Jpeg: WriteJpeg(m_file, page, m_settings.jpegQuality); break;
      case FileFormat::Pnm: WritePnm(m_file, page); break;
      case FileFormat::Tiff: {
        TIFF* t = m_tiff->tiff;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, page.samples);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, page.bits);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(t, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(m_pages), static_cast<uint16_t>(0));
        if (page.xDpi > 0 && page.yDpi > 0) {
          TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
          TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(page.xDpi));
          TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(page.yDpi));
        }
        uint16_t photometric = page.IsColour() ? PHOTOMETRIC_RGB
                               : page.minIsWhite ? PHOTOMETRIC_MINISWHITE
                                                 : PHOTOMETRIC_MINISBLACK;
        const bool jpeg = !page.IsBilevel() && page.bits == 8 && m_settings.compression == TiffCompression::Jpeg;
        if (page.IsBilevel()) {
          TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        } else if (jpeg) {
          TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
          if (page.IsColour()) photometric = PHOTOMETRIC_YCBCR;
        } else if (m_settings.compression == TiffCompression::None) {
          TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        } else {
          TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
          TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        }
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
        if (jpeg) {
          TIFFSetField(t, TIFFTAG_JPEGQUALITY, m_settings.jpegQuality);
          if (page.IsColour()) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
        // A grey page in JPEG keeps its samples as they are; JPEG has no min-is-white.
        std::vector<uint8_t> eightBit;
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
            throw std::runtime_error(m_tiff->error.empty() ? "TIFF: cannot write a strip" : m_tiff->error);
          }
        }
        if (!TIFFWriteDirectory(t)) {
          throw std::runtime_error(m_tiff->error.empty() ? "TIFF: cannot write the page" : m_tiff->error);
        }
        break;
      }
    }
    if (m_file && std::ferror(m_file)) throw std::runtime_error(std::strerror(errno));
  } catch (const std::runtime_error& e) {
    Discard();
    throw std::runtime_error("cannot write " + m_path + ": " + e.what());
  }
  ++m_pages;
}

void PageFile::Commit() {
  if (m_committed) return;
  if (m_pages == 0) throw std::runtime_error("no page for " + m_path);
  bool closed = true;
  if (m_tiff) {
    TIFFClose(m_tiff->tiff);
    m_tiff->tiff = nullptr;
  }
  if (m_file) {
    closed = std::fflush(m_file) == 0 && fsync(fileno(m_file)) == 0;
    closed = std::fclose(m_file) == 0 && closed;
    m_file = nullptr;
  }
  if (!closed) {
    const std::string reason = std::strerror(errno);
    Discard();
    throw std::runtime_error("cannot write " + m_path + ": " + reason);
  }
  if (m_path == "-") {
    std::FILE* in = std::fopen(m_temporary.c_str(), "rb");
    char buffer[65536];
    size_t n = 0;
    bool ok = in != nullptr;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) ok = std::fwrite(buffer, 1, n, stdout) == n;
    if (in) std::fclose(in);
    ok = std::fflush(stdout) == 0 && ok;
    Discard();
    if (!ok) throw std::runtime_error("cannot write the standard output");
  } else {
    std::error_code error;
    fs::rename(m_temporary, m_path, error);
    if (error) {
      Discard();
      throw std::runtime_error("cannot write " + m_path + ": " + error.message());
    }
    m_temporary.clear();
  }
  m_committed = true;
}

}  // namespace km::tools
