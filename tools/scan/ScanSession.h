// A batch scanned through ZonMain the way an image-capture host takes it: the host becomes the
// next element of the driver's chain (ZON_DRV_SETNEXT), so each page's parameter tags reach it
// when it sends ZON_DRV_FORWARD; it then takes the page's image block by block with ZON_DRV_DATA
// until the driver answers ZON_ERR_ENDZONE. Start stack, start page, end page and end stack frame
// the pages; a start page answered with ZON_ERR_NOPAGE is the empty feeder that ends the batch.
//
// A host takes the batch either whole (Run, each page handed over once it is complete) or step by
// step (BeginBatch, StartPage, ReadBlock until the page's end, EndPage, ..., EndBatch), placing
// each block where it wants it: a host that writes or hands on the page as it arrives. One thread
// at a time drives a session; a stop is checked by the caller between blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "scan/PageImage.h"

namespace km::tools {

class DriverHost;

// What came with a page besides its pixels: the tags the driver forwarded, by id, as texts.
using PageTags = std::map<uint16_t, std::string>;

struct ScannedPage {
  int32_t index = 0;      // 1, 2, ... in the order taken
  bool back = false;      // a back side, as the driver's tags name it (IsBackSide)
  PageImage image;
  PageTags tags;
  uint32_t bytes = 0;     // image bytes taken from the driver
};

struct BatchOutcome {
  int32_t pages = 0;          // pages taken whole
  int32_t failure = 0;        // the driver's answer that ended the batch early, else 0
  std::string failedStep;     // what was asked when it failed
  std::string problem;        // a page the host cannot take (the failure is ZON_ERR_SOFTWARE)
  bool stopped = false;       // the page sink asked to stop
  bool cancelled = false;     // the host asked to stop: the batch was cancelled through the driver
};

// The layout of a page as its tags give it, known when the page starts.
struct PageLayout {
  uint32_t width = 0;         // pixels a row
  uint32_t height = 0;        // rows the tags promise; 0 when they do not tell
  uint16_t samples = 1;       // 1 or 3
  uint16_t bits = 1;          // 1 or 8 (16 passes through)
  bool minIsWhite = false;    // bi-level or grey data with 0 = white
  bool reversedBits = false;  // fill order 2: the bits of a byte in reverse order
  int32_t compression = 1;    // 1 none, 6/7 JPEG (the data is then one JPEG stream)
  double xDpi = 0, yDpi = 0;

  size_t Stride() const { return (static_cast<size_t>(width) * samples * bits + 7) / 8; }
  bool IsJpeg() const { return compression == 6 || compression == 7; }
};

// Empty text when the tags give a usable layout, else what is wrong with them. A JPEG page's
// geometry is its stream's: its tags are not checked.
std::string PageLayoutFromTags(const PageTags& tags, PageLayout& layout);
// Reverses the order of the bits in each byte: data of fill order 2 as the writers take it.
void ReverseBits(uint8_t* data, size_t size);

class ScanSession {
 public:
  // Returns false to stop after this page.
  using PageSink = std::function<bool(ScannedPage&)>;
  // Asked before each page and each block: true cancels the batch, the page begun dropped.
  using StopCheck = std::function<bool()>;

  explicit ScanSession(const DriverHost& host);
  // Leaves the driver's chain while the instance is open; after its end there is no chain to
  // leave (and the driver's pause for a host that leaves it is spared).
  ~ScanSession();
  ScanSession(const ScanSession&) = delete;
  ScanSession& operator=(const ScanSession&) = delete;

  // The largest block one ZON_DRV_DATA takes: its count has 16 bits.
  static constexpr size_t kBlockSize = 0xFFFF;

  // Joins the driver's chain and starts the batch (ZON_DRV_SETNEXT, ZON_DRV_SSTACK): the driver's
  // failing answer (the step named in `step`), else 0.
  int32_t BeginBatch(std::string& step);
  // Starts the next page (ZON_DRV_SPAGE, then ZON_DRV_FORWARD for its tags): fills page.index
  // (1, 2, ... in the batch) and page.tags. Returns 0, or the driver's answer; ErrorCode(answer)
  // == ZON_ERR_NOPAGE with `step` kStartingPage is the empty feeder. `step` names what was asked.
  int32_t StartPage(ScannedPage& page, std::string& step);
  // The next bytes of the page begun, into `into` (at most `size`, and at most kBlockSize a call):
  // the count (> 0), 0 at the page's end (ZON_ERR_ENDZONE or an empty block), or the driver's
  // failing answer (< 0). The bytes land where the caller points: no copy. `size` 0 is
  // ZON_ERR_PARAM.
  int32_t ReadBlock(uint8_t* into, size_t size);
  // Takes the data of the page begun whole into page.image (read as ReadBlock reads it, checked
  // before the page ends); the driver's failing answer, ZON_ERR_SOFTWARE with `problem` for a page
  // the host cannot take, or 0; `cancelled` when `stop` asked before a block (the page is then
  // dropped). `step` names what was asked.
  int32_t TakePage(ScannedPage& page, std::string& step, std::string& problem, const StopCheck& stop, bool& cancelled);
  // Ends the page taken whole (ZON_DRV_EPAGE): page.tags gets the tags that came with its data
  // too, page.back is set from them and page.bytes is the count of bytes read.
  void EndPage(ScannedPage& page);
  // Ends the batch (ZON_DRV_ESTACK); with `clearAhead` first drops the pages the driver scanned
  // ahead (ZON_DRV_SCANAHEADCLEAR), as after a stop or a cancel. The driver's failing answer
  // (ZON_ERR_NOPAGE is not one), else 0.
  int32_t EndBatch(bool clearAhead);

  // Scans until the feeder is empty, `maxPages` pages (0: no limit), the sink stops or `stop`
  // cancels the batch.
  BatchOutcome Run(const PageSink& sink, int32_t maxPages, const StopCheck& stop = {});

  // The steps' names, as `step` gives them.
  static constexpr const char* kStartingPage = "starting a page";

 private:
  static int32_t ElementProc(uintptr_t handle, uint32_t code, uintptr_t param1, uintptr_t param2);
  int32_t Receive(uint32_t code, uintptr_t param1, uintptr_t param2);

  const DriverHost& m_host;
  uint32_t m_function = 0;
  uint32_t m_handle = 0;
  std::array<uint32_t, 4> m_record{};  // this element as the driver's chain holds it
  bool m_receiving = false;            // from a start page to its end: tags arriving are the page's
  PageTags m_tags;                     // the tags of the page begun
  int32_t m_started = 0;               // pages started in the batch
  uint32_t m_bytes = 0;                // bytes read of the page begun
};

// Whether the page is a back side, as the driver's tags with the page say: LastPageSide, which
// the driver sends as each side ends (1 the back); without it the page's window index (back
// windows are negative). A page the driver names no side of is a front: the host does not guess.
bool IsBackSide(const PageTags& tags);

// The page's image from its tags and data: width, rows, samples, bits, photometric, resolution,
// fill order. Empty text on success, else what is wrong.
std::string BuildPageImage(const PageTags& tags, PageBytes data, PageImage& image);

}  // namespace km::tools
