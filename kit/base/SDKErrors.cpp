// The module's error texts, the error-text builder, the error box and the out-of-memory policy.
#include "kit/base/SDKErrors.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "kit/base/DriverInstanceBlock.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/SDKTrace.h"
#include "platform/msgbox.h"
#include "platform/threads.h"

namespace {

// The module's error codes with their string resources: a code the module carries no text for
// has none here (null), and the host gets the runtime's text for it, or its buffer untouched.
// Codes that only single operations use (-4403, -4629 ...) are defined where they arise.
constexpr SDKErrorEntry kErrors[] = {
    {-4400, "ZON_ERR_NOTREADY", "Scanner is not ready. (Power may have been cycled.) Try operation again."},
    {-4401, "ZON_ERR_NOPAGE", "No page was found in the feeder."},
    {-4408, "ZON_ERR_SCANPARAM", "Scanner parameters are incorrect."},
    {-4410, "ZON_ERR_TIMEOUT", "Scanner timed out, check paper feeder."},
    {-4426, "ZON_ERR_PAPERJAM", "Paper jammed in scanner; clear paper and continue."},
    {-4429, "ZON_ERR_COVEROPEN", "Scanner cover is open."},
    {-4430, "ZON_ERR_LAMP", "Lamp was over."},
    {-4431, "ZON_ERR_HARDWARE", "Scanner hardware problem."},
    {-4433, "ZON_ERR_SOFTWARE", "Scanner control software detected error."},
    {-4437, "ZON_ERR_DEVICEBUSY", nullptr},
    {-4438, "ZON_ERR_CMDSEQUENCE", "Scanner command invalid in current state."},
    {-4463, "ZON_ERR_RESOLUTION", nullptr},
    {-4464, "ZON_ERR_BATCHSEP", "This application does not support batch separation."},
    {-4500, "ZON_ERR_NOMEM", "Not enough memory."},
    {-4501, "ZON_ERR_PARAM", nullptr},
    {-4502, "ZON_ERR_NOTAG", nullptr},
    {-4510, "ZON_ERR_BADHANDLE", "Invalid file handle."},
    {-4512, "ZON_ERR_WRITE", "Can't write to file."},
    {-4514, "ZON_ERR_NOTFOUND", "File not found."},
    {-4515, "ZON_ERR_OPEN", "Can't open file."},
    {-4517, "ZON_ERR_SEEK", "Seek error."},
    {-4522, "ZON_ERR_ENDZONE", nullptr},
    {-4523, "ZON_ERR_UNKNOWN", "Unknown error."},
    {-4526, "ZON_ERR_CANCEL", "User cancelled operation."},
    {-4536, "ZON_ERR_NODEVICE", "Can't locate device; check cable and power."},
    {-4539, "ZON_ERR_DRIVERBUSY", "Driver in use by another program."},
    {-4556, "ZON_ERR_ASPIPENDING", nullptr},
    {-4557, "ZON_ERR_ASPIABORTED", "ASPI command aborted."},
    {-4558, "ZON_ERR_ASPIBADCMD", nullptr},
    {-4559, "ZON_ERR_ASPIBADHA", nullptr},
    {-4560, "ZON_ERR_ASPINODEVICE", nullptr},
    {-4561, "ZON_ERR_SCSIERROR", nullptr},
    {-4579, "ZON_ERR_RESERVED", nullptr},
    {-4587, "ZON_ERR_REMOTE", nullptr},
    {-4619, "ZON_ERR_DOUBLEFEED", "A double paper-feed has occured. Please check the document and the scanned image on the display and scan the document again."},
    {-4630, "ZON_ERR_LOCK", "The device could not be locked.  Check that another application isn't using the device."},
    {-4640, "ZON_ERR_HANDSHAKE", nullptr},
    {-4700, nullptr, "None"},
    {-4702, "ZON_ERR_NOLIBRARY", "Cannot found library."},
    {-4703, "ZON_ERR_BADLIBRARY", "Illegal libray file."},
    {-4707, "ZON_ERR_STAPLE", "Staple detected."},
    {-4708, "ZON_ERR_DEVICEMEMORY", "Scanner out of memory."},
    {-4710, "ZON_ERR_SKEW", "A document was skewed. Please remove the document and scan it again."},
    {-4716, nullptr, "Power on Reset or Bus Device Reset"},
    {-4761, "ZON_ERR_TOOMANYPAGES", "Verify count mismatch.  Too many pages found in the feeder."},
    {-4762, "ZON_ERR_TOOFEWPAGES", "Verify count mismatch.  Too few pages found in the feeder."},
    {-4764, nullptr, "The image is too large."},
    {-4791, "ZON_ERR_IMPRINTER", "Imprinter Error"},
};

constexpr int32_t kCodeTextSize = 132;
constexpr int32_t kTagTextSize = 256;
constexpr uint32_t kTagTextMarker = 0xFF800000u;  // asks the runtime for an error tag's text

// Per thread: a text being built (re-entry guard), and the allocation under way. The guard only
// stops a text's building from reaching itself, so it is kept per thread rather than once for
// the process: the scan and filter threads show error boxes too, and a guard another thread
// raised would leave their boxes without a text. It holds the id of the thread that set it: a
// text whose building an exception left would otherwise keep it set for every later routine the
// platform runs on the same thread.
thread_local DWORD t_dwFormatting = 0;
thread_local size_t t_AllocationSize = 0;
thread_local bool t_bReported = false;
thread_local bool t_bInHandler = false;

// The process's handler of failed object allocations.
void NewHandler() {
  if (!t_bInHandler) {
    t_bInHandler = true;
    try {
      SDKOutOfMemoryHandler(t_AllocationSize);
    } catch (...) {
    }
    t_bInHandler = false;
    t_bReported = true;
  }
  throw std::bad_alloc();
}

}  // namespace

const SDKErrorEntry* SDKErrorTable(size_t* pCount) {
  if (pCount) *pCount = sizeof(kErrors) / sizeof(kErrors[0]);
  return kErrors;
}

const char* SDKErrorTextOf(int32_t lCode) {
  for (const auto& e : kErrors)
    if (e.lCode == lCode) return e.pszText;
  return nullptr;
}

int32_t SDKFormatErrorText(SDKDriverBaseC* pDriver, int32_t lCode, char* pszText, uint32_t dwFlags) {
  if (lCode >= 0) return 0;
  uint32_t value = static_cast<uint32_t>(lCode);
  bool plain = (value >> 16) == 0xFFFF;
  if (!plain && !pDriver) {
    lCode = static_cast<int16_t>(value >> 16);
    value = static_cast<uint32_t>(lCode);
    plain = true;
  }
  int32_t number = plain ? static_cast<int16_t>(value & 0xFFFF) : static_cast<int16_t>(value >> 16);
  const DWORD dwThread = GetCurrentThreadId();
  if (t_dwFormatting == dwThread || !pszText) return number;
  t_dwFormatting = dwThread;

  char codeText[kCodeTextSize] = "";
  char tagText[kTagTextSize] = "";
  bool tagCounts = false;
  if (!plain) {
    uint32_t context = pDriver->m_pContextBlock ? pDriver->m_pContextBlock->dwSelfHandle : 0;
    SDKRtErrorText(context, lCode, codeText, kCodeTextSize);
    int32_t tagCode = static_cast<int32_t>(kTagTextMarker | (value & 0xFFFF));
    tagCounts = SDKRtErrorText(context, tagCode, tagText, kTagTextSize) >= 0;
  } else {
    SDKRtErrorText(0, lCode, codeText, kCodeTextSize);
  }
  if (tagCounts && (dwFlags & 0xFF) == 0)
    snprintf(pszText, SDK_ERROR_TEXT_SIZE, "%s [%s] (%d)", codeText, tagText, number);
  else
    snprintf(pszText, SDK_ERROR_TEXT_SIZE, "%s (%d)", codeText, number);
  t_dwFormatting = 0;
  return number;
}

int32_t SDKShowErrorBox(SDKDriverBaseC* pDriver, int32_t lCode) {
  if (lCode >= 0) return 0;
  SDKContextGuardC guard(pDriver);
  char text[SDK_ERROR_TEXT_SIZE] = "";
  int32_t number = SDKFormatErrorText(pDriver, lCode, text, 0);
  HWND owner = pDriver ? pDriver->m_hwndDialog : nullptr;
  std::string caption = SDKLocalise("Scanner Error");
  MessageBox(owner, text, caption.c_str(), MB_ICONINFORMATION);
  return number;
}

int32_t SDKOutOfMemoryHandler(size_t size) {
  static const char kText[] = "VNKIT: Out of Memory (allocation size %d)";
  // The localised form is data: the size goes in by replacement, never through it as a format.
  std::string text = SDKLocalise(kText);
  size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(static_cast<int32_t>(size)));
  std::string caption = SDKLocalise("Memory Error");
  MessageBox(nullptr, text.c_str(), caption.c_str(), MB_ICONINFORMATION);
  SDKPrint(SDK_TRACE_SCAN_THRD, "VNKIT: Out of Memory (allocation size %d)", static_cast<int32_t>(size));
  return 0;
}

void SDKInstallOutOfMemoryHandler() { std::set_new_handler(NewHandler); }

SDKAllocationNoticeC::SDKAllocationNoticeC(size_t size) : m_Previous(t_AllocationSize) {
  t_AllocationSize = size;
  t_bReported = false;
}

SDKAllocationNoticeC::~SDKAllocationNoticeC() { t_AllocationSize = m_Previous; }

void SDKAllocationNoticeC::Failed() {
  if (!t_bReported) SDKOutOfMemoryHandler(t_AllocationSize);
  t_bReported = false;
}
