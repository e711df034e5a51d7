// Window selector tags through ZonMain: the window and settings-area coupling, the settings-area
// texts, the sub-window count, the global tags and the reset to the defaults.
#include <gtest/gtest.h>

#include "support/ScanTagsFixture.h"

namespace scantags {
namespace {

class WindowTest : public ScanTagsTest {
 protected:
  // A maximum of 4 gives the sub-window choice the range 0 to 4, so the tests can select areas 2
  // and 3.
  void Configure(ScanTagsDriverC& driver) override { driver.tags->subWindow.maximum = 4; }
};

TEST_F(WindowTest, SelectingAWindowStartsAtItsMainSettingsArea) {
  ASSERT_EQ(SetLong(TAG_SUBWINDOW, 2), 0);
  ASSERT_EQ(GetLong(TAG_SUBWINDOW), 2);
  // Area 2 was selected before, so the 0 read below can only come from the window change.
  ASSERT_EQ(SetLong(TAG_WINDOW, -1), 0);
  EXPECT_EQ(GetLong(TAG_WINDOW), -1);
  EXPECT_EQ(GetLong(TAG_SUBWINDOW), 0);
}

TEST_F(WindowTest, SettingsAreasAreNamed) {
  struct Case {
    uint16_t index;
    const char* text;
  };
  // Index 0 has a name of its own, while index 3 shows the pattern in which the area's number is
  // part of the text.
  for (const Case c : {Case{0, "Scan Area"}, Case{3, "Settings Area 3"}}) {
    EXPECT_EQ(ChoiceText(TAG_SUBWINDOW, c.index), c.text);
  }
}

TEST_F(WindowTest, TheSubWindowCountRangesOverTheSubWindowChoice) {
  struct Case {
    int32_t subWindowMaximum;  // -1: the kit's own list {0}
    bool withSubWindow;
    int32_t countMaximum;
  };
  // The count's last choice follows the sub-window tag's maximum, 4 in the first case. It falls to
  // 0 both when that tag has only its own list and when the driver's table has no such tag.
  for (const Case c : {Case{4, true, 4}, Case{-1, true, 0}, Case{4, false, 0}}) {
    SCOPED_TRACE(c.countMaximum);
    t->subWindow.maximum = c.subWindowMaximum;
    d->m_pStdTags[StdTagSubWindow] = c.withSubWindow ? &t->subWindow : nullptr;
    EXPECT_EQ(ChoiceLong(TAG_SUBWINDOWCOUNT, ZON_CHOICE_INDEX_FIRST), 0);
    EXPECT_EQ(ChoiceLong(TAG_SUBWINDOWCOUNT, ZON_CHOICE_INDEX_LAST), c.countMaximum);
  }
  // The last case left the table entry null; it is put back before TearDown closes the driver.
  d->m_pStdTags[StdTagSubWindow] = &t->subWindow;
}

TEST_F(WindowTest, TheSubWindowCountKeepsOneValuePerWindow) {
  ASSERT_EQ(SetLong(TAG_WINDOW, 2), 0);
  ASSERT_EQ(SetLong(TAG_SUBWINDOWCOUNT, 3), 0);
  ASSERT_EQ(SetLong(TAG_WINDOW, -2), 0);
  // Written under window -2, this 1 must not replace the 3 stored under window 2, which is read
  // back after returning there.
  ASSERT_EQ(SetLong(TAG_SUBWINDOWCOUNT, 1), 0);
  ASSERT_EQ(SetLong(TAG_WINDOW, 2), 0);
  EXPECT_EQ(GetLong(TAG_SUBWINDOWCOUNT), 3);
}

TEST_F(WindowTest, GlobalSelectorTagsStaySettableInAnyWindow) {
  ASSERT_EQ(SetLong(TAG_WINDOW, -2), 0);
  EXPECT_FALSE(t->units.IgnoredForWindow());
  EXPECT_FALSE(t->snapCoords.IgnoredForWindow());
  EXPECT_FALSE(t->window.IgnoredForWindow());
  EXPECT_FALSE(t->windowCountFront.IgnoredForWindow());
  EXPECT_TRUE(t->bell.IgnoredForWindow());  // a global tag without the override
  ASSERT_EQ(SetLong(TAG_UNITS, 2), 0);
  EXPECT_EQ(GetLong(TAG_UNITS), 2);
}

TEST_F(WindowTest, SnapCoordsIsFoundUnderItsTableIdAndFollowsUnits) {
  // The tag itself answers 0 for its id, so the messages below succeed only if the lookup goes by
  // the id in the driver's table.
  EXPECT_EQ(t->snapCoords.GetTagID(), 0);
  ASSERT_EQ(ChoiceCount(TAG_SNAPCOORDS), 2);
  EXPECT_EQ(DefaultLong(TAG_UNITS), 1);
  EXPECT_EQ(GetLong(TAG_SNAPCOORDS), 1);
  // Units 0 makes the tag unavailable, yet it can still be read and then gives 0; units 3 brings
  // back 1.
  ASSERT_EQ(SetLong(TAG_UNITS, 0), 0);
  EXPECT_FALSE(t->snapCoords.IsAvailable());
  EXPECT_EQ(GetLong(TAG_SNAPCOORDS), 0);
  ASSERT_EQ(SetLong(TAG_UNITS, 3), 0);
  EXPECT_EQ(GetLong(TAG_SNAPCOORDS), 1);
}

TEST_F(WindowTest, TheDefaultsSelectTheCommonWindowAndItsMainArea) {
  ASSERT_EQ(SetLong(TAG_WINDOW, 1), 0);
  ASSERT_EQ(SetLong(TAG_SUBWINDOW, 3), 0);
  ASSERT_EQ(SetLong(TAG_UNITS, 3), 0);
  // Tag 0 stands for no single tag: this one message takes the window from 1 to 0, the area from 3
  // to 0 and the units from 3 to 1.
  ASSERT_EQ(Send(ZON_TAG_SET_DEFAULT, P1(0), 0), 0);
  EXPECT_EQ(GetLong(TAG_WINDOW), 0);
  EXPECT_EQ(GetLong(TAG_SUBWINDOW), 0);
  EXPECT_EQ(GetLong(TAG_UNITS), 1);
}

}  // namespace
}  // namespace scantags
