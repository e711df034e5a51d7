// The pointer list and the image strip list.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "classlib/ImageInfo.h"
#include "classlib/ImageStrips.h"
#include "classlib/PointerList.h"

namespace {

// Follows pNext alone, so it proves the forward links only; the backward ones are checked through
// pPrev.
std::vector<int*> Elements(const SDKPtrListC<int>& list) {
  std::vector<int*> out;
  for (auto* n = list.GetHead(); n; n = n->pNext) out.push_back(n->pElement);
  return out;
}

TEST(PointerList, AddsAndRemovesNodes) {
  int a = 1, b = 2, c = 3;
  SDKPtrListC<int> list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.AddTail(&b), &b);
  EXPECT_EQ(list.AddHead(&a), &a);
  list.AddTail(&c);
  EXPECT_EQ(list.GetCount(), 3u);
  EXPECT_EQ(Elements(list), (std::vector<int*>{&a, &b, &c}));
  EXPECT_EQ(list.GetTail()->pPrev->pElement, &b);

  // Remove takes the node, not the element. A node in the middle has to be unlinked from both
  // neighbours, while one at an end also moves the head or the tail.
  list.Remove(list.GetHead()->pNext);  // the middle
  EXPECT_EQ(Elements(list), (std::vector<int*>{&a, &c}));
  list.Remove(list.GetTail());
  list.Remove(list.GetHead());
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetTail(), nullptr);
  list.Remove(nullptr);
  list.AddHead(&c);
  // A list emptied node by node has to start afresh: its single new node is both head and tail.
  EXPECT_EQ(list.GetHead(), list.GetTail());
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(c, 3);  // elements are never deleted
}

// A strip of grey lines whose bytes count up from first.
CImageInfo* Strip(LONG lines, BYTE first, LONG width = 4, LONG sync = 4) {
  // The bytes wrap around after 255, so in a long strip a value stands for its offset only modulo
  // 256. The caller owns the strip.
  auto* strip = new CImageInfo(width, sync, lines, 8, 1, PIXEL_ORDER);
  std::iota(strip->Buffer(), strip->Buffer() + strip->BufferSize(), first);
  return strip;
}

class StripListTest : public ::testing::Test {
 protected:
  // The list never deletes its elements, so the strips still in it when a test ends are deleted
  // here. The loop goes on through the node, which does not depend on the deleted strip.
  ~StripListTest() override {
    for (auto* n = list.GetHead(); n; n = n->pNext) delete n->pElement;
  }
  CImageStripList list;
};

TEST_F(StripListTest, JoinsStripsIntoOnePage) {
  for (BYTE i = 0; i < 3; ++i) {
    CImageInfo* strip = Strip(100, static_cast<BYTE>(i * 16));
    strip->SetResolution(300, 300);
    list.AddTail(strip);
  }
  list.GetHead()->pElement->MarkInverted(true);
  EXPECT_EQ(list.TotalHeight(), 300);
  EXPECT_EQ(list.TotalSize(), 1200u);
  auto page = list.JoinStrips();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Height(), 300);
  EXPECT_EQ(page->XResolution(), 300);
  // Only the head strip was marked, so the page takes this flag from the head.
  EXPECT_TRUE(page->IsInverted());
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(page->Buffer()[0], 0);
  EXPECT_EQ(page->Buffer()[400], 16);   // the second strip's first byte
  // Last byte of the third strip: 32 + 399 = 431, which wraps to 175.
  EXPECT_EQ(page->Buffer()[1199], static_cast<BYTE>(32 + 399));
}

TEST_F(StripListTest, MismatchedStripsAreASoftwareError) {
  list.AddTail(Strip(2, 0, 4, 4));
  list.AddTail(Strip(2, 0, 4, 8));  // same width, other stride
  EXPECT_FALSE(list.AllSameSync());
  EXPECT_TRUE(list.AllSameWidth());
  try {
    list.JoinStrips();
    ADD_FAILURE() << "no throw";
  } catch (int code) {
    EXPECT_EQ(code, km::classlib::kErrSoftware);
  }
  EXPECT_EQ(list.GetCount(), 2u);

  // Once the strides agree, the join gets past the layout check and reaches the sizes: two lines
  // of 4 bytes need 8, but the strip claims 5.
  list.GetTail()->pElement->SetSync(4);
  list.GetTail()->pElement->SetBufferSize(5);  // sizes that do not add up
  EXPECT_THROW(list.JoinStrips(), int);
  EXPECT_EQ(list.GetCount(), 2u);
}

// A page's blocks kept at both ends (bottom-up blocks go to the head) join in list order.
TEST_F(StripListTest, BlocksAtEitherEndJoinInListOrder) {
  list.AddTail(Strip(2, 10));
  list.AddTail(Strip(3, 20));
  list.AddHead(Strip(1, 1));
  auto page = list.JoinStrips();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Height(), 6);
  // The strip added last went to the head, so its 1 comes first; then the strips from 10 and from
  // 20 follow, 4 higher with each line.
  const BYTE expected[] = {1, 10, 14, 20, 24, 28};  // each line's first byte
  for (LONG y = 0; y < 6; ++y) EXPECT_EQ(page->Buffer()[y * 4], expected[y]) << y;
  EXPECT_TRUE(list.IsEmpty());
}

// Every field of the layout must agree with the head strip's; heights may differ.
TEST_F(StripListTest, AStripOfAnotherLayoutIsRefused) {
  struct Case {
    const char* what;
    CImageInfo* (*make)();
  };
  // The head strip: 4 x 2 grey pixels at a stride of 4, in pixel order.
  const Case cases[] = {
      {"width", [] { return new CImageInfo(3, 4, 3, 8, 1, PIXEL_ORDER); }},
      {"stride", [] { return new CImageInfo(4, 8, 3, 8, 1, PIXEL_ORDER); }},
      {"bits per sample", [] { return new CImageInfo(4, 4, 3, 16, 1, PIXEL_ORDER); }},
      {"samples per pixel", [] { return new CImageInfo(4, 4, 3, 8, 3, PIXEL_ORDER); }},
      {"sample order", [] { return new CImageInfo(4, 4, 3, 8, 1, PLANE_ORDER); }},
  };
  for (const Case& c : cases) {
    CImageStripList strips;
    // This list is not the fixture's, so its strips need owners of their own. That is sound only
    // while the join is refused and leaves the strips alone.
    std::unique_ptr<CImageInfo> head(Strip(2, 0)), other(c.make());
    strips.AddTail(head.get());
    strips.AddTail(other.get());
    try {
      strips.JoinStrips();
      ADD_FAILURE() << c.what << ": joined";
    } catch (int code) {
      EXPECT_EQ(code, km::classlib::kErrSoftware) << c.what;
    }
    EXPECT_EQ(strips.GetCount(), 2u) << c.what << ": the list stays";
  }
}

TEST_F(StripListTest, EmptyListJoinsToNothing) {
  // An empty list is no error: the result is null and nothing is thrown, so callers have to check
  // for it.
  EXPECT_EQ(list.JoinStrips(), nullptr);
  EXPECT_TRUE(list.AllSameWidth());
}

TEST_F(StripListTest, ReadsAndWritesAcrossStrips) {
  list.AddTail(Strip(2, 0));    // bytes 0..7
  list.AddTail(Strip(1, 100));  // bytes 100..103
  list.AddTail(Strip(2, 200));
  BYTE out[6] = {};
  list.ReadBytes(out, 6, sizeof out);
  const BYTE expected[] = {6, 7, 100, 101, 102, 103};
  EXPECT_EQ(0, std::memcmp(out, expected, sizeof out));

  const BYTE in[4] = {9, 9, 9, 9};
  // Offsets run on through the strips: 10 and 11 are the last two bytes of the second strip, and
  // the other two values go to the start of the third, whose byte 2 stays 202.
  list.WriteBytes(in, 10, sizeof in);
  EXPECT_EQ(list.GetTail()->pPrev->pElement->Buffer()[3], 9);
  EXPECT_EQ(list.GetTail()->pElement->Buffer()[1], 9);
  EXPECT_EQ(list.GetTail()->pElement->Buffer()[2], 202);

  BYTE tail[8];
  std::memset(tail, 0xEE, sizeof tail);
  // The strips hold 20 bytes, so a read of 8 from 18 delivers 206 and 207 and leaves the rest of
  // the target untouched.
  list.ReadBytes(tail, 18, sizeof tail);  // only two bytes remain
  EXPECT_EQ(tail[1], 207);
  EXPECT_EQ(tail[2], 0xEE);

  uint64_t offset = 12;
  // FindStrip changes the offset it is given into one within the strip found: 12 is the first byte
  // of the third strip and becomes 0. An offset equal to the total size finds no strip.
  EXPECT_EQ(list.FindStrip(offset), list.GetTail());
  EXPECT_EQ(offset, 0u);
  offset = 20;
  EXPECT_EQ(list.FindStrip(offset), nullptr);
}

TEST_F(StripListTest, ConsumingHalfAStripKeepsTheOtherHalf) {
  list.AddTail(Strip(2, 0));
  list.AddTail(Strip(4, 100));
  BYTE out[16] = {};
  // Takes 8 bytes from the first strip, which leaves the list, and 8 from the second, which keeps
  // its last 2 lines and now starts at 108.
  list.ConsumeBytes(out, 16);  // the first strip and half the second
  EXPECT_EQ(out[15], 107);
  ASSERT_EQ(list.GetCount(), 1u);
  const CImageInfo* rest = list.GetHead()->pElement;
  EXPECT_EQ(rest->Height(), 2);
  EXPECT_EQ(rest->BufferSize(), 8u);
  EXPECT_EQ(rest->Buffer()[0], 108);
  // Without a target the bytes are dropped, not copied, but the strips are used up all the same.
  list.ConsumeBytes(nullptr, 8);
  EXPECT_TRUE(list.IsEmpty());
}

TEST_F(StripListTest, SameValueChecks) {
  list.AddTail(Strip(2, 0));
  EXPECT_TRUE(list.AllSameHeight());
  list.AddTail(Strip(3, 0));
  EXPECT_FALSE(list.AllSameHeight());
  EXPECT_TRUE(list.AllSameBps());
  EXPECT_TRUE(list.AllSameSpp());
  EXPECT_TRUE(list.AllSameRGBOrder());
  list.GetTail()->pElement->SetRGBOrder(PLANE_ORDER);
  EXPECT_FALSE(list.AllSameRGBOrder());
}

}  // namespace
