// Pages that carry a printed code: a page of text with a Code 39 or Code 128 bar code near its top
// left corner, and a patch sheet, whose patch code runs upright across its top.
//
// A bar code prints with a module (the narrow element) of 0.015 inch, 0.6 inch tall, with a
// quiet zone of 0.25 inch cleared around it; its left edge is 1 inch from the paper's left edge
// and its top 1 inch from the paper's top. A patch code's bars are 2 inches long, from 0.5 inch
// below the paper's top, centred across the paper.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devsim/Config.h"
#include "devsim/Image.h"

namespace km::devsim {

// In 1/1200 inch.
inline constexpr int32_t kBarModuleUnits = 18;
inline constexpr int32_t kBarHeightUnits = 720;
inline constexpr int32_t kBarLeftUnits = 1200;
inline constexpr int32_t kBarTopUnits = 1200;
inline constexpr int32_t kPatchTopUnits = 600;
inline constexpr int32_t kPatchLengthUnits = 2400;

// The text a recipe of the kind may carry: Code 39's characters (without '*'), printable ASCII for
// Code 128, one of "1", "2", "3", "4", "6", "T" for a patch code.
bool IsCodeText(PageKind kind, const std::string& text);

// The widths of a bar code's elements in modules, bar and space in turn from the first bar
// (start and stop symbols and Code 128's check symbol included); empty for a text the kind cannot
// carry. Code 128 takes code set C for an even number of digits, else code set B.
std::vector<int32_t> BarCodeModules(PageKind kind, const std::string& text);

// Prints the recipe's code onto a page drawn for it (grey or RGB), at the page's resolution.
void PrintCode(Image& page, const PageRecipe& recipe);

}  // namespace km::devsim
