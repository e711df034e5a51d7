// Shading correction: every raw sample rescaled between the black and the white level the sensor
// showed at its position. CShading holds one black reference and up to four white references
// (CShadingRef) and corrects a buffer of lines in place.
//
// Per sample (p raw, w white, b black at the same position, "+" keeps a negative result at 0):
//   8 bits:  v = (p - b)+, r = (w - b)+; out = v < r ? min(v * K[r] / 256, 255) : 255
//   12 bits: v = ((p & 0xFFF) - b)+, r = ((w & 0xFFF) - b)+; out = v < r ? min(v * K[r] / 4096, 4095) : 4095
//   16 bits: as 12 bits, rounded: (v * K[r] + 2048) / 4096
// where K is the white reference's reciprocal table, K[i] = ceil(max x N / i) (N = 4096 for a
// maximum above 1023, else 256). Only the positions every reference in use covers are corrected;
// a plane whose white reference has no line, or a buffer whose black reference has none, stays as
// it is.
//
// Failures: allocation failures throw ZON_ERR_NOMEM (-4500).
#pragma once

#include <cstdint>
#include <vector>

#include "driver/filter/FilterSteps.h"
#include "platform/types.h"

class CShadingRef {
 public:
  CShadingRef() = default;
  virtual ~CShadingRef() = default;

  // Replaces the line with bytes bytes of data (null: no line), then keeps the samples of the
  // image resolution: ratio 1/d every d-th sample, 2/d the samples 0 and d/2 of every d; 2/1
  // each sample twice (the line grows to hold them).
  void Load(const BYTE* data, DWORD bytes);
  // A line of bytes bytes, each value.
  void Fill(BYTE value, DWORD bytes);
  // Sample index of the line (1, 2 or 4 bytes per sample), null without one.
  BYTE* GetLine(int32_t index);
  DWORD GetLineBytes() const { return static_cast<DWORD>(m_Line.size()); }
  // Samples of the line that hold reference data (those kept by the resampling).
  int32_t GetSamples() const { return m_lSamples; }
  // The reciprocal table for a maximum.
  void MakeGainTable(int32_t lMax);
  const std::vector<int32_t>& GainTable() const { return m_Gain; }
  void SetRatio(int32_t lNum, int32_t lDen) {
    m_lRatioNum = lNum;
    m_lRatioDen = lDen;
  }
  // 1, 2 or 4 bytes per sample.
  void SetSampleBytes(int32_t lBytes) {
    m_lSampleBytes = lBytes;
    ++m_uVersion;
  }
  // Changes with every load, fill or sample width.
  uint32_t Version() const { return m_uVersion; }
  int32_t SampleBytes() const { return m_lSampleBytes; }

 private:
  void Resample();

  std::vector<BYTE> m_Line;
  int32_t m_lSamples = 0;
  int32_t m_lRatioNum = 1;
  int32_t m_lRatioDen = 1;
  std::vector<int32_t> m_Gain;
  int32_t m_lSampleBytes = 1;
  uint32_t m_uVersion = 0;
};

class CShading : public CFilterObject {
 public:
  // The black reference always; each white one whose maximum is not 0, with its gain table.
  CShading(int32_t lWhiteMax, int32_t lRedMax, int32_t lGreenMax, int32_t lBlueMax);
  ~CShading() override;

  // Geometry and format; false for a format it does not correct (grey 8, 12, 16 or 32 bits,
  // colour 8, 16 or 32 bits are known; 32-bit grey and 16/32-bit colour are left uncorrected).
  bool Setup(int32_t lXOffset, int32_t lWidth, int32_t lStride, int32_t lBits, int32_t lSamples, int32_t lRatioNum,
             int32_t lRatioDen);
  void SetStride(int32_t lStride) { m_lStride = lStride; }
  // Corrects bytes / stride lines (bytes / (3 x stride) for colour) in place; row -1.
  void Correct(BYTE* pBuffer, DWORD dwBytes, int32_t lRow);

  CShadingRef* m_pBlack = nullptr;
  CShadingRef* m_pWhite = nullptr;
  CShadingRef* m_pRed = nullptr;
  CShadingRef* m_pGreen = nullptr;
  CShadingRef* m_pBlue = nullptr;

 private:
  enum class Routine { None, Grey8, Colour8, Bits12, Bits16 };
  // Per position of a white reference: the black level, the white range (w - b)+ and its gain,
  // worked out once per page (again when a reference changes).
  struct Levels {
    std::vector<int32_t> values;
    // The 8-bit rule's levels in narrow lanes: black, range and the gain held to 65535 (which
    // changes no result, the output being held to 255).
    std::vector<uint8_t> black8;
    std::vector<uint8_t> range8;
    std::vector<uint16_t> gain16;
    int32_t count = 0;
    uint32_t blackVersion = ~0u;
    uint32_t whiteVersion = ~0u;
    int32_t width = -1;
    int32_t mask = 0;
  };
  // Null when the black or the white reference has no line.
  const Levels* LevelsOf(int slot, CShadingRef* pWhite, int32_t mask);
  static void Plane8(BYTE* __restrict line, const Levels& levels);
  static void Line16(WORD* line, const Levels& levels, bool bRounded);

  int32_t m_lXOffset = 0;
  int32_t m_lWidth = 0;
  int32_t m_lStride = 0;
  int32_t m_lBits = 8;
  int32_t m_lSamples = 1;
  int32_t m_lRatioNum = 1;
  int32_t m_lRatioDen = 1;
  Routine m_Routine = Routine::Grey8;
  Levels m_Levels[4];  // of m_pWhite, m_pRed, m_pGreen, m_pBlue
};
