// The localisation of pages: texts through the runtime's translations, font descriptions, and
// a window rescaled to the font its translation names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SheetTestDriver.h"
#include "kit/base/SDKTexts.h"
#include "kit/dialogs/SDKPropertySheet.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/lists.h"
#include "platform/ui/text.h"
#include "runtime/localisation.h"

namespace {

using namespace sheettest;

// Checks that a page's texts and font go through the translations loaded for a module and that the
// page is rescaled when its font changes. Each test loads entries with Translate, localises inside
// the driver's resource context and compares measurements taken before and after. One table serves
// both purposes: an entry maps a text to a text, or a font description such as "MS Sans Serif/8"
// to another.
constexpr char kLocaliseResources[] = R"(
dialog PAGE_FONT 0 0 160 80
  style 0x40000040
  font 8 "MS Sans Serif"
  ltext "Brightness" 100 8 8 60 10
  edittext 101 70 6 40 12
  control 102 COMBOBOX "" 8 30 80 60 style 0x50010003
end
)";

// The page as a child of a plain window, as the sheet has it.
class SheetLocaliseTest : public SheetTest {
 protected:
  SheetLocaliseTest() : m_module("LOCALISE.DLL", {}, kLocaliseResources) {}
  // The dialog procedure returns FALSE for every message, so the page shows only what its template
  // and the localisation do. If the page cannot be created, the fatal assertion keeps the test
  // body from running.
  void SetUp() override {
    SheetTest::SetUp();
    m_parent = CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
    m_page = CreateDialogParam(m_module.Handle(), "PAGE_FONT", m_parent, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_TRUE(m_page);
  }
  void TearDown() override {
    // Destroying the parent destroys the page as well.
    DestroyWindow(m_parent);
    // Loaded translations are kept outside the fixture and would otherwise reach the next test.
    km::runtime::ForgetLocalisations();
    SheetTest::TearDown();
  }
  // Translations for the driver's module, used inside its resource context.
  void Translate(const std::string& entries) { km::runtime::LoadLocalisationText(m_driver.m_szModuleName, entries); }
  void LocalisePage() {
    // SDKLocalisePage is given only the window; the guard makes this driver's module the current
    // one for the length of the call.
    SDKContextGuardC context(&m_driver);
    SDKLocalisePage(m_page);
  }
  struct Layout {
    RECT client;
    std::vector<RECT> children;
    std::vector<std::string> texts;
  };
  // Walks the direct children in sibling order, which is the template's order: index 0 is the
  // label, 1 the edit control and 2 the combo box.
  Layout Measure() {
    Layout l;
    GetClientRect(m_page, &l.client);
    for (HWND c = GetWindow(m_page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      l.children.push_back(RectIn(c, m_page));
      l.texts.push_back(TextOf(c));
    }
    return l;
  }

  SheetModule m_module;
  SheetDriverC m_driver;
  HWND m_parent = nullptr;
  HWND m_page = nullptr;
};

TEST_F(SheetLocaliseTest, FontDescriptionsAreFaceAndPoints) {
  // 11 * 72 / 96 is 8.25, which gives 8 points; 16 pixels give exactly 12.
  EXPECT_EQ(SDKPointsFromHeight(-11), 8);  // at 96 pixels per inch
  EXPECT_EQ(SDKPointsFromHeight(-16), 12);
  EXPECT_EQ(SDKPointsFromHeight(13), 13);  // cell heights are kept
  EXPECT_EQ(SDKPointsFromHeight(0), 0);
  // 8 * 96 / 72 is 10.67 and is cut to 10, so a height of -11 does not survive the way to points
  // and back. A negative argument is already a height and is returned as it is.
  EXPECT_EQ(SDKHeightFromPoints(8), -10);
  EXPECT_EQ(SDKHeightFromPoints(-12), -12);
  HFONT font = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  EXPECT_EQ(SDKFontDescriptionOf(font), "MS Sans Serif/8");
  DeleteObject(font);
  EXPECT_EQ(SDKFontDescriptionOf(reinterpret_cast<HFONT>(SendMessage(m_page, WM_GETFONT, 0, 0))), "MS Sans Serif/8");
  HFONT made = SDKCreateFontFromDescription("Arial/16");
  ASSERT_TRUE(made);
  LOGFONT lf{};
  GetObject(made, sizeof(lf), &lf);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  // 16 * 96 / 72 is 21.33, cut to 21.
  EXPECT_EQ(lf.lfHeight, -21);
  EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
  DeleteObject(made);
  // Without the slash there is no point size to read, and no font is made.
  EXPECT_EQ(SDKCreateFontFromDescription("Arial 16"), nullptr);
}

TEST_F(SheetLocaliseTest, APageWithoutTranslationsIsLeftAlone) {
  const Layout before = Measure();
  // The font has an entry, but its target is the same, so nothing may be rescaled.
  Translate("MS Sans Serif/8\tMS Sans Serif/8\n");  // a font mapped to itself
  LocalisePage();
  const Layout after = Measure();
  EXPECT_EQ(after.texts, before.texts);
  EXPECT_EQ(after.client.right, before.client.right);
  for (size_t i = 0; i < before.children.size(); ++i) {
    EXPECT_EQ(after.children[i].left, before.children[i].left) << i;
    EXPECT_EQ(after.children[i].right, before.children[i].right) << i;
  }
}

TEST_F(SheetLocaliseTest, AFontTwiceAsLargeDoublesThePageAndItsControls) {
  Translate("MS Sans Serif/8\tMS Sans Serif/16\nBrightness\tHelligkeit\n");
  HWND combo = GetDlgItem(m_page, 102);
  RECT dropped{};
  // Taken before localising, since the dropped rectangle changes with it.
  SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  const Layout before = Measure();
  LocalisePage();
  const Layout after = Measure();
  EXPECT_EQ(after.texts[0], "Helligkeit");
  EXPECT_EQ(after.client.right, 2 * before.client.right);
  EXPECT_EQ(after.client.bottom, 2 * before.client.bottom);  // 26-pixel cells for 13-pixel ones
  // Bottom edges are left out of this loop because the combo box's height follows its own rule,
  // checked below.
  for (size_t i = 0; i < before.children.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(after.children[i].left, 2 * before.children[i].left);
    EXPECT_EQ(after.children[i].right, 2 * before.children[i].right);
    EXPECT_EQ(after.children[i].top, 2 * before.children[i].top);
  }
  // The combo box is scaled with the height of its dropped list added to its field's.
  RECT droppedAfter{};
  SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&droppedAfter));
  // With a field 20 pixels high and a dropped rectangle of 60, the new dropped rectangle would be
  // 2 * (20 + 60) = 160.
  EXPECT_EQ(droppedAfter.bottom - droppedAfter.top,
            2 * ((before.children[2].bottom - before.children[2].top) + (dropped.bottom - dropped.top)));
  // The controls take the new font.
  LOGFONT lf{};
  GetObject(reinterpret_cast<HFONT>(SendMessage(GetDlgItem(m_page, 100), WM_GETFONT, 0, 0)), sizeof(lf), &lf);
  EXPECT_EQ(lf.lfHeight, SDKHeightFromPoints(16));
}

TEST_F(SheetLocaliseTest, TheSheetsItemPanelsKeepTheirTexts) {
  Translate("ShowTop\tZeigen\nOK\tJa\nExtra\tMehr\n");
  HWND sheet = CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  struct Child {
    int id;
    const char* text;
    const char* shown;
  };
  // "ShowTop" has a translation, so 11 and 42 keep it only because of their identifiers. 1 and 43
  // lie outside that range on either side and are translated.
  const Child children[] = {{1, "OK", "Ja"}, {11, "ShowTop", "ShowTop"}, {42, "ShowTop", "ShowTop"}, {43, "Extra", "Mehr"}};
  for (const Child& c : children)
    CreateWindowEx(0, "STATIC", c.text, WS_CHILD, 0, 0, 10, 10, sheet, reinterpret_cast<HMENU>(static_cast<intptr_t>(c.id)),
                   nullptr, nullptr);
  {
    SDKContextGuardC context(&m_driver);
    SDKLocaliseSheetTexts(sheet);
  }
  for (const Child& c : children) EXPECT_EQ(TextOf(GetDlgItem(sheet, c.id)), c.shown) << c.id;
  DestroyWindow(sheet);
}

}  // namespace
