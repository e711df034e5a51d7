// A started image test driver reached through ZonMain, and the host's requests the suites use.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ImageTestDriver.h"
#include "kit/base/ZonMain.h"
#include "testhost/TestHost.h"
#include "testsupport/TempRoot.h"

namespace imagetest {

using Longs = std::vector<int32_t>;

template <class T>
uintptr_t Addr(T* p) {
  return reinterpret_cast<uintptr_t>(p);
}
// Packs a request's first parameter: the tag in the low 16 bits and an index, size or flag in the
// high 16, so P1(0x102, 3) is 0x30102. The cast comes before the shift, since a uint16_t would
// promote to int and a high value of 0x8000 or more would overflow it.
inline uintptr_t P1(uint16_t tag, uint16_t high = 0) { return tag | (static_cast<uintptr_t>(high) << 16); }

// The values of a choice set, in order.
inline Longs Values(const SDKChoiceBaseC& choice) {
  Longs out;
  for (int32_t i = 0; i < choice.GetCount(); ++i) out.push_back(choice.GetLong(i));
  return out;
}

// Asks the tag object itself and not the host's entry point, so it also works for a tag whose id
// is 0 and which no request can reach. The values are copied out while the holder is still in
// scope.
inline Longs ChoiceOf(SDKTagBaseC& tag) {
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  return Values(holder.Ref());
}

// m_handle is nonzero while a driver is open, and m_driver is a borrowed pointer that the creation
// hook sets during the start; D() may be used only between Start and Stop.
class ImageTagsTest : public km::test::TempRootTest {
 protected:
  // Opens and starts a driver; configure runs inside the start, after the standard values.
  void Start(std::function<void(ImageTestDriverC&)> configure = {}) {
    // The hook goes in before the open request, because CreateDriver copies it into the driver it
    // makes; m_driver is filled once the start runs it.
    ImageTestDriverC::OnCreate([this, configure](ImageTestDriverC& d) {
      m_driver = &d;
      if (configure) configure(d);
    });
    m_record = m_host.OpenRecord(0, 0);
    ASSERT_EQ(ZonMain(0, ZON_DRV_NDRIVER, 0, Addr(m_record.data())), 0);
    m_handle = m_record[2];
    ASSERT_EQ(ZonMain(m_handle, ZON_DRV_SDRIVER, 0, 0), 0);
    ASSERT_NE(m_driver, nullptr);
  }
  // Ends the driver; a test may start another one afterwards.
  void Stop() {
    // With a zero handle no request is sent, so TearDown can call Stop again after a test that
    // already stopped its driver.
    if (m_handle) {
      EXPECT_EQ(ZonMain(m_handle, ZON_DRV_EDRIVER, 0, 0), 0);
    }
    m_handle = 0;
    m_driver = nullptr;
  }
  void TearDown() override {
    Stop();
    // The hook is static and captures this fixture, so it is emptied before the fixture goes.
    ImageTestDriverC::OnCreate(nullptr);
  }

  ImageTestDriverC& D() { return *m_driver; }

  // The host's requests; a failure fails the test.
  int32_t Get(uint16_t tag, uint16_t index = 0) {
    // An unlikely start value, so that a request which reports success without writing fails the
    // caller's comparison.
    int32_t v = -12345;
    EXPECT_EQ(ZonMain(m_handle, ZON_TAG_GET_LONG, P1(tag, index), Addr(&v)), 0) << "tag " << tag;
    return v;
  }
  void Set(uint16_t tag, int32_t value) {
    // Going through uint32_t keeps a negative value from being sign-extended in a 64-bit
    // parameter: -1 is sent as 0xFFFFFFFF.
    EXPECT_EQ(ZonMain(m_handle, ZON_TAG_SET_LONG, P1(tag), static_cast<uint32_t>(value)), 0) << "tag " << tag;
  }
  std::string GetText(uint16_t tag) {
    char text[64] = {};
    EXPECT_EQ(ZonMain(m_handle, ZON_TAG_GET_ASCII, P1(tag, sizeof text), Addr(text)), 0);
    return text;
  }
  void SetText(uint16_t tag, const char* text) {
    EXPECT_EQ(ZonMain(m_handle, ZON_TAG_SET_ASCII, P1(tag), Addr(text)), 0);
  }
  Longs Choices(uint16_t tag) {
    uint16_t count = 0;
    EXPECT_EQ(ZonMain(m_handle, ZON_CHOICE_GET_COUNT, P1(tag), Addr(&count)), 0);
    Longs out;
    for (uint16_t i = 0; i < count; ++i) {
      int32_t v = 0;
      EXPECT_EQ(ZonMain(m_handle, ZON_CHOICE_GET_LONG, P1(tag, i), Addr(&v)), 0);
      out.push_back(v);
    }
    return out;
  }
  uint32_t ChoiceFlags(uint16_t tag) {
    uint32_t flags = 0;
    EXPECT_EQ(ZonMain(m_handle, ZON_CHOICE_GET_FLAGS, P1(tag), Addr(&flags)), 0);
    return flags;
  }
  int32_t ChoiceDefault(uint16_t tag) {
    int32_t v = 0;
    EXPECT_EQ(ZonMain(m_handle, ZON_TAG_GET_LONG_DEF, P1(tag), Addr(&v)), 0);
    return v;
  }
  // The host removes a value from a tag's choices (modify flag 1).
  void RemoveChoice(uint16_t tag, int32_t value) {
    EXPECT_EQ(ZonMain(m_handle, ZON_CHOICE_MODIFY_LONG, P1(tag, 1), static_cast<uint32_t>(value)), 0);
  }
  // Returns the status unchecked, for requests that are expected to fail.
  int32_t Raw(uint32_t code, uintptr_t p1, uintptr_t p2) { return ZonMain(m_handle, code, p1, p2); }

  // A dialog run with these flags, as the dialog runner marks it.
  void InDialog(uint32_t flags) {
    D().m_bInDialog = 1;
    D().m_dwDialogFlags = flags;
  }

  km::testhost::TestHost m_host;
  std::array<uint32_t, 4> m_record{};
  uint32_t m_handle = 0;
  ImageTestDriverC* m_driver = nullptr;
};

// Tag ids.
inline constexpr uint16_t kSamples = 0x115;
inline constexpr uint16_t kBits = 0x102;
inline constexpr uint16_t kPhoto = 0x106;
inline constexpr uint16_t kScanBits = 0x1524;
inline constexpr uint16_t kReduct = 0x103F;
inline constexpr uint16_t kModeLimit = 0x14FB;
inline constexpr uint16_t kCompression = 0x103;
inline constexpr uint16_t kGroup3 = 0x124;
inline constexpr uint16_t kKFactor = 0x50C;
inline constexpr uint16_t kFillOrder = 0x10A;
inline constexpr uint16_t kPlanar = 0x11C;
inline constexpr uint16_t kDither = 0x500;
inline constexpr uint16_t kColorMap = 0x140;
inline constexpr uint16_t kScanOrientation = 0x113;
inline constexpr uint16_t kDataOrientation = 0x114;
inline constexpr uint16_t kXInch = 0x901;
inline constexpr uint16_t kWidthInch = 0x903;

}  // namespace imagetest
