// Normalisation, arithmetic and comparisons of SDKRatC; SDKPackRatio16, PackRatio15 and Gcd.
#include "kit/tags/SDKRatC.h"

#include <cstdlib>
#include <limits>

namespace {

constexpr int64_t kMaxDenominator = 1000000;

bool Fits32(__int128 v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// Wide normalisation step 1: halve both terms together until each fits 32 bits. Sums of two
// 64-bit cross products can exceed 64 bits, so the terms arrive here in 128 bits.
void HalveToFit(__int128& n, __int128& d) {
  // Halving both terms keeps the ratio apart from truncated low bits: 3000000000/2 becomes
  // 1500000000/1.
  while (!Fits32(n) || !Fits32(d)) {
    n /= 2;
    d /= 2;
  }
}

// The constructor takes out common factors only after the halving, because it accepts 32-bit
// terms.
SDKRatC FromWide128(__int128 n, __int128 d) {
  HalveToFit(n, d);
  return SDKRatC(static_cast<int32_t>(n), static_cast<int32_t>(d));
}

// Widened before multiplying: a product of two 32-bit terms is at most 2^62 in size.
int64_t Cross(int32_t a, int32_t b) { return static_cast<int64_t>(a) * b; }

}  // namespace

SDKRatC::SDKRatC(int32_t lNumerator, int32_t lDenominator)
    : m_lNumerator(lNumerator), m_lDenominator(lDenominator) {
  Normalise();
}

SDKRatC::SDKRatC(const SDKRatC& other)
    : m_lNumerator(other.m_lNumerator), m_lDenominator(other.m_lDenominator) {
  // The source's terms may still share a factor after the scaling in Normalise, so a copy can hold
  // smaller terms of the same value.
  Normalise();
}

void SDKRatC::Normalise() {
  if (m_lDenominator == 1) return;  // a whole number, as most copies are: nothing to divide
  // The terms are worked in 64 bits: the divisor of INT32_MIN/INT32_MIN is 2^31.
  int64_t n = m_lNumerator;
  int64_t d = m_lDenominator;
  // A zero denominator counts as 1, so 5/0 becomes 5/1.
  if (d == 0) d = 1;
  // Euclid's algorithm on signed terms can end with a negative divisor, hence the absolute value
  // below. Signs stay on their terms: 6/-4 becomes 3/-2.
  int64_t a = n;
  int64_t b = d;
  while (b != 0) {
    const int64_t r = a % b;
    a = b;
    b = r;
  }
  const int64_t g = a < 0 ? -a : a;  // at least 1, since d is not 0
  n /= g;
  d /= g;
  // Both terms lose a decimal digit at a time, truncated: 1234567/3000001 becomes 123456/300000.
  // The result is not reduced again here.
  while (d > kMaxDenominator) {
    n /= 10;
    d /= 10;
  }
  m_lNumerator = static_cast<int32_t>(n);
  m_lDenominator = static_cast<int32_t>(d);
}

SDKRatC SDKRatC::FromWide(int64_t llNumerator, int64_t llDenominator) {
  return FromWide128(llNumerator, llDenominator);
}

// Any whole number over 1 is already in lowest terms, so no Normalise is needed. The result is the
// plain integer, not the object.
int32_t SDKRatC::operator=(int32_t lValue) {
  m_lNumerator = lValue;
  m_lDenominator = 1;
  return lValue;
}

// Truncates toward zero: -7/2 gives -3. The 64-bit division keeps INT32_MIN / -1 from overflowing.
int32_t SDKRatC::ToLong() const {
  const int64_t d = m_lDenominator == 0 ? 1 : m_lDenominator;
  return static_cast<int32_t>(static_cast<int64_t>(m_lNumerator) / d);
}

SDKRatC operator*(const SDKRatC& a, const SDKRatC& b) {
  return FromWide128(Cross(a.m_lNumerator, b.m_lNumerator), Cross(a.m_lDenominator, b.m_lDenominator));
}

// Dividing by a zero value raises no error: the denominator becomes 0, which Normalise turns into
// 1, so 3/4 divided by 0/1 gives 3.
SDKRatC operator/(const SDKRatC& a, const SDKRatC& b) {
  return FromWide128(Cross(a.m_lNumerator, b.m_lDenominator), Cross(a.m_lDenominator, b.m_lNumerator));
}

// Cross-multiplied, then reduced: 1/4 + 1/6 is 10/24, stored as 5/12.
SDKRatC operator+(const SDKRatC& a, const SDKRatC& b) {
  const __int128 n = static_cast<__int128>(Cross(a.m_lNumerator, b.m_lDenominator)) +
                     Cross(a.m_lDenominator, b.m_lNumerator);
  return FromWide128(n, Cross(a.m_lDenominator, b.m_lDenominator));
}

SDKRatC operator-(const SDKRatC& a, const SDKRatC& b) {
  const __int128 n = static_cast<__int128>(Cross(a.m_lNumerator, b.m_lDenominator)) -
                     Cross(a.m_lDenominator, b.m_lNumerator);
  return FromWide128(n, Cross(a.m_lDenominator, b.m_lDenominator));
}

// With equal denominators only the numerators are added. Over 1000000, a + b would form a
// denominator of 10^12 and lose bits in the halving; this keeps 1000000.
SDKRatC SDKRatC::AddDirect(const SDKRatC& a, const SDKRatC& b) {
  if (a.m_lDenominator != b.m_lDenominator) return a + b;
  const int64_t n = static_cast<int64_t>(a.m_lNumerator) + b.m_lNumerator;
  return FromWide128(n, a.m_lDenominator);
}

// Comparing cross products avoids rounding, but the order presumes that the denominators have the
// same sign.
bool operator<(const SDKRatC& a, const SDKRatC& b) {
  return Cross(a.m_lNumerator, b.m_lDenominator) < Cross(a.m_lDenominator, b.m_lNumerator);
}
bool operator>(const SDKRatC& a, const SDKRatC& b) {
  return Cross(a.m_lNumerator, b.m_lDenominator) > Cross(a.m_lDenominator, b.m_lNumerator);
}
bool operator<=(const SDKRatC& a, const SDKRatC& b) {
  return Cross(a.m_lNumerator, b.m_lDenominator) <= Cross(a.m_lDenominator, b.m_lNumerator);
}
bool operator>=(const SDKRatC& a, const SDKRatC& b) {
  return Cross(a.m_lNumerator, b.m_lDenominator) >= Cross(a.m_lDenominator, b.m_lNumerator);
}
// Equal by value, not by terms: 1/2 equals 2/4.
bool operator==(const SDKRatC& a, const SDKRatC& b) {
  return Cross(a.m_lNumerator, b.m_lDenominator) == Cross(a.m_lDenominator, b.m_lNumerator);
}
bool operator!=(const SDKRatC& a, const SDKRatC& b) { return !(a == b); }

uint32_t SDKPackRatio16(int32_t lNumerator, int32_t lDenominator) {
  // Both terms are halved together until neither exceeds 16 bits: 100000/50000 becomes
  // 50000/25000.
  while (lNumerator > 65535 || lDenominator > 65535) {
    lNumerator /= 2;
    lDenominator /= 2;
  }
  // The denominator takes the high half: 1/2 packs as 0x00020001.
  return ((static_cast<uint32_t>(lDenominator) & 0xFFFFu) << 16) |
         (static_cast<uint32_t>(lNumerator) & 0xFFFFu);
}

uint32_t Gcd(uint32_t a, uint32_t b) {
  // A zero argument gives 0 here, not the other number, so a caller must rule out zeros before
  // dividing by the result.
  if (a == 0 || b == 0) return 0;
  while (b != 0) {
    const uint32_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

namespace {

constexpr uint32_t kRatio15Limit = 0x7FFF;

// number * numerator / denominator, rounded to the nearest (denominator is not 0).
uint32_t ScaleRounded(uint32_t number, uint32_t numerator, uint32_t denominator) {
  // The product needs 64 bits; adding half the denominator before dividing rounds halves up.
  const uint64_t product = static_cast<uint64_t>(number) * numerator;
  return static_cast<uint32_t>((product + denominator / 2) / denominator);
}

uint32_t Ratio15Word(uint32_t first, uint32_t second) { return (second << 16) | first; }

}  // namespace

uint32_t PackRatio15(uint32_t a, uint32_t b) {
  const uint32_t limit = kRatio15Limit;
  // Zero terms are settled first, since Gcd would return 0 as the divisor; the other term is only
  // capped at 32767.
  if (a == 0 || b == 0) return Ratio15Word(a < limit ? a : limit, b < limit ? b : limit);
  if (a <= limit && b <= limit) return Ratio15Word(a, b);
  // Reduction may make the terms fit exactly: 40000/20000 becomes 2/1.
  const uint32_t divisor = Gcd(a, b);
  a /= divisor;
  b /= divisor;
  if (a <= limit && b <= limit) return Ratio15Word(a, b);
  // The larger term becomes 32767 and the other is scaled to match: 100001/50000 packs as 32767
  // and 16383.
  if (b < a) return Ratio15Word(limit, ScaleRounded(limit, b, a));
  // Here b is the larger term, as equal terms have already been reduced to 1/1.
  uint32_t scaled = ScaleRounded(limit, a, b);
  if (static_cast<double>(limit) * scaled / b < scaled) --scaled;
  return Ratio15Word(scaled, limit);
}
