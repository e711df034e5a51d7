// Page image files: PNG (libpng), TIFF (libtiff), JPEG (libjpeg) and PNM, read into 8-bit grey
// or RGB rasters with the resolution the file records. A file's declared size is checked against
// the largest page before anything of that size is allocated.
#include "devsim/PageLoader.h"

#include <png.h>
#include <tiffio.h>

#include <cctype>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

extern "C" {
#include <jpeglib.h>
}

namespace km::devsim {

namespace {

// The whole file, or at most `limit` + 1 bytes of it; false when it cannot be read.
bool ReadBounded(const std::string& path, size_t limit, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.clear();
  char buffer[65536];
  while (bytes.size() <= limit && in.read(buffer, sizeof buffer).gcount() > 0) {
    bytes.append(buffer, static_cast<size_t>(in.gcount()));
  }
  return !in.bad();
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

uint32_t Be32At(const std::string& b, size_t at) {
  auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])); };
  return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}

// The resolution of a PNG's pHYs chunk, when it is given per metre.
int32_t PngDpi(const std::string& b) {
  size_t at = 8;
  while (at + 12 <= b.size()) {
    const uint32_t length = Be32At(b, at);
    if (length > b.size() - at - 12) break;
    if (b.compare(at + 4, 4, "pHYs") == 0 && length >= 9) {
      const uint32_t ppm = Be32At(b, at + 8);
      if (static_cast<uint8_t>(b[at + 16]) == 1 && ppm > 0) {
        return static_cast<int32_t>(ppm * 0.0254 + 0.5);
      }
      return 0;
    }
    if (b.compare(at + 4, 4, "IDAT") == 0) break;
    at += 12 + length;
  }
  return 0;
}

std::optional<Image> LoadPng(const std::string& bytes, int32_t dpi, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    if (error) *error = std::string("PNG: ") + png.message;
    return std::nullopt;
  }
  if (!FitsLargestPage(png.width, png.height, "PNG", error)) {
    png_image_free(&png);
    return std::nullopt;
  }
  const bool colour = (png.format & PNG_FORMAT_FLAG_COLOR) != 0;
  png.format = colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  const int32_t fileDpi = PngDpi(bytes);
  Image img(static_cast<int32_t>(png.width), static_cast<int32_t>(png.height), colour ? 3 : 1,
            fileDpi > 0 ? fileDpi : dpi);
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&png, &white, img.pixels.data(), 0, nullptr)) {
    if (error) *error = std::string("PNG: ") + png.message;
    png_image_free(&png);
    return std::nullopt;
  }
  return img;
}

int TiffMessageInto(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* message = static_cast<std::string*>(user);
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  if (message->empty()) *message = std::string(module ? module : "TIFF") + ": " + text;
  return 1;
}

int TiffWarningIgnored(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Opens a TIFF file for reading, its messages kept in `message` rather than printed.
std::unique_ptr<TIFF, void (*)(TIFF*)> OpenTiff(const std::string& path, std::string& message) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffMessageInto, &message);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffWarningIgnored, nullptr);
  std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpenExt(path.c_str(), "r", options), TIFFClose);
  TIFFOpenOptionsFree(options);
  return tif;
}

std::optional<Image> LoadTiff(const std::string& path, int32_t dpi, int32_t page, std::string* error) {
  std::string message;
  auto tif = OpenTiff(path, message);
  auto fail = [&](const std::string& what) -> std::optional<Image> {
    if (error) *error = "TIFF: " + what + (message.empty() ? "" : " (" + message + ")");
    return std::nullopt;
  };
  if (!tif) return fail("cannot open the file");
  if (page > 0 && !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page))) {
    return fail("the file has no page " + std::to_string(page + 1));
  }
  uint32_t w = 0, h = 0;
  uint16_t samples = 1, photometric = PHOTOMETRIC_MINISBLACK, unit = RESUNIT_INCH;
  float xres = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
  if (TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres) && xres > 0 && xres < 1e6f) {
    dpi = static_cast<int32_t>((unit == RESUNIT_CENTIMETER ? xres * 2.54f : xres) + 0.5f);
  }
  if (!FitsLargestPage(w, h, "TIFF", error)) return std::nullopt;
  std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
  if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
    return fail("cannot decode the page");
  }
  const bool grey = samples == 1 && (photometric == PHOTOMETRIC_MINISBLACK ||
                                     photometric == PHOTOMETRIC_MINISWHITE);
  Image img(static_cast<int32_t>(w), static_cast<int32_t>(h), grey ? 1 : 3, dpi);
  for (size_t i = 0; i < raster.size(); ++i) {
    const uint32_t p = raster[i];
    if (grey) {
      img.pixels[i] = static_cast<uint8_t>(TIFFGetR(p));
    } else {
      img.pixels[3 * i] = static_cast<uint8_t>(TIFFGetR(p));
      img.pixels[3 * i + 1] = static_cast<uint8_t>(TIFFGetG(p));
      img.pixels[3 * i + 2] = static_cast<uint8_t>(TIFFGetB(p));
    }
  }
  return img;
}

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

// The decoding steps; any libjpeg error leaves through JpegFail's jump. False, with the reason in
// `refusal`, for a file the steps refuse before decoding.
bool DecodeJpeg(jpeg_decompress_struct& cinfo, const std::string& bytes, int32_t dpi, Image& img,
                std::string& refusal) {
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (!FitsLargestPage(cinfo.image_width, cinfo.image_height, "JPEG", &refusal)) return false;
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    refusal = "JPEG: CMYK pages are not supported (grey and RGB are)";
    return false;
  }
  cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  if (cinfo.density_unit == 1 && cinfo.X_density > 0) dpi = cinfo.X_density;
  if (cinfo.density_unit == 2 && cinfo.X_density > 0) dpi = static_cast<int32_t>(cinfo.X_density * 2.54 + 0.5);
  img.width = static_cast<int32_t>(cinfo.output_width);
  img.height = static_cast<int32_t>(cinfo.output_height);
  img.channels = cinfo.output_components == 1 ? 1 : 3;
  img.dpi = dpi;
  img.pixels.resize(img.Stride() * static_cast<size_t>(img.height));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = img.Row(static_cast<int32_t>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

// Only objects whose address the decoder holds live across the jump.
std::optional<Image> LoadJpeg(const std::string& bytes, int32_t dpi, std::string* error) {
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
  const bool decoded = DecodeJpeg(cinfo, bytes, dpi, img, refusal);
  jpeg_destroy_decompress(&cinfo);
  if (decoded) return img;
  if (error) *error = refusal;
  return std::nullopt;
}

// PNM: P1/P4 bitmap (1 = black), P2/P5 grey, P3/P6 colour.
std::optional<Image> LoadPnm(const std::string& b, int32_t dpi, std::string* error) {
  const char kind = b[1];
  size_t at = 2;
  auto token = [&]() -> long {
    while (at < b.size()) {
      if (b[at] == '#') {
        while (at < b.size() && b[at] != '\n') ++at;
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
  // The data a header promises is there before the page is made: whole bytes of binary samples,
  // a digit and a separator for each text sample.
  const size_t least = kind == '4'   ? static_cast<size_t>((w + 7) / 8) * static_cast<size_t>(h)
                       : binary      ? samples * (maxval > 255 ? 2 : 1)
                                     : samples * 2 - 1;
  if (at > b.size() || b.size() - at < least) return fail();
  Image img(static_cast<int32_t>(w), static_cast<int32_t>(h), ch, dpi);
  if (kind == '4') {
    const size_t rowBytes = static_cast<size_t>((w + 7) / 8);
    if (b.size() < at + rowBytes * static_cast<size_t>(h)) return fail();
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
      if (at + static_cast<size_t>(bytesPerSample) > b.size()) return fail();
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
      img.pixels[i] = static_cast<uint8_t>(std::min(v, maxval) * 255 / maxval);
    }
  }
  return img;
}

}  // namespace

std::optional<Image> LoadImageFile(const std::string& hostPath, int32_t defaultDpi, std::string* error,
                                   int32_t page) {
  // The largest file a page can take: every sample of the largest page in 16 bits, in text.
  constexpr size_t kLargestFile = static_cast<size_t>(kLargestPagePixels) * 3 * 6 + (1 << 16);
  std::string reason;
  auto fail = [&](const std::string& why) -> std::optional<Image> {
    if (error) *error = hostPath + ": " + why;
    return std::nullopt;
  };
  std::string bytes;
  if (!ReadBounded(hostPath, kLargestFile, bytes)) return fail("cannot read the file");
  if (bytes.empty()) return fail("the file is empty");
  if (bytes.size() > kLargestFile) return fail("the file is larger than any page the scanner takes");
  const bool tiff = StartsWith(bytes, "II*\0", 4) || StartsWith(bytes, "MM\0*", 4);
  if (page != 0 && !tiff) return fail("the file has no page " + std::to_string(page + 1));
  std::optional<Image> img;
  if (StartsWith(bytes, "\x89PNG", 4)) {
    img = LoadPng(bytes, defaultDpi, &reason);
  } else if (tiff) {
    bytes.clear();
    img = LoadTiff(hostPath, defaultDpi, page, &reason);
  } else if (StartsWith(bytes, "\xFF\xD8", 2)) {
    img = LoadJpeg(bytes, defaultDpi, &reason);
  } else if (bytes.size() > 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6') {
    img = LoadPnm(bytes, defaultDpi, &reason);
  } else {
    reason = "not a page image (PNG, TIFF, JPEG or PNM)";
  }
  if (!img) return fail(reason);
  if (img->dpi < 10 || img->dpi > 2400) img->dpi = defaultDpi;
  return img;
}

int32_t CountImagePages(const std::string& hostPath, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = hostPath + ": " + why;
    return 0;
  };
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return fail("cannot read the file");
  char magic[4] = {};
  in.read(magic, sizeof magic);
  if (in.gcount() == 0) return fail("the file is empty");
  const std::string head(magic, static_cast<size_t>(in.gcount()));
  if (!StartsWith(head, "II*\0", 4) && !StartsWith(head, "MM\0*", 4)) return 1;
  std::string message;
  auto tif = OpenTiff(hostPath, message);
  if (!tif) return fail("TIFF: cannot open the file" + (message.empty() ? "" : " (" + message + ")"));
  return static_cast<int32_t>(TIFFNumberOfDirectories(tif.get()));
}

bool SavePnm(const Image& image, const std::string& hostPath) {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out << (image.channels == 3 ? "P6\n" : "P5\n") << image.width << ' ' << image.height
      << "\n255\n";
  out.write(reinterpret_cast<const char*>(image.pixels.data()),
            static_cast<std::streamsize>(image.pixels.size()));
  return static_cast<bool>(out);
}

}  // namespace km::devsim
