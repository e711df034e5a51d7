// The inner state of the simulated scanner and the command handlers that work on it.
// Handlers run with State::mutex held, one command at a time.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devsim/Feeder.h"
#include "devsim/Renderer.h"
#include "devsim/Target.h"

namespace km::devsim {

// One command as the handlers see it.
struct Command {
  const uint8_t* cdb = nullptr;
  size_t cdbLength = 0;
  uint8_t* data = nullptr;
  uint32_t dataLength = 0;
  Direction direction = Direction::None;
  uint32_t initiator = 0;
};

struct Outcome {
  uint8_t status = scsi_status::kGood;
  uint32_t transferred = 0;
};

// The image data of one side waiting to be read: made whole when its first byte is read (a JPEG
// stream, raw lines), or made line by line as it is read.
struct SideStream {
  std::shared_ptr<const Sheet> sheet;
  int side = 0;  // 0 front, 1 back
  bool rendered = false;  // started: its window taken, its size known
  std::vector<uint8_t> bytes;        // the whole data, when made whole
  std::unique_ptr<SideLines> lines;  // else its lines, made in turn
  std::vector<uint8_t> line;         // a line the reads have taken part of
  int32_t heldLine = -1;             // which line `line` holds
  size_t size = 0;                   // bytes the side sends
  size_t offset = 0;                 // bytes read so far
};

struct Km310::State {
  explicit State(SimConfig cfg);

  SimConfig config;
  mutable std::mutex mutex;
  // Thread CPU nanoseconds spent making sheets and rendering sides (OwnCpuSeconds).
  std::atomic<int64_t> ownCpuNanos{0};

  // Hanging commands wait here; Abort() wakes them.
  std::mutex hangMutex;
  std::condition_variable hangWake;
  bool abortRequested = false;

  Feeder feeder;
  // The sheets the feeder made, kept across resets of the scanner (a reset lists the same pages).
  SheetCache sheetCache;
  std::deque<Km310::FedSheet> paperFed;  // the last kPaperLogLimit sheets taken from the feeder
  std::vector<std::string> warnings;
  std::deque<std::vector<uint8_t>> commandLog;
  std::deque<std::vector<uint8_t>> dataOutLog;  // in step with commandLog

  SenseBlock sense{};
  bool senseValid = false;
  AnswerHook answerHook;  // Target.h

  uint32_t notReadyLeft = 0;
  uint32_t notReadyTestsLeft = 0;  // TEST UNIT READY commands still to answer NOT READY
  uint32_t paperSizeReads = 0;  // reads of the paper-size report so far
  bool coverOpen = false;
  bool paperLifted = false;  // the feeder's sheets are out of it for a while
  uint32_t hardwareCode = 0;  // code handed out by RECEIVE DIAGNOSTIC RESULTS
  bool jamDone = false;
  bool doubleFeedDone = false;
  bool hardwareDone = false;
  std::map<uint8_t, uint32_t> opcodeCounts;
  std::optional<uint32_t> reservedBy;

  uint32_t unitDivisor = 1200;
  std::array<std::optional<Window>, 2> windows;

  std::array<uint8_t, 20> addOnPage{};    // 0x30
  std::array<uint8_t, 20> scanModePage{}; // 0x32
  std::array<uint8_t, 20> dropOutPage{};  // 0x36
  std::array<uint8_t, 90> imprinterPage{};// 0x34

  // Paper.
  std::shared_ptr<const Sheet> loaded;  // at the scan position, not scanned yet
  std::shared_ptr<const Sheet> memory;  // the last sheet scanned
  bool memoryMeasured = false;          // `memory` was fed with automatic size on
  std::array<bool, 2> held{};           // sides of `memory` still kept for RESCAN
  std::array<bool, 2> scannedSides{};   // sides the SCAN named
  bool inPath = false;                  // the scanned sheet has not left the paper path
  std::deque<SideStream> queue;
  int currentSide = 0;                  // side of the last stream started
  uint32_t sidesStarted = 0;
  bool batchActive = false;
  uint32_t batchLimit = 0;
  uint32_t batchCount = 0;

  // Operation panel.
  bool startPressed = false;
  bool stopPressed = false;
  bool separationKey = false;
  bool countOnlyKey = false;
  bool manualFeedKey = false;
  bool startLed = false;
  uint32_t panelCounter = 0;
  uint16_t lockedKeys = 0;  // LOCK KEY mask: byte 0 high, byte 1 low

  std::array<uint8_t, 128> service{};
  std::map<uint16_t, std::array<uint8_t, 256>> gamma;  // by transfer identification
  std::array<std::vector<uint16_t>, 4> colourTables;   // [back * 2 + emphasis]

  // Puts everything a reset covers back as the scanner was attached with its config: the
  // feeder, faults, sense, windows, mode pages, tables, panel and paper path. (TargetReset.cpp)
  void Restart();

  // Helpers.
  Outcome Check(SenseCode code, bool ili = false, uint32_t information = 0,
                uint32_t transferred = 0);
  // Copies a reply into the data-in area: at most `allocation` and the area's size.
  Outcome Reply(const Command& cmd, const uint8_t* bytes, size_t size, size_t allocation);
  bool UseResampling() const { return (addOnPage[9] & 0x08) != 0; }
  // Whether the sheet whose data went out has left the paper path once nothing is queued: with
  // re-sampling on, the host reads its sides again (RESCAN) until it discards them, so the sheet
  // stays while a side it scanned is held.
  bool SheetDone() const {
    if (!UseResampling()) return true;
    for (size_t side = 0; side < 2; ++side)
      if (scannedSides[side] && held[side]) return false;
    return true;
  }
  bool BatchBit() const { return (scanModePage[10] & 0x40) != 0; }
  // Automatic size: the scanner measures the sheet as it feeds it and reads it to its trailing
  // edge.
  bool AutoSizeBit() const { return (scanModePage[10] & 0x20) != 0; }
  uint32_t BatchDocuments() const {
    return static_cast<uint32_t>(scanModePage[12]) << 8 | scanModePage[13];
  }
  // Moves the next sheet to the scan position or reports why it cannot.
  std::optional<Outcome> Load();
  // Takes the sheet at the scan position (loading one first) into memory.
  std::optional<Outcome> ScanSheet();
  void QueueSide(int side, bool atFront);
  // Renders a side of the memory sheet with the window ReadWindow gives.
  Rendered RenderFor(const Sheet& sheet, int side);
  // Starts a queued side with the window ReadWindow gives now: its whole data for a JPEG window
  // or raw lines (RenderFor), else its lines, made as the reads take them.
  void StartSide(SideStream& stream);
  // The next `n` bytes of a started side's data (n no more than it has left) into `dst`.
  void ReadSide(SideStream& stream, uint8_t* dst, size_t n);
  UnitPoint Origin(const Side& side) const;
  // The part of the paper path that a side of the memory sheet is read through: the side's
  // window (the default window when none was set). A sheet fed with automatic size is read on to
  // its trailing edge when the window ends before it.
  Window ReadWindow(int side, const Side& paper) const;
  // Whether a side of the sheet reaches past what the scanner measures with automatic size: a
  // sheet longer than its longest window (14 in), or one fed askew whose raster reaches more than
  // kMeasuredPastWindow beyond it.
  bool MeasuredPastLimit(const Sheet& sheet) const;
  // Whether the sheet's paper, as fed, is wider than the paper path (more than
  // kWiderThanPathSlack beyond its widest window): such a sheet does not pass the feeder.
  static bool WiderThanPath(const Sheet& sheet);
  ToneTables Tones(int side) const;
};

// Command handlers, by topic.
Outcome HandleTestUnitReady(Km310::State& s, const Command& cmd);
Outcome HandleRequestSense(Km310::State& s, const Command& cmd);
Outcome HandleInquiry(Km310::State& s, const Command& cmd);
Outcome HandleModeSelect(Km310::State& s, const Command& cmd);
Outcome HandleReserve(Km310::State& s, const Command& cmd);
Outcome HandleRelease(Km310::State& s, const Command& cmd);
Outcome HandleDiagnosticResults(Km310::State& s, const Command& cmd);
Outcome HandleServiceCommand(Km310::State& s, const Command& cmd);

Outcome HandleSetWindow(Km310::State& s, const Command& cmd);
Outcome HandleGetScanMode(Km310::State& s, const Command& cmd);
Outcome HandleDefineScanMode(Km310::State& s, const Command& cmd);

Outcome HandleObjectPosition(Km310::State& s, const Command& cmd);
Outcome HandleScan(Km310::State& s, const Command& cmd);
Outcome HandleRescan(Km310::State& s, const Command& cmd);
Outcome HandleDiscard(Km310::State& s, const Command& cmd);
Outcome HandleCheckScanSize(Km310::State& s, const Command& cmd);
Outcome HandleStopBatch(Km310::State& s, const Command& cmd);
Outcome HandleKeyLock(Km310::State& s, const Command& cmd, bool lock);

Outcome HandleRead(Km310::State& s, const Command& cmd);
Outcome HandleSend(Km310::State& s, const Command& cmd);

// Big-endian helpers.
inline uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
inline uint32_t Be24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}
inline uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline void PutBe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace km::devsim
