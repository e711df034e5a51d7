// Value texts of tags (display texts of values and choice entries, values from texts, bit
// fields) and the length texts in inches, centimetres, points and pixels.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kit/tags/SDKUnitText.h"
#include "tags_fakes.h"
#include "testsupport/Codes.h"

using km::test::CodeOf;

namespace {

using namespace tagtest;

// Both parts are written even for whole numbers, so a comparison of two such texts checks the
// denominator as well as the numerator, and a failed one prints readable fractions.
std::string Str(const SDKRatC& r) {
  return std::to_string(r.GetNumerator()) + "/" + std::to_string(r.GetDenominator());
}

// A long tag of another TIFF type (byte, short or an unknown one) that takes any value.
class TypedLong : public NamedTag<SDKTagLongC> {
 public:
  // The type is fixed at construction while the value itself is still kept as a long, so a test
  // can pair any type code with the same storage.
  TypedLong(std::string name, uint16_t id, int32_t type) : NamedTag(std::move(name), id), m_type(type) {}
  int32_t GetType() override { return m_type; }

 private:
  int32_t m_type;
};

// A list and a range whose entries the tag names itself ("mode 100", "level 2").
class NamedListLong : public ListLong {
 public:
  using ListLong::ListLong;
  // The returned pointer leads into m_text, so it holds only until the next unmasked call on the
  // same tag. A masked call goes to the base class and leaves m_text alone.
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override {
    if (dwMask) return ListLong::GetChoiceText(n, dwMask);
    SDKChoiceHolderC holder;
    GetChoice(holder);
    // The name carries the entry's value, not its position: position 1 of the list 100, 200, 300
    // gives "mode 200".
    m_text = "mode " + std::to_string(holder->GetLong(n));
    return m_text.c_str();
  }

 private:
  std::string m_text;
};
class NamedRangeLong : public RangeLong {
 public:
  using RangeLong::RangeLong;
  // Here the name carries the position, unlike the list above. In the range 0 to 8 in steps of 2,
  // the value 6 is at position 3 and is called "level 3".
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override {
    if (dwMask) return RangeLong::GetChoiceText(n, dwMask);
    m_text = "level " + std::to_string(n);
    return m_text.c_str();
  }

 private:
  std::string m_text;
};

class ValueTextTest : public ::testing::Test {
 protected:
  // The translations map a stored key to the text shown for it. Texts without an entry, such as
  // "Low", are shown as they are.
  void SetUp() override {
    driver.translations = {{"High", "Hoch"}, {"None", "Keine"}};
    for (SDKTagBaseC* t : driver.tags) t->Initialize();
  }

  // Members are built in the order of their declaration, so the driver has to stay above the tags
  // that receive it in their constructors.
  FakeDriver driver;
  Drv<ListLong> list{driver, "List", 0x901, Longs{100, 200}, 100};
  // The numbers are the lowest value, the highest value, the step and the default.
  Drv<RangeLong> dpi{driver, "Dpi", 0x902, 50, 600, 50, 300};
  // A step of 0 makes the range continuous, so it has no positions to look a value up by.
  Drv<RangeLong> flat{driver, "Flat", 0x903, 0, 1000, 0, 5};
  Drv<TypedLong> bits{driver, "Bits", 0x904, ZON_TAGTYPE_SHORT};
  Drv<TypedLong> odd{driver, "Odd", 0x905, 7};
  Drv<NamedTag<SDKTagRatC>> ratio{driver, "Ratio", 0x906};
  Drv<ListText> level{driver, "Level", 0x907, Names{"Low", "High"}, "Low"};
  Drv<AnyText> name{driver, "Name", 0x908, "None"};
  Drv<ListRat> zoom{driver, "Zoom", 0x909, Rats{SDKRatC(1, 2), SDKRatC(2)}, SDKRatC(2)};
  Drv<NamedListLong> mode{driver, "Mode", 0x90A, Longs{100, 200, 300}, 100};
  Drv<NamedRangeLong> steps{driver, "Steps", 0x90B, 0, 8, 2, 4};
};

// A tag that names its entries shows its value, and takes a text, by those names.
TEST_F(ValueTextTest, ATagsOwnEntryTextsShowAndSetItsValue) {
  mode.SetLong(0, 200);
  EXPECT_STREQ(mode.GetValueText(0, 0), "mode 200");
  // The text has to be matched against the entries' names. Read as a number it would store 0, as
  // "abc" does in the number test below.
  mode.SetValueText(0, "mode 300", 0);
  EXPECT_EQ(mode.UserGetLong(0), 300);

  steps.SetLong(0, 6);
  EXPECT_STREQ(steps.GetValueText(0, 0), "level 3");
  // The match gives position 1, and the value stored is the range's value there: 0 + 1 * 2 = 2.
  steps.SetValueText(0, "level 1", 0);
  EXPECT_EQ(steps.UserGetLong(0), 2);
}

TEST_F(ValueTextTest, IntegerTexts) {
  list.SetLong(0, 200);
  EXPECT_STREQ(list.GetValueText(0, 0), "200");
  list.SetValueText(0, "150", 0);  // no snapping to the list here
  EXPECT_EQ(list.UserGetLong(0), 150);
  list.SetValueText(0, "200", 0);
  EXPECT_EQ(list.UserGetLong(0), 200);
  EXPECT_STREQ(list.GetChoiceText(ZON_CHOICE_INDEX_LAST, 0), "200");

  // A range shows the range's value at the value's position; a continuous one the value.
  dpi.SetLong(0, 300);
  EXPECT_STREQ(dpi.GetValueText(0, 0), "300");
  EXPECT_STREQ(dpi.GetChoiceText(0, 0), "50");
  EXPECT_STREQ(dpi.GetChoiceText(ZON_CHOICE_INDEX_LAST, 0), "600");
  flat.SetLong(0, 333);
  EXPECT_STREQ(flat.GetValueText(0, 0), "333");
}

// A number is stored as written even when the range does not hold it: 355 lies between two steps
// and -7 below the minimum of 50. Leading blanks are skipped, reading stops at the first character
// that is no digit, a text without digits gives 0, and a number too large for 32 bits ends at
// INT32_MAX.
TEST_F(ValueTextTest, IntegerFromTextFindsTheEntryOrTakesTheNumber) {
  struct Case {
    const char* text;
    int32_t stored;
  } cases[] = {{"350", 350}, {"600", 600}, {"355", 355}, {"  -7x", -7}, {"abc", 0}, {"99999999999", INT32_MAX}};
  for (const auto& c : cases) {
    dpi.SetValueText(0, c.text, 0);
    EXPECT_EQ(dpi.UserGetLong(0), c.stored) << c.text;
  }
}

// The mask picks the field, and its lowest set bit gives the shift. With 0x0F0, the value 0x5A3
// shows (0x0A0 >> 4) = 10. Writing "20" shifts 0x14 to 0x140, the mask cuts that to 0x040, and the
// untouched bits 0x503 make it 0x543.
TEST_F(ValueTextTest, BitFieldsUnderAMask) {
  struct Case {
    const char* text;
    int32_t after;
  } cases[] = {{"3", 0x533}, {"20", 0x543}, {"0", 0x503}};
  for (const auto& c : cases) {
    // The value is set afresh for each case, since the write below changes it.
    bits.SetLong(0, 0x5A3);
    EXPECT_STREQ(bits.GetValueText(0, 0x0F0), "10");
    bits.SetValueText(0, c.text, 0x0F0);
    EXPECT_EQ(bits.UserGetLong(0), c.after) << c.text;
  }
  // The field is the top two bits, so the sign bit belongs to it. Shifting right by 30 with the
  // sign gives -2, where a shift without it would give 2.
  bits.SetLong(0, static_cast<int32_t>(0x80000000u));
  EXPECT_STREQ(bits.GetValueText(0, 0xC0000000u), "-2");  // shifted arithmetically
  // Text and rational tags ignore the mask.
  name.SetAscii("x");
  EXPECT_STREQ(name.GetValueText(0, 0xF0), "x");
  ratio.SetRational(0, SDKRatC(3, 2));
  EXPECT_STREQ(ratio.GetValueText(0, 0xF0), "3/2");
}

TEST_F(ValueTextTest, RationalTexts) {
  struct Show {
    SDKRatC value;
    const char* text;
  } shows[] = {{SDKRatC(3), "3"}, {SDKRatC(3, 2), "3/2"}, {SDKRatC(-6, 4), "-3/2"}, {SDKRatC(0), "0"}};
  // A whole number is shown without its denominator, and a fraction in lowest terms with the sign
  // in front.
  for (const auto& s : shows) {
    ratio.SetRational(0, s.value);
    EXPECT_STREQ(ratio.GetValueText(0, 0), s.text);
  }
  struct Parse {
    const char* text;
    SDKRatC stored;
  } parses[] = {{"3/4", SDKRatC(3, 4)}, {"1.5", SDKRatC(1)}, {"12", SDKRatC(12)},
                {"-3/4", SDKRatC(-3)}, {"4/8", SDKRatC(1, 2)}};
  // Reading a number ends at a decimal point, so "1.5" gives 1. "4/8" is compared as 1/2, so it
  // must come back reduced.
  for (const auto& p : parses) {
    ratio.SetValueText(0, p.text, 0);
    EXPECT_EQ(Str(ratio.UserGetRational(0)), Str(p.stored)) << p.text;
  }
  // A zero denominator (written, or missing after the "/") stands for 1: the numerator is stored
  // over 1, and nothing divides by 0 when the value is shown again.
  const Parse overZero[] = {{"6/0", SDKRatC(6)}, {"1/00", SDKRatC(1)}, {"1/-0", SDKRatC(1)}, {"7/", SDKRatC(7)},
                            {"7/x", SDKRatC(7)}};
  for (const auto& p : overZero) {
    // A different value goes in first. Without it "7/x" would pass on the 7 left by "7/", even if
    // the call stored nothing.
    ratio.SetValueText(0, "5/2", 0);
    ratio.SetValueText(0, p.text, 0);
    EXPECT_EQ(Str(ratio.UserGetRational(0)), Str(p.stored)) << p.text;
    EXPECT_EQ(ratio.UserGetRational(0).GetDenominator(), 1) << p.text;
    EXPECT_EQ(std::string(ratio.GetValueText(0, 0)), std::to_string(p.stored.GetNumerator())) << p.text;
  }
  zoom.SetValueText(0, "1/2", 0);
  EXPECT_EQ(Str(zoom.UserGetRational(0)), "1/2");
  EXPECT_STREQ(zoom.GetValueText(0, 0), "1/2");
  EXPECT_STREQ(zoom.GetChoiceText(1, 0), "2");
}

// The tag stores the key and shows its translation, so a text coming in is matched against the
// shown texts and turned back: "Hoch" is stored as "High".
TEST_F(ValueTextTest, ListTextsAreLocalisedBothWays) {
  level.SetAscii("High");
  EXPECT_STREQ(level.GetValueText(0, 0), "Hoch");
  EXPECT_STREQ(level.GetChoiceText(0, 0), "Low");
  EXPECT_STREQ(level.GetChoiceText(1, 0), "Hoch");
  level.SetValueText(0, "Low", 0);
  EXPECT_STREQ(level.UserGetAscii(), "Low");
  level.SetValueText(0, "Hoch", 0);
  EXPECT_STREQ(level.UserGetAscii(), "High");
}

// Only the default's shown text is turned back into its key here. A free text that matches
// nothing, such as "Scanner 1", is stored and shown unchanged.
TEST_F(ValueTextTest, AShownDefaultIsStoredAsItsKey) {
  name.SetAscii("None");
  EXPECT_STREQ(name.GetValueText(0, 0), "Keine");
  EXPECT_STREQ(name.GetChoiceText(5, 0), "Keine");  // every position shows the current value
  name.SetValueText(0, "Keine", 0);
  EXPECT_STREQ(name.UserGetAscii(), "None");
  name.SetValueText(0, "Scanner 1", 0);
  EXPECT_STREQ(name.UserGetAscii(), "Scanner 1");
  EXPECT_STREQ(name.GetValueText(0, 0), "Scanner 1");
}

// The type is refused with and without a mask, and a refused write leaves the old 4 in place.
TEST_F(ValueTextTest, UnknownTypesShowBadTypeAndSetNothing) {
  odd.SetLong(0, 4);
  EXPECT_STREQ(odd.GetValueText(0, 0), "bad type");
  EXPECT_STREQ(odd.GetValueText(0, 0xF), "bad type");
  EXPECT_STREQ(odd.GetChoiceText(0, 0), "bad type");
  odd.SetValueText(0, "9", 0);
  odd.SetValueText(0, "9", 0xF);
  EXPECT_EQ(odd.UserGetLong(0), 4);
}

TEST_F(ValueTextTest, EachTagKeepsItsOwnTexts) {
  list.SetLong(0, 100);
  dpi.SetLong(0, 600);
  // The pointer is kept across a call on another tag. If the tags shared one buffer, it would read
  // "600" afterwards.
  const char* first = list.GetValueText(0, 0);
  dpi.GetValueText(0, 0);
  EXPECT_STREQ(first, "100");
}

TEST(UnitTextTest, Formatting) {
  struct Case {
    SDKRatC inches;
    int32_t unit;
    const char* text;
  } cases[] = {
      {SDKRatC(17, 2), SDK_UNIT_INCHES, "8 1/2\""}, {SDKRatC(1, 3), SDK_UNIT_INCHES, "1/3\""},
      {SDKRatC(10, 3), SDK_UNIT_INCHES, "3.33333\""}, {SDKRatC(11), SDK_UNIT_INCHES, "11\""},
      {SDKRatC(0), SDK_UNIT_INCHES, "0\""},          {SDKRatC(5, 4), SDK_UNIT_INCHES, "1 1/4\""},
      {SDKRatC(7, 10), SDK_UNIT_INCHES, "7/10\""},   {SDKRatC(17, 10), SDK_UNIT_INCHES, "1.7\""},
      {SDKRatC(17, 2), SDK_UNIT_CENTIMETRES, "21.59cm"}, {SDKRatC(1, 2), SDK_UNIT_POINTS, "36pt"},
  };
  // Lengths come in as inches and are converted for the other units: 17/2 * 2.54 = 21.59
  // centimetres and 1/2 * 72 = 36 points.
  for (const auto& c : cases) EXPECT_EQ(SDKRationalToUnitText(c.inches, c.unit), c.text) << Str(c.inches);
  // A length in pixels depends on a resolution, which this function does not receive, so that unit
  // is refused like the unknown numbers 4 and -1.
  for (int32_t unit : {SDK_UNIT_PIXELS, 4, -1}) {
    EXPECT_EQ(CodeOf([&] { SDKRationalToUnitText(SDKRatC(1), unit); }), ZON_ERR_PARAM) << unit;
  }
}

TEST(UnitTextTest, Parsing) {
  struct Case {
    const char* text;
    int32_t unit;
    SDKRatC resolution;
    SDKRatC inches;
  } cases[] = {
      {"8.5", SDK_UNIT_INCHES, SDKRatC(1), SDKRatC(17, 2)},
      {"8 1/2 in", SDK_UNIT_INCHES, SDKRatC(1), SDKRatC(17, 2)},
      {" \t8 1/2\"", SDK_UNIT_CENTIMETRES, SDKRatC(1), SDKRatC(17, 2)},
      {"21.59cm", SDK_UNIT_INCHES, SDKRatC(1), SDKRatC(17, 2)},
      {"21.59", SDK_UNIT_CENTIMETRES, SDKRatC(1), SDKRatC(17, 2)},
      {"36pt", SDK_UNIT_INCHES, SDKRatC(1), SDKRatC(1, 2)},
      {"300 pi", SDK_UNIT_INCHES, SDKRatC(300), SDKRatC(1)},
      {"600", SDK_UNIT_PIXELS, SDKRatC(200), SDKRatC(3)},
      {"3/4", SDK_UNIT_INCHES, SDKRatC(1), SDKRatC(3, 4)},
      {"5/0", SDK_UNIT_INCHES, SDKRatC(1), SDKRatC(5)},
      {"7 ", SDK_UNIT_INCHES, SDKRatC(1), SDKRatC(7)},
      {"250000000", SDK_UNIT_CENTIMETRES, SDKRatC(1), SDKRatC(200000000)},
      {"250000000cm", SDK_UNIT_INCHES, SDKRatC(1), SDKRatC(200000000)},
      {"200000000", SDK_UNIT_INCHES, SDKRatC(1), SDKRatC(200000000)},
      {"-3", SDK_UNIT_INCHES, SDKRatC(1), SDKRatC(0)},
      {"", SDK_UNIT_INCHES, SDKRatC(1), SDKRatC(0)},
      {"2 mm", SDK_UNIT_INCHES, SDKRatC(1), SDKRatC(2)},
  };
  // The unit passed in counts only when the text names none it knows: the inch sign wins over
  // centimetres, while "2 mm" is read as 2 of the unit passed in. Pixels are divided by the
  // resolution, so 600 at 200 gives 3. Negative and empty texts give 0.
  for (const auto& c : cases) {
    EXPECT_EQ(Str(SDKTextToRational(c.text, c.unit, c.resolution)), Str(c.inches)) << "'" << c.text << "'";
  }
  // Only eight decimals are read: a ninth digit is left in front of the unit, which then is not
  // recognised.
  EXPECT_EQ(SDKTextToRational("1.123456789", SDK_UNIT_INCHES, SDKRatC(1)),
            SDKTextToRational("1.12345678", SDK_UNIT_INCHES, SDKRatC(1)));
  // With the unit recognised this is about 0.44 inches, hence 0. One more digit hides the "cm",
  // the number counts as inches, and the result is 1.
  EXPECT_EQ(SDKTextToRational("1.12345678cm", SDK_UNIT_INCHES, SDKRatC(1)).ToLong(), 0);
  EXPECT_EQ(SDKTextToRational("1.123456789cm", SDK_UNIT_INCHES, SDKRatC(1)).ToLong(), 1);
  // A second number after the blank has to be a fraction, as in "8 1/2". Without the "/" it is an
  // error, whereas a null text raises none.
  EXPECT_EQ(CodeOf([] { SDKTextToRational("1 1x", SDK_UNIT_INCHES, SDKRatC(1)); }), ZON_ERR_PARAM);
  EXPECT_EQ(CodeOf([] { SDKTextToRational(nullptr, SDK_UNIT_INCHES, SDKRatC(1)); }), 0);
}

TEST(UnitTextTest, FormattedLengthsReadBack) {
  for (const SDKRatC& r : {SDKRatC(17, 2), SDKRatC(1, 3), SDKRatC(11), SDKRatC(5, 4), SDKRatC(7, 10)}) {
    const std::string text = SDKRationalToUnitText(r, SDK_UNIT_INCHES);
    // Centimetres are passed in so that only the inch sign in the text can bring the right value
    // back. Decimal texts are left out because they can be rounded, as 10/3 is to 3.33333.
    if (text.find('.') == std::string::npos) {
      EXPECT_EQ(Str(SDKTextToRational(text.c_str(), SDK_UNIT_CENTIMETRES, SDKRatC(1))), Str(r)) << text;
    }
  }
}

}  // namespace
