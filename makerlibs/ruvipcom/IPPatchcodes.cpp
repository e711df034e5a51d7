// Patch-code detection: four upright bars with equal spaces, read on rows a fiftieth of an inch
// apart at the widths the page's resolution gives them; a patch counts once its bars run an inch.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "IPSteps.h"
#include "platform/symbologies.h"

namespace km::ipcom {

namespace {

namespace sym = km::symbology;

// The patch code of the four bars from run i, or 0.
char PatchAt(const CIPRuns& r, size_t i, double dotsPerUnit) {
  if (i + 7 > r.Count()) return 0;
  const double narrow = sym::kPatchNarrowUnits * dotsPerUnit, wide = sym::kPatchWideUnits * dotsPerUnit;
  const double space = sym::kPatchSpaceUnits * dotsPerUnit;
  if (r.LightBefore(i) < space || r.LightAfter(i + 6) < space) return 0;
  char bars[5] = {};
  for (size_t k = 0; k < 4; ++k) {
    const double w = r.width[i + 2 * k];
    if (std::abs(w - narrow) <= 0.4 * narrow + 1) bars[k] = 'n';
    else if (std::abs(w - wide) <= 0.3 * wide + 1) bars[k] = 'w';
    else return 0;
    if (k < 3 && std::abs(r.width[i + 2 * k + 1] - space) > 0.35 * space + 1) return 0;
  }
  for (const sym::PatchCode& p : sym::kPatchCodes)
    if (std::strcmp(p.bars, bars) == 0) return p.code;
  return 0;
}

// The bit of a patch code in the step's mask (1 2 3 4 6 T: bits 0 to 5).
int32_t PatchBit(char code) {
  for (size_t k = 0; k < sym::kPatchCodes.size(); ++k)
    if (sym::kPatchCodes[k].code == code) return 1 << k;
  return 0;
}

}  // namespace

void FindPatchcodes(const CIPPage& page, int32_t mask, CIPFindings& findings) {
  const int32_t dpi = page.Dpi();
  const int32_t step = std::max(1, dpi / 50);
  const double dotsPerUnit = dpi / 1200.0;
  std::vector<uint8_t> dark(static_cast<size_t>(page.width));
  CIPRuns runs;
  CIPCodeTracks tracks(step);
  for (int32_t y = 0; y < page.length; y += step) {
    RowDark(page, y, 128, dark.data());
    RowRuns(dark.data(), page.width, runs);
    for (size_t i = 0; i < runs.Count(); i += 2) {
      const char code = PatchAt(runs, i, dotsPerUnit);
      if (!code || !(mask & PatchBit(code))) continue;
      tracks.Add(false, 0, std::string(1, code), runs.start[i], runs.start[i + 6] + runs.width[i + 6], y);
    }
  }
  tracks.Report(2, static_cast<int32_t>(sym::kPatchMinLengthUnits * dotsPerUnit) - step, findings);
}

}  // namespace km::ipcom
