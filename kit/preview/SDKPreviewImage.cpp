// The kit's own paint callback: the preview image from a runtime page container, drawn through a
// view container that keeps the zoom ratio and the visible position the image window writes.
#include "kit/preview/SDKPreviewImage.h"

#include <atomic>

#include "kit/base/SDKRuntime.h"
#include "kit/base/ZonCodes.h"
#include "runtime/hostobjects.h"

namespace {

using km::runtime::HostObjectKind;

// Answers the open, close, read, write and paint operations for the preview image. One view
// container per process holds the zoom and the position: a write sets an attribute on it, and a
// paint hands it, the source image and the device context to the runtime for drawing. Opening
// replaces the view and closing releases it; a write or a paint that finds none tries to make one
// first.
constexpr uint32_t kViewAttributes[][2] = {{0x1000, 0}, {0x1002, 4}, {0x1003, 1}};

// The view container of the process (0: none). The callback carries no instance, and every preview
// window of the process draws through the one view.
std::atomic<uintptr_t>& ViewContainer() {
  static std::atomic<uintptr_t> view{0};
  return view;
}

void ReleaseView() {
  // The exchange takes the handle out in one step, so two callers cannot release the same
  // container.
  if (uintptr_t view = ViewContainer().exchange(0)) SDKRtReleaseContainer(view);
}

int32_t CreateView() {
  uintptr_t view = 0;
  int32_t answer = SDKRtCreateContainer(&view);
  if (answer != 0) return answer;
  for (const auto& [id, value] : kViewAttributes) {
    answer = SDKRtSetContainerAttribute(view, id, value);
    if (answer != 0) {
      SDKRtReleaseContainer(view);
      return answer;
    }
  }
  // The view is published after its attributes are set, so no other caller meets a half-configured
  // one; on a failure above, the previous view stays in place.
  if (uintptr_t old = ViewContainer().exchange(view)) SDKRtReleaseContainer(old);
  return 0;
}

uintptr_t EnsureView() {
  if (ViewContainer().load() == 0) CreateView();
  return ViewContainer().load();
}

}  // namespace

int32_t SDKPreviewImageProc(uint32_t dwCode, uint32_t dwData, uint32_t dwUser) {
  const uint32_t operation = dwCode & 0xFFFF;
  // The high word names the tag or attribute: dwCode 0x01000000 plus an operation asks for id
  // 0x100.
  const uint32_t id = dwCode >> 16;
  if (operation < SDK_PAINT_OPEN || operation > SDK_PAINT_PAINT) return SDK_PAINT_ERR_OPERATION;
  // Closing needs no image, so it comes before the check of dwUser.
  if (operation == SDK_PAINT_CLOSE) {
    ReleaseView();
    return 0;
  }
  if (dwUser == 0) return SDK_PAINT_ERR_NOIMAGE;
  void* source = km::runtime::ResolveHostObject(dwUser, HostObjectKind::Other);
  if (!source) return ZON_ERR_PARAM;

  switch (operation) {
    case SDK_PAINT_OPEN:
      ReleaseView();
      CreateView();
      return 0;
    case SDK_PAINT_READ: {
      if (id != 0x100 && id != 0x101 && id != 0x11A && id != 0x11B) return ZON_ERR_NOTAG;
      auto* place = static_cast<int32_t*>(km::runtime::ResolveHostObject(dwData, HostObjectKind::Record));
      if (!place) return ZON_ERR_PARAM;
      int32_t value = 0;
      const int32_t answer = SDKRtGetImageTag(source, id, &value);
      if (answer != 0) return answer;
      if (id == 0x100 || id == 0x101) {
        place[0] = value;
      } else {
        // Two 16-bit halves share the value, low word first: 0x0001012C gives 300 and 1, so the
        // record needs room for two integers.
        place[0] = static_cast<int32_t>(static_cast<uint32_t>(value) & 0xFFFF);
        place[1] = static_cast<int32_t>(static_cast<uint32_t>(value) >> 16);
      }
      return 0;
    }
    case SDK_PAINT_WRITE: {
      const uintptr_t view = EnsureView();
      if (!view) return 0;
      return SDKRtSetContainerAttribute(view, id, dwData);
    }
    default: {  // SDK_PAINT_PAINT
      auto* record = static_cast<SDKPaintRecord*>(km::runtime::ResolveHostObject(dwData, HostObjectKind::Record));
      if (!record || record->dwSize != sizeof(SDKPaintRecord)) return ZON_ERR_PARAM;
      void* dc = km::runtime::ResolveHostObject(record->hDC, HostObjectKind::Other);
      if (!dc) return ZON_ERR_PARAM;
      const uintptr_t view = EnsureView();
      if (!view) return 0;
      return SDKRtDrawContainer(reinterpret_cast<uintptr_t>(dc), reinterpret_cast<uintptr_t>(source), view,
                                record->rcClient, record->rcClip);
    }
  }
}
