// The printed codes a page can carry, as element widths: Code 39, Code 128 and patch codes. One
// table for what prints them (the simulated scanner's paper) and what reads them (the maker's
// detection components).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace km::symbology {

// ---- Code 39 ----
// A character is nine elements, bar and space in turn from a bar: 'w' wide, 'n' narrow; three of
// them wide. Characters are parted by a narrow space; '*' starts and ends a code. A wide element
// prints three times as wide as a narrow one.
struct Code39Char {
  char c;
  const char* elements;
};
inline constexpr std::array<Code39Char, 44> kCode39 = {{
    {'0', "nnnwwnwnn"}, {'1', "wnnwnnnnw"}, {'2', "nnwwnnnnw"}, {'3', "wnwwnnnnn"}, {'4', "nnnwwnnnw"},
    {'5', "wnnwwnnnn"}, {'6', "nnwwwnnnn"}, {'7', "nnnwnnwnw"}, {'8', "wnnwnnwnn"}, {'9', "nnwwnnwnn"},
    {'A', "wnnnnwnnw"}, {'B', "nnwnnwnnw"}, {'C', "wnwnnwnnn"}, {'D', "nnnnwwnnw"}, {'E', "wnnnwwnnn"},
    {'F', "nnwnwwnnn"}, {'G', "nnnnnwwnw"}, {'H', "wnnnnwwnn"}, {'I', "nnwnnwwnn"}, {'J', "nnnnwwwnn"},
    {'K', "wnnnnnnww"}, {'L', "nnwnnnnww"}, {'M', "wnwnnnnwn"}, {'N', "nnnnwnnww"}, {'O', "wnnnwnnwn"},
    {'P', "nnwnwnnwn"}, {'Q', "nnnnnnwww"}, {'R', "wnnnnnwwn"}, {'S', "nnwnnnwwn"}, {'T', "nnnnwnwwn"},
    {'U', "wwnnnnnnw"}, {'V', "nwwnnnnnw"}, {'W', "wwwnnnnnn"}, {'X', "nwnnwnnnw"}, {'Y', "wwnnwnnnn"},
    {'Z', "nwwnwnnnn"}, {'-', "nwnnnnwnw"}, {'.', "wwnnnnwnn"}, {' ', "nwwnnnwnn"}, {'$', "nwnwnwnnn"},
    {'/', "nwnwnnnwn"}, {'+', "nwnnnwnwn"}, {'%', "nnnwnwnwn"}, {'*', "nwnnwnwnn"},
}};
inline constexpr int kCode39WideModules = 3;

// ---- Code 128 ----
// Symbol values 0 to 105 are six elements, bar and space in turn from a bar, of 1 to 4 modules,
// eleven modules in all; the stop symbol (106) is seven elements, thirteen modules. A code is a
// start symbol (103 code set A, 104 B, 105 C), data symbols, a check symbol (the start value plus
// each data value times its position from 1, modulo 103) and the stop symbol.
inline constexpr std::array<const char*, 107> kCode128 = {{
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
}};
inline constexpr int kCode128StartA = 103;
inline constexpr int kCode128StartB = 104;
inline constexpr int kCode128StartC = 105;
inline constexpr int kCode128Stop = 106;
inline constexpr int kCode128Shift = 98;
inline constexpr int kCode128CodeC = 99;
inline constexpr int kCode128CodeB = 100;  // FNC4 within code set B
inline constexpr int kCode128CodeA = 101;  // FNC4 within code set A

// ---- Patch codes ----
// Four bars parted by equal spaces, two of them wide: a wide bar prints 2.5 times as wide as a
// narrow one. A patch runs along the paper's travel (its bars are upright on the page).
struct PatchCode {
  char code;
  const char* bars;
};
inline constexpr std::array<PatchCode, 6> kPatchCodes = {{
    {'1', "wnnw"}, {'2', "wnwn"}, {'3', "wwnn"}, {'4', "nwnw"}, {'6', "nwwn"}, {'T', "nnww"},
}};
// In 1/1200 inch: the narrow and wide bar, the space between bars, the least length of the bars.
inline constexpr int32_t kPatchNarrowUnits = 96;   // 0.08 inch
inline constexpr int32_t kPatchWideUnits = 240;    // 0.2 inch
inline constexpr int32_t kPatchSpaceUnits = 240;   // 0.2 inch
inline constexpr int32_t kPatchMinLengthUnits = 1200;

// The elements of a Code 39 character, or null when it has none.
constexpr const char* Code39Elements(char c) {
  for (const Code39Char& e : kCode39)
    if (e.c == c) return e.elements;
  return nullptr;
}

// The bars of a patch code, or null.
constexpr const char* PatchBars(char code) {
  for (const PatchCode& p : kPatchCodes)
    if (p.code == code) return p.bars;
  return nullptr;
}

}  // namespace km::symbology
