// READ(10) and SEND(10) by data type code: image data, gamma tables and the colour lattice,
// size/margin/deskew reports, the operation panel, paper check, service data, shading data and
// the colour verdict.
#include <algorithm>
#include <cstring>

#include "TargetState.h"
#include "devsim/Shading.h"

namespace km::devsim {

namespace {

// Serves the two data-transfer commands from the shared simulator state. HandleRead and HandleSend
// take the length from CDB bytes 6-8, check the direction, then choose the work by the type code
// in byte 2. Read handlers fill a buffer or take stored bytes and pass them to State::Reply with
// the host's length, while image data streams from the front of the side queue and starts the next
// sheet of a batch when that queue is empty. Sends check everything before they change state, and
// the gamma tables, panel keys and service bytes they store are what later reads return.
constexpr uint8_t kLatticeType = 0x1C;
constexpr uint8_t kDropOutTable = 0x1D;
constexpr uint8_t kEmphasisTable = 0x3C;

Outcome ReadImage(Km310::State& s, const Command& cmd, uint32_t length) {
  const uint32_t want = cmd.data ? std::min(length, cmd.dataLength) : 0;
  if (want == 0) return {};
  if (s.queue.empty()) {
    // In a batch the scanner feeds the next sheet by itself.
    if (!s.batchActive) return s.Check(sense::kCommandSequence);
    // A limit of 0 leaves the batch open-ended. With a limit of 3, another sheet is scanned only
    // while batchCount is 0, 1 or 2.
    if (s.batchLimit != 0 && s.batchCount >= s.batchLimit) return s.Check(sense::kCommandSequence);
    if (auto failed = s.ScanSheet()) return *failed;
    ++s.batchCount;
    for (int side = 0; side < 2; ++side) {
      if (s.scannedSides[static_cast<size_t>(side)]) s.QueueSide(side, false);
    }
    // The scan may have produced no side to queue, and front() below needs at least one entry.
    if (s.queue.empty()) return s.Check(sense::kCommandSequence);
  }
  SideStream& stream = s.queue.front();
  // A side is started only on its first read; later reads carry on from stream.offset. Moving
  // currentSide here makes the size, margin and corner reports follow the side being read.
  if (!stream.rendered) {
    s.StartSide(stream);
    stream.rendered = true;
    s.currentSide = stream.side;
    ++s.sidesStarted;
    const FaultConfig& f = s.config.faults;
    // sidesStarted was just incremented, so the fault counts sides from 1. It can only shorten a
    // side, never lengthen it.
    if (f.shortSide == s.sidesStarted && f.shortSideBytes < stream.size) stream.size = f.shortSideBytes;
  }
  const size_t remaining = stream.size - stream.offset;
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(want, remaining));
  if (n > 0) s.ReadSide(stream, cmd.data, n);
  stream.offset += n;
  // A short read marks the end of a side. With 1000 bytes and reads of 400, the third returns 200
  // and reports 200 missing. With reads of 500, the first two are good and a third returns nothing
  // and reports 500 missing. The stream reference is dead after pop_front, so only locals are used
  // from there.
  if (n < want) {
    s.queue.pop_front();
    if (s.queue.empty() && s.SheetDone()) s.inPath = false;
    return s.Check(sense::kNoSense, true, want - n, n);
  }
  return Outcome{scsi_status::kGood, n};
}

Outcome ReadColourData(Km310::State& s, const Command& cmd, uint32_t length) {
  const uint8_t type = cmd.cdb[4] & 0x3F;
  const uint16_t id = static_cast<uint16_t>(Be16(cmd.cdb + 4));
  // The lattice is tested before the gamma lookup, which uses all of bytes 4-5 as its key rather
  // than the low six bits.
  if (type == kLatticeType && !(cmd.cdb[4] & 0x80)) {
    // The scanner's 9 x 9 x 9 vertex colours: an even lattice over the RGB cube.
    std::vector<uint8_t> d(729 * 4);
    size_t at = 0;
    for (uint32_t i = 0; i < 9; ++i) {
      for (uint32_t j = 0; j < 9; ++j) {
        for (uint32_t k = 0; k < 9; ++k) {
          // Adding 4 rounds to nearest, so steps 0, 1, 4 and 8 give 0, 32, 128 and 255.
          auto level = [](uint32_t n) { return (n * 255 + 4) / 8; };
          // The level of i sits in the low byte, so big-endian order sends 0, k, j, i, with k
          // changing fastest.
          PutBe32(d.data() + at, level(i) | level(j) << 8 | level(k) << 16);
          at += 4;
        }
      }
    }
    return s.Reply(cmd, d.data(), d.size(), length);
  }
  auto it = s.gamma.find(id);
  if (it == s.gamma.end()) return s.Check(sense::kInvalidFieldInCdb);
  return s.Reply(cmd, it->second.data(), it->second.size(), length);
}

// The paper-size report while the scanner still measures: width 0 for the first reads the
// fault names.
void ApplyPaperSizeFault(Km310::State& s, uint8_t* d) {
  // The counter rises on each call. With paperSizeZeroReads at 2, two reads show width 0 and the
  // third shows the real width.
  if (s.paperSizeReads++ < s.config.faults.paperSizeZeroReads) PutBe32(d + 8, 0);
}

Outcome ReadSizeReport(Km310::State& s, const Command& cmd, uint32_t length) {
  const uint32_t id = Be16(cmd.cdb + 4);
  uint8_t d[40] = {};
  size_t size = 16;
  const Side* paper = nullptr;
  if (s.memory) paper = s.currentSide ? &s.memory->back : &s.memory->front;
  switch (id) {
    case 0:  // the paper rectangle as measured
      if (!paper) {
        // Without a sheet the length field is all ones and the rest zero. Leaving here also keeps
        // such a read from using up the paper-size fault.
        PutBe32(d + 12, static_cast<uint32_t>(-1));
        break;
      } else {
        const UnitPoint o = s.Origin(*paper);
        PutBe32(d + 0, static_cast<uint32_t>(o.x));
        PutBe32(d + 4, static_cast<uint32_t>(o.y));
        PutBe32(d + 8, static_cast<uint32_t>(paper->WidthUnits()));
        PutBe32(d + 12, static_cast<uint32_t>(paper->LengthUnits()));
      }
      ApplyPaperSizeFault(s, d);
      break;
    case 101:  // the area the scanner can measure
      PutBe32(d + 8, kMaxWindowWidth * 1200 / kBasicResolution);
      PutBe32(d + 12, kMaxWindowLength * 1200 / kBasicResolution);
      break;
    case 1: {  // margins between the window the side was read through and the paper
      const auto& set = s.windows[static_cast<size_t>(s.currentSide)];
      // Both a sheet and a window for this side are needed; otherwise the margins stay zero and
      // the status is still good.
      const std::optional<Window> w = paper && set ? std::optional(s.ReadWindow(s.currentSide, *paper)) : std::nullopt;
      if (w) {
        const UnitPoint o = s.Origin(*paper);
        const int64_t dv = s.unitDivisor;
        // Window units become 1/1200 inch: x = 600 with a divisor of 300 gives 2400.
        const int64_t left = static_cast<int64_t>(w->x) * 1200 / dv;
        const int64_t top = static_cast<int64_t>(w->y) * 1200 / dv;
        const int64_t right = left + static_cast<int64_t>(w->width) * 1200 / dv;
        const int64_t bottom = top + static_cast<int64_t>(w->length) * 1200 / dv;
        // A margin is positive where the window reaches past the paper and negative, in two's
        // complement, where it cuts into it. Paper at 100 and a window at 40 give 60.
        PutBe32(d + 0, static_cast<uint32_t>(o.x - left));
        PutBe32(d + 4, static_cast<uint32_t>(o.y - top));
        PutBe32(d + 8, static_cast<uint32_t>(right - (o.x + paper->WidthUnits())));
        PutBe32(d + 12, static_cast<uint32_t>(bottom - (o.y + paper->LengthUnits())));
      }
      break;
    }
    case 100: {  // the sheet's four corners and the slant of its top edge
      // From the scanner's origin in 1/1200 inch; with re-sampling on, from the paper's own
      // top-left corner (the margins report says where that lies in the window) in pixels of the
      // side's window.
      size = 40;
      const auto& w = s.windows[static_cast<size_t>(s.currentSide)];
      const bool pixels = s.UseResampling() && w && w->xResolution > 0;
      const UnitPoint o = pixels ? UnitPoint{} : (paper ? s.Origin(*paper) : UnitPoint{});
      auto put = [&](uint8_t* at, int64_t units) {
        PutBe32(at, static_cast<uint32_t>(static_cast<int32_t>(pixels ? units * w->xResolution / 1200 : units)));
      };
      if (paper) {
        for (size_t i = 0; i < 4; ++i) {
          put(d + i * 8, int64_t{o.x} + paper->corners[i].x);
          put(d + i * 8 + 4, int64_t{o.y} + paper->corners[i].y);
        }
        // The slant is the top-right corner minus the top-left one, so an upright sheet has 0 in
        // the last field.
        put(d + 32, int64_t{paper->corners[1].x} - paper->corners[0].x);
        put(d + 36, int64_t{paper->corners[1].y} - paper->corners[0].y);
      }
      break;
    }
    default:
      return s.Check(sense::kInvalidFieldInCdb);
  }
  return s.Reply(cmd, d, size, length);
}

Outcome ReadPanel(Km310::State& s, const Command& cmd, uint32_t length) {
  uint8_t d[8] = {};
  d[0] = static_cast<uint8_t>((s.startPressed ? 0x80 : 0) | (s.stopPressed ? 0x40 : 0));
  d[1] = static_cast<uint8_t>((s.manualFeedKey ? 0x04 : 0) | (s.countOnlyKey ? 0x02 : 0) |
                              (s.separationKey ? 0x01 : 0));
  d[2] = s.startLed ? 0x01 : 0x00;
  PutBe32(d + 4, s.panelCounter);
  // Presses are cleared once copied, so each is reported a single time; the key settings and
  // counter stay.
  s.startPressed = false;
  s.stopPressed = false;
  return s.Reply(cmd, d, sizeof d, length);
}

Outcome ReadShading(Km310::State& s, const Command& cmd, uint32_t length) {
  // Both sensors' levels for the resolution in byte 5, the front's in the even bytes.
  const ShadingReference reference = ShadingReferenceOf(cmd.cdb[2], cmd.cdb[4] & 0x0F);
  const std::vector<uint8_t> d = ShadingReadData(reference, static_cast<int32_t>(cmd.cdb[5]) * 10, length);
  return s.Reply(cmd, d.data(), d.size(), length);
}

Outcome ReadColourVerdict(Km310::State& s, const Command& cmd, uint32_t length) {
  uint8_t d[8] = {};
  if (s.memory) {
    for (int side = 0; side < 2; ++side) {
      const Image& img = side ? s.memory->back.image : s.memory->front.image;
      // The row count goes out in 16 bits, so 70000 rows are reported as 65535.
      const int32_t rows = std::min(img.ColourRows(), 65535);
      d[side * 4] = rows > 0 ? 1 : 0;
      PutBe16(d + side * 4 + 1, static_cast<uint32_t>(rows));
    }
  }
  return s.Reply(cmd, d, sizeof d, length);
}

}  // namespace

Outcome HandleRead(Km310::State& s, const Command& cmd) {
  const uint32_t length = Be24(cmd.cdb + 6);
  if (length > 0 && cmd.direction != Direction::In) return s.Check(sense::kInvalidFieldInCdb);
  switch (cmd.cdb[2]) {
    case 0x00: return ReadImage(s, cmd, length);
    case 0x03: return ReadColourData(s, cmd, length);
    case 0x80: return ReadSizeReport(s, cmd, length);
    case 0x84: return ReadPanel(s, cmd, length);
    case 0x8B: {
      // A loaded sheet counts as paper even while the stack is lifted.
      const uint8_t d = (s.loaded || (!s.feeder.Empty() && !s.paperLifted)) ? 0x01 : 0x00;
      return s.Reply(cmd, &d, 1, length);
    }
    case 0x8C: return s.Reply(cmd, s.service.data(), s.service.size(), length);
    case 0x90:
    case 0x91: return ReadShading(s, cmd, length);
    case 0xA0: return ReadColourVerdict(s, cmd, length);
    default: return s.Check(sense::kInvalidFieldInCdb);
  }
}

Outcome HandleSend(Km310::State& s, const Command& cmd) {
  const uint32_t length = Be24(cmd.cdb + 6);
  if (length == 0) return {};
  if (cmd.direction != Direction::Out || !cmd.data || cmd.dataLength < length) {
    return s.Check(sense::kParameterListLength);
  }
  const uint8_t* p = cmd.data;
  switch (cmd.cdb[2]) {
    case 0x03: {
      const uint8_t type = cmd.cdb[4] & 0x3F;
      if ((cmd.cdb[4] & 0x80) && (type == kDropOutTable || type == kEmphasisTable)) {
        // n 16-bit cell entries, possibly followed by the target colour and hue range.
        if (length % 2 != 0) return s.Check(sense::kParameterListLength);
        const size_t back = (cmd.cdb[4] & 0x40) ? 1 : 0;
        // The slots are 0 and 1 for the front's drop-out and emphasis tables, 2 and 3 for the
        // back's.
        auto& table = s.colourTables[back * 2 + (type == kEmphasisTable ? 1 : 0)];
        table.clear();
        for (uint32_t i = 0; i + 1 < length; i += 2) table.push_back(static_cast<uint16_t>(Be16(p + i)));
        return Outcome{scsi_status::kGood, length};
      }
      auto it = s.gamma.find(static_cast<uint16_t>(Be16(cmd.cdb + 4)));
      // A send can only overwrite a gamma table that already exists; it never adds one.
      if (it == s.gamma.end()) return s.Check(sense::kInvalidFieldInCdb);
      if (length != 256) return s.Check(sense::kParameterListLength);
      std::memcpy(it->second.data(), p, 256);
      return Outcome{scsi_status::kGood, length};
    }
    case 0x84: {
      // The counter occupies bytes 4-7, hence the minimum of 8. Byte 0 is ignored, so a host
      // cannot fake a button press.
      if (length < 8) return s.Check(sense::kParameterListLength);
      s.separationKey = (p[1] & 0x01) != 0;
      s.countOnlyKey = (p[1] & 0x02) != 0;
      s.manualFeedKey = (p[1] & 0x04) != 0;
      s.startLed = (p[2] & 0x01) != 0;
      s.panelCounter = Be32(p + 4);
      return Outcome{scsi_status::kGood, length};
    }
    case 0x8C: {
      if (length < 128) return s.Check(sense::kParameterListLength);
      // The front/back offset (bytes 0-3) and the reserved bytes are not writable.
      std::memcpy(s.service.data() + 4, p + 4, 12);
      std::memcpy(s.service.data() + 64, p + 64, 64);
      return Outcome{scsi_status::kGood, length};
    }
    default:
      return s.Check(sense::kInvalidFieldInCdb);
  }
}

}  // namespace km::devsim
