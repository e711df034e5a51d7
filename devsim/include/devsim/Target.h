// The simulated KM-310 as a SCSI target: a command descriptor block goes in, SCSI status,
// sense data and data bytes come out. It keeps the state a real scanner keeps: the scan
// windows, the scan-mode pages, the feeder and the page memory, the operation panel, the
// service data and counters, gamma and colour tables, and the faults the config asks for.
//
// Commands: TEST UNIT READY 00, REQUEST SENSE 03, INQUIRY 12 (standard data and vital product
// data pages 00 and F0), MODE SELECT 15, RESERVE UNIT 16, RELEASE UNIT 17, SCAN 1B, RECEIVE
// DIAGNOSTIC RESULTS 1C, SET WINDOW 24, READ(10) 28, SEND(10) 2A, OBJECT POSITION 31,
// RESCAN C3, DISCARD C4, CHECK SCAN SIZE C6, GET SCAN MODE D5, DEFINE SCAN MODE D6,
// STOP BATCH D8, LOCK KEY E2, UNLOCK KEY E3, and the vendor service command FF (mode CF).
// READ/SEND data type codes: 00 image (READ), 03 gamma tables and colour lattice / colour
// tables, 80 size, margin and deskew reports (READ), 84 operation panel, 8B paper check (READ),
// 8C service data, 90/91 shading (READ), A0 colour verdict (READ).
//
// Paper flow. OBJECT POSITION 1 moves the next sheet from the feeder to the scan position;
// SCAN scans the sheet at the scan position (or the next one from the feeder) for the windows
// it names and queues their image data: front then back for a duplex scan. READ of image data
// hands out the queued data side by side; the end of a side's data is a short transfer (CHECK
// CONDITION, NO SENSE with ILI and the missing byte count). With the BATCH bit of the
// scan-mode page set, a READ after the last side feeds the next sheet by itself, up to the
// page's document limit (then ILLEGAL REQUEST, command sequence error). The last sheet scanned
// stays in the scanner's memory: RESCAN sends one of its sides again at the side's current
// window (ahead of any data still queued), DISCARD drops a side from memory, and a RESCAN of a
// dropped side in a batch feeds the next sheet. A sheet leaves the paper path when its queued
// data has been read, or with re-sampling on (the add-on page's bit) once the sides its SCAN
// named are discarded as well; until then OBJECT POSITION loads nothing. An empty feeder answers MEDIUM ERROR 3A/00.
// Image data is rendered with the window its side has when its first byte is read: the lines as
// the READs take them (a JPEG stream and raw lines whole at that first READ). READ 0x80 reports in 1/1200 inch: the paper's bounding box (0; before any scan
// width 0 and length -1), the measurable area (101), the margins between the window and the
// paper (1), and the sheet's corners left-top, right-top, left-bottom, right-bottom with the
// slant vector right-top minus left-top (100); with re-sampling on, the corners and the slant
// are counted from the paper's own top-left corner in pixels of the side's window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devsim/Config.h"
#include "devsim/Feeder.h"
#include "devsim/Sense.h"

namespace km::devsim {

enum class Direction : uint8_t { None, In, Out };

namespace scsi_status {
inline constexpr uint8_t kGood = 0x00;
inline constexpr uint8_t kCheckCondition = 0x02;
inline constexpr uint8_t kBusy = 0x08;
inline constexpr uint8_t kReservationConflict = 0x18;
}  // namespace scsi_status

struct ExecContext {
  uint32_t initiator = 0;   // the sender, for RESERVE/RELEASE UNIT
  uint32_t timeoutMs = 0;   // how long a hanging command may take; 0: no limit
};

struct ExecResult {
  uint8_t status = scsi_status::kGood;
  uint32_t transferred = 0;  // data bytes moved in either direction
  bool timedOut = false;     // the command hung past the time-out (sense: ABORTED COMMAND 80/00)
  bool aborted = false;      // Abort() ended the command, or an abort fault did
  SenseBlock sense{};        // the sense of a command that ended in CHECK CONDITION
};

enum class PanelKey : uint8_t { Start, Stop, Separation, CountOnly, ManualFeed };

// The scanner's identity as the standard INQUIRY reports it.
inline constexpr const char* kVendor = "TARVEX";
inline constexpr const char* kProduct = "KM-310";
inline constexpr const char* kRevision = "0.02";

// Resolutions and window limits of the vital product data page F0 (the basic resolution and the
// window width are the configuration's, CapabilityPage).
inline constexpr uint16_t kMinResolution = 50;
inline constexpr uint16_t kMaxResolution = 600;
inline constexpr uint16_t kStandardResolution = 300;
inline constexpr int32_t kMaxWindowLength = 8400;  // 14 inch
// How far past its longest window the scanner measures a sheet fed with automatic size, in basic
// units (40 mm): room for a sheet of the longest size fed askew.
inline constexpr int32_t kMeasuredPastWindow = 944;
// How much wider than the paper path a sheet may be and still pass the feeder, in 1/1200 inch
// (2 mm): room for the rounding of a page file's size at its resolution.
inline constexpr int32_t kWiderThanPathSlack = 94;
// The paper path's width in 1/1200 inch (8.5 inch), whatever window width the scanner reports.
inline constexpr int32_t kPaperPathUnits = kMaxWindowWidth * 1200 / kBasicResolution;
// Whether a sheet of this width (its leading edge, in 1/1200 inch) stops in the feeder's guides.
inline constexpr bool WiderThanPaperPath(double widthUnits) {
  return widthUnits > kPaperPathUnits + kWiderThanPathSlack;
}
inline constexpr uint32_t kMemorySize = 134217728;

class Km310 {
 public:
  explicit Km310(SimConfig config);
  ~Km310();
  Km310(const Km310&) = delete;
  Km310& operator=(const Km310&) = delete;

  // Runs one command. `data` is the data-in area (Direction::In) or the data-out bytes
  // (Direction::Out) of `dataLength` bytes. Safe to call from several threads: commands run
  // one at a time.
  ExecResult Execute(const uint8_t* cdb, size_t cdbLength, uint8_t* data, uint32_t dataLength,
                     Direction direction, const ExecContext& context = {});

  // A hook that sees every answer before it leaves the scanner and may change it: the data-in
  // bytes, the status, the count of bytes moved and the sense (the sense of a CHECK CONDITION
  // is then also what REQUEST SENSE hands out). The count is kept within the data area. It runs
  // with the scanner's commands held, so it must not call the scanner. An empty hook (the
  // default) leaves the answers as they are.
  using AnswerHook = std::function<void(const uint8_t* cdb, size_t cdbLength, uint8_t* data, uint32_t dataLength,
                                        Direction direction, ExecResult& result)>;
  void SetAnswerHook(AnswerHook hook);

  // Ends a command that hangs (from another thread); it reports `aborted`.
  void Abort();

  // Puts the scanner back as it was attached with its config: the paper, the faults still to
  // come, the windows, mode pages and tables, the panel, the reservation and the pending sense;
  // the answer hook is removed and the command log cleared. (TargetReset.cpp)
  void Reset();

  // The sense block of the last command that ended in CHECK CONDITION, until the next command
  // other than REQUEST SENSE (which hands it out and clears it).
  SenseBlock PendingSense() const;

  // Operator actions and inspection.
  void PressKey(PanelKey key);
  void SetCoverOpen(bool open);
  // The scanner becomes ready again (its lamp warms up): the next `count` TEST UNIT READY
  // commands answer NOT READY, as not_ready_tests does from the attach.
  void SetNotReadyTests(uint32_t count);
  // The operator lifts the sheets out of the feeder (true) or puts them back (false): while
  // lifted the paper check reads no document and a load finds no paper.
  void SetPaperLifted(bool lifted);
  // The raster resolution of generated pages and of page files that record none of their own
  // (SimConfig::dpi), for the sheets made from now on; a reset keeps it.
  void SetPageDpi(int32_t dpi);
  const SimConfig& Config() const;
  uint32_t SheetsFed() const;
  size_t SheetsInFeeder() const;
  uint32_t PanelCounter() const;
  bool StartLed() const;
  // Every command block received, oldest first (at most the last 4096).
  std::vector<std::vector<uint8_t>> CommandLog() const;
  // The data-out bytes of the same commands, one entry per command block of CommandLog (empty
  // for a command that sent no data).
  std::vector<std::vector<uint8_t>> DataOutLog() const;
  void ClearCommandLog();
  // Messages about page files that could not be read (fed as blank sides).
  std::vector<std::string> Warnings() const;
  // The CPU time the scanner has spent making its sheets (generating or reading the paper) and
  // rendering their sides, in seconds: the simulator's own share of a scan, for the bench.
  double OwnCpuSeconds() const;
  // The paper of every sheet taken from the feeder so far, oldest first (at most the last
  // 4096), jammed and double-fed sheets included: what each side shows (PageGenerator.h,
  // PaperFace).
  struct FedSheet {
    uint32_t number = 0;  // 1-based, in feeding order
    Paper front;
    Paper back;
  };
  std::vector<FedSheet> PaperFed() const;

  struct State;

 private:
  // One command as the scanner answers it, with its commands held.
  ExecResult Run(const uint8_t* cdb, size_t cdbLength, uint8_t* data, uint32_t dataLength, Direction direction,
                 const ExecContext& context);

  std::unique_ptr<State> m_state;
};

}  // namespace km::devsim
