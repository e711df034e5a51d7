// The scan queue's page data file: raw and TIFF files byte for byte, the file appearing whole at
// the page's end, and names the stage refuses or cannot create.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline_stagefeed.h"
#include "testsupport/TempRoot.h"

namespace {

using stagetest::Ramp;
using stagetest::StageFeed;

// Feeds pages through the scan queue's stage and compares the data file it writes with the bytes
// fed in. FeedPage queues a page's messages, draining the feed pulls them through the stage, and
// m_root turns the Windows path into the host file to read back. The stage writes as messages are
// drained, into a .part file first, so what exists on disk depends on how far the feed has been
// read. Le32 and Le16 read little-endian fields of the TIFF header.
uint32_t Le32(const std::string& s, size_t at) {
  // Each char goes through uint8_t first, as a signed char of 0x80 or more would otherwise spread
  // its sign over the higher bytes.
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}
uint16_t Le16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

class PageDataFileTest : public km::test::TempRootTest {
 protected:
  // A grey page of 8 bits, 30 x 4, 300 dpi, with the data-file tag before its data; the window
  // done is put only when `finish` is set.
  void FeedPage(StageFeed& f, uint16_t fileTag, const std::string& name, const std::vector<uint8_t>& bytes,
                bool finish = true) {
    // The tags describe 30 x 4 pixels of one 8-bit sample, so a page matching them has 120 bytes.
    f.Start();
    f.Long(277, 1);
    f.Long(258, 8);
    f.Long(259, 1);
    f.Long(262, 0);
    f.Long(256, 30);
    f.Long(257, 4);
    f.Rat(282, 300, 1);
    f.Rat(283, 300, 1);
    f.Ascii(fileTag, name);
    f.Data(bytes, 50);
    if (finish) {
      f.Done();
      f.ScanDone();
    }
  }
};

TEST_F(PageDataFileTest, RawAndTiffFilesHoldThePage) {
  const std::vector<uint8_t> page = Ramp(120, 5);
  const std::string bytes(page.begin(), page.end());
  {
    StageFeed f;
    FeedPage(f, 0x783E, "C:\\Pages\\raw.dat", page);
    // Writing a dummy file makes the folder exist, which the stage needs. Doing so after FeedPage
    // is early enough, because the file is opened only while draining.
    km::test::WriteHostFile(m_root.Host("C:\\Pages\\keep"), "");
    f.Drain();
    EXPECT_EQ(km::test::ReadHostFile(m_root.Host("C:\\Pages\\raw.dat")), bytes);
  }
  {
    StageFeed f;
    FeedPage(f, 0x7842, "C:\\Pages\\page.tif", page);
    EXPECT_EQ(f.Drain().data, page);  // the consumer's page is unchanged
    const std::string tif = km::test::ReadHostFile(m_root.Host("C:\\Pages\\page.tif"));
    ASSERT_EQ(tif.size(), 520u + 120u);
    // The explicit length keeps the null byte, which would otherwise end the string at three
    // characters.
    EXPECT_EQ(tif.substr(0, 4), std::string("II*\0", 4));
    EXPECT_EQ(Le32(tif, 4), 8u);
    // The 17 entries of 12 bytes start at offset 10, each with its value 8 bytes in. Entry 1 thus
    // has its value at 10 + 12 + 8 = 30, and the directory ends at 218, where the resolutions
    // follow.
    EXPECT_EQ(Le16(tif, 8), 17u);
    EXPECT_EQ(Le32(tif, 30), 30u);    // ImageWidth
    EXPECT_EQ(Le32(tif, 42), 4u);     // ImageLength
    EXPECT_EQ(Le32(tif, 138), 4u);    // RowsPerStrip
    EXPECT_EQ(Le16(tif, 54), 8u);     // BitsPerSample
    EXPECT_EQ(Le16(tif, 66), 1u);     // Compression
    // The page was fed with 0 for tag 262, yet the file must say 1, so this field is not a plain
    // copy of the tag.
    EXPECT_EQ(Le16(tif, 78), 1u);     // grey with black 0
    EXPECT_EQ(Le16(tif, 126), 1u);    // SamplesPerPixel
    EXPECT_EQ(Le32(tif, 102), 520u);  // StripOffsets
    EXPECT_EQ(Le32(tif, 150), 120u);  // StripByteCounts
    EXPECT_EQ(Le32(tif, 218), 300u);
    EXPECT_EQ(Le32(tif, 222), 1u);
    EXPECT_EQ(Le32(tif, 226), 300u);
    EXPECT_EQ(Le16(tif, 202), 305u);  // Software, 55 characters at 234
    EXPECT_EQ(Le32(tif, 206), 55u);
    EXPECT_EQ(Le32(tif, 210), 234u);
    EXPECT_EQ(tif.substr(520), bytes);
  }
}

TEST_F(PageDataFileTest, TheFileAppearsAtThePagesEndAndOnlyThen) {
  km::test::WriteHostFile(m_root.Host("C:\\Pages\\keep"), "");
  StageFeed f;
  FeedPage(f, 0x783E, "C:\\Pages\\p.dat", Ramp(120), false);
  // The caller owns each message it takes, hence the delete. Stopping short of the page's end
  // leaves the file in its .part state.
  for (int i = 0; i < 12; ++i) delete f.q.GetBuffer(0, nullptr, 0);  // through the data
  EXPECT_FALSE(km::test::HostFileExists(m_root.Host("C:\\Pages\\p.dat")));
  EXPECT_TRUE(km::test::HostFileExists(m_root.Host("C:\\Pages\\p.dat.part")));
  {
    SCOPED_TRACE("a page that ends in an error leaves no file");
    f.Error(ZON_ERR_PAPERJAM);
    f.Drain();
    EXPECT_FALSE(km::test::HostFileExists(m_root.Host("C:\\Pages\\p.dat")));
    EXPECT_FALSE(km::test::HostFileExists(m_root.Host("C:\\Pages\\p.dat.part")));
  }
  {
    SCOPED_TRACE("the name stays for the next page");
    // This page sends no file tag, so its file can only come from the name given before the error.
    f.Start();
    f.Data(Ramp(10, 1), 50);
    f.Done();
    f.ScanDone();
    f.Drain();
    EXPECT_EQ(km::test::ReadHostFile(m_root.Host("C:\\Pages\\p.dat")).size(), 10u);
  }
}

TEST_F(PageDataFileTest, RefusedOrUncreatableNamesLeaveThePageAlone) {
  const std::vector<uint8_t> page = Ramp(120, 2);
  // A folder deep enough that a name of 262 characters fits the host's limits.
  const std::string folder = "C:\\Pages\\" + std::string(100, 'a') + "\\" + std::string(100, 'b') + "\\";
  km::test::WriteHostFile(m_root.Host(folder + "keep"), "");
  // The folder takes 9 + 101 + 101 = 211 characters, leaving 51 for the longest accepted name and
  // 52 for the one that is refused.
  const std::string longest = folder + std::string(262 - folder.size(), 'c');
  const std::string tooLong = folder + std::string(263 - folder.size(), 'c');
  {
    StageFeed f;
    FeedPage(f, 0x783E, longest, page);
    f.Drain();
    EXPECT_EQ(km::test::ReadHostFile(m_root.Host(longest)).size(), page.size());
  }
  struct Case {
    const char* what;
    std::string name;
  } cases[] = {
      {"263 characters", tooLong},
      {"a folder that is not there", "C:\\Missing\\x.dat"},
      {"above the root", "C:\\..\\..\\x.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StageFeed f;
    FeedPage(f, 0x783E, c.name, page);
    // A refused name costs only the file: the consumer still gets the full page and no error.
    EXPECT_EQ(f.Drain().data, page);
  }
  EXPECT_FALSE(km::test::HostFileExists(m_root.Host(tooLong)));
  // The .part name is checked too, so a refusal must not leave a half-made file behind.
  EXPECT_FALSE(km::test::HostFileExists(m_root.Host(tooLong + ".part")));
}

}  // namespace
