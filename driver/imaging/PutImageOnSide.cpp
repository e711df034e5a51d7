// Two images side by side in one: the left one, then the right one, the shorter filled with the
// background colour.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "classlib/ByteUtils.h"
#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"

namespace {

// Joins two images into a new one, line by line, and takes ownership of both inputs. The images
// must agree in sample depth, samples per pixel and sample order; 8-bit lines are joined by bytes
// and 1-bit lines by bits, since the seam may fall inside a byte. The inputs are deleted before
// the result is returned, and also before an error code is thrown.
unsigned SideAddress(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

CImageInfo* SDKDriverC::PutImageOnSide(CImageInfo* pLeft, CImageInfo* pRight, int32_t lFlags, int32_t lColor) {
  LogPrintf("PutImageOnSide background color is %d(%s)", static_cast<int>(lColor), lColor == 0 ? "White" : "not white");
  // With one image missing the other comes back untouched, still owned by the caller; with both
  // missing the result is null.
  if (!pLeft) return pRight;
  if (!pRight) return pLeft;
  DumpFilterImage("DebugObahanLeft", pLeft);
  DumpFilterImage("DebugObahanRight", pRight);
  std::unique_ptr<CImageInfo> left(pLeft);
  std::unique_ptr<CImageInfo> right(pRight);
  int iLine = 0;
  // Frees both images, then throws, so it never returns; the return type only lets callers write
  // it as a return statement.
  auto fail = [&](int32_t lCode, int line) -> CImageInfo* {
    LogPrintf("PutImageOnSide(%d) : delete pLeft 0x%08x", line, SideAddress(left.get()));
    left.reset();
    LogPrintf("PutImageOnSide(%d) : delete pRight 0x%08x", line, SideAddress(right.get()));
    right.reset();
    LogPrintf("PutImageOnSide(%d) : nErr", line);
    throw lCode;
  };
  try {
    const LONG bps = left->Bps();
    const LONG spp = left->Spp();
    const LONG order = left->RGBOrder();
    // Only 8-bit samples and 1-bit images of a single sample are joined.
    if (bps != right->Bps() || spp != right->Spp() || order != right->RGBOrder() || (bps != 1 && bps != 8) ||
        (bps == 1 && spp != 1)) {
      iLine = __LINE__;
      LogPrintf("PutImageOnSide(%d) : ZON_ERR_SOFTWARE", iLine);
      return fail(ZON_ERR_SOFTWARE, iLine);
    }
    if (left->IsInverted() != right->IsInverted()) {
      if (left->BitsPerPixel() != 1) {
        iLine = __LINE__;
        LogPrintf("PutImageOnSide(%d) : ZON_ERR_SOFTWARE", iLine);
        return fail(ZON_ERR_SOFTWARE, iLine);
      }
      // One inverted flag must hold for the whole result, so the left image is brought to the
      // right one's state. Only images of one bit per pixel get here.
      left->SetInverted(!left->IsInverted());
    }
    const LONG lw = left->Width();
    const LONG rw = right->Width();
    const LONG W = lw + rw;
    const LONG factor = (spp == 3 && order == PIXEL_ORDER) ? 3 : 1;
    const int64_t bits = static_cast<int64_t>(bps) * W * factor;
    // Bit 0 of lFlags asks for lines padded to whole bytes, otherwise to 4 bytes: 100 pixels of 1
    // bit take 13 or 16 bytes.
    const LONG stride = static_cast<LONG>((lFlags & 1) ? (bits + 7) / 8 : (bits + 31) / 32 * 4);
    const LONG H = std::max(left->Height(), right->Height());
    const bool inverted = left->IsInverted();
    const LONG xres = left->XResolution();
    const LONG yres = left->YResolution();

    auto result = std::make_unique<CImageInfo>(W, stride, H, bps, spp, order);
    result->SetResolution(xres, yres);
    result->MarkInverted(inverted);
    // The 8-bit loop writes only the pixel bytes of a line, so its padding keeps the 0 set here:
    // 101 bytes in a line of 104 leave 3.
    std::memset(result->Buffer(), 0, result->BufferSize());
    BYTE* out = result->Buffer();
    if (bps == 8) {
      const BYTE fill = lColor == 1 ? 0x00 : 0xFF;
      const bool pixelColour = spp == 3 && order == PIXEL_ORDER;
      const LONG lBytes = pixelColour ? lw * spp : lw;
      const LONG rBytes = pixelColour ? rw * spp : rw;
      const LONG lRows = pixelColour ? left->Height() : left->Height() * spp;
      const LONG rRows = pixelColour ? right->Height() : right->Height() * spp;
      const LONG rows = std::max(lRows, rRows);
      for (LONG r = 0; r < rows; ++r, out += stride) {
        // Each source is stepped by its own Sync, which may differ from the result's stride; only
        // the pixel bytes are taken.
        if (r < lRows)
          std::memcpy(out, left->Buffer() + static_cast<size_t>(r) * left->Sync(), static_cast<size_t>(lBytes));
        else
          std::memset(out, fill, static_cast<size_t>(lBytes));
        if (r < rRows)
          std::memcpy(out + lBytes, right->Buffer() + static_cast<size_t>(r) * right->Sync(), static_cast<size_t>(rBytes));
        else
          std::memset(out + lBytes, fill, static_cast<size_t>(rBytes));
      }
    } else {
      // The fill bit depends on colour and inversion together: colour 0 gives ones in a plain
      // image and zeros in an inverted one, colour 1 the reverse.
      const bool ones = inverted == (lColor == 1);
      const LONG lBytes = (lw + 7) / 8;
      for (LONG r = 0; r < H; ++r, out += stride) {
        // Whole bytes are copied, so bits past lw may come along: for lw 100, 13 bytes carry 4
        // extra bits. The right half must therefore be written afterwards, over them.
        if (r < left->Height())
          std::memcpy(out, left->Buffer() + static_cast<size_t>(r) * left->Sync(), static_cast<size_t>(lBytes));
        else
          std::memset(out, ones ? 0xFF : 0x00, static_cast<size_t>(lBytes));
        if (r < right->Height())
          CopyBits(out, static_cast<DWORD>(lw), right->Buffer() + static_cast<size_t>(r) * right->Sync(),
                   static_cast<DWORD>(rw));
        else if (ones)
          SetBitRun(out, static_cast<DWORD>(lw), static_cast<DWORD>(rw));
        else
          ClearBitRun(out, static_cast<DWORD>(lw), static_cast<DWORD>(rw));
        // Bits past the width stay clear.
        if (static_cast<int64_t>(stride) * 8 > W) ClearBitRun(out, static_cast<DWORD>(W), static_cast<DWORD>(stride * 8 - W));
      }
    }
    LogPrintf("PutImageOnSide(%d) : delete pLeft 0x%08x", __LINE__, SideAddress(left.get()));
    left.reset();
    LogPrintf("PutImageOnSide(%d) : delete pRight 0x%08x", __LINE__, SideAddress(right.get()));
    right.reset();
    return result.release();
  } catch (const std::bad_alloc&) {
    return fail(ZON_ERR_NOMEM, __LINE__);
  } catch (int32_t lCode) {
    // Both pointers are empty when fail has already run inside the try block; its code goes on
    // unchanged rather than being handled twice.
    if (!left && !right) throw;
    return fail(lCode == km::classlib::kErrNoMem ? ZON_ERR_NOMEM : lCode, __LINE__);
  }
}
