// The prescan dialog of the scan panel: the exchange with the driver's prescan callback (start of
// the read, the image passes, the timer, the end of the view) as the script set with NotifyPanel
// code 40 says, and the last image the driver handed over written as PNG.
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PanelModule.h"
#include "RuvPanel.h"
#include "platform/interfaces/imageheader.h"
#include "platform/ui/gdi.h"
#include "platform/ui/snapshot.h"

namespace km::ruvpanel {

namespace {

constexpr int32_t kPrescanCancelledAnswer = -4526;
constexpr int32_t kPanelSettingsEvent = 6;

struct PrescanState {
  std::mutex lock;
  PanelPrescanScript script{sizeof(PanelPrescanScript), 0, sizeof(IMAGEINFOHEADER), 0, 0, 0, 0};
  std::string imageFile;
  bool cancelled = false;
};

PrescanState& PrescanData() {
  static PrescanState state;
  return state;
}

// One pixel of the image as 0x00RRGGBB; 1-bit images come black on white (a set bit is black).
uint32_t PrescanPixel(const IMAGEINFOHEADER& image, const uint8_t* line, LONG x) {
  if (image.lBps == 1) return (line[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 0xFFFFFF;
  if (image.lSpp == 1) {
    const uint32_t v = image.lBps == 16 ? line[2 * x] : line[x];
    return v << 16 | v << 8 | v;
  }
  const uint8_t* p = line + 3 * x;
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// Writes the image the header describes (1-bit, 8-bit grey or 24-bit RGB lying together) as PNG;
// false for an image of another form or one whose lines do not fit its buffer.
bool WritePrescanPng(const IMAGEINFOHEADER& image, const std::string& path) {
  if (!image.lpBuffer || image.lWidth <= 0 || image.lHeight <= 0 || image.lWidth > 65536 || image.lHeight > 65536)
    return false;
  const bool bilevel = image.lBps == 1 && image.lSpp == 1;
  const bool grey = (image.lBps == 8 || image.lBps == 16) && image.lSpp == 1;
  const bool colour = image.lBps == 8 && image.lSpp == 3 && image.lRGBOrder == 0;
  if (!bilevel && !grey && !colour) return false;
  const uint64_t bits = static_cast<uint64_t>(image.lWidth) * static_cast<uint64_t>(image.lBps * image.lSpp);
  if (image.lSync <= 0 || static_cast<uint64_t>(image.lSync) * 8 < bits ||
      static_cast<uint64_t>(image.lSync) * static_cast<uint64_t>(image.lHeight) > image.dwBufferSize)
    return false;
  std::vector<uint32_t> pixels(static_cast<size_t>(image.lWidth) * static_cast<size_t>(image.lHeight));
  for (LONG y = 0; y < image.lHeight; ++y) {
    const uint8_t* line = image.lpBuffer + static_cast<size_t>(y) * static_cast<size_t>(image.lSync);
    uint32_t* row = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.lWidth);
    for (LONG x = 0; x < image.lWidth; ++x) row[x] = PrescanPixel(image, line, x);
  }
  HBITMAP bitmap = CreateBitmap(image.lWidth, image.lHeight, 1, 32, pixels.data());
  if (!bitmap) return false;
  const bool written = km::platform::ui::SaveBitmapPng(bitmap, path);
  DeleteObject(bitmap);
  return written;
}

}  // namespace

int32_t SetPrescanOption(int32_t lCode, const char* pszText, const void* pData) {
  PrescanState& s = PrescanData();
  std::lock_guard<std::mutex> guard(s.lock);
  if (lCode == kSetPrescanImageFile) {
    s.imageFile = pszText ? pszText : "";
    return 0;
  }
  const auto* script = static_cast<const PanelPrescanScript*>(pData);
  if (!script || script->cbSize != sizeof(PanelPrescanScript) || script->lPasses < 0) return kBadParameter;
  s.script = *script;
  return 0;
}

int32_t PrescanA(HWND hWnd, PanelPrescanCallback pfnCallback) {
  void* driver = nullptr;
  if (!PrescanPanel(hWnd, &driver) || !pfnCallback) return kBadParameter;
  PrescanState& s = PrescanData();
  PanelPrescanScript script{};
  std::string imageFile;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.cancelled = false;
    script = s.script;
    imageFile = s.imageFile;
  }
  if (int32_t answer = pfnCallback(driver, 0, kPrescanReadImage, 0, nullptr)) return answer;
  for (int32_t pass = 0; pass < script.lPasses; ++pass) {
    // The record is at least big enough for its size word; the driver fills the rest.
    std::vector<uint8_t> record(script.dwRecordSize > sizeof(uint32_t) ? script.dwRecordSize : sizeof(uint32_t), 0);
    std::memcpy(record.data(), &script.dwRecordSize, sizeof(uint32_t));
    uint32_t changed = 1;
    if (int32_t answer = pfnCallback(driver, 0, kPrescanFilterImage, reinterpret_cast<intptr_t>(&changed),
                                     record.data()))
      return answer;
    if (!imageFile.empty() && record.size() >= sizeof(IMAGEINFOHEADER)) {
      IMAGEINFOHEADER image{};
      std::memcpy(&image, record.data(), sizeof(image));
      WritePrescanPng(image, imageFile);
    }
    if (pass == 0 && script.lChangeControl != 0) {
      PanelControlRecord change{sizeof(PanelControlRecord), script.lChangeControl, 0, script.lChangeValue,
                                nullptr, 1, nullptr, nullptr};
      // The panel's own thread delivers the user's change, as it delivers every panel event.
      std::thread user([&] { RaisePanelEvent(hWnd, kPanelSettingsEvent, 0, &change); });
      user.join();
    }
  }
  uint32_t result = 0;
  if (pfnCallback(driver, 0, kPrescanTimer, 0, &result) != 0 || (result & kPanelKeyStop)) return kPrescanCancelledAnswer;
  pfnCallback(driver, 0, kPrescanViewFinish, script.lViewFlags, nullptr);
  std::lock_guard<std::mutex> guard(s.lock);
  return s.cancelled ? kPrescanCancelledAnswer : script.lEnding;
}

int32_t CancelPrescan() {
  PrescanState& s = PrescanData();
  std::lock_guard<std::mutex> guard(s.lock);
  s.cancelled = true;
  return 0;
}

}  // namespace km::ruvpanel
