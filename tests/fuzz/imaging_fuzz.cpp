// What the driver does to the scanner's pages: its JPEG streams and their repair, and the image
// steps' geometry. Each input is one case; its first byte says which, the rest gives it:
// - marker scans: a JPEG stream (or what passes for one) searched for its markers, stream and
//   frame, the frame's size patched;
// - the header parser: segments, frame, restart interval, restart markers, the end repaired,
//   with a few bytes of room or none behind the stream;
// - a page's JPEG data in pieces, joined and repaired as the filter thread does it, and decoded
//   when its frame is small;
// - a small image (1 to 64 pixels each way, of the depths the scanner delivers) with the page's
//   geometry (positions, widths, lengths, offsets, resolutions, scales, turns, state bits) run
//   through one of the geometry steps: clip, stretch, page size, quarter turn, mirror, packing,
//   12-bit unpacking, or the clip, stretch and turn bodies on their own.
// The driver is linked in and started once per process; each input makes its own images and
// page parameters.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "classlib/ImageInfo.h"
#include "driver/filter/FilterMessages.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/FilterSteps.h"
#include "driver/imaging/BlockSteps.h"
#include "driver/imaging/Geometry.h"
#include "driver/imaging/JpegStream.h"
#include "driver/imaging/Rotation.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgDataC.h"
#include "support/InProcessDriver.h"
#include "support/InputReader.h"

namespace {

namespace img = km::driver::imaging;
using km::fuzz::InputReader;

enum class Case : uint8_t { MarkerScan, HeaderRepair, PageJpeg, Step, Count };

// The steps of the geometry case.
enum class Step : uint8_t {
  Clip,
  Stretch,
  PageSize,
  Rotate90,
  Mirror,
  Packing,
  Unpack12,
  ClipBody,
  StretchBody,
  RotateBody,
  Count
};

// Decoded pages stay small: a frame of at most this many pixels is decoded.
constexpr int32_t kMostDecodedPixels = 256 * 256;

// The scanner's depths: bits per sample and samples.
constexpr struct {
  LONG bps, spp;
} kFormats[] = {{1, 1}, {8, 1}, {8, 3}, {12, 1}, {16, 1}, {16, 3}};

// A size, position or resolution as the page flow hands it to a step: in pixels (or dots per
// inch), never below zero, and small enough that no image it sizes is huge; zero and values past
// the image both come.
int32_t Geometry(InputReader& in) { return in.U16() & 0x7FFF; }

// A signed value: a turn in degrees as the settings give it, or a size a caller may leave at 0.
int32_t Signed(InputReader& in) { return static_cast<int16_t>(in.U16()); }

// A scale of at most 16 and its denominator, 0 included.
SDKHostRational Scale(InputReader& in) {
  const uint8_t b = in.Byte();
  return {static_cast<LONG>(b & 0x0F), static_cast<LONG>(b >> 4)};
}

// The bytes as the buffer of the first length bytes: exactly that many, so that any read past
// them is caught.
std::vector<BYTE> Exact(InputReader& in) {
  std::vector<BYTE> rest;
  while (in.More()) rest.push_back(in.Byte());
  return rest;
}

void MarkerScan(InputReader& in) {
  // The page's size, as the page flow patches it in; 0 or below leaves a field as it is.
  const int32_t width = Signed(in);
  const int32_t height = Signed(in);
  const bool inStream = (in.Byte() & 1) != 0;
  std::vector<BYTE> data = Exact(in);
  BYTE* p = data.data();
  const auto length = static_cast<int32_t>(data.size());
  (void)img::IsEmptyOrFilled(p, length);
  for (BYTE code : {img::kJpegSOI, img::kJpegEOI, img::kJpegSOF0, img::kJpegDRI, img::kJpegSOS})
    (void)img::FindMarker(p, length, code);
  (void)img::JpegStreamLength(p, length);
  int32_t streamLength = length;
  (void)img::FindJpegStream(p, streamLength);
  (void)img::FindFrameInStream(p, length);
  (void)img::JpegPatchSOF0Size(p, length, width, height, inStream);
}

void HeaderRepair(InputReader& in) {
  // Room behind the stream: none, one byte, the end marker's two, or the filter thread's tail.
  static constexpr int32_t kRoom[] = {0, 1, 2, 1024};
  const int32_t room = kRoom[in.Byte() % 4];
  const int64_t restart = in.U16();
  std::vector<BYTE> data = Exact(in);
  const auto length = static_cast<int32_t>(data.size());
  data.resize(data.size() + static_cast<size_t>(room));
  img::JpegHeader header(data.data(), length, length + room);
  for (BYTE code : {img::kJpegSOI, img::kJpegAPP0, img::kJpegSOF0, img::kJpegDRI, img::kJpegSOS}) {
    (void)header.FindSegment(code);
    (void)header.FindSegmentEnd(code);
  }
  (void)header.FindMarkerBackward(img::kJpegEOI);
  (void)header.FindRestartMarker(restart);
  img::JpegHeader repaired(data.data(), length, length + room);
  if (!repaired.ReadFrameAndRestart()) return;
  try {
    repaired.RepairTrailer();
  } catch (int32_t) {
    // No room to end the stream: an answer, not a fault.
  }
}

void PageJpeg(SDKDriverC& driver, InputReader& in) {
  CFilterParams tip;
  tip.lCompression = 6;
  tip.ratXRes = {static_cast<LONG>(in.U16()), 1};
  tip.ratYRes = {static_cast<LONG>(in.U16()), 1};
  const bool decode = (in.Byte() & 1) != 0;
  // The data in pieces of a length the input gives, as the scanner's reads deliver them.
  const size_t piece = 1 + in.Byte();
  std::vector<BYTE> data = Exact(in);
  SDKMsgDataListC list(true);
  for (size_t at = 0; at < data.size(); at += piece) {
    const size_t n = std::min(piece, data.size() - at);
    SDKMsgDataBaseC* msg = CreateSDKMsgDataC(static_cast<uint32_t>(n));
    std::memcpy(msg->GetPtr(), data.data() + at, n);
    msg->SetSize(static_cast<uint32_t>(n));
    list.PutBufferData(msg);
  }
  std::unique_ptr<SDKMsgDataBaseC> page;
  try {
    page.reset(driver.JpegIn(&list, &tip, 0, nullptr));
  } catch (int32_t) {
    return;  // a stream that cannot be repaired fails the page
  }
  if (!decode || !page) return;
  img::JpegHeader header(page->GetPtr(), static_cast<int32_t>(page->GetSize()), static_cast<int32_t>(page->GetSize()));
  if (!header.ReadFrame() || static_cast<int64_t>(header.Width()) * header.Height() > kMostDecodedPixels) return;
  try {
    std::unique_ptr<CImageInfo> image(driver.DecompressJpegPage(page.get(), &tip));
  } catch (int32_t) {
  } catch (const std::bad_alloc&) {
  }
}

std::unique_ptr<CImageInfo> SmallImage(InputReader& in) {
  const LONG width = 1 + in.Byte() % 64;
  const LONG height = 1 + in.Byte() % 64;
  const auto& format = kFormats[in.Byte() % std::size(kFormats)];
  const LONG order = format.spp == 3 && (in.Byte() & 1) ? PIXEL_ORDER : PLANE_ORDER;
  auto image = std::make_unique<CImageInfo>(width, height, format.bps, format.spp, order);
  image->SetResolution(1 + in.Byte() % 64 * 10, 1 + in.Byte() % 64 * 10);
  // The pixels: what the input has left, over and over, or zero without any.
  BYTE* p = image->Buffer();
  const size_t bytes = image->BufferSize();
  std::vector<BYTE> pixels = Exact(in);
  for (size_t i = 0; i < bytes; ++i) p[i] = pixels.empty() ? 0 : pixels[i % pixels.size()];
  return image;
}

void RunStep(SDKDriverC& driver, InputReader& in) {
  const auto step = static_cast<Step>(in.Byte() % static_cast<uint8_t>(Step::Count));
  static constexpr int32_t kPositions[] = {km::driver::kFilterPagePosition, km::driver::kFilterFirstBlock, 0,
                                           km::driver::kFilterLastBlock,
                                           km::driver::kFilterFirstBlock | km::driver::kFilterLastBlock};
  const int32_t position = kPositions[in.Byte() % std::size(kPositions)];
  CFilterParams tip;
  tip.nFilterIndex = in.Byte() & 1;
  tip.dwScannerState = in.U32();
  tip.dwScannerState2 = in.U32();
  tip.lXPosition = Geometry(in);
  tip.lYPosition = Geometry(in);
  tip.lWidth = Geometry(in);
  tip.lLength = Geometry(in);
  tip.lAddScaleWidth = Geometry(in);
  tip.lAddScaleLength = Geometry(in);
  tip.lSensorValidWidth = Geometry(in);
  tip.lScanPageWidth = Geometry(in);
  tip.lUpperOffset = Geometry(in);
  tip.lRotationAngle = Signed(in);
  tip.lPhotometric = in.Byte() & 1;
  tip.ratXRes = {Geometry(in), Geometry(in)};
  tip.ratYRes = {Geometry(in), Geometry(in)};
  tip.ratImageWidthPercentage = Scale(in);
  tip.ratImageLengthPercentage = Scale(in);
  // The body cases' own destinations.
  const LONG dstWidth = 1 + in.Byte() % 128;
  const LONG dstHeight = 1 + in.Byte() % 128;
  std::unique_ptr<CImageInfo> image = SmallImage(in);

  // A step owns what it is given and returns what goes on (null after a failure, the image
  // deleted); one that throws has left its image with the caller.
  auto run = [&](auto&& body) {
    try {
      CImageInfo* out = body(image.get());
      (void)image.release();
      image.reset(out);
    } catch (int32_t) {
    } catch (const std::bad_alloc&) {
    }
  };
  switch (step) {
    case Step::Clip:
      run([&](CImageInfo* p) { return driver.FltClip(p, &tip, position, nullptr); });
      break;
    case Step::Stretch:
      run([&](CImageInfo* p) { return driver.FltStretch(p, &tip, position, nullptr); });
      break;
    case Step::PageSize:
      run([&](CImageInfo* p) { return driver.FltPageSize(p, &tip, position, nullptr); });
      break;
    case Step::Rotate90:
      run([&](CImageInfo* p) { return driver.FltRotate90(p, &tip, position, nullptr); });
      break;
    case Step::Mirror:
      run([&](CImageInfo* p) { return driver.FltMirror(p, &tip, position, nullptr); });
      break;
    case Step::Packing:
      run([&](CImageInfo* p) { return driver.FltPacking(p, &tip, position, nullptr); });
      break;
    case Step::Unpack12:
      run([&](CImageInfo* p) { return driver.FltUnpack12Split(p, &tip, 0); });
      break;
    case Step::ClipBody:
      run([&](CImageInfo* p) { return img::ClipToPage(p, tip, position); });
      break;
    case Step::StretchBody:
      // Its callers give it an 8-bit grey source and a destination of that depth.
      if (image->Bps() == 8 && image->Spp() == 1) {
        CImageInfo dst(dstWidth, dstHeight, 8, 1, PLANE_ORDER);
        (void)img::StretchImage(dst, *image);
      }
      break;
    case Step::RotateBody:
      try {
        CImageInfo dst(dstWidth, dstHeight, image->Bps(), image->Spp(), image->RGBOrder());
        img::RotateImage(dst, *image, tip.lRotationAngle);
      } catch (int32_t) {
      } catch (const std::bad_alloc&) {
      }
      break;
    case Step::Count:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  km::fuzz::InProcessDriver::Get();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SDKDriverC& driver = km::fuzz::InProcessDriver::Get().Driver();
  InputReader in(data, size);
  switch (static_cast<Case>(in.Byte() % static_cast<uint8_t>(Case::Count))) {
    case Case::MarkerScan:
      MarkerScan(in);
      break;
    case Case::HeaderRepair:
      HeaderRepair(in);
      break;
    case Case::PageJpeg:
      PageJpeg(driver, in);
      break;
    case Case::Step:
      RunStep(driver, in);
      break;
    case Case::Count:
      break;
  }
  return 0;
}
