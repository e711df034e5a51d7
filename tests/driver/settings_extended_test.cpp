// Extended tag requests through ZonMain: ExtendedTag (0x757) set to the handle of a request
// record runs the request on the extended-tag table and writes its outcome into the record.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"
#include "object_zonmain_fixture.h"
#include "runtime/hostobjects.h"

namespace {

constexpr uint16_t kExtendedTagId = 0x757;
constexpr uint16_t kTextEnhanceContrastExtendedId = 0x103;

// The host's request record.
struct ExtRequest {
  uint32_t wCode = 0;
  uint32_t dwTagParam = 0;
  uint32_t lValue = 0;
  uint32_t lResult = 0xCCCCCCCC;
};

class ExtendedTagHostTest : public km::test::ZonMainDriverTest {
 protected:
  void SetUp() override {
    ZonMainDriverTest::SetUp();
    m_handle = OpenDriver();
    m_driver = DriverOf(m_handle);
    ASSERT_NE(m_driver, nullptr);
  }
  void TearDown() override {
    for (uint32_t h : m_registered) km::runtime::UnregisterHostObject(h);
    ZonMainDriverTest::TearDown();
  }
  uint32_t Register(void* p) {
    const uint32_t h = km::runtime::RegisterHostObject(p, km::runtime::HostObjectKind::Record);
    m_registered.push_back(h);
    return h;
  }
  // Sends the request; the answer of the tag message.
  int32_t Send(ExtRequest& request) {
    return ZonMain(m_handle, ZON_TAG_SET_LONG, km::test::TagParam(kExtendedTagId), Register(&request));
  }
  // A request with a host buffer of 32 bits.
  ExtRequest Ask(uint16_t wCode, uint16_t wId, uint16_t wIndex, uint32_t& buffer) {
    ExtRequest request{wCode, (static_cast<uint32_t>(wIndex) << 16) | wId, Register(&buffer)};
    EXPECT_EQ(Send(request), 0);
    return request;
  }
  static uint32_t ErrorWord(int32_t lCode, uint16_t wErrorTag = 0) {
    return (static_cast<uint32_t>(lCode) << 16) | wErrorTag;
  }

  uint32_t m_handle = 0;
  PelmoDriverC* m_driver = nullptr;
  std::vector<uint32_t> m_registered;
};

TEST_F(ExtendedTagHostTest, TheRegisteredPrivateSettingIsReadAndSetByItsExtendedId) {
  auto& tag = m_driver->Tags().TextEnhanceContrastExtended;
  // The face of TextEnhanceContrast, which holds while text enhancement is on.
  m_driver->Tags().FilterTextEnhancedEx.SetLong(0, 1);
  uint32_t buffer = 0;
  EXPECT_EQ(Ask(ZON_TAG_GET_LONG, kTextEnhanceContrastExtendedId, 0, buffer).lResult, 0u);
  EXPECT_EQ(static_cast<int32_t>(buffer), tag.GetLong(0));

  ExtRequest set{ZON_TAG_SET_LONG, kTextEnhanceContrastExtendedId, 77};
  ASSERT_EQ(Send(set), 0);
  EXPECT_EQ(set.lResult, 0u);
  EXPECT_EQ(tag.GetLong(0), 77);
  EXPECT_EQ(Ask(ZON_TAG_GET_LONG, kTextEnhanceContrastExtendedId, 0, buffer).lResult, 0u);
  EXPECT_EQ(buffer, 77u);

  uint32_t type = 0xFFFFFFFF;
  EXPECT_EQ(Ask(ZON_TAG_GET_TYPE, kTextEnhanceContrastExtendedId, 0, type).lResult, 0u);
  EXPECT_EQ(type, 0xFFFF0000u | ZON_TAGTYPE_LONG);  // 16 bits written
}

TEST_F(ExtendedTagHostTest, IdZeroEnumeratesTheTable) {
  uint32_t buffer = 0;
  EXPECT_EQ(Ask(ZON_TAG_GET_LENGTH, 0, 0, buffer).lResult, 0u);
  EXPECT_EQ(buffer, 1u);
  EXPECT_EQ(Ask(ZON_TAG_GET_LONG, 0, 0, buffer).lResult, 0u);
  EXPECT_EQ(buffer, kTextEnhanceContrastExtendedId);
  buffer = 0xABCD;
  EXPECT_EQ(Ask(ZON_TAG_GET_LONG, 0, 1, buffer).lResult, ErrorWord(ZON_ERR_PARAM));
  EXPECT_EQ(buffer, 0xABCDu);
  // Any other request names no tag with id 0.
  EXPECT_EQ(Ask(ZON_TAG_GET_LONG_DEF, 0, 0, buffer).lResult, ErrorWord(ZON_ERR_NOTAG));
}

TEST_F(ExtendedTagHostTest, FailuresLandInTheResultWord) {
  uint32_t buffer = 0xABCD;
  // An unsupported code does nothing.
  EXPECT_EQ(Ask(ZON_TAG_GET_FLAGS, kTextEnhanceContrastExtendedId, 0, buffer).lResult, 0u);
  EXPECT_EQ(buffer, 0xABCDu);
  // A public setting is not reachable unless entered.
  EXPECT_EQ(Ask(ZON_TAG_GET_LONG, 0x502, 0, buffer).lResult, ErrorWord(ZON_ERR_NOTAG));
  // The host's error tag fills the low half.
  ASSERT_EQ(ZonMain(m_handle, ZON_DRV_SET_ERROR, 0x1234, 0), 0);
  EXPECT_EQ(Ask(ZON_TAG_GET_LONG, 0x555, 0, buffer).lResult, 0xEE6A1234u);
  EXPECT_EQ(buffer, 0xABCDu);
}

TEST_F(ExtendedTagHostTest, HandlesNobodyRegisteredAreRefused) {
  // A buffer handle nobody registered.
  ExtRequest request{ZON_TAG_GET_LONG, kTextEnhanceContrastExtendedId, 0x7FFFFFF0};
  ASSERT_EQ(Send(request), 0);
  EXPECT_EQ(request.lResult, ErrorWord(ZON_ERR_PARAM));
  // A record handle nobody registered: the message itself is refused.
  EXPECT_EQ(static_cast<uint32_t>(ZonMain(m_handle, ZON_TAG_SET_LONG, km::test::TagParam(kExtendedTagId), 0x7FFFFFF0)),
            ErrorWord(ZON_ERR_PARAM));
}

TEST_F(ExtendedTagHostTest, TextsAreBoundedByTheLengthInTheRequest) {
  char text[8];
  std::memset(text, 'x', sizeof(text));
  ExtRequest request{ZON_TAG_GET_ASCII, (1u << 16) | kTextEnhanceContrastExtendedId, Register(text)};
  ASSERT_EQ(Send(request), 0);
  EXPECT_EQ(request.lResult, 0u);
  EXPECT_EQ(text[0], '\0');
  EXPECT_EQ(text[1], 'x');
}

}  // namespace
