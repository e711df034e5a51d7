// SET WINDOW and the scan-mode pages (GET and DEFINE SCAN MODE).
#include <algorithm>
#include <cstring>

#include "TargetState.h"

namespace km::devsim {

namespace {

// Checks and stores what the host sends about windows and scan-mode pages, and returns those pages
// on request. The handlers test direction and lengths before they touch the data, answer a bad
// request through s.Check, and otherwise change or read the shared State. Window extents are
// judged with the state's unitDivisor, so that has to be set before the windows arrive.
constexpr int64_t kLargestWindowUnits = 2 * 16800;  // 28 inch in 1/1200 inch

bool WindowIsValid(const Window& w, uint32_t divisor) {
  if (w.id > 3) return false;
  auto resolutionOk = [](uint16_t r) { return r >= kMinResolution && r <= kMaxResolution; };
  if (!resolutionOk(w.xResolution) || !resolutionOk(w.yResolution)) return false;
  if (w.width <= 0 || w.length <= 0 || w.x < 0) return false;
  // Rescales to 1/1200 inch so one limit serves every divisor: width 2550 with divisor 300 becomes
  // 10200. The divisor must not be zero here.
  const int64_t widthUnits = static_cast<int64_t>(w.width) * 1200 / divisor;
  const int64_t lengthUnits = static_cast<int64_t>(w.length) * 1200 / divisor;
  const int64_t xUnits = static_cast<int64_t>(w.x) * 1200 / divisor;
  const int64_t yUnits = static_cast<int64_t>(w.y) * 1200 / divisor;
  // Horizontally the right edge counts, position plus width; vertically the length is tested
  // without y, which may be negative.
  if (widthUnits + xUnits > kLargestWindowUnits || lengthUnits > kLargestWindowUnits) return false;
  if (yUnits < -kLargestWindowUnits || yUnits > kLargestWindowUnits) return false;
  // A positive extent can still truncate to nothing: width 1 at 300 dpi with divisor 1200 gives 0
  // pixels.
  if (w.PixelsPerLine(divisor) < 1 || w.Lines(divisor) < 1) return false;
  switch (w.composition) {
    case 0:
    case 1:
      if (w.bitsPerPixel != 1 || w.compression != 0) return false;
      break;
    case 2:
      if (w.bitsPerPixel != 8) return false;
      break;
    case 5:
      if (w.bitsPerPixel != 8 && w.bitsPerPixel != 24) return false;
      break;
    default:
      return false;
  }
  // Compositions 0 and 1 with compression have already been refused, so 0x80 passes for 2 and 5.
  return w.compression == 0 || w.compression == 0x80;
}

}  // namespace

Outcome HandleSetWindow(Km310::State& s, const Command& cmd) {
  const uint32_t length = Be24(cmd.cdb + 6);
  if (length == 0) return {};
  if (cmd.direction != Direction::Out || !cmd.data || cmd.dataLength < length || length < 8) {
    return s.Check(sense::kParameterListLength);
  }
  const uint32_t descriptorLength = Be16(cmd.data + 6);
  // The descriptors follow an 8-byte header, and at least one must fit whole, so the shortest
  // accepted list is 52 bytes.
  if (descriptorLength < 44 || 8 + descriptorLength > length) {
    return s.Check(sense::kInvalidFieldInParameters);
  }
  std::vector<Window> parsed;
  // A tail shorter than one descriptor is ignored: length 100 with 44-byte descriptors reads at 8
  // and 52 and leaves the last 4 bytes.
  for (uint32_t at = 8; at + descriptorLength <= length; at += descriptorLength) {
    auto w = Window::Parse(cmd.data + at, descriptorLength);
    if (!w || !WindowIsValid(*w, s.unitDivisor)) return s.Check(sense::kInvalidFieldInParameters);
    parsed.push_back(*w);
  }
  // Storing waits until the whole list has passed, so a refused list changes no window. The low
  // bit picks the slot: ids 0 and 2 share slot 0, and a later descriptor replaces an earlier one.
  for (const Window& w : parsed) s.windows[w.id & 1u] = w;
  return Outcome{scsi_status::kGood, length};
}

Outcome HandleGetScanMode(Km310::State& s, const Command& cmd) {
  const uint8_t page = cmd.cdb[2] & 0x3F;
  const size_t allocation = cmd.cdb[4];
  switch (page) {
    case 0x30: return s.Reply(cmd, s.addOnPage.data(), s.addOnPage.size(), allocation);
    case 0x32: return s.Reply(cmd, s.scanModePage.data(), s.scanModePage.size(), allocation);
    case 0x34: return s.Reply(cmd, s.imprinterPage.data(), s.imprinterPage.size(), allocation);
    case 0x36: return s.Reply(cmd, s.dropOutPage.data(), s.dropOutPage.size(), allocation);
    default: return s.Check(sense::kInvalidFieldInCdb);
  }
}

Outcome HandleDefineScanMode(Km310::State& s, const Command& cmd) {
  const uint32_t length = cmd.cdb[4];
  if (length == 0) return {};
  if (cmd.direction != Direction::Out || !cmd.data || cmd.dataLength < length || length < 6) {
    return s.Check(sense::kParameterListLength);
  }
  const uint8_t* p = cmd.data;
  const uint8_t page = p[4] & 0x3F;
  auto store = [&](auto& target, uint8_t pageLength) -> Outcome {
    // The block must cover the whole stored page, header included; extra bytes are accepted but
    // not stored. The earlier minimum of 6 makes p[4] and p[5] readable.
    if (length < target.size() || p[5] != pageLength) {
      return s.Check(sense::kInvalidFieldInParameters);
    }
    std::memcpy(target.data(), p, target.size());
    target[4] = page;  // the renewal bit is not part of the stored page
    return Outcome{scsi_status::kGood, length};
  };
  switch (page) {
    case 0x30: return store(s.addOnPage, 14);
    case 0x32: {
      Outcome o = store(s.scanModePage, 14);
      // A renewal during a batch takes the new document limit at once.
      if (o.status == scsi_status::kGood && s.batchActive) s.batchLimit = s.BatchDocuments();
      return o;
    }
    case 0x34: return store(s.imprinterPage, 84);
    case 0x36: return store(s.dropOutPage, 14);
    default: return s.Check(sense::kInvalidFieldInParameters);
  }
}

}  // namespace km::devsim
