// The update control in a dialog of its own template: its fit to the largest scan area, the zoom
// into a rubber band confirmed with the right button, the view written to the host through the
// kit's paint callback on a page container, the scroll bars, and the keys that step through and
// delete scan areas.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "LifeDriver.h"
#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "kit/preview/SDKPreviewImage.h"
#include "kit/preview/SDKUpdateC.h"
#include "kit/preview/SDKUpdateImgC.h"
#include "platform/input.h"
#include "platform/modules.h"
#include "platform/msgbox.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/modal.h"
#include "platform/ui/paint.h"
#include "platform/ui/resources.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/snapshot.h"
#include "runtime/hostobjects.h"
#include "runtime/vn1.h"
#include "testhost/TestHost.h"
#include "testsupport/TempRoot.h"

namespace {

namespace rt = km::runtime;
using km::platform::ui::ModalScript;
using lifetest::LifeDriverC;
using lifetest::LongTag;

constexpr uint32_t kWantPreview = 0x8;
constexpr int kUpdateId = 1000;

// The control sits against the dialog's top, right and bottom edges, so it fits the dialog; its
// text would give a preview control rulers and a single area. The dialog keeps the area selected
// ("…,0"), so that its keys have an area to step from.
constexpr char kTemplate[] =
    "dialog AREADIALOG 0 0 300 191\n"
    "  style 0x80c800c0\n"
    "  caption \"Zoom,0\"\n"
    "  font 8 \"MS Sans Serif\"\n"
    "  defpushbutton \"OK\" 1 7 150 50 14\n"
    "  pushbutton \"Cancel\" 2 7 170 50 14\n"
    "  control 1000 SDKUpdate \"1,1\" 104 7 190 177 style 0x50000000\n"
    "end\n";

// A legal page (8.5 x 14 inches) and a scanner of the same largest area.
std::vector<SDKDefValueEntry> LegalTable() {
  return lifetest::ModelTable({SDKDefText(3000, "Legal - 8.5 x 14 in,8.5in,14in"),
                               SDKDefText(3001, "Legal - 8.5 x 14 in,8.5in,14in"), SDKDefText(3102, "8.5in"),
                               SDKDefText(3106, "14in")});
}

// A page of one size and no other limit.
std::vector<SDKDefValueEntry> PageTable(const char* page) {
  return lifetest::ModelTable({SDKDefText(3000, page), SDKDefText(3001, page)});
}

// The host: the kit's own callback on a grey legal page at 50 dpi (425 x 700), with every value
// written to the view recorded.
struct UpdateHost {
  uint32_t user = 0;
  std::vector<std::pair<uint32_t, uint32_t>> written;

  std::vector<uint32_t> Values(uint32_t id, size_t from = 0) const {
    std::vector<uint32_t> v;
    for (size_t i = from; i < written.size(); ++i)
      if (written[i].first == id) v.push_back(written[i].second);
    return v;
  }
};
UpdateHost* g_updateHost = nullptr;

int32_t UpdateHostProc(uint32_t code, uint32_t data, uint32_t user) {
  if ((code & 0xFFFF) == SDK_PAINT_WRITE) g_updateHost->written.emplace_back(code >> 16, data);
  return SDKPreviewImageProc(code, data, user);
}

// A page of squares 25 pixels wide whose greys step across and down, with a black frame and a
// black diagonal, so that a zoomed view shows where it is.
std::vector<uint8_t> PagePixels(int width, int length) {
  std::vector<uint8_t> grey(static_cast<size_t>(width) * static_cast<size_t>(length));
  for (int y = 0; y < length; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t v = static_cast<uint8_t>(80 + ((x / 25 + y / 25) % 2) * 60 + (x * 60) / width + (y * 50) / length);
      if (x < 3 || y < 3 || x >= width - 3 || y >= length - 3 || std::abs(x * length / width - y) < 3) v = 0;
      grey[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = v;
    }
  }
  return grey;
}

std::filesystem::path SnapshotFolder() {
  const char* dir = std::getenv("KM310_SNAPSHOT_DIR");
  const std::filesystem::path out =
      dir ? std::filesystem::path(dir) : std::filesystem::read_symlink("/proc/self/exe").parent_path() / "snapshots";
  std::filesystem::create_directories(out);
  return out;
}

class UpdateFixture : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "a dialog was left waiting"; });
    m_module = km::platform::RegisterModule("C:\\Program Files\\Tarvex\\KM310.DLL", nullptr);
    std::string error;
    ASSERT_TRUE(km::platform::ui::RegisterModuleResourcesFromText(m_module, kTemplate, &error)) << error;
    SDKSetModuleInstance(m_module);

    ASSERT_EQ(rt::PrepareImage(nullptr, &m_page), 0);
    const auto page = reinterpret_cast<uintptr_t>(m_page);
    const std::pair<uint32_t, uint32_t> tags[] = {{256, 425}, {257, 700}, {258, 8}, {262, 1}, {282, 50 | 1u << 16},
                                                  {283, 50 | 1u << 16}};
    for (auto [tag, value] : tags) ASSERT_EQ(rt::SetImageTag(page, tag, value), 0);
    const std::vector<uint8_t> grey = PagePixels(425, 700);
    ASSERT_EQ(rt::AddImageData(page, grey.data(), static_cast<int32_t>(grey.size())), 0);
    ASSERT_EQ(rt::EndImage(page), 0);
    m_host.user = rt::RegisterHostObject(m_page, rt::HostObjectKind::Other);
    m_callback = rt::RegisterHostFunction(&UpdateHostProc, rt::HostObjectKind::PaintCallback);
    g_updateHost = &m_host;
  }
  void TearDown() override {
    SDKPreviewImageProc(SDK_PAINT_CLOSE, 0, 0);
    g_updateHost = nullptr;
    rt::UnregisterHostObject(m_callback);
    rt::UnregisterHostObject(m_host.user);
    if (m_page) rt::ReleaseImage(m_page);
    SDKSetModuleInstance(nullptr);
    km::platform::ui::UnregisterModuleResources(m_module);
    km::platform::UnregisterModule(m_module);
    km::platform::ui::SetModalStallHandler(nullptr);
  }

  static SDKUpdateC* ControlOf(HWND dlg) {
    return reinterpret_cast<SDKUpdateC*>(GetWindowLongPtr(GetDlgItem(dlg, kUpdateId), GWLP_USERDATA));
  }
  // A drag with the left button from one point to another, then the right button.
  static void ZoomInto(HWND image, int x0, int y0, int x1, int y1) {
    SendMessage(image, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x0, y0));
    SendMessage(image, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((x0 + x1) / 2, (y0 + y1) / 2));
    SendMessage(image, WM_LBUTTONUP, 0, MAKELPARAM(x1, y1));
    SendMessage(image, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x1, y1));
  }
  static int ClientWidth(HWND hwnd) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return rc.right;
  }
  static int Page(HWND hwnd, int bar) {
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_PAGE, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd, bar, &si);
    return static_cast<int>(si.nPage);
  }

  km::testhost::TestHost m_testHost;
  HMODULE m_module = nullptr;
  void* m_page = nullptr;
  uint32_t m_callback = 0;
  UpdateHost m_host;
};

// ---- Through ZonMain, on a driver without the zoom-step setting ----

class UpdateZonMainTest : public UpdateFixture {
 protected:
  void TearDown() override {
    if (m_handle) {
      EXPECT_EQ(ZonMain(m_handle, ZON_DRV_EDRIVER, 0, 0), 0);
    }
    UpdateFixture::TearDown();
  }
  int32_t Send(uint32_t code, uintptr_t p1 = 0, uintptr_t p2 = 0) { return ZonMain(m_handle, code, p1, p2); }
  // A started driver at 200 dpi on a legal page, painting through the host.
  void Start() {
    char module[260] = "";
    SDKGetModuleName(module);
    SDKIniWriteString(module, "Model", "KM-310");
    SDKIniWriteString(module, "Connection", "SIM");
    m_record = m_testHost.OpenRecord(0, 0);
    ASSERT_EQ(ZonMain(0, ZON_DRV_NDRIVER, 0, reinterpret_cast<uintptr_t>(m_record.data())), 0);
    m_handle = m_record[2];
    LifeDriverC::Last()->table = LegalTable();
    ASSERT_EQ(Send(ZON_DRV_SDRIVER), 0);
    for (uint16_t tag : {0x11A, 0x11B}) {
      int32_t dpi[2] = {200, 1};
      ASSERT_EQ(Send(ZON_TAG_SET_RATIONAL, tag, reinterpret_cast<uintptr_t>(dpi)), 0);
    }
    ASSERT_EQ(Send(ZON_DRV_SET_PAINT_CALLBACK, m_callback, m_host.user), 0);
  }

  std::array<uint32_t, 4> m_record{};
  uint32_t m_handle = 0;
};

TEST_F(UpdateZonMainTest, TheControlFitsTheLargestAreaAndARefreshWithoutAZoomStepFitsAgain) {
  Start();
  ModalScript script;
  script.Then([this](HWND dlg) {
    SDKUpdateC* control = ControlOf(dlg);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->m_lPageWidth, 1700);
    EXPECT_EQ(control->m_lPageLength, 2800);
    EXPECT_EQ(control->m_hHRulerWnd, nullptr);  // whatever the text says
    EXPECT_EQ(control->m_hVRulerWnd, nullptr);
    // The image reaches 8 pixels above the dialog's bottom and has the page's proportions.
    RECT parent{}, wrapper{};
    GetWindowRect(dlg, &parent);
    GetWindowRect(control->GetWrapper(), &wrapper);
    const int h = parent.bottom - wrapper.top - 8;
    EXPECT_EQ(control->m_rcImage.bottom, h);
    EXPECT_EQ(control->m_rcImage.right, h * 1700 / 2800);
    EXPECT_EQ(parent.right, wrapper.right + 8);

    HWND image = control->m_hImageWnd;
    SDKUpdateImgC* view = control->Image();
    const int32_t fit = view->m_lZoom;
    EXPECT_EQ(fit, (ClientWidth(image) * 200 + 25) / 50);  // the image's 50 dpi on the page's 200
    const size_t before = m_host.written.size();
    ZoomInto(image, 20, 30, 60, 70);
    // The band 40 pixels wide was written, and the refresh after it fitted the image again.
    const std::vector<uint32_t> ratios = m_host.Values(0x1000, before);
    ASSERT_GE(ratios.size(), 2u);
    EXPECT_EQ(ratios.front(), PackRatio15(static_cast<uint32_t>(fit * ClientWidth(image) / 40), 1700));
    EXPECT_EQ(ratios.back(), PackRatio15(static_cast<uint32_t>(fit), 1700));
    EXPECT_EQ(view->m_lZoom, fit);
    EXPECT_EQ(GetScrollPos(image, SB_HORZ), 1);
    EXPECT_EQ(m_host.Values(0x11E, before).back(), 0u);
  });
  script.Command(IDOK);
  EXPECT_EQ(Send(zonmsg::kAreaDialog, 0, kWantPreview), 0);
  EXPECT_EQ(script.Remaining(), 0u);
}

TEST_F(UpdateZonMainTest, WithoutPreviewTheDialogEndsAtTheControl) {
  Start();
  ModalScript script;
  script.Then([](HWND dlg) {
    SDKUpdateC* control = ControlOf(dlg);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->m_hImageWnd, nullptr);
    RECT parent{}, wrapper{};
    GetWindowRect(dlg, &parent);
    GetWindowRect(control->GetWrapper(), &wrapper);
    EXPECT_EQ(parent.right, wrapper.left);
  });
  script.Command(IDOK);
  EXPECT_EQ(Send(zonmsg::kAreaDialog, 0, 0), 0);
}

// ---- The kit's dialog path, on a driver with the zoom-step and area-count settings ----

class UpdateDriverC : public LifeDriverC {
 public:
  LongTag zoomStep{*this, "ZoomStep", 0x1694, -64, 64, 0};
  LongTag countFront{*this, "WindowCountFront", 0x6AC, 1, 8, 1};
  LongTag countBack{*this, "WindowCountBack", 0x6AB, 0, 8, 0};
  LongTag subCount{*this, "SubWindowCount", 0x6AD, 0, 8, 0};
};

class UpdateDialogTest : public UpdateFixture {
 protected:
  void SetUp() override {
    UpdateFixture::SetUp();
    d.window.minValue = -8;  // back areas too
    d.window.maxValue = 8;
    d.table = LegalTable();
    d.OpenAndStart();
    d.xResolution.SetRational(0, SDKRatC(200));
    d.yResolution.SetRational(0, SDKRatC(200));
    d.m_pfnPaint = m_callback;
    d.m_pPaintData = m_host.user;
  }
  // Runs the dialog with the steps given, then OK.
  void Run(const std::function<void(HWND dlg, SDKUpdateC& control)>& steps, uint32_t flags = kWantPreview) {
    ModalScript script;
    script.Then([&](HWND dlg) {
      SDKUpdateC* control = ControlOf(dlg);
      ASSERT_NE(control, nullptr);
      ASSERT_NE(control->Image(), nullptr);
      steps(dlg, *control);
    });
    script.Command(IDOK);
    d.AreaDialog(0, flags);
    EXPECT_EQ(script.Remaining(), 0u);
  }

  UpdateDriverC d;
};

TEST_F(UpdateDialogTest, ABandZoomsByTheWindowOverItsWidthAndLastsThroughTheZoomStep) {
  Run([this](HWND dlg, SDKUpdateC& control) {
    HWND image = control.m_hImageWnd;
    SDKUpdateImgC& view = *control.Image();
    const int32_t fit = view.m_lZoom;
    const int w = ClientWidth(image);
    const int band = w / 4;
    // The band is framed while it is dragged.
    SendMessage(image, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(band, 40));
    SendMessage(image, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2 * band, 40 + band));
    UpdateWindow(image);
    HDC dc = GetDC(image);
    EXPECT_EQ(GetPixel(dc, band, 40 + band / 2), RGB(0, 0, 0));
    EXPECT_NE(GetPixel(dc, band + 1, 40 + band / 2), RGB(0, 0, 0));
    ReleaseDC(image, dc);
    const std::filesystem::path out = SnapshotFolder();
    EXPECT_TRUE(km::platform::ui::SaveWindowPng(dlg, (out / "update_band.png").string()));
    SendMessage(image, WM_LBUTTONUP, 0, MAKELPARAM(2 * band, 40 + band));
    SendMessage(image, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(2 * band, 40 + band));
    const int32_t zoomed = fit * w / band;
    EXPECT_EQ(d.zoomStep.GetLong(0), SDKPrevImgC::StepFromZoom(zoomed, fit));
    // The refresh takes the zoom from the step; the bars show that part of the page.
    const int32_t kept = SDKPrevImgC::ZoomFromStep(d.zoomStep.GetLong(0), fit);
    EXPECT_EQ(view.m_lZoom, kept);
    EXPECT_EQ(m_host.Values(0x1000).back(), PackRatio15(static_cast<uint32_t>(kept), 1700));
    EXPECT_EQ(Page(image, SB_HORZ), fit * 100 / kept);
    // The view starts at the band's corner: band × 100 ÷ fit + 1 percent in.
    EXPECT_EQ(GetScrollPos(image, SB_HORZ), 1 + band * 100 / fit + 1);
    EXPECT_GT(m_host.Values(0x11E).back(), 0u);
    EXPECT_GT(m_host.Values(0x11F).back(), 0u);
    EXPECT_EQ(m_host.Values(0x1002).back(), 4u);
    EXPECT_EQ(m_host.Values(0x1003).back(), 1u);

    EXPECT_TRUE(km::platform::ui::SaveWindowPng(dlg, (out / "update_zoomed.png").string()));

    // A band one pixel wide would zoom far past the limit: it stops at 16384, also after the
    // refresh.
    const size_t before = m_host.written.size();
    ZoomInto(image, 10, 10, 11, 20);
    EXPECT_EQ(m_host.Values(0x1000, before).front(), PackRatio15(SDKUpdateImgC::kMaxZoom, 1700));
    EXPECT_EQ(view.m_lZoom, SDKUpdateImgC::kMaxZoom);
  });
}

// The control and its image window take double clicks: a second press within the double-click
// time is a double click, which the image window leaves to the default procedure, so the band
// keeps the first press as its start and ends at the last release. The control is light grey.
TEST_F(UpdateDialogTest, ASecondPressIsADoubleClickThatKeepsTheBandsStart) {
  Run([](HWND dlg, SDKUpdateC& control) {
    HWND image = control.m_hImageWnd;
    HWND wrapper = GetDlgItem(dlg, kUpdateId);
    ASSERT_TRUE(wrapper);
    for (HWND w : {wrapper, image}) EXPECT_NE(GetClassLong(w, GCL_STYLE) & CS_DBLCLKS, 0u);
    EXPECT_EQ(GetClassLongPtr(wrapper, GCLP_HBRBACKGROUND), reinterpret_cast<ULONG_PTR>(GetStockObject(LTGRAY_BRUSH)));
    EXPECT_EQ(GetClassLongPtr(image, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_INACTIVEBORDER + 1));
    SDKUpdateImgC& view = *control.Image();
    POINT first{30, 40}, second{31, 41};
    ClientToScreen(image, &first);
    ClientToScreen(image, &second);
    km::platform::ui::ResetInput();
    km::platform::ui::InjectClick(first.x, first.y);
    km::platform::ui::InjectClick(second.x, second.y);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    EXPECT_EQ(view.m_lStartX, 30);
    EXPECT_EQ(view.m_lStartY, 40);
    EXPECT_EQ(view.m_lEndX, 31);
    EXPECT_EQ(view.m_lEndY, 41);
    EXPECT_EQ(view.m_bDragging, 0);
    EXPECT_EQ(view.m_bRectShown, 1);
    EXPECT_EQ(GetCapture(), nullptr);
    UpdateWindow(dlg);
    EXPECT_TRUE(km::platform::ui::SaveWindowPng(dlg, (SnapshotFolder() / "update_dblclk.png").string()));
  });
}

TEST_F(UpdateDialogTest, AClickWithoutMovementKeepsTheZoomAndMovesTheView) {
  d.zoomStep.SetLong(0, 2);
  Run([this](HWND, SDKUpdateC& control) {
    HWND image = control.m_hImageWnd;
    SDKUpdateImgC& view = *control.Image();
    const int32_t zoom = view.m_lZoom;
    RECT rc{};
    GetClientRect(image, &rc);
    const int x = rc.right - 20, y = rc.bottom / 2;
    const int h0 = GetScrollPos(image, SB_HORZ), v0 = GetScrollPos(image, SB_VERT);
    SendMessage(image, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessage(image, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    EXPECT_EQ(view.m_bRectShown, 1);
    SendMessage(image, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
    EXPECT_EQ(view.m_lZoom, zoom);
    EXPECT_EQ(d.zoomStep.GetLong(0), 2);
    EXPECT_EQ(view.m_bRectShown, 0);
    EXPECT_EQ(GetScrollPos(image, SB_HORZ), h0 + x * 100 / zoom + 1);
    EXPECT_EQ(GetScrollPos(image, SB_VERT), v0 + y * 100 * rc.right / zoom / rc.bottom + 1);
    // A right click without a band does nothing.
    const size_t before = m_host.written.size();
    SendMessage(image, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
    EXPECT_EQ(m_host.written.size(), before);
  });
}

TEST_F(UpdateDialogTest, TheBarsPanWithinTheirRange) {
  d.zoomStep.SetLong(0, 2);  // half the page is seen
  Run([](HWND, SDKUpdateC& control) {
    HWND image = control.m_hImageWnd;
    ASSERT_EQ(Page(image, SB_HORZ), 50);
    const int top = 100 - 50 + 1;  // the last position a bar of page 50 takes
    const struct {
      int from;
      UINT message;
      int code;
      int to;
    } cases[] = {
        {1, WM_HSCROLL, SB_LINEDOWN, 2},     {1, WM_HSCROLL, SB_BOTTOM, top},   {top, WM_HSCROLL, SB_LINEDOWN, top},
        {10, WM_VSCROLL, SB_PAGEUP, 1},      {10, WM_VSCROLL, SB_PAGEDOWN, top}, {30, WM_VSCROLL, SB_TOP, 1},
        {30, WM_VSCROLL, SB_ENDSCROLL, 30},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.message << " " << c.code << " from " << c.from);
      const int bar = c.message == WM_HSCROLL ? SB_HORZ : SB_VERT;
      SetScrollPos(image, bar, c.from, FALSE);
      EXPECT_EQ(SendMessage(image, c.message, MAKEWPARAM(c.code, 0), 0), 0);
      EXPECT_EQ(GetScrollPos(image, bar), c.to);
    }
  });
}

TEST_F(UpdateDialogTest, KeysStepThroughAndDeleteAreasAndPan) {
  d.countFront.SetLong(0, 3);
  d.countBack.SetLong(0, 2);
  d.window.SetLong(0, 3);
  d.zoomStep.SetLong(0, 2);
  Run([this](HWND, SDKUpdateC& control) {
    HWND wrapper = control.GetWrapper();
    HWND image = control.m_hImageWnd;
    EXPECT_EQ(SendMessage(wrapper, WM_GETDLGCODE, 0, 0) & 0x87, 0x87);
    // Areas in the order 1, 2, 3, -1, -2 and round again.
    const struct {
      UINT message;
      WPARAM key;
      int32_t window;
    } steps[] = {{WM_KEYDOWN, VK_DOWN, -1}, {WM_KEYDOWN, VK_DOWN, -2}, {WM_KEYDOWN, VK_DOWN, 1},
                 {WM_KEYDOWN, VK_UP, -2},   {WM_KEYDOWN, VK_UP, -1},   {WM_KEYDOWN, VK_UP, 3},
                 {WM_CHAR, VK_TAB, -1},     {WM_KEYDOWN, VK_UP, 3},    {WM_KEYDOWN, VK_UP, 2}};
    for (const auto& s : steps) {
      SendMessage(wrapper, s.message, s.key, 0);
      EXPECT_EQ(d.window.GetLong(0), s.window) << s.key;
    }
    // The arrows also pan a page: Up stopped at the start, Down moves half the page on.
    EXPECT_EQ(GetScrollPos(image, SB_VERT), 1);
    SendMessage(wrapper, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(GetScrollPos(image, SB_VERT), 51);
    SendMessage(wrapper, WM_KEYDOWN, VK_UP, 0);

    // Area 2 of 3 is not the last: a beep. Area 3 goes, and 2 is current.
    const size_t beeps = km::platform::MessageBeepCount();
    EXPECT_EQ(SendMessage(wrapper, WM_KEYDOWN, VK_DELETE, 0), 0);
    EXPECT_EQ(km::platform::MessageBeepCount(), beeps + 1);
    EXPECT_EQ(d.countFront.GetLong(0), 3);
    SendMessage(wrapper, WM_KEYDOWN, VK_DOWN, 0);
    ASSERT_EQ(d.window.GetLong(0), 3);
    SendMessage(wrapper, WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(d.countFront.GetLong(0), 2);
    EXPECT_EQ(d.window.GetLong(0), 2);
  });
}

TEST_F(UpdateDialogTest, WithoutAPaintCallbackTheMouseDoesNothing) {
  d.m_pfnPaint = 0;
  Run([](HWND, SDKUpdateC& control) {
    SDKUpdateImgC& view = *control.Image();
    ZoomInto(control.m_hImageWnd, 10, 10, 50, 50);
    EXPECT_EQ(view.m_bDragging, 0);
    EXPECT_EQ(view.m_bRectShown, 0);
    EXPECT_EQ(view.m_lZoom, 1);  // never computed
  });
}

// ---- The layout alone ----

class UpdateLayoutTest : public km::test::TempRootTest {
 protected:
  // A started driver at 200 dpi on the page given; a dialog (framed, or a tab page) from 0 to 600
  // high with the control's top at 10.
  void Start(std::vector<SDKDefValueEntry> table, DWORD style = WS_POPUP | WS_DLGFRAME) {
    d.table = std::move(table);
    d.OpenAndStart();
    d.xResolution.SetRational(0, SDKRatC(200));
    d.yResolution.SetRational(0, SDKRatC(200));
    m_dialog = CreateWindowEx(0, "STATIC", "", style, 0, 0, 500, 600, nullptr, nullptr, nullptr, nullptr);
    POINT top{0, 10};
    ScreenToClient(m_dialog, &top);
    m_wrapper = CreateWindowEx(0, "STATIC", "", WS_CHILD, 200, top.y, 100, 100, m_dialog, nullptr, nullptr, nullptr);
    m_control.Attach(&d);
    m_control.m_hChild = m_wrapper;
    m_control.m_bChildIsWrapper = 1;
    GetWindowRect(m_dialog, &m_control.m_rcParentAtCreation);
  }
  void TearDown() override {
    m_control.m_hChild = nullptr;
    if (m_dialog) DestroyWindow(m_dialog);
  }
  RECT Dialog() const {
    RECT rc{};
    GetWindowRect(m_dialog, &rc);
    return rc;
  }
  LifeDriverC d;
  SDKUpdateC m_control;
  HWND m_dialog = nullptr;
  HWND m_wrapper = nullptr;
};

TEST_F(UpdateLayoutTest, ALegalPageAt200DpiIs582PixelsHighUnderADialogBottomAt600) {
  Start(LegalTable());
  m_control.Layout(true);
  EXPECT_EQ(m_control.m_lPageWidth, 1700);
  EXPECT_EQ(m_control.m_lPageLength, 2800);
  // 600 - 10 - 8, and 582 × 1700 ÷ 2800 wide.
  EXPECT_EQ(m_control.m_rcImage.bottom, 582);
  EXPECT_EQ(m_control.m_rcImage.right, 582 * 1700 / 2800);
  RECT wrapper{};
  GetWindowRect(m_wrapper, &wrapper);
  EXPECT_EQ(Dialog().right, wrapper.right + 8);
}

TEST_F(UpdateLayoutTest, ATabPageIsFittedAsAFramedDialog) {
  Start(LegalTable(), WS_POPUP);
  m_control.Layout(true);
  EXPECT_EQ(m_control.m_rcImage.bottom, 582);  // the margin of 8 as well
  RECT wrapper{};
  GetWindowRect(m_wrapper, &wrapper);
  EXPECT_EQ(Dialog().right, wrapper.right + 8);
  EXPECT_EQ(Dialog().bottom, 600);
}

class UpdateExtentTest : public UpdateLayoutTest, public testing::WithParamInterface<const char*> {};

TEST_P(UpdateExtentTest, APageWithoutExtentGetsAnEmptyImageAndLeavesTheDialog) {
  Start(PageTable(GetParam()));
  m_control.m_rcControl = RECT{0, 0, 1, 1};
  m_control.Layout(true);
  EXPECT_EQ(m_control.m_lPageWidth * m_control.m_lPageLength, 0);
  EXPECT_EQ(m_control.m_rcImage.right, 0);
  EXPECT_EQ(m_control.m_rcImage.bottom, 0);
  EXPECT_EQ(Dialog().right, 500);
  EXPECT_EQ(Dialog().bottom, 600);
}

INSTANTIATE_TEST_SUITE_P(Pages, UpdateExtentTest, testing::Values("Strip,8.5in,0in", "Strip,0in,14in"));

}  // namespace
