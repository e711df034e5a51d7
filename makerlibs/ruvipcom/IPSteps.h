// The steps of a processing list: the server's side of every step class (CStepCore), what the
// detection steps find on a page, and the table of the server's classes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "IPPage.h"
#include "IPSettings.h"
#include "platform/com.h"
#include "platform/interfaces/ipcomponents.h"

namespace km::ipcom {

using km::ipcomp::IIPStep;

// What a detection step found: a bar code (its text, its type bit and its rectangle in pixels)
// or a patch code (its letter in text).
struct CIPFinding {
  bool barcode = true;
  std::string text;
  int32_t type = 0;
  int32_t left = 0, top = 0, width = 0, height = 0;
};
using CIPFindings = std::vector<CIPFinding>;

// {B7A2C3D4-5E6F-4A1B-8C9D-0E1F2A3B4C5D}: asked of a step, answers its CStepCore (no reference
// is added: the caller holds the step).
inline constexpr IID IID_CStepCore = {0xB7A2C3D4, 0x5E6F, 0x4A1B, {0x8C, 0x9D, 0x0E, 0x1F, 0x2A, 0x3B, 0x4C, 0x5D}};

class CStepCore {
 public:
  virtual ~CStepCore() = default;
  virtual const CLSID& ClassId() const = 0;
  virtual const char* Name() const = 0;
  virtual bool IsBarcode() const { return false; }
  CIPSettings& Settings() { return m_settings; }
  // Works on the page: changes it (and sets changed), or adds what it finds.
  virtual HRESULT Run(CIPPage& page, CIPFindings& findings, bool& changed) = 0;
  // The step as a COM object (no reference added).
  virtual IIPStep* Step() = 0;

 protected:
  explicit CStepCore(CIPSettings settings) : m_settings(std::move(settings)) {}
  CIPSettings m_settings;
};

// The core of a step object, or null for a step of another server.
CStepCore* CoreOf(IUnknown* step);

// A new object of a class of the server answering riid, or REGDB_E_CLASSNOTREG.
HRESULT CreateObject(REFCLSID clsid, REFIID riid, void** ppv);
// A new step of a class of the server (one reference), or null.
IIPStep* NewStep(REFCLSID clsid);

// The server's classes, for its registration.
const std::vector<CLSID>& ServerClasses();

// The runs of a row of dark (1) and light (0) samples, from the first dark one, ending with a dark
// one: even indexes are dark.
struct CIPRuns {
  std::vector<int32_t> width, start;
  int32_t rowWidth = 0;
  size_t Count() const { return width.size(); }
  // The light run before run i (from the row's start for the first) and after it (to the row's end
  // for the last).
  int32_t LightBefore(size_t i) const { return i == 0 ? start[0] : width[i - 1]; }
  int32_t LightAfter(size_t i) const {
    return i + 1 < width.size() ? width[i + 1] : rowWidth - (start[i] + width[i]);
  }
};
void RowRuns(const uint8_t* dark, int32_t width, CIPRuns& runs);

// Codes read on sampled rows, joined into one finding per code: a read joins the code of the same
// kind and text that lies at the same place and was read on one of the last rows.
class CIPCodeTracks {
 public:
  explicit CIPCodeTracks(int32_t rowStep) : m_step(rowStep) {}
  void Add(bool barcode, int32_t type, const std::string& text, int32_t x0, int32_t x1, int32_t y);
  // The codes read on at least minRows rows and across at least minHeight pixels.
  void Report(int32_t minRows, int32_t minHeight, CIPFindings& findings) const;

 private:
  struct Track {
    CIPFinding code;
    int32_t lastY;
    int32_t rows;
  };
  int32_t m_step;
  std::vector<Track> m_tracks;
};

// The work of the steps.
// The skew of the page in hundredths of a degree (clockwise positive) within +-maxTenths/10.
int32_t MeasureSkew(const CIPPage& page, int32_t maxTenths);
// The page turned by -hundredths/100 degrees about its centre, the same size; uncovered corners
// take the fill colour (RGB).
CIPPage TurnPage(const CIPPage& page, int32_t hundredths, COLORREF fill);
// The border lines of a page: how many rows at the top and bottom and columns at the left and right
// are dark border.
struct CIPBorder {
  int32_t top = 0, bottom = 0, left = 0, right = 0;
};
CIPBorder FindBorder(const CIPPage& page, int32_t thresholdPercent, int32_t contrastPercent);
// The page without (mode 0) or with whitened (mode 1) border lines.
void RemoveBorder(CIPPage& page, const CIPBorder& border, int32_t mode);
// The bar codes of the kinds in mask (kCodeTypeCode39, kCodeTypeCode128) printed across the page;
// with bothWays also those printed upside down.
void FindBarcodes(const CIPPage& page, int32_t mask, bool bothWays, CIPFindings& findings);
// The patch codes of the page whose bits (1 2 3 4 6 T: bits 0 to 5) are in mask.
void FindPatchcodes(const CIPPage& page, int32_t mask, CIPFindings& findings);

}  // namespace km::ipcom
