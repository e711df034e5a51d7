// The text of generated pages, set as print is: letters of a small fixed font whose lower-case
// letters sit on a baseline with a common body (the x-height), some reaching above it
// (ascenders: b d f h k l t, the dot of i and j) and a few below it (descenders: g j p q y),
// capitals at the start of each sentence and in the heading, in lines of words with a ragged
// right edge and paragraphs with an indented first line. Letters come in the frequencies of
// English prose, so a page of it has the shape a reader (or a page-direction test) relies on:
// more ink above the body of a line than below it, and lines that start at the left margin.
//
// Everything is laid out in 1/1200 inch and only then put on the raster's grid, so a page looks
// the same at every resolution. The content depends only on the page number.
#pragma once

#include <cstdint>

#include "devsim/Image.h"

namespace km::devsim {

// The geometry of the print, in 1/1200 inch. A glyph is drawn on a grid of 5 x 9 cells: two rows
// of ascenders, five of body, two of descenders; the baseline is the bottom of the body.
inline constexpr int32_t kPrintCellUnits = 18;
inline constexpr int32_t kPrintXHeightUnits = 5 * kPrintCellUnits;
inline constexpr int32_t kPrintAscenderUnits = 2 * kPrintCellUnits;   // above the body
inline constexpr int32_t kPrintDescenderUnits = 2 * kPrintCellUnits;  // below the baseline
inline constexpr int32_t kPrintAdvanceUnits = 6 * kPrintCellUnits;    // a letter and its gap
inline constexpr int32_t kPrintLineUnits = 200;                       // baseline to baseline: 1/6 inch
inline constexpr int32_t kPrintMarginUnits = 900;                     // 3/4 inch on every side

struct Ink {
  uint8_t r, g, b;
};

// Prints a page of text on `page` (grey or RGB; the paper, widthUnits x lengthUnits in 1/1200
// inch, at the page's resolution) inside its margins, in `ink`, with the page number at the
// bottom centre.
void PrintText(Image& page, int32_t widthUnits, int32_t lengthUnits, uint32_t pageNumber, Ink ink);

}  // namespace km::devsim
