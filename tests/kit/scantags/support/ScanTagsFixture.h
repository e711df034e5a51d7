// A test that opens the standard-tag driver through ZonMain and talks to it as a host does.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "../../support/HostParams.h"
#include "ScanTagsDriver.h"
#include "kit/base/ZonMain.h"
#include "testhost/TestHost.h"
#include "testsupport/TempRoot.h"

namespace scantags {

using kittest::Addr;
using kittest::P1;
// A failure as the host receives it (no error tag set).
inline int32_t HostError(int32_t code) { return static_cast<int32_t>(static_cast<uint32_t>(code) << 16); }

// SetUp makes a driver in two steps, creation then start, and the helpers then reach its tags only
// by ZonMain messages, so a test sees what a host would see.
class ScanTagsTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    // Installed before the creating call so that Configure reaches the driver in time; the
    // callback captures this fixture, so TearDown must clear it.
    ScanTagsDriverC::OnCreate([this](ScanTagsDriverC& d) { Configure(d); });
    m_record = m_host.OpenRecord(0, 0);
    ASSERT_EQ(ZonMain(0, ZON_DRV_NDRIVER, 0, Addr(m_record.data())), 0);
    // The creating call leaves the driver's handle in element 2 of the record; each later message
    // is addressed with it.
    m_handle = m_record[2];
    ASSERT_EQ(ZonMain(m_handle, ZON_DRV_SDRIVER, 0, 0), 0);
    d = ScanTagsDriverC::Last();
    ASSERT_NE(d, nullptr);
    // Borrowed from the driver, which owns the tags; tests use it to inspect or alter a tag
    // without a message.
    t = d->tags.get();
  }
  void TearDown() override {
    EXPECT_EQ(ZonMain(m_handle, ZON_DRV_EDRIVER, 0, 0), 0);
    ScanTagsDriverC::OnCreate(nullptr);
  }
  // Called with the new driver before ZonMain starts it.
  virtual void Configure(ScanTagsDriverC&) {}

  int32_t Send(uint32_t code, uintptr_t p1, uintptr_t p2) { return ZonMain(m_handle, code, p1, p2); }

  int32_t GetLong(uint16_t tag) {
    // The odd start value makes a call that writes nothing stand out from a real answer such as 0
    // or -1.
    int32_t v = -99999;
    EXPECT_EQ(Send(ZON_TAG_GET_LONG, P1(tag), Addr(&v)), 0) << std::hex << tag;
    return v;
  }
  // The value travels in p2 itself, not by address. The cast to 32 unsigned bits keeps -1 as
  // 0xFFFFFFFF instead of widening the sign over a 64-bit p2.
  int32_t SetLong(uint16_t tag, int32_t v) { return Send(ZON_TAG_SET_LONG, P1(tag), static_cast<uint32_t>(v)); }
  int32_t DefaultLong(uint16_t tag) {
    int32_t v = -99999;
    EXPECT_EQ(Send(ZON_TAG_GET_LONG_DEF, P1(tag), Addr(&v)), 0);
    return v;
  }
  SDKRatC GetRat(uint16_t tag) {
    SDKHostRational r{};
    EXPECT_EQ(Send(ZON_TAG_GET_RATIONAL, P1(tag), Addr(&r)), 0);
    return SDKRatC(r.lNumerator, r.lDenominator);
  }
  int32_t SetRat(uint16_t tag, SDKRatC v) {
    SDKHostRational r = v.ToRecord();
    return Send(ZON_TAG_SET_RATIONAL, P1(tag), Addr(&r));
  }
  std::string GetText(uint16_t tag) {
    char text[512] = "";
    // Here the second part of P1 is the buffer size, 512; the choice messages use the same place
    // for an index or a flag.
    EXPECT_EQ(Send(ZON_TAG_GET_ASCII, P1(tag, sizeof text), Addr(text)), 0);
    return text;
  }
  int32_t SetText(uint16_t tag, const char* text) { return Send(ZON_TAG_SET_ASCII, P1(tag), Addr(text)); }

  uint16_t ChoiceCount(uint16_t tag) {
    uint16_t n = 0;
    EXPECT_EQ(Send(ZON_CHOICE_GET_COUNT, P1(tag), Addr(&n)), 0);
    return n;
  }
  uint32_t ChoiceFlags(uint16_t tag) {
    uint32_t f = 0;
    EXPECT_EQ(Send(ZON_CHOICE_GET_FLAGS, P1(tag), Addr(&f)), 0);
    return f;
  }
  // The index may be a position or one of the ZON_CHOICE_INDEX_ constants, such as first and last.
  int32_t ChoiceLong(uint16_t tag, uint16_t index) {
    int32_t v = -99999;
    EXPECT_EQ(Send(ZON_CHOICE_GET_LONG, P1(tag, index), Addr(&v)), 0);
    return v;
  }
  SDKRatC ChoiceRat(uint16_t tag, uint16_t index) {
    SDKHostRational r{};
    EXPECT_EQ(Send(ZON_CHOICE_GET_RATIONAL, P1(tag, index), Addr(&r)), 0);
    return SDKRatC(r.lNumerator, r.lDenominator);
  }
  std::string ChoiceText(uint16_t tag, uint16_t index) {
    char text[SDK_HOST_CHOICE_TEXT_MAX] = "";
    EXPECT_EQ(Send(ZON_CHOICE_GET_ASCII, P1(tag, index), Addr(text)), 0);
    return text;
  }
  // The host's choice change: flag 1 removes a value, 4 adds it to the only values allowed.
  int32_t ModifyLong(uint16_t tag, uint16_t flag, int32_t v) {
    return Send(ZON_CHOICE_MODIFY_LONG, P1(tag, flag), static_cast<uint32_t>(v));
  }

  km::testhost::TestHost m_host;
  std::array<uint32_t, 4> m_record{};
  uint32_t m_handle = 0;
  ScanTagsDriverC* d = nullptr;
  TagSet* t = nullptr;
};

}  // namespace scantags
