// Page image files: PNG (libpng), TIFF (libtiff), JPEG (libjpeg) and PNM, read into 8-bit grey
// or RGB rasters with the resolution the file records.
#include "devsim/PageLoader.h"

#include <png.h>
#include <tiffio.h>

#include <cctype>
#include <csetjmp>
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

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

std::optional<Image> LoadTiff(const std::string& path, int32_t dpi, std::string* error) {
  std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "r"), TIFFClose);
  if (!tif) {
    if (error) *error = "TIFF: cannot open " + path;
    return std::nullopt;
  }
  uint32_t w = 0, h = 0;
  uint16_t samples = 1, photometric = PHOTOMETRIC_MINISBLACK, unit = RESUNIT_INCH;
  float xres = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
  if (TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres) && xres > 0) {
    dpi = static_cast<int32_t>((unit == RESUNIT_CENTIMETER ? xres * 2.54f : xres) + 0.5f);
  }
  if (w == 0 || h == 0 || w > 30000 || h > 30000) {
    if (error) *error = "TIFF: bad size in " + path;
    return std::nullopt;
  }
  std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
  if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
    if (error) *error = "TIFF: cannot decode " + path;
    return std::nullopt;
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

// The decoding steps; any libjpeg error leaves through JpegFail's jump.
void DecodeJpeg(jpeg_decompress_struct& cinfo, const std::string& bytes, int32_t dpi, Image& img) {
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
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
  DecodeJpeg(cinfo, bytes, dpi, img);
  jpeg_destroy_decompress(&cinfo);
  return img;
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
  if (w <= 0 || h <= 0 || w > 30000 || h > 30000 || maxval <= 0 || maxval > 65535) {
    if (error) *error = "PNM: bad header";
    return std::nullopt;
  }
  const int ch = (kind == '3' || kind == '6') ? 3 : 1;
  Image img(static_cast<int32_t>(w), static_cast<int32_t>(h), ch, dpi);
  const size_t samples = img.pixels.size();
  const bool binary = kind >= '4';
  if (binary) ++at;  // the single whitespace after the header
  auto fail = [&]() -> std::optional<Image> {
    if (error) *error = "PNM: data too short";
    return std::nullopt;
  };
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

std::optional<Image> LoadImageFile(const std::string& hostPath, int32_t defaultDpi,
                                   std::string* error) {
  const std::string bytes = ReadAll(hostPath);
  std::optional<Image> img;
  if (StartsWith(bytes, "\x89PNG", 4)) {
    img = LoadPng(bytes, defaultDpi, error);
  } else if (StartsWith(bytes, "II*\0", 4) || StartsWith(bytes, "MM\0*", 4)) {
    img = LoadTiff(hostPath, defaultDpi, error);
  } else if (StartsWith(bytes, "\xFF\xD8", 2)) {
    img = LoadJpeg(bytes, defaultDpi, error);
  } else if (bytes.size() > 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6') {
    img = LoadPnm(bytes, defaultDpi, error);
  } else if (error) {
    *error = "not a page image: " + hostPath;
  }
  if (img && (img->dpi < 10 || img->dpi > 2400)) img->dpi = defaultDpi;
  return img;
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
