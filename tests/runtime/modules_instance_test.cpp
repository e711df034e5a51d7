// A module on a driver's entry point (29 by function): the runtime opens an instance for it and
// closes it with the module.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/imagemodules.h"
#include "runtime/vn1.h"

namespace {

namespace r = km::runtime;

struct ElementRecord {
  uint32_t words[4] = {};
};

// A driver entry: ZON_DRV_NDRIVER opens instance 77 into the open record (answering openAnswer);
// every message is recorded with the handle it came with.
struct EntryLog {
  std::vector<std::pair<uint32_t, uintptr_t>> calls;  // {code, handle}
  uint32_t openRecord[4] = {};
  int32_t openAnswer = 0;
  bool writesHandle = true;
};
EntryLog g_entry;

int32_t EntryProc(uintptr_t handle, uint32_t code, uintptr_t, uintptr_t p2) {
  g_entry.calls.emplace_back(code, handle);
  if (code == 0x510) {
    std::memcpy(g_entry.openRecord, reinterpret_cast<const void*>(p2), sizeof(g_entry.openRecord));
    if (g_entry.writesHandle) {
      const uint32_t instance = 77;
      std::memcpy(reinterpret_cast<uint8_t*>(p2) + 8, &instance, 4);
    }
    return g_entry.openAnswer;
  }
  return 0;
}

TEST(RuntimeDriverElementTest, AnEntryPointGetsAnInstanceWithoutAChainAndLosesItWithTheModule) {
  g_entry = {};
  ElementRecord element;
  ASSERT_EQ(r::CreateModuleElement(0, reinterpret_cast<uintptr_t>(&EntryProc), &element, r::kModuleByFunction), 0);
  EXPECT_NE(element.words[0], 0u);
  EXPECT_EQ(element.words[2], 77u);
  EXPECT_EQ(g_entry.openRecord[0], 0u);  // no host message function behind the instance
  ASSERT_EQ(g_entry.calls.size(), 1u);
  EXPECT_EQ(g_entry.calls[0], (std::pair<uint32_t, uintptr_t>{0x510, 0}));

  EXPECT_EQ(r::CloseModuleElement(&element), 0);
  ASSERT_EQ(g_entry.calls.size(), 2u);
  EXPECT_EQ(g_entry.calls[1], (std::pair<uint32_t, uintptr_t>{0x530, 77}));
  EXPECT_EQ(element.words[0], 0u);
}

TEST(RuntimeDriverElementTest, AFailedOpenLeavesTheRecordEmptyAndClosesWhatItOpened) {
  struct Case {
    bool writesHandle;
    size_t calls;  // the open, and the close of an instance it made all the same
  };
  for (const Case c : {Case{true, 2}, Case{false, 1}}) {
    g_entry = {};
    g_entry.openAnswer = -4500;
    g_entry.writesHandle = c.writesHandle;
    ElementRecord element;
    element.words[0] = 5;
    EXPECT_EQ(r::CreateModuleElement(0, reinterpret_cast<uintptr_t>(&EntryProc), &element, r::kModuleByFunction),
              -4500);
    EXPECT_EQ(element.words[0], 0u);
    EXPECT_EQ(element.words[2], 0u);
    ASSERT_EQ(g_entry.calls.size(), c.calls);
    if (c.calls == 2) {
      EXPECT_EQ(g_entry.calls[1], (std::pair<uint32_t, uintptr_t>{0x530, 77}));
    }
  }
}

}  // namespace
