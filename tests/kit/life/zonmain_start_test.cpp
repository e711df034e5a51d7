// Opening and starting through ZonMain, as a host does: the start without a scanner and the
// start with one, whose tags the host then reads.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "LifeDriver.h"
#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "runtime/hostobjects.h"
#include "testhost/TestHost.h"
#include "testsupport/TempRoot.h"

namespace {

using lifetest::LifeDriverC;

template <class T>
uintptr_t Addr(T* p) {
  return reinterpret_cast<uintptr_t>(p);
}
// The code goes in the upper 16 bits and the tag in the lower 16, so code 3 with tag 0x100 gives
// 0x00030100. Shifting as unsigned keeps a large code from overflowing a signed int.
int32_t HostResult(int32_t code, uint16_t tag) {
  return static_cast<int32_t>((static_cast<uint32_t>(code) << 16) | tag);
}

class ZonMainStartTest : public km::test::TempRootTest {
 protected:
  // Opens with handle 0 and takes the new driver's handle from the third element of the record. A
  // failed assertion leaves only this method, so the test would go on with m_handle still 0.
  void Open() {
    m_record = m_host.OpenRecord(0, 0);
    ASSERT_EQ(ZonMain(0, ZON_DRV_NDRIVER, 0, Addr(m_record.data())), 0);
    m_handle = m_record[2];
  }
  // Ends the driver even when its start failed. A test that ends the driver itself must set
  // m_handle to 0 first, or it would be ended twice.
  void TearDown() override {
    if (m_handle) {
      EXPECT_EQ(ZonMain(m_handle, ZON_DRV_EDRIVER, 0, 0), 0);
    }
  }
  int32_t Send(uint32_t code, uintptr_t p1 = 0, uintptr_t p2 = 0) { return ZonMain(m_handle, code, p1, p2); }

  km::testhost::TestHost m_host;
  std::array<uint32_t, 4> m_record{};
  uint32_t m_handle = 0;
};

TEST_F(ZonMainStartTest, WithoutAScannerTheStartFailsAfterOneConfigureDialog) {
  Open();
  EXPECT_EQ(Send(ZON_DRV_SDRIVER), HostResult(ZON_ERR_NODEVICE, 0));
  ASSERT_NE(LifeDriverC::Last(), nullptr);
  EXPECT_EQ(LifeDriverC::Last()->configureDialogs, 1);
  EXPECT_EQ(LifeDriverC::Last()->locks, 0);
}

TEST_F(ZonMainStartTest, ConfiguredScannerStartsAndTheHostReadsTheArea) {
  // The settings are written before the driver is opened, so they are in place for both the
  // opening and the start.
  char module[260] = "";
  SDKGetModuleName(module);
  SDKIniWriteString(module, "Model", "KM-310");
  SDKIniWriteString(module, "Connection", "SIM");
  Open();
  ASSERT_EQ(Send(ZON_DRV_SDRIVER), 0);
  LifeDriverC& d = *LifeDriverC::Last();
  EXPECT_EQ(d.opened, std::vector<std::string>{"SIM"});
  EXPECT_EQ(d.locks, 1);
  EXPECT_EQ(d.unlocks, 1);  // ZonMain released the start's lock after the message
  int32_t width = 0;
  EXPECT_EQ(Send(ZON_TAG_GET_LONG, 0x100, Addr(&width)), 0);
  EXPECT_EQ(width, 2550);
  // The name differs from the model in the settings, so a match below cannot come from there.
  const char model[] = "KM-300";
  EXPECT_EQ(Send(ZON_DRV_PERMS, Addr(model), 0), 0);
  EXPECT_STREQ(d.scannerId.GetAscii(), "KM-300");
}

// Global because the callback is a plain function without captures; the test clears it before use.
std::vector<uint32_t> g_paintCodes;
int32_t Paint(uint32_t code, uint32_t, uint32_t) {
  g_paintCodes.push_back(code);
  return 0;
}

TEST_F(ZonMainStartTest, EndDetachesThePaintCallback) {
  const uint32_t paint = km::runtime::RegisterHostFunction(&Paint, km::runtime::HostObjectKind::PaintCallback);
  g_paintCodes.clear();
  Open();
  ASSERT_EQ(Send(ZON_DRV_SET_PAINT_CALLBACK, paint, 7), 0);
  EXPECT_EQ(Send(ZON_DRV_EDRIVER), 0);
  m_handle = 0;
  // Compares the whole list, so an extra code or the reverse order fails too.
  EXPECT_EQ(g_paintCodes, (std::vector<uint32_t>{SDK_PAINT_ATTACH, SDK_PAINT_DETACH}));
  km::runtime::UnregisterHostObject(paint);
}

}  // namespace
