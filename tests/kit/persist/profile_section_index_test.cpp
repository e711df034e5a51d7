// The section reader's key index: every lookup answers what a case-blind walk over the entries,
// last line first, answers; a reader loaded again holds only the new section.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

#include "PersistDriver.h"
#include "kit/persist/SDKProfileSection.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace persisttest;

class ProfileSectionIndexTest : public km::test::TempRootTest {};

// The value a case-blind walk over the lines, last line first, finds; null when none.
const std::string* WalkedValue(const std::vector<std::pair<std::string, std::string>>& lines, const std::string& key) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (strcasecmp(it->first.c_str(), key.c_str()) == 0) return &it->second;
  }
  return nullptr;
}

TEST_F(ProfileSectionIndexTest, EveryLookupFindsTheEntryACaseBlindWalkFinds) {
  // Many keys that differ in case only, repeat, share their folded hashes' neighbourhoods and
  // look like the keys a tag's versions have; each line a value of its own.
  std::vector<std::pair<std::string, std::string>> lines;
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  const char* const stems[] = {"Brightness", "brightness(1)", "PAGESIZE", "PageSize.Length", "x", "", "A(0)(2)"};
  for (int i = 0; i < 600; ++i) {
    std::string key = stems[next() % std::size(stems)];
    key += std::to_string(next() % 40);
    for (char& c : key) {
      if (next() % 2) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : (c >= 'A' && c <= 'Z' ? c + 32 : c));
    }
    lines.emplace_back(key, "v" + std::to_string(i));
  }
  std::string file = "[S]\r\n";
  for (const auto& [key, value] : lines) file += key + "=" + value + "\r\n";
  WriteTestFile("C:\\data\\index.ini", file);

  SDKProfileSectionReaderC reader;
  reader.Load("S", "C:\\data\\index.ini");
  ASSERT_EQ(reader.Count(), lines.size());
  for (const auto& [key, value] : lines) {
    for (std::string asked : {key, std::string("a") + key, key + "0"}) {
      for (char& c : asked) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      const std::string* expected = WalkedValue(lines, asked);
      const char* found = reader.Find(asked.c_str());
      if (!expected) {
        EXPECT_EQ(found, nullptr) << asked;
      } else {
        ASSERT_NE(found, nullptr) << asked;
        EXPECT_EQ(found, *expected) << asked;
      }
    }
  }
}

TEST_F(ProfileSectionIndexTest, EdgeKeysAndValues) {
  WriteTestFile("C:\\data\\edge.ini", "[S]\r\n=empty key\r\nK\xc9y=high\r\nEmpty=\r\nLong=0123456789\r\n");
  SDKProfileSectionReaderC reader;
  reader.Load("S", "C:\\data\\edge.ini");
  struct Case {
    const char* key;
    const char* value;  // null: not found
  };
  const Case cases[] = {
      {"", "empty key"},  {"K\xc9Y", "high"}, {"k\xe9y", nullptr},  // bytes beyond ASCII are not folded
      {"EMPTY", ""},      {"Empt", nullptr},  {"Emptyy", nullptr}, {"long", "0123456789"},
  };
  for (const Case& c : cases) {
    const char* found = reader.Find(c.key);
    if (!c.value) {
      EXPECT_EQ(found, nullptr) << c.key;
    } else {
      ASSERT_NE(found, nullptr) << c.key;
      EXPECT_STREQ(found, c.value) << c.key;
    }
  }
  // A lookup cuts the value to the buffer and answers what it copied; a missing key the default.
  char buffer[5];
  EXPECT_EQ(reader.Lookup("LONG", "-", buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "0123");
  EXPECT_EQ(reader.Lookup("none", "-", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "-");
  EXPECT_EQ(reader.Lookup("Empty", "-", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
}

TEST_F(ProfileSectionIndexTest, ALoadReplacesWhatTheLastOneHeld) {
  std::string big = "[S]\r\n";
  for (int i = 0; i < 4000; ++i) big += "Key" + std::to_string(i) + "=" + std::string(40, 'v') + "\r\n";
  big += "[T]\r\nKey1=small\r\nOther=1\r\n";
  WriteTestFile("C:\\data\\two.ini", big);

  SDKProfileSectionReaderC reader;
  reader.Load("S", "C:\\data\\two.ini");
  ASSERT_EQ(reader.Count(), 4000u);
  reader.Load("T", "C:\\data\\two.ini");
  EXPECT_EQ(reader.Count(), 2u);
  EXPECT_STREQ(reader.Find("key1"), "small");
  EXPECT_EQ(reader.Find("Key2"), nullptr);
  const char* key = nullptr;
  const char* value = nullptr;
  std::string order;
  reader.Rewind();
  while (reader.Next(key, value)) order += std::string(key) + "=" + value + ";";
  EXPECT_EQ(order, "Other=1;Key1=small;");

  reader.Load("S", "C:\\data\\missing.ini");
  EXPECT_EQ(reader.Count(), 0u);
  EXPECT_EQ(reader.Find("Key1"), nullptr);
  reader.Load("S", "C:\\data\\two.ini");
  EXPECT_STREQ(reader.Find("KEY3999"), std::string(40, 'v').c_str());
}

}  // namespace
