// The page-size dialog's settings (the custom size's name, width and length, the add and delete
// switches), storing a size the user adds, and Units, the unit the lengths are shown in.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/core/ProfileFunctions.h"
#include "driver/settings/PageSizeCustomTags.h"
#include "settings_pagesize_fixture.h"

namespace {

using km::test::kPageSizeTagId;
using km::test::TagParam;

constexpr uint16_t kCustomUnitsTagId = 0x128;

// Tests open a driver first and then add sizes through AddNamed, which takes the dialog's steps
// without its window: limits, values, name, store, select.
class PageSizeCustomTest : public km::test::PageSizeSettingTest {
 protected:
  // Adds a size named name of 4 x 6 in, in the unit Units holds.
  LONG AddNamed(PelmoDriverC* driver, const char* name) {
    PelmoTagSetC& tags = driver->Tags();
    // The limits come before the values because a set is clamped to them on the spot; with none
    // loaded, the 4 and 6 below would be stored as 0.
    tags.CustomPageWidthInch.SetLimits(SDKRatC(1), SDKRatC(10));
    tags.CustomPageLengthInch.SetLimits(SDKRatC(1), SDKRatC(10));
    tags.CustomPageWidthInch = SDKRatC(4);
    tags.CustomPageLengthInch = SDKRatC(6);
    tags.CustomPageSize.SetAscii(name);
    // The accepted name is the typed one trimmed and cut to 32 characters. Storing and selecting
    // must both use it, since the raw "  Cheque  " would not match the entry "Cheque".
    const std::string accepted = km::driver::CustomPageSizeName(*driver);
    const LONG r = km::driver::AddCustomPageSize(*driver, accepted);
    // A refused name leaves the earlier selection in place, which AnUnusableNameIsRefused relies
    // on.
    if (r == 0) km::driver::SelectCustomPageSize(*driver, accepted);
    return r;
  }

  // As a member it is constructed before the test body runs, so the language is in force by the
  // time Open builds the page sizes.
  km::test::PageSizeLanguage language{1033};
};

TEST_F(PageSizeCustomTest, UnitsOffersPixelsInchesAndCentimetresAndDefaultsToTheDefaultPageSizesUnit) {
  Open();
  EXPECT_EQ(HostChoice(kCustomUnitsTagId), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(Choices(kCustomUnitsTagId), (std::vector<std::string>{"Pixels", "Inches", "Centimeters"}));
  EXPECT_EQ(HostGet(kCustomUnitsTagId), 1) << "Letter is in inches";

  ASSERT_EQ(SetText(km::test::kDefaultPageSizeTagId, "A4 - 210 x 297 mm"), 0);
  // Going back to the default makes Units take its unit from the default page size, which is now
  // A4.
  ASSERT_EQ(Send(ZON_TAG_SET_DEFAULT, TagParam(kCustomUnitsTagId), 0), 0);
  EXPECT_EQ(HostGet(kCustomUnitsTagId), 2) << "A4 is in centimetres";

  EXPECT_EQ(HostSet(kCustomUnitsTagId, 0), 0);
  EXPECT_EQ(HostGet(kCustomUnitsTagId), 0);
  // The set returns 0 although 3 is not in the choice, so the return value does not show that a
  // value was taken; the read that follows does.
  EXPECT_EQ(HostSet(kCustomUnitsTagId, 3), 0);
  EXPECT_EQ(HostGet(kCustomUnitsTagId), 1) << "points are not offered: the default reads";
}

// A set keeps the value within the limits the dialog loaded: 0 before it loaded any.
TEST_F(PageSizeCustomTest, CustomSizesAreKeptWithinTheDialogsLimits) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = driver->Tags();
  tags.CustomPageWidthInch = SDKRatC(5);
  EXPECT_EQ(tags.CustomPageWidthInch.GetRational(0), SDKRatC(0));

  // The minimums are 50 mm and 53.9 mm written as inches (500/254 and 539/254); the maximums are
  // 8.5 and 14 in.
  tags.CustomPageWidthInch.SetLimits(SDKRatC(500, 254), SDKRatC(17, 2));
  tags.CustomPageLengthInch.SetLimits(SDKRatC(539, 254), SDKRatC(14));
  // One value above both maximums, one below both minimums and one inside. Width and length have
  // different limits, so 20 becomes 8.5 in one and 14 in the other.
  const struct {
    SDKRatC set, width, length;
  } cases[] = {
      {SDKRatC(20), SDKRatC(17, 2), SDKRatC(14)},
      {SDKRatC(1), SDKRatC(500, 254), SDKRatC(539, 254)},
      {SDKRatC(5), SDKRatC(5), SDKRatC(5)},
  };
  for (const auto& c : cases) {
    tags.CustomPageWidthInch = c.set;
    tags.CustomPageLengthInch = c.set;
    EXPECT_EQ(tags.CustomPageWidthInch.GetRational(0), c.width) << c.set.ToLong();
    EXPECT_EQ(tags.CustomPageLengthInch.GetRational(0), c.length) << c.set.ToLong();
  }
}

// The texts of the custom size in the host's unit; pixels at the resolution.
TEST_F(PageSizeCustomTest, CustomSizeTextsAreInTheHostsUnit) {
  PelmoDriverC* driver = OpenAt(200);
  PelmoTagSetC& tags = driver->Tags();
  tags.CustomPageWidthInch.SetLimits(SDKRatC(1), SDKRatC(20));
  tags.CustomPageLengthInch.SetLimits(SDKRatC(1), SDKRatC(20));
  tags.CustomPageWidthInch = SDKRatC(17, 2);
  tags.CustomPageLengthInch = SDKRatC(17, 2);
  // The stored value stays 8.5 in and just its text changes: 8.5 x 200 dpi is 1700 pixels, and 8.5
  // x 2.54 is 21.59 cm.
  const struct {
    int32_t units;
    const char* width;
    const char* length;
  } shown[] = {{0, "1700", "1700"}, {1, "8 1/2\"", "8 1/2\""}, {2, "21.59cm", "21.59cm"}};
  for (const auto& c : shown) {
    ASSERT_EQ(HostSet(kCustomUnitsTagId, c.units), 0);
    EXPECT_EQ(std::string(tags.CustomPageWidthInch.GetValueText(0, 0)), c.width) << c.units;
    EXPECT_EQ(std::string(tags.CustomPageLengthInch.GetValueText(0, 0)), c.length) << c.units;
  }

  // The way back from text to inches: 1000 pixels / 200 dpi is 5 in, and 10 cm / 2.54 is exactly
  // 500/127 in, so the fractions can be compared without a tolerance.
  const struct {
    int32_t units;
    const char* text;
    SDKRatC width, length;
  } read[] = {
      {0, "1000", SDKRatC(5), SDKRatC(5)},
      {1, "5", SDKRatC(5), SDKRatC(5)},
      {2, "10", SDKRatC(500, 127), SDKRatC(500, 127)},
      {1, "30", SDKRatC(20), SDKRatC(20)},  // kept within the limit
  };
  for (const auto& c : read) {
    SCOPED_TRACE(c.text);
    // The unit has to be set before the text, because the same digits mean another length in
    // another unit.
    ASSERT_EQ(HostSet(kCustomUnitsTagId, c.units), 0);
    tags.CustomPageWidthInch.SetText(c.text, 0);
    tags.CustomPageLengthInch.SetText(c.text, 0);
    EXPECT_EQ(tags.CustomPageWidthInch.GetRational(0), c.width);
    EXPECT_EQ(tags.CustomPageLengthInch.GetRational(0), c.length);
  }
}

// A size the user adds goes after every entry, in the host's unit, and becomes the selection;
// the delete switch is offered for it alone.
TEST_F(PageSizeCustomTest, AnAddedSizeIsAppendedSelectedAndMayBeDeleted) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = driver->Tags();
  PageSizeC& store = PageSize(driver);
  // Centimetres are chosen before the add so that the entry's "Units" differs from the inches its
  // sides are kept in.
  ASSERT_EQ(HostSet(kCustomUnitsTagId, 2), 0);
  ASSERT_EQ(SetText(kPageSizeTagId, "A4 - 210 x 297 mm"), 0);
  EXPECT_FALSE(tags.DeletePageSizeEnabled.IsAvailable()) << "a standard size";
  EXPECT_TRUE(tags.AddPageSizeEnabled.IsAvailable());

  ASSERT_EQ(AddNamed(driver, "  Cheque  "), 0);
  EXPECT_EQ(GetText(kPageSizeTagId), "Cheque");
  // The 11 standard sizes hold the indexes 0 to 10, so the first added size gets 11.
  EXPECT_EQ(EntryValue(driver, "Cheque", "Index"), 11);
  EXPECT_EQ(EntryValue(driver, "Cheque", "Custom"), 1);
  EXPECT_EQ(EntryValue(driver, "Cheque", "Units"), 2);
  // The sides are packed fractions of an inch, with the numerator in the low word and the
  // denominator in the high word: 0x00010004 is 4/1.
  EXPECT_EQ(EntryValue(driver, "Cheque", "Width"), 0x00010004);
  EXPECT_EQ(EntryValue(driver, "Cheque", "Length"), 0x00010006);
  const std::vector<std::string> listed = Choices(0x849);
  EXPECT_EQ(listed.back(), "Cheque") << "PageSizeEx lists it";
  EXPECT_TRUE(tags.DeletePageSizeEnabled.IsAvailable());
  EXPECT_EQ(tags.DeletePageSizeEnabled.GetLong(0), 0) << "its value means nothing";

  tags.TagAutoSize = 1;
  EXPECT_FALSE(tags.DeletePageSizeEnabled.IsAvailable()) << "while the size is detected";
  // Detection goes off again so that the later availability check depends on the selected size
  // alone.
  tags.TagAutoSize = 0;

  ASSERT_EQ(AddNamed(driver, "0123456789012345678901234567890123456789"), 0);
  EXPECT_EQ(GetText(kPageSizeTagId), "01234567890123456789012345678901") << "cut to 32 characters";
  EXPECT_EQ(EntryValue(driver, "01234567890123456789012345678901", "Index"), 12);

  // Deleting an entry closes the gap it leaves: the size that followed at 12 moves down to 11.
  ASSERT_EQ(store.DeleteEntry("Cheque"), ERROR_SUCCESS);
  EXPECT_EQ(EntryValue(driver, "01234567890123456789012345678901", "Index"), 11);

  ASSERT_EQ(SetText(kPageSizeTagId, kPageSizeScannersMaximum), 0);
  EXPECT_FALSE(tags.DeletePageSizeEnabled.IsAvailable());
}

// Names that cannot be keys and the standard sizes' names are refused, and nothing is written.
// (A taken name is the dialog's question: settings_pagesize_dialog_test.)
TEST_F(PageSizeCustomTest, AnUnusableNameIsRefused) {
  PelmoDriverC* driver = Open();
  PageSizeC& store = PageSize(driver);
  // A custom size is selected first, so that a refused add which still changed the selection would
  // show.
  ASSERT_EQ(AddNamed(driver, "Slip"), 0);
  const int32_t entries = CountPageSizeEntries(store.GetKeyPath());
  // An empty name, one that is empty once trimmed, one with the backslash that separates registry
  // keys, and a standard size's name.
  for (const char* name : {"", "   ", "a\\b", "A4 - 210 x 297 mm"}) {
    EXPECT_EQ(AddNamed(driver, name), ERROR_INVALID_PARAMETER) << name;
  }
  EXPECT_EQ(CountPageSizeEntries(store.GetKeyPath()), entries);
  EXPECT_EQ(GetText(kPageSizeTagId), "Slip");
}

// The add switch counts standard and custom sizes against "CustomPageSizeMaxCount".
TEST_F(PageSizeCustomTest, TheAddSwitchEndsAtTheListLimit) {
  // The limit of 12 is written before the driver is opened. The 11 standard sizes leave room for
  // one more, so "Slip" uses it up.
  ASSERT_NE(km::driver::SettingsIni::WriteString(km::driver::ModuleSection().c_str(), "CustomPageSizeMaxCount", "12"),
            0);
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = driver->Tags();
  EXPECT_TRUE(tags.AddPageSizeEnabled.IsAvailable()) << "11 standard sizes";
  ASSERT_EQ(AddNamed(driver, "Slip"), 0);
  EXPECT_FALSE(tags.AddPageSizeEnabled.IsAvailable());
  EXPECT_EQ(tags.AddPageSizeEnabled.GetLong(0), 0);
}

}  // namespace
