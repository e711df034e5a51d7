// Attach/detach, host objects, the chain send and the test host.
#include <gtest/gtest.h>

#include "runtime/hostobjects.h"
#include "runtime/vn1.h"
#include "testhost/TestHost.h"

namespace {

namespace r = km::runtime;
using km::runtime::HostObjectKind;
using km::testhost::ChainElement;
using km::testhost::HostContextBlock;
using km::testhost::TestHost;

TEST(AttachTest, CountsAndRefusesADetachTooMany) {
  // The count is shared by the whole process, so the test holds only if whatever ran before
  // detached as often as it attached.
  ASSERT_EQ(r::AttachCount(), 0);
  EXPECT_EQ(r::Attach(), 0);
  EXPECT_EQ(r::Attach(), 0);
  EXPECT_EQ(r::AttachCount(), 2);
  EXPECT_EQ(r::Detach(), 0);
  EXPECT_EQ(r::Detach(), 0);
  // The refused call leaves the count at zero and doesn't push it below.
  EXPECT_EQ(r::Detach(), r::kErrParam);
  EXPECT_EQ(r::AttachCount(), 0);
}

TEST(HostObjectsTest, HandlesResolveOnlyForTheirKind) {
  size_t before = r::HostObjectCount();
  int object = 0;
  uint32_t h = r::RegisterHostObject(&object, HostObjectKind::Record);
  ASSERT_NE(h, 0u);
  EXPECT_GT(static_cast<int32_t>(h), 0);  // positive as a signed 32-bit value
  // Registering the same object under the same kind again returns the existing handle.
  EXPECT_EQ(r::RegisterHostObject(&object, HostObjectKind::Record), h);
  EXPECT_EQ(r::ResolveHostObject(h, HostObjectKind::Record), &object);
  EXPECT_EQ(r::ResolveHostObject(h, HostObjectKind::YieldCallback), nullptr);
  EXPECT_EQ(r::ResolveHostObject(0, HostObjectKind::Record), nullptr);
  EXPECT_EQ(r::ResolveHostObject(h + 1, HostObjectKind::Record), nullptr);
  EXPECT_EQ(r::ResolveHostObject(0x12345678u, HostObjectKind::Record),
            nullptr);  // never registered
  EXPECT_EQ(r::RegisterHostObject(nullptr, HostObjectKind::Record), 0u);

  // The kind is part of the identity: one address under two kinds has two handles, and each is
  // released by itself.
  uint32_t other = r::RegisterHostObject(&object, HostObjectKind::Other);
  EXPECT_NE(other, h);
  EXPECT_TRUE(r::UnregisterHostObject(h));
  EXPECT_FALSE(r::UnregisterHostObject(h));
  EXPECT_EQ(r::ResolveHostObject(h, HostObjectKind::Record), nullptr);
  EXPECT_TRUE(r::UnregisterHostObject(other));
  EXPECT_EQ(r::HostObjectCount(), before);
}

TEST(ChainSendTest, ReachesTheHostFunctionOfTheBlock) {
  TestHost host;
  host.Host().Answer(0x606, 17);
  // The block carries the handle of the host function. ChainSend resolves first the block and then
  // that function, so both must be registered.
  HostContextBlock block(host.HostFunction());
  EXPECT_EQ(r::ChainSend(block.Handle(), 0x606, 1, 2), 17);
  EXPECT_EQ(r::ChainSend(block.Handle(), 0x604, 3, 4), 0);  // the default answer
  auto messages = host.Host().Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].handle, block.Handle());
  EXPECT_EQ(messages[0].code, 0x606u);
  EXPECT_EQ(messages[0].param1, 1u);
  EXPECT_EQ(messages[0].param2, 2u);
  EXPECT_EQ(messages[1].code, 0x604u);
}

TEST(ChainSendTest, RefusesUnknownBlocksAndFunctions) {
  TestHost host;
  EXPECT_EQ(r::ChainSend(0, 0x606, 0, 0), r::kErrParam);
  EXPECT_EQ(r::ChainSend(0x7777777, 0x606, 0, 0), r::kErrParam);
  // This value doesn't fit in 32 bits; it has to be refused, not cut down to a handle.
  EXPECT_EQ(r::ChainSend(uintptr_t{1} << 40, 0x606, 0, 0), r::kErrParam);
  HostContextBlock unknownFunction(0x7777777);
  EXPECT_EQ(r::ChainSend(unknownFunction.Handle(), 0x606, 0, 0), r::kErrParam);
  // A block without a function counts as an empty end of the chain and answers 0, whereas an
  // unknown function is an error.
  HostContextBlock noFunction(0);
  EXPECT_EQ(r::ChainSend(noFunction.Handle(), 0x606, 0, 0), 0);
  // A chain element's handle is no context block.
  ChainElement element;
  EXPECT_EQ(r::ChainSend(element.Handle(), 0x606, 0, 0), r::kErrParam);
  EXPECT_TRUE(host.Host().Messages().empty());
}

TEST(TestHostTest, ChainElementRecordsAndAnswersAsScripted) {
  ChainElement next;
  // Slot 0 holds the function and slot 2 the element's own handle, which is passed as the first
  // argument of each call.
  auto record = next.Record();
  EXPECT_EQ(record[0], next.Function());
  EXPECT_EQ(record[2], next.Handle());
  auto proc = r::ResolveHostFunction<int32_t(uintptr_t, uint32_t, uintptr_t, uintptr_t)>(
      record[0], HostObjectKind::MessageFunction);
  ASSERT_NE(proc, nullptr);

  next.Answer(0x321, -5);
  next.AnswerWith(0x220, [](const km::testhost::ChainMessage& m) {
    return static_cast<int32_t>(m.param1 + 1);
  });
  EXPECT_EQ(proc(record[2], 0x321, 0x50A, 9), -5);
  // 0x10220 has 0x220 as its low half, so the callback runs and returns 41 + 1. The log keeps the
  // full code.
  EXPECT_EQ(proc(record[2], 0x10220, 41, 0), 42);  // scripted by the low 16 bits
  EXPECT_EQ(proc(record[2], 0x103, 0, 0), 0);
  EXPECT_EQ(next.Codes(), (std::vector<uint32_t>{0x321, 0x10220, 0x103}));
  EXPECT_EQ(next.Count(0x321), 1u);
  EXPECT_EQ(proc(0x7777777, 0x103, 0, 0), r::kErrParam);  // not an element
  next.Clear();
  EXPECT_TRUE(next.Messages().empty());
}

TEST(TestHostTest, YieldCallbackCountsAndAnswers) {
  TestHost host;
  auto yield =
      r::ResolveHostFunction<int32_t()>(host.YieldFunction(), HostObjectKind::YieldCallback);
  ASSERT_NE(yield, nullptr);
  // The error constant is -4501, so the scripted answer is -4526. The first two calls still return
  // 0.
  host.YieldAnswer(3, r::kErrParam - 25);  // cancel from the third call on
  EXPECT_EQ(yield(), 0);
  EXPECT_EQ(yield(), 0);
  EXPECT_EQ(yield(), -4526);
  EXPECT_EQ(host.YieldCalls(), 3);
  auto open = host.OpenRecord(5, 6);
  EXPECT_EQ(open[0], host.HostFunction());
  EXPECT_EQ(open[2], 0u);
  // Only one host may exist at a time, and the first is still alive here.
  EXPECT_THROW(TestHost second, std::logic_error);
}

}  // namespace
