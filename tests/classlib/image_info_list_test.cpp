// The block list of a page: blocks joined in list order into one image; blocks of another layout
// refused.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "classlib/ErrorCodes.h"
#include "classlib/ImageInfoList.h"

namespace {

// Makes grey blocks whose lines each hold one value, first + y, so that a joined image shows which
// block and line each of its lines came from. The tests build lists from them, call Join and read
// the first byte of each line.
std::unique_ptr<CImageInfo> ListBlock(LONG lines, BYTE first, LONG width = 6) {
  auto block = std::make_unique<CImageInfo>(width, 8, lines, 8, 1, PLANE_ORDER);
  for (LONG y = 0; y < lines; ++y) std::memset(block->Buffer() + y * 8, first + y, 8);
  return block;
}

TEST(ImageInfoListJoin, BlocksAreJoinedInListOrder) {
  CImageInfoList list;
  EXPECT_EQ(list.Join(), nullptr);
  list.AddTail(ListBlock(2, 10));
  list.AddTail(ListBlock(3, 20));
  // The block added last goes to the front, so joining in order of insertion would fail here.
  list.AddHead(ListBlock(1, 1));
  auto joined = list.Join();
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(joined->Height(), 6);
  EXPECT_EQ(joined->Width(), 6);
  EXPECT_EQ(joined->Sync(), 8);
  const BYTE expected[] = {1, 10, 11, 20, 21, 22};
  for (LONG y = 0; y < 6; ++y) EXPECT_EQ(joined->Buffer()[y * 8], expected[y]) << y;
  EXPECT_EQ(list.GetCount(), 3u);
}

TEST(ImageInfoListJoin, BlocksOfAnotherLayoutAreRefused) {
  CImageInfoList list;
  list.AddTail(ListBlock(2, 10));
  // Width 5 differs from 6 while the stride stays 8, so comparing strides alone would miss it.
  list.AddTail(ListBlock(2, 10, 5));
  try {
    list.Join();
    FAIL() << "joined";
  } catch (int code) {
    EXPECT_EQ(code, km::classlib::kErrSoftware);
  }
}

}  // namespace
