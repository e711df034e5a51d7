// A batch scanned through ZonMain the way an image-capture host takes it: the host becomes the
// next element of the driver's chain (ZON_DRV_SETNEXT), so each page's parameter tags reach it
// when it sends ZON_DRV_FORWARD; it then takes the page's image block by block with ZON_DRV_DATA
// until the driver answers ZON_ERR_ENDZONE. Start stack, start page, end page and end stack frame
// the pages; a start page answered with ZON_ERR_NOPAGE is the empty feeder that ends the batch.
#pragma once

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

  // Scans until the feeder is empty, `maxPages` pages (0: no limit), the sink stops or `stop`
  // cancels the batch.
  BatchOutcome Run(const PageSink& sink, int32_t maxPages, const StopCheck& stop = {});

 private:
  static int32_t ElementProc(uintptr_t handle, uint32_t code, uintptr_t param1, uintptr_t param2);
  int32_t Receive(uint32_t code, uintptr_t param1, uintptr_t param2);
  // Takes one page after a successful start page; the driver's failing answer, or 0.
  int32_t TakePage(ScannedPage& page, std::string& step, std::string& problem, const StopCheck& stop, bool& cancelled);

  const DriverHost& m_host;
  uint32_t m_function = 0;
  uint32_t m_handle = 0;
  PageTags* m_tags = nullptr;  // the page whose tags arrive
};

// Whether the page is a back side, as the driver's tags with the page say: LastPageSide, which
// the driver sends as each side ends (1 the back); without it the page's window index (back
// windows are negative). A page the driver names no side of is a front: the host does not guess.
bool IsBackSide(const PageTags& tags);

// The page's image from its tags and data: width, rows, samples, bits, photometric, resolution,
// fill order. Empty text on success, else what is wrong.
std::string BuildPageImage(const PageTags& tags, PageBytes data, PageImage& image);

}  // namespace km::tools
