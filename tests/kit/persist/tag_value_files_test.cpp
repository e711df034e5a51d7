// Tag value files: the kit form through the driver's section buffers, the callback form through
// a host callback, their entries and their failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PersistDriver.h"
#include "kit/base/SDKIniFile.h"
#include "kit/base/ZonCodes.h"
#include "kit/persist/SDKTagValueFiles.h"
#include "platform/profile.h"
#include "runtime/hostobjects.h"
#include "testsupport/TempRoot.h"
#include "testsupport/Codes.h"

using km::test::CodeOf;

namespace {

using namespace persisttest;
using km::runtime::HostObjectKind;

// Checks that tag values survive a trip out of a driver and back, either through a section of an
// ini file or through callback functions that a host registers. The fixture builds a driver with a
// known set of tags; the tests save or restore through it, then compare the section text, the
// recorded callback calls or the tag getters. Strings reach the driver as integers, which Text
// makes from pointers. Because a call sets m_bTagFileMode, m_bFullAccess and m_strFileSection only
// for its own duration, tests of successes and failures alike check that they are cleared
// afterwards.
uintptr_t Text(const char* p) { return reinterpret_cast<uintptr_t>(p); }

// The section's lines as "key=value;..." in file order.
std::string Section(const char* section, const std::string& file) {
  // GetPrivateProfileSection cuts off a section that does not fit, so the buffer is far larger
  // than these tests need.
  std::vector<char> buffer(1 << 16);
  const DWORD n = GetPrivateProfileSection(section, buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
  std::string lines;
  // The buffer holds null-terminated strings back to back, so strlen + 1 steps to the next one:
  // "A=1\0B=2\0" becomes "A=1;B=2;". A missing section gives n = 0 and an empty result.
  for (const char* p = buffer.data(); p < buffer.data() + n && *p; p += std::strlen(p) + 1) lines += std::string(p) + ";";
  return lines;
}

class TagValueFilesTest : public km::test::TempRootTest {
 protected:
  // The order of the Add calls is the order in which the entries are expected in a saved section.
  // Hidden is the one tag with id 0, and the one that must not appear there.
  TagValueFilesTest()
      : dpi(driver.Add<RangeLong>("Dpi", 0x902, 50, 600, 50, 300)),
        levels(driver.Add<RangeLong>("Levels", 0x903, 0, 100, 1, 0)),
        scale(driver.Add<RangeRat>("Scale", 0x904, SDKRatC(0), SDKRatC(10), SDKRatC(0), SDKRatC(1))),
        note(driver.Add<AnyText>("Note", 0x905, "plain")),
        hidden(driver.Add<AnyText>("Hidden", 0, "not saved")),
        id(driver.Add<AnyText>("ScannerID", 0x50A, "SN7")) {
    driver.StartTags();
    levels.SetLength(3);
    // Gives Levels the values 1, 2 and 3; the length is set first so that indexes 1 and 2 exist.
    for (int32_t i = 0; i < 3; ++i) levels.SetLong(i, i + 1);
    scale.SetLength(2);
    // One whole and one fractional value cover both spellings in a file: 3/1 is saved as "3" and
    // 1/2 as "1/2".
    scale.SetRational(0, SDKRatC(3, 1));
    scale.SetRational(1, SDKRatC(1, 2));
  }

  // Must stay declared before the references below: members are initialised in declaration order,
  // and each reference comes from driver.Add.
  PersistDriverC driver;
  RangeLong& dpi;
  RangeLong& levels;
  RangeRat& scale;
  AnyText& note;
  AnyText& hidden;
  AnyText& id;
};

TEST_F(TagValueFilesTest, SaveWithoutSectionOrFileWritesTheDriversSectionIntoTheUserFile) {
  const std::string user = SDKIniUserPath();
  WriteTestFile(user, "");  // the folder of the user file belongs to the first test's root
  // With zero for both arguments the driver picks the user file and builds the section name from
  // the module name and ScannerID's value, SN7.
  driver.TagSaveFile(0, 0);

  const std::string section = ModuleName() + "-SN7";  // the module's own spelling
  // Comparing the whole section also rules out extra entries. The tags with several values have a
  // Length entry ahead of them, the single ones have none.
  EXPECT_EQ(Section(section.c_str(), user),
            "Dpi=300;Levels.Length=3;Levels=1 2 3;Scale.Length=2;Scale=3 1/2;Note=plain;ScannerID=SN7;");
  EXPECT_FALSE(driver.m_bTagFileMode);
  EXPECT_FALSE(driver.m_bFullAccess);
  EXPECT_TRUE(driver.m_strFileSection.empty());
}

TEST_F(TagValueFilesTest, SavingAgainReplacesTheSectionAndRestoreBringsTheValuesBack) {
  const std::string file = "C:\\data\\values.ini";
  // No tag is called Gone, so it disappears only if the save replaces the section instead of
  // merging into it. Other shows that neighbouring sections are kept.
  WriteTestFile(file, "[Mine]\r\nGone=1\r\n[Other]\r\nStays=2\r\n");
  driver.TagSaveFile(Text("Mine"), Text(file.c_str()));
  EXPECT_EQ(Section("Mine", file).find("Gone"), std::string::npos);
  EXPECT_EQ(Section("Other", file), "Stays=2;");

  // Moves the tags away from what was saved. The shortened lengths matter: restore has to grow
  // both tags again before it can fill their later elements.
  dpi.SetLong(0, 100);
  levels.SetLength(1);
  levels.SetLong(0, 9);
  scale.SetLength(1);
  note.SetAscii("changed");
  driver.TagRestoreFile(Text("Mine"), Text(file.c_str()));

  EXPECT_EQ(dpi.GetLong(0), 300);
  // An assertion, since reading element 2 makes sense only when the length is back to 3.
  ASSERT_EQ(levels.GetLength(), 3);
  EXPECT_EQ(levels.GetLong(2), 3);
  ASSERT_EQ(scale.GetLength(), 2);
  EXPECT_EQ(scale.GetRational(1), SDKRatC(1, 2));
  EXPECT_STREQ(note.GetAscii(), "plain");
  EXPECT_FALSE(driver.m_bTagFileMode);
}

TEST_F(TagValueFilesTest, RestoreTakesKeysIgnoringCaseAndTheLaterOfTwoAndLeavesAbsentKeys) {
  const std::string file = "C:\\data\\hand.ini";
  // Dpi occurs twice in different case, so 200 proves both the case-blind match and that the later
  // entry wins. Levels has no entry and keeps its length.
  WriteTestFile(file, "[S]\r\ndpi=150\r\nDPI=200\r\nNOTE=typed\r\n");
  driver.TagRestoreFile(Text("S"), Text(file.c_str()));
  EXPECT_EQ(dpi.GetLong(0), 200);
  EXPECT_STREQ(note.GetAscii(), "typed");
  EXPECT_EQ(levels.GetLength(), 3);

  // A file without the section changes nothing.
  driver.TagRestoreFile(Text("Nothing"), Text(file.c_str()));
  // Still 200 from the first restore, not the default 300, so a missing section does not reset
  // tags either.
  EXPECT_EQ(dpi.GetLong(0), 200);
}

TEST_F(TagValueFilesTest, ASectionThatCannotBeWrittenIsReported) {
  EXPECT_EQ(CodeOf([&] { driver.TagSaveFile(Text("S"), Text("C:\\missing\\folder\\x.ini")); }), ZON_ERR_WRITE);
  EXPECT_FALSE(driver.m_bTagFileMode);
  EXPECT_TRUE(driver.m_strFileSection.empty());
  // Nothing of the failed save is left for the next one.
  WriteTestFile("C:\\data\\next.ini", "");
  driver.TagSaveFile(Text("S"), Text("C:\\data\\next.ini"));
  EXPECT_EQ(Section("S", "C:\\data\\next.ini").find("Dpi=300;"), 0u);
  // The first and the last "Dpi=" are both at position 0, so there is just one; entries left over
  // from the failed save would show up as a second.
  EXPECT_EQ(Section("S", "C:\\data\\next.ini").rfind("Dpi="), 0u);
}

TEST_F(TagValueFilesTest, CallbackFormCallsTheHostOncePerEntryWithItsData) {
  // Static because a lambda that converts to a plain function pointer cannot capture locals.
  // Statics outlive a run of the test, hence the explicit reset.
  static std::vector<std::string> written;
  static int32_t answer = 0;
  written.clear();
  answer = 0;
  SDKHostProfileWrite write = [](const char* section, const char* key, const char* value, const char* data) {
    written.push_back(std::string(section) + "|" + key + "=" + value + "|" + data);
    return answer;
  };
  const uint32_t handle = km::runtime::RegisterHostFunction(write, HostObjectKind::Other);
  driver.TagSaveFileEx(handle, Text("host data"));
  const std::string section = ModuleName() + "-SN7";  // the module's own spelling
  // Five saved tags, plus a Length entry each for Levels and Scale, make seven calls.
  ASSERT_EQ(written.size(), 7u);
  EXPECT_EQ(written[0], section + "|Dpi=300|host data");
  EXPECT_EQ(written[1], section + "|Levels.Length=3|host data");
  EXPECT_FALSE(driver.m_bFullAccess);

  // A negative answer stops the save with that code.
  written.clear();
  // The callback records the entry before it answers, so a save stopped at once leaves exactly one
  // record.
  answer = -1;
  EXPECT_EQ(CodeOf([&] { driver.TagSaveFileEx(handle, Text("d")); }), -1);
  EXPECT_EQ(written.size(), 1u);
  EXPECT_FALSE(driver.m_bFullAccess);
  // From here on the handle is stale, which the refusal check below relies on.
  km::runtime::UnregisterHostObject(handle);

  // A handle the host did not register is refused.
  EXPECT_EQ(CodeOf([&] { driver.TagSaveFileEx(handle, 0); }), ZON_ERR_PARAM);
  EXPECT_EQ(CodeOf([&] { driver.TagRestoreFileEx(12345, 0); }), ZON_ERR_PARAM);
}

// The kit form's own callbacks take the driver for their context, which only the kit form passes:
// a host that sends their handles (seen, kept or guessed) has them refused.
TEST_F(TagValueFilesTest, TheKitFormsCallbacksAreRefusedFromAHost) {
  // The kit form reaches the callback form through these virtual methods, so overriding them
  // reveals the handle it passes. Each override notes the handle and then lets the real work go
  // on.
  struct HandleCatcher : PersistDriverC {
    uintptr_t save = 0, restore = 0;
    void TagSaveFileEx(uintptr_t lParam1, uintptr_t lParam2) override {
      save = lParam1;
      PersistDriverC::TagSaveFileEx(lParam1, lParam2);
    }
    void TagRestoreFileEx(uintptr_t lParam1, uintptr_t lParam2) override {
      restore = lParam1;
      PersistDriverC::TagRestoreFileEx(lParam1, lParam2);
    }
  } catcher;
  RangeLong& dpi = catcher.Add<RangeLong>("Dpi", 0x902, 50, 600, 50, 300);
  catcher.StartTags();
  WriteTestFile(SDKIniUserPath(), "");
  catcher.TagSaveFile(0, 0);
  dpi.SetLong(0, 100);
  catcher.TagRestoreFile(0, 0);
  EXPECT_EQ(dpi.GetLong(0), 300) << "the kit form itself goes through";
  // A zero here would mean the override was never reached, and the refusals below would prove
  // nothing about the kit's own handles.
  ASSERT_NE(catcher.save, 0u);
  ASSERT_NE(catcher.restore, 0u);
  EXPECT_EQ(CodeOf([&] { catcher.TagSaveFileEx(catcher.save, Text("section")); }), ZON_ERR_PARAM);
  EXPECT_EQ(CodeOf([&] { catcher.TagRestoreFileEx(catcher.restore, Text("section")); }), ZON_ERR_PARAM);
}

TEST_F(TagValueFilesTest, CallbackFormRestoreTakesTheHostsAnswersAndStopsOnAnError) {
  static int32_t failWith = 0;
  failWith = 0;
  SDKHostProfileRead read = [](const char*, const char* key, const char*, char* buffer, int32_t size,
                               const char* data) -> int32_t {
    if (failWith) return failWith;
    // Answers Dpi with the host data itself and everything else with an empty string.
    const std::string value = std::strcmp(key, "Dpi") == 0 ? data : "";
    std::strncpy(buffer, value.c_str(), static_cast<size_t>(size - 1));
    // strncpy adds no terminator when the value fills the space, so the last byte is set by hand
    // before strlen reads it.
    buffer[size - 1] = '\0';
    return static_cast<int32_t>(std::strlen(buffer));
  };
  const uint32_t handle = km::runtime::RegisterHostFunction(read, HostObjectKind::Other);
  driver.TagRestoreFileEx(handle, Text("450"));
  EXPECT_EQ(dpi.GetLong(0), 450);
  // An empty answer of length 0 leaves a tag as it was: Note is not blanked.
  EXPECT_STREQ(note.GetAscii(), "plain");

  failWith = -7;
  EXPECT_EQ(CodeOf([&] { driver.TagRestoreFileEx(handle, Text("100")); }), -7);
  EXPECT_FALSE(driver.m_bFullAccess);
  km::runtime::UnregisterHostObject(handle);
}

TEST_F(TagValueFilesTest, ALengthBeyondWhatATagHoldsIsRefusedBeforeItSizesTheTag) {
  const std::string file = "C:\\data\\huge.ini";
  WriteTestFile(file, "[S]\r\nLevels.Length=99999999\r\nLevels=1 2\r\n");
  EXPECT_EQ(CodeOf([&] { driver.TagRestoreFile(Text("S"), Text(file.c_str())); }), ZON_ERR_PARAM);
  EXPECT_EQ(levels.GetLength(), 3);
  EXPECT_FALSE(driver.m_bTagFileMode);
  EXPECT_FALSE(driver.m_bFullAccess);
}

// A small file whose length entries each claim the largest length a tag version may have would
// make the driver hold hundreds of megabytes: it is refused before any setting changes, the
// plain entries before and after the oversize one included.
TEST_F(TagValueFilesTest, AFileClaimingMoreThanATagCanHoldIsRefusedWithNothingChanged) {
  const std::string file = "C:\\data\\claims.ini";
  // Each length entry claims 1048576 values while its tag's entry supplies one. Dpi stands before
  // them and Note after, so a restore that applied entries as it went would be caught by either.
  WriteTestFile(file,
                "[S]\r\nDpi=100\r\nLevels.Length=1048576\r\nLevels=7\r\nScale.Length=1048576\r\n"
                "Scale=1\r\nNote=changed\r\n");
  EXPECT_EQ(CodeOf([&] { driver.TagRestoreFile(Text("S"), Text(file.c_str())); }), ZON_ERR_PARAM);
  EXPECT_EQ(dpi.GetLong(0), 300);
  ASSERT_EQ(levels.GetLength(), 3);
  EXPECT_EQ(levels.GetLong(0), 1);
  EXPECT_EQ(scale.GetLength(), 2);
  EXPECT_STREQ(note.GetAscii(), "plain");
  EXPECT_FALSE(driver.m_bTagFileMode);
  EXPECT_FALSE(driver.m_bFullAccess);

  // The same tags with lengths their entries back are restored.
  WriteTestFile(file, "[S]\r\nDpi=100\r\nLevels.Length=4\r\nLevels=4 5 6 7\r\nNote=changed\r\n");
  driver.TagRestoreFile(Text("S"), Text(file.c_str()));
  EXPECT_EQ(dpi.GetLong(0), 100);
  ASSERT_EQ(levels.GetLength(), 4);
  EXPECT_EQ(levels.GetLong(3), 7);
  EXPECT_STREQ(note.GetAscii(), "changed");
}

}  // namespace
