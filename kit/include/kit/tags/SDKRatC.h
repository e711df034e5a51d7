// SDKRatC: a rational value (signed 32-bit numerator and denominator) and its helpers.
//
// Every construction normalises: a zero denominator becomes 1, both terms are divided by their
// greatest common divisor, then both are divided by 10 (truncating) while a positive denominator
// exceeds 1,000,000. The sign stays where it was: 6/-4 becomes 3/-2. Plain assignment and the
// host's record copy the terms unchanged; copying through the copy constructor normalises again.
// Arithmetic and comparisons work on 64-bit cross products, so no intermediate overflows.
#pragma once

#include <cstdint>

// The host's rational record: numerator, then denominator.
struct SDKHostRational {
  int32_t lNumerator;
  int32_t lDenominator;
};

class SDKRatC {
 public:
  SDKRatC() = default;
  SDKRatC(int32_t lValue) : m_lNumerator(lValue) {}  // NOLINT: v becomes v/1
  SDKRatC(int32_t lNumerator, int32_t lDenominator);
  SDKRatC(const SDKRatC& other);  // copies, then normalises the copy
  explicit SDKRatC(const SDKHostRational& record)
      : m_lNumerator(record.lNumerator), m_lDenominator(record.lDenominator) {}

  // From 64-bit terms: both are halved (truncating) until they fit 32 bits, then normalised.
  static SDKRatC FromWide(int64_t llNumerator, int64_t llDenominator);

  // Copies the terms as they are.
  SDKRatC& operator=(const SDKRatC& other) = default;
  // Becomes v/1; the expression yields v.
  int32_t operator=(int32_t lValue);

  int32_t GetNumerator() const { return m_lNumerator; }
  int32_t GetDenominator() const { return m_lDenominator; }

  // Numerator divided by denominator, truncated toward zero. Terms that were never normalised
  // (assigned or taken from the host) are read with a zero denominator as 1, and INT32_MIN/-1
  // wraps to INT32_MIN instead of trapping.
  int32_t ToLong() const;
  explicit operator int32_t() const { return ToLong(); }

  SDKHostRational ToRecord() const { return {m_lNumerator, m_lDenominator}; }
  void Export(SDKHostRational& record) const { record = ToRecord(); }

  friend SDKRatC operator*(const SDKRatC& a, const SDKRatC& b);
  friend SDKRatC operator/(const SDKRatC& a, const SDKRatC& b);
  friend SDKRatC operator+(const SDKRatC& a, const SDKRatC& b);
  friend SDKRatC operator-(const SDKRatC& a, const SDKRatC& b);
  friend bool operator<(const SDKRatC& a, const SDKRatC& b);
  friend bool operator>(const SDKRatC& a, const SDKRatC& b);
  friend bool operator<=(const SDKRatC& a, const SDKRatC& b);
  friend bool operator>=(const SDKRatC& a, const SDKRatC& b);
  friend bool operator==(const SDKRatC& a, const SDKRatC& b);
  friend bool operator!=(const SDKRatC& a, const SDKRatC& b);

  // The sum as the value-text parser forms it: over a common denominator the numerators are
  // added directly (1/1000000 + 1/1000000 is 1/500000); otherwise the ordinary sum.
  static SDKRatC AddDirect(const SDKRatC& a, const SDKRatC& b);

 private:
  struct Raw {};
  SDKRatC(Raw, int32_t lNumerator, int32_t lDenominator)
      : m_lNumerator(lNumerator), m_lDenominator(lDenominator) {}
  void Normalise();

  int32_t m_lNumerator = 0;
  int32_t m_lDenominator = 1;
};

// Packs a ratio into one word: the numerator in the low, the denominator in the high 16 bits.
// Both terms are halved together until each is at most 65,535.
uint32_t SDKPackRatio16(int32_t lNumerator, int32_t lDenominator);

// The greatest common divisor of two numbers (Euclid); 0 when either is 0.
uint32_t Gcd(uint32_t a, uint32_t b);

// Packs a ratio into one word with each term at most 0x7FFF: the second term in the high, the
// first in the low 16 bits. Terms that do not fit are reduced by their common divisor, else the
// larger becomes 0x7FFF and the smaller is scaled with it (rounded; the first term, when it is
// the smaller, one below when the scaled ratio came out above the true one). A zero term keeps
// the other, cut to 0x7FFF.
uint32_t PackRatio15(uint32_t dwFirst, uint32_t dwSecond);
