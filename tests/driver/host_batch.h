// A batch through ZonMain as a host scans it, and the windows the driver set on the simulated
// scanner: for the suites that check whole pages end to end.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "devsim/Registry.h"
#include "devsim/Renderer.h"
#include "devsim/Target.h"
#include "kit/base/ZonCodes.h"
#include "object_life_fixture.h"
#include "testhost/TestHost.h"

namespace lifetest {

// One side as the host takes it: its bytes, the code its last data request ended with and the
// long tags the driver passed on down the chain at forward.
struct HostSide {
  std::vector<uint8_t> bytes;
  int32_t end = 0;
  std::map<uint16_t, int32_t> tags;
  int32_t Tag(uint16_t id) const {
    const auto it = tags.find(id);
    return it == tags.end() ? -1 : it->second;
  }
};

// A started side as the host takes it: forward (the long tags the chain's next element is
// given), then data in blocks of the buffer's size until the driver ends the side.
inline HostSide TakeHostSide(HostInstance& host, km::testhost::ChainElement& next, std::vector<uint8_t>& buffer) {
  HostSide side;
  next.Clear();
  host.Send(ZON_DRV_FORWARD);
  for (const auto& m : next.Messages())
    if ((m.code & 0xFFFF) == ZON_TAG_SET_LONG)
      side.tags[static_cast<uint16_t>(m.param1 & 0xFFFF)] = static_cast<int32_t>(static_cast<uint32_t>(m.param2));
  for (;;) {
    const int32_t got = host.Send(ZON_DRV_DATA, buffer.size(), reinterpret_cast<uintptr_t>(buffer.data()));
    if (got < 0 || got > 0xFFFF) {
      side.end = got >> 16;
      break;
    }
    side.bytes.insert(side.bytes.end(), buffer.begin(), buffer.begin() + got);
  }
  return side;
}

// Start stack, then per side start page, forward, data in blocks of 32 KiB until the driver ends
// the side, end page; end stack. At most maxSides sides; the code of the start page that ended
// the batch goes to *pStartPageEnd (0 when maxSides ended it).
inline std::vector<HostSide> ScanHostBatch(HostInstance& host, size_t maxSides, int32_t* pStartPageEnd = nullptr) {
  std::vector<HostSide> sides;
  if (pStartPageEnd) *pStartPageEnd = 0;
  km::testhost::ChainElement next;
  const std::array<uint32_t, 4> record = next.Record();
  if (host.Send(ZON_DRV_SETNEXT, reinterpret_cast<uintptr_t>(record.data())) != 0) {
    ADD_FAILURE() << "the chain's next element";
    return sides;
  }
  if (const int32_t r = host.Send(ZON_DRV_SSTACK); r != 0) {
    ADD_FAILURE() << "start stack " << (r >> 16);
    return sides;
  }
  std::vector<uint8_t> buffer(0x8000);
  while (sides.size() < maxSides) {
    if (const int32_t r = host.Send(ZON_DRV_SPAGE); r != 0) {
      if (pStartPageEnd) *pStartPageEnd = r >> 16;
      break;
    }
    sides.push_back(TakeHostSide(host, next, buffer));
    host.Send(ZON_DRV_EPAGE);
  }
  host.Send(ZON_DRV_ESTACK);
  host.Send(ZON_DRV_SETNEXT, 0, 0);
  return sides;
}

// The windows of a side (0 front, 1 back) that the SET WINDOW commands to the first attached
// scanner gave it, oldest first (since its command log was last cleared).
inline std::vector<km::devsim::Window> SetWindows(uint8_t side) {
  constexpr uint8_t kSetWindow = 0x24;
  constexpr size_t kHeader = 8, kDescriptor = 44;
  auto scanner = km::devsim::AttachedScanners().front().target;
  const auto blocks = scanner->CommandLog();
  const auto data = scanner->DataOutLog();
  std::vector<km::devsim::Window> found;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].empty() || blocks[i][0] != kSetWindow) continue;
    for (size_t at = kHeader; at + kDescriptor <= data[i].size(); at += kDescriptor) {
      auto window = km::devsim::Window::Parse(data[i].data() + at, data[i].size() - at);
      if (window && (window->id & 1) == side) found.push_back(*window);
    }
  }
  return found;
}

// The window of a side as the last SET WINDOW gave it.
inline std::optional<km::devsim::Window> LastSetWindow(uint8_t side) {
  std::vector<km::devsim::Window> windows = SetWindows(side);
  if (windows.empty()) return std::nullopt;
  return windows.back();
}

// Opens and starts the host's driver and sets an 8-bit grey A6 window at dpi.
inline void StartGreyA6Driver(HostInstance& host, int32_t dpi) {
  constexpr uint16_t kPageSize = 0x50E, kSamplesPerPixel = 0x115, kBitsPerSample = 0x102;
  constexpr uint16_t kXResolution = 0x11A, kYResolution = 0x11B;
  ASSERT_EQ(host.Open(), 0);
  ASSERT_EQ(host.Start(), 0);
  const char kA6[] = "A6 - 105 x 148 mm";
  ASSERT_EQ(host.Send(ZON_TAG_SET_ASCII, kPageSize, reinterpret_cast<uintptr_t>(kA6)), 0);
  ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kSamplesPerPixel, 1), 0);
  ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kBitsPerSample, 8), 0);
  for (uint16_t tag : {kXResolution, kYResolution}) {
    int32_t resolution[2] = {dpi, 1};
    ASSERT_EQ(host.Send(ZON_TAG_SET_RATIONAL, tag, reinterpret_cast<uintptr_t>(resolution)), 0);
  }
}

}  // namespace lifetest
