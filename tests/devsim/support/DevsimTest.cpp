/*
 * Builds SCSI command blocks and their data, runs them against the simulated scanner, and makes
 * the images that tests feed in or compare with. Every command goes through Run, which pairs the
 * result with the sense pending right after it. A scan is SetWindow, then Scan, then ReadSide for
 * each side, with window positions and sizes in 1/1200 inch and multi-byte numbers big-endian.
 * Pattern and ReferenceResample depend on their arguments alone, so expected pixels can be
 * computed afresh.
 */
#include "DevsimTest.h"

#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

extern "C" {
#include <jpeglib.h>
}

namespace km::devsim::test {

namespace {

// The sense is fetched after Execute and before any other command, so that it belongs to this one.
// With no data phase, data may be null and length is 0.
Reply Run(Km310& target, const Bytes& cdb, uint8_t* data, uint32_t length, Direction dir) {
  Reply r;
  r.result = target.Execute(cdb.data(), cdb.size(), data, length, dir);
  r.sense = target.PendingSense();
  return r;
}

// Writes v with its highest byte first: 9600 is 0x2580 and becomes 00 00 25 80. The caller must
// leave four bytes of room from at.
void Be32(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 24);
  b[at + 1] = static_cast<uint8_t>(v >> 16);
  b[at + 2] = static_cast<uint8_t>(v >> 8);
  b[at + 3] = static_cast<uint8_t>(v);
}

}  // namespace

// The buffer is cut to the count the target reports, so a short transfer shows in the size of
// r.data. A 0xEE inside the result hints at a byte that was counted but not written. The cdb
// carries its own length, which the caller keeps equal to in.
Reply In(Km310& target, const Bytes& cdb, uint32_t in) {
  Bytes buffer(in, 0xEE);
  Reply r = Run(target, cdb, buffer.data(), in, Direction::In);
  buffer.resize(r.result.transferred);
  r.data = std::move(buffer);
  return r;
}

Reply Out(Km310& target, const Bytes& cdb, const Bytes& out) {
  // Run takes a writable pointer for both directions, so the caller's constant bytes are copied
  // first.
  Bytes copy = out;
  return Run(target, cdb, copy.data(), static_cast<uint32_t>(copy.size()), Direction::Out);
}

Reply None(Km310& target, const Bytes& cdb) { return Run(target, cdb, nullptr, 0, Direction::None); }

// The length takes three bytes, so 3000 goes out as 00 0B B8 and anything above 0xFFFFFF would
// lose its top byte.
Bytes Read10(uint8_t type, uint16_t qualifier, uint32_t length) {
  return {0x28, 0, type, 0, static_cast<uint8_t>(qualifier >> 8), static_cast<uint8_t>(qualifier),
          static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8),
          static_cast<uint8_t>(length), 0};
}

// Has the same layout as the read block; only the opcode differs.
Bytes Send10(uint8_t type, uint16_t qualifier, uint32_t length) {
  Bytes b = Read10(type, qualifier, length);
  b[0] = 0x2A;
  return b;
}

Bytes SetWindowCdb(uint32_t length) {
  return {0x24, 0, 0, 0, 0, 0, static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8),
          static_cast<uint8_t>(length), 0};
}

// The 20 is the size of the data that ScanModePage builds, so the two must change together.
Bytes DefineScanModeCdb() { return {0xD6, 0x10, 0, 0, 20, 0}; }

// An 8-byte header is followed by one descriptor of 44 bytes, whose length stands in header byte
// 7. Offsets through d count from the descriptor, but those given to Be32 count from the start of
// the buffer: 14 there is d[6], right after the resolutions.
Bytes WindowData(const Window& w) {
  Bytes b(52, 0);
  b[7] = 44;
  uint8_t* d = b.data() + 8;
  d[0] = w.id;
  d[2] = static_cast<uint8_t>(w.xResolution >> 8);
  d[3] = static_cast<uint8_t>(w.xResolution);
  d[4] = static_cast<uint8_t>(w.yResolution >> 8);
  d[5] = static_cast<uint8_t>(w.yResolution);
  Be32(b, 14, static_cast<uint32_t>(w.x));
  Be32(b, 18, static_cast<uint32_t>(w.y));
  Be32(b, 22, static_cast<uint32_t>(w.width));
  Be32(b, 26, static_cast<uint32_t>(w.length));
  d[22] = w.brightness;
  d[23] = w.threshold;
  d[24] = w.contrast;
  d[25] = w.composition;
  d[26] = w.bitsPerPixel;
  // rif takes the top bit and rgbFormat the three below it, so rif with format 3 gives 0xB0. A
  // format above 7 would run into the rif bit.
  d[29] = static_cast<uint8_t>((w.rif ? 0x80 : 0) | (w.rgbFormat << 4));
  d[32] = w.compression;
  d[33] = w.compressionArgument;
  d[42] = static_cast<uint8_t>(w.grc ? 0x08 : 0);
  return b;
}

Bytes ScanModePage(bool batch, uint16_t documents) {
  // Four header bytes, the page code and its length byte, then the 14 bytes that length promises
  // make 20.
  Bytes p = {0, 0, 0, 0, 0x32, 14, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  p[10] = batch ? 0x40 : 0;
  p[12] = static_cast<uint8_t>(documents >> 8);
  p[13] = static_cast<uint8_t>(documents);
  return p;
}

Reply SetWindow(Km310& target, const Window& w) {
  return Out(target, SetWindowCdb(52), WindowData(w));
}

Reply Scan(Km310& target, const Bytes& ids) {
  return Out(target, {0x1B, 0, 0, 0, static_cast<uint8_t>(ids.size()), 0}, ids);
}

// Each piece is kept before its status is checked, because the reply that ends the side may still
// carry data: 2500 bytes read by 1000 come as 1000, 1000 and 500. Any reply that isn't good ends
// the loop, so a caller who must tell the side's end from a real failure looks at last.
Bytes ReadSide(Km310& target, uint32_t chunk, Reply* last) {
  Bytes all;
  for (int guard = 0; guard < 100000; ++guard) {
    Reply r = In(target, Read10(0, 0, chunk), chunk);
    all.insert(all.end(), r.data.begin(), r.data.end());
    if (!r.Good()) {
      if (last) *last = r;
      return all;
    }
  }
  throw std::runtime_error("side never ended");
}

// A paper 2400 units wide starts at (10208 - 2400) / 2 = 3904. Paper wider than 10208 starts at 0
// and never at a negative position.
int32_t CentredLeft(int32_t widthUnits) { return std::max(0, (10208 - widthUnits) / 2); }

Window WindowOverPaper(const Side& side, uint16_t resolution, uint8_t composition, uint8_t bpp) {
  Window w;
  w.xResolution = w.yResolution = resolution;
  w.x = CentredLeft(side.WidthUnits());
  w.y = 0;
  w.width = side.WidthUnits();
  w.length = side.LengthUnits();
  w.composition = composition;
  w.bitsPerPixel = bpp;
  return w;
}

void WritePng(const Image& image, const std::string& hostPath) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = image.channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  // The row stride of 0 tells libpng that the rows are packed without padding.
  if (!png_image_write_to_file(&png, hostPath.c_str(), 0, image.pixels.data(), 0, nullptr)) {
    throw std::runtime_error("cannot write PNG");
  }
}

void WriteTiff(const Image& image, const std::string& hostPath) {
  TIFF* tif = TIFFOpen(hostPath.c_str(), "w");
  if (!tif) throw std::runtime_error("cannot write TIFF");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(image.channels));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, image.channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // The whole image forms a single strip. Like the other layout tags, this has to be set before
  // the first scanline is written.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(image.height));
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(image.dpi));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(image.dpi));
  for (int32_t y = 0; y < image.height; ++y) {
    TIFFWriteScanline(tif, const_cast<uint8_t*>(image.Row(y)), static_cast<uint32_t>(y), 0);
  }
  TIFFClose(tif);
}

void WriteJpeg(const Image& image, const std::string& hostPath, int quality) {
  std::vector<uint8_t> bytes = EncodeJpeg(image, quality);
  FILE* f = std::fopen(hostPath.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write JPEG");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

Image Pattern(int32_t width, int32_t height, int32_t channels, int32_t dpi, uint32_t seed) {
  Image img(width, height, channels, dpi);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t c = 0; c < channels; ++c) {
        // For x 3, y 0, channel 0 and seed 1 this is 111 + 0 + 29 + 90 = 230. The gradients wrap
        // at 256, and the last term adds stripes that change every 3 columns and 2 rows.
        const uint32_t v = (static_cast<uint32_t>(x) * (37 + 11 * c) + static_cast<uint32_t>(y) * (53 + 7 * c) +
                            seed * 29 + ((x / 3 + y / 2) % 2) * 90) % 256;
        img.Row(y)[x * channels + c] = static_cast<uint8_t>(v);
      }
    }
  }
  return img;
}

Image ReferenceResample(const Image& src, int32_t originX, const Window& w, uint8_t backing) {
  const int32_t outW = static_cast<int32_t>(static_cast<int64_t>(w.width) * w.xResolution / 1200);
  const int32_t outH = static_cast<int32_t>(static_cast<int64_t>(w.length) * w.yResolution / 1200);
  Image out(outW, outH, src.channels, w.xResolution);
  const double sx = static_cast<double>(src.dpi) / w.xResolution;
  const double sy = static_cast<double>(src.dpi) / w.yResolution;
  // The window's corner in source pixels. It is negative when the window starts left of the paper,
  // and sample then answers with the backing level.
  const double x0 = (w.x - originX) * src.dpi / 1200.0;
  const double y0 = w.y * src.dpi / 1200.0;
  auto sample = [&](int64_t x, int64_t y, int c) -> double {
    if (x < 0 || y < 0 || x >= src.width || y >= src.height) return backing;
    return src.Row(static_cast<int32_t>(y))[x * src.channels + c];
  };
  for (int32_t oy = 0; oy < outH; ++oy) {
    for (int32_t ox = 0; ox < outW; ++ox) {
      const double xl = x0 + ox * sx, xh = xl + sx, yl = y0 + oy * sy, yh = yl + sy;
      for (int c = 0; c < src.channels; ++c) {
        double sum = 0;
        // Rounding must go down, not toward zero, or a box starting at -0.5 would miss source
        // pixel -1. Each source pixel counts by its overlap with the box: from 300 to 200 dpi, the
        // second output column spans 1.5 to 3.0 and takes half of pixel 1 and all of pixel 2.
        for (int64_t y = static_cast<int64_t>(std::floor(yl)); y < yh; ++y) {
          const double wy = std::min<double>(yh, y + 1) - std::max<double>(yl, y);
          for (int64_t x = static_cast<int64_t>(std::floor(xl)); x < xh; ++x) {
            const double wx = std::min<double>(xh, x + 1) - std::max<double>(xl, x);
            sum += wx * wy * sample(x, y, c);
          }
        }
        out.Row(oy)[ox * src.channels + c] = static_cast<uint8_t>(std::lround(sum / (sx * sy)));
      }
    }
  }
  return out;
}

}  // namespace km::devsim::test
