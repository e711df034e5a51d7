// CImageInfo: one image in memory. Its geometry and sample layout live in an IMAGEINFOHEADER
// record, its pixels in a buffer that the object owns or merely refers to. The descriptor part is
// here with the pixel operations (crop, mirror, flip, rotate, paste, fills...) and the bitmap and
// TIFF writers; reading bitmaps and converting images are in ImageFiles.h.
//
// Failures: allocation failures throw km::classlib::kErrNoMem (an int); every other failure is
// reported by a result (false, null, 0). An operation that meets a sample layout it does not
// handle reports "No Code Here <unit> : <line>" and leaves the image unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "classlib/ErrorCodes.h"
#include "classlib/RetryRule.h"
#include "platform/interfaces/imageheader.h"
#include "platform/types.h"

// Sample layouts (lRGBOrder).
inline constexpr LONG PIXEL_ORDER = 0;  // the samples of a pixel lie together, red first
inline constexpr LONG PLANE_ORDER = 1;  // each line is lSpp plane lines of lSync bytes, red first

using LPIMAGEINFOHEADER = IMAGEINFOHEADER*;

// What keeps alive a buffer that an image borrows from elsewhere (a data message, say): the image
// holds it from its construction and deletes it with itself, after its last use of the buffer.
class CImageBufferKeeper {
 public:
  CImageBufferKeeper() = default;
  CImageBufferKeeper(const CImageBufferKeeper&) = delete;
  CImageBufferKeeper& operator=(const CImageBufferKeeper&) = delete;
  virtual ~CImageBufferKeeper() = default;
};

// A rectangle in pixels: {x, y, width, height}.
struct ImageRect {
  LONG x;
  LONG y;
  LONG width;
  LONG height;
};

// The tag of the image constructors whose pixels start unspecified: for a caller that writes
// every byte of the lines (their padding included) before it reads any. The spare line behind
// the last is cleared as ever.
struct ImageForOverwriteT {
  explicit constexpr ImageForOverwriteT() = default;
};
inline constexpr ImageForOverwriteT kImageForOverwrite{};

class CImageInfo {
 public:
  // No header.
  CImageInfo();
  // Wraps the caller's header (not owned) and sets its dwBufferSize to bytes per line x height.
  explicit CImageInfo(IMAGEINFOHEADER* header);
  // A new image; the stride is rounded up to 4 bytes.
  CImageInfo(LONG width, LONG height, LONG bps, LONG spp, LONG order);
  // A new image with the given stride.
  CImageInfo(LONG width, LONG sync, LONG height, LONG bps, LONG spp, LONG order);
  // The same two, the pixels left for the caller to write (see ImageForOverwriteT).
  CImageInfo(LONG width, LONG height, LONG bps, LONG spp, LONG order, ImageForOverwriteT);
  CImageInfo(LONG width, LONG sync, LONG height, LONG bps, LONG spp, LONG order, ImageForOverwriteT);
  // A new image of the header's geometry holding a copy of its dwBufferSize bytes of pixels.
  // Offsets and resolutions start at 0.
  explicit CImageInfo(const IMAGEINFOHEADER& header);
  // An own header over the caller's buffer (not owned); a sync of 0 is width x bps rounded to 4
  // bytes. The second form takes over a buffer allocated elsewhere when ownBuffer is set.
  CImageInfo(LONG width, LONG sync, LONG height, LONG bps, LONG spp, LONG order, BYTE* buffer,
             DWORD size);
  CImageInfo(LONG width, LONG sync, LONG height, LONG bps, LONG spp, LONG order, BYTE* buffer,
             DWORD size, bool ownBuffer, bool virtualMemory);
  // An own header over a buffer the keeper holds (not owned by the image): the keeper, and with it
  // the buffer, lives as long as the image. A header copy made of this image does not keep it.
  CImageInfo(LONG width, LONG sync, LONG height, LONG bps, LONG spp, LONG order, BYTE* buffer,
             DWORD size, std::unique_ptr<CImageBufferKeeper> keeper);
  // An own copy of the header and the polarity; the pixels are shared, not owned.
  CImageInfo(const CImageInfo& other);
  CImageInfo& operator=(const CImageInfo&) = delete;
  virtual ~CImageInfo();

  // ---- Buffer and header (overridable). ----

  // size bytes of read/write virtual memory (a zero-length heap block for 0); the buffer is then
  // owned. Throws km::classlib::kErrNoMem.
  virtual BYTE* AllocateMemory(size_t size);
  // Releases an owned buffer; the header's buffer becomes null. Ownership flags are kept.
  virtual void FreeMemory();
  // When no buffer is owned, points the header at the caller's buffer. Returns the buffer.
  virtual BYTE* AttachBuffer(BYTE* buffer, DWORD size);
  // Hands an owned buffer to the caller (null when none is owned).
  virtual BYTE* DetachBuffer();
  // When no buffer is owned, replaces the buffer address. Returns the current buffer.
  virtual BYTE* SetBuffer(BYTE* buffer);
  virtual LONG SetWidth(LONG width);
  // Height, then buffer size = bytes per line x height.
  virtual LONG SetHeight(LONG height);
  // Stride, then buffer size = bytes per line x height.
  virtual LONG SetSync(LONG sync);
  // Rescales the stride to the new depth ((bps x stride / old bps + 3) rounded down to 4).
  virtual LONG SetBps(LONG bps);
  virtual DWORD SetBufferSize(DWORD size);
  virtual LONG SetRGBOrder(LONG order);
  // The y resolution changes only when y > 0.
  virtual void SetResolution(LONG x, LONG y);

  // Allocates a buffer for this geometry under the memory retry rule (one spare line beyond the
  // data) and fills the header, creating one when there is none. An owned old buffer is
  // released. Throws km::classlib::kErrNoMem when memory stays short or the size cannot be held.
  void AllocateBuffer(LONG width, LONG sync, LONG height, LONG bps, LONG spp, LONG order);
  // AllocateBuffer for a caller that writes every byte of the lines: a buffer the memory layer
  // kept from an earlier image comes back uncleared (the spare line is cleared).
  void AllocateBufferForOverwrite(LONG width, LONG sync, LONG height, LONG bps, LONG spp, LONG order);

  // ---- Reading the header (a header must exist). ----

  IMAGEINFOHEADER* GetHeader() const { return m_pHeader; }
  BYTE* Buffer() const;
  DWORD BufferSize() const;
  LONG Width() const;
  LONG Height() const;
  LONG XOffset() const;
  LONG YOffset() const;
  LONG Sync() const;
  LONG Bps() const;
  LONG Spp() const;
  LONG RGBOrder() const;
  LONG XResolution() const;
  LONG YResolution() const;
  LONG Resolution() const { return XResolution(); }
  LONG BitsPerPixel() const;
  // Sync x spp in PLANE_ORDER, else Sync.
  LONG BytesPerLine() const;
  // The byte that holds pixel (x, y) (of the first plane in PLANE_ORDER).
  BYTE* PixelAddress(LONG x, LONG y) const;
  ImageRect GetRect() const;
  void CopyHeader(IMAGEINFOHEADER* out) const;
  bool IsInverted() const { return m_bInverted != 0; }
  bool OwnsBuffer() const { return m_bOwnBuffer != 0; }
  bool IsVirtualMemory() const { return m_bVirtualMemory != 0; }
  // True while the image holds a keeper of a borrowed buffer.
  bool HasBufferKeeper() const { return m_pKeeper != nullptr; }

  // ---- Polarity. ----

  // Complements the dwBufferSize bytes of the buffer.
  void Invert();
  // Inverts the pixels when the stored polarity differs from the request; returns the request.
  bool SetInverted(bool inverted);
  // SetInverted(!normal); true when the data is now non-inverted.
  bool SetNormal(bool normal);
  // States the polarity of pixels just written into the buffer, leaving them as they are (the
  // readers and converters use it for the data they produce).
  void MarkInverted(bool inverted) { m_bInverted = inverted ? TRUE : FALSE; }

  // ---- Stride changes. ----

  // Re-strides so that each plane line fills whole alignment-byte units, keeping the columns from
  // xOffset on when the stride shrinks (in place); a larger stride takes a new zero-padded buffer.
  void AlignSync(LONG alignment, LONG xOffset);
  // Removes all line padding in place, keeping the columns from xOffset on.
  void PackSync(LONG xOffset);

  // ---- Copies. ----

  // The same geometry, resolutions and polarity with an own buffer; pixels not copied.
  std::unique_ptr<CImageInfo> CreateSameFormat() const;
  // CreateSameFormat with the pixels copied (the copy's buffer is not cleared first).
  std::unique_ptr<CImageInfo> Clone() const;

  // ---- Single pixels (lines addressed by Sync; outside reads give 0, writes do nothing). ----

  bool GetBit(LONG x, LONG y) const;
  void SetBit(LONG x, LONG y, bool on);
  BYTE GetByte(LONG x, LONG y) const;
  void SetByte(LONG x, LONG y, BYTE value);
  WORD GetWord(LONG x, LONG y) const;
  void SetWord(LONG x, LONG y, WORD value);

  // ---- Runs and fills (clipped to the image). value is a sample or a 0x00RRGGBB colour. ----

  // count pixels of column x from line y down. 1 bit sets the bits (value unused).
  void DrawVerticalRun(LONG x, LONG y, LONG count, DWORD value);
  // count pixels of line y from column x. 1 bit sets the bits (value unused).
  void DrawHorizontalRun(LONG y, LONG x, LONG count, DWORD value);
  // 8 bits in PLANE_ORDER: the bytes from Width to Sync of every plane line.
  void FillPadding(BYTE value);
  // 8 bits: the samples of the rectangle; one sample of another depth: the rectangle's bits
  // are cleared.
  void FillRect(const ImageRect& rect, BYTE sample1, BYTE sample2, BYTE sample3);
  // Everything outside the rectangle (the whole image for a negative width or height).
  void FillOutside(const ImageRect& rect, BYTE sample1, BYTE sample2, BYTE sample3);

  // ---- Columns, lines and sub-images. ----

  // Removes n columns at the left. Byte-sized samples: the buffer moves down and the width
  // shrinks (stride kept). 1 bit: each line shifts left by n bits, zeros entering at the right,
  // and the width is kept.
  void CropLeft(LONG n);
  // A negative n is CropLeft(-n).
  void ShiftHorizontal(LONG n);
  // Nothing when right < 1; otherwise CropLeft(left) and the width reduced by right.
  void CropColumns(LONG left, LONG right);
  // Removes count lines from first (clamped to the image).
  void DeleteLines(LONG first, LONG count);
  // Keeps the centre fraction (0 <= fraction < 1) of each dimension.
  void CropCentre(double fraction);
  // Narrows the image to the rectangle (stride kept). A shared buffer is re-pointed at (x, y);
  // an owned one has its lines moved to its start. Nothing when the rectangle is not inside.
  void SetSubImage(LONG x, LONG y, LONG width, LONG height);
  // Copies line y (all planes): 8 and 16 bits, and 8-bit colour.
  void GetRow(BYTE* out, LONG y) const;
  // Copies column x top to bottom: one byte (8 bits) or one 16-bit value (16 bits) per line.
  void GetColumn(BYTE* out, LONG x) const;

  // ---- Whole images. ----

  // Reverses every line. False, unchanged, for a layout it does not handle.
  bool MirrorHorizontal();
  // Puts the lines in reverse order: an owned buffer in place, a shared one (left as it is) into
  // a new own buffer. False when memory cannot be had.
  bool FlipVertical();
  // A new image turned clockwise by 90, 180 or 270 degrees (any multiple, negative ones too);
  // null for other angles and for layouts it does not handle. Throws km::classlib::kErrNoMem.
  std::unique_ptr<CImageInfo> Rotate(LONG angle) const;
  // Copies source with its top-left at (x, y), clipped; same depth and layout required.
  void Paste(LONG x, LONG y, const CImageInfo& source);
  // Same geometry and layout and equal pixels (padding not compared).
  bool Compare(const CImageInfo& other) const;
  bool NotEqual(const CImageInfo& other) const { return !Compare(other); }
  // Sum and number of the 8-bit samples of the rectangle clipped to the image (first plane).
  uint64_t SumRect(const ImageRect& rect, DWORD* count) const;
  // The rounded mean of SumRect; 0 and an error report for an empty rectangle.
  DWORD MeanRect(const ImageRect& rect) const;

  // ---- Files (written to a temporary beside the target and renamed into place). ----

  // A Windows bitmap: 1 bit, 8-bit grey or 24-bit colour. False, no file written, otherwise.
  bool SaveBitmap(LPCSTR path) const;
  // An uncompressed TIFF: 8- or 16-bit grey or colour. False, no file written, otherwise.
  bool SaveTiff(LPCSTR path) const;

 protected:
  // The retry rule AllocateBuffer follows.
  virtual RetryPolicy AllocationRetryPolicy() const { return GetRetryPolicy(); }

 private:
  bool IsPlanar() const { return RGBOrder() == PLANE_ORDER; }
  LONG Planes() const { return IsPlanar() ? Spp() : 1; }
  // Lines of all planes: height x spp in PLANE_ORDER.
  LONG PlaneLines() const { return Height() * Planes(); }
  // Byte-exact line length of one plane line (or of a whole pixel-order line).
  LONG PackedLineBytes() const;
  BYTE* Line(LONG y) const {
    return Buffer() + static_cast<ptrdiff_t>(y) * BytesPerLine();
  }
  void EnsureHeader();
  void AllocateLines(LONG width, LONG sync, LONG height, LONG bps, LONG spp, LONG order, bool overwrite);
  // Releases a buffer with the allocator it came from.
  static void ReleaseMemory(BYTE* buffer, bool virtualMemory);
  // size bytes from virtual memory or the heap; null when none.
  static BYTE* TryAllocate(size_t size, bool virtualMemory);
  // Replaces the buffer with an own one.
  void AdoptBuffer(BYTE* buffer, bool virtualMemory);
  void Rotate180Into(CImageInfo& result) const;
  void RotateQuarterInto(CImageInfo& result, bool clockwise) const;

  IMAGEINFOHEADER* m_pHeader = nullptr;
  BYTE m_bOwnHeader = 0;
  BYTE m_bOwnBuffer = 0;
  BYTE m_bVirtualMemory = 0;
  BOOL m_bInverted = FALSE;
  // Set while AllocateBufferForOverwrite asks AllocateMemory for a buffer.
  bool m_bForOverwrite = false;
  // Declared last: deleted after the destructor has let go of the header and buffer.
  std::unique_ptr<CImageBufferKeeper> m_pKeeper;
};
