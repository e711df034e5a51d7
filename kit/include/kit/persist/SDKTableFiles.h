// Gamma tables (".ZNG") and dither patterns (".ZNH"): text files read through the kit runtime's
// table-file service.
//
// Lines end with a carriage return and one further byte (the line feed). Line 1 is free text.
// A gamma table has the entry count on line 2 and one entry per line after it. A dither pattern
// has "columns rows" on line 2 (one separating character) and then one line per row, each value
// followed by one separating character. Numbers are their leading decimal digits; the value kept
// is the low 16 bits, unsigned.
#pragma once

#include <cstdint>
#include <string>

class SDKTagBaseC;

// The most cells a dither pattern holds (the size of the loader's work block of 16-bit cells).
inline constexpr int32_t SDK_DITHER_MAX_CELLS = 1024;
inline constexpr uint32_t SDK_DITHER_BLOCK_SIZE = 2048;
// The longest table line kept; the rest of a longer line is dropped.
inline constexpr size_t SDK_TABLE_LINE_MAX = 4096;

// Reads the next line of a runtime table file, up to and including its carriage return (or the
// end of the file), then drops one more byte. A read error is thrown as the runtime's code; the
// end of the file gives a shorter or empty line.
std::string SDKReadTableLine(int32_t hFile);
// The value of the leading decimal digits (wrapping like 32-bit arithmetic) and their number.
uint32_t SDKParseDecimal(const char* pszText, uint16_t& wDigits);
// Throws ZON_ERR_PARAM when the tag exists and its choices do not hold lValue.
void SDKCheckChoice(SDKTagBaseC* pTag, int32_t lValue);
