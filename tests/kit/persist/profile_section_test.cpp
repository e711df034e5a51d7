// The in-memory profile section: the writer's whole-section layout and growth, and the reader's
// lookups, order and long sections.
#include <gtest/gtest.h>

#include <string>

#include "PersistDriver.h"
#include "kit/base/ZonCodes.h"
#include "kit/persist/SDKProfileSection.h"
#include "platform/profile.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace persisttest;

class ProfileSectionTest : public km::test::TempRootTest {};

TEST_F(ProfileSectionTest, WriterKeepsZeroTerminatedEntriesAndGrowsByDoubling) {
  SDKProfileSectionWriterC writer;
  writer.Append("Dpi", "300");
  writer.Append("Name", "");
  // Each entry ends in a zero, and one more zero, not counted by Used, closes the section: 8 bytes
  // for "Dpi=300", 6 for "Name=" and 1 make 15.
  EXPECT_EQ(std::string(writer.Data(), writer.Used() + 1), std::string("Dpi=300\0Name=\0\0", 15));

  // An entry that would leave less than 20 bytes doubles the buffer until it fits.
  const size_t used = writer.Used();
  // Used is 14 here, so the value has 8158 characters. With "K=" and its zero the entry brings the
  // total to 8175, which leaves 17 of 8192 bytes, fewer than 20, and the buffer doubles once.
  const std::string big(8192 - used - 20, 'x');
  writer.Append("K", big.c_str());
  EXPECT_EQ(writer.Capacity(), 16384u);
  EXPECT_EQ(writer.Used(), used + 2 + big.size() + 1);
  const std::string huge(40000, 'y');
  writer.Append("H", huge.c_str());
  // 8175 + 40003 = 48178 bytes do not fit in 32768 either, so a single append doubles the buffer
  // twice.
  EXPECT_EQ(writer.Capacity(), 65536u);
}

TEST_F(ProfileSectionTest, FlushReplacesTheSectionAndEmptiesTheBuffer) {
  WriteTestFile("C:\\data\\a.ini", "[S]\r\nOld=1\r\n[T]\r\nKeep=2\r\n");
  SDKProfileSectionWriterC writer;
  writer.Append("New", "5");
  writer.Append("Text", "a b");
  ASSERT_EQ(writer.Flush("S", "C:\\data\\a.ini"), 0);
  EXPECT_EQ(writer.Used(), 0u);

  char value[16];
  // The result is the length of the copied default "-": the old key went with its section, as a
  // flush replaces the section and does not merge into it.
  EXPECT_EQ(GetPrivateProfileString("S", "Old", "-", value, sizeof value, "C:\\data\\a.ini"), 1u);
  EXPECT_STREQ(value, "-");
  GetPrivateProfileString("S", "Text", "", value, sizeof value, "C:\\data\\a.ini");
  EXPECT_STREQ(value, "a b");
  GetPrivateProfileString("T", "Keep", "", value, sizeof value, "C:\\data\\a.ini");
  EXPECT_STREQ(value, "2");
}

TEST_F(ProfileSectionTest, FlushThatCannotWriteReportsItAndKeepsTheEntries) {
  SDKProfileSectionWriterC writer;
  writer.Append("A", "1");
  EXPECT_EQ(writer.Flush("S", "C:\\no such folder\\a.ini"), ZON_ERR_WRITE);
  // The entries stay in the buffer after a failure, so they are not lost to the caller.
  EXPECT_GT(writer.Used(), 0u);
}

TEST_F(ProfileSectionTest, ReaderFindsTheLaterOfTwoKeysIgnoringCaseAndSkipsLinesWithoutEquals) {
  WriteTestFile("C:\\data\\r.ini", "[S]\r\nDpi=100\r\nnoequals\r\nNote=a=b\r\nDPI=200\r\n");
  SDKProfileSectionReaderC reader;
  reader.Load("S", "C:\\data\\r.ini");
  // The line without an equals sign is dropped, but both spellings of Dpi are counted.
  EXPECT_EQ(reader.Count(), 3u);
  EXPECT_STREQ(reader.Find("dpi"), "200");
  // The key ends at the first equals sign; later ones belong to the value.
  EXPECT_STREQ(reader.Find("Note"), "a=b");
  EXPECT_EQ(reader.Find("noequals"), nullptr);

  char buffer[3];
  // Three bytes hold two characters and the zero, and the result counts the characters copied, not
  // the full length of the value.
  EXPECT_EQ(reader.Lookup("note", "", buffer, sizeof buffer), 2);
  EXPECT_STREQ(buffer, "a=");
  EXPECT_EQ(reader.Lookup("missing", "xy", buffer, sizeof buffer), 2);
  EXPECT_STREQ(buffer, "xy");

  const char* key = nullptr;
  const char* value = nullptr;
  std::string order;
  reader.Rewind();
  while (reader.Next(key, value)) order += std::string(key) + ";";
  // The walk runs from the last line to the first, so of two equal keys it meets the later one
  // first, the same one Find answers.
  EXPECT_EQ(order, "DPI;Note;Dpi;");
}

TEST_F(ProfileSectionTest, ReaderLoadsASectionLargerThanItsFirstBufferAndNothingWhenAbsent) {
  std::string file = "[S]\r\n";
  // The entries come to about 36,000 characters. Finding both the first and the last key shows
  // that neither end was cut off while loading.
  for (int i = 0; i < 1500; ++i) file += "Key" + std::to_string(i) + "=value number " + std::to_string(i) + "\r\n";
  WriteTestFile("C:\\data\\big.ini", file);
  SDKProfileSectionReaderC reader;
  reader.Load("S", "C:\\data\\big.ini");
  EXPECT_EQ(reader.Count(), 1500u);
  EXPECT_STREQ(reader.Find("Key0"), "value number 0");
  EXPECT_STREQ(reader.Find("Key1499"), "value number 1499");

  reader.Load("Other", "C:\\data\\big.ini");
  // Loading a section that does not exist also drops the 1500 entries held before.
  EXPECT_EQ(reader.Count(), 0u);
  reader.Load("S", "C:\\data\\none.ini");
  EXPECT_EQ(reader.Count(), 0u);
}

}  // namespace
