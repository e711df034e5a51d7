// Generated print: a 5 x 9 font, words of English letter frequencies, sentences, lines and
// paragraphs, put on the raster's grid from a layout in 1/1200 inch.
#include "devsim/PrintedText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace km::devsim {

namespace {

// Fills a page raster with made-up print that depends on the page number and the sheet's size.
// PrintText walks the baselines down the page and takes words from Prose, which draws lengths,
// letters and punctuation from one PrintRandom; Printer then looks up each character's cells in
// kGlyphs and paints them as pixel rectangles. Layout stays in 1/1200 inch until Printer::Px, so
// line breaks do not depend on the raster's dpi. All draws share one generator state, so adding,
// dropping or reordering a draw changes the text after it.
constexpr int kGlyphColumns = 5;
constexpr int kGlyphRows = 9;
// Rows 0 to 6 stand on the baseline, 7 cells high; rows 7 and 8 hang below it for the tails of g,
// j, p, q, y and the comma.
constexpr int kBodyBottomRow = 6;  // the baseline is the bottom edge of this row

// One glyph: its character and its rows, top to bottom, '#' inked.
struct GlyphPicture {
  char c;
  const char* rows[kGlyphRows];
};

// clang-format off
constexpr GlyphPicture kGlyphPictures[] = {
    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####", ".....", "....."}},
    {'b', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "####.", ".....", "....."}},
    {'c', {".....", ".....", ".####", "#....", "#....", "#....", ".####", ".....", "....."}},
    {'d', {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####", ".....", "....."}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".####", ".....", "....."}},
    {'f', {"..##.", ".#...", "####.", ".#...", ".#...", ".#...", ".#...", ".....", "....."}},
    {'g', {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", ".###."}},
    {'h', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#", ".....", "....."}},
    {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###.", ".....", "....."}},
    {'j', {"...#.", ".....", "..##.", "...#.", "...#.", "...#.", "...#.", "...#.", ".##.."}},
    {'k', {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#.", ".....", "....."}},
    {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###.", ".....", "....."}},
    {'m', {".....", ".....", "####.", "#.#.#", "#.#.#", "#.#.#", "#.#.#", ".....", "....."}},
    {'n', {".....", ".....", "####.", "#...#", "#...#", "#...#", "#...#", ".....", "....."}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###.", ".....", "....."}},
    {'p', {".....", ".....", "####.", "#...#", "#...#", "#...#", "####.", "#....", "#...."}},
    {'q', {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", "....#"}},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#....", ".....", "....."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####.", ".....", "....."}},
    {'t', {".#...", ".#...", "####.", ".#...", ".#...", ".#..#", "..##.", ".....", "....."}},
    {'u', {".....", ".....", "#...#", "#...#", "#...#", "#...#", ".####", ".....", "....."}},
    {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#..", ".....", "....."}},
    {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#.", ".....", "....."}},
    {'x', {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", ".....", "....."}},
    {'y', {".....", ".....", "#...#", "#...#", "#...#", "#...#", ".####", "....#", ".###."}},
    {'z', {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####", ".....", "....."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", ".....", "....."}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####.", ".....", "....."}},
    {'C', {".####", "#....", "#....", "#....", "#....", "#....", ".####", ".....", "....."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####.", ".....", "....."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####", ".....", "....."}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#....", ".....", "....."}},
    {'G', {".####", "#....", "#....", "#..##", "#...#", "#...#", ".####", ".....", "....."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", ".....", "....."}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###.", ".....", "....."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##..", ".....", "....."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#", ".....", "....."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####", ".....", "....."}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#", ".....", "....."}},
    {'N', {"#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#", ".....", "....."}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###.", ".....", "....."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#....", ".....", "....."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#", ".....", "....."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#", ".....", "....."}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####.", ".....", "....."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", ".....", "....."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###.", ".....", "....."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#..", ".....", "....."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#", ".....", "....."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#", ".....", "....."}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#..", ".....", "....."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####", ".....", "....."}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###.", ".....", "....."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###.", ".....", "....."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####", ".....", "....."}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####.", ".....", "....."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#.", ".....", "....."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###.", ".....", "....."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###.", ".....", "....."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#...", ".....", "....."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###.", ".....", "....."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###.", ".....", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".....", ".##..", ".....", "....."}},
    {',', {".....", ".....", ".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
};
// clang-format on

// A glyph as bit rows (bit 4 the leftmost column), indexed by character.
struct GlyphTable {
  // Zero-initialised, so a character without a picture, such as a space, has nine empty rows and
  // draws nothing.
  std::array<std::array<uint8_t, kGlyphRows>, 128> rows{};

  constexpr GlyphTable() {
    for (const GlyphPicture& g : kGlyphPictures) {
      for (int r = 0; r < kGlyphRows; ++r) {
        uint8_t bits = 0;
        // Column 0 goes to bit 4 and column 4 to bit 0: ".###." becomes 01110, or 14.
        // Printer::Glyph tests the bits in the same order.
        for (int c = 0; c < kGlyphColumns; ++c)
          if (g.rows[r][c] == '#') bits = static_cast<uint8_t>(bits | (1u << (kGlyphColumns - 1 - c)));
        rows[static_cast<size_t>(g.c)][static_cast<size_t>(r)] = bits;
      }
    }
  }
};
constexpr GlyphTable kGlyphs;

// Letters in the frequencies of English prose, per 1000 letters.
struct LetterShare {
  char c;
  uint16_t share;
};
constexpr LetterShare kLetterShares[] = {
    {'e', 127}, {'t', 91}, {'a', 82}, {'o', 75}, {'i', 70}, {'n', 67}, {'s', 63}, {'h', 61}, {'r', 60},
    {'d', 43},  {'l', 40}, {'c', 28}, {'u', 28}, {'m', 24}, {'w', 24}, {'f', 22}, {'g', 20}, {'y', 20},
    {'p', 19},  {'b', 15}, {'v', 10}, {'k', 8},  {'j', 2},  {'x', 2},  {'q', 1},  {'z', 1}};
// The shares add up to 1003, not 1000. NextLetter must draw from this exact sum: a larger range
// would give the surplus to its fallback 'e', a smaller one would starve the letters at the end.
constexpr uint32_t kLetterShareTotal = [] {
  uint32_t total = 0;
  for (const LetterShare& s : kLetterShares) total += s.share;
  return total;
}();

// A small deterministic generator for the words.
class PrintRandom {
 public:
  explicit PrintRandom(uint32_t seed) : m_state(seed * 2654435761u + 12345u) {}
  // Steps the state modulo 2^32 and returns 0 to range - 1; range must not be 0. The low 8 bits
  // are dropped because in a generator of this kind they repeat in short cycles.
  uint32_t Next(uint32_t range) {
    m_state = m_state * 1664525u + 1013904223u;
    return (m_state >> 8) % range;
  }

 private:
  uint32_t m_state;
};

// Takes each share off the pick until the pick falls inside one. A pick of 130 passes 'e' (130 -
// 127 = 3) and lands in 't', as 3 < 91.
char NextLetter(PrintRandom& rnd) {
  uint32_t pick = rnd.Next(kLetterShareTotal);
  for (const LetterShare& s : kLetterShares) {
    if (pick < s.share) return s.c;
    pick -= s.share;
  }
  // Not reached while the pick is below the sum of the shares.
  return 'e';
}

// Sentences of words: a capital after each full stop, now and then a comma.
class Prose {
 public:
  explicit Prose(uint32_t seed) : m_rnd(seed) {}

  std::string NextWord() {
    // Two draws give 1 to 8 letters and favour the middle: 4 or 5 letters come from 8 of the 20
    // combinations, 8 letters from just one.
    const uint32_t letters = 1 + m_rnd.Next(4) + m_rnd.Next(5);
    std::string word;
    for (uint32_t i = 0; i < letters; ++i) word += NextLetter(m_rnd);
    // There is at least one letter, so word[0] exists. This must come before the full stop below,
    // which sets the flag for the next word.
    if (m_bCapital) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    m_bCapital = false;
    // A new sentence draws 4 to 15 words, this one included: a draw of 4 drops to 3 at once and
    // the full stop lands on the fourth word.
    if (m_wordsLeft == 0) m_wordsLeft = 4 + m_rnd.Next(12);
    if (--m_wordsLeft == 0) {
      word += '.';
      m_bCapital = true;
    } else if (m_rnd.Next(10) == 0) {
      word += ',';
    }
    return word;
  }

  // Gives 3 to 8 capitals. The sentence state stays untouched, so the body text after the heading
  // still opens with a capital.
  std::string HeadingWord() {
    const uint32_t letters = 3 + m_rnd.Next(6);
    std::string word;
    for (uint32_t i = 0; i < letters; ++i) word += static_cast<char>(NextLetter(m_rnd) - 'a' + 'A');
    return word;
  }

  uint32_t Next(uint32_t range) { return m_rnd.Next(range); }

 private:
  PrintRandom m_rnd;
  bool m_bCapital = true;
  uint32_t m_wordsLeft = 0;
};

// Puts print on a raster: positions in 1/1200 inch, each cell of a glyph filled over the pixels
// it covers.
class Printer {
 public:
  Printer(Image& page, Ink ink) : m_page(page), m_ink(ink) {
    // The weights sum to 1000, so white stays 255 and the result fits a byte; pure red gives 255 *
    // 299 / 1000 = 76.
    m_grey = static_cast<uint8_t>((ink.r * 299 + ink.g * 587 + ink.b * 114) / 1000);
  }

  // Multiplies in 64 bits and drops the fraction: 100 units at 200 dpi give 16 pixels (from
  // 16.67).
  int32_t Px(int64_t units) const { return static_cast<int32_t>(units * m_page.dpi / 1200); }

  // Each character counts a full advance, punctuation included, less one cell for the space behind
  // the last one, so that it does not weigh in when a line is fitted or centred.
  static int32_t WordUnits(const std::string& word) {
    return static_cast<int32_t>(word.size()) * kPrintAdvanceUnits - kPrintCellUnits;
  }

  // Draws `text` with its first glyph's left edge at x and its baseline at `baseline`.
  void Text(const std::string& text, int64_t x, int64_t baseline) {
    for (const char ch : text) {
      Glyph(ch, x, baseline);
      x += kPrintAdvanceUnits;
    }
  }

 private:
  void Glyph(char ch, int64_t x, int64_t baseline) {
    // char may be signed; the cast maps negative codes to 128 and up, so they are skipped instead
    // of indexing outside the table.
    if (static_cast<unsigned char>(ch) >= 128) return;
    const auto& rows = kGlyphs.rows[static_cast<size_t>(ch)];
    int32_t columnPx[kGlyphColumns + 1];
    // Edges are converted, not widths: a cell ends on the pixel where the next begins, so rounding
    // may make cells uneven but leaves no gaps or overlaps.
    for (int c = 0; c <= kGlyphColumns; ++c) columnPx[c] = Px(x + int64_t{c} * kPrintCellUnits);
    for (int r = 0; r < kGlyphRows; ++r) {
      const uint8_t bits = rows[static_cast<size_t>(r)];
      if (!bits) continue;
      // Row 6 ends on the baseline, row 0 starts 7 cells above it and row 7 starts on it.
      const int64_t top = baseline - int64_t{kBodyBottomRow + 1 - r} * kPrintCellUnits;
      const int32_t y0 = Px(top), y1 = Px(top + kPrintCellUnits);
      // Each run of inked cells in one fill.
      for (int c = 0; c < kGlyphColumns;) {
        if (!(bits & (1u << (kGlyphColumns - 1 - c)))) {
          ++c;
          continue;
        }
        // For "####." c is 0 and e stops at 4, one fill from edge 0 to edge 4; "#...#" takes two
        // fills.
        int e = c;
        while (e < kGlyphColumns && (bits & (1u << (kGlyphColumns - 1 - e)))) ++e;
        Fill(columnPx[c], y0, columnPx[e], y1);
        c = e;
      }
    }
  }

  // Paints up to but not including x1 and y1. Clamping crops print that runs over an edge of the
  // raster.
  void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    x0 = std::clamp(x0, 0, m_page.width);
    x1 = std::clamp(x1, 0, m_page.width);
    y0 = std::clamp(y0, 0, m_page.height);
    y1 = std::clamp(y1, 0, m_page.height);
    // Also keeps the memset length positive; a negative one would become a huge size_t.
    if (x0 >= x1) return;
    for (int32_t y = y0; y < y1; ++y) {
      uint8_t* row = m_page.Row(y);
      if (m_page.channels == 1) {
        std::memset(row + x0, m_grey, static_cast<size_t>(x1 - x0));
      } else {
        for (int32_t x = x0; x < x1; ++x) {
          row[3 * x] = m_ink.r;
          row[3 * x + 1] = m_ink.g;
          row[3 * x + 2] = m_ink.b;
        }
      }
    }
  }

  // Held by reference, so the page must outlive the Printer.
  Image& m_page;
  Ink m_ink;
  uint8_t m_grey = 0;
};

}  // namespace

// The page number seeds the words and is printed at the foot. The two unit sizes set the layout;
// the raster's own size only crops it.
void PrintText(Image& page, int32_t widthUnits, int32_t lengthUnits, uint32_t pageNumber, Ink ink) {
  if (page.Empty() || page.dpi <= 0) return;
  Printer printer(page, ink);
  Prose prose(pageNumber);
  const int64_t left = kPrintMarginUnits, right = int64_t{widthUnits} - kPrintMarginUnits;
  const int64_t bottom = int64_t{lengthUnits} - kPrintMarginUnits;
  const int64_t capital = int64_t{kBodyBottomRow + 1} * kPrintCellUnits;  // baseline to the top of a capital
  std::string carried;  // a word that did not fit on the line before
  int32_t line = 0;
  // The first baseline lies a capital's height below the top margin, so the heading's top touches
  // that margin. A line is set only if its descenders stay above the bottom margin.
  for (int64_t baseline = kPrintMarginUnits + capital; baseline + kPrintDescenderUnits <= bottom;
       baseline += kPrintLineUnits, ++line) {
    // Besides stopping when no glyph fits, this keeps the range handed to prose.Next for the last
    // line above 0.
    if (right - left < kPrintAdvanceUnits) break;
    if (line % 12 == 1) continue;  // a blank line after the heading and between paragraphs
    if (line == 0) {
      // The heading: a few words in capitals.
      int64_t x = left;
      for (uint32_t words = 2 + prose.Next(3); words > 0; --words) {
        const std::string word = prose.HeadingWord();
        // A heading word that does not fit is dropped, not carried into the body.
        if (x + Printer::WordUnits(word) > right) break;
        printer.Text(word, x, baseline);
        x += Printer::WordUnits(word) + 4 * kPrintCellUnits;
      }
      continue;
    }
    // The last line of a paragraph ends early, the others where the next word does not fit.
    const bool last = line % 12 == 0;
    // Pulls the end back by up to half the line: with 1000 units between the margins the draw is 0
    // to 500, so the limit falls in the right half.
    const int64_t end = last ? right - static_cast<int64_t>(prose.Next(static_cast<uint32_t>((right - left) / 2 + 1)))
                             : right;
    int64_t x = left + (line % 12 == 2 ? 4 * kPrintAdvanceUnits : 0);
    bool first = true;
    for (;;) {
      std::string word = carried.empty() ? prose.NextWord() : std::move(carried);
      // A moved-from string has an unspecified value; clearing it makes the empty() test reliable
      // on the next pass.
      carried.clear();
      const int64_t w = Printer::WordUnits(word);
      // The first word is measured against the full width, so a short last line still gets a word.
      // If it is too wide it is not carried, since it could block the following lines as well.
      if (x + w > (first ? right : end)) {
        if (first) break;  // wider than the whole line: left out
        // Survives the blank line too, so a sentence may run on into the next paragraph.
        carried = std::move(word);
        break;
      }
      printer.Text(word, x, baseline);
      x += w + 4 * kPrintCellUnits;
      first = false;
    }
  }
  // The page number at the bottom centre.
  const std::string number = std::to_string(pageNumber);
  // Half a margin above the sheet's lower edge, clear of the body, which ends at the full margin.
  const int64_t numberBaseline = int64_t{lengthUnits} - kPrintMarginUnits / 2;
  printer.Text(number, (int64_t{widthUnits} - Printer::WordUnits(number)) / 2, numberBaseline);
}

}  // namespace km::devsim
