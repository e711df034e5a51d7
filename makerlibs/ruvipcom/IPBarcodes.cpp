// Bar-code detection: Code 39 and Code 128 printed across the page, read on rows a fiftieth of an
// inch apart. Each symbol is measured against its own width, so the reading does not depend on
// the resolution or the print's module; a code counts once it is read on two rows.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "IPSteps.h"
#include "platform/symbologies.h"

namespace km::ipcom {

namespace {

namespace sym = km::symbology;
namespace ip = km::ipcomp;

// Turns sampled page rows into runs of dark and light and matches symbol patterns against the run
// widths. FindBarcodes drives it: RowRuns makes a list that starts and ends dark, ReadRow tries
// each dark run as the start of a symbol, and CIPCodeTracks joins equal readings from nearby rows
// into one finding. Codes printed the other way round go through the same decoders on the mirrored
// list from Reversed. The decoders rely on dark runs having even indices, so code that builds or
// changes a run list must keep that.
constexpr double kQuietModules = 5.0;

// The Code 128 values by their widths (six digits 1 to 4 read in base 5), -1 for none.
const std::array<int16_t, 15625>& Code128Values() {
  static const std::array<int16_t, 15625> values = [] {
    std::array<int16_t, 15625> v{};
    v.fill(-1);
    for (size_t i = 0; i < sym::kCode128StartC + 1; ++i) {
      int key = 0;
      for (int k = 0; k < 6; ++k) key = key * 5 + (sym::kCode128[i][k] - '0');
      v[static_cast<size_t>(key)] = static_cast<int16_t>(i);
    }
    return v;
  }();
  return values;
}

// The value of the six elements at w, or -1; module receives the symbol's module width.
int Code128Value(const int32_t* w, double* module) {
  int32_t sum = 0;
  for (int k = 0; k < 6; ++k) sum += w[k];
  if (sum < 11) return -1;
  const double m = sum / 11.0;
  int key = 0, total = 0;
  for (int k = 0; k < 6; ++k) {
    const int e = static_cast<int>(std::lround(w[k] / m));
    if (e < 1 || e > 4) return -1;
    total += e;
    key = key * 5 + e;
  }
  // Rounding each width alone can break the 11-module total: 3 3 3 3 3 7 has m = 2 and rounds to 2
  // 2 2 2 2 4, which makes 14 and is rejected.
  if (total != 11) return -1;
  if (module) *module = m;
  return Code128Values()[static_cast<size_t>(key)];
}

bool IsCode128Stop(const int32_t* w) {
  int32_t sum = 0;
  for (int k = 0; k < 7; ++k) sum += w[k];
  if (sum < 13) return false;
  const double m = sum / 13.0;
  const char* stop = sym::kCode128[sym::kCode128Stop];
  for (int k = 0; k < 7; ++k)
    if (std::lround(w[k] / m) != stop[k] - '0') return false;
  return true;
}

// The text of Code 128 data values after the start value; false for values it cannot hold.
bool Code128Text(int start, const std::vector<int>& data, std::string& text) {
  enum Set { A, B, C } set = start == sym::kCode128StartA ? A : start == sym::kCode128StartB ? B : C;
  bool shift = false;
  for (int v : data) {
    const Set current = shift ? (set == A ? B : A) : set;
    shift = false;
    if (current == C) {
      if (v < 100) {
        text += static_cast<char>('0' + v / 10);
        text += static_cast<char>('0' + v % 10);
      } else if (v == sym::kCode128CodeB) {
        set = B;
      } else if (v == sym::kCode128CodeA) {
        set = A;
      }
      continue;
    }
    if (v < 96) {
      // Set A maps 64 to 95 onto the control characters 0 to 31; otherwise 32 is added, so value
      // 33 becomes 65, the letter A.
      text += static_cast<char>(current == A && v >= 64 ? v - 64 : v + 32);
    } else if (v == sym::kCode128Shift) {
      shift = true;
    } else if (v == sym::kCode128CodeC) {
      set = C;
    } else if (v == sym::kCode128CodeB && current != B) {
      // Within set B this same value is a function code, not a switch, and is passed over.
      set = B;
    } else if (v == sym::kCode128CodeA && current != A) {
      set = A;
    }
  }
  return !text.empty();
}

// A Code 39 character of nine elements, 0 for none; narrow receives the narrow elements' mean.
char Code39Char(const int32_t* w, double* narrow) {
  std::array<int32_t, 9> sorted;
  std::copy(w, w + 9, sorted.begin());
  std::sort(sorted.begin(), sorted.end());
  // Three of the nine elements are wide, so sorted[5] is the widest narrow one and sorted[6] the
  // narrowest wide one. With 2 and 5 the test compares 10 with 6 and passes, and the cut is 3.5.
  if (sorted[0] < 1 || 2 * sorted[6] < 3 * sorted[5]) return 0;  // wide at least 1.5 narrow
  const double cut = (sorted[5] + sorted[6]) / 2.0;
  char pattern[10] = {};
  for (int k = 0; k < 9; ++k) pattern[k] = w[k] > cut ? 'w' : 'n';
  for (const sym::Code39Char& e : sym::kCode39) {
    if (std::strcmp(e.elements, pattern) != 0) continue;
    if (narrow) *narrow = (sorted[0] + sorted[1] + sorted[2] + sorted[3] + sorted[4] + sorted[5]) / 6.0;
    return e.c;
  }
  return 0;
}

struct RowCode {
  int32_t type;
  std::string text;
  int32_t x0, x1;
};

bool TryCode128(const CIPRuns& r, size_t i, RowCode& out) {
  const int32_t* w = r.width.data();
  const size_t n = r.Count();
  if (i + 13 > n) return false;
  double module = 0;
  const int start = Code128Value(w + i, &module);
  if (start < sym::kCode128StartA || start > sym::kCode128StartC) return false;
  if (r.LightBefore(i) < kQuietModules * module) return false;
  std::vector<int> values;
  size_t j = i + 6;
  for (;;) {
    if (j + 7 > n || values.size() > 80) return false;
    // The stop has to be tried first: the value table leaves it out, so Code128Value would fail on
    // it and the whole code would be lost.
    if (IsCode128Stop(w + j)) break;
    const int v = Code128Value(w + j, nullptr);
    if (v < 0 || v >= sym::kCode128StartA) return false;
    values.push_back(v);
    j += 6;
  }
  if (r.LightAfter(j + 6) < kQuietModules * module || values.size() < 2) return false;
  const int check = values.back();
  values.pop_back();
  int sum = start;
  // Data values are weighted 1, 2, 3 and so on: start 104 with 33 and 34 gives 104 + 33 + 68 =
  // 205, and 205 % 103 asks for check value 102.
  for (size_t k = 0; k < values.size(); ++k) sum += values[k] * static_cast<int>(k + 1);
  if (sum % 103 != check) return false;
  std::string text;
  if (!Code128Text(start, values, text)) return false;
  out = {ip::kCodeTypeCode128, text, r.start[i], r.start[j + 6] + w[j + 6]};
  return true;
}

bool TryCode39(const CIPRuns& r, size_t i, RowCode& out) {
  const int32_t* w = r.width.data();
  const size_t n = r.Count();
  double narrow = 0;
  // 29 runs are the least that can hold a code: start, one character and stop of nine each, with
  // two gaps.
  if (i + 29 > n || Code39Char(w + i, &narrow) != '*') return false;
  if (r.LightBefore(i) < kQuietModules * narrow) return false;
  std::string text;
  size_t j = i + 10;
  for (;;) {
    if (j + 9 > n || text.size() > 64) return false;
    if (w[j - 1] > 4 * narrow) return false;  // the gap between characters
    const char c = Code39Char(w + j, nullptr);
    if (!c) return false;
    if (c == '*') break;
    text += c;
    j += 10;
  }
  if (text.empty() || r.LightAfter(j + 8) < kQuietModules * narrow) return false;
  out = {ip::kCodeTypeCode39, text, r.start[i], r.start[j + 8] + w[j + 8]};
  return true;
}

void ReadRow(const CIPRuns& r, int32_t mask, std::vector<RowCode>& out) {
  for (size_t i = 0; i < r.Count(); i += 2) {
    RowCode code;
    if ((mask & ip::kCodeTypeCode128) && TryCode128(r, i, code)) out.push_back(code);
    else if ((mask & ip::kCodeTypeCode39) && TryCode39(r, i, code)) out.push_back(code);
  }
}

CIPRuns Reversed(const CIPRuns& r) {
  CIPRuns out;
  out.rowWidth = r.rowWidth;
  for (size_t k = r.Count(); k-- > 0;) {
    out.width.push_back(r.width[k]);
    // A run's end becomes its start: in a row 100 wide, start 10 and width 3 become start 87.
    out.start.push_back(r.rowWidth - (r.start[k] + r.width[k]));
  }
  return out;
}

}  // namespace

void RowRuns(const uint8_t* dark, int32_t width, CIPRuns& runs) {
  runs.width.clear();
  runs.start.clear();
  runs.rowWidth = width;
  int32_t x = 0;
  while (x < width && !dark[x]) ++x;
  while (x < width) {
    const uint8_t v = dark[x];
    const int32_t s = x;
    while (x < width && dark[x] == v) ++x;
    runs.start.push_back(s);
    runs.width.push_back(x - s);
  }
  // An even count means the last run is light; dropping it also keeps the dark runs at even
  // indices once Reversed turns the list round.
  if (runs.width.size() % 2 == 0 && !runs.width.empty()) {
    runs.width.pop_back();
    runs.start.pop_back();
  }
}

void CIPCodeTracks::Add(bool barcode, int32_t type, const std::string& text, int32_t x0, int32_t x1, int32_t y) {
  const int32_t tolerance = std::max(4, (x1 - x0) / 20);
  for (Track& t : m_tracks) {
    // A distance of up to four steps still joins, so three unreadable rows in between do not split
    // a code.
    const CIPFinding& c = t.code;
    if (c.barcode != barcode || c.type != type || c.text != text || std::abs(c.left - x0) > tolerance ||
        y - t.lastY > 4 * m_step)
      continue;
    // The width must be worked out before left moves, as c refers to the same finding: 100 to 150
    // joined with 98 to 149 gives 52, but would give 51 with left already at 98.
    t.code.width = std::max(c.left + c.width, x1) - std::min(c.left, x0);
    t.code.left = std::min(c.left, x0);
    t.code.height = y + m_step - c.top;
    t.lastY = y;
    ++t.rows;
    return;
  }
  CIPFinding code;
  code.barcode = barcode;
  code.type = type;
  code.text = text;
  code.left = x0;
  code.top = y;
  code.width = x1 - x0;
  code.height = m_step;
  m_tracks.push_back({code, y, 1});
}

void CIPCodeTracks::Report(int32_t minRows, int32_t minHeight, CIPFindings& findings) const {
  for (const Track& t : m_tracks)
    if (t.rows >= minRows && t.code.height >= minHeight) findings.push_back(t.code);
}

void FindBarcodes(const CIPPage& page, int32_t mask, bool bothWays, CIPFindings& findings) {
  if (!(mask & (ip::kCodeTypeCode39 | ip::kCodeTypeCode128))) return;
  // At least 1, or the row loop would never advance on a page below 50 dpi; 300 dpi gives 6.
  const int32_t step = std::max(1, page.Dpi() / 50);
  std::vector<uint8_t> dark(static_cast<size_t>(page.width));
  CIPRuns runs;
  std::vector<RowCode> codes;
  CIPCodeTracks tracks(step);
  for (int32_t y = 0; y < page.length; y += step) {
    RowDark(page, y, 128, dark.data());
    RowRuns(dark.data(), page.width, runs);
    codes.clear();
    ReadRow(runs, mask, codes);
    if (bothWays) {
      std::vector<RowCode> back;
      ReadRow(Reversed(runs), mask, back);
      // Mirrored positions are turned back and the ends change places: on a page 1000 wide, 100 to
      // 300 becomes 700 to 900.
      for (RowCode& c : back) codes.push_back({c.type, c.text, page.width - c.x1, page.width - c.x0});
    }
    for (const RowCode& c : codes) tracks.Add(true, c.type, c.text, c.x0, c.x1, y);
  }
  tracks.Report(2, 0, findings);
}

}  // namespace km::ipcom
