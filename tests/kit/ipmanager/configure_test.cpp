// Configuration runs through ZonMain: the configuration tag's kinds, the bar-code component's own
// dialog and the selection dialog (offered rows, labels, add, remove with the button and the
// Delete key, moves, a step's settings, OK and Cancel), and what each leaves in the tags. The
// dialogs are answered by scripts and saved as PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "IPTestDriver.h"
#include "kit/base/ZonCodes.h"
#include "kit/ipmanager/CIPManager.h"
#include "kit/ipmanager/CIPSelectionDialog.h"
#include "platform/msgbox.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/lists.h"
#include "platform/ui/modal.h"
#include "testsupport/MakerModules.h"
#include "testsupport/Snapshot.h"
#include "testsupport/TempRoot.h"

namespace {

namespace ip = km::ipcomp;
using iptest::IPInstance;
using iptest::IPTestDriverC;
using km::platform::ui::ModalScript;

// Packs the code into the high 16 bits and the tag into the low 16: code 5 with tag 0x10 gives
// 0x00050010. The cast to unsigned comes before the shift, so a negative code shifts without
// trouble.
int32_t HostError(int32_t code, uint16_t tag) { return static_cast<int32_t>(static_cast<uint32_t>(code) << 16 | tag); }

// Returns the labels in list order, which is what the tests compare. A label has to fit the
// 128-byte buffer with its terminator.
std::vector<std::string> Entries(HWND dialog, int id) {
  std::vector<std::string> out;
  HWND list = GetDlgItem(dialog, id);
  const LRESULT n = SendMessage(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char text[128] = "";
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

// Returns the indexes of the selected entries. The list must allow multiple selection, because
// LB_GETSELCOUNT sizes the result.
std::vector<int> Chosen(HWND dialog, int id) {
  HWND list = GetDlgItem(dialog, id);
  std::vector<int> out(static_cast<size_t>(SendMessage(list, LB_GETSELCOUNT, 0, 0)));
  if (!out.empty()) SendMessage(list, LB_GETSELITEMS, out.size(), reinterpret_cast<LPARAM>(out.data()));
  return out;
}

// Selects exactly the entries with these texts in a list.
void Choose(HWND dialog, int id, const std::vector<std::string>& texts) {
  HWND list = GetDlgItem(dialog, id);
  // Index -1 addresses every entry, so this clears the old selection first.
  SendMessage(list, LB_SETSEL, FALSE, -1);
  for (const std::string& t : texts) {
    // Starting at -1 searches from the top. The match is on the whole text, so "Deskew 1" cannot
    // find "Deskew 10".
    const LRESULT at = SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(t.c_str()));
    EXPECT_NE(at, LB_ERR) << t;
    SendMessage(list, LB_SETSEL, TRUE, at);
  }
  // LB_SETSEL sends no notification by itself. Without this message the dialog would not learn of
  // the new selection, and the checks on its enabled buttons would see the old state.
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// Sends the click straight to the dialog procedure and returns when it has been handled. It does
// not look at whether the button is enabled, so tests check that separately.
void Press(HWND dialog, int id) {
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The up-down's step: negative moves the selected steps up.
void Step(HWND dialog, int delta) {
  NMUPDOWN nm{};
  nm.hdr.hwndFrom = GetDlgItem(dialog, IDC_IP_MOVE);
  nm.hdr.idFrom = IDC_IP_MOVE;
  nm.hdr.code = UDN_DELTAPOS;
  nm.iDelta = delta;
  SendMessage(dialog, WM_NOTIFY, IDC_IP_MOVE, reinterpret_cast<LPARAM>(&nm));
}

// The order matters, as whole lists are compared. The first ten rows are offered for bitonal
// images, the next two are the detection steps, and the last three are the fixed rows that
// SDK_IP_CONFIGURE_ALL_NOFIXED leaves out.
const std::vector<std::string> kAllRows = {
    "Border Removal", "Dilation",     "Erosion",           "Halftone Removal",    "Hole Removal",
    "Invert Image",   "Line Removal", "Noise Removal",     "Skeleton",            "Smoothing",
    "Barcode Detection", "Patchcode Detection", "Deskew", "Black Overscan Removal", "Crop"};

class IPConfigureTest : public km::test::TempRootTest {
 protected:
  // The components are installed before a test makes its IPInstance, so a test that wants one
  // missing changes the registration afterwards. Clearing the journal lets a test count its own
  // message boxes, and the stall handler turns a dialog that no script answers into a failure.
  void SetUp() override {
    km::test::InstallComponentServer(m_root);
    km::platform::ClearMessageBoxJournal();
    km::platform::ui::ResetInput();
    km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "a dialog was left waiting"; });
  }
  // The handler is set for the whole platform layer and not for one fixture, so it is taken away
  // after each test.
  void TearDown() override { km::platform::ui::SetModalStallHandler(nullptr); }
  // A fixture member, so it outlives the IPInstance that each test opens on it.
  km::testhost::TestHost m_host;
};

TEST_F(IPConfigureTest, WithoutTheTemplateEveryKindButTheBarcodeDialogIsRefused) {
  IPInstance scanner(m_host, false);
  for (int32_t kind : {0, 1, 3, 4}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(scanner.Configure(kind), HostError(ZON_ERR_PARAM, 0));
  }
  // The bar-code component's dialog needs no template: it shows the types of the type tag;
  // Code 128 unticked.
  ModalScript script;
  // The script has to be in place before Configure, which does not return until the dialog is
  // closed.
  script
      .Then([](HWND dialog) {
        // Both boxes are ticked because SetDefault of the type list gives 1 and 4, Code 39 and
        // Code 128.
        EXPECT_EQ(IsDlgButtonChecked(dialog, 101), static_cast<UINT>(BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(dialog, 102), static_cast<UINT>(BST_CHECKED));
      })
      .Click(102)
      .Command(IDOK);
  EXPECT_EQ(scanner.Configure(SDK_IP_CONFIGURE_BARCODE), 0);
  IPTestDriverC& d = scanner.Driver();
  EXPECT_EQ(d.barcodeOn.GetLong(0), 1);
  // CodeTypes adds up one value per type: 32 for type 1 and 1 for type 4. With Code 128 unticked
  // 32 is left; with both ticked it would be 33.
  EXPECT_STREQ(d.barcodeText.GetAscii(), "CodeTypes=32");
  EXPECT_EQ(d.types.values, (std::vector<int32_t>{1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(d.configure.GetLong(0), 0);  // the tag goes back
}

TEST_F(IPConfigureTest, TheBarcodeDialogAnswersOneAndNoTypesTurnDetectionOff) {
  IPInstance scanner(m_host, false, [](IPTestDriverC& d) {
    // Set in onStart because StartDriver gives every tag its default first, which would wipe
    // values set at creation.
    d.onStart = [](IPTestDriverC& started) {
      started.barcodeOn.SetLong(0, 1);
      started.barcodeText.SetAscii("CodeTypes=1");
    };
  });
  CIPManager& manager = *scanner.Driver().m_pIPManager;
  // The run below is started on the manager itself, so its settings are given to it directly.
  // CodeTypes=1 is type 4 alone, hence box 102 ticked and box 101 not.
  manager.SetBarcodeSettings("CodeTypes=1");
  ModalScript script;
  script.Then([](HWND dialog) {
          EXPECT_NE(IsDlgButtonChecked(dialog, 101), static_cast<UINT>(BST_CHECKED));
          EXPECT_EQ(IsDlgButtonChecked(dialog, 102), static_cast<UINT>(BST_CHECKED));
        })
      .Click(102)
      .Command(IDOK);
  // Called on the manager, the run answers 1 for a dialog closed with OK; the same kind sent
  // through ZonMain answers 0. The one ticked type was cleared, so no settings text and no types
  // remain.
  EXPECT_EQ(manager.Configure(SDK_IP_CONFIGURE_BARCODE, nullptr), 1);
  EXPECT_EQ(manager.GetBarcodeSettingsText(), nullptr);
  EXPECT_EQ(manager.GetBarcodeTypeCount(), 0);
}

// Follows one list through adding, removing and moving, then checks how OK spreads the steps over
// the tags, and opens the dialog again to see the list rebuilt from those tags.
TEST_F(IPConfigureTest, TheSelectionDialogBuildsTheListItLeavesInTheTags) {
  IPInstance scanner(m_host, true);
  IPTestDriverC& d = scanner.Driver();
  ModalScript script;
  script
      .Then([](HWND dialog) {
        // A bitonal image with detection wanted: every row, and the bar-code step with the
        // component's own settings.
        EXPECT_EQ(Entries(dialog, IDC_IP_AVAILABLE), kAllRows);
        EXPECT_EQ(Entries(dialog, IDC_IP_SELECTED), (std::vector<std::string>{"Barcode Detection 1"}));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_IP_ADD)));
        Choose(dialog, IDC_IP_AVAILABLE, {"Deskew", "Smoothing"});
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_IP_ADD)));
        Press(dialog, IDC_IP_ADD);
        // A component can be added more than once. The number in the label counts the steps of
        // that component, so this one becomes "Deskew 2".
        Choose(dialog, IDC_IP_AVAILABLE, {"Deskew"});
        Press(dialog, IDC_IP_ADD);
        EXPECT_EQ(Entries(dialog, IDC_IP_SELECTED),
                  (std::vector<std::string>{"Barcode Detection 1", "Smoothing 1", "Deskew 1", "Deskew 2"}));
        // Remove the first Deskew; adding it again counts on.
        Choose(dialog, IDC_IP_SELECTED, {"Deskew 1"});
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_IP_SETTINGS)));  // Deskew has settings
        Press(dialog, IDC_IP_REMOVE);
        // "Deskew" is still selected in the available list, so Add works without choosing it
        // again. The new step is number 3: the removed number 1 is not reused.
        Press(dialog, IDC_IP_ADD);
        EXPECT_EQ(Entries(dialog, IDC_IP_SELECTED),
                  (std::vector<std::string>{"Barcode Detection 1", "Smoothing 1", "Deskew 2", "Deskew 3"}));
        // Two separated steps moved up: together, from one place above the first.
        Choose(dialog, IDC_IP_SELECTED, {"Smoothing 1", "Deskew 3"});
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_IP_SETTINGS)));  // two selected
        // The selected steps stand at 1 and 3. The block is put together at 0, one above the first
        // of them, and the steps not selected follow in their old order.
        Step(dialog, -1);
        EXPECT_EQ(Entries(dialog, IDC_IP_SELECTED),
                  (std::vector<std::string>{"Smoothing 1", "Deskew 3", "Barcode Detection 1", "Deskew 2"}));
        EXPECT_EQ(Chosen(dialog, IDC_IP_SELECTED), (std::vector<int>{0, 1}));
        Step(dialog, -1);  // at the edge the first stays
        EXPECT_EQ(Entries(dialog, IDC_IP_SELECTED),
                  (std::vector<std::string>{"Smoothing 1", "Deskew 3", "Barcode Detection 1", "Deskew 2"}));
        // Moving down also counts from the first selected step: the block at 0 and 1 goes to 1 and
        // 2, and "Barcode Detection 1" takes the free place above it.
        Step(dialog, 1);
        EXPECT_EQ(Entries(dialog, IDC_IP_SELECTED),
                  (std::vector<std::string>{"Barcode Detection 1", "Smoothing 1", "Deskew 3", "Deskew 2"}));
        km::test::SaveSnapshot(dialog, "ipmanager_selection");
      })
      .Command(IDOK);
  ASSERT_EQ(scanner.Configure(SDK_IP_CONFIGURE_ALL), 0);
  // The bar-code step's settings, the later Deskew into the fixed values, the rest as the list.
  EXPECT_EQ(d.barcodeOn.GetLong(0), 1);
  // Both types are still chosen, so the text is 32 + 1 = 33 and the type list is again 1 and 4.
  EXPECT_STREQ(d.barcodeText.GetAscii(), "CodeTypes=33");
  EXPECT_EQ(d.types.values, (std::vector<int32_t>{1, 4, 0, 0, 0, 0}));
  // The list ends with "Deskew 3" and then "Deskew 2". The last one becomes these fixed values,
  // and the one before it stays in the component list.
  EXPECT_EQ(d.deskew.GetLong(0), 1);
  EXPECT_EQ(d.deskewFill.GetLong(0), 0);
  EXPECT_EQ(d.deskewDirection.GetLong(0), 0);
  EXPECT_EQ(d.border.GetLong(0), 0);
  EXPECT_EQ(d.componentOn.GetLong(0), 1);
  const std::string list = d.componentList.GetAscii();
  // Steps are written as class id, colon and settings, joined by "|". Smoothing has to come first,
  // because the text keeps the order of the dialog.
  EXPECT_EQ(list.find("{7108E842-AA5F-485D-BC80-4CEE9B06D9CC}:Level=1|{A41AFC58-D28F-4ABF-BBA4-4BB76426E051}:"), 0u)
      << list;
  EXPECT_EQ(list.find('|', list.find('|') + 1), std::string::npos) << list;  // two steps

  // Opened again: the saved steps and the fixed and detection steps, each with its label.
  ModalScript again;
  again
      .Then([](HWND dialog) {
        // Labels are numbered afresh when the dialog opens, so the Deskew in the list is number 1
        // again. The bar-code step now stands last, although it was first when OK was pressed: its
        // settings live in their own tags, which hold no position.
        EXPECT_EQ(Entries(dialog, IDC_IP_SELECTED),
                  (std::vector<std::string>{"Smoothing 1", "Deskew 1", "Barcode Detection 1"}));
        // The Delete key removes the selected steps.
        Choose(dialog, IDC_IP_SELECTED, {"Smoothing 1", "Barcode Detection 1"});
        // The injected key goes to the window with the focus, so the list needs it first. The
        // result is checked in the next script step, after the key has been handled.
        SetFocus(GetDlgItem(dialog, IDC_IP_SELECTED));
        km::platform::ui::InjectKeyPress(VK_DELETE);
      })
      .Then([](HWND dialog) {
        EXPECT_EQ(Entries(dialog, IDC_IP_SELECTED), (std::vector<std::string>{"Deskew 1"}));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_IP_REMOVE)));
      })
      .Command(IDOK);
  ASSERT_EQ(scanner.Configure(SDK_IP_CONFIGURE_ALL), 0);
  EXPECT_EQ(d.barcodeOn.GetLong(0), 0);  // no bar-code step: off, its text kept
  EXPECT_STREQ(d.barcodeText.GetAscii(), "CodeTypes=33");
  // The Deskew that remains is the last of its kind and goes into the fixed values, which leaves
  // no step for the component list, so its switch goes off.
  EXPECT_EQ(d.componentOn.GetLong(0), 0);
}

// Both steps are removed before Cancel, so a dialog that wrote its list back anyway would change
// the bar-code and component tags checked below.
TEST_F(IPConfigureTest, CancelLeavesTheSettingsButRebuildsTheFixedValuesFromTheList) {
  IPInstance scanner(m_host, true, [](IPTestDriverC& d) {
    d.onStart = [](IPTestDriverC& started) {
      started.barcodeOn.SetLong(0, 1);
      started.barcodeText.SetAscii("CodeTypes=1");
      started.types.values = {4, 0, 0, 0, 0, 0};
      started.border.SetLong(0, 1);
      started.componentOn.SetLong(0, 1);
      started.componentList.SetAscii("{22FACBB9-A2C3-47DB-BC12-9882B0D0A09B}:");
    };
  });
  IPTestDriverC& d = scanner.Driver();
  ModalScript script;
  script
      .Then([](HWND dialog) {
        EXPECT_EQ(Entries(dialog, IDC_IP_SELECTED),
                  (std::vector<std::string>{"Invert Image 1", "Barcode Detection 1"}));
        Choose(dialog, IDC_IP_SELECTED, {"Invert Image 1", "Barcode Detection 1"});
        Press(dialog, IDC_IP_REMOVE);
      })
      .Command(IDCANCEL);
  // Cancel is no error: the host gets 0, as it does after OK.
  ASSERT_EQ(scanner.Configure(SDK_IP_CONFIGURE_ALL), 0);
  EXPECT_EQ(d.barcodeOn.GetLong(0), 1);
  EXPECT_STREQ(d.barcodeText.GetAscii(), "CodeTypes=1");
  EXPECT_EQ(d.componentOn.GetLong(0), 1);
  EXPECT_STREQ(d.componentList.GetAscii(), "{22FACBB9-A2C3-47DB-BC12-9882B0D0A09B}:");
  // Processing components are not allowed here, so the border step was never in the list.
  EXPECT_EQ(d.border.GetLong(0), 0);
}

// A bitonal image gets its rows even with both keys at 0. For a grey image the ten bitonal rows
// fall away and the rest depends on the keys: key13100 at 3 brings the fixed rows, and both keys
// at 0 leave the list empty.
TEST_F(IPConfigureTest, TheRowsOfferedFollowTheImageAndTheKind) {
  struct Case {
    const char* name;
    int32_t bits, key13100, key13200, kind;
    std::vector<std::string> rows;
  } cases[] = {
      {"grey, processing allowed, no detection", 8, 3, 0, SDK_IP_CONFIGURE_ALL,
       {"Deskew", "Black Overscan Removal", "Crop"}},
      {"grey, nothing allowed", 8, 0, 0, SDK_IP_CONFIGURE_ALL, {}},
      {"bitonal, the fixed rows left out", 1, 0, 0, SDK_IP_CONFIGURE_ALL_NOFIXED,
       {"Border Removal", "Dilation", "Erosion", "Halftone Removal", "Hole Removal", "Invert Image", "Line Removal",
        "Noise Removal", "Skeleton", "Smoothing", "Barcode Detection", "Patchcode Detection"}},
      {"bitonal, the list only", 1, 0, 0, SDK_IP_CONFIGURE_LIST,
       {"Border Removal", "Dilation", "Erosion", "Halftone Removal", "Hole Removal", "Invert Image", "Line Removal",
        "Noise Removal", "Skeleton", "Smoothing", "Deskew", "Black Overscan Removal", "Crop"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case opens a driver of its own, because the keys are read once, when the driver starts.
    IPInstance scanner(m_host, true, [&c](IPTestDriverC& d) {
      d.key13100 = c.key13100;
      d.key13200 = c.key13200;
      d.onStart = [&c](IPTestDriverC& started) { started.bits.SetLong(0, c.bits); };
    });
    ModalScript script;
    // Closed with Cancel, as the test is about the rows offered and not about what a run writes.
    script.Then([&c](HWND dialog) { EXPECT_EQ(Entries(dialog, IDC_IP_AVAILABLE), c.rows); }).Command(IDCANCEL);
    EXPECT_EQ(scanner.Configure(c.kind), 0);
  }
}

TEST_F(IPConfigureTest, AComponentNotInstalledIsNotOffered) {
  // Registered anew after SetUp installed every component and before the scanner is opened.
  ASSERT_EQ(km::platform::RegisterInprocServer(ip::CLSID_Smoothing, ""), 0u);
  ASSERT_EQ(km::platform::RegisterInprocServer(ip::CLSID_PatchcodeDetection, ""), 0u);
  IPInstance scanner(m_host, true);
  ModalScript script;
  script
      .Then([](HWND dialog) {
        const std::vector<std::string> rows = Entries(dialog, IDC_IP_AVAILABLE);
        // The total shows that no other row was lost: 15 rows less the two components leave 13.
        EXPECT_EQ(rows.size(), kAllRows.size() - 2);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), "Smoothing"), 0);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), "Patchcode Detection"), 0);
      })
      .Command(IDOK);
  EXPECT_EQ(scanner.Configure(SDK_IP_CONFIGURE_ALL), 0);
}

TEST_F(IPConfigureTest, AStepOfNoRowEndsTheDialogWithAnErrorAndChangesNothing) {
  // The saved list holds a step whose class is not installed now: no row knows its name.
  const char* saved = "{44B437EC-5E76-4D8D-8525-19694047BCBD}:Size=2";
  IPInstance scanner(m_host, true, [saved](IPTestDriverC& d) {
    d.onStart = [saved](IPTestDriverC& started) {
      started.componentOn.SetLong(0, 1);
      started.componentList.SetAscii(saved);
    };
  });
  // The class goes away after the driver has started with the saved list, so the run meets a step
  // it can no longer match to a row.
  ASSERT_EQ(km::platform::RegisterInprocServer(ip::CLSID_Erosion, ""), 0u);
  // No script is set: the dialog has to end by itself, and the stall handler would report one left
  // open. The host still gets 0, and the user learns of the error from the message box.
  EXPECT_EQ(scanner.Configure(SDK_IP_CONFIGURE_ALL), 0);
  const std::vector<km::platform::MessageBoxRecord> boxes = km::platform::MessageBoxJournal();
  // Asserted, because the next line reads the first record.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Scanner Error");
  EXPECT_EQ(scanner.Driver().componentOn.GetLong(0), 1);
  EXPECT_STREQ(scanner.Driver().componentList.GetAscii(), saved);
}

TEST_F(IPConfigureTest, AComponentTheRunCannotDoWithoutFailsItAndLeavesTheTags) {
  // Without the processing list, the fixed steps have nowhere to go.
  ASSERT_EQ(km::platform::RegisterInprocServer(ip::CLSID_ProcessList, ""), 0u);
  // key13100 at 1 allows processing steps, and the Deskew value is a fixed step that needs the
  // processing list.
  IPInstance scanner(m_host, true, [](IPTestDriverC& d) {
    d.key13100 = 1;
    d.onStart = [](IPTestDriverC& started) { started.deskew.SetLong(0, 1); };
  });
  // Unlike a step without a row, this error reaches the host as the answer. No script is needed,
  // because the run fails before a dialog waits for input.
  EXPECT_EQ(scanner.Configure(SDK_IP_CONFIGURE_ALL), HostError(ZON_ERR_NOLIBRARY, 0));
  EXPECT_EQ(scanner.Driver().deskew.GetLong(0), 1);
}

TEST_F(IPConfigureTest, AStepsSettingsOpenFromTheSelectedList) {
  IPInstance scanner(m_host, true);
  ModalScript script;
  script
      .Then([](HWND dialog) {
        Choose(dialog, IDC_IP_AVAILABLE, {"Crop"});
        Press(dialog, IDC_IP_ADD);
        Choose(dialog, IDC_IP_SELECTED, {"Crop 1"});
        // This call returns after the settings dialog has closed, so the following script steps
        // run inside it. The first IDOK below closes the settings and the second closes the
        // selection dialog.
        Press(dialog, IDC_IP_SETTINGS);  // the step's own dialog, answered below
      })
      .Then([](HWND settings) {
        char caption[64] = "";
        GetWindowText(settings, caption, sizeof caption);
        EXPECT_STREQ(caption, "Crop Settings");
        SetDlgItemText(settings, 101, "Margin=40");
      })
      .Command(IDOK)
      .Command(IDOK);
  ASSERT_EQ(scanner.Configure(SDK_IP_CONFIGURE_ALL), 0);
  // Crop is the sole step in this text. The bar-code step that the dialog starts with is kept in
  // the bar-code tags and does not appear here.
  EXPECT_STREQ(scanner.Driver().componentList.GetAscii(), "{E0534517-728E-4D88-9739-A922AAD33C69}:Margin=40");
}

}  // namespace

// Version 1 needs CLSID_BarcodeDetection and version 2 needs CLSID_BarcodeDetectionV2. Each
// version is tried with its own class missing, which removes the row, and with the other one
// missing, which must not matter.
TEST_F(IPConfigureTest, TheBarcodeRowOffersTheClassOfTheManagersVersion) {
  struct Case {
    int32_t version;
    const CLSID* missing;
    bool offered;
  } cases[] = {
      {1, &ip::CLSID_BarcodeDetection, false},
      {1, &ip::CLSID_BarcodeDetectionV2, true},
      {2, &ip::CLSID_BarcodeDetectionV2, false},
      {2, &ip::CLSID_BarcodeDetection, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << ", offered " << c.offered);
    // Installs everything again in each round; otherwise the class taken out in the round before
    // would still be missing.
    km::test::InstallComponentServer(m_root);
    ASSERT_EQ(km::platform::RegisterInprocServer(*c.missing, ""), 0u);
    IPInstance scanner(m_host, true, [&c](IPTestDriverC& d) {
      // Both keys are set at creation and not in onStart, since StartDriver passes them on before
      // image processing starts.
      d.key13200 = 1;
      d.key13150 = c.version;
    });
    ModalScript script;
    script
        .Then([&c](HWND dialog) {
          const std::vector<std::string> rows = Entries(dialog, IDC_IP_AVAILABLE);
          EXPECT_EQ(std::count(rows.begin(), rows.end(), "Barcode Detection"), c.offered ? 1 : 0);
        })
        .Command(IDCANCEL);
    EXPECT_EQ(scanner.Configure(SDK_IP_CONFIGURE_ALL), 0);
  }
}
