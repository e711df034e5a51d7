// Options of the module section read at their first use and kept: the limits of the page-size
// list and of the user presets and the colour-emphasis thresholds once for the whole process
// (every driver reads the same options), the speck-removal mode once per driver instance. A
// value of 0 is not kept: it is read again at the next use.
//
// One object per driver instance (in its private data); the host, scan and filter threads may
// ask at once. Two threads that both find a value of the instance not yet read both read it;
// each keeps what the option says, so the result is the same.
#pragma once

#include <atomic>
#include <cstdint>

namespace km::driver {

class CachedOptionsC {
 public:
  // "CustomPageSizeMaxCount" (100): the most entries the page-size list may hold, standard
  // sizes included. Read once for the process: every driver instance keeps the first answer.
  int32_t CustomPageSizeMaxCount();
  // "UserPreferenceMaxCount" (100): the most user presets that may be stored. Once for the
  // process, as CustomPageSizeMaxCount.
  int32_t UserPreferenceMaxCount();
  // "GomiEraseMode", with the mode the driver has set as default: the speck-removal mode; 1
  // adds the extended option.
  int32_t GomiEraseMode(int32_t lModeSet);
  // "ColorEmphasisSaturationMin" (85) and "ColorEmphasisValueMax" (170): a pixel of the
  // emphasised hue whose saturation is below the first and whose value is above the second is
  // not emphasised. Once for the process, as CustomPageSizeMaxCount.
  int32_t ColorEmphasisSaturationMin();
  int32_t ColorEmphasisValueMax();

 private:
  static int32_t Read(std::atomic<int32_t>& kept, const char* pszKey, int32_t lDefault);

  std::atomic<int32_t> m_lGomiEraseMode{0};
};

}  // namespace km::driver
