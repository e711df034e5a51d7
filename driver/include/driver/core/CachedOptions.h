// Options of the module section read at their first use and kept for the whole process: the
// limits of the page-size list and of the user presets, the speck-removal mode and the
// colour-emphasis thresholds. Every driver instance asks the same settings file, so each gets its
// own answer from the process's one. A list limit of 0 is not kept: it is read again at the next
// use. The speck-removal mode and the thresholds are kept whatever they are, 0 included.
//
// The host, scan and filter threads of any instance may ask at once; the kept values are under a
// lock. They are kept per root folder, as the settings file lies under it: a process that moves
// its root (the test programs do) reads the other root's options once as well.
#pragma once

#include <cstdint>

namespace km::driver {

class CachedOptionsC {
 public:
  // "CustomPageSizeMaxCount" (100): the most entries the page-size list may hold, standard
  // sizes included.
  int32_t CustomPageSizeMaxCount();
  // "UserPreferenceMaxCount" (100): the most user presets that may be stored.
  int32_t UserPreferenceMaxCount();
  // "GomiEraseMode", with the mode the driver has set as default (the model's, the same in every
  // driver): the speck-removal mode; 1 adds the extended option.
  int32_t GomiEraseMode(int32_t lModeSet);
  // "ColorEmphasisSaturationMin" (85) and "ColorEmphasisValueMax" (170): a pixel of the
  // emphasised hue whose saturation is below the first and whose value is above the second is
  // not emphasised. Once for the process.
  int32_t ColorEmphasisSaturationMin();
  int32_t ColorEmphasisValueMax();
};

}  // namespace km::driver
