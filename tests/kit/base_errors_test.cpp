// Error texts: the module's table, SDKFormatErrorText, SDKShowErrorBox, ZON_DRV_GET_STRING and
// the out-of-memory handler.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "platform/msgbox.h"
#include "runtime/localisation.h"
#include "runtime/vn1.h"
#include "support/HostParams.h"
#include "support/TestDriver.h"
#include "testhost/TestHost.h"
#include "testsupport/TempRoot.h"

namespace {

using kittest::HostResult;

using kittest::TestDriverC;

// Follows an error code to the words a user or host sees. Some cases call the table and formatting
// functions directly; the others open a driver through ZonMain and ask it as a host would, with
// either a plain code or a host result that also carries a tag number. Message boxes are checked
// through the platform's journal, which SetUp empties. Tag texts and translations are held by the
// runtime and outlive a driver, so TearDown ends the driver first and then resets them.
class ErrorsTest : public km::test::TempRootTest {
 protected:
  void SetUp() override { km::platform::ClearMessageBoxJournal(); }
  void TearDown() override {
    // Cases that never call Open leave the handle at 0 and have no driver to end.
    if (m_handle) ZonMain(m_handle, ZON_DRV_EDRIVER, 0, 0);
    km::runtime::SetErrorTagText(0x34, "");
    km::runtime::ForgetLocalisations();
  }
  TestDriverC& Open() {
    auto record = m_host.OpenRecord();
    // There is no instance yet, so the handle is 0. The record's address goes in as the last
    // parameter, and the driver's handle comes back in its element 2.
    EXPECT_EQ(ZonMain(0, ZON_DRV_NDRIVER, 0, reinterpret_cast<uintptr_t>(record.data())), 0);
    m_handle = record[2];
    return *TestDriverC::Last();
  }
  std::string GetString(uint32_t value) {
    // The request answers 0 whether or not a text was found, so the prefilled word is the only
    // sign that nothing was written.
    char text[128] = "untouched";
    EXPECT_EQ(ZonMain(m_handle, ZON_DRV_GET_STRING, value, reinterpret_cast<uintptr_t>(text)), 0);
    return text;
  }

  km::testhost::TestHost m_host;
  uint32_t m_handle = 0;
};

TEST_F(ErrorsTest, TheTableHoldsEveryCodeOnceInOrder) {
  size_t count = 0;
  const SDKErrorEntry* table = SDKErrorTable(&count);
  std::set<int32_t> codes;
  for (size_t i = 0; i < count; ++i) {
    EXPECT_TRUE(codes.insert(table[i].lCode).second) << table[i].lCode;
    // A null text is allowed and means the module has no words for the code; an empty text is not,
    // as it would blank the host's buffer.
    if (table[i].pszText) {
      EXPECT_NE(table[i].pszText[0], '\0') << table[i].lCode;
    }
    if (i > 0) {
      // The codes are negative, so growing magnitude means falling values: -4500 comes before
      // -4526.
      EXPECT_LT(table[i].lCode, table[i - 1].lCode) << "in order of magnitude";
    }
  }
  EXPECT_STREQ(SDKErrorTextOf(ZON_ERR_NOPAGE), "No page was found in the feeder.");
  EXPECT_STREQ(SDKErrorTextOf(ZON_ERR_LOCK),
               "The device could not be locked.  Check that another application isn't using the device.");
  EXPECT_STREQ(SDKErrorTextOf(ZON_ERR_TOOMANYPAGES), "Verify count mismatch.  Too many pages found in the feeder.");
  EXPECT_STREQ(SDKErrorTextOf(ZON_ERR_BADLIBRARY), "Illegal libray file.");
  EXPECT_STREQ(SDKErrorTextOf(-4700), "None");
  EXPECT_STREQ(SDKErrorTextOf(-4716), "Power on Reset or Bus Device Reset");
  // The module has no text for -4511; the runtime has one, which GetStringTextsOfTheTable reads
  // through the driver.
  EXPECT_EQ(SDKErrorTextOf(-4511), nullptr);
}

// The module carries texts for its table's codes alone: a code it has none for (named or not)
// takes the runtime's text when the runtime has one, and otherwise leaves the host's buffer as
// it was, so a host shows its own words rather than one the module made up.
TEST_F(ErrorsTest, ACodeWithoutAModuleTextTakesTheRuntimesOrLeavesTheBuffer) {
  Open();
  const int32_t withoutText[] = {ZON_ERR_DEVICEBUSY, ZON_ERR_RESOLUTION, ZON_ERR_PARAM,       ZON_ERR_NOTAG,
                                 ZON_ERR_ENDZONE,    ZON_ERR_ASPIPENDING, ZON_ERR_ASPIBADCMD, ZON_ERR_ASPIBADHA,
                                 ZON_ERR_ASPINODEVICE, ZON_ERR_SCSIERROR, ZON_ERR_RESERVED,  ZON_ERR_REMOTE,
                                 ZON_ERR_HANDSHAKE,  -4403, -4404, -4538, -4546, -4594, -4608, -4614,
                                 zonerr::kUnlockBelowZero, -4646, -4648, -4680, -4681, -4683, -4709, -4763};
  for (int32_t code : withoutText) EXPECT_EQ(SDKErrorTextOf(code), nullptr) << code;
  // A scanner gone mid-batch: neither the module nor the runtime has words for it.
  EXPECT_EQ(GetString(static_cast<uint32_t>(HostResult(ZON_ERR_ASPINODEVICE, 0))), "untouched");
  // A plain code, unlike the host result before it; neither form may touch the buffer when no text
  // exists.
  EXPECT_EQ(GetString(static_cast<uint32_t>(ZON_ERR_SCSIERROR)), "untouched");
  EXPECT_EQ(GetString(static_cast<uint32_t>(-4709)), "untouched");
  // The runtime's own text where it has one.
  char runtime[132] = "";
  // A negative answer would mean the runtime has no text; the case needs one to compare with, so
  // it stops here in that event.
  ASSERT_GE(km::runtime::ErrorText(0, 0, ZON_ERR_NOTAG, runtime, sizeof runtime), 0);
  EXPECT_EQ(GetString(static_cast<uint32_t>(ZON_ERR_NOTAG)), runtime);
}

TEST_F(ErrorsTest, FormatPlainCodeWithoutDriver) {
  char text[SDK_ERROR_TEXT_SIZE] = "untouched";
  // Positive numbers and zero are no errors: the answer is 0 and the buffer keeps its content.
  EXPECT_EQ(SDKFormatErrorText(nullptr, 5, text, 0), 0);
  EXPECT_EQ(SDKFormatErrorText(nullptr, 0, text, 0), 0);
  EXPECT_STREQ(text, "untouched");
  // The answer is the plain code, and the same number is added to the text in parentheses.
  EXPECT_EQ(SDKFormatErrorText(nullptr, ZON_ERR_NOMEM, text, 0), -4500);
  EXPECT_STREQ(text, "Not enough memory. (-4500)");
  // Without a driver a host result is read as its plain code.
  EXPECT_EQ(SDKFormatErrorText(nullptr, HostResult(ZON_ERR_NOMEM, 0x34), text, 0), -4500);
  EXPECT_STREQ(text, "Not enough memory. (-4500)");
}

TEST_F(ErrorsTest, FormatHostResultWithTheTagsText) {
  TestDriverC& driver = Open();
  // Belongs to the tag number and not to this driver; TearDown sets it back to empty.
  km::runtime::SetErrorTagText(0x34, "Imaging Filter");
  char text[SDK_ERROR_TEXT_SIZE] = "";
  // With a driver given, the host result is taken apart: the code picks the sentence and the tag
  // 0x34 the words in brackets.
  EXPECT_EQ(SDKFormatErrorText(&driver, HostResult(ZON_ERR_NOMEM, 0x34), text, 0), -4500);
  EXPECT_STREQ(text, "Not enough memory. [Imaging Filter] (-4500)");
  // The low 8 bits of 0x101 are 1, which leaves the bracketed tag text out; those of 0x100 are 0,
  // which keeps it.
  EXPECT_EQ(SDKFormatErrorText(&driver, HostResult(ZON_ERR_NOMEM, 0x34), text, 0x101), -4500);
  EXPECT_STREQ(text, "Not enough memory. (-4500)");
  // Only the low 8 bits of the flags count.
  EXPECT_EQ(SDKFormatErrorText(&driver, HostResult(ZON_ERR_NOMEM, 0x34), text, 0x100), -4500);
  EXPECT_STREQ(text, "Not enough memory. [Imaging Filter] (-4500)");
  // A tag without a text.
  EXPECT_EQ(SDKFormatErrorText(&driver, HostResult(ZON_ERR_CANCEL, 0x35), text, 0), -4526);
  EXPECT_STREQ(text, "User cancelled operation. (-4526)");
}

TEST_F(ErrorsTest, ShowErrorBox) {
  // Zero and positive codes open no box, with or without a driver.
  EXPECT_EQ(SDKShowErrorBox(nullptr, 0), 0);
  EXPECT_EQ(SDKShowErrorBox(nullptr, 1), 0);
  EXPECT_TRUE(km::platform::MessageBoxJournal().empty());

  TestDriverC& driver = Open();
  // A made-up handle that is only compared with the owner recorded in the journal.
  driver.m_hwndDialog = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(SDKShowErrorBox(&driver, ZON_ERR_PAPERJAM), -4426);
  EXPECT_EQ(SDKShowErrorBox(nullptr, ZON_ERR_NODEVICE), -4536);
  auto boxes = km::platform::MessageBoxJournal();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Scanner Error");
  EXPECT_EQ(boxes[0].text, "Paper jammed in scanner; clear paper and continue. (-4426)");
  EXPECT_EQ(boxes[0].owner, reinterpret_cast<HWND>(0x1234));
  // The mask singles out the icon, so the button bits of the type do not matter.
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONINFORMATION);
  EXPECT_EQ(boxes[1].owner, nullptr);
  EXPECT_EQ(boxes[1].text, "Can't locate device; check cable and power. (-4536)");
  // Any resource context entered for the box has been left again.
  EXPECT_EQ(driver.m_nContextDepth, 0);
}

TEST_F(ErrorsTest, TheCaptionIsLocalised) {
  // A section names the language by its number, and each line in it holds the original text, a tab
  // and the translation. The caption is looked up by its original text.
  km::runtime::LoadLocalisationText("KM310", "[1031]\nScanner Error\tScannerfehler\n");
  // Sets the language and answers the former one. It is put back before the checks, since a
  // failing ASSERT returns at once and TearDown does not reset the language.
  int32_t previous = km::runtime::CurrentLanguage(1031);
  SDKShowErrorBox(nullptr, ZON_ERR_NOPAGE);
  km::runtime::CurrentLanguage(previous);
  auto boxes = km::platform::MessageBoxJournal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Scannerfehler");
}

TEST_F(ErrorsTest, GetStringTextsOfTheTable) {
  Open();
  size_t count = 0;
  const SDKErrorEntry* table = SDKErrorTable(&count);
  for (size_t i = 0; i < count; ++i) {
    // Entries without a text of their own may be answered by the runtime, so there is nothing here
    // to compare them with.
    if (!table[i].pszText) continue;
    EXPECT_EQ(GetString(static_cast<uint32_t>(table[i].lCode)), table[i].pszText) << table[i].lCode;
    // Tag 0 in the host result must lead to the same words as the plain code.
    EXPECT_EQ(GetString(static_cast<uint32_t>(HostResult(table[i].lCode, 0))), table[i].pszText) << table[i].lCode;
  }
  // A code without a text of its own takes the runtime's; none at all leaves the buffer alone.
  EXPECT_EQ(GetString(0xFFFFEE61), "Can't read from file.");  // -4511
  EXPECT_EQ(GetString(0xFFFF0001), "untouched");
}

TEST_F(ErrorsTest, GetStringOfTheDriversOwnTagIsAnsweredHere) {
  Open();
  km::testhost::ChainElement next;
  auto record = next.Record();
  ZonMain(m_handle, ZON_DRV_SETNEXT, reinterpret_cast<uintptr_t>(record.data()), 0);
  // From here on the driver takes 0x34 as its own tag number, which decides below whether a text
  // request is passed along the chain.
  ZonMain(m_handle, ZON_DRV_SET_ERROR, 0x34, 0);
  EXPECT_EQ(GetString(static_cast<uint32_t>(HostResult(ZON_ERR_NOPAGE, 0x34))), "No page was found in the feeder.");
  // The own tag is settled without asking the chain, even though a next element is attached.
  EXPECT_TRUE(next.Messages().empty());

  // Another element's tag goes to the next element, which writes its own text.
  next.AnswerWith(ZON_DRV_GET_STRING, [](const km::testhost::ChainMessage& m) {
    strcpy(reinterpret_cast<char*>(m.param2), "from the next element");
    return 0;
  });
  EXPECT_EQ(GetString(static_cast<uint32_t>(HostResult(ZON_ERR_NOPAGE, 0x35))), "from the next element");
  ASSERT_EQ(next.Messages().size(), 1u);
  // The whole host result is passed on, tag included, so the next element can tell whether the
  // error is its own.
  EXPECT_EQ(next.Messages()[0].param1, static_cast<uint32_t>(HostResult(ZON_ERR_NOPAGE, 0x35)));

  // When it does not answer, the driver gives its own text of the number.
  next.Answer(ZON_DRV_GET_STRING, -1);
  EXPECT_EQ(GetString(static_cast<uint32_t>(HostResult(ZON_ERR_NOPAGE, 0x35))), "No page was found in the feeder.");
}

TEST_F(ErrorsTest, OutOfMemoryHandlerTellsTheUserAndAnswersZero) {
  EXPECT_EQ(SDKOutOfMemoryHandler(1234), 0);
  auto boxes = km::platform::MessageBoxJournal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "VNKIT: Out of Memory (allocation size 1234)");
  EXPECT_EQ(boxes[0].caption, "Memory Error");
  // The handler is given only a size and no driver, so the box has no owner window.
  EXPECT_EQ(boxes[0].owner, nullptr);
}

TEST_F(ErrorsTest, ALocalisedOutOfMemoryTextIsNotAFormat) {
  // The translation carries a stray %s and %n. Passed to a printf-style call as the format, they
  // would read and write through arguments that were never given.
  km::runtime::LoadLocalisationText(
      "KM310", "VNKIT: Out of Memory (allocation size %d)\t%s%n kein Speicher (%d Bytes)\n");
  SDKOutOfMemoryHandler(77);
  auto boxes = km::platform::MessageBoxJournal();
  ASSERT_EQ(boxes.size(), 1u);
  // Only %d is replaced by the size; the other two come out as plain characters.
  EXPECT_EQ(boxes[0].text, "%s%n kein Speicher (77 Bytes)");
}

}  // namespace
