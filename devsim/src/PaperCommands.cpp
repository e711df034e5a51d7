// Commands that move paper or start and stop scanning: OBJECT POSITION, SCAN, RESCAN, DISCARD,
// CHECK SCAN SIZE, STOP BATCH, and the panel key lock.
#include <algorithm>

#include "TargetState.h"

namespace km::devsim {

// Only the low three bits of CDB byte 1 select the action, so 0x09 is handled as 1, a load.
// Loading with a sheet already present succeeds without feeding another, so a host may repeat it.
Outcome HandleObjectPosition(Km310::State& s, const Command& cmd) {
  switch (cmd.cdb[1] & 0x07) {
    case 0:  // unload: the sheet leaves the paper path
      // Unload also drops image data still queued, but leaves the batch fields, `memory` and
      // `held` as they were.
      s.loaded.reset();
      s.inPath = false;
      s.queue.clear();
      return {};
    case 1:  // load the next sheet unless one is in the paper path
      if (s.loaded || s.inPath) return {};
      if (auto failed = s.Load()) return *failed;
      return {};
    case 2:  // absolute positioning of the sheet in the path
      if (s.loaded || s.inPath) return {};
      return s.Check(sense::kNoPaper);
    default:
      return s.Check(sense::kInvalidFieldInCdb);
  }
}

Outcome HandleScan(Km310::State& s, const Command& cmd) {
  const uint32_t count = cmd.cdb[4];
  if (count == 0 || count > 2) return s.Check(sense::kInvalidFieldInCdb);
  if (cmd.direction != Direction::Out || !cmd.data || cmd.dataLength < count) {
    return s.Check(sense::kParameterListLength);
  }
  std::vector<int> sides;
  // The whole list is checked before ScanSheet, so a bad identifier is rejected before that call.
  // The low bit picks the side: 0 and 2 mean side 0, 1 and 3 mean side 1. A list of 0 and 2
  // therefore queues side 0 once, though both bytes count as transferred.
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t id = cmd.data[i];
    const int side = id & 1;
    if (id > 3 || !s.windows[static_cast<size_t>(side)]) {
      return s.Check(sense::kInvalidFieldInParameters);
    }
    if (std::find(sides.begin(), sides.end(), side) == sides.end()) sides.push_back(side);
  }
  if (auto failed = s.ScanSheet()) {
    failed->transferred = count;
    return *failed;
  }
  // Batch state changes only once the sheet has scanned, so a failed scan leaves the previous
  // batch settings alone. The count starts at 1 because this sheet is the first of the batch.
  s.batchActive = s.BatchBit();
  s.batchLimit = s.BatchDocuments();
  s.batchCount = 1;
  s.scannedSides = {false, false};
  for (int side : sides) {
    s.scannedSides[static_cast<size_t>(side)] = true;
    s.QueueSide(side, false);
  }
  return Outcome{scsi_status::kGood, count};
}

Outcome HandleRescan(Km310::State& s, const Command& cmd) {
  if (cmd.cdb[4] < 1 || cmd.direction != Direction::Out || !cmd.data || cmd.dataLength < 1) {
    return s.Check(sense::kParameterListLength);
  }
  if (cmd.data[0] > 1) return s.Check(sense::kInvalidFieldInParameters);
  const int side = cmd.data[0];
  if (!s.memory || !s.held[static_cast<size_t>(side)]) {
    // The side was given up: in a batch the scanner moves on to the next sheet.
    if (!s.batchActive) return s.Check(sense::kCommandSequence, false, 0, 1);
    // A limit of 0 means no limit. With a limit of 3, the count goes from 1 to 2 to 3 on
    // successive sheets, and the next request ends here with a sequence error.
    if (s.batchLimit != 0 && s.batchCount >= s.batchLimit) {
      return s.Check(sense::kCommandSequence, false, 0, 1);
    }
    if (auto failed = s.ScanSheet()) {
      failed->transferred = 1;
      return *failed;
    }
    ++s.batchCount;
  }
  s.QueueSide(side, true);
  // Marks the path occupied again, since a DISCARD may have cleared it; a load request then feeds
  // nothing.
  s.inPath = true;
  return Outcome{scsi_status::kGood, 1};
}

Outcome HandleDiscard(Km310::State& s, const Command& cmd) {
  if (cmd.cdb[4] < 1 || cmd.direction != Direction::Out || !cmd.data || cmd.dataLength < 1) {
    return s.Check(sense::kParameterListLength);
  }
  if (cmd.data[0] > 1) return s.Check(sense::kInvalidFieldInParameters);
  const int side = cmd.data[0];
  // Clearing `held` is what makes a later RESCAN of this side feed the next sheet in a batch, or
  // fail outside one.
  s.held[static_cast<size_t>(side)] = false;
  std::erase_if(s.queue, [&](const SideStream& st) { return st.side == side; });
  // The path is freed only when no stream of the other side is waiting and SheetDone agrees.
  if (s.queue.empty() && s.SheetDone()) s.inPath = false;
  return Outcome{scsi_status::kGood, 1};
}

Outcome HandleCheckScanSize(Km310::State& s, const Command& cmd) {
  const uint32_t count = cmd.cdb[4];
  if (count == 0 || count > 2) return s.Check(sense::kInvalidFieldInCdb);
  if (cmd.direction != Direction::Out || !cmd.data || cmd.dataLength < count) {
    return s.Check(sense::kParameterListLength);
  }
  const uint8_t id = cmd.data[0];
  if (id > 3) return s.Check(sense::kInvalidFieldInParameters);
  const int side = id & 1;
  // This must precede the lines below, which dereference `memory` and the window.
  if (!s.memory || !s.windows[static_cast<size_t>(side)]) return s.Check(sense::kCommandSequence, false, 0, count);
  const Side& paper = side ? s.memory->back : s.memory->front;
  const std::optional<Window> window = s.ReadWindow(side, paper);
  const UnitPoint origin = s.Origin(paper);
  const int64_t d = s.unitDivisor;
  // Window values are scaled to 1/1200 inch, multiplying before dividing to keep fractions: with a
  // divisor of 1000, 500 becomes 600, while dividing first would give 0.
  const int64_t left = static_cast<int64_t>(window->x) * 1200 / d;
  const int64_t top = static_cast<int64_t>(window->y) * 1200 / d;
  const int64_t right = left + static_cast<int64_t>(window->width) * 1200 / d;
  const int64_t bottom = top + static_cast<int64_t>(window->length) * 1200 / d;
  // The scanned size does not match when the paper reaches past the window by more than
  // 1/25 inch on any edge.
  constexpr int64_t tolerance = 48;
  // Paper smaller than the window passes. With `left` at 0, an origin of -48 still matches and -49
  // does not.
  const bool mismatch = origin.x < left - tolerance || origin.y < top - tolerance ||
                        origin.x + paper.WidthUnits() > right + tolerance ||
                        origin.y + paper.LengthUnits() > bottom + tolerance;
  if (mismatch) return s.Check(sense::kNoSense, true, 0, count);
  return Outcome{scsi_status::kGood, count};
}

// Queued and held data stay available; the effect shows in HandleRescan, which no longer feeds a
// sheet for a side that was given up.
Outcome HandleStopBatch(Km310::State& s, const Command&) {
  s.batchActive = false;
  return {};
}

Outcome HandleKeyLock(Km310::State& s, const Command& cmd, bool lock) {
  const uint32_t length = Be24(cmd.cdb + 6);
  if (length < 2 || cmd.direction != Direction::Out || !cmd.data || cmd.dataLength < 2) {
    return s.Check(sense::kParameterListLength);
  }
  // The first byte is the high half: 0x01, 0x80 gives 0x0180. Locks accumulate and unlocking
  // clears only the named bits, so 0x0003 unlocked with 0x0001 leaves 0x0002.
  const uint16_t mask = static_cast<uint16_t>(cmd.data[0] << 8 | cmd.data[1]);
  if (lock) {
    s.lockedKeys = static_cast<uint16_t>(s.lockedKeys | mask);
  } else {
    s.lockedKeys = static_cast<uint16_t>(s.lockedKeys & ~mask);
  }
  return Outcome{scsi_status::kGood, 2};
}

}  // namespace km::devsim
