// The scanner put back as it was attached. The CPU time it has spent (OwnCpuSeconds) is a
// measurement of the process, not a state of the scanner: it keeps counting.
#include "TargetState.h"

namespace km::devsim {

void Km310::Reset() {
  State fresh(m_state->config);
  State& s = *m_state;
  std::lock_guard lock(s.mutex);
  {
    std::lock_guard hang(s.hangMutex);
    s.abortRequested = false;
  }
  s.feeder = std::move(fresh.feeder);
  s.warnings = std::move(fresh.warnings);
  s.commandLog.clear();
  s.dataOutLog.clear();
  s.sense = fresh.sense;
  s.senseValid = fresh.senseValid;
  s.answerHook = nullptr;
  s.notReadyLeft = fresh.notReadyLeft;
  s.paperSizeReads = fresh.paperSizeReads;
  s.coverOpen = fresh.coverOpen;
  s.paperLifted = fresh.paperLifted;
  s.hardwareCode = fresh.hardwareCode;
  s.jamDone = fresh.jamDone;
  s.doubleFeedDone = fresh.doubleFeedDone;
  s.hardwareDone = fresh.hardwareDone;
  s.opcodeCounts = std::move(fresh.opcodeCounts);
  s.reservedBy = fresh.reservedBy;
  s.unitDivisor = fresh.unitDivisor;
  s.windows = std::move(fresh.windows);
  s.addOnPage = fresh.addOnPage;
  s.scanModePage = fresh.scanModePage;
  s.dropOutPage = fresh.dropOutPage;
  s.imprinterPage = fresh.imprinterPage;
  s.loaded = std::move(fresh.loaded);
  s.memory = std::move(fresh.memory);
  s.held = fresh.held;
  s.scannedSides = fresh.scannedSides;
  s.inPath = fresh.inPath;
  s.queue = std::move(fresh.queue);
  s.currentSide = fresh.currentSide;
  s.sidesStarted = fresh.sidesStarted;
  s.batchActive = fresh.batchActive;
  s.batchLimit = fresh.batchLimit;
  s.batchCount = fresh.batchCount;
  s.startPressed = fresh.startPressed;
  s.stopPressed = fresh.stopPressed;
  s.separationKey = fresh.separationKey;
  s.countOnlyKey = fresh.countOnlyKey;
  s.manualFeedKey = fresh.manualFeedKey;
  s.startLed = fresh.startLed;
  s.panelCounter = fresh.panelCounter;
  s.lockedKeys = fresh.lockedKeys;
  s.service = fresh.service;
  s.gamma = std::move(fresh.gamma);
  s.colourTables = std::move(fresh.colourTables);
}

}  // namespace km::devsim
