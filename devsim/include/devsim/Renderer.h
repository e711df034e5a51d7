// Turns one side of paper into the bytes the scanner sends for a scan window.
//
// The window gives an area in units of 1/divisor inch (the MODE SELECT unit), a resolution and
// an image composition. The paper raster is resampled to the window's grid with an area filter
// when it shrinks and a bilinear one when it grows; places without paper show the backing
// shade. Then the tone tables are applied and the samples are packed:
//   composition 0 line art, 1 bit per pixel: 1 = white, 0 = black, most significant bit first;
//     RIF inverts. The threshold byte works as brightness does (the higher, the lighter): a
//     sample is white at or above 256 - threshold (128 for threshold 0);
//   composition 1 halftone: by error diffusion (the KM-310's one halftone), its brightness a
//     shift of the tones as in grey;
//   composition 2 grey: 8 bits per pixel;
//   composition 5 colour: 8 bits per sample, R G B interleaved (bits per pixel 8 or 24);
//   compression type 0x80: the grey or colour samples as one baseline JPEG stream, quality from
//     the compression argument (0 = 80), in the scanner's form (MakeScannerStyleJpeg); with a
//     restart interval, coded as the scanner codes it (EncodeScannerJpeg).
// Lines are not padded.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "devsim/Feeder.h"
#include "devsim/Image.h"

namespace km::devsim {

// One window as SET WINDOW describes it (a 44-byte window descriptor).
struct Window {
  uint8_t id = 0;
  bool autoBit = false;
  uint16_t xResolution = 300;
  uint16_t yResolution = 300;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 2544;
  int32_t length = 3300;
  uint8_t brightness = 0;
  uint8_t threshold = 0;
  uint8_t contrast = 0;
  uint8_t composition = 2;
  uint8_t bitsPerPixel = 8;
  uint16_t halftonePattern = 0;
  uint8_t paddingType = 0;
  uint8_t rgbFormat = 2;
  bool rif = false;
  uint16_t bitOrdering = 0;
  uint8_t compression = 0;
  uint8_t compressionArgument = 0;
  uint16_t rotation = 0;
  bool highSpeed = false;
  bool grc = false;
  uint8_t aeMode = 0;

  // Reads a descriptor (at least 44 bytes); nullopt when it is too short.
  static std::optional<Window> Parse(const uint8_t* descriptor, size_t length);
  // Pixels across and lines along the feed for a unit divisor.
  int32_t PixelsPerLine(uint32_t divisor) const;
  int32_t Lines(uint32_t divisor) const;
  bool IsColour() const { return composition == 5; }
  bool IsBilevel() const { return composition == 0 || composition == 1; }
  // Bytes of one uncompressed line.
  int32_t BytesPerLine(uint32_t divisor) const;
};

// Tone curves applied after resampling (identity when a table is not given).
struct ToneTables {
  std::array<uint8_t, 256> grey{};
  std::array<uint8_t, 256> red{};
  std::array<uint8_t, 256> green{};
  std::array<uint8_t, 256> blue{};
  static ToneTables Identity();
  // The window's brightness and contrast: brightness (0 or 128 neutral) shifts the levels (not
  // in line art, whose brightness is its threshold), contrast (0 or 128 neutral) stretches them
  // around 128 by 2^((contrast - 128) / 127), from 1/2 to 2. The gamma tables that GRC selects
  // are the scanner's and are not applied here.
  static ToneTables ForWindow(const Window& window);
};

struct Rendered {
  std::vector<uint8_t> bytes;
  int32_t pixelsPerLine = 0;
  int32_t lines = 0;
  int32_t bytesPerLine = 0;  // 0 for JPEG data
};

// The paper raster `side` placed with its top-left corner at `origin` (1/1200 inch); JPEG pages
// with restart markers every `jpegRestart` blocks (0: none); the scanner's edge emphasis at
// `edgeLevel` (devsim/EdgeEmphasis.h; 0: none).
Rendered RenderSide(const Image& side, UnitPoint origin, const Window& window, uint32_t divisor,
                    uint8_t backing, const ToneTables& tones, uint16_t jpegRestart = 0,
                    uint8_t edgeLevel = 0);

// The uncompressed lines RenderSide sends for a window, made one at a time from the first to the
// last, as the scanner sends them while it reads the sheet: a side read this way is never held
// whole. A JPEG window gives the grey or colour lines its stream codes. The paper raster `side`
// must outlive the lines; the window and the tone tables are taken as they are now.
class SideLines {
 public:
  SideLines(const Image& side, UnitPoint origin, const Window& window, uint32_t divisor, uint8_t backing,
            const ToneTables& tones, uint8_t edgeLevel = 0);
  ~SideLines();
  SideLines(SideLines&&) noexcept;
  SideLines& operator=(SideLines&&) noexcept;

  // Lines of the side, and bytes of each (0 lines for a window with no pixels).
  int32_t Lines() const;
  int32_t BytesPerLine() const;
  // The line Next makes: 0, 1, 2 ... up to Lines().
  int32_t NextLine() const;
  // The next line's BytesPerLine() bytes into `dst`; nothing once every line is made.
  void Next(uint8_t* dst);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Resamples the raster to the window's grid, keeping its channels (grey or RGB).
Image ResampleToWindow(const Image& side, UnitPoint origin, const Window& window,
                       uint32_t divisor, uint8_t backing);

// Encodes 8-bit grey or RGB samples as a baseline JPEG stream.
std::vector<uint8_t> EncodeJpeg(const Image& image, int quality);
// The scanner's coding of a page with a restart interval (blocks of 8 x 8, above 0): every
// component at full resolution, so that one block row is 8 lines in colour too, a restart
// marker after every `restartInterval` blocks, and the page's last line repeated to the end of
// its band of 32 lines, so that data past the page's last block row follow it; then in the
// scanner's form (MakeScannerStyleJpeg: the frame says 0 lines). Without a restart interval, the
// page's lines in the scanner's form.
std::vector<uint8_t> EncodeScannerJpeg(const Image& image, int quality, uint16_t restartInterval);
// The scanner's form of a JPEG stream, in place: no JFIF header (APP0) and 0 lines in the frame
// header (SOF0).
void MakeScannerStyleJpeg(std::vector<uint8_t>& jpeg);

}  // namespace km::devsim
