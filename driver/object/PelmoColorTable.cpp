// The KM-310's colour tables: the scanner's 9 x 9 x 9 vertex-colour lattice, read once per driver
// object, and the drop-out or emphasis table of a side: the lattice cells whose average hue lies
// within half the hue range of the target colour.
#include <memory>
#include <new>
#include <vector>

#include "classlib/DriverLog.h"
#include "driver/commands/ModelBlocks.h"
#include "driver/core/ColorConversion.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"

namespace {

// Selects the lattice cells that match a target colour and sends them to the scanner as one side's
// table. SendColorTable converts the target to HSV and has ReadVertexColors fill m_VertexColor,
// which must happen before a cell is tested. IsCellInColorRange then averages a cell's corners and
// leaves the hue decision to IsColorInRange. Matches go out through SendColorTableData; without a
// match, SendEmptyColorTable sends one placeholder entry along the same path.
constexpr uint8_t kReadCommand = 0x28;
constexpr uint8_t kSendCommand = 0x2A;
constexpr uint8_t kLatticeColorType = 0x1C;
constexpr uint8_t kDropOutColorType = 0x1D;
constexpr uint8_t kEmphasisColorType = 0x3C;
constexpr uint32_t kLatticeBytes = 9 * 9 * 9 * 4;
// Cell entries reach 0x777 at most, so this value cannot be mistaken for a cell.
constexpr uint16_t kEmptyTableEntry = 0x0FFF;
// Nine vertices per axis enclose eight cells, so a cell's far corner, index plus one, stays within
// the lattice.
constexpr int32_t kCells = 8;

[[noreturn]] void ThrowColorTable(int iLine, int32_t iCode) {
  LogPrintf("PelmoNative(%d) : throw %d", iLine, static_cast<int>(iCode));
  throw iCode;
}

void PutBigEndian32(BYTE* p, uint32_t v) {
  p[0] = static_cast<BYTE>(v >> 24);
  p[1] = static_cast<BYTE>(v >> 16);
  p[2] = static_cast<BYTE>(v >> 8);
  p[3] = static_cast<BYTE>(v);
}

}  // namespace

void PelmoDriverC::SendColorTable(int32_t lWindow, bool bDropOut, bool bColorEmphasis, uint32_t dwRgb,
                                  uint32_t dwRange) {
  if (bDropOut == bColorEmphasis) {
    LogPrintf("Diagnostic: (bDropOut && !bColorEmphasis) || (!bDropOut && bColorEmphasis)");
  }
  // The sign of the window number picks the side: positive is the front.
  const bool bFront = lWindow > 0;
  uint32_t hsv[3] = {};
  {
    WindowGuard guard(*this, lWindow);
    ColorRGBtoHSV(&dwRgb, hsv);
  }
  ReadVertexColors();
  std::vector<uint16_t> entries;
  entries.reserve(kCells * kCells * kCells);
  for (int32_t i = 0; i < kCells; ++i) {
    for (int32_t j = 0; j < kCells; ++j) {
      for (int32_t k = 0; k < kCells; ++k) {
        if (IsCellInColorRange(i, j, k, hsv[0], hsv[1], hsv[2], dwRange, bColorEmphasis)) {
          // Each index takes four bits: cell (2, 5, 7) becomes 0x257.
          entries.push_back(static_cast<uint16_t>(i << 8 | j << 4 | k));
        }
      }
    }
  }
  if (entries.empty()) {
    SendEmptyColorTable(bFront, bDropOut);
  } else {
    SendColorTableData(bFront, bDropOut, entries.data(), static_cast<int32_t>(entries.size()), dwRgb, dwRange);
  }
}

void PelmoDriverC::ReadVertexColors() {
  // The flag is set only after the whole lattice is stored, so a read that throws is tried again
  // on the next call. NewDriver clears it.
  if (m_bVertexColorReceived) return;
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kLatticeBytes]);
  if (!buffer) ThrowColorTable(__LINE__, ZON_ERR_NOMEM);
  model::ColorDataCDB cdb(kReadCommand);
  cdb.ColorType.Set(kLatticeColorType);
  cdb.TransferLength.Set(kLatticeBytes);
  ReadDataBuffer(&cdb, buffer.get(), kLatticeBytes);
  const bool bSimulated = IsSimulated();
  const BYTE* p = buffer.get();
  for (uint32_t i = 0; i < kVertexCount; ++i) {
    for (uint32_t j = 0; j < kVertexCount; ++j) {
      for (uint32_t k = 0; k < kVertexCount; ++k, p += 4) {
        // Both forms keep red in the low byte, as the cell test expects: from the scanner that is
        // the fourth byte of each vertex, in simulation it is 31 * i, at most 248.
        m_VertexColor[i][j][k] = bSimulated ? (31 * i) | (31 * j) << 8 | (31 * k) << 16
                                            : (static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                               static_cast<uint32_t>(p[2]) << 8 | p[3]);
      }
    }
  }
  if (GetWriteLogMode() != 0) {
    for (uint32_t i = 0; i < kVertexCount; ++i)
      for (uint32_t j = 0; j < kVertexCount; ++j)
        for (uint32_t k = 0; k < kVertexCount; ++k)
          LogPrintf("(%d,%d,%d)=(%08x)", static_cast<int>(i), static_cast<int>(j), static_cast<int>(k),
                    static_cast<unsigned>(m_VertexColor[i][j][k]));
  }
  m_bVertexColorReceived = 1;
}

bool PelmoDriverC::IsCellInColorRange(int32_t i, int32_t j, int32_t k, uint32_t dwHue, uint32_t dwSaturation,
                                      uint32_t dwValue, uint32_t dwRange, bool bColorEmphasis) {
  uint32_t sum[3] = {};
  for (int32_t di = 0; di < 2; ++di) {
    for (int32_t dj = 0; dj < 2; ++dj) {
      for (int32_t dk = 0; dk < 2; ++dk) {
        const uint32_t vertex = m_VertexColor[i + di][j + dj][k + dk];
        // Sums the low three bytes separately over the eight corners; the top byte of a vertex is
        // ignored.
        for (int c = 0; c < 3; ++c) sum[c] += (vertex >> (8 * c)) & 0xFF;
      }
    }
  }
  const uint32_t r = sum[0] / 8, g = sum[1] / 8, b = sum[2] / 8;
  // A cell whose components agree in their top three bits has no hue to speak of.
  if ((r & 0xE0) == (g & 0xE0) && (g & 0xE0) == (b & 0xE0)) return false;
  return IsColorInRange(r | g << 8 | b << 16, dwHue, dwSaturation, dwValue, dwRange, bColorEmphasis);
}

bool PelmoDriverC::IsColorInRange(uint32_t dwColor, uint32_t dwHue, uint32_t, uint32_t, uint32_t dwRange,
                                  bool bColorEmphasis) {
  uint32_t hsv[3] = {};
  ColorRGBtoHSV(&dwColor, hsv);
  // Hue is a circle, so the shorter way round counts: 350 against 10 differs by 340, which becomes
  // 20. A range of 40 just admits that; a range of 38 does not.
  int64_t distance = static_cast<int64_t>(hsv[0]) - dwHue;
  if (distance < 0) distance = -distance;
  if (distance > 180) distance = 360 - distance;
  if (distance > dwRange / 2) return false;
  // Drop-out is decided by hue alone. Emphasis rejects a cell only when its saturation is under
  // the minimum and its value is also over the maximum.
  if (!bColorEmphasis) return true;
  // Emphasis leaves out pale, light cells.
  return !(static_cast<int64_t>(hsv[1]) < pM->m_CachedOptions.ColorEmphasisSaturationMin() &&
           static_cast<int64_t>(hsv[2]) > pM->m_CachedOptions.ColorEmphasisValueMax());
}

void PelmoDriverC::SendColorTableData(bool bFront, bool bDropOut, const uint16_t* pEntries, int32_t lCount,
                                      uint32_t dwRgb, uint32_t dwRange) {
  model::ColorDataCDB cdb(kSendCommand);
  cdb.Download.Set(1);
  cdb.Back.Set(bFront ? 0 : 1);
  cdb.ColorType.Set(bDropOut ? kDropOutColorType : kEmphasisColorType);
  // A virtual scanner also gets the target colour and range, eight bytes behind the entries: three
  // entries make 14 bytes instead of 6.
  const uint32_t trailer = UsedVirtualScanner() ? 8 : 0;
  // A null pointer or a count below one sends no entries.
  const uint32_t count = lCount > 0 && pEntries ? static_cast<uint32_t>(lCount) : 0;
  const uint32_t length = 2 * count + trailer;
  cdb.TransferLength.Set(length);
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[length > 0 ? length : 1]);
  if (!buffer) ThrowColorTable(__LINE__, ZON_ERR_NOMEM);
  for (uint32_t n = 0; n < count; ++n) {
    // Entries travel high byte first: 0x257 is sent as 02 57.
    buffer[2 * n] = static_cast<BYTE>(pEntries[n] >> 8);
    buffer[2 * n + 1] = static_cast<BYTE>(pEntries[n]);
  }
  if (trailer) {
    PutBigEndian32(buffer.get() + 2 * count, dwRgb);
    PutBigEndian32(buffer.get() + 2 * count + 4, dwRange);
  }
  WriteDataBuffer(&cdb, buffer.get(), length);
}

void PelmoDriverC::SendEmptyColorTable(bool bFront, bool bDropOut) {
  const uint16_t entry = kEmptyTableEntry;
  // The local entry may be passed by address because its bytes are copied into the send buffer
  // during the call.
  SendColorTableData(bFront, bDropOut, &entry, 1, 0, 0);
}
