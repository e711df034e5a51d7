// Helpers shared by the simulator's tests: command blocks, a window builder, a driver-like
// session that runs commands against a target, and small image files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devsim/Image.h"
#include "devsim/Renderer.h"
#include "devsim/Target.h"

namespace km::devsim::test {

using Bytes = std::vector<uint8_t>;

struct Reply {
  ExecResult result;
  Bytes data;  // the bytes transferred in
  SenseBlock sense{};
  bool Good() const { return result.status == scsi_status::kGood; }
  SenseCode Code() const { return SenseCode{static_cast<uint8_t>(sense[2] & 0x0F), sense[12], sense[13]}; }
  bool Ili() const { return (sense[2] & 0x20) != 0; }
  uint32_t Information() const {
    return static_cast<uint32_t>(sense[3]) << 24 | static_cast<uint32_t>(sense[4]) << 16 |
           static_cast<uint32_t>(sense[5]) << 8 | sense[6];
  }
};

// Runs a command: data in (`in` bytes) or data out (`out`), and collects the pending sense.
Reply In(Km310& target, const Bytes& cdb, uint32_t in);
Reply Out(Km310& target, const Bytes& cdb, const Bytes& out);
Reply None(Km310& target, const Bytes& cdb);

// Command blocks.
Bytes Read10(uint8_t type, uint16_t qualifier, uint32_t length);
Bytes Send10(uint8_t type, uint16_t qualifier, uint32_t length);
Bytes SetWindowCdb(uint32_t length);
Bytes DefineScanModeCdb();
// The 52-byte SET WINDOW data for one window (unit 1/1200 inch unless MODE SELECT changed it).
Bytes WindowData(const Window& w);
// A scan-mode page 0x32 with the BATCH bit and a document limit.
Bytes ScanModePage(bool batch, uint16_t documents);

// Sets a window and scans one sheet with the given window ids; returns the SCAN reply.
Reply SetWindow(Km310& target, const Window& w);
Reply Scan(Km310& target, const Bytes& ids);
// Reads image data in `chunk` pieces until the short transfer that ends the side.
Bytes ReadSide(Km310& target, uint32_t chunk, Reply* last = nullptr);

// A window of the whole raster of `side` placed as the target places it (centred in the feeder).
Window WindowOverPaper(const Side& side, uint16_t resolution, uint8_t composition, uint8_t bpp);
int32_t CentredLeft(int32_t widthUnits);

// Image files for the page folders.
void WritePng(const Image& image, const std::string& hostPath);
void WriteTiff(const Image& image, const std::string& hostPath);
void WriteJpeg(const Image& image, const std::string& hostPath, int quality);

// A small test raster with varied content (gradients and stripes) in grey or RGB.
Image Pattern(int32_t width, int32_t height, int32_t channels, int32_t dpi, uint32_t seed);

// Independent reference: the raster resampled to the window by exact area averaging
// (shrinking only), with `backing` where there is no paper.
Image ReferenceResample(const Image& src, int32_t originX, const Window& w, uint8_t backing);

}  // namespace km::devsim::test
