// Settings that name what the driver reports rather than what it does; each declares the codes
// of its value for the host and the TWAIN front end:
//   - RecognizedAngle (0x731): the turn of a page's text as the direction recognition found it,
//     sent with each page: 0 not recognised, 1 none, 2 90 degrees, 3 180, 4 270; default 1.
//   - LastPageSide (0x6FF): the side a page came from, sent at the end of each side: 0 front,
//     1 back.
//   - ScannerConnected (0x1728): 1 while the scanner answers; the host's read is answered before
//     it reaches the setting (the pre-dispatch asks the scanner).
// None is public.
#pragma once

#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"

class RecognizedAngleC : public PelmoTagC<SDKTagLongC, TagMember::RecognizedAngle> {
 public:
  // {0, 1, 2, 3, 4}, default 1.
  void GetChoice(SDKChoiceHolderC& holder) override;
};

class LastPageSideC : public PelmoTagC<SDKTagLongC, TagMember::LastPageSide> {
 public:
  // {0, 1}, default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
};

class ScannerConnectedC : public PelmoTagC<SDKTagLongC, TagMember::ScannerConnected> {
 public:
  // {0, 1}, default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
};

using RecognizedAngleDrvC = PelmoTagDrvC<RecognizedAngleC>;
using LastPageSideDrvC = PelmoTagDrvC<LastPageSideC>;
using ScannerConnectedDrvC = PelmoTagDrvC<ScannerConnectedC>;
