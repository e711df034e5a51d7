// The output that writes each page as its blocks arrive, on a thread of its own beside the scan:
// blocks of any size joined into rows, bits in reverse order put right, a file per page or pages
// in one file, a page dropped part-way, and a write that fails while the scan goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "ImageReadBack.h"
#include "scan/PageOutput.h"
#include "scan/ScanSession.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;
using km::tools::FileFormat;
using km::tools::PageBytes;
using km::tools::PageLayout;
using km::tools::PageOutput;
using km::tools::ScannedPage;

PageBytes Noise(size_t size, uint32_t seed) {
  PageBytes bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  return bytes;
}

uint8_t Reversed(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | ((b >> i) & 1) << (7 - i));
  return r;
}

class StreamedOutput : public km::test::TempRootTest {
 protected:
  std::string File(const std::string& name) const { return m_root.HostPath() + "/" + name; }
  std::vector<std::string> Files() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(m_root.HostPath()))
      if (e.is_regular_file()) found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
  // Hands `bytes` (or the first `upTo` of them) to the output in pieces of `piece` bytes at most.
  static void Feed(PageOutput& output, const PageBytes& bytes, size_t piece, size_t upTo = SIZE_MAX) {
    for (size_t at = 0; at < std::min(upTo, bytes.size());) {
      size_t room = 0;
      uint8_t* into = output.Block(room);
      const size_t n = std::min({room, piece, bytes.size() - at});
      std::copy_n(bytes.data() + at, n, into);
      output.Filled(n);
      at += n;
    }
  }
};

TEST_F(StreamedOutput, WritesAFilePerPageAsItsBlocksArrive) {
  km::tools::ScanOptions options;
  options.batch = true;
  options.batchPattern = File("page%d.pnm");
  options.write.format = FileFormat::Pnm;
  PageOutput output(options);
  struct Page {
    PageLayout layout;
    PageBytes bytes;
    size_t piece;
  };
  PageLayout grey;
  grey.width = 1001;
  grey.height = 700;
  grey.bits = 8;
  PageLayout colour = grey;
  colour.samples = 3;
  colour.height = 0;  // the tags do not tell
  PageLayout lsbFirst;
  lsbFirst.width = 203;
  lsbFirst.height = 50;
  lsbFirst.minIsWhite = true;
  lsbFirst.reversedBits = true;
  const Page pages[] = {
      {grey, Noise(1001 * 700, 1), 65535},
      {colour, Noise(3003 * 90 + 17, 2), 4093},  // a part of a row at the end is not the page's
      {lsbFirst, Noise(26 * 50, 3), 999},
  };
  for (int32_t i = 0; i < 3; ++i) {
    ScannedPage page;
    page.index = i + 1;
    ASSERT_TRUE(output.BeginPage(page, pages[i].layout));
    Feed(output, pages[i].bytes, pages[i].piece);
    std::string file;
    ASSERT_TRUE(output.EndPage(page, file)) << output.Failure()->what();
    EXPECT_EQ(file, File("page" + std::to_string(i + 1) + ".pnm"));
    EXPECT_EQ(page.image.width, pages[i].layout.width);
    EXPECT_TRUE(page.image.rows.empty());
    const km::test::ReadBack r = km::test::ReadPnmFile(file);
    ASSERT_EQ(r.error, "") << file;
    EXPECT_EQ(r.height, page.image.height);
    const size_t stride = page.image.Stride();
    ASSERT_EQ(r.rows.size(), stride * r.height);
    for (size_t b = 0; b < r.rows.size(); ++b) {
      // The bi-level page's bits come in reverse order; 1 is black in it as in PBM.
      uint8_t want = pages[i].bytes[b];
      if (pages[i].layout.reversedBits) want = Reversed(want);
      if (pages[i].layout.bits == 1 && b % stride == stride - 1) want &= 0xE0;  // 203 = 25 * 8 + 3
      ASSERT_EQ(r.rows[b], want) << file << " byte " << b;
    }
  }
  EXPECT_EQ(output.Written(), 3);
  EXPECT_EQ(Files(), (std::vector<std::string>{"page1.pnm", "page2.pnm", "page3.pnm"}));
  EXPECT_EQ(km::test::ReadPnmFile(File("page2.pnm")).height, 90u);
}

// A page that is cancelled part-way goes; the pages of a file of several before it stay.
TEST_F(StreamedOutput, APageDroppedPartWayLeavesNothing) {
  km::tools::ScanOptions options;
  options.output = File("pages.tif");
  options.write.format = FileFormat::Tiff;
  PageOutput output(options);
  PageLayout layout;
  layout.width = 800;
  layout.height = 600;
  layout.samples = 3;
  layout.bits = 8;
  const PageBytes bytes = Noise(2400 * 600, 4);
  for (int32_t i = 1; i <= 3; ++i) {
    ScannedPage page;
    page.index = i;
    ASSERT_TRUE(output.BeginPage(page, layout));
    if (i == 3) {
      Feed(output, bytes, 30000, bytes.size() / 2);
      output.DropPage();
      break;
    }
    Feed(output, bytes, 65535);
    std::string file;
    ASSERT_TRUE(output.EndPage(page, file));
  }
  EXPECT_TRUE(output.Finish());
  EXPECT_EQ(output.Written(), 2);
  const km::test::ReadBack r = km::test::ReadTiffFile(File("pages.tif"));
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.pages, 2);
  EXPECT_TRUE(std::equal(r.rows.begin(), r.rows.end(), bytes.begin(), bytes.end()));
  EXPECT_EQ(Files(), std::vector<std::string>{"pages.tif"});

  km::tools::ScanOptions batch;
  batch.batch = true;
  batch.batchPattern = File("b%d.png");
  batch.write.format = FileFormat::Png;
  PageOutput files(batch);
  ScannedPage page;
  page.index = 1;
  ASSERT_TRUE(files.BeginPage(page, layout));
  Feed(files, bytes, 65535, bytes.size() - 1);
  files.DropPage();
  EXPECT_EQ(files.Written(), 0);
  EXPECT_EQ(Files(), std::vector<std::string>{"pages.tif"});
}

// A write that fails while the page's blocks still arrive is told by Failed, so the scan can
// stop, and by EndPage; nothing of the page stays.
TEST_F(StreamedOutput, AFailedWriteIsToldWhileThePageArrives) {
  km::tools::ScanOptions options;
  options.output = File("gone/page.pnm");
  options.write.format = FileFormat::Pnm;
  PageOutput output(options);
  PageLayout layout;
  layout.width = 100;
  layout.height = 100;
  layout.bits = 8;
  ScannedPage page;
  page.index = 1;
  ASSERT_TRUE(output.BeginPage(page, layout));
  const PageBytes bytes = Noise(100 * 100, 5);
  // Until the writing thread has found the failure, blocks are taken and dropped.
  while (!output.Failed()) Feed(output, bytes, 65535);
  std::string file;
  EXPECT_FALSE(output.EndPage(page, file));
  ASSERT_TRUE(output.Failure());
  EXPECT_EQ(output.Failure()->Code(), ENOENT);
  EXPECT_FALSE(output.BeginPage(page, layout));  // nothing more after the first failure
  EXPECT_FALSE(output.Finish());
  EXPECT_TRUE(Files().empty());
}

}  // namespace
