// Small routines on byte tables and sensor samples, and a read of the machine's registry.
// None keeps state; the caller owns every buffer.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Each of the count bytes of src written times times in a row to dst (count x times bytes).
void ReplicateBytes(BYTE* dst, const BYTE* src, DWORD count, DWORD times);
// base to the power exponent in 32-bit integers (exponent 0: 1).
int32_t IntPower(int32_t base, uint32_t exponent);

// Two-channel sensor lines hold the samples of two channels alternately; these put each line's
// even samples first and its odd samples behind them, both in their order (an odd last sample
// stays where it is).
// 16-bit samples, lines lines of lineSamples samples one after another in src and in dst.
bool SplitEvenOddWords(WORD* dst, const WORD* src, DWORD lineSamples, DWORD lines);
// In place, one line every lineBytes bytes (lineSamples samples); false, data untouched, when the
// half-line buffer cannot be had.
bool SplitEvenOddBytesInPlace(BYTE* data, DWORD lineBytes, DWORD lines);
bool SplitEvenOddWordsInPlace(WORD* data, DWORD lineSamples, DWORD lines);

// Scanner samples of 12 bits come packed, two samples in three bytes: the first is the 16-bit
// little-endian word at the pair's byte masked with 0xFFF, the second the word one byte further
// shifted right by 4. Unpacks count samples from packed into first/second: the pair's first
// samples go to first[0], first[1]..., its second ones to second[0]... (second = first + 1 with
// stride 2 gives the samples in their order).
void Unpack12Bits(const BYTE* packed, DWORD count, WORD* first, WORD* second, DWORD stride);
// Bytes of count packed 12-bit samples.
inline DWORD Packed12Bytes(DWORD count) { return (count * 3 + 1) / 2; }

// The string value valueName of subKey under HKEY_LOCAL_MACHINE, the key created or opened: 0
// with the value in buffer (size in: its bytes; out: the value's bytes), 3 when the key did not
// exist (it is left behind, empty), -1 for a value that is not a plain string, else the
// registry's error.
LONG ReadMachineString(char* buffer, const char* subKey, const char* valueName, DWORD* size);
