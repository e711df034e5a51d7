// The private tag names of the driver: the model's own table first, the scan-panel library for
// every other id.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "driver/object/PelmoDriverC.h"
#include "object_zonmain_fixture.h"
#include "testsupport/MakerModules.h"

namespace {

class TagNameHostTest : public km::test::ZonMainDriverTest {
 protected:
  PelmoDriverC& Open() {
    m_driver = DriverOf(OpenDriver());
    return *m_driver;
  }
  PelmoDriverC* m_driver = nullptr;
};

TEST_F(TagNameHostTest, PrivateIdsAreNamedFromTheTable) {
  PelmoDriverC& driver = Open();
  const struct {
    uint16_t wTag;
    const char* pszName;
  } cases[] = {
      {0x700, "TAG_RUV_AUTOSTARTDELAY"},          // first
      {0x879, "TAG_RV_DRIVER_POINTERTAG"},        // last
      {0x1062, "TAG_RUV_FILTER_CROP_METHOD"},     // outside the 0x700 range
      {0x862, "TAG_RV_DRIVER_BORDERMAGINMM"},     // spelt as it always was
      {0x856, "TAG_RV_DRIVER_DPI_IMAGESENSORVALIDWDTH"},
      {0x853, "TAG_RV_JOBSEPHISTORY"},
      {0x833, "INTERNAL_TAG_PROCESS_THIS_PAGE"},
      {0x863, "TAG_COLOR_EFFECT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    char szName[64] = "";
    const auto lLength = static_cast<int32_t>(std::strlen(c.pszName));
    EXPECT_EQ(driver.GetTagName(c.wTag, szName, sizeof(szName), 0), lLength);
    EXPECT_STREQ(szName, c.pszName);
    // With no buffer: the size the name needs.
    EXPECT_EQ(driver.GetTagName(c.wTag, nullptr, 0, 0), lLength + 1);
  }
}

TEST_F(TagNameHostTest, ASmallBufferTakesWhatFits) {
  PelmoDriverC& driver = Open();
  char szName[8] = "xxxxxxx";
  EXPECT_EQ(driver.GetTagName(0x700, szName, 5, 0), 4);
  EXPECT_STREQ(szName, "TAG_");
  EXPECT_EQ(std::string(szName + 5, 2), "xx");
  // A size below 1 writes nothing.
  std::strcpy(szName, "keep");
  EXPECT_EQ(driver.GetTagName(0x700, szName, 0, 0), 0);
  EXPECT_EQ(driver.GetTagName(0x700, szName, -3, 0), 0);
  EXPECT_STREQ(szName, "keep");
}

TEST_F(TagNameHostTest, OtherIdsAreThePanelLibrarysOrUnnamed) {
  {
    PelmoDriverC& driver = Open();
    char szName[64] = "";
    // An id the table leaves out, with no panel library.
    EXPECT_EQ(driver.GetTagName(0x70A, szName, sizeof(szName), 0), -1);
    EXPECT_EQ(driver.GetTagName(0x103, szName, sizeof(szName), 0), -1);
  }
  km::test::InstallMakerModule(m_root, "ruvpanel.so");
  PelmoDriverC& driver = Open();
  char szName[64] = "";
  EXPECT_EQ(driver.GetTagName(0x103, szName, sizeof(szName), 0), 11);
  EXPECT_STREQ(szName, "Compression");
  // The table still comes first.
  EXPECT_EQ(driver.GetTagName(0x1062, szName, sizeof(szName), 0), 26);
}

}  // namespace
