// The values the kit's controls share across the process.
#include "kit/controls/SDKControlsShared.h"

#include "kit/controls/SDKCommonControlsC.h"

// Keeps one set of flags and ticks for the whole process, built on the first call, and returns it
// to its idle state on request.
SDKControlsSharedC& SDKControlsShared() {
  static SDKControlsSharedC shared;
  return shared;
}

// Each value is stored separately, so another thread can see a reset that is half done.
void SDKResetControlsShared() {
  SDKControlsSharedC& s = SDKControlsShared();
  for (std::atomic<bool>* flag : {&s.bComboEdited, &s.bComboSizing, &s.bEditChanged, &s.bEditAltDown,
                                  &s.bSliderPageUpTaken, &s.bSliderPageDownTaken, &s.bSliderAltDown,
                                  &s.bCheckListCommitting, &s.bTimerBusy, &s.bTimerSlowMode, &s.bTimerErrorBoxOpen,
                                  &s.bIconTransparent})
    flag->store(false);
  s.dwSliderPageUpTick.store(0);
  s.dwSliderPageDownTick.store(0);
  SDKCommonControlsC::ForgetFileVersions();
}
