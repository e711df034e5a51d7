// The kit filter thread: its pipe, its body and state machine, and the reading of a container.
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKErrors.h"
#include "kit/base/SDKFilterPipeEndC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/filters/CMainFilter.h"
#include "kit/ipmanager/CIPManager.h"
#include "kit/ipmanager/SDKIPTags.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/com.h"
#include "platform/sync.h"

namespace {

constexpr int32_t kFilterSetupFailed = -4614;
constexpr uint16_t kFiltTagScanOrientation = 0x113;
constexpr uint16_t kFiltTagDataOrientation = 0x114;
constexpr uint16_t kFiltTagCompression = 0x103;
constexpr uint16_t kFiltTagScanType = 0x514;
constexpr uint16_t kFiltTagComponentOn = 0x1521;
constexpr uint16_t kFiltTagPageCompressed = 0x7844;
constexpr uint16_t kFiltTagEmptyPage = 0x7841;
constexpr uint16_t kFiltTagReaderMode = 0x766;
constexpr uint16_t kFiltReaderSetup = 0x7654;
constexpr int32_t kFiltReaderWorkBuffer = 8192;

// Long tags that describe the image: they go into the page's container.
constexpr uint16_t kFiltContainerTags[] = {256, 257, 258, 259, 262, 266, 274, 277, 284, 286, 287, 292, 0x133A};

bool FiltIsContainerTag(uint16_t wTag) {
  for (uint16_t t : kFiltContainerTags)
    if (t == wTag) return true;
  return false;
}

bool FiltIsTagType(int32_t type) { return type == SDK_MSG_TAG_LONG || type == SDK_MSG_TAG_RAT || type == SDK_MSG_TAG_ASCII; }

[[noreturn]] void FilterUnexpected(SDKMsgC* pMsg) {
  delete pMsg;
  SDKPrint(SDK_TRACE_FILT_THRD, "unexpected message; throwing ZON_ERR_SOFTWARE\n");
  throw ZON_ERR_SOFTWARE;
}

// A resolution for the container: numerator in the high, denominator in the low 16 bits, each at
// most 0x7FFF (as is, else reduced, else scaled so the larger term is 0x7FFF).
//
// Not PackRatio15 (the preview's zoom ratio), though the two agree while both terms fit: above
// 0x7FFF PackRatio15 takes one off a scaled denominator, which brings 40001/1 to 0x7FFF/0, a
// resolution with no denominator; here a denominator that is not 0 stays 1 or more, as it is
// rounded. And PackRatio15 caps a term beside a 0 at 0x7FFF, where a reduction here leaves the
// 0 and makes the other term 1.
uint32_t FiltPackResolution(int32_t lNumerator, int32_t lDenominator) {
  uint64_t n = lNumerator < 0 ? 0 : static_cast<uint64_t>(lNumerator);
  uint64_t d = lDenominator < 0 ? 0 : static_cast<uint64_t>(lDenominator);
  constexpr uint64_t kMax = 0x7FFF;
  if (n > kMax || d > kMax) {
    const uint64_t g = std::gcd(n, d);
    if (g > 1) {
      n /= g;
      d /= g;
    }
  }
  if (n > kMax || d > kMax) {
    if (n >= d) {
      d = (d * kMax + n / 2) / n;
      n = kMax;
      if (d == 0 && lDenominator > 0) d = 1;
    } else {
      n = (n * kMax + d / 2) / d;
      d = kMax;
    }
  }
  return static_cast<uint32_t>(n << 16 | d);
}

// A held tag message sent into the pipe end, so it reaches the output queue behind the page.
void FiltSendTagToPipe(const SDKFilterPipeEndC& pipe, SDKMsgC* pMsg) {
  switch (pMsg->GetType()) {
    case SDK_MSG_TAG_LONG: {
      auto* tag = static_cast<SDKMsgTagLongC*>(pMsg);
      pipe.Send(ZON_TAG_SET_LONG, tag->GetTag(), static_cast<uintptr_t>(static_cast<uint32_t>(tag->GetValue())));
      break;
    }
    case SDK_MSG_TAG_RAT: {
      auto* tag = static_cast<SDKMsgTagRatC*>(pMsg);
      int32_t rational[2] = {tag->GetNumerator(), tag->GetDenominator()};
      pipe.Send(ZON_TAG_SET_RATIONAL, tag->GetTag(), reinterpret_cast<uintptr_t>(rational));
      break;
    }
    case SDK_MSG_TAG_ASCII: {
      auto* tag = static_cast<SDKMsgTagAsciiC*>(pMsg);
      pipe.Send(ZON_TAG_SET_ASCII, tag->GetTag(), reinterpret_cast<uintptr_t>(tag->GetText()));
      break;
    }
    default:
      break;
  }
  delete pMsg;
}

// The first message of a queue only this thread reads, or null when it is empty.
SDKMsgC* FiltTakeHeld(SDKQueueC& queue) { return queue.IsEmpty() ? nullptr : queue.GetBuffer(0, nullptr, SDK_TRACE_FILT_THRD); }

// Reads a container through the runtime's reader "FROMZONM" into the pipe end: the reader is
// started on the container, given the long tags and joined to the pipe end (the tags first, or,
// with bJoinFirst, after the join), and run. 0 or the runtime's negative answer.
int32_t FiltReadThroughReader(void* pImage, const SDKFilterPipeEndC& pipe,
                          const std::vector<std::pair<uint16_t, int32_t>>& tags, bool bJoinFirst = false) {
  SDKNextElement reader{};
  int32_t result = SDKRtCreateModuleElement("FROMZONM", &reader);
  if (result < 0) return result;
  result = SDKRtGiveImage(&reader, pImage);
  if (result >= 0) {
    auto join = [&] { SDKSendToModule(reader, ZON_DRV_SETNEXT, reinterpret_cast<uintptr_t>(&pipe.Record()), 0); };
    if (bJoinFirst) join();
    for (const auto& [tag, value] : tags)
      SDKSendToModule(reader, ZON_TAG_SET_LONG, tag, static_cast<uintptr_t>(static_cast<uint32_t>(value)));
    if (!bJoinFirst) join();
    SDKSendToModule(reader, kFiltReaderSetup, 0x3210, 0x8000);
    std::vector<uint8_t> work(kFiltReaderWorkBuffer);
    result = SDKRtRunModule(&reader, work.data(), kFiltReaderWorkBuffer);
    SDKSendToModule(reader, ZON_DRV_SETNEXT, 0, 0);
  }
  SDKRtCloseModuleElement(&reader);
  return result;
}

}  // namespace

// ---- The pipe ----

bool SDKDriverBaseC::ImageProcessingOn() {
  auto on = [](SDKTagBaseC* tag) { return tag && tag->GetLong(0) != 0; };
  return on(FindTag(kFiltTagComponentOn)) || on(FindTagByName("BarcodeEnabled")) || on(FindTagByName("PatchcodeEnabled")) ||
         on(FindTagByName("BlackBorderRemoval")) || on(FindTagByName("Deskew"));
}

std::string SDKDriverBaseC::GetFilterPipe() {
  SDKTagBaseC* scan = FindTag(kFiltTagScanOrientation);
  SDKTagBaseC* data = FindTag(kFiltTagDataOrientation);
  const int32_t scanValue = scan ? scan->GetLong(0) : 1;
  const int32_t dataValue = data ? data->GetLong(0) : 1;
  bool rotate = ((dataValue - scanValue) & 3) + 1 != 1;
  if (m_lAreaAxisMode == 0) rotate = false;  // the model does not let the kit turn pages
  SDKTagBaseC* compression = FindTag(kFiltTagCompression);
  const bool group4 = compression && compression->DriverGetLong(0) == 4;
  if (ImageProcessingOn()) {
    if (m_lKey12050 == 2) return "fake pipe";
    if (rotate) return "ZONROT,1|ZONIP";
    return group4 ? "G42RUN|RUN2RAS|ZONIP" : "ZONIP";
  }
  if (!rotate) return std::string();
  return group4 ? "ZONROT" : "ZONROT,1";
}

// ---- The components, through the driver's manager ----

bool SDKDriverBaseC::PrepareImageComponents(uint32_t dwMarks) {
  if (!m_pIPManager) return false;
  SDKIPLoadSettings(*this, *m_pIPManager, true);
  return m_pIPManager->BeginBatch(dwMarks);
}

void SDKDriverBaseC::RunImageComponents(void* pImage, uint32_t, const SDKNextElement& pipeEnd) {
  if (!m_pIPManager || !m_pIPManager->ProcessPage(pImage, pipeEnd)) throw ZON_ERR_SOFTWARE;
}

void SDKDriverBaseC::DetectImageCodes(void* pImage, const SDKNextElement& pipeEnd) {
  if (m_pIPManager) m_pIPManager->DetectCodes(pImage, pipeEnd);
}

// ---- The driver's chain of filters ----

SDKQueueC* SDKDriverBaseC::StartFilterChain(SDKQueueC* pInput) {
  m_FilterManager.RemoveAll();
  m_bMainFilterCreated = false;  // the chain of an earlier batch went with its main filter
  m_FilterManager.SetInputQueue(pInput);
  AddFilters(m_FilterManager);
  if (m_FilterManager.GetCount() == 0) return pInput;
  if (!m_bMainFilterCreated) CreateMainFilter();
  m_FilterManager.StartAll();
  return m_FilterManager.GetOutputQueue();
}

void SDKDriverBaseC::CreateMainFilter() {
  m_bMainFilterCreated = true;
  SDKQueueC* input = m_FilterManager.GetOutputQueue();
  if (auto* filter = new (std::nothrow) CMainFilter(*this)) m_FilterManager.AddFilter(filter);
  m_PageFlow.SetFilterQueues(input, m_FilterManager.GetOutputQueue());
  m_PageFlow.CreateFilterEvents();
}

// ---- The thread ----

void SDKDriverBaseC::RunFilterPages() { RunFilterPagesOn(m_PageFlow.GetFilterInput(), m_PageFlow.GetFilterOutput()); }

void SDKDriverBaseC::RunFilterPagesOn(SDKQueueC* pInput, SDKQueueC* pOutput) {
  m_bFilterThreadRunning.store(true);
  // The image-processing components are COM objects of this thread.
  const bool com = ImageProcessingOn() && CoInitialize(nullptr) >= 0;
  // Whatever the loop throws ends here, with COM and the running flag put back. The loop ends
  // its batch in pOutput itself unless it throws on the way out: the failure then ends it, so
  // that the host is not left waiting for an end that does not come.
  int32_t failure = 0;
  try {
    FilterPages(pInput, pOutput);
  } catch (int32_t code) {
    failure = code != 0 ? code : ZON_ERR_SOFTWARE;
  } catch (...) {
    failure = ZON_ERR_SOFTWARE;
  }
  if (failure != 0) {
    SDKPrint(SDK_TRACE_FILT_THRD, "RunFilterPages: FilterPages failed with %d\n", failure);
    if (pOutput) pOutput->PutBuffer(new (std::nothrow) SDKMsgErrorC(failure));
  }
  if (com) CoUninitialize();
  m_bFilterThreadRunning.store(false);
}

void SDKDriverBaseC::FilterPages(SDKQueueC* pInput, SDKQueueC* pOutput) {
  SDKPrint(SDK_TRACE_FILT_THRD, "FilterPages called.\n");
  if (HANDLE started = m_PageFlow.GetFilterStartEvent()) {
    SDKPrint(SDK_TRACE_FILT_THRD, "Waiting for Scan Thread init function to complete");
    WaitForSingleObject(started, INFINITE);
    SDKPrint(SDK_TRACE_FILT_THRD, "Done waiting for Scan Thread init function to complete");
  }
  if (!pInput || !pOutput) {
    if (pOutput) pOutput->PutBuffer(new SDKMsgErrorC(ZON_ERR_SOFTWARE));
    return;
  }

  SDKQueueC qHoldTags;
  SDKFilterPipeEndC pipe(pOutput);
  std::unique_ptr<SDKMsgC> last;  // the message the thread ends with
  SDKMsgC* msg = nullptr;         // the message in hand
  // The driver's image-processing manager holds the page's tag set; a driver that has not started
  // has none, and a manager of the batch's own stands in.
  CIPManager batchManager(this);
  CIPManager& ip = m_pIPManager ? *m_pIPManager : batchManager;
  auto releaseImage = [&ip] { ip.ClosePageTags(); };
  bool ipBatch = false;  // the manager's run began

  try {
    // ---- Set-up ----
    int32_t opened = pipe.Open();
    if (opened < 0) {
      // The batch ends with the failure; its input is read to its end, so the scan thread is
      // not left waiting on a queue nobody reads.
      SDKShowErrorBox(this, opened);
      m_PageFlow.ScanAheadClearInternal(*pInput);
      throw opened;
    }
    uint32_t marks = 0;
    bool components = false;
    const bool processing = ImageProcessingOn();
    ip.Command(processing ? 1 : 3);
    ipBatch = true;
    if (processing) {
      auto on = [](SDKTagBaseC* tag) { return tag && tag->GetLong(0) != 0; };
      if (on(FindTag(kFiltTagComponentOn))) marks |= kIPMarkComponent;
      if (on(FindTagByName("BarcodeEnabled")) || on(FindTagByName("PatchcodeEnabled"))) marks |= kIPMarkCodes;
      if (on(FindTagByName("Deskew")) || on(FindTagByName("BlackBorderRemoval")))
        marks |= kIPMarkDeskewBorder | kIPMarkComponent;
      try {
        components = PrepareImageComponents(marks);
      } catch (...) {
        SDKPrint(SDK_TRACE_FILT_THRD, "FilterPages: image-processing set-up failed\n");
        m_PageFlow.ScanAheadClearInternal(*pInput);
        throw kFilterSetupFailed;
      }
    }

    // ---- Pages ----
    enum State { Start, Tags, Data, Next } state = Start;
    bool dataSeen = false;
    bool compressed = false;
    int32_t compression = 1;

    auto separatorFlush = [&](bool inData) {
      SDKPrint(SDK_TRACE_FILT_THRD, " Filter Got Batch Sep Error\n");
      ip.FinishPageTags();
      if (inData && dataSeen) {
        pOutput->PutBuffer(new SDKMsgWindowStartC(1));
        pOutput->PutBuffer(new SDKMsgTagLongC(kFiltTagEmptyPage, 0));
        auto* empty = new SDKMsgDataC<0x2000>;
        empty->SetSize(0);
        pOutput->PutBuffer(empty);
      } else if (!inData) {
        pOutput->PutBuffer(new SDKMsgWindowStartC(1));
      }
      SDKPrint(SDK_TRACE_FILT_THRD, "Start processing qHoldTags\n");
      while (SDKMsgC* held = FiltTakeHeld(qHoldTags)) {
        if (held->GetType() == SDK_MSG_TAG_LONG && static_cast<SDKMsgTagLongC*>(held)->GetTag() == TAG_JOBSEPDETECTED) {
          delete held;
        } else {
          pOutput->PutBuffer(held);
        }
      }
      SDKPrint(SDK_TRACE_FILT_THRD, "End processing qHoldTags\n");
      pOutput->PutBuffer(new SDKMsgTagLongC(TAG_JOBSEPDETECTED, 1));
      pOutput->PutBuffer(msg);
      msg = nullptr;
      state = Next;
    };

    auto producePage = [&] {
      void* image = ip.GetPageTagsHandle();
      int32_t spp = 1, bps = 1;
      SDKRtGetImageTag(image, 277, &spp);
      SDKRtGetImageTag(image, 258, &bps);
      const bool colourOrGrey = spp > 1 || bps > 1;
      // The components take pages as rows of samples; a compressed page goes on as it came.
      const bool rows = !compressed && (compression == 1 || compression == 0);
      if (components && rows &&
          (((marks & kIPMarkDeskewBorder) && colourOrGrey) || ((marks & kIPMarkComponent) && spp == 1 && bps == 1))) {
        RunImageComponents(image, marks, pipe.Record());
      } else {
        std::vector<std::pair<uint16_t, int32_t>> tags;
        for (uint16_t tag : {277, 258, 262, 284}) {
          int32_t value = 0;
          if (SDKRtGetImageTag(image, tag, &value) >= 0) tags.emplace_back(tag, value);
        }
        tags.emplace_back(uint16_t{259}, compressed ? 1 : compression);
        int32_t result = FiltReadThroughReader(image, pipe, tags);
        if (result < 0) throw result;
      }
      // The codes found on the page follow its data.
      if (components && rows && (marks & kIPMarkCodes)) DetectImageCodes(image, pipe.Record());
    };

    for (bool running = true; running;) {
      if (!msg) msg = pInput->GetBuffer(0, nullptr, SDK_TRACE_FILT_THRD);
      const int32_t type = msg->GetType();
      switch (state) {
        case Start:
          SDKPrint(SDK_TRACE_FILT_THRD, "Waiting in start state for WINDOW_START or SCAN_DONE\n");
          if (type == SDK_MSG_WINDOW_START) {
            dataSeen = false;
            compressed = false;
            compression = 1;
            releaseImage();
            int32_t made = ip.OpenPageTags();
            delete msg;
            msg = nullptr;
            if (made < 0) throw made;
            state = Tags;
          } else if (FiltIsTagType(type)) {
            if (type == SDK_MSG_TAG_LONG && static_cast<SDKMsgTagLongC*>(msg)->GetTag() == kFiltTagScanType) {
              delete msg;
            } else {
              qHoldTags.PutBuffer(msg);
            }
            msg = nullptr;
          } else if (type == SDK_MSG_ERROR || type == SDK_MSG_SCAN_DONE) {
            last.reset(msg);
            msg = nullptr;
            running = false;
          } else if (type == SDK_MSG_WINDOW_DONE || type == SDK_MSG_DATA) {
            FilterUnexpected(std::exchange(msg, nullptr));
          } else {
            pOutput->PutBuffer(std::exchange(msg, nullptr));
          }
          break;

        case Tags:
          SDKPrint(SDK_TRACE_FILT_THRD, "Waiting in tags state for TAG_LONG, TAG_RAT, TAG_ASCII\n");
          if (type == SDK_MSG_TAG_LONG) {
            auto* tag = static_cast<SDKMsgTagLongC*>(msg);
            if (FiltIsContainerTag(tag->GetTag())) {
              ip.SetPageTag(tag->GetTag(), static_cast<uint32_t>(tag->GetValue()));
              if (tag->GetTag() == kFiltTagCompression) compression = tag->GetValue();
              delete msg;
            } else if (tag->GetTag() == kFiltTagPageCompressed) {
              compressed = true;
              delete msg;
            } else {
              qHoldTags.PutBuffer(msg);
            }
            msg = nullptr;
          } else if (type == SDK_MSG_TAG_RAT) {
            auto* tag = static_cast<SDKMsgTagRatC*>(msg);
            if (tag->GetTag() == 282 || tag->GetTag() == 283) {
              ip.SetPageTag(tag->GetTag(), FiltPackResolution(tag->GetNumerator(), tag->GetDenominator()));
              delete msg;
            } else {
              qHoldTags.PutBuffer(msg);
            }
            msg = nullptr;
          } else if (type == SDK_MSG_TAG_ASCII) {
            qHoldTags.PutBuffer(std::exchange(msg, nullptr));
          } else if (type == SDK_MSG_DATA) {
            dataSeen = true;
            state = Data;  // the data state takes it as its pending message
          } else if (type == SDK_MSG_ERROR) {
            SDKPrint(SDK_TRACE_FILT_THRD, " Filter Got Error\n");
            if (static_cast<SDKMsgErrorC*>(msg)->GetCode() == ZON_ERR_BATCHSEP) {
              separatorFlush(false);
            } else {
              last.reset(std::exchange(msg, nullptr));
              running = false;
            }
          } else if (type == SDK_MSG_WINDOW_START || type == SDK_MSG_WINDOW_DONE || type == SDK_MSG_SCAN_DONE) {
            FilterUnexpected(std::exchange(msg, nullptr));
          } else {
            pOutput->PutBuffer(std::exchange(msg, nullptr));
          }
          break;

        case Data:
          SDKPrint(SDK_TRACE_FILT_THRD, "FilterPages:  waiting in data state for DATA or WINDOW_DONE\n");
          if (type == SDK_MSG_DATA) {
            auto* data = static_cast<SDKMsgDataBaseC*>(msg);
            int32_t added = ip.AddPageData(data->GetPtr(), static_cast<int32_t>(data->GetSize()));
            delete msg;
            msg = nullptr;
            if (added < 0) throw added;
          } else if (type == SDK_MSG_TAG_LONG && (static_cast<SDKMsgTagLongC*>(msg)->GetTag() == 256 ||
                                                 static_cast<SDKMsgTagLongC*>(msg)->GetTag() == 257)) {
            delete msg;
            msg = nullptr;
          } else if (FiltIsTagType(type)) {
            qHoldTags.PutBuffer(std::exchange(msg, nullptr));
          } else if (type == SDK_MSG_ERROR) {
            SDKPrint(SDK_TRACE_FILT_THRD, " Filter Got Error\n");
            if (static_cast<SDKMsgErrorC*>(msg)->GetCode() == ZON_ERR_BATCHSEP) {
              separatorFlush(true);
            } else {
              last.reset(std::exchange(msg, nullptr));
              running = false;
            }
          } else if (type == SDK_MSG_WINDOW_START || type == SDK_MSG_SCAN_DONE) {
            FilterUnexpected(std::exchange(msg, nullptr));
          } else if (type == SDK_MSG_WINDOW_DONE) {
            delete msg;
            msg = nullptr;
            int32_t ended = ip.FinishPageTags();
            if (ended < 0) {
              m_PageFlow.ScanAheadClearInternal(*pInput);
              throw ended;
            }
            producePage();
            while (SDKMsgC* held = FiltTakeHeld(qHoldTags)) FiltSendTagToPipe(pipe, held);
            pOutput->PutBuffer(new SDKMsgWindowDoneC);
            state = Next;
          } else {
            pOutput->PutBuffer(std::exchange(msg, nullptr));
          }
          break;

        case Next:
          SDKPrint(SDK_TRACE_FILT_THRD, "Waiting in tags state for TAG_LONG, TAG_RAT, TAG_ASCII\n");
          if (FiltIsTagType(type)) {
            FiltSendTagToPipe(pipe, std::exchange(msg, nullptr));
          } else if (type == SDK_MSG_NEXTPAGE) {
            SDKPrint(SDK_TRACE_FILT_THRD, "got NEXTPAGE message in ScanNext state (good)\n");
            delete msg;
            msg = nullptr;
            pipe.Send(ZON_DRV_NEXTPAGE, 0, 0);
            releaseImage();
            state = Start;
          } else if (type == SDK_MSG_ERROR || type == SDK_MSG_SCAN_DONE) {
            last.reset(std::exchange(msg, nullptr));
            running = false;
          } else {
            releaseImage();
            state = Start;  // the message is taken again in the start state
          }
          break;
      }
    }
  } catch (int32_t code) {
    SDKPrint(SDK_TRACE_FILT_THRD, "FilterPages finishing with Error %d\n", code);
    last = std::make_unique<SDKMsgErrorC>(code);
  } catch (const SDKComponentErrorC& error) {
    SDKPrint(SDK_TRACE_FILT_THRD, "FilterPages: image-processing component failed (0x%08x)\n",
             static_cast<uint32_t>(error.hr));
    last = std::make_unique<SDKMsgErrorC>(SDKIPErrorCode(error));
  } catch (...) {
    SDKPrint(SDK_TRACE_FILT_THRD, "FilterPages finishing with ZON_ERR_SOFTWARE\n");
    last = std::make_unique<SDKMsgErrorC>(ZON_ERR_SOFTWARE);
  }

  // ---- End ----
  if (ipBatch) {
    ip.EndBatch();
    ip.Command(2);
  }
  pipe.Close();
  if (last && last->GetType() == SDK_MSG_ERROR) {
    pOutput->PutBuffer(last.release());
  } else {
    pOutput->PutBuffer(new SDKMsgScanDoneC);
  }
  delete msg;
  releaseImage();
  SDKPrint(SDK_TRACE_FILT_THRD, "Returning from FilterPages.\n");
}

// ---- A container as a page ----

int32_t SDKDriverBaseC::ReadContainerImage(void* pImage, SDKQueueC* pOutput) {
  if (!pImage) return ZON_ERR_NOPAGE;
  if (!pOutput) return ZON_ERR_PARAM;
  SDKFilterPipeEndC pipe(pOutput);
  int32_t result = pipe.Open();
  if (result >= 0) result = FiltReadThroughReader(pImage, pipe, {{kFiltTagReaderMode, 0}}, true);
  pipe.Close();
  if (result < 0) {
    SDKShowErrorBox(this, result);
    return result;
  }
  pOutput->PutBuffer(new SDKMsgWindowDoneC);
  pOutput->PutBuffer(new SDKMsgNextPageC);
  pOutput->PutBuffer(new SDKMsgScanDoneC);
  return 0;
}
