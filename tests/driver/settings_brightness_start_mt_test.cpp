// The host's Brightness on a driver started through ZonMain against the simulated scanner: a
// window the host selected takes the value alone.
#include <cstdint>
#include <vector>

#include "kit/base/ZonCodes.h"
#include "kit/stdtags/BrightnessTags.h"
#include "object_life_fixture.h"

namespace {

using lifetest::HostInstance;

class BrightnessStartTest : public lifetest::DriverLife {};

TEST_F(BrightnessStartTest, AWindowTheHostSelectedTakesTheHostsBrightness) {
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  ASSERT_EQ(instance.Start(), 0);
  SDKDriverC& driver = instance.Driver();
  auto& manual = driver.Tags().BrightnessManual;
  ASSERT_EQ(instance.Send(ZON_TAG_SET_LONG, TAG_BRIGHTNESS, 100), 0);
  ASSERT_EQ(instance.Send(ZON_TAG_SET_LONG, TAG_WINDOW, 2), 0);
  ASSERT_EQ(instance.Send(ZON_TAG_SET_LONG, TAG_BRIGHTNESS, 50), 0);
  EXPECT_EQ(driver.GetWindowValue(), 2);
  ASSERT_EQ(instance.Send(ZON_TAG_SET_LONG, TAG_WINDOW, 0), 0);
  std::vector<int32_t> values;
  for (int32_t w : {-2, -1, 1, 2}) {
    driver.SelectWindowValue(w);
    values.push_back(manual.SDKTagLongC::GetLong(0));
  }
  driver.SelectWindowValue(0);
  EXPECT_EQ(values, (std::vector<int32_t>{100, 100, 100, 50}));
  EXPECT_EQ(instance.Close(), 0);
}

}  // namespace
