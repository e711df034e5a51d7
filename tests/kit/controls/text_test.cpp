// Control texts: the common reader's fields, masks and list filters; the properties element and
// its lookups; the older blocks; colour values; and which value texts a tag accepts.
#include <gtest/gtest.h>

#include <string>

#include "ControlTestDriver.h"
#include "kit/base/ZonCodes.h"
#include "platform/ui/gdi.h"

namespace {

using ctltest::BareControl;
using ctltest::ControlDriverC;
using ctltest::SettingTag;

// Null and "" must stay apart in a failed comparison: "Brightness," gives an empty parameter,
// "Brightness" gives none at all. It also keeps std::string from being built from a null pointer.
std::string Field(const char* psz) { return psz ? psz : "(absent)"; }

// One descriptor and what the reader must make of it. -1 in a filter means the text had none; a
// mask of 0 stands alike for no mask, "|0" and unreadable digits as in "|ZZ".
struct ReaderCase {
  const char* text;
  const char* tag;
  const char* param;
  const char* label;
  uint32_t mask;
  // Taken from the number between two "%" before the tag name; multipleOf comes from the "%" after
  // it. "%600%XResolution%100" gives 600 and 100, and "Tag%-3" keeps its sign.
  int32_t divisorOf;
  int32_t multipleOf;
};

// The text is cut at the first two commas and the label keeps the rest, so "Tag,1,A,B,C" has the
// label "A,B,C".
TEST(ControlText, TheCommonReaderSplitsTheDescriptor) {
  const ReaderCase cases[] = {
      {"Brightness", "Brightness", "(absent)", "(absent)", 0, -1, -1},
      {"Brightness,", "Brightness", "", "(absent)", 0, -1, -1},
      {"%600%XResolution%100", "XResolution", "(absent)", "(absent)", 0, 600, 100},
      {"Tag%4|0x0F,A,B", "Tag", "A", "B", 0x0F, -1, 4},
      {"Tag,1,A,B,C", "Tag", "1", "A,B,C", 0, -1, -1},
      {"Tag|x1f", "Tag", "(absent)", "(absent)", 0x1F, -1, -1},
      {"Tag|0", "Tag", "(absent)", "(absent)", 0, -1, -1},
      {"Tag|ZZ", "Tag", "(absent)", "(absent)", 0, -1, -1},
      {"%10%Tag", "Tag", "(absent)", "(absent)", 0, 10, -1},
      {"Tag%-3", "Tag", "(absent)", "(absent)", 0, -1, -3},
      {"Tag|0x04,1,&Label", "Tag", "1", "&Label", 4, -1, -1},
      // A "%" after the mask belongs to the mask and ends its digits.
      {"Tag|0x3%5", "Tag", "(absent)", "(absent)", 3, -1, -1},
      // The filters and the mask are read in the first field only.
      {"Tag,|0x4%5,x", "Tag", "|0x4%5", "x", 0, -1, -1},
      {"EndorserXOffset,<Limit:3>", "EndorserXOffset", "<Limit:3>", "(absent)", 0, -1, -1},
      {"", "", "(absent)", "(absent)", 0, -1, -1},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A new control for each text, so that a mask or filter left by one row cannot satisfy the
    // next.
    BareControl control;
    control.ParseText(c.text);
    EXPECT_EQ(Field(control.m_pszTagName), c.tag);
    EXPECT_EQ(Field(control.m_pszParam), c.param);
    EXPECT_EQ(Field(control.m_pszLabel), c.label);
    EXPECT_EQ(control.m_dwMask, c.mask);
    EXPECT_EQ(control.m_lDivisorOf, c.divisorOf);
    EXPECT_EQ(control.m_lMultipleOf, c.multipleOf);
  }
}

// ---- properties ----

struct PropertiesCase {
  const char* text;
  bool found;
  std::vector<std::pair<std::string, std::string>> properties;  // in list order; "" = absent value
};

// Copies the linked list in its own order, so that order and count are compared too. A null value
// becomes "" here; the test of the lookups tells whether an empty value reads as absent.
std::vector<std::pair<std::string, std::string>> ListOf(const SDKCustCtrlC::SDKControlProperties& list) {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto* p = list.GetFirst(); p; p = p->GetNext()) out.emplace_back(p->GetName(), p->GetValue() ? p->GetValue() : "");
  return out;
}

// Blanks inside a name are dropped, so "lone spin" is stored as "lonespin". A new attribute
// replaces the value of an entry whose name begins with the new name: labelticks='1' label='0'
// leaves one entry, the reverse order leaves two. The result tells whether a closed element was
// found, not whether all of it could be read: b=x ends the reading but still returns true.
TEST(ControlProperties, TheElementIsReadAttributeByAttribute) {
  const PropertiesCase cases[] = {
      {"A,B<?xml version='1.0'?><properties backcolor='white'/>", true, {{"backcolor", "white"}}},
      {"<?XML?><PROPERTIES spin = '1' combo='x'/>", true, {{"spin", "1"}, {"combo", "x"}}},
      {"<?xml?><properties spin='1'>", false, {}},
      {"<?xml?><properties tip='a/b>c'/>", true, {{"tip", "a/b>c"}}},
      {"<?xml?><properties tip=\"it's\" other='say \"hi\"'/>", true, {{"tip", "it's"}, {"other", "say \"hi\""}}},
      {"<?xml?><properties text color='red'/>", true, {{"textcolor", "red"}}},
      {"<?xml?><properties labelticks='1' label='0'/>", true, {{"labelticks", "0"}}},
      {"<?xml?><properties label='0' labelticks='1'/>", true, {{"label", "0"}, {"labelticks", "1"}}},
      {"<?xml?><properties spin='1' spin='2'/>", true, {{"spin", "2"}}},
      {"<?xml?><properties lone spin='1'/>", true, {{"lonespin", "1"}}},
      {"<?xml?><properties a='1' b/>", true, {{"a", "1"}}},
      {"<?xml?><properties empty=''/>", true, {{"empty", ""}}},
      // Errors keep what was read before them.
      {"<?xml?><properties a='1' b=x/>", true, {{"a", "1"}}},
      {"<?xml?><properties a='1' ='2'/>", true, {{"a", "1"}}},
      {"<?xml?><properties a='1' b='2' / x/>", true, {{"a", "1"}, {"b", "2"}}},
      {"<?xml?><properties a='1'/ x>", false, {}},  // the last "/" is not followed by ">"
      {"<?xml?><properties a='1' b='2", false, {}},  // no "/>": passed over
      // Another element first, the properties element after it.
      {"<?xml?><other/><properties spin='1'/>", true, {{"spin", "1"}}},
      {"<properties spin='1'/>", false, {}},  // no "<?xml"
      {"<?xml?><propertiesspin='1'/>", false, {}},
  };
  for (const PropertiesCase& c : cases) {
    SCOPED_TRACE(c.text);
    SDKCustCtrlC::SDKControlProperties list;
    // The list is compared after a false result as well: a refused text must leave no entries
    // behind.
    EXPECT_EQ(list.Parse(c.text), c.found);
    EXPECT_EQ(ListOf(list), c.properties);
  }
}

TEST(ControlProperties, LookupsTakeTheFirstNameThatBeginsWithTheKey) {
  BareControl control;
  ASSERT_TRUE(control.ParseProperties("x<?xml?><properties LabelTicks='1' label='2' textcolor='' />"));
  // "label" finds "LabelTicks" (it begins with it, in any case), so label='2' replaced its value.
  EXPECT_STREQ(control.GetProperty("label"), "2");
  // The full name gives the same "2", because there is one entry and case does not count.
  EXPECT_STREQ(control.GetProperty("LABELTICKS"), "2");
  EXPECT_EQ(control.GetProperty("textcolor"), nullptr);  // an empty value reads as absent
  // The match runs one way: the stored name may be longer than the key, but the key may not be
  // longer than the stored name.
  EXPECT_EQ(control.GetProperty("labelticksx"), nullptr);
  EXPECT_EQ(control.m_crTextColor, GetSysColor(COLOR_BTNTEXT));  // kept without a value

  SDKCustCtrlC::SDKControlProperty named("", "value");
  EXPECT_EQ(named.GetName(), nullptr);
  EXPECT_EQ(named.GetValue(), nullptr);  // no name, so no value
}

// Without an element the parse returns false and the button colours stay. A colour attribute may
// hold a plain name or a system colour name.
TEST(ControlProperties, ColoursComeFromTheElement) {
  BareControl control;
  EXPECT_FALSE(control.ParseProperties("Tag"));
  EXPECT_EQ(control.m_crTextColor, GetSysColor(COLOR_BTNTEXT));
  EXPECT_EQ(control.m_crBackColor, GetSysColor(COLOR_BTNFACE));
  EXPECT_TRUE(control.ParseProperties("Tag<?xml version='1.0'?><properties textcolor='red' backcolor='COLOR_WINDOW'/>"));
  EXPECT_EQ(control.m_crTextColor, 0x0000FFu);
  EXPECT_EQ(control.m_crBackColor, GetSysColor(COLOR_WINDOW));
}

// These blocks sit in angle brackets inside the comma-separated text. Unlike GetProperty, the
// search needs the whole name in the same case, so neither "limit" nor "spi" finds anything in
// this text.
TEST(ControlProperties, OlderBlocksAreFoundByTheirExactName) {
  BareControl control;
  const char* text = "EndorserXOffset,<Limit:3><spin>";
  // "EndorserXOffset" has 15 characters and the comma is one more, so the first "<" is at offset
  // 16.
  EXPECT_EQ(control.SkipToProperties(text, 1, ','), text + 16);
  EXPECT_EQ(control.FindProperty(text, "limit", 2, ','), nullptr);
  // The result begins at the "<" and stops before the ">", so a caller gets name and value without
  // the closing bracket.
  EXPECT_STREQ(control.FindProperty(text, "Limit", 2, ','), "<Limit:3");
  EXPECT_STREQ(control.FindProperty(text, "spin", 2, ','), "<spin");
  EXPECT_EQ(control.FindProperty(text, "spi", 2, ','), nullptr);
  EXPECT_STREQ(control.FindProperty("Tag,<limit:3>", "limit", 2, ','), "<limit:3");
  EXPECT_EQ(control.SkipToProperties("", 2, ','), nullptr);
  EXPECT_EQ(control.SkipToProperties("Tag,a,b", 2, ','), nullptr);
  EXPECT_EQ(control.FindProperty("Tag,<limit:3", "limit", 2, ','), nullptr);  // no ">"
}

struct ColourCase {
  const char* text;
  COLORREF colour;
};

// A COLORREF keeps red in its low byte, so "red" and the decimal 255 are both 0x0000FF, and hex
// digits are taken in that same order without swapping. A name may be shortened: "r" is red, and
// "gr" gives green although gray begins with it too. A longer word such as "redder" matches
// nothing and gives 0, the same value as black.
TEST(ControlColour, NamesSystemNamesHexAndDecimal) {
  const ColourCase cases[] = {
      {"RED", 0x0000FF},      {"r", 0x0000FF},       {"Red", 0x0000FF},        {"255", 0x0000FF},
      {"gr", 0x00FF00},       {"gray", 0x808080},    {"0x00FF00", 0x00FF00},   {"0XabCdEf", 0xABCDEF},
      {"lightgray", 0xC0C0C0}, {"yellow", 0x00FFFF}, {"redder", 0},            {"0x", 0},
      {"COLOR_WINDOW", GetSysColor(COLOR_WINDOW)},   {"color_btntext", GetSysColor(COLOR_BTNTEXT)},
      {"COLOR_3DH", GetSysColor(COLOR_3DHILIGHT)},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SDKCustCtrlC::ParseColor(c.text), c.colour);
  }
}

// ---- IsValidValueText ----

struct ValidityCase {
  const char* text;
  bool valid;
};

// All rows run against the one control, so the tag's choice and the mask must be set before the
// call.
void ExpectValidity(BareControl& control, std::initializer_list<ValidityCase> cases) {
  for (const ValidityCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(control.IsValidValueText(c.text), c.valid);
  }
}

TEST(ValueTextValidity, ALongRangeTakesItsStepsOnly) {
  ControlDriverC driver;
  SettingTag tag(driver, "Delay");
  BareControl control;
  // The control keeps a pointer to the tag, so later changes of its range count without setting
  // this again.
  control.m_pTag = &tag;
  tag.LongRange(10, 100, 5, 10);
  // 55 is 10 plus nine steps of 5. 12 is within the range but 2 above the minimum, which is no
  // multiple of 5.
  ExpectValidity(control, {{"10", true}, {"55", true}, {"100", true}, {"9", false}, {"101", false}, {"12", false}});
  // A step of 0 must act like 1 and let any whole number in the range pass; a remainder by zero
  // would be undefined.
  for (int32_t step : {0, 1}) {
    SCOPED_TRACE(step);
    tag.LongRange(10, 100, step, 10);
    ExpectValidity(control, {{"12", true}, {"99", true}, {"101", false}});
  }
}

TEST(ValueTextValidity, ARationalRangeTakesWholeNumbersOfSteps) {
  ControlDriverC driver;
  SettingTag tag(driver, "Width");
  BareControl control;
  control.m_pTag = &tag;
  // A step below one: the distance from the minimum must be a whole number of halves.
  tag.RationalRange(SDKRatC(1, 1), SDKRatC(17, 2), SDKRatC(1, 2), SDKRatC(1, 1));
  // 3/2 is one half above the minimum 1, so one step; 5/4 is half a step and fails. 17/2 is the
  // maximum itself, 9 and 1/2 lie outside, and "x/2" is no number.
  ExpectValidity(control, {{"3/2", true}, {"2", true}, {"17/2", true}, {"5/4", false}, {"9", false}, {"1/2", false},
                           {"x/2", false}});
  // A step of one and a half: 2 is no whole number of steps from 1/2.
  tag.RationalRange(SDKRatC(1, 2), SDKRatC(10, 1), SDKRatC(3, 2), SDKRatC(1, 2));
  // From 1/2, the value 2 is one step of 3/2 away and 7/2 is two. 3 is 5/2 away, which makes 5/3
  // steps, so it fails.
  ExpectValidity(control, {{"2", true}, {"7/2", true}, {"3", false}});
  tag.RationalRange(SDKRatC(0, 1), SDKRatC(200, 1), SDKRatC(1, 1), SDKRatC(0, 1));
  // With a step of exactly 1 the range alone decides: 3/2 passes although it is one and a half
  // steps from 0.
  ExpectValidity(control, {{"150", true}, {"3/2", true}, {"201", false}});
}

TEST(ValueTextValidity, ListsCompareDisplayTextsExactly) {
  ControlDriverC driver;
  SettingTag tag(driver, "Mode");
  BareControl control;
  control.m_pTag = &tag;
  tag.TextList({"On", "Off"}, "On");
  ExpectValidity(control, {{"On", true}, {"Off", true}, {"on", false}, {"", false}});
  // A mask compares the masked field's texts, whatever the choice.
  tag.LongRange(0, 15, 1, 0);
  // 0x0C covers two bits, so the field holds 0 to 3. "4" fails although the range reaches 15,
  // because the texts compared are those of the field.
  control.m_dwMask = 0x0C;
  ExpectValidity(control, {{"3", true}, {"0", true}, {"4", false}});
  // The mask has to go first, or the checks below would still compare the field's texts.
  control.m_dwMask = 0;
  tag.AnyLong(7);
  ExpectValidity(control, {{"anything", true}});
  tag.LongRange(0, 10, 1, 0);
  tag.type = 2;  // a text tag over a range
  // 5 lies within 0 to 10 and is refused all the same: the tag's type counts as well as its
  // choice.
  ExpectValidity(control, {{"5", false}});
}

}  // namespace
