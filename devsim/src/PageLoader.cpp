// Page image files: PNG (libpng), TIFF (libtiff), JPEG (libjpeg) and PNM, read into 8-bit grey
// or RGB rasters with the resolution the file records, in the samples' own encoding (no gamma
// conversion), transparent parts put on white paper. A file's declared size is checked against
// the largest page before anything of that size is allocated, and InspectImageFile checks a
// file's headers and structure without decoding its pixels.
#include "devsim/PageLoader.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>

extern "C" {
#include <jpeglib.h>
}

namespace km::devsim {

std::string NotAPageFile(const std::string& path) {
  std::error_code statusError;
  const std::filesystem::path entry(path);
  const auto status = std::filesystem::status(entry, statusError);
  if (std::filesystem::is_regular_file(status)) return {};
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(entry, statusError)) &&
      !std::filesystem::exists(status))
    return "a link to nothing";
  if (std::filesystem::is_directory(status)) return "a folder";
  if (std::filesystem::is_fifo(status)) return "a FIFO";
  if (std::filesystem::is_block_file(status) || std::filesystem::is_character_file(status)) return "a device";
  if (!std::filesystem::exists(status)) return "gone or out of reach";
  return "not a regular file";
}

namespace {

// The largest file a page can take: every sample of the largest page in 16 bits, in text.
constexpr size_t kLargestFile = static_cast<size_t>(kLargestPagePixels) * 3 * 6 + (1 << 16);

// A page file opened for reading, never waiting and never as a terminal: anything but a regular
// file (a FIFO, a link to a device or a terminal put in the place of a file checked before) is
// refused, `notRegular` set. Its size as it is opened bounds every read of it. The descriptor is
// closed with the object unless released.
struct PageFileFd {
  int fd = -1;
  uint64_t size = 0;
  bool notRegular = false;
  std::string path;

  explicit PageFileFd(const std::string& file) : path(file) {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      notRegular = S_ISREG(st.st_mode) == 0;
      Close();
      return;
    }
    size = static_cast<uint64_t>(st.st_size);
  }
  ~PageFileFd() { Close(); }
  PageFileFd(const PageFileFd&) = delete;
  PageFileFd& operator=(const PageFileFd&) = delete;
  explicit operator bool() const { return fd >= 0; }
  int Release() { return std::exchange(fd, -1); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // Why it could not be opened: what the entry is when it is no file (a file replaced after it was
  // listed), else that it cannot be read.
  std::string Failure() const {
    const std::string what = NotAPageFile(path);
    if (!what.empty()) return what + ", not a page file";
    return notRegular ? "not a regular file" : "cannot read the file";
  }
};

// The whole file, or at most `limit` + 1 bytes of it, never more than its size as opened; false
// (`reason` set) when it cannot be read.
bool ReadBounded(const std::string& path, size_t limit, std::string& bytes, std::string& reason) {
  PageFileFd file(path);
  if (!file) {
    reason = file.Failure();
    return false;
  }
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(file.size, static_cast<uint64_t>(limit) + 1));
  bytes.assign(wanted, '\0');
  size_t got = 0;
  while (got < wanted) {
    const ssize_t n = ::read(file.fd, bytes.data() + got, wanted - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = "cannot read the file";
      return false;
    }
    if (n == 0) break;  // shorter than it was: what there is
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return true;
}

// Whether a declared size fits the largest page; else the reason, for `error`.
bool FitsLargestPage(uint64_t width, uint64_t height, const char* format, std::string* error) {
  if (width > 0 && height > 0 && width <= kLongestPageSide && height <= kLongestPageSide &&
      width * height <= kLargestPagePixels) {
    return true;
  }
  if (error) {
    *error = std::string(format) + ": " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels is not a page the scanner takes (at most " + std::to_string(kLargestPageWidth) + " x " +
             std::to_string(kLongestPageSide) + ")";
  }
  return false;
}

bool StartsWith(const std::string& bytes, const char* magic, size_t n) {
  return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0;
}

bool IsTiff(const std::string& head) { return StartsWith(head, "II*\0", 4) || StartsWith(head, "MM\0*", 4); }

// A resolution as dots per inch, or 0 for one no page has.
int32_t SaneDpi(double dpi) { return dpi >= 10 && dpi <= 2400 ? static_cast<int32_t>(dpi + 0.5) : 0; }

// A sample on white paper: `value` of a pixel whose opacity is `alpha`, as stored (straight).
inline uint8_t OnWhite(uint32_t value, uint32_t alpha) {
  return static_cast<uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}
// The same for a sample already multiplied by its opacity.
inline uint8_t PremultipliedOnWhite(uint32_t value, uint32_t alpha) {
  return static_cast<uint8_t>(std::min<uint32_t>(255, value + 255 - alpha));
}

// A page file's bytes: all of them in memory, or the file itself, read where asked (a check of
// its headers reads no more than they take).
class PageBytes {
 public:
  explicit PageBytes(const std::string& all) : m_all(&all), m_size(all.size()) {}
  PageBytes(std::FILE* file, uint64_t size) : m_file(file), m_size(size) {}

  uint64_t Size() const { return m_size; }
  const std::string* All() const { return m_all; }
  std::FILE* File() const { return m_file; }
  // `n` bytes from `at`, fewer at the end of the file or where it cannot be read.
  std::string Read(uint64_t at, size_t n) const {
    if (at >= m_size) return {};
    n = static_cast<size_t>(std::min<uint64_t>(n, m_size - at));
    if (m_all) return m_all->substr(static_cast<size_t>(at), n);
    std::string out(n, '\0');
    if (fseeko(m_file, static_cast<off_t>(at), SEEK_SET) != 0) return {};
    out.resize(std::fread(out.data(), 1, n, m_file));
    return out;
  }

 private:
  const std::string* m_all = nullptr;
  std::FILE* m_file = nullptr;
  uint64_t m_size = 0;
};

// ---- PNG ----

uint32_t Be32At(const std::string& b, size_t at) {
  auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])); };
  return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}

// Walks a PNG's chunks by their headers: the resolution of its pHYs chunk, when given per metre,
// into `dpi` (0 without one), and where its first image data chunk starts; false, with the reason,
// when the chunks do not run whole to IEND.
bool WalkPngChunks(const PageBytes& b, int32_t& dpi, uint64_t& firstData, std::string& reason) {
  dpi = 0;
  firstData = 0;
  uint64_t at = 8;
  while (at + 12 <= b.Size()) {
    const std::string header = b.Read(at, 8);
    if (header.size() < 8) break;
    const uint32_t length = Be32At(header, 0);
    if (length > b.Size() - at - 12) break;
    const std::string type = header.substr(4);
    if (type == "pHYs" && length >= 9 && firstData == 0) {
      const std::string phys = b.Read(at + 8, 9);
      if (phys.size() == 9 && phys[8] == 1) dpi = SaneDpi(Be32At(phys, 0) * 0.0254);
    }
    if (type == "IDAT" && firstData == 0) firstData = at;
    if (type == "IEND") {
      if (firstData != 0) return true;
      reason = "PNG: no image data";
      return false;
    }
    at += 12 + uint64_t{length};
  }
  reason = "PNG: the file ends before its last chunk (truncated?)";
  return false;
}

// A row of samples each followed by its opacity, on white paper.
template <int Colours>
void RowOnWhite(const uint8_t* in, uint32_t width, uint8_t* out) {
  for (uint32_t x = 0; x < width; ++x) {
    const uint8_t* px = in + static_cast<size_t>(x) * (Colours + 1);
    for (int c = 0; c < Colours; ++c) out[static_cast<size_t>(x) * Colours + c] = OnWhite(px[c], px[Colours]);
  }
}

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

struct PngSource {
  const std::string* bytes;
  size_t at;
};

void PngRead(png_structp png, png_bytep out, size_t n) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > source->bytes->size() - source->at) png_error(png, "the file ends early (truncated?)");
  std::memcpy(out, source->bytes->data() + source->at, n);
  source->at += n;
}

// The decoding steps; any libpng error leaves through PngError's jump, so only plain data and
// objects the caller owns live here. Palettes and grey of fewer bits become 8-bit samples, 16-bit
// samples keep their own encoding (the high byte, rounded), and transparent parts go on white.
// `headerOnly` stops after the header. False, with the reason in `refusal`, for a page too large.
bool DecodePng(png_structp png, png_infop info, PngSource& source, bool headerOnly, Image& img,
               std::vector<uint8_t>& scratch, std::string& refusal) {
  png_set_read_fn(png, &source, PngRead);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!FitsLargestPage(width, height, "PNG", &refusal)) return false;
  img.width = static_cast<int32_t>(width);
  img.height = static_cast<int32_t>(height);
  img.channels = (png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) ? 3 : 1;
  if (headerOnly) return true;
  png_set_expand(png);
  png_set_scale_16(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  const bool alpha = channels == 2 || channels == 4;
  img.pixels.resize(img.Stride() * height);
  if (!alpha) {
    // Each pass puts its pixels into the rows in place.
    for (int pass = 0; pass < passes; ++pass)
      for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, img.Row(static_cast<int32_t>(y)), nullptr);
  } else {
    // The samples with their opacity: a row at a time, or the whole page when passes fill it in.
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
    scratch.resize(passes > 1 ? stride * height : stride);
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < height; ++y) {
        uint8_t* row = scratch.data() + (passes > 1 ? stride * y : 0);
        png_read_row(png, row, nullptr);
        if (pass + 1 < passes) continue;
        uint8_t* out = img.Row(static_cast<int32_t>(y));
        channels == 2 ? RowOnWhite<1>(row, width, out) : RowOnWhite<3>(row, width, out);
      }
    }
  }
  png_read_end(png, nullptr);
  return true;
}

// Runs the decoding steps with the jump they fail through; false with the reason.
bool ReadPng(const std::string& bytes, bool headerOnly, Image& img, std::string& reason) {
  PngFailure failure{};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    reason = "PNG: out of memory";
    return false;
  }
  std::vector<uint8_t> scratch;
  PngSource source{&bytes, 0};
  if (setjmp(failure.jump)) {
    png_destroy_read_struct(&png, &info, nullptr);
    reason = std::string("PNG: ") + failure.message;
    return false;
  }
  const bool decoded = DecodePng(png, info, source, headerOnly, img, scratch, reason);
  png_destroy_read_struct(&png, &info, nullptr);
  return decoded;
}

// Reads a PNG, or its header alone (the bytes before its image data).
std::optional<Image> LoadPng(const PageBytes& bytes, bool headerOnly, std::string* error) {
  int32_t dpi = 0;
  uint64_t firstData = 0;
  std::string reason;
  Image img;
  const bool read = WalkPngChunks(bytes, dpi, firstData, reason) &&
                    (bytes.All() && !headerOnly ? ReadPng(*bytes.All(), false, img, reason)
                                                : ReadPng(bytes.Read(0, static_cast<size_t>(firstData) + 8), true, img, reason));
  if (!read) {
    if (error) *error = reason;
    return std::nullopt;
  }
  img.dpi = dpi;
  return img;
}

// ---- TIFF ----

int TiffMessageInto(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* message = static_cast<std::string*>(user);
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  if (message->empty()) *message = std::string(module ? module : "TIFF") + ": " + text;
  return 1;
}

int TiffWarningIgnored(TIFF*, void*, const char*, const char*, va_list) { return 1; }

using TiffFile = std::unique_ptr<TIFF, void (*)(TIFF*)>;

// What libtiff reads a page file through: the file's bytes up to its size as opened, never a
// mapping of it (a file cut short while mapped ends the program with SIGBUS at the first byte
// past its new end). A file that got shorter meanwhile reads short, and libtiff fails the read;
// `cutShort` tells the reason.
struct TiffSource {
  int fd = -1;
  uint64_t size = 0;
  uint64_t at = 0;
  bool cutShort = false;
};

tmsize_t TiffRead(thandle_t handle, void* into, tmsize_t n) {
  auto* source = static_cast<TiffSource*>(handle);
  if (n <= 0 || source->at >= source->size) return 0;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(n), source->size - source->at));
  size_t got = 0;
  while (got < wanted) {
    const ssize_t read = ::pread(source->fd, static_cast<char*>(into) + got, wanted - got,
                                 static_cast<off_t>(source->at + got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return -1;
    if (read == 0) {
      source->cutShort = true;
      break;
    }
    got += static_cast<size_t>(read);
  }
  source->at += got;
  return static_cast<tmsize_t>(got);
}

tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  const uint64_t from = whence == SEEK_CUR ? source->at : whence == SEEK_END ? source->size : 0;
  if (offset > std::numeric_limits<uint64_t>::max() - from) return static_cast<toff_t>(-1);
  source->at = from + offset;
  return source->at;
}

int TiffCloseSource(thandle_t handle) {
  auto* source = static_cast<TiffSource*>(handle);
  ::close(source->fd);
  delete source;
  return 0;
}

toff_t TiffSize(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }

int TiffMap(thandle_t, void**, toff_t*) { return 0; }

void TiffUnmap(thandle_t, void*, toff_t) {}

std::function<void(const std::string&)>& TiffOpenedHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// Opens a TIFF file for reading, its messages kept in `message` rather than printed; a file that is
// not a regular one is refused so. `size` gets its size as opened.
TiffFile OpenTiff(const std::string& path, std::string& message, uint64_t* size = nullptr) {
  PageFileFd file(path);
  if (!file) {
    message = file.Failure();
    return TiffFile(nullptr, TIFFClose);
  }
  if (size) *size = file.size;
  auto source = std::make_unique<TiffSource>(TiffSource{file.fd, file.size});
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffMessageInto, &message);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffWarningIgnored, nullptr);
  TiffFile tif(TIFFClientOpenExt(path.c_str(), "rm", source.get(), TiffRead, TiffWrite, TiffSeek, TiffCloseSource,
                                 TiffSize, TiffMap, TiffUnmap, options),
               TIFFClose);
  TIFFOpenOptionsFree(options);
  if (!tif) return tif;
  // The TIFF's now, closed with it.
  file.Release();
  source.release();
  if (const auto& hook = TiffOpenedHook()) hook(path);
  return tif;
}

// ": the file got shorter while it was read" when a read of the file found its end before its size
// as opened, else nothing: the reason a read of it failed, told first.
std::string CutShort(TIFF* tif) {
  return tif && static_cast<const TiffSource*>(TIFFClientdata(tif))->cutShort ? ": the file got shorter while it was read"
                                                                             : "";
}

// How a TIFF page's pixels come out of libtiff's RGBA reading, and what it is made of.
struct TiffPage {
  uint32_t width = 0;
  uint32_t height = 0;
  bool grey = false;
  int32_t dpi = 0;  // 0: none recorded
  // The opacity a pixel has in the raster: none (every pixel opaque, an extra sample that is not
  // an opacity ignored), or one by which the colour is multiplied already (colour pages, whose
  // straight opacity libtiff multiplies in, and grey ones that store it so), or a straight one.
  enum class Alpha { None, Premultiplied, Straight } alpha = Alpha::None;
  // Grey of 16-bit samples with an opacity: read raw (ReadGrey16OnWhite), as libtiff's RGBA
  // reading hands such samples out without their opacity.
  bool rawGrey16 = false;
  bool minIsWhite = false;
};

// libtiff's raster (red in the low byte, opacity in the high one) as grey or RGB samples, each
// pixel on white paper as its opacity says.
template <int Channels, TiffPage::Alpha Kind>
void FromRaster(const uint32_t* raster, size_t count, uint8_t* out) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = raster[i];
    const uint32_t a = p >> 24;
    for (int c = 0; c < Channels; ++c) {
      const uint32_t v = (p >> (8 * c)) & 0xFF;
      if constexpr (Kind == TiffPage::Alpha::None) {
        out[i * Channels + c] = static_cast<uint8_t>(v);
      } else if constexpr (Kind == TiffPage::Alpha::Premultiplied) {
        out[i * Channels + c] = PremultipliedOnWhite(v, a);
      } else {
        out[i * Channels + c] = OnWhite(v, a);
      }
    }
  }
}

// Reads the current directory's fields; false with the reason for a page the loader cannot read.
bool ReadTiffPage(TIFF* tif, TiffPage& page, std::string& reason) {
  uint16_t samples = 1, bits = 1, photometric = PHOTOMETRIC_MINISBLACK, unit = RESUNIT_INCH;
  uint16_t extraCount = 0;
  uint16_t* extra = nullptr;
  float xres = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) && xres > 0 && xres < 1e6f) {
    page.dpi = SaneDpi(unit == RESUNIT_CENTIMETER ? xres * 2.54 : xres);
  }
  if (!FitsLargestPage(page.width, page.height, "TIFF", &reason)) return false;
  page.grey = samples - extraCount == 1 &&
              (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);
  const uint16_t kind = extraCount > 0 && extra ? extra[0] : EXTRASAMPLE_UNSPECIFIED;
  if (kind == EXTRASAMPLE_ASSOCALPHA || kind == EXTRASAMPLE_UNASSALPHA) {
    if (page.grey && bits > 8) {
      uint16_t format = SAMPLEFORMAT_UINT;
      TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
      if (bits != 16 || format != SAMPLEFORMAT_UINT) {
        reason = "TIFF: grey pages of " + std::to_string(bits) +
                 "-bit samples with transparency are not supported (8- and 16-bit ones and colour are)";
        return false;
      }
      page.rawGrey16 = true;
      page.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
      page.alpha = kind == EXTRASAMPLE_UNASSALPHA ? TiffPage::Alpha::Straight : TiffPage::Alpha::Premultiplied;
      return true;
    }
    page.alpha = page.grey && kind == EXTRASAMPLE_UNASSALPHA ? TiffPage::Alpha::Straight
                                                              : TiffPage::Alpha::Premultiplied;
  }
  char message[1024] = "";
  if (!TIFFRGBAImageOK(tif, message)) {
    reason = std::string("TIFF: ") + (message[0] ? message : "a page of a kind the loader cannot read");
    return false;
  }
  return true;
}

// A grey page of 16-bit samples with an opacity (its first extra sample), read raw from its strips
// or tiles, either planar configuration, and laid on white paper: each sample on white as its
// opacity says, then cut to its 8-bit value as every 16-bit sample is. False with the reason when
// the data does not decode.
bool ReadGrey16OnWhite(TIFF* tif, const TiffPage& page, Image& img, std::string& reason) {
  uint16_t planar = PLANARCONFIG_CONTIG, spp = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  const size_t w = page.width, h = page.height;
  const bool separate = planar == PLANARCONFIG_SEPARATE;
  if (spp < 2) {
    reason = "TIFF: the page names an opacity it has no sample for";
    return false;
  }
  std::vector<uint16_t> grey(w * h), alpha(w * h);
  // Samples of one pixel to the next in a decoded block: one plane, or every sample of a pixel.
  const size_t step = separate ? 1 : spp;
  auto take = [&](const uint16_t* px, size_t at, uint16_t plane) {
    if (!separate) {
      grey[at] = px[0];
      alpha[at] = px[1];
    } else {
      (plane == 0 ? grey : alpha)[at] = px[0];
    }
  };
  const std::vector<uint16_t> planes = separate ? std::vector<uint16_t>{0, 1} : std::vector<uint16_t>{0};
  if (TIFFIsTiled(tif)) {
    uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    const tmsize_t bytes = TIFFTileSize(tif);
    if (tw == 0 || th == 0 || bytes <= 0 || static_cast<uint64_t>(bytes) < uint64_t{tw} * th * step * 2) {
      reason = "TIFF: the page's tiles are not of its size";
      return false;
    }
    std::vector<uint16_t> tile((static_cast<size_t>(bytes) + 1) / 2);
    for (uint16_t plane : planes) {
      for (uint32_t y0 = 0; y0 < h; y0 += th) {
        for (uint32_t x0 = 0; x0 < w; x0 += tw) {
          if (TIFFReadTile(tif, tile.data(), x0, y0, 0, plane) < 0) {
            reason = "TIFF: cannot decode the page";
            return false;
          }
          const size_t rows = std::min<size_t>(th, h - y0), cols = std::min<size_t>(tw, w - x0);
          for (size_t ty = 0; ty < rows; ++ty) {
            for (size_t tx = 0; tx < cols; ++tx) take(&tile[(ty * tw + tx) * step], (y0 + ty) * w + x0 + tx, plane);
          }
        }
      }
    }
  } else {
    const tmsize_t bytes = TIFFScanlineSize(tif);
    if (bytes <= 0 || static_cast<uint64_t>(bytes) < uint64_t{w} * step * 2) {
      reason = "TIFF: the page's rows are not of its width";
      return false;
    }
    std::vector<uint16_t> row((static_cast<size_t>(bytes) + 1) / 2);
    for (uint16_t plane : planes) {
      for (uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif, row.data(), y, plane) < 0) {
          reason = "TIFF: cannot decode the page";
          return false;
        }
        for (size_t x = 0; x < w; ++x) take(&row[x * step], y * w + x, plane);
      }
    }
  }
  // Upright as the RGBA reading turns every other page: the rows and columns mirrored as the
  // page's orientation says (the orientations that name a quarter turn mirror as their pairs do).
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  const bool mirrorColumns = orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_RIGHTTOP ||
                             orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_RIGHTBOT;
  const bool mirrorRows = orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_RIGHTBOT ||
                          orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_LEFTBOT;
  const bool straight = page.alpha == TiffPage::Alpha::Straight;
  for (size_t y = 0; y < h; ++y) {
    uint8_t* out = img.pixels.data() + (mirrorRows ? h - 1 - y : y) * w;
    for (size_t x = 0; x < w; ++x) {
      const size_t i = y * w + x;
      const uint32_t v = page.minIsWhite ? 65535u - grey[i] : grey[i];
      const uint32_t a = alpha[i];
      const uint32_t onWhite = straight ? static_cast<uint32_t>((uint64_t{v} * a + uint64_t{65535} * (65535 - a)) / 65535)
                                        : std::min<uint32_t>(65535, v + 65535 - a);
      out[mirrorColumns ? w - 1 - x : x] = static_cast<uint8_t>(onWhite >> 8);
    }
  }
  return true;
}

// Whether every strip or tile of the current directory lies inside a file of `fileSize` bytes.
bool TiffDataInside(TIFF* tif, uint64_t fileSize) {
  const bool tiled = TIFFIsTiled(tif) != 0;
  const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t offset = TIFFGetStrileOffset(tif, i);
    const uint64_t size = TIFFGetStrileByteCount(tif, i);
    if (size > 0 && (offset > fileSize || size > fileSize - offset)) return false;
  }
  return true;
}

std::optional<Image> LoadTiff(const std::string& path, int32_t page, std::string* error) {
  std::string message;
  TiffFile tif = OpenTiff(path, message);
  auto fail = [&](const std::string& what) -> std::optional<Image> {
    if (error) *error = "TIFF: " + what + CutShort(tif.get()) + (message.empty() ? "" : " (" + message + ")");
    return std::nullopt;
  };
  if (!tif) return fail("cannot open the file");
  if (page > 0 && !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page))) {
    return fail("the file has no page " + std::to_string(page + 1));
  }
  TiffPage fields;
  std::string reason;
  if (!ReadTiffPage(tif.get(), fields, reason)) {
    if (error) *error = reason + CutShort(tif.get());
    return std::nullopt;
  }
  const uint32_t w = fields.width, h = fields.height;
  if (fields.rawGrey16) {
    Image grey(static_cast<int32_t>(w), static_cast<int32_t>(h), 1, fields.dpi);
    if (!ReadGrey16OnWhite(tif.get(), fields, grey, reason)) return fail(reason.substr(std::string("TIFF: ").size()));
    return grey;
  }
  std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
  if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 1)) {
    return fail("cannot decode the page");
  }
  Image img(static_cast<int32_t>(w), static_cast<int32_t>(h), fields.grey ? 1 : 3, fields.dpi);
  using Alpha = TiffPage::Alpha;
  const size_t n = raster.size();
  uint8_t* out = img.pixels.data();
  switch (fields.alpha) {
    case Alpha::None:
      fields.grey ? FromRaster<1, Alpha::None>(raster.data(), n, out) : FromRaster<3, Alpha::None>(raster.data(), n, out);
      break;
    case Alpha::Premultiplied:
      fields.grey ? FromRaster<1, Alpha::Premultiplied>(raster.data(), n, out)
                  : FromRaster<3, Alpha::Premultiplied>(raster.data(), n, out);
      break;
    case Alpha::Straight:
      fields.grey ? FromRaster<1, Alpha::Straight>(raster.data(), n, out)
                  : FromRaster<3, Alpha::Straight>(raster.data(), n, out);
      break;
  }
  return img;
}

// ---- JPEG ----

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegFail(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// The decoding steps; any libjpeg error leaves through JpegFail's jump. `headerOnly` stops after
// the header, once the file is known to end with its end marker. False, with the reason in
// `refusal`, for a file the steps refuse before decoding.
bool DecodeJpeg(jpeg_decompress_struct& cinfo, const PageBytes& bytes, bool headerOnly, Image& img,
                std::string& refusal) {
  if (bytes.All()) {
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.All()->data()),
                 static_cast<unsigned long>(bytes.All()->size()));
  } else {
    jpeg_stdio_src(&cinfo, bytes.File());
  }
  jpeg_read_header(&cinfo, TRUE);
  if (!FitsLargestPage(cinfo.image_width, cinfo.image_height, "JPEG", &refusal)) return false;
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    refusal = "JPEG: CMYK pages are not supported (grey and RGB are)";
    return false;
  }
  img.dpi = cinfo.density_unit == 1 ? SaneDpi(cinfo.X_density) : cinfo.density_unit == 2 ? SaneDpi(cinfo.X_density * 2.54) : 0;
  img.width = static_cast<int32_t>(cinfo.image_width);
  img.height = static_cast<int32_t>(cinfo.image_height);
  img.channels = cinfo.num_components == 1 ? 1 : 3;
  if (headerOnly) {
    // The coded data holds no end marker of its own (an 0xFF there is followed by 0 or a restart
    // marker): a file without one after its scan header is cut short.
    const uint64_t read = bytes.All() ? bytes.Size() : static_cast<uint64_t>(ftello(bytes.File()));
    const uint64_t scan = read - std::min<uint64_t>(read, cinfo.src->bytes_in_buffer);
    constexpr uint64_t kTail = 1 << 16;
    const uint64_t from = std::max(scan, bytes.Size() > kTail ? bytes.Size() - kTail : 0);
    const std::string tail = bytes.Read(from, static_cast<size_t>(bytes.Size() - from));
    for (size_t i = tail.size(); i-- > 1;) {
      if (tail[i - 1] == '\xFF' && tail[i] == '\xD9') return true;
    }
    refusal = "JPEG: the file ends before its end marker (truncated?)";
    return false;
  }
  cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  img.width = static_cast<int32_t>(cinfo.output_width);
  img.height = static_cast<int32_t>(cinfo.output_height);
  img.channels = cinfo.output_components == 1 ? 1 : 3;
  img.pixels.resize(img.Stride() * static_cast<size_t>(img.height));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = img.Row(static_cast<int32_t>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

// Only objects whose address the decoder holds live across the jump.
std::optional<Image> LoadJpeg(const PageBytes& bytes, bool headerOnly, std::string* error) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  Image img;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  if (setjmp(err.jump)) {
    if (error) *error = std::string("JPEG: ") + err.message;
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  jpeg_create_decompress(&cinfo);
  std::string refusal;
  const bool decoded = DecodeJpeg(cinfo, bytes, headerOnly, img, refusal);
  jpeg_destroy_decompress(&cinfo);
  if (decoded) return img;
  if (error) *error = refusal;
  return std::nullopt;
}

// ---- PNM ----

// The page of a PNM file from `b`, its first bytes (all of them unless `headerOnly`), of a file of
// `size` bytes.
std::optional<Image> LoadPnmFrom(const std::string& b, uint64_t size, bool headerOnly, std::string* error) {
  const char kind = b[1];
  size_t at = 2;
  // A header comment "# <x> x <y> dpi", as km310-scan writes it, gives the page's resolution.
  int32_t dpi = 0;
  auto token = [&]() -> long {
    while (at < b.size()) {
      if (b[at] == '#') {
        const size_t end = std::min(b.find('\n', at), b.size());
        double x = 0, y = 0;
        char unit[4] = "";
        if (std::sscanf(b.substr(at + 1, std::min<size_t>(end - at - 1, 64)).c_str(), " %lf x %lf %3s", &x, &y,
                        unit) == 3 &&
            std::string(unit) == "dpi" && x >= 1 && x <= 10000)
          dpi = static_cast<int32_t>(std::lround(x));
        at = end;
      } else if (std::isspace(static_cast<unsigned char>(b[at]))) {
        ++at;
      } else {
        break;
      }
    }
    long v = -1;
    while (at < b.size() && std::isdigit(static_cast<unsigned char>(b[at]))) {
      v = (v < 0 ? 0 : v) * 10 + (b[at] - '0');
      if (v > 1000000) return -1;
      ++at;
    }
    return v;
  };
  const long w = token(), h = token();
  const bool bitmap = kind == '1' || kind == '4';
  const long maxval = bitmap ? 1 : token();
  if (w <= 0 || h <= 0 || maxval <= 0 || maxval > 65535) {
    if (error) *error = "PNM: bad header";
    return std::nullopt;
  }
  if (!FitsLargestPage(static_cast<uint64_t>(w), static_cast<uint64_t>(h), "PNM", error)) return std::nullopt;
  const int ch = (kind == '3' || kind == '6') ? 3 : 1;
  const size_t samples = static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(ch);
  const bool binary = kind >= '4';
  if (binary) ++at;  // the single whitespace after the header
  auto fail = [&]() -> std::optional<Image> {
    if (error) *error = "PNM: data too short";
    return std::nullopt;
  };
  // Whole bytes of binary samples, a digit and a separator for each text sample.
  const size_t least = kind == '4'   ? static_cast<size_t>((w + 7) / 8) * static_cast<size_t>(h)
                       : binary      ? samples * (maxval > 255 ? 2 : 1)
                                     : samples * 2 - 1;
  if (at > size || size - at < least) return fail();
  if (headerOnly) {
    Image header;
    header.width = static_cast<int32_t>(w);
    header.height = static_cast<int32_t>(h);
    header.channels = ch;
    header.dpi = dpi;
    return header;
  }
  Image img(static_cast<int32_t>(w), static_cast<int32_t>(h), ch, dpi);
  if (kind == '4') {
    const size_t rowBytes = static_cast<size_t>((w + 7) / 8);
    for (long y = 0; y < h; ++y) {
      for (long x = 0; x < w; ++x) {
        const uint8_t byte = static_cast<uint8_t>(b[at + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x / 8)]);
        img.Row(static_cast<int32_t>(y))[x] = (byte >> (7 - x % 8)) & 1 ? 0 : 255;
      }
    }
    return img;
  }
  const int bytesPerSample = maxval > 255 ? 2 : 1;
  for (size_t i = 0; i < samples; ++i) {
    long v;
    if (binary) {
      v = static_cast<uint8_t>(b[at]);
      if (bytesPerSample == 2) v = v << 8 | static_cast<uint8_t>(b[at + 1]);
      at += static_cast<size_t>(bytesPerSample);
    } else {
      v = token();
      if (v < 0) return fail();
    }
    if (bitmap) {
      img.pixels[i] = v ? 0 : 255;
    } else {
      img.pixels[i] = static_cast<uint8_t>((std::min(v, maxval) * 255 + maxval / 2) / maxval);
    }
  }
  return img;
}

// PNM: P1/P4 bitmap (1 = black), P2/P5 grey, P3/P6 colour. The data a header promises is checked
// to be there before the page is made; `headerOnly` stops there, having read the header alone.
std::optional<Image> LoadPnm(const PageBytes& bytes, bool headerOnly, std::string* error) {
  constexpr size_t kLongestHeader = 1 << 16;
  const std::string b = bytes.All() && !headerOnly ? std::string() : bytes.Read(0, kLongestHeader);
  const std::string& all = bytes.All() && !headerOnly ? *bytes.All() : b;
  return LoadPnmFrom(all, bytes.Size(), headerOnly, error);
}

// ---- Any page file ----

enum class FileKind { Png, Tiff, Jpeg, Pnm, Other };

FileKind KindOf(const std::string& head) {
  if (StartsWith(head, "\x89PNG", 4)) return FileKind::Png;
  if (IsTiff(head)) return FileKind::Tiff;
  if (StartsWith(head, "\xFF\xD8", 2)) return FileKind::Jpeg;
  if (head.size() > 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6') return FileKind::Pnm;
  return FileKind::Other;
}

// The first bytes of a file, enough to tell its kind; false (`reason` set) when it cannot be read.
bool ReadHead(const std::string& path, std::string& head, std::string& reason) {
  return ReadBounded(path, 7, head, reason);
}

// A file of one page other than TIFF, read whole: its page, or its header alone.
std::optional<Image> LoadWhole(const std::string& hostPath, FileKind kind, bool headerOnly, std::string& reason) {
  auto from = [&](const PageBytes& bytes) -> std::optional<Image> {
    if (bytes.Size() > kLargestFile) {
      reason = "the file is larger than any page the scanner takes";
      return std::nullopt;
    }
    switch (kind) {
      case FileKind::Png: return LoadPng(bytes, headerOnly, &reason);
      case FileKind::Jpeg: return LoadJpeg(bytes, headerOnly, &reason);
      case FileKind::Pnm: return LoadPnm(bytes, headerOnly, &reason);
      default: break;
    }
    reason = "not a page image (PNG, TIFF, JPEG or PNM)";
    return std::nullopt;
  };
  if (headerOnly) {
    // The headers where they lie, and the end of the file where its completeness shows.
    PageFileFd opened(hostPath);
    if (!opened) {
      reason = opened.Failure();
      return std::nullopt;
    }
    const uint64_t size = opened.size;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fdopen(opened.fd, "rb"), std::fclose);
    if (!file) {
      reason = "cannot read the file";
      return std::nullopt;
    }
    opened.Release();  // the stream's now
    return from(PageBytes(file.get(), size));
  }
  std::string bytes;
  if (!ReadBounded(hostPath, kLargestFile, bytes, reason)) return std::nullopt;
  return from(PageBytes(bytes));
}

// The directories of an open TIFF file, `limit` + 1 at most; 0 with `reason` when one cannot be
// read.
int32_t CountTiffPages(TIFF* tif, const std::string& message, int32_t limit, std::string& reason) {
  int32_t pages = 1;
  while (pages <= limit && TIFFReadDirectory(tif)) ++pages;
  if (!message.empty() || !CutShort(tif).empty()) {
    reason = "TIFF: page " + std::to_string(pages + 1) + " cannot be read" + CutShort(tif) +
             (message.empty() ? "" : " (" + message + ")");
    return 0;
  }
  return pages;
}

std::string TooManyPages() {
  return "TIFF: the file holds more than " + std::to_string(kMaxFilePages) + " pages";
}

}  // namespace

std::optional<Image> LoadImageFile(const std::string& hostPath, int32_t defaultDpi, std::string* error,
                                   int32_t page) {
  auto fail = [&](const std::string& why) -> std::optional<Image> {
    if (error) *error = hostPath + ": " + why;
    return std::nullopt;
  };
  std::string head, unread;
  if (!ReadHead(hostPath, head, unread)) return fail(unread);
  if (head.empty()) return fail("the file is empty");
  const FileKind kind = KindOf(head);
  if (page != 0 && kind != FileKind::Tiff) return fail("the file has no page " + std::to_string(page + 1));
  std::string reason;
  std::optional<Image> img =
      kind == FileKind::Tiff ? LoadTiff(hostPath, page, &reason) : LoadWhole(hostPath, kind, false, reason);
  if (!img) return fail(reason);
  if (img->dpi <= 0) img->dpi = defaultDpi;
  return img;
}

std::optional<std::vector<PageFileInfo>> InspectImageFile(const std::string& hostPath, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::vector<PageFileInfo>> {
    if (error) *error = hostPath + ": " + why;
    return std::nullopt;
  };
  std::string head, unread;
  if (!ReadHead(hostPath, head, unread)) return fail(unread);
  if (head.empty()) return fail("the file is empty");
  const FileKind kind = KindOf(head);
  std::string reason;
  if (kind != FileKind::Tiff) {
    const std::optional<Image> header = LoadWhole(hostPath, kind, true, reason);
    if (!header) return fail(reason);
    return std::vector<PageFileInfo>{PageFileInfo{header->width, header->height, header->channels, header->dpi}};
  }
  uint64_t size = 0;
  std::string message;
  TiffFile tif = OpenTiff(hostPath, message, &size);
  if (!tif) return fail("TIFF: cannot open the file" + (message.empty() ? "" : " (" + message + ")"));
  std::vector<PageFileInfo> pages;
  do {
    if (pages.size() == static_cast<size_t>(kMaxFilePages)) return fail(TooManyPages());
    TiffPage fields;
    if (!ReadTiffPage(tif.get(), fields, reason)) {
      return fail(reason + CutShort(tif.get()) + (pages.empty() ? "" : " (page " + std::to_string(pages.size() + 1) + ")"));
    }
    if (!TiffDataInside(tif.get(), size)) {
      return fail("TIFF: the file ends before the image data of page " + std::to_string(pages.size() + 1) +
                  " (truncated?)");
    }
    pages.push_back(PageFileInfo{static_cast<int32_t>(fields.width), static_cast<int32_t>(fields.height),
                                 fields.grey ? 1 : 3, fields.dpi});
  } while (TIFFReadDirectory(tif.get()));
  if (!message.empty() || !CutShort(tif.get()).empty()) {
    return fail("TIFF: page " + std::to_string(pages.size() + 1) + " cannot be read" + CutShort(tif.get()) +
                (message.empty() ? "" : " (" + message + ")"));
  }
  return pages;
}

int32_t CountImagePages(const std::string& hostPath, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = hostPath + ": " + why;
    return 0;
  };
  std::string head, unread;
  if (!ReadHead(hostPath, head, unread)) return fail(unread);
  if (head.empty()) return fail("the file is empty");
  if (!IsTiff(head)) return 1;
  std::string message;
  TiffFile tif = OpenTiff(hostPath, message);
  if (!tif) return fail("TIFF: cannot open the file" + (message.empty() ? "" : " (" + message + ")"));
  std::string reason;
  const int32_t pages = CountTiffPages(tif.get(), message, kMaxFilePages, reason);
  if (pages == 0) return fail(reason);
  if (pages > kMaxFilePages) return fail(TooManyPages());
  return pages;
}

void SetTiffOpenedHook(std::function<void(const std::string& path)> hook) { TiffOpenedHook() = std::move(hook); }

bool SavePnm(const Image& image, const std::string& hostPath) {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out << (image.channels == 3 ? "P6\n" : "P5\n") << image.width << ' ' << image.height
      << "\n255\n";
  out.write(reinterpret_cast<const char*>(image.pixels.data()),
            static_cast<std::streamsize>(image.pixels.size()));
  return static_cast<bool>(out);
}

}  // namespace km::devsim
