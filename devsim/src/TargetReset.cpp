// The scanner put back as it was attached. The CPU time it has spent (OwnCpuSeconds) is a
// measurement of the process, not a state of the scanner: it keeps counting.
#include "TargetState.h"

namespace km::devsim {

namespace {

// The mode pages as attached: the page code and length after a zero header, nothing else set
// but the scan mode's one default.
void PutAttachedPages(Km310::State& s) {
  auto put = [](auto& page, uint8_t code, uint8_t length) {
    page = {};
    page[4] = code;
    page[5] = length;
  };
  put(s.addOnPage, 0x30, 14);
  put(s.scanModePage, 0x32, 14);
  s.scanModePage[7] = 1;
  put(s.dropOutPage, 0x36, 14);
  put(s.imprinterPage, 0x34, 84);
}

// Service data: identifier and two vendor values; counters start at 0.
void PutAttachedService(Km310::State& s) {
  s.service = {};
  PutBe32(s.service.data() + 64, s.config.identifier.value_or(0x4B4D3130u + s.config.scsiId));
  PutBe32(s.service.data() + 68, 12);
  PutBe32(s.service.data() + 72, static_cast<uint32_t>(-7));
}

// The gamma tables the scanner has, each the identity. The set of tables never changes after
// it is made (SEND only writes into one), so a reset writes them in place.
constexpr std::array<uint8_t, 256> kIdentityGamma = [] {
  std::array<uint8_t, 256> table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i);
  return table;
}();

void PutAttachedGamma(Km310::State& s) {
  constexpr uint16_t kIds[] = {0x8200, 0xC200, 0x9000, 0xD000, 0x8800, 0xC800, 0x8400, 0xC400};
  for (uint16_t id : kIds) s.gamma[id] = kIdentityGamma;
}

}  // namespace

void Km310::State::Restart() {
  std::string error;
  feeder = Feeder::FromConfig(config, &error);
  warnings.clear();
  if (!error.empty()) warnings.push_back(error);
  commandLog.clear();
  dataOutLog.clear();
  sense = SenseBlock{};
  senseValid = false;
  answerHook = nullptr;
  notReadyLeft = config.faults.notReadyCount;
  notReadyTestsLeft = config.faults.notReadyTests;
  paperSizeReads = 0;
  coverOpen = config.faults.coverOpen;
  paperLifted = false;
  hardwareCode = 0;
  jamDone = false;
  doubleFeedDone = false;
  hardwareDone = false;
  opcodeCounts.clear();
  reservedBy.reset();
  unitDivisor = 1200;
  windows = {};
  PutAttachedPages(*this);
  loaded.reset();
  memory.reset();
  memoryMeasured = false;
  held = {};
  scannedSides = {};
  inPath = false;
  queue.clear();
  currentSide = 0;
  sidesStarted = 0;
  batchActive = false;
  batchLimit = 0;
  batchCount = 0;
  startPressed = false;
  stopPressed = false;
  separationKey = false;
  countOnlyKey = false;
  manualFeedKey = false;
  startLed = false;
  panelCounter = 0;
  lockedKeys = 0;
  PutAttachedService(*this);
  PutAttachedGamma(*this);
  for (std::vector<uint16_t>& table : colourTables) table.clear();
}

void Km310::Reset() {
  State& s = *m_state;
  std::lock_guard lock(s.mutex);
  {
    std::lock_guard hang(s.hangMutex);
    s.abortRequested = false;
  }
  s.Restart();
}

}  // namespace km::devsim
