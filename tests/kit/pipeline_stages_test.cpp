// The scan queue's fix-up stages, fed small message lists by hand: deferred errors and skipped
// pages, photometric sense, padding, plane joins, mirror, 8-to-4 bit, palette and JPEG markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/base/ZonCodes.h"
#include "pipeline_stagefeed.h"
#include "support/TraceCapture.h"
#include "testsupport/TempRoot.h"

namespace {

using stagetest::Ramp;
using stagetest::StageFeed;
using stagetest::StageOutput;

// Position of an event, or -1.
int IndexOf(const StageOutput& out, const std::string& event) {
  // The first match counts. An absent event gives -1, and the tests that compare with IndexOf(out,
  // "D") - 1 can't take that for a hit: a page opens with "WS", so "D" is never at 0.
  auto it = std::find(out.events.begin(), out.events.end(), event);
  return it == out.events.end() ? -1 : static_cast<int>(it - out.events.begin());
}

// Reads n bits from a bit offset, the most significant bit of a byte first, across byte borders.
// From {0x12, 0x34}, bit 4 and n 8 give 0x23. The result holds 32 bits at most.
uint32_t Bits(const std::vector<uint8_t>& line, size_t bit, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 1) | ((line[(bit + i) / 8] >> (7 - (bit + i) % 8)) & 1u);
  return v;
}
// The counterpart of Bits, in the same bit order. It ORs ones in and never clears a bit, so the
// target bits must be zero beforehand; callers start from a zeroed line.
void SetBits(std::vector<uint8_t>& line, size_t bit, int n, uint32_t v) {
  for (int i = 0; i < n; ++i)
    if ((v >> (n - 1 - i)) & 1u) line[(bit + i) / 8] |= static_cast<uint8_t>(0x80 >> ((bit + i) % 8));
}

// Drain returns at the first error that is not a batch separator, so the single event shows that
// the window start and both tags were dropped, not merely reordered after the error.
TEST(ScanQueueStages, AnErrorBeforeThePagesDataTakesThePagesPlace) {
  {
    StageFeed f;
    f.Start();
    f.Long(256, 100);
    f.Long(258, 8);
    f.Error(ZON_ERR_NOPAGE);
    EXPECT_EQ(f.Drain().events, std::vector<std::string>{"E-4401"});
  }
  {
    SCOPED_TRACE("a batch separator keeps the page's opening");
    StageFeed f;
    f.Start();
    f.Long(256, 100);
    // This code does not end Drain, so the next page and scan done behind it are read too and can
    // be checked.
    f.Error(ZON_ERR_BATCHSEP);
    f.NextPage();
    f.ScanDone();
    const std::vector<std::string> expected = {"WS", "T100=100", "E-4464", "NP", "SD"};
    EXPECT_EQ(f.Drain().events, expected);
  }
}

// The tag 0x783D with value 1 marks the first page as skipped. Its window start, tags, data,
// window done and the next-page message behind it must all be gone, so the second page opens the
// output as if it were the first.
TEST(ScanQueueStages, ASkippedPageVanishesAndReleasesItsWindow) {
  StageFeed f;
  f.Start();
  f.Long(0x101, 5);
  f.Long(0x783D, 1);
  f.Data(Ramp(100));
  f.Done();
  f.NextPage();
  f.Start();
  f.Long(0x101, 7);
  f.Data(Ramp(30, 9));
  f.Done();
  f.ScanDone();
  // Taken before any read: both window starts count, the skipped page's included. Reading is what
  // lowers the count, so this has to come ahead of Drain.
  EXPECT_EQ(f.q.GetPagesScannedAhead(), 2);
  const StageOutput out = f.Drain();
  const std::vector<std::string> expected = {"WS", "T101=7", "D", "WD", "SD"};
  EXPECT_EQ(out.events, expected);
  EXPECT_EQ(out.data, Ramp(30, 9));
  EXPECT_EQ(f.q.GetPagesScannedAhead(), 1);  // the skipped window finished; the shown one is the host's
}

// Planes 1, 2 and 3 are held until a row has its red, green and blue message, then leave in that
// order, however they arrived. Planes -1, 6 and 7 wait for the window's end, and plane 0 is not
// held at all.
TEST(ScanQueueStages, PlaneMessagesInLineOrder) {
  StageFeed f;
  f.Start();
  f.Long(262, 2);
  f.Data({1}, 1, 1);    // red 1
  f.Data({2}, 1, 1);    // red 2
  f.Data({9}, 1, -1);   // deferred to the window's end, as red
  f.Data({3}, 1, 2);    // green 1
  f.Data({4}, 1, 3);    // blue 1
  f.Data({5}, 1, 2);    // green 2
  f.Data({7}, 1, 0);    // ordinary data passes at once
  f.Data({6}, 1, 3);    // blue 2
  f.Data({10}, 1, 6);   // side data, as green
  f.Data({11}, 1, 7);   // side data, as blue
  f.Done();
  f.ScanDone();
  const StageOutput out = f.Drain();
  // Blue 1 completes the first row and releases 1, 3, 4. The ordinary 7 comes before blue 2, so it
  // precedes 2, 5, 6. The deferred 9, 10, 11 come last, red, green, blue.
  EXPECT_EQ(out.data, (std::vector<uint8_t>{1, 3, 4, 7, 2, 5, 6, 9, 10, 11}));
  // The last two events show that the messages deferred to the window's end still come out ahead
  // of the window done, inside their own page.
  EXPECT_EQ(out.events.back(), "SD");
  EXPECT_EQ(out.events[out.events.size() - 2], "WD");
}

// A window that ends with rows not filled by every plane drops their messages, row by row,
// each traced.
TEST(ScanQueueStages, PlaneMessagesLeftAtTheWindowsEndAreDroppedAndTraced) {
  km::test::ScopedRoot root;
  kittest::TraceCaptureC trace;
  StageFeed f;
  f.Start();
  f.Data({1}, 1, 1);  // red 1
  f.Data({2}, 1, 1);  // red 2
  f.Data({3}, 1, 2);  // green 1
  f.Done();
  f.ScanDone();
  const StageOutput out = f.Drain();
  EXPECT_TRUE(out.data.empty());
  std::vector<std::string> dropped;
  // Cuts each line after the bracket that closes the row index, so the value traced behind "]="
  // does not matter to the comparison.
  for (const std::string& line : trace.Take())
    if (line.rfind("cleaning up m_anRGBMsgs", 0) == 0) dropped.push_back(line.substr(0, line.find("]=") + 1));
  // No blue message was sent, so neither row is complete. The first index is the plane, 0 for red
  // and 1 for green; j counts the messages held for that plane, two red and one green.
  EXPECT_EQ(dropped, (std::vector<std::string>{"cleaning up m_anRGBMsgs[0][j=0]", "cleaning up m_anRGBMsgs[0][j=1]",
                                               "cleaning up m_anRGBMsgs[1][j=0]"}));
}

// The page's own tag 262 (0x106) always passes through, so a page that gets an announcement shows
// two T106 events. Only grey sent as 0 goes without one.
TEST(ScanQueueStages, PhotometricSense) {
  struct Case {
    const char* name;
    int32_t samples, photometric;
    bool inverted;
    const char* announced;  // the PhotoMetric tag queued ahead of the data, or null
  } cases[] = {
      {"grey sent as 1 is complemented and sent as 0", 1, 1, true, "T106=0"},
      {"grey sent as 0 passes", 1, 0, false, nullptr},
      {"RGB sent as 0 is complemented and sent as 2", 3, 0, true, "T106=2"},
      {"RGB sent as 2 is announced as 2", 3, 2, false, "T106=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StageFeed f;
    // 240 bytes are two lines of 40 RGB pixels or six lines of grey. In blocks of 100 they make
    // messages of 100, 100 and 40 bytes, whose borders fall inside lines and pixels.
    const std::vector<uint8_t> bytes = Ramp(3 * 40 * 2);
    const StageOutput out = f.Page(40, 8, c.samples, bytes, 100, {{262, c.photometric}});
    std::vector<uint8_t> expected = bytes;
    if (c.inverted)
      for (uint8_t& b : expected) b = static_cast<uint8_t>(~b);
    EXPECT_EQ(out.data, expected);
    const int data = IndexOf(out, "D");
    const auto photometricTags =
        std::count_if(out.events.begin(), out.events.end(), [](const std::string& e) { return e.rfind("T106=", 0) == 0; });
    if (c.announced) {
      // Checked by position, not with IndexOf: RGB sent as 2 has the same text for its own tag and
      // the announced one, and IndexOf would find the first. There the count of 2 proves that a
      // tag was added.
      EXPECT_EQ(out.events[data - 1], c.announced);
      EXPECT_EQ(photometricTags, 2);  // the page's own, then the announced one
    } else {
      EXPECT_EQ(photometricTags, 1);
    }
  }
}

// A data message of 0x8000 bytes or more is complemented piece by piece, every byte of it.
TEST(ScanQueueStages, ALargeMessageIsComplementedWhole) {
  StageFeed f;
  // 0x9001 is 36,865, which is 4,097 bytes past 0x8000 and odd. With the block equal to the width,
  // both messages are over the limit, so each needs more than one piece and a last piece of uneven
  // size.
  const int32_t width = 0x9001;
  const std::vector<uint8_t> bytes = Ramp(2 * width);
  const StageOutput out = f.Page(width, 8, 1, bytes, width, {{262, 1}});
  std::vector<uint8_t> expected = bytes;
  for (uint8_t& b : expected) b = static_cast<uint8_t>(~b);
  EXPECT_EQ(out.data, expected);
}

// A line's bytes are rounded up to the alignment sent in tag 0xA05F, and the surplus must go. For
// 13 one-bit pixels aligned to 4, the line is 2 bytes and 2 more are padding; 7 RGB pixels aligned
// to 8 are 21 bytes and 3 of padding. Block 777 puts message borders inside lines, while 1004
// gives exactly one padded line a message.
TEST(ScanQueueStages, LinePaddingIsStripped) {
  struct Case {
    int32_t width, bits, samples, alignment;
    size_t block;
    uint32_t lineBytes, padding;
  } cases[] = {
      {1000, 8, 1, 4, 777, 1000, 0}, {1001, 8, 1, 4, 777, 1001, 3}, {1001, 8, 1, 4, 1004, 1001, 3},
      {13, 1, 1, 4, 5, 2, 2},        {7, 8, 3, 8, 10, 21, 3},      {1001, 8, 1, 1, 500, 1001, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.bits << "x" << c.samples << " align " << c.alignment);
    const int lines = 5;
    std::vector<uint8_t> in, expected;
    for (int l = 0; l < lines; ++l) {
      // The seed changes with the line, so lines that were swapped or shifted would not compare
      // equal.
      const std::vector<uint8_t> line = Ramp(c.lineBytes, static_cast<uint8_t>(l));
      in.insert(in.end(), line.begin(), line.end());
      expected.insert(expected.end(), line.begin(), line.end());
      in.insert(in.end(), c.padding, 0xEE);
    }
    StageFeed f;
    // With 262 at 2 the bytes are not complemented, which leaves the stripping as the one change
    // to the data.
    const StageOutput out = f.Page(c.width, c.bits, c.samples, in, c.block, {{262, 2}, {0xA05F, c.alignment}});
    EXPECT_EQ(out.data, expected);
    EXPECT_EQ(IndexOf(out, "TA05F=" + std::to_string(c.alignment)), -1);  // consumed
  }
}

// The input holds a full line of red, then of green, then of blue, each padded to the alignment.
// The output has the samples interleaved pixel by pixel with the padding gone.
TEST(ScanQueueStages, PlaneLinesAreJoined) {
  struct Case {
    int32_t width, bits, alignment;
    size_t block;
  } cases[] = {{5, 8, 4, 3}, {5, 8, 1, 64}, {1000, 8, 4, 4096}, {5, 1, 4, 7}, {11, 4, 2, 5}, {3, 16, 4, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.bits << " align " << c.alignment);
    // Three sizes that need not be multiples of each other. For 5 one-bit pixels aligned to 4, a
    // plane has 1 byte of samples and takes 4 in the input, while the joined line is 15 bits, so 2
    // bytes and not 3.
    const size_t planeBytes = (static_cast<size_t>(c.width) * c.bits + 7) / 8;
    const size_t planeLine = (planeBytes + c.alignment - 1) / c.alignment * c.alignment;
    const size_t outLine = (3 * static_cast<size_t>(c.width) * c.bits + 7) / 8;
    const int lines = 4;
    std::vector<uint8_t> in, expected;
    for (int l = 0; l < lines; ++l) {
      std::vector<std::vector<uint8_t>> planes;
      for (int p = 0; p < 3; ++p) {
        // The ramp covers the padding as well, so a padding byte that slipped into the output
        // would show. Seeds differ by plane and line, so mixed-up planes show too.
        std::vector<uint8_t> plane = Ramp(planeLine, static_cast<uint8_t>(l * 3 + p + 1));
        in.insert(in.end(), plane.begin(), plane.end());
        planes.push_back(plane);
      }
      // Has to start at zero because SetBits can't clear bits; the unused bits at the line's end
      // are thus expected to be zero.
      std::vector<uint8_t> joined(outLine, 0);
      // Sample p of pixel i lands at sample position 3 * i + p. At 8 bits, green of pixel 1 is
      // byte 4 of the joined line.
      for (int32_t i = 0; i < c.width; ++i)
        for (int p = 0; p < 3; ++p)
          SetBits(joined, (3 * static_cast<size_t>(i) + p) * c.bits, c.bits,
                  Bits(planes[p], static_cast<size_t>(i) * c.bits, c.bits));
      expected.insert(expected.end(), joined.begin(), joined.end());
    }
    StageFeed f;
    const StageOutput out = f.Page(c.width, c.bits, 3, in, c.block, {{262, 2}, {284, 5000}, {0xA05F, c.alignment}});
    EXPECT_EQ(out.data, expected);
    // The page sends tag 284 (0x11C) as 5000, and the joined data is announced with the same tag
    // as 1, directly ahead of it.
    EXPECT_EQ(IndexOf(out, "T11C=1"), IndexOf(out, "D") - 1);
  }
}

// Two grey pixels become one byte from their high nibbles: 0xAB and 0xCD give 0xAC. A line starts
// on a new byte, so 5 pixels make 3 bytes and the last low nibble is 0. Blocks of 1 and 7 split
// pixel pairs over messages, and the width of 200,000 spreads one line over four messages.
TEST(ScanQueueStages, EightBitGreyAsFourBit) {
  struct Case {
    int32_t width;
    size_t block;
  } cases[] = {{5, 7}, {5, 1}, {6, 4}, {1, 3}, {200000, 65536}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " block " << c.block);
    const int lines = c.width > 1000 ? 1 : 4;
    const std::vector<uint8_t> in = Ramp(static_cast<size_t>(c.width) * lines, 3);
    std::vector<uint8_t> expected;
    for (int l = 0; l < lines; ++l)
      for (int32_t i = 0; i < c.width; i += 2) {
        // Truncated, not rounded: 0x1F gives the nibble 1.
        const uint8_t hi = in[l * c.width + i] & 0xF0;
        const uint8_t lo = i + 1 < c.width ? static_cast<uint8_t>(in[l * c.width + i + 1] >> 4) : 0;
        expected.push_back(static_cast<uint8_t>(hi | lo));
      }
    StageFeed f;
    const StageOutput out = f.Page(c.width, 8, 1, in, c.block, {{0x783B, 1}});
    EXPECT_EQ(out.data, expected);
    // The page's own T102=8 comes earlier; the new depth must be the event right ahead of the
    // data.
    EXPECT_EQ(IndexOf(out, "T102=4"), IndexOf(out, "D") - 1);
    EXPECT_EQ(IndexOf(out, "T783B=1"), -1);
  }
  {
    SCOPED_TRACE("switched off: unchanged");
    StageFeed f;
    // The tag being present is not enough to switch the stage on; its value counts.
    EXPECT_EQ(f.Page(5, 8, 1, Ramp(20), 7, {{0x783B, 0}}).data, Ramp(20));
  }
}

TEST(ScanQueueStages, PalettePages) {
  {
    SCOPED_TRACE("8-bit RGB: a 6x6x6 cube, pixels split across blocks");
    std::vector<uint8_t> in = {255, 0, 128, 0, 0, 0, 255, 255, 255, 43, 86, 171};
    StageFeed f;
    const StageOutput out = f.Page(2, 8, 3, in, 5, {{262, 2}, {0x103F, 2}});
    // The index is 36 * R + 6 * G + B with levels 0 to 5. 255, 0, 128 has levels 5, 0, 3 and gives
    // 183; 43, 86, 171 has levels 1, 2, 4 and gives 52. The first block of 5 ends two samples into
    // the second pixel.
    EXPECT_EQ(out.data, (std::vector<uint8_t>{183, 0, 215, 36 * 1 + 6 * 2 + 4}));
    // The page's own 277 (0x115) was 3, so the value 1 finds the tag the stage adds. The assertion
    // must come before the iterators below, since an index of -1 would put them ahead of the
    // vector.
    const int first = IndexOf(out, "T115=1");
    ASSERT_GE(first, 0);
    const std::vector<std::string> tags(out.events.begin() + first, out.events.begin() + first + 4);
    EXPECT_EQ(tags, (std::vector<std::string>{"T115=1", "T102=8", "T106=3", "T140=0"}));
    EXPECT_EQ(IndexOf(out, "T103F=2"), -1);
  }
  {
    SCOPED_TRACE("1-bit RGB of width 3: two bytes a line, the second a high nibble");
    // Pixels 101 011 110, then two bits of the next line's byte dropped.
    const std::vector<uint8_t> in = {0b10101111, 0b00000000, 0b11100000, 0b00000000};
    StageFeed f;
    const StageOutput out = f.Page(3, 1, 3, in, 1, {{262, 2}, {0x103F, 3}});
    // A 3-bit pixel becomes one nibble. Pixels 5, 3, 6 pack to 0x53, 0x60, and the second line's
    // 7, 0, 0 to 0x70, 0x00. The third pixel has two bits in one byte and one in the next, and
    // blocks of 1 put those in separate messages.
    EXPECT_EQ(out.data, (std::vector<uint8_t>{0x53, 0x60, 0x70, 0x00}));
    EXPECT_GE(IndexOf(out, "T102=4"), 0);
  }
  {
    SCOPED_TRACE("2-bit RGB codes index themselves; 4-bit codes the cube");
    StageFeed f;
    // Width 2: codes 0b111001 (57) and 0b000110 (6), then padding bits.
    const StageOutput two = f.Page(2, 2, 3, {0b11100100, 0b01100000}, 1, {{262, 2}, {0x103F, 2}});
    // The 6 bits of a pixel are the index as they stand; the cube would have given 3 * 36 or so at
    // most for other levels, not 57 and 6.
    EXPECT_EQ(two.data, (std::vector<uint8_t>{57, 6}));
    StageFeed g;
    // Width 1: R 15, G 4, B 0 -> levels 5, 1, 0.
    const StageOutput four = g.Page(1, 4, 3, {0xF4, 0x00}, 2, {{262, 2}, {0x103F, 2}});
    // This is 186. The pixel takes 12 bits, so the last 4 bits of its two bytes are padding and
    // must not yield a second index.
    EXPECT_EQ(four.data, (std::vector<uint8_t>{5 * 36 + 6}));
  }
  {
    SCOPED_TRACE("no reduction, grey, or RGB of another depth: unchanged, no palette tags");
    struct Case {
      int32_t samples, bits, method;
    } cases[] = {{3, 8, 1}, {1, 8, 2}, {3, 16, 2}, {3, 12, 2}};
    for (const Case& c : cases) {
      StageFeed f;
      const std::vector<uint8_t> in = Ramp(36);
      // Grey is sent as 0 and RGB as 2, the two senses that are not complemented, so any change in
      // the bytes would come from the palette stage.
      const StageOutput out = f.Page(1, c.bits, c.samples, in, 5, {{262, c.samples == 3 ? 2 : 0}, {0x103F, c.method}});
      EXPECT_EQ(out.data, in);
      EXPECT_EQ(IndexOf(out, "T106=3"), -1);
    }
  }
}

// The tag 0x783F asks for the mirror, and pixels are reversed, not bytes. At 1 bit, 0x80 0x03 is
// 1000000000000011, reversed 1100000000000001, so 0xC0 0x01. The first two-line case shows that
// lines are mirrored one by one, though blocks of 1 deliver single bytes.
TEST(ScanQueueStages, MirroredLines) {
  struct Case {
    const char* name;
    int32_t width, bits, samples;
    std::vector<uint8_t> in, out;
  } cases[] = {
      {"8-bit", 3, 8, 1, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
      {"24-bit pixels kept whole", 2, 8, 3, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}},
      {"1-bit", 16, 1, 1, {0x80, 0x03}, {0xC0, 0x01}},
      {"4-bit", 4, 4, 1, {0x12, 0x34}, {0x43, 0x21}},
      {"12-bit is not mirrored", 2, 12, 1, {1, 2, 3}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StageFeed f;
    EXPECT_EQ(f.Page(c.width, c.bits, c.samples, c.in, 1, {{262, 2}, {0x783F, 1}}).data, c.out);
  }
  {
    SCOPED_TRACE("long lines, several lines a block");
    struct Long {
      int32_t width, bits, samples;
    } longs[] = {{19, 8, 1}, {80, 1, 1}, {21, 4, 1}, {9, 8, 3}};
    for (const Long& c : longs) {
      const int32_t bpp = c.bits * c.samples;
      const size_t lineBytes = (static_cast<size_t>(c.width) * bpp + 7) / 8;
      const std::vector<uint8_t> in = Ramp(lineBytes * 3, 7);
      std::vector<uint8_t> expected;
      for (size_t l = 0; l < 3; ++l) {
        std::vector<uint8_t> line(lineBytes, 0);
        // Pixel k of the mirrored line is pixel (pixels - 1 - k) of the line, the whole byte-wide
        // line reversed bit group by bit group (so 1-bit lines keep their tail bits at the start).
        const size_t groups = lineBytes * 8 / bpp;
        // 21 four-bit pixels fill 10.5 bytes, so the line has 11 bytes and 22 groups. Group 0 of
        // the result is then the spare last nibble of the source, and the last real pixel, source
        // group 20, follows as group 1.
        for (size_t k = 0; k < groups; ++k) {
          std::vector<uint8_t> src(in.begin() + l * lineBytes, in.begin() + (l + 1) * lineBytes);
          SetBits(line, k * bpp, bpp, Bits(src, (groups - 1 - k) * bpp, bpp));
        }
        expected.insert(expected.end(), line.begin(), line.end());
      }
      StageFeed f;
      EXPECT_EQ(f.Page(c.width, c.bits, c.samples, in, 7, {{262, 2}, {0x783F, 1}}).data, expected)
          << c.width << "x" << bpp;
    }
  }
  {
    SCOPED_TRACE("a narrower output width cuts the lines and is announced");
    StageFeed f;
    // Blocks of 3 deliver 1 2 3, 4 5 6 and 7 8, so the part to cut from the first line, 3 and 4,
    // lies in two messages. The stage has to count its place in the line across them.
    const StageOutput out = f.Page(4, 8, 1, {1, 2, 3, 4, 5, 6, 7, 8}, 3, {{0x7840, 2}});
    EXPECT_EQ(out.data, (std::vector<uint8_t>{1, 2, 5, 6}));
    EXPECT_EQ(IndexOf(out, "T100=2"), IndexOf(out, "D") - 1);
  }
}

// A JPEG page of SOI, the given segments, SOS and entropy-coded bytes.
std::vector<uint8_t> Jpeg(const std::vector<std::vector<uint8_t>>& segments) {
  // The FF 00 inside the coded bytes is a stuffed 0xFF, not a marker, so a stage that searched
  // there for markers would go astray. The SOS length of 4 covers its own two bytes and the two
  // after them.
  std::vector<uint8_t> out = {0xFF, 0xD8};
  for (const auto& s : segments) out.insert(out.end(), s.begin(), s.end());
  const std::vector<uint8_t> sos = {0xFF, 0xDA, 0x00, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0xFF, 0x00, 0x78};
  out.insert(out.end(), sos.begin(), sos.end());
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}
// The length counts itself but not the marker: 5 here makes a segment of 7 bytes. These segments
// are far shorter than real tables, which is enough for stages that go by marker and length.
const std::vector<uint8_t> kDqt = {0xFF, 0xDB, 0x00, 0x05, 0x00, 0x10, 0x20};
// Bytes 5 and 6 are the number of lines, here 0, and bytes 7 and 8 the width, here 16, high byte
// first. Neither agrees with the page that JpegPage describes, so a repair is visible.
const std::vector<uint8_t> kSof0 = {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x00, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00};
const std::vector<uint8_t> kDht = {0xFF, 0xC4, 0x00, 0x03, 0x00};
// 0x012C is 300, once for each direction, and the 1 ahead of them means dots per inch. JpegPage
// sends 300/1 in tag 282 alone, so both directions are expected to follow that one tag.
const std::vector<uint8_t> kApp0At300 = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01,
                                         0x02, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00};

// Feeds one page of compression 6, 1600 wide and 2200 long at 300/1. These tags, and 0x7843 which
// asks for the repair, go in ahead of the data because the corrected markers take their values
// from them.
StageOutput JpegPage(const std::vector<uint8_t>& page, bool repair, size_t block) {
  StageFeed f;
  f.Start();
  f.Long(259, 6);
  f.Long(256, 0x640);
  f.Long(257, 0x898);
  f.Rat(282, 300, 1);
  if (repair) f.Long(0x7843, 1);
  f.Data(page, block);
  f.Long(0x5A8, 1);  // a tag after the data
  f.Done();
  f.ScanDone();
  return f.Drain();
}

TEST(ScanQueueStages, JpegMarkersRepaired) {
  const std::vector<uint8_t> sofFixed = [] {
    std::vector<uint8_t> s = kSof0;
    s[5] = 0x08;  // length 0x898
    s[6] = 0x98;
    s[7] = 0x06;  // width 0x640
    s[8] = 0x40;
    return s;
  }();
  // Blocks of 3 split markers, lengths and the size fields over messages; 4096 brings the whole
  // page in one. The output must be the same for both.
  for (size_t block : {size_t{3}, size_t{4096}}) {
    SCOPED_TRACE(block);
    {
      SCOPED_TRACE("without APP0: one is added ahead of the first other marker");
      const StageOutput out = JpegPage(Jpeg({kDqt, kSof0, kDht}), true, block);
      std::vector<uint8_t> expected = {0xFF, 0xD8};
      for (const auto* s : {&kApp0At300, &kDqt, &sofFixed, &kDht}) expected.insert(expected.end(), s->begin(), s->end());
      // An empty segment list still yields SOI, SOS, coded bytes and the end marker. Leaving out
      // the first two bytes drops the SOI, which is already in the expected bytes.
      const std::vector<uint8_t> rest = Jpeg({});
      expected.insert(expected.end(), rest.begin() + 2, rest.end());
      EXPECT_EQ(out.data, expected);
      // Holds for blocks of 3 too: the header is sent on one segment a message, however the input
      // was cut.
      EXPECT_EQ(out.blockSizes[0], 2u);   // SOI
      EXPECT_EQ(out.blockSizes[1], 18u);  // APP0
      // The tag behind the data must stay behind it, even though header bytes are held back until
      // their segment is complete. Unlike some other stage tags, 0x7843 is passed on.
      const std::vector<std::string> order = {"WS", "T103=6", "T100=1600", "T101=2200", "R11A=300/1", "T7843=1",
                                              "D", "T5A8=1", "WD", "SD"};
      EXPECT_EQ(out.events, order);
    }
    {
      SCOPED_TRACE("its own APP0 is overwritten, no second one");
      // Differs from the expected APP0 in version, unit and density, 0x48 being 72. The length is
      // the same, so it can be overwritten without moving what follows.
      const std::vector<uint8_t> own = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01,
                                        0x01, 0x00, 0x00, 0x48, 0x00, 0x48, 0x00, 0x00};
      const StageOutput out = JpegPage(Jpeg({own, kDqt, kSof0}), true, block);
      std::vector<uint8_t> expected = {0xFF, 0xD8};
      for (const auto* s : {&kApp0At300, &kDqt, &sofFixed}) expected.insert(expected.end(), s->begin(), s->end());
      const std::vector<uint8_t> rest = Jpeg({});
      expected.insert(expected.end(), rest.begin() + 2, rest.end());
      EXPECT_EQ(out.data, expected);
    }
  }
  {
    SCOPED_TRACE("not asked for: unchanged");
    const std::vector<uint8_t> page = Jpeg({kDqt, kSof0});
    EXPECT_EQ(JpegPage(page, false, 100).data, page);
  }
  {
    SCOPED_TRACE("a marker length below 2 ends the markers; the rest is data");
    // A length includes its own two bytes, so 1 can't be valid. The page must come out as it went
    // in, without an APP0 being added although it has none.
    const std::vector<uint8_t> page = Jpeg({{0xFF, 0xDB, 0x00, 0x01, 0x33}});
    EXPECT_EQ(JpegPage(page, true, 100).data, page);
  }
  {
    SCOPED_TRACE("fill bytes before a segment of the largest length");
    std::vector<uint8_t> big = {0xFF, 0xFF, 0xFF, 0xE1, 0xFF, 0xFF};
    big.resize(2 + 2 + 0xFFFF, 0x5A);  // two fill bytes, the marker, 65,535 bytes of length
    const StageOutput out = JpegPage(Jpeg({kApp0At300, big}), true, 4096);
    // The APP0 already has the expected values and there is no frame header to correct, so input
    // and output are equal.
    const std::vector<uint8_t> page = Jpeg({kApp0At300, big});
    EXPECT_EQ(out.data, page);
    // Messages 0 and 1 are SOI and APP0. The third holds the whole segment with its fill bytes,
    // 65,539 bytes put together from blocks of 4096, a size that no longer fits in 16 bits.
    EXPECT_EQ(out.blockSizes[2], big.size());
  }
}

}  // namespace
