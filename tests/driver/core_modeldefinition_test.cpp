// The model definition table and the driver's lookups in it.
#include "driver/core/ModelDefinition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kit/base/SDKDriverBaseC.h"

namespace {

using namespace km::driver;

// The lookups need only the driver's table and model section.
class TableDriver : public SDKDriverBaseC {
 public:
  explicit TableDriver(int32_t section) { m_nModel = section; }
  const SDKDefValueEntry* GetDefaultValueTable() override { return ModelDefinitionTable(); }
  bool IsDialogOpen() override { return false; }
};

TEST(ModelDefinitionTest, TableShape) {
  // The count of 139 takes in the section marker at index 0 but not the end marker, which sits one
  // past it at index 139. That is why the loop below starts at 1 and why t[139] may still be read.
  const SDKDefValueEntry* t = ModelDefinitionTable();
  EXPECT_EQ(ModelDefinitionEntryCount(), 139);
  EXPECT_EQ(t[0].lKey, SDK_DEFKEY_SECTION);
  EXPECT_EQ(t[0].lValue, 150);
  EXPECT_EQ(t[138].lKey, 999);
  EXPECT_EQ(t[138].lValue, 32767);
  EXPECT_EQ(t[139].lKey, SDK_DEFKEY_END);
  // Every text entry has its text; no number entry has one.
  for (int i = 1; i < ModelDefinitionEntryCount(); ++i) {
    // The text bit is tested on an unsigned copy of the key, so the sign of lKey plays no part in
    // the mask.
    bool text = (static_cast<uint32_t>(t[i].lKey) & SDK_DEFKEY_TEXTBIT) != 0;
    // The message counts entries from one, so a failure at index 5 is reported as entry 6.
    EXPECT_EQ(t[i].pszText != nullptr, text) << "entry " << i + 1;
  }
}

TEST(ModelDefinitionTest, NumberLookups) {
  TableDriver d(kModelSection);
  struct Case {
    int32_t key;
    int32_t expected;
  } cases[] = {
      {1000, 1},      {1100, 1},    {1200, 1},     {1205, 128},   {1105, 128},
      {1004, 1},      {1206, 2},    {4000, 255},   {4001, 160},   {4002, 128},
      {4003, 96},     {3107, 8400}, {3103, 5104},  {3105, 64},    {3101, 64},
      {8000, 2},      {7002, 1200}, {11001, 65536}, {11100, 57268}, {12000, 36},
      {12003, 1000},  {12004, 30000}, {13000, 1},   {999, 32767},  {13200, 0},
  };
  // No row expects -7, so a key that is missing from the table shows up as a failure. This matters
  // most for 13200, whose stored value is 0: a default of 0 would let an absent entry pass.
  for (const Case& c : cases) EXPECT_EQ(GetDefLong(d, c.key, -7), c.expected) << c.key;
}

TEST(ModelDefinitionTest, TextLookups) {
  TableDriver d(kModelSection);
  struct Case {
    int32_t key;
    const char* expected;
  } cases[] = {
      {3102, "21.61cm"},
      {3106, "35.56cm"},
      {3100, "0"},
      {3000, "Letter - 8.5 x 11 in,8.5in,11in"},
      {3001, "Legal - 8.5 x 14 in,8.5in,14in"},
      {3010, "B6 (JIS) (Rotated) - 182 x 128 mm,18.2cm,12.8cm"},
      {1050, "None"},
      {1051, "Error Diffusion"},
      {14001, "Tarvex Imaging Inc."},
      {12002, "100000001111111111111111111111110000"},
      {12001, "060002021F00001054415256455820204B4D2D33313020202020202020202020302E3032"},
  };
  // The texts are compared by content here; the tests below that use EXPECT_EQ on a text compare
  // the pointer instead.
  for (const Case& c : cases) EXPECT_STREQ(GetDefString(d, c.key, "default"), c.expected) << c.key;
}

TEST(ModelDefinitionTest, NumberAndTextKeysStayApart) {
  TableDriver d(kModelSection);
  // 3102 holds a text only, 3103 a number only.
  EXPECT_EQ(GetDefLong(d, 3102, -5), -5);
  EXPECT_STREQ(GetDefString(d, 3102, ""), "21.61cm");
  const char* fallback = "fallback";
  // Key 3103 exists but holds a number, so the text lookup has to hand back the caller's own
  // pointer, not a copy of its text.
  EXPECT_EQ(GetDefString(d, 3103, fallback), fallback);
}

TEST(ModelDefinitionTest, AbsentKeysGiveTheDefault) {
  TableDriver d(kModelSection);
  // The same absent key is asked for with two different defaults. A stored 0 could satisfy the
  // first check but not the second.
  EXPECT_EQ(GetDefLong(d, 14010, 0), 0);
  EXPECT_EQ(GetDefLong(d, 14010, 42), 42);
  const char* empty = "";
  EXPECT_EQ(GetDefString(d, 14011, empty), empty);
  // The page-size list ends after ten entries, the dither list after two.
  EXPECT_EQ(GetDefString(d, 3011, empty), empty);
  EXPECT_EQ(GetDefString(d, 1052, empty), empty);
  // Markers never answer a lookup.
  EXPECT_EQ(GetDefLong(d, SDK_DEFKEY_SECTION, 3), 3);
  // Marker values are also held in lKey, so a lookup that compared keys without leaving the
  // markers out would answer with a marker's lValue, such as 150 for the section.
  EXPECT_EQ(GetDefLong(d, SDK_DEFKEY_FREE, 3), 3);
  EXPECT_EQ(GetDefLong(d, 0, 3), 3);
}

TEST(ModelDefinitionTest, PageSizeListReadsInKeyOrder) {
  TableDriver d(kModelSection);
  int count = 0;
  // The loop has no upper bound and stops at the first key without a text. A gap in the numbering
  // would therefore end it early, which the count of ten after the loop would catch.
  for (int32_t key = kDefPageSizeFirst;; ++key) {
    const char* text = GetDefString(d, key, "");
    if (!*text) break;
    ++count;
    // name,width,length with a unit after each number.
    std::string s(text);
    // With no comma at all, first is npos and first + 1 wraps to 0, so the second search finds
    // nothing either and the one ASSERT covers both cases. It has to be fatal, because second + 1
    // is the start of the next search.
    size_t first = s.find(','), second = s.find(',', first + 1);
    ASSERT_NE(second, std::string::npos) << s;
    EXPECT_EQ(s.find(',', second + 1), std::string::npos) << s;
  }
  EXPECT_EQ(count, 10);
}

TEST(ModelDefinitionTest, OtherSectionGivesDefaults) {
  // 151 is one past the section number stored in the table. The keys asked for do exist under the
  // model's section, so a default here can only come from the section not matching.
  for (int32_t section : {-1, 0, 151}) {
    TableDriver d(section);
    EXPECT_EQ(GetDefLong(d, 1000, -9), -9) << section;
    EXPECT_STREQ(GetDefString(d, 3102, "x"), "x") << section;
  }
}

// Every key of the table, and a key beside each, answers as the table's reader walking it.
TEST(ModelDefinitionTest, LookupsAnswerAsTheReaderForEveryKey) {
  TableDriver d(kModelSection);
  const SDKDefValueC reader(ModelDefinitionTable(), kModelSection);
  const SDKDefValueEntry* t = ModelDefinitionTable();
  for (int i = 1; i < ModelDefinitionEntryCount(); ++i) {
    // The text bit is part of the stored key but not of the key a caller passes, so it is taken
    // off before asking.
    const int32_t key = static_cast<int32_t>(static_cast<uint32_t>(t[i].lKey) & ~SDK_DEFKEY_TEXTBIT);
    // The neighbour is sometimes absent and sometimes another entry: 999 + 1 is 1000, a number
    // key, while 3010 + 1 has no text.
    for (int32_t k : {key, key + 1}) {
      EXPECT_EQ(GetDefLong(d, k, -3), reader.GetLong(k, -3)) << k;
      // Both sides get a null default and are compared as pointers: they must return the very same
      // text of the table, or both null when the key holds a number or is absent.
      EXPECT_EQ(GetDefString(d, k, nullptr), reader.GetAscii(k, nullptr)) << k;
    }
  }
}

TEST(ModelDefinitionTest, CreateDefValuesReadsTheDriversSection) {
  TableDriver d(kModelSection);
  auto reader = CreateDefValues(d);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->GetSection(), kModelSection);
  EXPECT_EQ(reader->GetLong(3107, 0), 8400);
  EXPECT_STREQ(reader->GetAscii(3106, ""), "35.56cm");
}

}  // namespace
