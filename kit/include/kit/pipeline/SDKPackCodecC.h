// The pack codec: joins colour lines sent as three successive plane lines (red, green, blue; each
// line padded to the input line alignment) into one line of interleaved samples.
//
// The input comes in pieces of any size (SetInput per data block); Run takes plane lines from it
// and writes a joined line once all three planes of the line are in, resuming where the last
// block ended. Samples of 8 and 16 bits are interleaved bytewise; other depths bit by bit, the
// first sample in the high bits of a byte.
#pragma once

#include <cstdint>
#include <vector>

class SDKPackCodecC {
 public:
  // Forgets the input and any partly gathered line.
  void Reset();
  // Samples per line, bits per sample (1 to 16), the input lines' alignment in bytes and the
  // output lines' (0 or 1: none). Resets the codec.
  void Setup(int32_t lSamples, int32_t lBits, int32_t lInputAlign, int32_t lOutputAlign);
  void SetInput(const uint8_t* pInput, uint32_t dwCount);
  // 0 when a joined line has been written to pOutLine (OutputLineBytes bytes); 1 when the input
  // ran out first (SetInput with the next block and Run again).
  int32_t Run(uint8_t* pOutLine);

  uint32_t InputLineBytes() const { return m_dwInLine; }
  uint32_t OutputLineBytes() const { return m_dwOutLine; }

  // The join itself, on three whole plane lines.
  static void JoinPlanes(const uint8_t* const pPlanes[3], uint8_t* pOut, uint32_t dwSamples, int32_t lBits,
                         uint32_t dwOutLine);

 private:
  uint32_t m_dwSamples = 0;
  int32_t m_lBits = 8;
  uint32_t m_dwInLine = 0;
  uint32_t m_dwOutLine = 0;
  const uint8_t* m_pInput = nullptr;
  uint32_t m_dwAvailable = 0;
  int32_t m_lPlane = 0;       // the plane line being gathered
  uint32_t m_dwGathered = 0;  // its bytes so far
  std::vector<uint8_t> m_Lines[3];
};
