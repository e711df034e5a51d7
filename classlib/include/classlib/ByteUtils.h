// Byte and bit utilities on raw bytes and bit-packed image lines.
//
// Bit order is the one of 1-bit image lines: bit index 0 is the most significant bit (0x80) of
// byte 0, bit 7 is 0x01 of byte 0, bit 8 is 0x80 of byte 1, and so on.
//
// Entries marked "checked" do nothing (and return 0 or null) when a pointer is null or a count is
// zero; the others assume valid arguments.
#pragma once

#include <array>

#include "platform/types.h"

// ---- Constant tables. ----

// Single-bit masks by bit index modulo 8: 0x80, 0x40, ..., 0x01.
extern const std::array<BYTE, 8> kBitMask;
// The n highest bits, n = 0..8: 0x00, 0x80, 0xC0, ..., 0xFE, 0xFF.
extern const std::array<BYTE, 9> kTopBitsMask;
// Bit p to the end of the byte, p = 0..8: 0xFF, 0x7F, ..., 0x01, 0x00.
extern const std::array<BYTE, 9> kFromBitMask;
// Entry i is i with its eight bits in reverse order.
extern const std::array<BYTE, 256> kBitReverse;
// Entry i is the number of set bits in i.
extern const std::array<BYTE, 256> kBitCount;

// ---- Copies and texts. ----

// Copies length bytes forward; the areas must not overlap. Returns length (checked).
DWORD MemCopy(void* destination, const void* source, DWORD length);
// Copies length bytes; the areas may overlap (checked).
void MemMove(void* destination, const void* source, DWORD length);

// First or last occurrence of a character in a text, null when absent. Texts are single-byte or
// UTF-8, where no byte of a multi-byte character equals an ASCII character, so a byte scan finds
// exactly the character's occurrences.
const char* StrFindChar(const char* text, char character);
const char* StrFindLastChar(const char* text, char character);
// Length of a text, 0 for null.
DWORD StrLength(const char* text);
// Copy or append a text into a destination of destinationSize bytes; the result is cut to fit
// and always terminated. Returns the destination (checked: null pointers or a zero size do
// nothing).
char* StrCopy(char* destination, DWORD destinationSize, const char* source);
char* StrAppend(char* destination, DWORD destinationSize, const char* source);

// ---- Reversal and swapping (mirroring lines). ----

// Reverses the order of the bytes in place.
void ReverseBytes(BYTE* data, DWORD length);
void SwapBytes(BYTE* a, BYTE* b);
// Reverses the order of the 3-byte groups in place, keeping each group (a line of 24-bit pixels).
void ReverseTriplets(BYTE* data, DWORD length);
// ReverseBytes on each of length / run consecutive runs (checked).
void ReverseRuns(BYTE* data, DWORD length, DWORD run);
// Mirrors a 1-bit run whose bit count is a multiple of 8: ReverseBytes, then every byte's bits.
void MirrorBitRun(BYTE* data, DWORD length);
// MirrorBitRun on each of length / run runs (checked).
void MirrorBitRuns(BYTE* data, DWORD length, DWORD run);
// Exchanges the two bytes of each of length / 2 16-bit words (checked).
void SwapWordBytes(BYTE* data, DWORD length);

// ---- Inversion. ----

// Complements count 32-bit words (no alignment needed).
void InvertDwords(void* data, DWORD count);
// Complements length bytes (checked).
void InvertBytes(BYTE* data, DWORD length);
// Writes the complement of count source words / length source bytes.
void CopyInvertedDwords(void* destination, const void* source, DWORD count);
void CopyInvertedBytes(BYTE* destination, const BYTE* source, DWORD length);

// ---- Shifting. ----

// In each of lineCount lines, moves the bytes from offset byteShift to the line's start; the last
// byteShift bytes of the line keep their values (checked: data).
void ShiftLineBytes(BYTE* data, DWORD byteShift, DWORD lineLength, DWORD lineCount);
// Shifts every line towards its start by bitShift bits: whole bytes with ShiftLineBytes, then
// the remaining bits, each byte taking the high bits of the next; the last byte of each line
// fills with 0 bits (checked: data; a shift of 0 does nothing).
void ShiftLinesLeft(BYTE* data, DWORD bitShift, DWORD lineLength, DWORD lineCount);
// shift > 0: moves length - shift bytes towards the end and zeroes the first shift bytes;
// shift <= 0: moves length - |shift| bytes towards the start and zeroes the last |shift| bytes.
// A shift of at least the length zeroes the run.
void ShiftRunBytes(BYTE* data, LONG shift, DWORD length);
// Shifts a run by bits: positive towards its end, negative towards its start; vacated bits are 0
// (checked: data).
void ShiftRunBits(BYTE* data, LONG shift, DWORD length);

// ---- Bit runs and columns. ----

// Sets (clears) the bit bitIndex in each of rowCount rows, rowStride bytes apart.
void SetBitColumn(BYTE* data, DWORD bitIndex, DWORD rowStride, DWORD rowCount);
void ClearBitColumn(BYTE* data, DWORD bitIndex, DWORD rowStride, DWORD rowCount);
// Sets (clears) bitCount consecutive bits from firstBit (checked).
void SetBitRun(BYTE* data, DWORD firstBit, DWORD bitCount);
void ClearBitRun(BYTE* data, DWORD firstBit, DWORD bitCount);
// Copies bitCount bits from source bit 0 (or sourceBit) to the destination from destinationBit
// (checked).
void CopyBits(BYTE* destination, DWORD destinationBit, const BYTE* source, DWORD bitCount);
void CopyBits(BYTE* destination, const BYTE* source, DWORD destinationBit, DWORD bitCount);
void CopyBitsAt(BYTE* destination, DWORD destinationBit, const BYTE* source, DWORD sourceBit,
                DWORD bitCount);

// ---- Masking and counting. ----

// destination[i] op= source[i] for length bytes (checked).
void AndBytes(BYTE* destination, const BYTE* source, DWORD length);
void OrBytes(BYTE* destination, const BYTE* source, DWORD length);
void XorBytes(BYTE* destination, const BYTE* source, DWORD length);
// Sets data[i] to 0 when bit i of maskBits is set; one mask byte covers eight data bytes
// (checked).
void ClearMaskedBytes(BYTE* data, const BYTE* maskBits, DWORD length);
// Number of set bits among the first bitCount bits (checked: 0).
DWORD CountSetBits(const BYTE* data, DWORD bitCount);
