// The preview of a page through the host's chain: the preview settings, one image per window
// acquired into runtime image containers, and the image handed to the host's paint callback.
#include <cstdlib>
#include <cstring>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/preview/SDKPreviewImage.h"
#include "kit/tags/SDKRatC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/memory.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "runtime/hostobjects.h"

namespace {

constexpr uint16_t kTagScanAhead = 0x50D;
constexpr uint16_t kTagCompression = 0x103;
constexpr uint16_t kTagXResolution = 0x11A;
constexpr uint16_t kTagXPosition = 0x11E;
constexpr uint16_t kTagYPosition = 0x11F;
constexpr uint16_t kTagImageWidth = 0x100;
constexpr uint16_t kTagImageLength = 0x101;
constexpr uint16_t kTagWindowCountFront = 0x6AC;
constexpr uint16_t kTagWindowCountBack = 0x6AB;
constexpr uint16_t kTagScanType = 0x514;
constexpr uint16_t kTagWindow = 0x69A;
constexpr uint32_t kFirstChoice = 0xFFFF;
constexpr uint32_t kLastChoice = 0xFFFE;
constexpr uint32_t kTransferBufferSize = 8192;

// The tag takes the low 16 bits and the choice the 16 above: tag 0x11A with choice 0xFFFF gives
// 0xFFFF011A.
uintptr_t TagAndChoice(uint16_t wTag, uint32_t dwChoice) { return wTag | (static_cast<uintptr_t>(dwChoice) << 16); }
uintptr_t Address(void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

SDKPreviewItemC::~SDKPreviewItemC() { Release(); }

// The source loses its pointer, so each container keeps one owner and is released once.
SDKPreviewItemC::SDKPreviewItemC(SDKPreviewItemC&& other) noexcept
    : m_lValue(other.m_lValue), m_iWindow(other.m_iWindow), m_pImage(other.m_pImage) {
  other.m_pImage = nullptr;
}

SDKPreviewItemC& SDKPreviewItemC::operator=(SDKPreviewItemC&& other) noexcept {
  // Without this test a move onto itself would release the very image it should keep.
  if (this != &other) {
    Release();
    m_lValue = other.m_lValue;
    m_iWindow = other.m_iWindow;
    m_pImage = other.m_pImage;
    other.m_pImage = nullptr;
  }
  return *this;
}

void SDKPreviewItemC::Release() {
  if (m_pImage) SDKRtReleaseImage(m_pImage);
  m_pImage = nullptr;
}

// Overwrites the current tag values through the host's chain, which is why RunPreview saves them
// before and restores them after the acquisition.
void SDKDriverBaseC::SetupPreviewChain() {
  const uint32_t own = OwnHandle();
  SDKRtChainSend(own, ZON_TAG_SET_LONG, kTagScanAhead, 0);
  SDKRtChainSend(own, ZON_TAG_SET_LONG, kTagCompression, 1);
  // Starts as 0/1, so a request that leaves it untouched passes on a defined value.
  SDKHostRational resolution{0, 1};
  SDKRtChainSend(own, ZON_CHOICE_GET_RATIONAL, TagAndChoice(kTagXResolution, kFirstChoice), Address(&resolution));
  SDKRtChainSend(own, ZON_TAG_SET_RATIONAL, kTagXResolution, Address(&resolution));
  SDKRtChainSend(own, ZON_TAG_SET_LONG, kTagXPosition, 0);
  SDKRtChainSend(own, ZON_TAG_SET_LONG, kTagYPosition, 0);
  int32_t size = 0;
  SDKRtChainSend(own, ZON_CHOICE_GET_LONG, TagAndChoice(kTagImageWidth, kLastChoice), Address(&size));
  SDKRtChainSend(own, ZON_TAG_SET_LONG, kTagImageWidth, static_cast<uint32_t>(size));
  SDKRtChainSend(own, ZON_CHOICE_GET_LONG, TagAndChoice(kTagImageLength, kLastChoice), Address(&size));
  SDKRtChainSend(own, ZON_TAG_SET_LONG, kTagImageLength, static_cast<uint32_t>(size));
}

// Clearing the list first releases the images of the preview before. An early return leaves the
// items prepared so far in the list; RunPreview clears them on any error.
int32_t SDKDriverBaseC::AcquirePreviewImages(std::vector<SDKPreviewItemC>& items) {
  items.clear();
  const uint32_t own = OwnHandle();
  auto askLong = [own](uint16_t wTag) {
    int32_t value = 0;
    SDKRtChainSend(own, ZON_TAG_GET_LONG, wTag, Address(&value));
    return value;
  };
  const int32_t front = askLong(kTagWindowCountFront);
  const int32_t back = askLong(kTagWindowCountBack);
  const int32_t type = askLong(kTagScanType);
  // With 2 front and 1 back windows, types 4 and 5 give 3 items, type 6 gives 1 and the others
  // give 2.
  int32_t count = (type == 4 || type == 5) ? front + back : type == 6 ? back : front;
  // A negative count would turn into a huge size in the resize below.
  if (count < 0) count = 0;
  // Sized once before the loop, because the runtime is given the address of each item and growth
  // would move them.
  items.resize(static_cast<size_t>(count));

  int32_t result = 0;
  for (SDKPreviewItemC& item : items) {
    int32_t step = SDKRtPrepareImage(&item, &item.m_pImage);
    if (step != 0) return step;
    SDKNextElement module{};
    step = SDKRtCreateModuleElement("ZONMOPAL", &module);
    if (step == 0) step = SDKRtGiveImage(&module, item.m_pImage);
    if (step != 0) {
      SDKRtCloseModuleElement(&module);
      return step;
    }
    // Hooks the module in as the next element for this transfer. It is unhooked before the record
    // closes, since the record is a local that ends with this pass.
    SDKRtChainSend(own, ZON_DRV_SETNEXT, Address(&module), 0);
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    int32_t window = askLong(kTagWindow);
    // Window 0 is stored as 1, the same substitution RunPreview makes before it looks an image up.
    item.m_iWindow = window ? window : 1;
    void* buffer = std::calloc(1, kTransferBufferSize);
    if (!buffer) {
      result = ZON_ERR_NOMEM;
    } else {
      // The buffer is only the vehicle of the transfer and is freed unread; the picture is taken
      // from the item's container.
      result = SDKRtRunChain(Address(m_pContextBlock), buffer, static_cast<int32_t>(kTransferBufferSize));
      std::free(buffer);
    }
    SetCursor(previous);
    if (own) SDKRtChainSend(own, ZON_DRV_SETNEXT, 0, 0);
    SDKRtCloseModuleElement(&module);
  }
  return result;
}

void* SDKDriverBaseC::GetPreviewImage(int32_t iWindow) {
  void* image = nullptr;
  // The search does not stop at a match, so the last item of a window wins; null means no item has
  // it.
  for (const SDKPreviewItemC& item : m_PreviewItems) {
    if (item.m_iWindow == iWindow) image = item.m_pImage;
  }
  return image;
}

int32_t SDKDriverBaseC::RunPreview() {
  TagSaveValue(0);
  int32_t result = 0;
  try {
    SetupPreviewChain();
    result = AcquirePreviewImages(m_PreviewItems);
  } catch (...) {
    // The preview's settings must not outlast a failure, so the saved values return before the
    // error travels on.
    TagRestoreValue(0);
    throw;
  }
  TagRestoreValue(0);

  using km::runtime::HostObjectKind;
  const uint32_t proc = km::runtime::RegisterHostFunction(&SDKPreviewImageProc, HostObjectKind::PaintCallback);
  if (result != 0) {
    // The images go before the callback is set with data 0, so the painter is not handed a
    // released container. A successful run without windows leaves the callback as it was.
    m_PreviewItems.clear();
    SDKRtChainSend(OwnHandle(), ZON_DRV_SET_PAINT_CALLBACK, proc, 0);
  } else if (!m_PreviewItems.empty()) {
    SDKTagBaseC* tag = FindTagByName("UIPreviewWindow");
    int32_t window = tag ? tag->GetLong(0) : 0;
    if (window == 0) window = 1;
    void* image = GetPreviewImage(window);
    // The host gets a handle, while m_PreviewItems stays the owner; the next acquisition releases
    // the image behind it.
    const uint32_t data = image ? km::runtime::RegisterHostObject(image, HostObjectKind::Other) : 0;
    SDKRtChainSend(OwnHandle(), ZON_DRV_SET_PAINT_CALLBACK, proc, data);
  }
  return result;
}
