// Memory blocks, table files and dialog registration.
#include <gtest/gtest.h>

#include <string>

#include "runtime/vn1.h"
#include "testsupport/TempRoot.h"

namespace {

namespace r = km::runtime;

// The count of outstanding blocks is compared with its value at the start, so blocks still held
// from elsewhere in the process do not upset the test.
TEST(MemoryBlocksTest, ZeroFilledAndFreedByTheirOwnPool) {
  size_t before = r::OutstandingBlocks();
  auto* chain = static_cast<uint8_t*>(r::ChainAlloc(540, 1));
  auto* table = static_cast<uint8_t*>(r::TableAlloc(2048, 0));
  ASSERT_NE(chain, nullptr);
  ASSERT_NE(table, nullptr);
  for (int i = 0; i < 540; ++i) ASSERT_EQ(chain[i], 0);
  EXPECT_EQ(r::OutstandingBlocks(), before + 2);

  // The refusal must leave the block allocated, or the ChainFree that follows could not answer 0.
  EXPECT_EQ(r::TableFree(chain), r::kErrParam);  // another pool's block is left alone
  EXPECT_EQ(r::ChainFree(chain), 0);
  EXPECT_EQ(r::ChainFree(chain), r::kErrParam);  // freed already
  int local = 0;
  EXPECT_EQ(r::TableFree(&local), r::kErrParam);
  // Null counts as a successful free, unlike the stack address above, which no pool handed out.
  EXPECT_EQ(r::TableFree(nullptr), 0);
  EXPECT_EQ(r::TableFree(table), 0);
  EXPECT_EQ(r::OutstandingBlocks(), before);

  // A request for zero bytes still gives a non-null block, which has to be freed like any other.
  void* empty = r::TableAlloc(0, 0);
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(r::TableFree(empty), 0);
}

class TableFileTest : public km::test::TempRootTest {};

TEST_F(TableFileTest, OpenReadClose) {
  km::test::WriteHostFile(m_root.Host("C:\\Tables\\gamma.zng"), "GAMMA\r\n256\r\n");
  // The path differs in case from the file written, so the open has to match names without regard
  // to case.
  int32_t h = r::TableFileOpen("C:\\tables\\GAMMA.ZNG", 0, 0, 0, 0);
  ASSERT_GT(h, 0);
  char buf[16] = {};
  EXPECT_EQ(r::TableFileRead(h, buf, 7), 7);
  EXPECT_EQ(std::string(buf, 7), "GAMMA\r\n");
  // The file holds 12 bytes and 7 are read, so a request for 16 answers the remaining 5.
  EXPECT_EQ(r::TableFileRead(h, buf, 16), 5);
  EXPECT_EQ(r::TableFileRead(h, buf, 1), 0);  // the end is no error
  EXPECT_EQ(r::TableFileRead(h, buf, -1), r::kErrParam);
  EXPECT_EQ(r::TableFileClose(h), 0);
  EXPECT_EQ(r::TableFileRead(h, buf, 1), r::kErrBadHandle);
  EXPECT_EQ(r::TableFileClose(h), r::kErrBadHandle);
}

TEST_F(TableFileTest, OpenFailures) {
  // Writing this file also creates C:\Tables, so one case misses only the file and another names
  // an existing folder.
  km::test::WriteHostFile(m_root.Host("C:\\Tables\\x.znh"), "x");
  struct Case {
    const char* name;
    int32_t expected;
  };
  for (const auto& c :
       {Case{"C:\\Tables\\missing.zng", r::kErrNotFound},
        Case{"C:\\Nowhere\\a.zng", r::kErrNotFound}, Case{"C:\\Tables", r::kErrOpen},
        Case{"C:\\..\\..\\etc\\passwd", r::kErrOpen}, Case{"", r::kErrParam}})
    EXPECT_EQ(r::TableFileOpen(c.name, 0, 0, 0, 0), c.expected) << c.name;
  EXPECT_EQ(r::TableFileOpen(nullptr, 0, 0, 0, 0), r::kErrParam);
}

TEST(DialogRegistrationTest, RecordsWindows) {
  HWND dialog = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x4242));
  EXPECT_EQ(r::RegisterDialogWindow(dialog), 0);
  EXPECT_EQ(r::RegisteredDialogWindows().count(dialog), 1u);
  EXPECT_EQ(r::RegisterDialogWindow(nullptr), r::kErrParam);
  r::ForgetDialogWindow(dialog);
  // An empty set also shows that the refused null was not recorded; a window left registered by
  // another test would fail this.
  EXPECT_TRUE(r::RegisteredDialogWindows().empty());
}

}  // namespace
