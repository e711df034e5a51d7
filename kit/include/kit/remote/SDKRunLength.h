// The link's run-length code of one packet item.
//
// Encoded form: byte 0 is N, the number of run bytes; bytes 1..N are the run bytes; then tokens:
// a run byte followed by a count byte c (1..255) stands for c copies of it, a run byte followed
// by 0 and a 16-bit little-endian count for that many copies (256..65535); any other byte stands
// for itself. The run bytes are the values that repeat: those whose repeats (the byte equal to
// the one before it, the first compared with 0) are more than half their occurrences and more
// than 10 (the first 255 when all 256 qualify).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Encodes n bytes into out, which holds at least SDKRunLengthBound(n) bytes; answers the encoded
// size.
size_t SDKRunLengthEncode(const uint8_t* pIn, size_t n, uint8_t* pOut);
inline constexpr size_t SDKRunLengthBound(size_t n) { return 2 * n + 512; }

// The size the encoded bytes decode to, or SIZE_MAX when it would pass `limit`. Reads only the
// n bytes given: a run byte that ends the input stands for nothing, a 0 count with fewer than
// two bytes after it for no copies.
size_t SDKRunLengthDecodedSize(const uint8_t* pIn, size_t n, size_t limit);
// Decodes into out, which holds SDKRunLengthDecodedSize(in, n, ...) bytes; answers that size.
size_t SDKRunLengthDecode(const uint8_t* pIn, size_t n, uint8_t* pOut);
