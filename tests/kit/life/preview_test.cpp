// The preview's objects on a started kit driver with the optional colour-pick and zoom tags: the
// image window's zoom and view written to a recording host, colour picking, the ruler's scale
// levels, the control's text and its fit of the dialog to the page.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "LifeDriver.h"
#include "kit/base/ZonCodes.h"
#include "kit/controls/SDKIconC.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "platform/msgbox.h"
#include "kit/preview/SDKPrevImgC.h"
#include "kit/preview/SDKPreviewC.h"
#include "kit/preview/SDKPreviewImage.h"
#include "kit/preview/SDKRulerC.h"
#include "platform/ui/scrollbar.h"
#include "runtime/hostobjects.h"
#include "testsupport/PreviewHost.h"
#include "testsupport/TempRoot.h"

namespace {

using km::runtime::HostObjectKind;
using lifetest::LifeDriverC;
using lifetest::LongTag;

class PreviewDriverC : public LifeDriverC {
 public:
  LongTag zoomStep{*this, "ZoomStep", 0x1694, -8, 8, 0};
  LongTag pickFlag{*this, "PickFlag", 0x16B5, 0, 1, 0};
  LongTag pickMarker{*this, "PickMarker", 0x16B6, 0, 9, 3};
  LongTag red{*this, "PickRed", 0x16E0, 0, 255, 1};
  LongTag green{*this, "PickGreen", 0x16E1, 0, 255, 2};
  LongTag blue{*this, "PickBlue", 0x16E2, 0, 255, 3};
};

// The host: an image at 50 dpi, 425 x 550 pixels; the view it was given; a pick answers a colour.
struct PreviewHost {
  std::vector<uint32_t> codes;
  std::map<uint32_t, uint32_t> written;
  SDKPickRecord lastPick;
  uint32_t pickColour = 0x00336699;
  int32_t pickAnswer = 0;
};
PreviewHost* g_previewHost = nullptr;

int32_t PreviewHostProc(uint32_t code, uint32_t data, uint32_t) {
  PreviewHost& host = *g_previewHost;
  host.codes.push_back(code);
  const uint32_t op = code & 0xFFFF, id = code >> 16;
  if (op == SDK_PAINT_WRITE) host.written[id] = data;
  if (op == SDK_PAINT_READ) {
    if (id == 0x11A || id == 0x11B || id == 0x100 || id == 0x101) return previewhost::AnswerImageRead(id, data);
    auto* place = static_cast<int32_t*>(km::runtime::ResolveHostObject(data, HostObjectKind::Record));
    if (!place) return ZON_ERR_PARAM;
    if (host.written.count(id)) {
      place[0] = static_cast<int32_t>(host.written[id]);
    }
  }
  if (op == SDK_PAINT_PICK) {
    auto* pick = static_cast<SDKPickRecord*>(km::runtime::ResolveHostObject(data, HostObjectKind::Record));
    if (!pick) return ZON_ERR_PARAM;
    pick->dwColor = host.pickColour;
    host.lastPick = *pick;
    return host.pickAnswer;
  }
  return 0;
}

// A started driver at 200 dpi on a letter page; an image window 300 x 200 whose owner computed
// the page 1700 pixels wide; the recording host set as the paint callback.
class PreviewObjectsTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    km::test::TempRootTest::SetUp();
    g_previewHost = &m_host;
    d.table = lifetest::ModelTable({});
    d.OpenAndStart();
    d.xResolution.SetRational(0, SDKRatC(200));
    d.yResolution.SetRational(0, SDKRatC(200));
    m_owner.Attach(&d);
    m_owner.m_XResolution = SDKRatC(200, 1);
    m_owner.m_lPageWidth = 1700;
    m_window = CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    SetScrollRange(m_window, SB_HORZ, 1, 100, FALSE);
    SetScrollRange(m_window, SB_VERT, 1, 100, FALSE);
    ShowScrollBar(m_window, SB_BOTH, FALSE);
    m_image.m_hwnd = m_window;
    m_image.m_pOwner = &m_owner;
    m_callback = km::runtime::RegisterHostFunction(&PreviewHostProc, HostObjectKind::PaintCallback);
    d.m_pfnPaint = m_callback;
    d.m_pPaintData = 5;
  }
  void TearDown() override {
    m_image.m_hwnd = nullptr;
    DestroyWindow(m_window);
    km::runtime::UnregisterHostObject(m_callback);
    g_previewHost = nullptr;
    km::test::TempRootTest::TearDown();
  }
  int Page(int bar) {
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_PAGE, 0, 0, 0, 0, 0};
    GetScrollInfo(m_window, bar, &si);
    return static_cast<int>(si.nPage);
  }

  PreviewHost m_host;
  PreviewDriverC d;
  SDKPreviewC m_owner;
  SDKPrevImgC m_image;
  HWND m_window = nullptr;
  uint32_t m_callback = 0;
};

TEST_F(PreviewObjectsTest, TheZoomFitsTheWindowAndAStepShowsPartOfThePage) {
  m_image.UpdateZoom();
  // Fit: 300 x 200/1 ÷ 50 = 1200 screen pixels for the page's 1700.
  EXPECT_EQ(m_image.m_lZoom, 1200);
  EXPECT_EQ(m_host.written[0x1000], 0x06A404B0u);
  EXPECT_EQ(m_host.written[0x11E], 0u);
  EXPECT_EQ(m_host.written[0x11F], 0u);
  EXPECT_EQ(m_host.written[0x1002], 4u);
  EXPECT_EQ(m_host.written[0x1003], 1u);
  EXPECT_EQ(GetScrollPos(m_window, SB_HORZ), 1);
  EXPECT_EQ(m_host.codes.front(), (0x11Au << 16) | SDK_PAINT_READ);

  // Step 2 doubles it: half the page is seen, and position 26 of the bar is 150 screen pixels in.
  d.zoomStep.SetLong(0, 2);
  m_image.UpdateZoom();
  EXPECT_EQ(m_host.written[0x1000], 0x06A40960u);
  EXPECT_EQ(Page(SB_HORZ), 50);
  EXPECT_EQ(Page(SB_VERT), 50);
  SetScrollPos(m_window, SB_HORZ, 26, FALSE);
  m_image.UpdateZoom();
  EXPECT_EQ(m_host.written[0x11E], 150u);
}

TEST_F(PreviewObjectsTest, WithoutACallbackNothingIsAskedOrWritten) {
  d.m_pfnPaint = 0;
  m_image.UpdateZoom();
  EXPECT_TRUE(m_host.codes.empty());
  EXPECT_EQ(m_image.PickColor(10, 10), ZON_ERR_SOFTWARE);
}

TEST(PreviewZoomSteps, StepsAndZoomsConvert) {
  const struct {
    int32_t step, fit, zoom;
  } cases[] = {{0, 1200, 1200}, {2, 1200, 2400}, {1, 1200, 1800}, {-1, 1200, 600}, {-2, 1200, 300}, {-1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.step << " " << c.fit);
    EXPECT_EQ(SDKPrevImgC::ZoomFromStep(c.step, c.fit), c.zoom);
    if (c.zoom > 1) {
      EXPECT_EQ(SDKPrevImgC::StepFromZoom(c.zoom, c.fit), c.step);
    }
  }
  EXPECT_EQ(SDKPrevImgC::StepFromZoom(0, 1200), -600);
  EXPECT_EQ(SDKPrevImgC::StepFromZoom(5, 0), 8);
}

TEST_F(PreviewObjectsTest, APickWritesTheColourAndRightButtonUpRestoresIt) {
  m_image.UpdateZoom();
  m_image.SelectColorBegin();
  EXPECT_EQ(m_image.m_lMode, 7);
  EXPECT_EQ(d.m_lColorPickMarker, 3);  // from the marker setting
  EXPECT_EQ(d.pickFlag.GetLong(0), 1);
  m_image.SelectColorBegin();  // a second begin changes nothing
  EXPECT_EQ(m_image.m_lSavedPickFlag, 0);

  EXPECT_EQ(m_image.PickColor(10, 20), 0);
  EXPECT_EQ(m_host.lastPick.dwSize, 16u);
  EXPECT_EQ(m_host.lastPick.x, 10 * 1700 / 1200);
  EXPECT_EQ(m_host.lastPick.y, 20 * 1700 / 1200);
  EXPECT_EQ(d.red.GetLong(0), 0x99);
  EXPECT_EQ(d.green.GetLong(0), 0x66);
  EXPECT_EQ(d.blue.GetLong(0), 0x33);

  m_host.pickAnswer = -1;
  EXPECT_EQ(m_image.PickColor(10, 20), ZON_ERR_SOFTWARE);
  d.m_pPaintData = 0;
  EXPECT_EQ(m_image.PickColor(10, 20), ZON_ERR_SOFTWARE);

  SendMessage(m_window, WM_NULL, 0, 0);
  m_image.SelectColorEnd(false);
  EXPECT_EQ(m_image.m_lMode, 0);
  EXPECT_EQ(d.m_lColorPickMarker, SDKPrevImgC::kPickOff);
  EXPECT_EQ(d.red.GetLong(0), 1);
  EXPECT_EQ(d.green.GetLong(0), 2);
  EXPECT_EQ(d.blue.GetLong(0), 3);
  EXPECT_EQ(d.pickFlag.GetLong(0), 0);
  m_image.SelectColorEnd(false);  // without a begin: nothing
  EXPECT_EQ(d.m_lColorPickMarker, SDKPrevImgC::kPickOff);
}

TEST_F(PreviewObjectsTest, AZeroRatioPicksNothing) {
  // No zoom written yet: the ratio's low half is 0.
  EXPECT_EQ(m_image.PickColor(10, 20), ZON_ERR_SOFTWARE);
  EXPECT_EQ(d.red.GetLong(0), 1);
}

TEST(PreviewRuler, TheLevelFollowsTheUnitAndTheScale) {
  // An image window 640 pixels wide showing a page 8.5 inches wide: about 75.3 pixels an inch.
  const double ppi = 640.0 * 200 / 1700;
  const struct {
    int32_t units;
    double s;
    int level;
    int32_t label, divisor;
  } cases[] = {
      {1, ppi, 7, 32, 32},                  // a label every inch, ticks every 1/32
      {2, ppi / 2.540005, 4, 10, 10},       // a label every centimetre
      {3, ppi / 72.25433526, 3, 1728, 12},  // a label every 144 points
      {0, 640.0 / 1700, 3, 1000, 1},        // pixels: four-digit labels need level 3
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.units);
    const int level = SDKRulerC::ChooseLevel(c.units, c.s, 640);
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(SDKRulerC::LabelStep(c.units, level), c.label);
    EXPECT_EQ(SDKRulerC::Divisor(c.units, level), c.divisor);
  }
  EXPECT_EQ(SDKRulerC::ChooseLevel(7, 640.0 / 1700, 640), 3);  // an unknown unit is pixels
}

TEST(PreviewControlText, RulersSingleWindowAndForcedFit) {
  const struct {
    const char* text;
    int32_t rulers, single, force;
  } cases[] = {{"1", 1, 0, 0}, {"0", 0, 0, 0}, {"0,1", 0, 1, 0}, {"1,1", 1, 1, 0},
               {"0,0,1", 0, 0, 1}, {"", 0, 0, 0}, {"2,0,0", 1, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SDKPreviewC control;
    control.ParseText(c.text);
    EXPECT_EQ(control.m_bRulers, c.rulers);
    EXPECT_EQ(control.m_bSingleWindow, c.single);
    EXPECT_EQ(control.m_bForceFit, c.force);
  }
}

// A control whose refresh fails.
class FailingRefreshC : public SDKCustCtrlC {
 public:
  void Update() override { throw ZON_ERR_HARDWARE; }
};

// The preview saves every setting as it is made and puts them back once on every way out: when
// the refresh at its creation fails, a cancel of the dialog still finds the values from before
// the dialog, not the preview's copy.
TEST_F(PreviewObjectsTest, AFailedRefreshAtCreationStillPutsTheSettingsBack) {
  SDKPreviewC::Register();
  d.m_dwDialogFlags = 0x8;  // an image wanted
  SDKSetDialogDriver(&d);
  FailingRefreshC failing;
  failing.Attach(&d);
  d.TagSaveValue(0);  // the dialog's own save
  d.xResolution.SetRational(0, SDKRatC(250));
  HWND dialog = CreateWindowEx(0, "STATIC", "", WS_POPUP | WS_DLGFRAME, 0, 0, 500, 600, nullptr, nullptr, nullptr, nullptr);
  HWND preview = CreateWindowEx(0, "SDKPreview", "0", WS_CHILD, 200, 10, 100, 100, dialog, nullptr, nullptr, nullptr);
  ASSERT_NE(preview, nullptr);
  const auto boxes = km::platform::MessageBoxJournal();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().text.find("(-4431)"), std::string::npos) << boxes.back().text;
  d.TagRestoreValue(0);  // the dialog's cancel
  EXPECT_EQ(d.xResolution.GetRational(0), SDKRatC(200));
  DestroyWindow(dialog);
  SDKSetDialogDriver(nullptr);
  SDKPreviewC::Unregister();
}

// The rulers' position markers follow the pointer over the image on every move, in colour-pick
// mode as well (the mode keeps only the areas' selection marks off the rulers).
TEST_F(PreviewObjectsTest, TheRulersMarkersFollowThePointerAlsoWhileAColourIsPicked) {
  SDKPreviewC::Register();
  d.m_dwDialogFlags = 0x8;  // an image wanted
  SDKSetDialogDriver(&d);
  HWND dialog = CreateWindowEx(0, "STATIC", "", WS_POPUP | WS_DLGFRAME, 0, 0, 500, 600, nullptr, nullptr, nullptr, nullptr);
  HWND preview = CreateWindowEx(0, "SDKPreview", "1", WS_CHILD, 200, 10, 100, 100, dialog, nullptr, nullptr, nullptr);
  ASSERT_NE(preview, nullptr);
  auto* control = reinterpret_cast<SDKPreviewC*>(GetWindowLongPtr(preview, GWLP_USERDATA));
  ASSERT_NE(control, nullptr);
  ASSERT_TRUE(control->m_pImage && control->m_hImageWnd && control->m_pHRuler && control->m_pVRuler);
  for (bool pick : {false, true}) {
    SCOPED_TRACE(pick ? "colour pick" : "areas");
    if (pick) control->m_pImage->SelectColorBegin();
    EXPECT_EQ(control->m_pImage->m_lMode, pick ? 7 : 0);
    for (const POINT at : {POINT{40, 30}, POINT{60, 70}}) {
      SendMessage(control->m_hImageWnd, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
      EXPECT_EQ(control->m_pHRuler->m_lMarker, at.x - 1);
      EXPECT_EQ(control->m_pVRuler->m_lMarker, at.y - 1);
    }
  }
  control->m_pImage->SelectColorEnd(false);
  DestroyWindow(dialog);
  SDKSetDialogDriver(nullptr);
  SDKPreviewC::Unregister();
}

TEST_F(PreviewObjectsTest, ALetterPageAt200DpiFitsTheDialog) {
  HWND dialog = CreateWindowEx(0, "STATIC", "", WS_POPUP | WS_DLGFRAME, 0, 0, 500, 600, nullptr, nullptr, nullptr, nullptr);
  POINT top{0, 10};
  ScreenToClient(dialog, &top);
  HWND wrapper = CreateWindowEx(0, "STATIC", "", WS_CHILD, 200, top.y, 100, 100, dialog, nullptr, nullptr, nullptr);
  SDKPreviewC control;
  control.Attach(&d);
  control.m_hChild = wrapper;
  control.m_bChildIsWrapper = 1;
  control.m_bRulers = 1;
  GetWindowRect(dialog, &control.m_rcParentAtCreation);
  control.Layout(true);
  EXPECT_EQ(control.m_lPageWidth, 1700);
  EXPECT_EQ(control.m_lPageLength, 2200);
  // Image 600 - 10 - 24 - 8 = 558 high and 558 x 1700 ÷ 2200 = 431 wide, with the rulers.
  EXPECT_EQ(control.m_rcControl.right, 431 + 24);
  EXPECT_EQ(control.m_rcControl.bottom, 558 + 24);
  EXPECT_EQ(control.m_rcImage.left, 24);
  EXPECT_EQ(control.m_rcHRuler.right, 431 + 24);
  EXPECT_EQ(control.m_rcVRuler.bottom, 558 + 24);
  RECT placed{};
  GetWindowRect(dialog, &placed);
  RECT wrapped{};
  GetWindowRect(wrapper, &wrapped);
  EXPECT_EQ(placed.right, wrapped.right + 8);  // the dialog ends 8 pixels right of the control
  control.m_hChild = nullptr;
  DestroyWindow(dialog);
}

}  // namespace

namespace {

class PreviewIconTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    km::test::TempRootTest::SetUp();
    d.table = lifetest::ModelTable({});
    d.OpenAndStart();
  }
  PreviewDriverC d;
};

TEST_F(PreviewIconTest, TheBitmapIsNamedByTheValueAndAClickCyclesTheValues) {
  SDKIconC icon;
  icon.Attach(&d);
  icon.m_pszParam = SDKCustCtrlC::OwnedCopy("ORIENT_", 7);
  icon.m_pTag = &d.scannerId;
  d.scannerId.SetAscii("Upside down");
  EXPECT_EQ(icon.BitmapName(), "ORIENT_UPSIDEDOWN");
  d.scannerId.SetAscii("Portrait");
  EXPECT_EQ(icon.BitmapName(), "ORIENT_PORTRAIT");

  // Units 0 to 3: each click the next, the first after the last.
  icon.m_pTag = &d.units;
  const struct {
    int32_t from, to;
  } cases[] = {{1, 2}, {2, 3}, {3, 0}};
  for (const auto& c : cases) {
    d.units.SetLong(0, c.from);
    icon.OnPush();
    EXPECT_EQ(d.units.GetLong(0), c.to) << c.from;
  }
  EXPECT_EQ(icon.BitmapName(), "ORIENT_0");
}

}  // namespace

namespace {

TEST_F(PreviewObjectsTest, ASecondUpdateWithoutChangesRefreshesNothing) {
  m_owner.CacheAreas();
  EXPECT_FALSE(m_owner.AreasChanged());
  d.units.SetLong(0, 2);
  EXPECT_TRUE(m_owner.AreasChanged());
  m_owner.CacheAreas();
  EXPECT_FALSE(m_owner.AreasChanged());
  // The image window's request (a scroll, a zoom, colour picking) counts once.
  d.m_bPreviewRefresh = true;
  EXPECT_TRUE(m_owner.AreasChanged());
  EXPECT_FALSE(d.m_bPreviewRefresh);
  EXPECT_FALSE(m_owner.AreasChanged());
  // So does another callback user value.
  d.m_pPaintData = 6;
  EXPECT_TRUE(m_owner.AreasChanged());
}

// The largest width the settings allow is part of what the preview shows: a scanner's pixel limit
// narrower than the page changes it while the area itself stays as it is.
TEST_F(PreviewObjectsTest, ANarrowerLargestImageWidthIsAChange) {
  d.imageWidthInch.SetRational(0, SDKRatC(2));
  const int32_t width = d.imageWidth.GetLong(0);
  m_owner.CacheAreas();
  d.m_lWidthPixelLimit = 1000;
  ASSERT_EQ(d.imageWidth.GetLong(0), width);
  EXPECT_TRUE(m_owner.AreasChanged());
  m_owner.CacheAreas();
  EXPECT_FALSE(m_owner.AreasChanged());
}

TEST(PreviewRulerMarks, MarkersAreDrawnOnceAndTakenAway) {
  HWND window = CreateWindowEx(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 24, nullptr, nullptr, nullptr, nullptr);
  SDKRulerC ruler;
  ruler.m_hwnd = window;
  ruler.m_bHorizontal = true;
  ruler.m_lExtentEnd = 200;
  auto at = [window](int x) {
    HDC dc = GetDC(window);
    const COLORREF c = GetPixel(dc, x, 0);
    ReleaseDC(window, dc);
    return c;
  };
  const COLORREF plain = at(99);
  ruler.MovePositionMarker(100, 50);
  EXPECT_EQ(ruler.m_lMarker, 99);
  EXPECT_NE(at(99), plain);
  ruler.MovePositionMarker(0, 0);  // the focus left: no marker
  EXPECT_EQ(ruler.m_lMarker, -1);
  EXPECT_EQ(at(99), plain);

  const RECT area{20, 5, 60, 30};
  ruler.SetSelectionMarks(&area);
  const COLORREF marked = at(20);
  EXPECT_NE(marked, plain);
  ruler.SetSelectionMarks(&area);  // the same rectangle again changes nothing
  EXPECT_EQ(at(20), marked);
  ruler.SetSelectionMarks(nullptr);
  EXPECT_EQ(at(20), plain);
  EXPECT_EQ(at(60), plain);
  ruler.m_hwnd = nullptr;
  DestroyWindow(window);
}

}  // namespace
