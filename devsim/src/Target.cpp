// The simulated scanner's command dispatch, its faults and the paper moves shared by the
// command handlers.
#include "devsim/Target.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "TargetState.h"
#include "devsim/PageGenerator.h"
#include "devsim/Shading.h"
#include "platform/sync.h"

namespace km::devsim {

namespace {

// Run() drops the oldest entry of commandLog and dataOutLog together at this size, so a long
// session holds at most the last 4096 commands.
constexpr size_t kCommandLogLimit = 4096;
constexpr size_t kPaperLogLimit = 4096;

// The calling thread's CPU time in nanoseconds.
int64_t ThreadCpuNanos() {
  // Zeroed first, so a clock call that fails leaves 0 and not stray bytes. Two readings can be
  // subtracted only when the same thread took both.
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Commands that a reservation by another initiator does not block.
bool PassesReservation(uint8_t opcode) {
  // INQUIRY, REQUEST SENSE and RELEASE still reach their handlers while another initiator holds
  // the scanner.
  return opcode == 0x12 || opcode == 0x03 || opcode == 0x17;
}

// CDB length by operation code group.
size_t CdbLengthOf(uint8_t opcode) {
  // The top three bits are the group: 0x28 >> 5 is 1, so READ takes 10 bytes, and 0xD5 >> 5 is 6,
  // so it takes 6. Groups 3 and 4 fall to 16, a length Run() does not enforce.
  switch (opcode >> 5) {
    case 0:
    case 6:
      return 6;
    case 1:
    case 2:
    case 7:
      return 10;
    case 5:
      return 12;
    default:
      return 16;
  }
}

}  // namespace

// The config has to be in place before the body runs, because Restart() builds the feeder and the
// fault counters from it.
Km310::State::State(SimConfig cfg) : config(std::move(cfg)) { Restart(); }

// Keeps the sense in the state as well as returning the status: Run() copies it into the result,
// and it stays pending until the next command other than REQUEST SENSE starts.
Outcome Km310::State::Check(SenseCode code, bool ili, uint32_t information,
                            uint32_t transferred) {
  sense = MakeSense(code, ili, information);
  senseValid = true;
  return Outcome{scsi_status::kCheckCondition, transferred};
}

Outcome Km310::State::Reply(const Command& cmd, const uint8_t* bytes, size_t size,
                            size_t allocation) {
  // The smallest of three limits wins: a 96-byte reply with an allocation of 36 and a 64-byte area
  // sends 36.
  size_t n = std::min({size, allocation, static_cast<size_t>(cmd.dataLength)});
  if (cmd.cdb[0] == 0x28) {
    // A READ whose transfer stops early: the bytes it does not send are not touched.
    for (const ShortReadRule& rule : config.faults.shortReads) {
      // Matching rules add up, each taking its bytes off what the one before left: 1000 with a
      // rule of 16 gives 984. A rule larger than the rest gives 0, since the unsigned subtraction
      // would wrap. The status stays good, so only the count shows the short transfer.
      if (rule.dataTypeCode == cmd.cdb[2]) n = n > rule.bytes ? n - rule.bytes : 0;
    }
  }
  if (n > 0 && cmd.data) std::memcpy(cmd.data, bytes, n);
  return Outcome{scsi_status::kGood, cmd.data ? static_cast<uint32_t>(n) : 0u};
}

std::optional<Outcome> Km310::State::Load() {
  // A sheet already at the scan position counts as success, so a position command followed by a
  // scan feeds one sheet, not two. It also means the cover and paper tests below apply only when a
  // new sheet is needed.
  if (loaded) return std::nullopt;
  if (coverOpen) return Check(sense::kCoverOpen);
  if (feeder.Empty() || paperLifted) return Check(sense::kNoPaper);
  const FaultConfig& f = config.faults;
  // The 1-based number of the sheet about to be fed, taken before the feeder moves so that the
  // fault settings below compare with the same number.
  const uint32_t number = feeder.SheetsFed() + 1;
  // Tested before feeder.Next(), so the sheet stays in the feeder and no counter moves.
  // hardwareDone makes the fault fire once, and the next attempt feeds this same sheet.
  if (f.hardwareErrorCode != 0 && !hardwareDone && number == f.hardwareErrorAtSheet) {
    hardwareDone = true;
    hardwareCode = f.hardwareErrorCode;
    return Check(sense::kHardware);
  }
  std::string warning;
  const int64_t started = ThreadCpuNanos();
  std::shared_ptr<const Sheet> sheet = feeder.Next(sheetCache, &warning);
  ownCpuNanos += ThreadCpuNanos() - started;
  if (!warning.empty()) warnings.push_back(warning);
  if (paperFed.size() >= kPaperLogLimit) paperFed.pop_front();
  paperFed.push_back(FedSheet{sheet->number, sheet->frontPaper, sheet->backPaper});
  // The sheet is counted as fed even when it then jams.
  PutBe32(service.data() + 4, Be32(service.data() + 4) + 1);
  PutBe32(service.data() + 8, Be32(service.data() + 8) + 1);
  // The counters are big-endian words inside the service data, started at 0 by Restart(). This
  // third one moves only in duplex.
  if (config.duplex) PutBe32(service.data() + 12, Be32(service.data() + 12) + 1);
  ++panelCounter;
  // A jammed sheet is never put in `loaded`, so it is gone and the next Load() takes the one after
  // it. The jam is tested first: if a double feed is set for the same sheet, the jam is what gets
  // reported.
  if (f.jamAtSheet == number && !jamDone) {
    jamDone = true;
    return Check(sense::kPaperJam);
  }
  // A sheet wider than the paper path stops in the feeder's guides.
  if (WiderThanPath(*sheet)) return Check(sense::kPaperJam);
  if (f.doubleFeedAtSheet == number && !doubleFeedDone) {
    doubleFeedDone = true;
    return Check(sense::kDoubleFeed);
  }
  // Only a sheet that passed every test above gets here, so a set `loaded` means paper ready to
  // scan.
  loaded = std::move(sheet);
  return std::nullopt;
}

std::optional<Outcome> Km310::State::ScanSheet() {
  // On failure the earlier sheet in `memory` and its queued sides are left as they were.
  if (auto failed = Load()) return failed;
  // Only automatic size measures; without it a long sheet is scanned through its window as usual.
  // The refused sheet is dropped, so the next scan feeds a new one.
  if (AutoSizeBit() && MeasuredPastLimit(*loaded)) {
    // Measuring, the scanner feeds until the trailing edge passes; a sheet still under the
    // sensor at the end of what it can measure stops the feed.
    loaded.reset();
    return Check(sense::kPaperJam);
  }
  memory = std::move(loaded);
  loaded.reset();
  // Remembered with the sheet because the mode page can change before its sides are read;
  // ReadWindow() goes by this value and not by the current bit.
  memoryMeasured = AutoSizeBit();
  // Both sides are held whichever ones the SCAN named; SheetDone() combines this with
  // scannedSides.
  held = {true, true};
  inPath = true;
  // Unread sides of the sheet before are thrown away here, so the new sheet's sides must be queued
  // after this call.
  queue.clear();
  return std::nullopt;
}

void Km310::State::QueueSide(int side, bool atFront) {
  // Keeps at most one stream for each side. Queueing a side again starts it afresh from its first
  // byte, even if it was partly read.
  std::erase_if(queue, [&](const SideStream& st) { return st.side == side; });
  SideStream stream;
  // The stream shares ownership, so its sheet stays alive even after `memory` moves on to another.
  stream.sheet = memory;
  stream.side = side;
  if (atFront) {
    queue.push_front(std::move(stream));
  } else {
    queue.push_back(std::move(stream));
  }
}

UnitPoint Km310::State::Origin(const Side& side) const {
  // The widest window converted to 1/1200 inch, the unit of the side's own width.
  constexpr int32_t fullWidth = kMaxWindowWidth * 1200 / kBasicResolution;
  UnitPoint p;
  // Centred paper gets half the spare width on its left: with a path of 14400 units and a side of
  // 10200, x is 2100. A raster wider than the path starts at 0, not at a negative place.
  p.x = config.centred ? std::max(0, (fullWidth - side.WidthUnits()) / 2) : 0;
  p.y = 0;
  return p;
}

bool Km310::State::WiderThanPath(const Sheet& sheet) {
  for (const Side* side : {&sheet.front, &sheet.back}) {
    // A side without an image has no corners to measure. One side that is too wide is enough to
    // stop the sheet.
    if (side->image.Empty()) continue;
    // The paper's leading edge, from its left-top to its right-top corner (a skewed sheet's
    // raster is wider than its paper).
    const double dx = side->corners[1].x - side->corners[0].x;
    // The straight distance between the two corners is the paper's true width at any angle: dx
    // 8000 and dy 6000 give 10000.
    const double dy = side->corners[1].y - side->corners[0].y;
    if (WiderThanPaperPath(std::sqrt(dx * dx + dy * dy))) return true;
  }
  return false;
}

bool Km310::State::MeasuredPastLimit(const Sheet& sheet) const {
  // Two limits in 1/1200 inch: kLongest for the paper itself, and the larger kLimit for the
  // raster, which skew makes longer than the paper.
  constexpr int32_t kLongest = kMaxWindowLength * 1200 / kBasicResolution;
  constexpr int32_t kLimit = (kMaxWindowLength + kMeasuredPastWindow) * 1200 / kBasicResolution;
  // Both arrays run front then back, so one index picks a side and the paper it came from.
  const Paper* papers[] = {&sheet.frontPaper, &sheet.backPaper};
  const Side* sides[] = {&sheet.front, &sheet.back};
  for (size_t i = 0; i < 2; ++i) {
    const Side& side = *sides[i];
    if (side.image.Empty()) continue;
    if (Origin(side).y + side.LengthUnits() > kLimit) return true;
    // The paper itself longer than the longest sheet: its first line past it stops the feed. A
    // generated sheet is as long as its paper as fed (its width when fed a quarter turned), not as
    // the raster that holds it askew.
    const PageRecipe& recipe = papers[i]->source.recipe;
    // A page with no host path is a generated one and has a recipe to measure; a page from a file
    // has only its raster length.
    const bool generated = papers[i]->source.hostPath.empty();
    // An odd number of quarter turns swaps the edges: a recipe 10200 wide and 13200 long, turned
    // once, feeds as 10200 long. Skewed pages are left out of this and use their recipe length.
    const bool across = recipe.kind != PageKind::Skewed && QuarterTurns(recipe) % 2 != 0;
    const int32_t length = !generated ? side.LengthUnits() : across ? recipe.widthUnits : recipe.lengthUnits;
    // Paper exactly as long as the limit still passes.
    if (length > kLongest) return true;
  }
  return false;
}

Window Km310::State::ReadWindow(int side, const Side& paper) const {
  // A copy, so the lengthening below never alters the window the host set.
  Window w = windows[static_cast<size_t>(side)].value_or(Window{});
  if (!memoryMeasured || unitDivisor == 0) return w;
  const int64_t edge = int64_t{Origin(paper).y} + paper.LengthUnits();
  // In the window's unit, rounded up to take the last line whole.
  const int64_t dv = unitDivisor;
  // With 300 units to the inch and an edge at 13201, the exact end is 3300.25 and this gives 3301.
  // Plain division would cut off the last partial line.
  const int64_t end = (edge * dv + 1199) / 1200;
  // The window is only ever made longer. With an end of 3301 and y at 100, a length of 3000
  // becomes 3201, while a length of 4000 stays.
  if (end - w.y > w.length) w.length = static_cast<int32_t>(end - w.y);
  return w;
}

ToneTables Km310::State::Tones(int side) const {
  const auto& w = windows[static_cast<size_t>(side)];
  if (!w) return ToneTables::Identity();
  ToneTables t = ToneTables::ForWindow(*w);
  if (w->grc) {
    // The back side's tables have the same identifications with bit 0x4000 added: 0x8200 for the
    // front grey table, 0xC200 for the back one.
    const uint16_t back = side ? 0x4000 : 0;
    auto apply = [&](std::array<uint8_t, 256>& curve, uint16_t id) {
      auto it = gamma.find(static_cast<uint16_t>(id | back));
      if (it == gamma.end()) return;
      // The downloaded table is applied to the output of the window's curve: if the curve turns
      // 100 into 120 and the table holds 130 at 120, the result is 130. An identity table
      // therefore changes nothing.
      for (auto& v : curve) v = it->second[v];
    };
    apply(t.grey, 0x8200);
    apply(t.red, 0x9000);
    apply(t.green, 0x8800);
    apply(t.blue, 0x8400);
  }
  return t;
}

namespace {

// Adds the calling thread's CPU time from its making to its end to `total`.
struct CpuCount {
  // Must be made and destroyed on the same thread, since the clock it reads belongs to the calling
  // thread.
  explicit CpuCount(std::atomic<int64_t>& into) : total(into), started(ThreadCpuNanos()) {}
  // Adding in the destructor counts the work on every way out of the scope, early returns
  // included.
  ~CpuCount() { total += ThreadCpuNanos() - started; }
  // A copy would add the same stretch of time a second time.
  CpuCount(const CpuCount&) = delete;
  CpuCount& operator=(const CpuCount&) = delete;
  std::atomic<int64_t>& total;
  int64_t started;
};

}  // namespace

Rendered Km310::State::RenderFor(const Sheet& sheet, int side) {
  // Lives until the return, so the raw-line step is counted along with the rendering.
  const CpuCount count(ownCpuNanos);
  const Side& paper = side ? sheet.back : sheet.front;
  const Window w = ReadWindow(side, paper);
  // Byte 7 of the drop-out page: the edge emphasis level.
  Rendered r = RenderSide(paper.image, Origin(paper), w, unitDivisor, config.backing, Tones(side),
                          config.jpegRestartInterval, dropOutPage[7]);
  // Raw lines: multi-bit samples as the sensor reads them, left to the host's shading.
  if (config.rawShading && !w.IsBilevel() && w.compression != 0x80 && r.pixelsPerLine > 0 && r.bytesPerLine > 0) {
    // The quotient is the samples for each pixel: 7650 bytes over 2550 pixels is 3. The condition
    // above keeps the divisor from being zero.
    MakeRawLines(r.bytes.data(), r.pixelsPerLine, r.lines, r.bytesPerLine / r.pixelsPerLine, side, w.xResolution);
  }
  return r;
}

void Km310::State::StartSide(SideStream& stream) {
  const Side& paper = stream.side ? stream.sheet->back : stream.sheet->front;
  const Window w = ReadWindow(stream.side, paper);
  // A JPEG stream's size is unknown until it is encoded, so it is made whole here. This branch
  // must come before the CpuCount below, because RenderFor() does its own counting and the time
  // would be added twice.
  if (!w.IsBilevel() && (w.compression == 0x80 || config.rawShading)) {
    stream.bytes = RenderFor(*stream.sheet, stream.side).bytes;
    stream.size = stream.bytes.size();
    return;
  }
  const CpuCount count(ownCpuNanos);
  stream.lines = std::make_unique<SideLines>(paper.image, Origin(paper), w, unitDivisor, config.backing,
                                             Tones(stream.side), dropOutPage[7]);
  // Lines have a fixed length, so the size is known before a single line is made.
  stream.size = static_cast<size_t>(stream.lines->Lines()) * static_cast<size_t>(stream.lines->BytesPerLine());
}

void Km310::State::ReadSide(SideStream& stream, uint8_t* dst, size_t n) {
  // `offset` is not moved here; the caller must advance it by `n` between reads. In line mode this
  // matters most, as the lines are made in turn and cannot be made again.
  if (!stream.lines) {
    std::memcpy(dst, stream.bytes.data() + stream.offset, n);
    return;
  }
  const CpuCount count(ownCpuNanos);
  SideLines& lines = *stream.lines;
  const size_t lineBytes = static_cast<size_t>(lines.BytesPerLine());
  for (size_t at = stream.offset, end = stream.offset + n; at < end;) {
    const auto y = static_cast<int32_t>(at / lineBytes);
    const size_t within = at % lineBytes;
    const size_t take = std::min(lineBytes - within, end - at);
    if (y != stream.heldLine) {
      // Reads go forward: a line begun and not finished is the held one, any other is the next.
      if (within == 0 && take == lineBytes) {
        lines.Next(dst);  // a whole line straight into its place
      } else {
        stream.line.resize(lineBytes);
        lines.Next(stream.line.data());
        stream.heldLine = y;
      }
    }
    // Skipped after a whole line, which is already in `dst` and was never held.
    if (y == stream.heldLine) std::memcpy(dst, stream.line.data() + within, take);
    dst += take;
    at += take;
  }
}

// ---------------------------------------------------------------------------------------------

Km310::Km310(SimConfig config) : m_state(std::make_unique<State>(std::move(config))) {}
// Defined here because deleting the State needs its full type, which only TargetState.h gives.
Km310::~Km310() = default;

ExecResult Km310::Execute(const uint8_t* cdb, size_t cdbLength, uint8_t* data,
                          uint32_t dataLength, Direction direction,
                          const ExecContext& context) {
  State& s = *m_state;
  // Held for the whole command, a hang included, so other callers that need this lock wait until
  // it ends.
  std::lock_guard lock(s.mutex);
  ExecResult result = Run(cdb, cdbLength, data, dataLength, direction, context);
  if (s.answerHook) {
    // The hook runs with the mutex held, so it must not call back into a method that takes it. It
    // sees the finished result and may change it.
    s.answerHook(cdb, cdbLength, data, dataLength, direction, result);
    // Whatever count the hook left is cut to the data area, and to 0 when there is none.
    if (!data || result.transferred > dataLength) result.transferred = data ? dataLength : 0;
    // Stores the sense of the changed answer, so that a later REQUEST SENSE agrees with what the
    // host was given.
    if (result.status == scsi_status::kCheckCondition) {
      s.sense = result.sense;
      s.senseValid = true;
    }
  }
  return result;
}

void Km310::SetAnswerHook(AnswerHook hook) {
  std::lock_guard lock(m_state->mutex);
  // Restart() removes the hook, so it has to be set again after a Reset().
  m_state->answerHook = std::move(hook);
}

ExecResult Km310::Run(const uint8_t* cdb, size_t cdbLength, uint8_t* data, uint32_t dataLength,
                      Direction direction, const ExecContext& context) {
  State& s = *m_state;
  ExecResult result;
  if (cdb && cdbLength > 0) {
    // Logging comes before any test, so refused commands are logged too.
    if (s.commandLog.size() >= kCommandLogLimit) {
      s.commandLog.pop_front();
      s.dataOutLog.pop_front();
    }
    s.commandLog.emplace_back(cdb, cdb + cdbLength);
    if (direction == Direction::Out && data) {
      s.dataOutLog.emplace_back(data, data + dataLength);
    } else {
      // An empty entry keeps the two logs in step, so the same index finds a command and its data.
      s.dataOutLog.emplace_back();
    }
  }
  {
    std::lock_guard hang(s.hangMutex);
    s.abortRequested = false;  // an abort applies to the command now starting
  }
  Command cmd{cdb, cdbLength, data, dataLength, direction, context.initiator};
  auto finish = [&](Outcome o) {
    result.status = o.status;
    result.transferred = o.transferred;
    if (o.status == scsi_status::kCheckCondition) result.sense = s.sense;
    return result;
  };
  // Must come before the first look at cdb[0].
  if (!cdb || cdbLength == 0) return finish(s.Check(sense::kInvalidOpcode));
  const uint8_t opcode = cdb[0];
  if (opcode != 0x03) {
    // Each new command discards the pending sense, except REQUEST SENSE, which is there to fetch
    // it.
    s.senseValid = false;
  }
  // Lets the handlers read the CDB up to its group's length without testing it. The 16-byte groups
  // are passed over, as no command below belongs to them, and end as an invalid opcode.
  if (cdbLength < CdbLengthOf(opcode) && CdbLengthOf(opcode) <= 12) {
    return finish(s.Check(sense::kInvalidFieldInCdb));
  }
  if (opcode != 0x12 && opcode != 0x03 && s.notReadyLeft > 0) {
    --s.notReadyLeft;
    return finish(s.Check(sense::kBecomingReady));
  }
  // Starts counting down only when the general count above has run out: with 2 there and 1 here,
  // the first three TEST UNIT READY commands answer that the scanner is becoming ready.
  if (opcode == 0x00 && s.notReadyTestsLeft > 0) {
    --s.notReadyTestsLeft;
    return finish(s.Check(sense::kBecomingReady));
  }
  // Returns without finish(), as a conflict carries no sense. Like the not-ready answers above, it
  // is not counted as an occurrence for the fault rules.
  if (s.reservedBy && *s.reservedBy != context.initiator && !PassesReservation(opcode)) {
    result.status = scsi_status::kReservationConflict;
    return result;
  }

  // A command that hangs waits for its time, the transport's time-out or an abort.
  uint32_t occurrence = ++s.opcodeCounts[opcode];
  for (const HangRule& rule : s.config.faults.hangs) {
    if (rule.opcode != opcode || rule.occurrence != occurrence) continue;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto hangEnd = start + std::chrono::milliseconds(rule.milliseconds);
    // A time-out of 0 means no limit. For a hang of 5000 ms, a time-out of 2000 ends the command
    // as timed out after 2000, while one of 10000 lets the hang run out and the command then goes
    // on normally.
    const bool limited = context.timeoutMs > 0 && context.timeoutMs < rule.milliseconds;
    const auto end = limited ? start + std::chrono::milliseconds(context.timeoutMs) : hangEnd;
    // The wait releases this mutex, not State::mutex, which is how Abort() can get in while the
    // command still holds the other.
    std::unique_lock hang(s.hangMutex);
    // A host that stops during a request it lets a stop end (a driver's start) ends the wait as
    // the service's abort does (km::platform::DeviceWaitsEnded, set from a signal handler, which
    // wakes nobody: the wait looks every few milliseconds).
    bool aborted = false;
    while (!(aborted = s.abortRequested || km::platform::DeviceWaitsEnded()) && Clock::now() < end) {
      s.hangWake.wait_until(hang, std::min(end, Clock::now() + std::chrono::milliseconds(20)));
    }
    s.abortRequested = false;
    // Both endings leave the same sense; only the two flags in the result tell an abort from a
    // time-out.
    if (aborted || limited) {
      result.aborted = aborted;
      result.timedOut = !aborted;
      return finish(s.Check(sense::kTimedOut));
    }
  }

  // Faults on demand: a command that ends in the configured sense, or that is aborted.
  for (const SenseRule& rule : s.config.faults.senses) {
    if (rule.opcode != opcode || rule.occurrence != occurrence) continue;
    // The handler is not run, so the command leaves paper, windows and queue untouched.
    return finish(s.Check(SenseCode{rule.key, rule.asc, rule.ascq}, rule.ili, rule.information));
  }
  for (const AbortRule& rule : s.config.faults.aborts) {
    if (rule.opcode != opcode || rule.occurrence != occurrence) continue;
    // Reported as aborted at once, with no waiting.
    result.aborted = true;
    return finish(s.Check(sense::kTimedOut));
  }

  switch (opcode) {
    case 0x00: return finish(HandleTestUnitReady(s, cmd));
    case 0x03: return finish(HandleRequestSense(s, cmd));
    case 0x12: return finish(HandleInquiry(s, cmd));
    case 0x15: return finish(HandleModeSelect(s, cmd));
    case 0x16: return finish(HandleReserve(s, cmd));
    case 0x17: return finish(HandleRelease(s, cmd));
    case 0x1B: return finish(HandleScan(s, cmd));
    case 0x1C: return finish(HandleDiagnosticResults(s, cmd));
    case 0x24: return finish(HandleSetWindow(s, cmd));
    case 0x28: return finish(HandleRead(s, cmd));
    case 0x2A: return finish(HandleSend(s, cmd));
    case 0x31: return finish(HandleObjectPosition(s, cmd));
    case 0xC3: return finish(HandleRescan(s, cmd));
    case 0xC4: return finish(HandleDiscard(s, cmd));
    case 0xC6: return finish(HandleCheckScanSize(s, cmd));
    case 0xD5: return finish(HandleGetScanMode(s, cmd));
    case 0xD6: return finish(HandleDefineScanMode(s, cmd));
    case 0xD8: return finish(HandleStopBatch(s, cmd));
    case 0xE2: return finish(HandleKeyLock(s, cmd, true));
    case 0xE3: return finish(HandleKeyLock(s, cmd, false));
    case 0xFF: return finish(HandleServiceCommand(s, cmd));
    default: return finish(s.Check(sense::kInvalidOpcode));
  }
}

void Km310::Abort() {
  State& s = *m_state;
  {
    // Takes hangMutex alone: the hanging command holds State::mutex, so waiting for that would
    // delay the abort until the hang was over.
    std::lock_guard hang(s.hangMutex);
    s.abortRequested = true;
  }
  s.hangWake.notify_all();
}

SenseBlock Km310::PendingSense() const {
  std::lock_guard lock(m_state->mutex);
  // Looking does not clear the sense, so a REQUEST SENSE afterwards still finds it.
  return m_state->senseValid ? m_state->sense : MakeSense(sense::kNoSense);
}

void Km310::PressKey(PanelKey key) {
  State& s = *m_state;
  std::lock_guard lock(s.mutex);
  switch (key) {
    case PanelKey::Start:
      // A press on a locked key is lost, not kept for when the key is unlocked.
      if (!(s.lockedKeys & 0x8000)) s.startPressed = true;
      break;
    case PanelKey::Stop:
      if (!(s.lockedKeys & 0x4000)) s.stopPressed = true;
      break;
    // The lock mask is not consulted for this key and the two below.
    case PanelKey::Separation: s.separationKey = true; break;
    case PanelKey::CountOnly: s.countOnlyKey = true; break;
    case PanelKey::ManualFeed: s.manualFeedKey = true; break;
  }
}

void Km310::SetNotReadyTests(uint32_t count) {
  std::lock_guard lock(m_state->mutex);
  m_state->notReadyTestsLeft = count;
}

void Km310::SetCoverOpen(bool open) {
  std::lock_guard lock(m_state->mutex);
  m_state->coverOpen = open;
}

void Km310::SetPaperLifted(bool lifted) {
  std::lock_guard lock(m_state->mutex);
  m_state->paperLifted = lifted;
}

void Km310::SetPageDpi(int32_t dpi) {
  std::lock_guard lock(m_state->mutex);
  // The config is changed along with the feeder because Restart() builds a new feeder from it;
  // otherwise a reset would bring back the old resolution.
  m_state->config.dpi = dpi;
  m_state->feeder.SetDpi(dpi);
}

const SimConfig& Km310::Config() const { return m_state->config; }

uint32_t Km310::SheetsFed() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->feeder.SheetsFed();
}

// Needs no lock because the count is atomic, so it answers even while a command hangs.
double Km310::OwnCpuSeconds() const { return static_cast<double>(m_state->ownCpuNanos.load()) * 1e-9; }

size_t Km310::SheetsInFeeder() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->feeder.SheetsLeft();
}

uint32_t Km310::PanelCounter() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->panelCounter;
}

bool Km310::StartLed() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->startLed;
}

std::vector<std::vector<uint8_t>> Km310::CommandLog() const {
  std::lock_guard lock(m_state->mutex);
  // A copy made under the lock, which later commands do not change.
  return {m_state->commandLog.begin(), m_state->commandLog.end()};
}

std::vector<std::vector<uint8_t>> Km310::DataOutLog() const {
  std::lock_guard lock(m_state->mutex);
  return {m_state->dataOutLog.begin(), m_state->dataOutLog.end()};
}

void Km310::ClearCommandLog() {
  std::lock_guard lock(m_state->mutex);
  // Both logs are cleared together, or their indexes would no longer match.
  m_state->commandLog.clear();
  m_state->dataOutLog.clear();
}

std::vector<Km310::FedSheet> Km310::PaperFed() const {
  std::lock_guard lock(m_state->mutex);
  // Restart() does not clear this list, so it can span resets and hold the same sheet number more
  // than once.
  return {m_state->paperFed.begin(), m_state->paperFed.end()};
}

std::vector<std::string> Km310::Warnings() const {
  std::lock_guard lock(m_state->mutex);
  // Covers the time since the last Restart(), which clears the list and puts any feeder set-up
  // error first.
  return m_state->warnings;
}

}  // namespace km::devsim
