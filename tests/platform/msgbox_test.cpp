/*
 * Checks how a message box gets its answer with nobody to press a button, and what is kept of it.
 * A presenter answers if one is set, otherwise the policy does, and with neither the box's default
 * button is taken. The trace hook and the journal then see the record with its final answer. All
 * of these settings are shared by the whole program, so the fixture clears them around each test.
 */
#include "platform/msgbox.h"

#include <gtest/gtest.h>

namespace {

using km::platform::MessageBoxRecord;

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { km::platform::ClearMessageBoxJournal(); }
  void TearDown() override {
    // The hook and presenter lambdas below refer to locals of their test, so they must not stay
    // set for the next one.
    km::platform::SetMessageBoxPolicy(nullptr);
    km::platform::SetMessageBoxPresenter(nullptr);
    km::platform::SetMessageBoxTraceHook(nullptr);
    km::platform::ClearMessageBoxJournal();
  }
};

TEST_F(MessageBoxTest, DefaultPolicyAnswersTheDefaultButton) {
  struct Case {
    UINT type;
    int answer;
  };
  // MB_DEFBUTTONn counts positions within the box's own set: button 3 of Yes/No/Cancel is Cancel,
  // and button 2 of Cancel/Try Again/Continue is Try Again.
  const Case cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_DEFBUTTON3, IDOK},  // no third button: the first
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON2, IDTRYAGAIN},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MessageBox(nullptr, "text", "caption", c.type), c.answer) << c.type;
  EXPECT_EQ(km::platform::MessageBoxJournal().size(), std::size(cases));
}

TEST_F(MessageBoxTest, JournalRecordsEveryBox) {
  // An invented handle: the test only expects it back unchanged in the journal.
  HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
  MessageBox(owner, "No page was found in the feeder.", "Scanner Error",
             MB_OK | MB_ICONINFORMATION);
  // A null caption is recorded as "Error" and a null text as an empty string.
  MessageBox(nullptr, nullptr, nullptr, MB_YESNO);
  auto journal = km::platform::MessageBoxJournal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].owner, owner);
  EXPECT_EQ(journal[0].caption, "Scanner Error");
  EXPECT_EQ(journal[0].text, "No page was found in the feeder.");
  EXPECT_EQ(journal[0].type, MB_OK | MB_ICONINFORMATION);
  EXPECT_EQ(journal[0].answer, IDOK);
  EXPECT_EQ(journal[1].caption, "Error");
  EXPECT_EQ(journal[1].text, "");
  EXPECT_EQ(journal[1].answer, IDYES);
}

TEST_F(MessageBoxTest, PolicyAnswersAndForeignAnswersAreReplaced) {
  km::platform::SetMessageBoxPolicy(
      [](const MessageBoxRecord& box) { return box.caption == "Overwrite" ? IDNO : IDCANCEL; });
  EXPECT_EQ(MessageBox(nullptr, "Replace it?", "Overwrite", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBox(nullptr, "Retry?", "Hung", MB_RETRYCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBox(nullptr, "Done", "Info", MB_OK), IDOK);  // IDCANCEL is not a button here
  // The journal keeps the answer the caller received, not the IDCANCEL that the policy gave.
  EXPECT_EQ(km::platform::MessageBoxJournal().back().answer, IDOK);
}

TEST_F(MessageBoxTest, TraceHookAndPresenter) {
  std::vector<MessageBoxRecord> traced;
  km::platform::SetMessageBoxTraceHook([&](const MessageBoxRecord& box) { traced.push_back(box); });
  int presented = 0;
  km::platform::SetMessageBoxPresenter([&](const MessageBoxRecord&) {
    ++presented;
    return IDRETRY;
  });
  // The policy disagrees with the presenter on purpose: the IDRETRY below shows that the presenter
  // is asked first.
  km::platform::SetMessageBoxPolicy([](const MessageBoxRecord&) { return IDCANCEL; });
  EXPECT_EQ(MessageBox(nullptr, "SCSI Command Hung", "ASPI", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(presented, 1);
  ASSERT_EQ(traced.size(), 1u);
  EXPECT_EQ(traced[0].text, "SCSI Command Hung");
  EXPECT_EQ(traced[0].answer, IDRETRY);

  km::platform::SetMessageBoxPresenter(nullptr);  // back to the policy
  EXPECT_EQ(MessageBox(nullptr, "again", "ASPI", MB_RETRYCANCEL), IDCANCEL);
}

TEST_F(MessageBoxTest, JournalKeepsTheLatestThousand) {
  // The texts run from "0" to "1000", one box more than the journal holds, so only the oldest,
  // "0", is dropped.
  for (int i = 0; i < 1001; ++i) MessageBox(nullptr, std::to_string(i).c_str(), "n", MB_OK);
  auto journal = km::platform::MessageBoxJournal();
  ASSERT_EQ(journal.size(), 1000u);
  EXPECT_EQ(journal.front().text, "1");
  EXPECT_EQ(journal.back().text, "1000");
}

}  // namespace
