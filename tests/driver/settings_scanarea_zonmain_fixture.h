// A KM-310 driver opened through ZonMain with its scan area as a start leaves it (Letter paper
// selected, the inch area the whole page), and the host's requests of the scan-area, resolution,
// orientation and margin suites: tag values, rationals and choices by id.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <vector>

#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "object_zonmain_fixture.h"
#include "settings_scanarea_fixture.h"

namespace km::test {

class ScanAreaZonMainTest : public ZonMainDriverTest {
 protected:
  PelmoDriverC* Open() {
    m_handle = OpenDriver();
    PelmoDriverC* driver = DriverOf(m_handle);
    PrepareScanArea(*driver);
    return driver;
  }
  PelmoDriverC& Driver() { return *DriverOf(m_handle); }
  PelmoTagSetC& Tags() { return Driver().Tags(); }

  int32_t GetLong(uint16_t tag) {
    int32_t value = -12345;
    EXPECT_EQ(Send(ZON_TAG_GET_LONG, TagParam(tag), Addr(&value)), 0) << std::hex << tag;
    return value;
  }
  int32_t SetLong(uint16_t tag, int32_t value) {
    return Send(ZON_TAG_SET_LONG, TagParam(tag), static_cast<uint32_t>(value));
  }
  SDKRatC GetRational(uint16_t tag) {
    int32_t value[2] = {-1, -1};
    EXPECT_EQ(Send(ZON_TAG_GET_RATIONAL, TagParam(tag), Addr(value)), 0) << std::hex << tag;
    return SDKRatC(value[0], value[1]);
  }
  int32_t SetRational(uint16_t tag, int32_t numerator, int32_t denominator = 1) {
    int32_t value[2] = {numerator, denominator};
    return Send(ZON_TAG_SET_RATIONAL, TagParam(tag), Addr(value));
  }
  // The number of values of a tag's choice as the host asks for it.
  uint16_t ChoiceCount(uint16_t tag) {
    uint16_t n = 0;
    EXPECT_EQ(Send(ZON_CHOICE_GET_COUNT, TagParam(tag), Addr(&n)), 0);
    return n;
  }
  // The values of a tag's choice as the host asks for them, rationals as whole numbers.
  std::vector<int32_t> ChoiceValues(uint16_t tag, bool bRational = false) {
    const uint16_t n = ChoiceCount(tag);
    std::vector<int32_t> values;
    for (uint16_t i = 0; i < n; ++i) {
      int32_t v[2] = {0, 1};
      EXPECT_EQ(Send(bRational ? ZON_CHOICE_GET_RATIONAL : ZON_CHOICE_GET_LONG, TagParam(tag, i), Addr(v)), 0);
      values.push_back(bRational ? SDKRatC(v[0], v[1]).ToLong() : v[0]);
    }
    return values;
  }
  // The long values of a tag's choice as the driver builds it, and its default.
  static std::vector<int32_t> Choice(SDKTagBaseC& tag, int32_t* pDefault = nullptr) {
    SDKChoiceHolderC holder;
    tag.GetChoice(holder);
    std::vector<int32_t> values;
    for (int32_t i = 0; i < holder->GetCount(); ++i) values.push_back(holder->GetLong(i));
    if (pDefault) *pDefault = holder->GetLongDefault(0);
    return values;
  }

};

}  // namespace km::test
