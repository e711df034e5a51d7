// The link's run-length code: statistics, run bytes, tokens.
#include "kit/remote/SDKRunLength.h"

#include <cstring>

namespace {

// The end of the run of b that starts at `from` (in[from] == b), no further than `to`. Whole
// blocks of 32 bytes are compared in one pass the compiler vectorises, the rest eight bytes at a
// time (the first differing byte found by its bit position).
size_t RunLengthRunEnd(const uint8_t* in, size_t from, size_t to, uint8_t b) {
  constexpr size_t kBlock = 32;
  size_t i = from + 1;
  while (i + kBlock <= to) {
    uint8_t differs = 0;
    for (size_t k = 0; k < kBlock; ++k) differs |= static_cast<uint8_t>(in[i + k] ^ b);
    if (differs) break;
    i += kBlock;
  }
  const uint64_t pattern = 0x0101010101010101ull * b;
  while (i + 8 <= to) {
    uint64_t word;
    std::memcpy(&word, in + i, 8);
    const uint64_t diff = word ^ pattern;
    if (diff) return i + static_cast<size_t>(__builtin_ctzll(diff) >> 3);  // little-endian
    i += 8;
  }
  while (i < to && in[i] == b) ++i;
  return i;
}

// The end of the stretch of bytes that are not run bytes, from `from`, no further than `to`.
size_t RunLengthLiteralEnd(const uint8_t* in, size_t from, size_t to, const bool* isRun) {
  size_t i = from;
  while (i < to && !isRun[in[i]]) ++i;
  return i;
}

constexpr size_t kRunLengthLongest = 65535;

}  // namespace

size_t SDKRunLengthEncode(const uint8_t* in, size_t n, uint8_t* out) {
  // Statistics: every byte counts as an occurrence, and as a repeat when it equals the byte before
  // it (0 before the first). Eight bytes at a time: eight more of the byte before run on to the
  // end of their run, all of it repeats; other words are counted byte by byte.
  uint64_t total[256] = {};
  uint64_t repeat[256] = {};
  uint8_t prev = 0;
  size_t at = 0;
  while (at + 8 <= n) {
    uint64_t word;
    std::memcpy(&word, in + at, 8);
    if (word == 0x0101010101010101ull * prev) {
      const size_t end = RunLengthRunEnd(in, at, n, prev);
      total[prev] += end - at;
      repeat[prev] += end - at;
      at = end;
      continue;
    }
    for (size_t k = 0; k < 8; ++k) {
      const uint8_t b = in[at + k];
      ++total[b];
      repeat[b] += b == prev ? 1 : 0;
      prev = b;
    }
    at += 8;
  }
  for (; at < n; ++at) {
    const uint8_t b = in[at];
    ++total[b];
    repeat[b] += b == prev ? 1 : 0;
    prev = b;
  }
  bool isRun[256] = {};
  size_t o = 1;
  for (int b = 0; b < 256 && o < 256; ++b) {
    if (repeat[b] > total[b] / 2 && repeat[b] > 10) {
      isRun[b] = true;
      out[o++] = static_cast<uint8_t>(b);
    }
  }
  out[0] = static_cast<uint8_t>(o - 1);

  for (size_t i = 0; i < n;) {
    const size_t literalEnd = RunLengthLiteralEnd(in, i, n, isRun);
    if (literalEnd > i) {
      std::memcpy(out + o, in + i, literalEnd - i);
      o += literalEnd - i;
      i = literalEnd;
      if (i == n) break;
    }
    const uint8_t b = in[i];
    const size_t to = n - i > kRunLengthLongest ? i + kRunLengthLongest : n;
    const size_t count = RunLengthRunEnd(in, i, to, b) - i;
    out[o++] = b;
    if (count < 256) {
      out[o++] = static_cast<uint8_t>(count);
    } else {
      out[o++] = 0;
      out[o++] = static_cast<uint8_t>(count & 0xFF);
      out[o++] = static_cast<uint8_t>(count >> 8);
    }
    i += count;
  }
  return o;
}

namespace {

// Walks the tokens of an encoded item: literal(from, to) for each stretch of plain bytes,
// run(b, count) for each run. Answers false as soon as a callback does.
template <class Literal, class Run>
bool RunLengthWalk(const uint8_t* in, size_t n, Literal literal, Run run) {
  if (n == 0) return true;
  bool isRun[256] = {};
  const size_t runBytes = in[0];
  size_t pos = 1;
  for (; pos <= runBytes && pos < n; ++pos) isRun[in[pos]] = true;
  while (pos < n) {
    const size_t literalEnd = RunLengthLiteralEnd(in, pos, n, isRun);
    if (literalEnd > pos) {
      if (!literal(pos, literalEnd)) return false;
      pos = literalEnd;
      if (pos == n) break;
    }
    if (pos + 1 >= n) break;  // a run byte at the end stands for nothing
    const uint8_t b = in[pos];
    size_t count = in[pos + 1];
    if (count == 0 && pos + 3 < n) {
      count = static_cast<size_t>(in[pos + 2]) | (static_cast<size_t>(in[pos + 3]) << 8);
      pos += 4;
    } else {
      pos += 2;
    }
    if (!run(b, count)) return false;
  }
  return true;
}

}  // namespace

size_t SDKRunLengthDecodedSize(const uint8_t* in, size_t n, size_t limit) {
  size_t size = 0;
  auto add = [&size, limit](size_t count) {
    if (count > limit - size) return false;
    size += count;
    return true;
  };
  const bool fits = RunLengthWalk(
      in, n, [&add](size_t from, size_t to) { return add(to - from); },
      [&add](uint8_t, size_t count) { return add(count); });
  return fits ? size : SIZE_MAX;
}

size_t SDKRunLengthDecode(const uint8_t* in, size_t n, uint8_t* out) {
  size_t o = 0;
  RunLengthWalk(
      in, n,
      [&](size_t from, size_t to) {
        std::memcpy(out + o, in + from, to - from);
        o += to - from;
        return true;
      },
      [&](uint8_t b, size_t count) {
        std::memset(out + o, b, count);
        o += count;
        return true;
      });
  return o;
}
