// CImageInfo: construction, buffers, header fields, polarity, stride changes and copies.
#include "classlib/ImageInfo.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "classlib/ByteUtils.h"
#include "platform/memory.h"
#include "platform/threads.h"

namespace {

// A byte count kept within a DWORD (negative counts are 0).
DWORD ByteCount(int64_t n) {
  if (n < 0) return 0;
  return n > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<DWORD>(n);
}

// A plain cast would wrap a large product to a wrong, possibly negative value; this one stops at
// the ends of the LONG range.
LONG ClampLong(int64_t n) {
  return static_cast<LONG>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

// Stride of a line of bits rounded up to 4 bytes.
LONG AlignedStride(int64_t bits) { return ClampLong((bits + 31) / 32 * 4); }

}  // namespace

// ---- Construction. ----

CImageInfo::CImageInfo() = default;

// Works on the caller's header directly, and overwrites its dwBufferSize with stride times planes
// times height.
CImageInfo::CImageInfo(IMAGEINFOHEADER* header) : m_pHeader(header) {
  if (m_pHeader)
    m_pHeader->dwBufferSize = ByteCount(static_cast<int64_t>(BytesPerLine()) * Height());
}

CImageInfo::CImageInfo(LONG width, LONG height, LONG bps, LONG spp, LONG order) {
  // In plane order the stride covers one plane's line, otherwise all samples of a pixel. Five
  // 8-bit pixels of 3 samples take 120 bits, so 16 bytes in pixel order, but 40 bits, so 8 bytes
  // for each line of a plane.
  const int64_t bits = static_cast<int64_t>(width) * bps * (order == PLANE_ORDER ? 1 : spp);
  AllocateBuffer(width, AlignedStride(bits), height, bps, spp, order);
}

CImageInfo::CImageInfo(LONG width, LONG sync, LONG height, LONG bps, LONG spp, LONG order) {
  AllocateBuffer(width, sync, height, bps, spp, order);
}

CImageInfo::CImageInfo(LONG width, LONG height, LONG bps, LONG spp, LONG order, ImageForOverwriteT) {
  const int64_t bits = static_cast<int64_t>(width) * bps * (order == PLANE_ORDER ? 1 : spp);
  AllocateBufferForOverwrite(width, AlignedStride(bits), height, bps, spp, order);
}

CImageInfo::CImageInfo(LONG width, LONG sync, LONG height, LONG bps, LONG spp, LONG order, ImageForOverwriteT) {
  AllocateBufferForOverwrite(width, sync, height, bps, spp, order);
}

CImageInfo::CImageInfo(const IMAGEINFOHEADER& header) {
  // Only size and format are taken over; resolution, offsets and polarity are not.
  AllocateBuffer(header.lWidth, header.lSync, header.lHeight, header.lBps, header.lSpp,
                 header.lRGBOrder);
  if (header.lpBuffer)
    std::memcpy(Buffer(), header.lpBuffer, std::min(header.dwBufferSize, BufferSize()));
}

CImageInfo::CImageInfo(LONG width, LONG sync, LONG height, LONG bps, LONG spp, LONG order,
                       BYTE* buffer, DWORD size)
    : CImageInfo(width, sync, height, bps, spp, order, buffer, size, false, false) {}

CImageInfo::CImageInfo(LONG width, LONG sync, LONG height, LONG bps, LONG spp, LONG order,
                       BYTE* buffer, DWORD size, bool ownBuffer, bool virtualMemory) {
  EnsureHeader();
  m_pHeader->lWidth = width;
  m_pHeader->lSync = sync != 0 ? sync : AlignedStride(static_cast<int64_t>(width) * bps);
  m_pHeader->lHeight = height;
  m_pHeader->lBps = bps;
  m_pHeader->lSpp = spp;
  m_pHeader->lRGBOrder = order;
  m_pHeader->lpBuffer = buffer;
  m_pHeader->dwBufferSize = size;
  // These two flags decide whether FreeMemory releases the buffer and by which call, so they must
  // match how the buffer was allocated.
  m_bOwnBuffer = ownBuffer ? 1 : 0;
  m_bVirtualMemory = virtualMemory ? 1 : 0;
}

// The buffer counts as not owned, so FreeMemory leaves it alone; the keeper moves into the image
// and stays with it.
CImageInfo::CImageInfo(LONG width, LONG sync, LONG height, LONG bps, LONG spp, LONG order,
                       BYTE* buffer, DWORD size, std::unique_ptr<CImageBufferKeeper> keeper)
    : CImageInfo(width, sync, height, bps, spp, order, buffer, size, false, false) {
  m_pKeeper = std::move(keeper);
}

// Copies the header but not the pixels: both headers point at the same buffer, and ownership of it
// is not passed on. Clone gives a copy with pixels of its own.
CImageInfo::CImageInfo(const CImageInfo& other) : m_bInverted(other.m_bInverted) {
  if (other.m_pHeader) {
    m_pHeader = new IMAGEINFOHEADER(*other.m_pHeader);
    m_bOwnHeader = 1;
  }
}

CImageInfo::~CImageInfo() {
  // The header must outlive this call, since FreeMemory finds the buffer through it.
  CImageInfo::FreeMemory();
  if (m_bOwnHeader) delete m_pHeader;
}

void CImageInfo::EnsureHeader() {
  if (m_pHeader) return;
  // The braces zero the header, so its buffer pointer starts as null and its size as 0.
  m_pHeader = new (std::nothrow) IMAGEINFOHEADER{};
  if (!m_pHeader) throw km::classlib::kErrNoMem;
  m_pHeader->dwSize = sizeof(IMAGEINFOHEADER);
  m_bOwnHeader = 1;
}

// ---- Buffers. ----

void CImageInfo::ReleaseMemory(BYTE* buffer, bool virtualMemory) {
  if (!buffer) return;
  // The flag must be the one TryAllocate got for this buffer. VirtualFree with MEM_RELEASE takes
  // only size 0 and the exact start of the allocation, so lpBuffer of an owned buffer must not be
  // moved forward.
  if (virtualMemory)
    VirtualFree(buffer, 0, MEM_RELEASE);
  else
    delete[] buffer;
}

BYTE* CImageInfo::TryAllocate(size_t size, bool virtualMemory) {
  // VirtualAlloc refuses a size of 0, hence the 1. Its pages arrive zeroed, while the array from
  // new holds undefined bytes; both ways give null on failure.
  if (virtualMemory)
    return static_cast<BYTE*>(
        VirtualAlloc(nullptr, size ? size : 1, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  return new (std::nothrow) BYTE[size];
}

void CImageInfo::AdoptBuffer(BYTE* buffer, bool virtualMemory) {
  // The old buffer is released by its own flag, before that flag is overwritten with the new
  // buffer's.
  if (m_bOwnBuffer && m_pHeader->lpBuffer) ReleaseMemory(m_pHeader->lpBuffer, m_bVirtualMemory);
  m_pHeader->lpBuffer = buffer;
  m_bOwnBuffer = 1;
  m_bVirtualMemory = virtualMemory ? 1 : 0;
}

// Sets the ownership flags for the new buffer but does not store its address in the header; the
// caller does that, and must save the old flags first if it still has an old buffer to release. On
// failure it throws with the flags unchanged.
BYTE* CImageInfo::AllocateMemory(size_t size) {
  const bool virtualMemory = size != 0;
  BYTE* buffer = m_bForOverwrite && virtualMemory
                     ? static_cast<BYTE*>(km::platform::VirtualAllocForOverwrite(size))
                     : TryAllocate(size, virtualMemory);
  if (!buffer) throw km::classlib::kErrNoMem;
  m_bVirtualMemory = virtualMemory ? 1 : 0;
  m_bOwnBuffer = 1;
  return buffer;
}

void CImageInfo::FreeMemory() {
  if (m_bOwnBuffer && m_pHeader && m_pHeader->lpBuffer) {
    ReleaseMemory(m_pHeader->lpBuffer, m_bVirtualMemory);
    // The null pointer makes a second call harmless and lets SetBuffer or AttachBuffer take effect
    // afterwards, although the ownership flag stays set.
    m_pHeader->lpBuffer = nullptr;
  }
}

BYTE* CImageInfo::AttachBuffer(BYTE* buffer, DWORD /*size*/) {
  EnsureHeader();
  // An owned buffer is not replaced. The result is the buffer now in use, so a caller can compare
  // it with its own to see whether it was accepted.
  if (!(m_bOwnBuffer && m_pHeader->lpBuffer)) {
    m_bOwnBuffer = 0;
    m_bVirtualMemory = 1;
    m_pHeader->lpBuffer = buffer;
  }
  return m_pHeader->lpBuffer;
}

BYTE* CImageInfo::DetachBuffer() {
  if (!(m_bOwnBuffer && m_pHeader && m_pHeader->lpBuffer)) return nullptr;
  // Ownership passes to the caller, but the header keeps pointing at the pixels, so they stay
  // readable here until the caller frees them.
  m_bOwnBuffer = 0;
  m_bVirtualMemory = 0;
  return m_pHeader->lpBuffer;
}

BYTE* CImageInfo::SetBuffer(BYTE* buffer) {
  EnsureHeader();
  // As in AttachBuffer an owned buffer wins; the difference is that the virtual-memory flag is
  // left as it was.
  if (!(m_bOwnBuffer && m_pHeader->lpBuffer)) {
    m_bOwnBuffer = 0;
    m_pHeader->lpBuffer = buffer;
  }
  return m_pHeader->lpBuffer;
}

void CImageInfo::AllocateBuffer(LONG width, LONG sync, LONG height, LONG bps, LONG spp,
                                LONG order) {
  AllocateLines(width, sync, height, bps, spp, order, false);
}

// The caller must write every line itself: only the spare line behind the image is cleared.
void CImageInfo::AllocateBufferForOverwrite(LONG width, LONG sync, LONG height, LONG bps, LONG spp,
                                            LONG order) {
  AllocateLines(width, sync, height, bps, spp, order, true);
}

void CImageInfo::AllocateLines(LONG width, LONG sync, LONG height, LONG bps, LONG spp, LONG order,
                               bool overwrite) {
  // A negative value would become a huge unsigned one in the casts below.
  if (width < 0 || sync < 0 || height < 0 || bps < 0 || spp < 0) throw km::classlib::kErrNoMem;
  const uint64_t planes = order == PLANE_ORDER ? static_cast<uint64_t>(spp) : 1u;
  const uint64_t dataSize = static_cast<uint64_t>(sync) * static_cast<uint64_t>(height) * planes;
  // One spare line follows the image and is not counted in dwBufferSize. With a stride of 4, 3
  // lines and 3 planes the data takes 36 bytes and the request is 48.
  const uint64_t request = dataSize + static_cast<uint64_t>(sync) * planes;
  if (dataSize > 0xFFFFFFFFu) throw km::classlib::kErrNoMem;
  EnsureHeader();

  // AllocateMemory overwrites both flags, so the old buffer's state is saved here. The old buffer
  // is released only after the new one is there, so a failure leaves the image as it was.
  BYTE* const oldBuffer = m_pHeader->lpBuffer;
  const bool oldOwned = m_bOwnBuffer && oldBuffer;
  const bool oldVirtual = m_bVirtualMemory;
  // The retry rule reads the system's memory figures, which costs more than taking a page that
  // was freed before; it is asked for when the first attempt has failed, and its count includes
  // that attempt.
  RetryPolicy policy{1, 0};
  bool ruled = false;
  BYTE* buffer = nullptr;
  // The count starts at one attempt and is replaced by the rule's after the first failure. If the
  // rule says 3, n becomes 3, drops to 2, and two more attempts follow.
  for (int n = 1; !buffer && n > 0; --n) {
    m_bForOverwrite = overwrite;
    try {
      buffer = AllocateMemory(static_cast<size_t>(request));
    } catch (int code) {
      // Cleared before the rethrow too, or a later AllocateMemory would hand out memory that isn't
      // zeroed.
      m_bForOverwrite = false;
      if (code != km::classlib::kErrNoMem) throw;
    }
    m_bForOverwrite = false;
    if (!buffer) {
      if (!ruled) {
        policy = AllocationRetryPolicy();
        ruled = true;
        n = policy.attempts;
        if (n <= 0) break;
      }
      Sleep(policy.waitMs);
      DebugOutput("retry CImageInfo::AllocateBuffer\r\n");
    }
  }
  if (!buffer) throw km::classlib::kErrNoMem;
  if (oldOwned) ReleaseMemory(oldBuffer, oldVirtual);
  // Without overwrite the pages are already zero; here the spare line has to be cleared
  // separately.
  if (overwrite) std::memset(buffer + dataSize, 0, static_cast<size_t>(request - dataSize));

  m_pHeader->lWidth = width;
  m_pHeader->lSync = sync;
  m_pHeader->lHeight = height;
  m_pHeader->lBps = bps;
  m_pHeader->lSpp = spp;
  m_pHeader->lRGBOrder = order;
  m_pHeader->lpBuffer = buffer;
  m_pHeader->dwBufferSize = static_cast<DWORD>(dataSize);
}

// ---- Setters. ----

LONG CImageInfo::SetWidth(LONG width) {
  // Stride and pixels stay, so a smaller width just hides the right end of each line; a larger one
  // must still fit the stride.
  assert(m_pHeader);
  return m_pHeader->lWidth = width;
}

LONG CImageInfo::SetHeight(LONG height) {
  assert(m_pHeader);
  m_pHeader->lHeight = height;
  // Only the recorded size follows the height. Nothing is reallocated, so the lines must already
  // exist in the buffer.
  SetBufferSize(ByteCount(static_cast<int64_t>(BytesPerLine()) * height));
  return height;
}

LONG CImageInfo::SetSync(LONG sync) {
  assert(m_pHeader);
  m_pHeader->lSync = sync;
  // The lines are not moved: AlignSync and PackSync rearrange them first and call this last.
  SetBufferSize(ByteCount(static_cast<int64_t>(sync) * Planes() * Height()));
  return sync;
}

LONG CImageInfo::SetBps(LONG bps) {
  assert(m_pHeader);
  const LONG old = m_pHeader->lBps;
  // Scales the stride and rounds it up to 4 bytes: from 16 to 8 bits a stride of 20 becomes 10,
  // then 12. Without an old depth there is nothing to scale from. The samples themselves are not
  // converted.
  if (bps != old && old > 0)
    SetSync(ClampLong((static_cast<int64_t>(bps) * Sync() / old + 3) / 4 * 4));
  return m_pHeader->lBps = bps;
}

DWORD CImageInfo::SetBufferSize(DWORD size) {
  assert(m_pHeader);
  return m_pHeader->dwBufferSize = size;
}

LONG CImageInfo::SetRGBOrder(LONG order) {
  assert(m_pHeader);
  return m_pHeader->lRGBOrder = order;
}

void CImageInfo::SetResolution(LONG x, LONG y) {
  assert(m_pHeader);
  m_pHeader->lXResolution = x;
  // A y of 0 or less keeps the previous vertical resolution, while x is stored whatever its value.
  if (y > 0) m_pHeader->lYResolution = y;
}

// ---- Header fields. ----

BYTE* CImageInfo::Buffer() const { assert(m_pHeader); return m_pHeader->lpBuffer; }
DWORD CImageInfo::BufferSize() const { assert(m_pHeader); return m_pHeader->dwBufferSize; }
LONG CImageInfo::Width() const { assert(m_pHeader); return m_pHeader->lWidth; }
LONG CImageInfo::Height() const { assert(m_pHeader); return m_pHeader->lHeight; }
LONG CImageInfo::XOffset() const { assert(m_pHeader); return m_pHeader->lXOffset; }
LONG CImageInfo::YOffset() const { assert(m_pHeader); return m_pHeader->lYOffset; }
LONG CImageInfo::Sync() const { assert(m_pHeader); return m_pHeader->lSync; }
LONG CImageInfo::Bps() const { assert(m_pHeader); return m_pHeader->lBps; }
LONG CImageInfo::Spp() const { assert(m_pHeader); return m_pHeader->lSpp; }
LONG CImageInfo::RGBOrder() const { assert(m_pHeader); return m_pHeader->lRGBOrder; }
LONG CImageInfo::XResolution() const { assert(m_pHeader); return m_pHeader->lXResolution; }
LONG CImageInfo::YResolution() const { assert(m_pHeader); return m_pHeader->lYResolution; }

LONG CImageInfo::BitsPerPixel() const { return ClampLong(static_cast<int64_t>(Bps()) * Spp()); }

// In plane order the planes' lines of one image line follow each other, Sync bytes apart, so this
// is the distance between image lines.
LONG CImageInfo::BytesPerLine() const {
  return ClampLong(static_cast<int64_t>(Sync()) * Planes());
}

LONG CImageInfo::PackedLineBytes() const {
  // In plane order the result covers one plane's line. Ten 1-bit pixels give (10 + 7) / 8 = 2
  // bytes.
  const int64_t samples = IsPlanar() ? 1 : Spp();
  return ClampLong((static_cast<int64_t>(Width()) * Bps() * samples + 7) / 8);
}

BYTE* CImageInfo::PixelAddress(LONG x, LONG y) const {
  const int64_t samples = IsPlanar() ? 1 : Spp();
  // Below 8 bits this is the byte holding the pixel: x = 10 at 1 bit gives byte 1, and the bit
  // inside it is left to the caller. In plane order the address lies in the first plane. Neither x
  // nor y is checked.
  return Buffer() + static_cast<int64_t>(y) * BytesPerLine() +
         static_cast<int64_t>(x) * samples * Bps() / 8;
}

ImageRect CImageInfo::GetRect() const { return {XOffset(), YOffset(), Width(), Height()}; }

void CImageInfo::CopyHeader(IMAGEINFOHEADER* out) const {
  assert(m_pHeader);
  // The copied header still points at this image's pixels.
  if (out) *out = *m_pHeader;
}

// ---- Polarity. ----

void CImageInfo::Invert() { InvertBytes(Buffer(), BufferSize()); }

bool CImageInfo::SetInverted(bool inverted) {
  // The bits are flipped only when the state changes, so repeated calls do no harm. Padding bits
  // are flipped as well, since Invert covers the whole recorded buffer. The result is the
  // requested state, not the previous one.
  if ((m_bInverted != 0) != inverted) {
    Invert();
    m_bInverted = m_bInverted ? FALSE : TRUE;
  }
  return inverted;
}

bool CImageInfo::SetNormal(bool normal) { return !SetInverted(!normal); }

// ---- Stride changes. ----

void CImageInfo::AlignSync(LONG alignment, LONG xOffset) {
  if (!m_pHeader || Height() <= 0 || alignment <= 0) return;
  const int64_t samples = IsPlanar() ? 1 : Spp();
  const int64_t bits = static_cast<int64_t>(Width()) * Bps() * samples;
  const int64_t unitBits = static_cast<int64_t>(alignment) * 8;
  // Rounds up to whole units: 100 one-bit pixels with an alignment of 4 need 4 units of 32 bits,
  // so 16 bytes.
  const int64_t newSync = (bits + unitBits - 1) / unitBits * unitBits / 8;
  const int64_t oldSync = Sync();
  if (newSync == oldSync || newSync > INT32_MAX) return;
  const int64_t rows = PlaneLines();
  BYTE* const data = Buffer();

  if (newSync < oldSync) {
    // The kept part starts at pixel xOffset, but no later than leaves newSync bytes in the old
    // line: from 100 to 40 bytes an offset of 80 becomes 60.
    const int64_t offset =
        std::clamp<int64_t>(static_cast<int64_t>(xOffset) * samples * Bps() / 8, 0,
                            oldSync - newSync);
    // Lines go from first to last because each target starts at or before its source, so no line
    // still to be read is overwritten. A line may overlap itself, hence memmove.
    for (int64_t r = 0; r < rows; ++r)
      std::memmove(data + r * newSync, data + r * oldSync + offset, static_cast<size_t>(newSync));
  } else {
    // Longer lines don't fit in place, so they go to a new buffer, again with a spare line for
    // each plane. xOffset plays no part here.
    const uint64_t size = static_cast<uint64_t>(rows + Planes()) * static_cast<uint64_t>(newSync);
    if (static_cast<uint64_t>(rows) * static_cast<uint64_t>(newSync) > 0xFFFFFFFFu)
      throw km::classlib::kErrNoMem;
    // Uses the same kind of memory as the present buffer, so the flag passed to AdoptBuffer below
    // fits the new one.
    BYTE* grown = TryAllocate(static_cast<size_t>(size), m_bVirtualMemory);
    if (!grown) throw km::classlib::kErrNoMem;
    for (int64_t r = 0; r < rows; ++r) {
      BYTE* to = grown + r * newSync;
      std::memcpy(to, data + r * oldSync, static_cast<size_t>(oldSync));
      std::memset(to + oldSync, 0, static_cast<size_t>(newSync - oldSync));
    }
    AdoptBuffer(grown, m_bVirtualMemory);
  }
  // Comes last, because the loops above need the old stride.
  SetSync(static_cast<LONG>(newSync));
}

void CImageInfo::PackSync(LONG xOffset) {
  if (!m_pHeader) return;
  const int64_t packed = PackedLineBytes();
  const int64_t oldSync = Sync();
  // Lines are only ever shortened here, in place; AlignSync can also lengthen them.
  if (packed >= oldSync) return;
  const int64_t samples = IsPlanar() ? 1 : Spp();
  // The offset falls on a whole byte: xOffset 10 at 1 bit gives byte 1, so the line then starts at
  // pixel 8. The upper bound keeps the packed bytes inside the old line.
  const int64_t offset = std::clamp<int64_t>(
      static_cast<int64_t>(xOffset) * samples * Bps() / 8, 0, oldSync - packed);
  BYTE* const data = Buffer();
  const int64_t rows = PlaneLines();
  for (int64_t r = 0; r < rows; ++r)
    std::memmove(data + r * packed, data + r * oldSync + offset, static_cast<size_t>(packed));
  SetSync(static_cast<LONG>(packed));
}

// ---- Copies. ----

std::unique_ptr<CImageInfo> CImageInfo::CreateSameFormat() const {
  // Failure shows in two ways: null if the object can't be allocated, a thrown kErrNoMem if its
  // pixels can't.
  std::unique_ptr<CImageInfo> copy(
      new (std::nothrow) CImageInfo(Width(), Sync(), Height(), Bps(), Spp(), RGBOrder()));
  if (!copy) return nullptr;
  // The constructor doesn't take resolution and polarity, so they are set here; the offsets stay
  // 0.
  copy->m_pHeader->lXResolution = XResolution();
  copy->m_pHeader->lYResolution = YResolution();
  copy->m_bInverted = m_bInverted;
  return copy;
}

std::unique_ptr<CImageInfo> CImageInfo::Clone() const {
  // Every byte of the copy's lines is copied: its buffer need not be cleared first.
  std::unique_ptr<CImageInfo> copy(new (std::nothrow) CImageInfo(Width(), Sync(), Height(), Bps(), Spp(),
                                                                 RGBOrder(), kImageForOverwrite));
  if (!copy) return nullptr;
  copy->m_pHeader->lXResolution = XResolution();
  copy->m_pHeader->lYResolution = YResolution();
  copy->m_bInverted = m_bInverted;
  // A source without a buffer gives an image of zeros, and the smaller size keeps the copy inside
  // both buffers.
  const size_t bytes = Buffer() ? std::min(BufferSize(), copy->BufferSize()) : 0;
  if (bytes) std::memcpy(copy->Buffer(), Buffer(), bytes);
  // The overwrite buffer has no defined content, so what the source doesn't cover is cleared: 600
  // source bytes for a copy of 800 leave 200 to zero.
  if (bytes < copy->BufferSize()) std::memset(copy->Buffer() + bytes, 0, copy->BufferSize() - bytes);
  return copy;
}
