// The batch's scan area of one window, saved at batch start: position and size in inches, the
// values the scan-area restore keeps, and the resolutions.
#pragma once

#include "kit/tags/SDKRatC.h"

struct BatchScanArea {
  SDKRatC xPosition{0, 1};
  SDKRatC yPosition{0, 1};
  SDKRatC width{0, 1};
  SDKRatC length{0, 1};
  // Owned by the scan-area restore.
  SDKRatC aRestore[4] = {SDKRatC(0, 1), SDKRatC(0, 1), SDKRatC(0, 1), SDKRatC(0, 1)};
  SDKRatC xResolution{0, 1};
  SDKRatC yResolution{0, 1};
};
