// Reading page image files of every supported format.
#include <gtest/gtest.h>

#include <cstring>

#include "devsim/PageLoader.h"
#include "support/DevsimTest.h"
#include "testsupport/TempRoot.h"

namespace km::devsim::test {
namespace {

class Loader : public km::test::TempRootTest {
 protected:
  std::string Path(const char* name) { return m_root.HostPath() + "/" + name; }
};

TEST_F(Loader, PngGreyAndColour) {
  for (int channels : {1, 3}) {
    Image img = Pattern(17, 9, channels, 200, 4);
    WritePng(img, Path("a.png"));
    auto got = LoadImageFile(Path("a.png"), 123, nullptr);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->channels, channels);
    EXPECT_EQ(got->dpi, 123);  // no pHYs chunk: the default
    EXPECT_EQ(got->pixels, img.pixels);
  }
}

TEST_F(Loader, TiffKeepsItsResolution) {
  Image img = Pattern(11, 7, 3, 150, 5);
  WriteTiff(img, Path("a.tif"));
  auto got = LoadImageFile(Path("a.tif"), 72, nullptr);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->dpi, 150);
  EXPECT_EQ(got->pixels, img.pixels);
}

TEST_F(Loader, JpegIsCloseAndKeepsItsResolution) {
  Image img(24, 16, 1, 300, 0x80);
  WriteJpeg(img, Path("a.jpg"), 95);
  auto got = LoadImageFile(Path("a.jpg"), 72, nullptr);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->dpi, 300);
  EXPECT_EQ(got->width, 24);
  for (uint8_t v : got->pixels) EXPECT_NEAR(v, 0x80, 2);
}

TEST_F(Loader, PnmVariants) {
  struct Case {
    const char* text;
    int channels;
    Bytes pixels;
  } cases[] = {
      {"P1\n# bitmap\n3 1\n1 0 1\n", 1, {0, 255, 0}},
      {"P2\n2 1\n15\n0 15\n", 1, {0, 255}},
      {"P3\n1 1\n255\n10 20 30\n", 3, {10, 20, 30}},
      {"P4\n3 1\n\xA0", 1, {0, 255, 0}},
      {"P5\n2 1\n255\n\x01\x02", 1, {1, 2}},
  };
  for (const Case& c : cases) {
    km::test::WriteHostFile(Path("a.pnm"), c.text);
    std::string error;
    auto got = LoadImageFile(Path("a.pnm"), 90, &error);
    ASSERT_TRUE(got) << c.text << error;
    EXPECT_EQ(got->channels, c.channels);
    EXPECT_EQ(got->pixels, c.pixels) << c.text;
  }
}

TEST_F(Loader, BadFilesAreRefusedWithAMessage) {
  const char* bad[] = {"P5\n2 1\n255\n\x01", "P6\n0 1\n255\n", "P2\n99999999 1\n255\n",
                       "GIF89a", "\xFF\xD8\xFF\xE0 truncated", "II*\0garbage"};
  for (const char* text : bad) {
    km::test::WriteHostFile(Path("bad"), std::string(text, text + std::strlen(text) + (text[0] == 'I' ? 4 : 0)));
    std::string error;
    EXPECT_FALSE(LoadImageFile(Path("bad"), 90, &error)) << text;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(LoadImageFile(Path("missing.png"), 90, nullptr));
}

}  // namespace
}  // namespace km::devsim::test
