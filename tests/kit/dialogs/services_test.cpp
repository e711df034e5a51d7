// The driver's base services: the preview through the host's chain, colour picking in the
// preview control, the command dispatch to registered controls, the extended error text and the
// scan window after a batch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DialogTestDriver.h"
#include "kit/base/DriverInstanceBlock.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/controls/SDKCustCtrlC.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/preview/SDKPreviewC.h"
#include "kit/tags/SDKRatC.h"
#include "platform/ui/controls.h"
#include "runtime/vn1.h"
#include "testhost/TestHost.h"
#include "testsupport/TempRoot.h"

namespace {

using dlgtest::DialogDriverC;
using dlgtest::LongTag;
using dlgtest::TestModule;
using km::testhost::ChainMessage;

// Joins a driver to a test host: the instance's self handle is that of a host context block, so
// the driver's tag requests arrive at the host, which logs them and answers from the handlers a
// test installs. Members are built in the order they are declared, which matters here: the block
// takes the host's function, so the host must come before it. The destructor clears the driver's
// pointer to the instance first, so that the driver's own destruction finds no block to use.
class PreviewTest : public km::test::TempRootTest {
 protected:
  PreviewTest() : m_block(m_host.HostFunction()) {
    m_instance.dwSelfHandle = m_block.Handle();
    m_driver.m_pContextBlock = &m_instance;
  }
  ~PreviewTest() override { m_driver.m_pContextBlock = nullptr; }

  // The host answers the tag gets of the instance from a table.
  void AnswerLongs(std::vector<std::pair<uint16_t, int32_t>> values) {
    // The table is captured by copy, because the parameter is gone by the time the host calls the
    // handler.
    m_host.Host().AnswerWith(ZON_TAG_GET_LONG, [values](const ChainMessage& m) {
      for (const auto& [tag, value] : values) {
        // The low 16 bits of param1 are the tag id and param2 is the address for the answer. A tag
        // that is not in the table also answers 0 but leaves the caller's variable untouched.
        if ((m.param1 & 0xFFFF) == tag) std::memcpy(reinterpret_cast<void*>(m.param2), &value, sizeof(value));
      }
      return 0;
    });
  }

  km::testhost::TestHost m_host;
  km::testhost::HostContextBlock m_block;
  DriverInstanceBlock m_instance{};
  DialogDriverC m_driver;
};

TEST_F(PreviewTest, TheChainIsSetUpForThePreviewWithTenMessages) {
  m_host.Host().AnswerWith(ZON_CHOICE_GET_RATIONAL, [](const ChainMessage& m) {
    *reinterpret_cast<SDKHostRational*>(m.param2) = {50, 1};
    return 0;
  });
  // Two different answers, 4250 for 0x100 and 7000 for 0x101, so that mixing up the two sizes
  // would show in the later messages.
  m_host.Host().AnswerWith(ZON_CHOICE_GET_LONG, [](const ChainMessage& m) {
    *reinterpret_cast<int32_t*>(m.param2) = (m.param1 & 0xFFFF) == 0x100 ? 4250 : 7000;
    return 0;
  });
  SDKHostRational resolution{};
  // The value is copied while the message is being handled, since the log keeps only its address
  // and what that points to need not exist afterwards.
  m_host.Host().AnswerWith(ZON_TAG_SET_RATIONAL, [&](const ChainMessage& m) {
    resolution = *reinterpret_cast<SDKHostRational*>(m.param2);
    return 0;
  });
  m_driver.SetupPreviewChain();

  const auto messages = m_host.Host().Messages();
  // Stops the test here if the number is wrong, because the loop and the checks below index the
  // messages directly.
  ASSERT_EQ(messages.size(), 10u);
  // The choice requests carry the tag in the low half of param1 and a selector in the high half,
  // while the sets carry the tag alone: 0xFFFF011A asks about 0x11A, and the next message sets
  // 0x11A.
  const struct {
    uint32_t code;
    uintptr_t param1;
  } expected[] = {{ZON_TAG_SET_LONG, 0x50D},          {ZON_TAG_SET_LONG, 0x103},
                  {ZON_CHOICE_GET_RATIONAL, 0xFFFF011A}, {ZON_TAG_SET_RATIONAL, 0x11A},
                  {ZON_TAG_SET_LONG, 0x11E},          {ZON_TAG_SET_LONG, 0x11F},
                  {ZON_CHOICE_GET_LONG, 0xFFFE0100},  {ZON_TAG_SET_LONG, 0x100},
                  {ZON_CHOICE_GET_LONG, 0xFFFE0101},  {ZON_TAG_SET_LONG, 0x101}};
  for (size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(messages[i].handle, m_block.Handle());
    // Only the low 16 bits of the code name the message, so the rest is masked off before
    // comparing.
    EXPECT_EQ(messages[i].code & 0xFFFF, expected[i].code);
    EXPECT_EQ(messages[i].param1, expected[i].param1);
  }
  EXPECT_EQ(messages[0].param2, 0u);
  EXPECT_EQ(messages[1].param2, 1u);
  EXPECT_EQ(resolution.lNumerator, 50);
  // Message 6 asked for 0x100 and was answered 4250, and message 7 sets that same value; 8 and 9
  // do so with 7000 for 0x101.
  EXPECT_EQ(messages[7].param2, 4250u);
  EXPECT_EQ(messages[9].param2, 7000u);
}

TEST_F(PreviewTest, WithoutWindowsThePreviewAcquiresNothingAndPaintsNothing) {
  LongTag brightness(m_driver, 0x502, "Brightness", 5);
  // No table is installed, so the host reports no windows. The preview then stops after its three
  // tag reads with result 0 and does not set a paint callback.
  EXPECT_EQ(m_driver.RunPreview(), 0);
  EXPECT_TRUE(m_driver.m_PreviewItems.empty());
  EXPECT_EQ(m_host.Host().Count(ZON_TAG_GET_LONG), 3u);
  EXPECT_EQ(m_host.Host().Count(ZON_DRV_SET_PAINT_CALLBACK), 0u);
  EXPECT_TRUE(brightness.saved.empty());
}

TEST_F(PreviewTest, AFailedAcquisitionDropsTheImagesAndStillSetsThePaintProcedure) {
  // ScanType 4 counts front and back windows; the instance's block names no host function, so no
  // transfer reaches the instance.
  AnswerLongs({{0x6AC, 1}, {0x6AB, 1}, {0x514, 4}});
  LongTag brightness(m_driver, 0x502, "Brightness", 5);
  // The result of the failed transfer is passed on to the caller, although the paint callback is
  // still set afterwards.
  EXPECT_EQ(m_driver.RunPreview(), km::runtime::kErrParam);
  EXPECT_TRUE(m_driver.m_PreviewItems.empty());
  EXPECT_TRUE(brightness.saved.empty());
  const auto messages = m_host.Host().Messages();
  ASSERT_FALSE(messages.empty());
  // The callback must be the very last message. Its param1, the procedure, is set, and param2 is
  // 0.
  EXPECT_EQ(messages.back().code & 0xFFFF, ZON_DRV_SET_PAINT_CALLBACK);
  EXPECT_NE(messages.back().param1, 0u);
  EXPECT_EQ(messages.back().param2, 0u);
}

TEST_F(PreviewTest, TheItemCountFollowsTheScanType) {
  // The host reports 2 for tag 0x6AC and 3 for 0x6AB. Type 0 takes the first count, type 6 the
  // second, and types 4 and 5 take both, which gives 2 + 3 = 5.
  const struct {
    int32_t type;
    size_t items;
  } cases[] = {{0, 2}, {4, 5}, {5, 5}, {6, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    AnswerLongs({{0x6AC, 2}, {0x6AB, 3}, {0x514, c.type}});
    std::vector<SDKPreviewItemC> items;
    // The result is not checked, as no transfer reaches the instance here; the list is sized from
    // the counts all the same.
    m_driver.AcquirePreviewImages(items);
    EXPECT_EQ(items.size(), c.items);
  }
}

SDKPreviewItemC MakeItem(int32_t window, void* image) {
  SDKPreviewItemC item;
  item.m_iWindow = window;
  item.m_pImage = image;
  return item;
}

TEST(PreviewImage, TheLastItemOfTheWindowGivesTheImage) {
  DialogDriverC driver;
  int first = 0, second = 0, last = 0;
  driver.m_PreviewItems.resize(3);
  driver.m_PreviewItems[0] = MakeItem(1, &first);
  driver.m_PreviewItems[1] = MakeItem(2, &second);
  driver.m_PreviewItems[2] = MakeItem(1, &last);
  // Items 0 and 2 both belong to window 1, and the later one is returned, so a newer image hides
  // an older one.
  EXPECT_EQ(driver.GetPreviewImage(1), &last);
  EXPECT_EQ(driver.GetPreviewImage(2), &second);
  EXPECT_EQ(driver.GetPreviewImage(3), nullptr);
}

// ---- colour picking and command dispatch ----

class PlainControl : public SDKCustCtrlC {
 public:
  // Counts refreshes, which is the only visible effect a pick has on a control that is not the
  // preview.
  void Update() override { ++refreshes; }
  int refreshes = 0;
};

TEST(ColourPicking, ThePreviewControlEntersAndLeavesItsPickMode) {
  DialogDriverC driver;
  PlainControl plain;
  plain.Attach(&driver);
  // A control is attached, but it is not a preview control, so the search must pass over it.
  EXPECT_EQ(driver.FindPreviewControl(), nullptr);
  EXPECT_EQ(StaticSelectColorBegin(&driver, 0), 0);
  EXPECT_EQ(plain.refreshes, 0);  // nothing without a preview control

  // With a preview control (here one without its image window, made only in a dialog opened for
  // preview, so there is nothing to pick with) the pick's begin and end each ask the preview to
  // look at its areas again and refresh every control.
  SDKPreviewC preview;
  preview.Attach(&driver);
  EXPECT_EQ(driver.FindPreviewControl(), &preview);
  EXPECT_EQ(StaticSelectColorBegin(&driver, 7), 0);
  EXPECT_EQ(plain.refreshes, 1);
  EXPECT_EQ(driver.SelectColorEnd(1), 0);
  EXPECT_EQ(plain.refreshes, 2);
}

// Counts pushes, to show which control a command was handed to.
class ButtonControl : public SDKCustCtrlC {
 public:
  void Update() override {}
  void OnPush() override { ++pushes; }
  int pushes = 0;
};

TEST(CommandDispatch, ACommandReachesTheControlOfThatIdInsideTheDialog) {
  const std::string templates =
      "dialog PANEL 0 0 160 60\n  caption \"Panel\"\n  font 8 \"MS Sans Serif\"\n"
      "  pushbutton \"Scan\" 300 20 20 50 14\n  pushbutton \"Stop\" 301 80 20 50 14\n"
      "  defpushbutton \"OK\" 1 20 40 50 14\n  pushbutton \"Cancel\" 2 90 40 50 14\nend\n";
  TestModule module("DISPATCH.DLL", {}, templates);
  DialogDriverC driver(module.Handle());
  ASSERT_EQ(driver.SDKRunModelessDialog(nullptr, "PANEL", nullptr, 0), 0);
  HWND dlg = driver.m_hwndDialog;
  ASSERT_TRUE(dlg);
  ButtonControl elsewhere, scan, stop;
  HWND other = CreateWindowEx(0, "BUTTON", "Other", WS_POPUP, 0, 0, 10, 10, nullptr,
                              reinterpret_cast<HMENU>(300), nullptr, nullptr);
  elsewhere.m_hChild = other;  // id 300, but not in the dialog
  scan.m_hChild = GetDlgItem(dlg, 300);
  stop.m_hChild = GetDlgItem(dlg, 301);
  // Attached before the scan button and with the same id, so a dispatch that went by the id alone
  // could pick this one.
  elsewhere.Attach(&driver);
  scan.Attach(&driver);
  stop.Attach(&driver);
  // Built as a button sends it: the control id in the low word, the notification in the high word
  // and the button's window in the second parameter.
  SendMessage(dlg, WM_COMMAND, MAKEWPARAM(300, BN_CLICKED), reinterpret_cast<LPARAM>(scan.m_hChild));
  EXPECT_EQ(scan.pushes, 1);
  EXPECT_EQ(elsewhere.pushes + stop.pushes, 0);
  EXPECT_TRUE(IsWindow(dlg));
  // Ids without a registered control keep their usual meaning, so Cancel still closes the dialog.
  SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(IsWindow(dlg));
  // This window has no parent, so it does not go away with the dialog and has to be destroyed
  // here.
  DestroyWindow(other);
}

// ---- extended error and scan window ----

TEST(ExtendedError, TheKitAnswersTheErrorStringsText) {
  DialogDriverC driver;
  EXPECT_EQ(driver.GetExtendedErrorLength(), 8192);
  // Starts with "x", so that the empty text checked below proves the call cleared the buffer.
  char text[SDK_TEXT_BUFFER_SIZE] = "x";
  EXPECT_EQ(driver.GetExtendedError(-4401, text), -4403);
  EXPECT_STREQ(text, "");

  char expected[SDK_TEXT_BUFFER_SIZE] = "";
  driver.GetString(static_cast<uint32_t>(-4401), expected);
  // Without this check, two empty texts would compare as equal and the loop would prove nothing.
  ASSERT_STRNE(expected, "");
  // The same code in two forms. As 32 bits -4401 is 0xFFFFEECF; the host result form holds its low
  // 16 bits, 0xEECF, in the high half and other data, here 0x12, in the low half.
  for (uint32_t value : {static_cast<uint32_t>(-4401), 0xEECF0000u | 0x12u}) {
    char answer[8192] = "";
    EXPECT_EQ(driver.GetExtendedErrorText(value, answer), 0);
    EXPECT_STREQ(answer, expected);
  }
}

// Plays a model that has its own text for an error. It answers 0, which makes its text win over
// the kit's string, and it records the code it was given.
class ExplainingDriverC : public DialogDriverC {
 public:
  int32_t GetExtendedError(int32_t lCode, char* pszText) override {
    codes.push_back(lCode);
    SDKCopyText(pszText, "the lamp is cold", 64);
    return 0;
  }
  using DialogDriverC::GetExtendedError;
  std::vector<int32_t> codes;
};

TEST(ExtendedError, TheModelsTextWinsAndGetsThePlainCode) {
  ExplainingDriverC driver;
  char answer[8192] = "";
  driver.GetExtendedErrorText(0xEECF0012u, answer);  // -4401 in the host result form
  EXPECT_STREQ(answer, "the lamp is cold");
  driver.GetExtendedErrorText(static_cast<uint32_t>(-4401), answer);
  // Both forms reach the model as plain -4401, so an override has only one form to deal with.
  EXPECT_EQ(driver.codes, (std::vector<int32_t>{-4401, -4401}));
}

TEST(ScanWindow, TheWindowAndTheSubWindowGoBackToZero) {
  DialogDriverC driver;
  LongTag window(driver, 0x69A, "Window", 3);
  LongTag sub(driver, 0x1743, "SubWindow", 2);
  driver.ReadIds();
  driver.m_pTagWindow = &window;
  // Only the window tag was handed to the driver by pointer; the sub-window tag is found through
  // the ids that ReadIds collected, so that call has to come first.
  driver.ResetScanWindow();
  EXPECT_EQ(window.value, 0);
  EXPECT_EQ(sub.value, 0);

  // A window tag of another id is left alone.
  DialogDriverC other;
  // The name is the same as above and only the id differs, which shows that the reset goes by the
  // id.
  LongTag foreign(other, 0x69B, "Window", 3);
  other.ReadIds();
  other.m_pTagWindow = &foreign;
  other.ResetScanWindow();
  EXPECT_EQ(foreign.value, 3);
}

}  // namespace
