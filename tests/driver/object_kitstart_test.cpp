// The kit's part of the model's start through ZonMain: the configuration check sets the scanner's
// name as a host sets a text, so the start's trace shows it and the connection setting offers the
// scanners found from then on.
#include <gtest/gtest.h>

#include "../kit/support/TraceCapture.h"
#include "object_life_fixture.h"

namespace {

class KitStartTest : public lifetest::DriverLife {};

TEST_F(KitStartTest, TheScannerNameIsSetAsTheHostSetsAText) {
  kittest::TraceCaptureC trace;
  lifetest::HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  trace.Take();
  ASSERT_EQ(instance.Start(), 0);
  EXPECT_EQ(trace.Count("TagSetAscii(ScannerID wTagID=0x50a, lpszValue=\"Tarvex KM-310\")"), 1u);
  // The connection setting's choice is the list of the scanners present, not any text.
  uint32_t flags = 0;
  ASSERT_EQ(instance.Send(ZON_CHOICE_GET_FLAGS, TAG_CONFIG_1, reinterpret_cast<uintptr_t>(&flags)), 0);
  EXPECT_EQ(flags & (ZONCHOICEFLAG_LIST | ZONCHOICEFLAG_ANY), static_cast<uint32_t>(ZONCHOICEFLAG_LIST));
}

}  // namespace
