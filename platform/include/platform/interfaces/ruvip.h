// The maker's general image-processing library ("RUVIP.DLL"): the parameter records and the
// types of the exports the driver binds, declared once for the library and its callers.
//
// Every record starts with its size in bytes (the caller fills it; the library refuses a record
// smaller than its own). The records live in memory only: the library's working state of a page
// (the lines a streaming filter holds back, the error row of a diffusion) hangs on a
// pointer-sized handle field, which starts null, is created by the library on first use and is
// given back with the record's "Release...Handle" export.
//
// Errors: a call that fails answers -1 (0 or more is success) and leaves its code for
// IpGetLastError on the calling thread: kErrorNoMemory (8) when memory ran out, kErrorBadFormat
// (87) for an image layout or record the call does not handle. A successful call clears it.
// The library keeps within the means of a 32-bit process: a call that would need a working
// buffer above 1 GiB fails with kErrorNoMemory.
#pragma once

#include <cstdint>

#include "platform/interfaces/imageheader.h"
#include "platform/types.h"

namespace km::ruvip {

inline constexpr int32_t kErrorNoMemory = 8;
inline constexpr int32_t kErrorBadFormat = 87;

// The 3x3 neighbourhood filters, edge emphasis, median and box average: lLevel is the edge
// strength (0 to 16, 8 adds the full Laplacian) and the averaging radius (1 or more: a 3x3 box);
// the median has none. lLine counts the lines the library gave out since the page started.
struct NeighbourParams {
  DWORD dwSize;
  int32_t lLevel;
  int32_t lLine;
  void* hHandle;
};

// The binary-image filter on 1-bit pages (1 is black): lLevel is a mask of
// kBinFilterNotch (white gaps of one pixel between black ones become black),
// kBinFilterDust (black pixels without a black neighbour become white) and
// kBinFilterThicken (black grows by one pixel to the right and downward, so that lines one
// pixel thick become two).
struct BinFilterParams {
  DWORD dwSize;
  int32_t lLevel;
  int32_t lLine;
  int32_t lReserved;
  void* hHandle;
};
inline constexpr int32_t kBinFilterNotch = 0x3;
inline constexpr int32_t kBinFilterDust = 0xC;
inline constexpr int32_t kBinFilterThicken = 0x300;

// Isolated-dot removal on 1-bit pages: a set pixel without a set neighbour among its eight is
// cleared. lSourcePolarity is the source's inverted flag: 1, an inverted source, whose set bits
// are the black ones; 0, a normal source, whose clear bits are the black ones.
struct EraseDotParams {
  DWORD dwSize;
  int32_t lSourcePolarity;
  void* hHandle;
};

// Binarising 8-bit grey into 1 bit (1 is black: a sample below the slice level):
// mode kBinalizeThreshold compares with lEffectiveSlice, kBinalizeDiffusion spreads each
// sample's error over its neighbours (Floyd-Steinberg, the error row carried from block to
// block), kBinalizeDither compares with a 4x4 ordered matrix around the slice level.
struct BinalizeParams {
  DWORD dwSize;
  int32_t lMode;
  int32_t lSliceLevel;
  int32_t lEffectiveSlice;
  int32_t lLine;
  void* hHandle;
};
inline constexpr int32_t kBinalizeThreshold = 0;
inline constexpr int32_t kBinalizeDiffusion = 1;
inline constexpr int32_t kBinalizeDither = 8;

// A rectangle of the source copied into the destination's top left (clipped to both images).
struct ClipParams {
  DWORD dwSize;
  int32_t lValue1;
  int32_t lValue2;
  int32_t lX;
  int32_t lY;
  int32_t lWidth;
  int32_t lHeight;
};

// The tone curves of the three colours (grey uses red): one output byte per input level, 256
// entries for 8-bit sources, 4096 or 65536 for 16-bit ones (each sample masked to the table).
struct GammaParams {
  DWORD dwSize;
  const BYTE* pRed;
  const BYTE* pGreen;
  const BYTE* pBlue;
  int32_t lEntries;  // entries of each table: 256, 4096 or 65536
};

// A histogram handed to the judgements: lBins counts.
struct HistogramParams {
  DWORD dwSize;
  const DWORD* pCounts;
  int32_t lBins;
  int32_t lReserved3;
  int32_t lReserved4;
  int32_t lPolarityMode;  // Hist2Brightness: 2 a page kept as it is, else one that will be inverted
  int32_t lAdjustment;    // Hist2Brightness: added to the brightness found
};

// NegaPosiJudge answers this for a page that is mostly dark (a negative), else 0.
inline constexpr int32_t kJudgeNegative = 1;

// GetGammaData's brightness word: the low 16 bits are the signed brightness shift, this bit marks
// a page of negative polarity (the shift is applied the other way, so that the complemented curve
// brightens as the positive one does).
inline constexpr int32_t kGammaNegativeFlag = 0x10000;
// GetGammaData's parameter word: the bits per sample in the low byte, and these emphases.
inline constexpr int32_t kGammaTextEmphasis = 0x80;
inline constexpr int32_t kGammaTextEnhanced = 0x200;

// ---- Detections on a whole page ----
// In the detections, dark samples are the marks and the scanner's backing, light ones the paper:
// a 1-bit sample is dark when set, an 8-bit one (grey, or the first sample of colour) when below
// the record's level, unless the record states the opposite polarity.

// IsBlankPageEx2 counts the marks of a page: the dark pixels from lXPosition on (and as many
// columns short of the right edge), two millimetres in from the top and bottom edges; with
// kBlankCountNeighboured only those that have a dark neighbour among their eight (a lone dot
// is dust). Counting stops at lLimit. lPolarity 1: the depth's usual polarity (a set bit dark;
// grey dark below lLevel); 0: the opposite (a clear bit dark; grey dark above 255 - lLevel).
// lLevel 0 means 128. Answers 0 and writes lMarks, and the columns and lines left out at each
// edge in lEdgeX and lEdgeY. 72 bytes.
struct BlankPageParams {
  DWORD dwSize;
  DWORD lMarks;  // out
  int32_t lReserved3;
  int32_t lLevel;
  int32_t lReserved5;
  uint16_t wXPosition;  // low half of the sixth field
  uint16_t wLimit;      // high half
  int32_t lPolarity;
  int32_t alReserved8To15[8];
  int32_t lOptions;
  int32_t lEdgeX;  // out
  int32_t lEdgeY;  // out
};
static_assert(sizeof(BlankPageParams) == 72);
inline constexpr int32_t kBlankCountMarks = 0x1;
inline constexpr int32_t kBlankCountNeighboured = 0x100;

// DetectWidth and DetectWaku find the paper on the darker backing: a column (a line) is paper when
// more than half of its samples are light, samples below lThreshold (0: 128) being dark. Paper
// edges are looked for within lMarginX thousandths of an inch of the left and right edges and
// lMarginY of the top and bottom ones; what lies further in is paper. DetectWidth finds the
// columns only (y and height 0), DetectWaku the frame. Both answer the address of the found
// rectangle in the record, or null (error kErrorBadFormat) when no paper was found. 48 bytes.
struct DetectWidthParams {
  DWORD dwSize;
  int32_t lX;  // out: the found rectangle
  int32_t lY;
  int32_t lWidth;
  int32_t lHeight;
  int32_t alReserved6To8[3];
  int32_t lMarginX;
  int32_t lMarginY;
  int32_t lThreshold;
  int32_t lReserved12;
};
static_assert(sizeof(DetectWidthParams) == 48);

// DetectOutline finds the paper's left and right edge on every line (light: at or above
// lSliceLevel, 0: 128; edges looked for within lMarginX / lMarginY thousandths of an inch of the
// image's edges, as in DetectWidthParams), and keeps the outline in the library under the
// record's lHandle; lOffset micrometres move it outward (negative: inward). ImageMask fills
// what lies outside the outline with white (a clear bit, 255), on an image of the detected
// geometry. ReleaseOutline gives the outline back. Each answers 0, or -1 with its error
// (kErrorBadFormat: no paper, no outline, another geometry). 44 bytes.
struct OutlineParams {
  DWORD dwSize;
  int32_t lMarginX;
  int32_t lMarginY;
  int32_t lHandle;      // the library's, 0 while no outline is kept
  int32_t lTop;         // out: the first and last lines that hold paper
  int32_t lBottom;
  int32_t alReserved7To8[2];
  int32_t lSliceLevel;
  int32_t lOffset;
  int32_t lReserved11;
};
static_assert(sizeof(OutlineParams) == 44);

// The exports, by their types.
using FilterFn = int32_t (*)(IMAGEINFOHEADER* pDst, IMAGEINFOHEADER* pSrc, void* pParams);
using HandleFn = int32_t (*)(void* pParams);      // Create.../Release...Handle
using ParamsFn = int32_t (*)(void* pParams);      // NegaPosiJudge, Hist2Brightness
using BrightnessToSlicelevelFn = int32_t (*)(int32_t lBrightness);
using GetGammaDataFn = int32_t (*)(BYTE* pTable, int32_t lEntries, int32_t lBitsPerPixel, int32_t lParam,
                                   int32_t lBrightness, int32_t lContrast);
using GetLastErrorFn = int32_t (*)();
using DetectFn = int32_t (*)(IMAGEINFOHEADER* pImage, void* pParams);  // IsBlankPageEx2, DetectOutline, ImageMask
using DetectRectFn = int32_t* (*)(IMAGEINFOHEADER* pImage, void* pParams);  // DetectWidth, DetectWaku

}  // namespace km::ruvip
