// The area dialog opened for preview through ZonMain: its image window calls the host's paint
// callback, which a recording host answers and paints, or, for a host without one, the kit's own
// preview scans the page and draws it; the dialog is saved as PNG.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "kit/preview/SDKPreviewImage.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"
#include "runtime/hostobjects.h"
#include "runtime/imagemodules.h"
#include "testsupport/PreviewHost.h"
#include "platform/ui/modal.h"
#include "ui_dialogend_fixture.h"
#include "ui_dialogs_fixture.h"

namespace {

using km::runtime::HostObjectKind;

struct PaintCall {
  uint32_t code;
  uint32_t value;  // a write's value; a paint record's size
};
std::vector<PaintCall> g_paintCalls;
uint32_t g_paintUser = 0;

// The host: an image of 425 x 550 pixels at 50 dpi, painted as a page with a dark band.
int32_t RecordingPaint(uint32_t code, uint32_t data, uint32_t user) {
  g_paintUser = user;
  const uint32_t op = code & 0xFFFF, id = code >> 16;
  uint32_t value = op == SDK_PAINT_WRITE ? data : 0;
  if (op == SDK_PAINT_READ) {
    if (const int32_t answer = previewhost::AnswerImageRead(id, data)) return answer;
  } else if (op == SDK_PAINT_PAINT) {
    auto* record = static_cast<SDKPaintRecord*>(km::runtime::ResolveHostObject(data, HostObjectKind::Record));
    if (!record) return ZON_ERR_PARAM;
    value = record->dwSize;
    HDC dc = static_cast<HDC>(km::runtime::ResolveHostObject(record->hDC, HostObjectKind::Other));
    if (!dc) return ZON_ERR_PARAM;
    RECT page{record->rcClient[0], record->rcClient[1], record->rcClient[2], record->rcClient[3]};
    FillRect(dc, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT band{page.left + 10, page.top + 20, page.right - 10, page.top + 40};
    FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
  }
  g_paintCalls.push_back({code, value});
  return 0;
}

// The left-button messages a window's procedure is given, recorded by a subclass that passes
// each message on.
std::vector<UINT> g_buttonMessages;
WNDPROC g_imageProc = nullptr;
LRESULT RecordButtons(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_LBUTTONDBLCLK) g_buttonMessages.push_back(msg);
  return CallWindowProc(g_imageProc, hwnd, msg, wParam, lParam);
}

void PumpPreviewInput() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

class PreviewDialogTest : public uitest::ModelDialogUiTest {
 protected:
  void SetUp() override {
    uitest::ModelDialogUiTest::SetUp();
    g_paintCalls.clear();
    m_callback = km::runtime::RegisterHostFunction(&RecordingPaint, HostObjectKind::PaintCallback);
  }
  void TearDown() override {
    uitest::ModelDialogUiTest::TearDown();
    km::runtime::UnregisterHostObject(m_callback);
  }
  // Opens the area dialog with these flags, runs the script's steps, then cancels it.
  void RunAreaDialog(uint32_t flags, const std::function<void(HWND)>& step) {
    km::platform::ui::ModalScript script;
    script.Then(step);
    script.Command(IDCANCEL);
    const int32_t result = Send(zonmsg::kAreaDialog, 0, flags);
    EXPECT_TRUE(result == 0 || result == ZON_ERR_CANCEL) << result;
    EXPECT_EQ(script.Remaining(), 0u);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
  }
  uint32_t m_callback = 0;
};

TEST_F(PreviewDialogTest, TheImageWindowOpensViewsPaintsAndClosesThroughTheHost) {
  StartSimulated();
  ASSERT_EQ(Send(ZON_DRV_SET_PAINT_CALLBACK, m_callback, 77), 0);
  ASSERT_EQ(g_paintCalls.size(), 1u);  // the install opens it
  EXPECT_EQ(g_paintCalls[0].code, SDK_PAINT_OPEN);
  g_paintCalls.clear();
  RunAreaDialog(0x8, [](HWND dialog) {
    HWND preview = GetDlgItem(dialog, 1000);
    ASSERT_TRUE(preview);
    UpdateWindow(dialog);
    km::test::SaveSnapshot(dialog, "km310_area_preview");
  });
  EXPECT_EQ(g_paintUser, 77u);
  ASSERT_FALSE(g_paintCalls.empty());
  EXPECT_EQ(g_paintCalls.front().code, SDK_PAINT_OPEN);
  EXPECT_EQ(g_paintCalls.back().code, SDK_PAINT_CLOSE);
  // The first view: the four reads, then the zoom, the position and the view mode written.
  const auto code = [](uint32_t id, uint32_t op) { return id << 16 | op; };
  const uint32_t expected[] = {code(0x11A, 3), code(0x11B, 3), code(0x100, 3),    code(0x101, 3), code(0x1000, 4),
                               code(0x11E, 4), code(0x11F, 4), code(0x1002, 4), code(0x1003, 4)};
  ASSERT_GE(g_paintCalls.size(), 1 + std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(g_paintCalls[1 + i].code, expected[i]) << i;
  EXPECT_EQ(g_paintCalls[8].value, 4u);
  EXPECT_EQ(g_paintCalls[9].value, 1u);
  bool painted = false;
  for (const PaintCall& call : g_paintCalls) {
    if (call.code != SDK_PAINT_PAINT) continue;
    painted = true;
    EXPECT_EQ(call.value, 40u);
  }
  EXPECT_TRUE(painted);
}

TEST_F(PreviewDialogTest, WithoutThePreviewFlagNoImageWindowCallsTheHost) {
  StartSimulated();
  ASSERT_EQ(Send(ZON_DRV_SET_PAINT_CALLBACK, m_callback, 77), 0);
  g_paintCalls.clear();
  RunAreaDialog(0, [](HWND dialog) {
    HWND preview = GetDlgItem(dialog, 1000);
    ASSERT_TRUE(preview);
    EXPECT_EQ(FindWindowEx(preview, nullptr, "SDKPrevImg", nullptr), nullptr);
    km::test::SaveSnapshot(dialog, "km310_area_no_preview");
  });
  EXPECT_TRUE(g_paintCalls.empty());
}

// The kit's own preview, for a host without a paint callback of its own: the area dialog's
// preview button scans a page through the driver's chain into the runtime's image module
// "ZONMOPAL" and the image window draws it. The host passes what the driver sends to its own
// instance through its chain (here straight to ZonMain), as a host's chain does.
constexpr int kAreaPushButton = 1243;  // the extended dialog's first page: "Area..."
int32_t g_forwarding = 0;
int32_t ForwardToTheInstance(const km::testhost::ChainMessage& m) {
  // What the instance sends up while the host passes it a message is not passed down again.
  if (g_forwarding > 0 && ((m.code & 0xFFFF) == ZON_DRV_SCANAHEADCLEAR || (m.code & 0xFFFF) == ZON_DRV_STACK)) return 0;
  ++g_forwarding;
  const int32_t answer = ZonMain(static_cast<uint32_t>(m.handle), static_cast<uint16_t>(m.code & 0xFFFF), m.param1,
                                 m.param2);
  --g_forwarding;
  return answer;
}

class OwnPreviewTest : public dialogend::DialogEndTest {};

// The extended dialog's area dialog, offered with the preview, on a started driver whose host has
// no preview callback: its preview button scans the first page into the image window.
TEST_F(OwnPreviewTest, ThePreviewButtonShowsThePageThroughTheKitsOwnPreview) {
  StartOnScanner(km::devsim::DefaultConfig());
  for (uint16_t code : {ZON_TAG_GET_LONG, ZON_TAG_SET_LONG, ZON_TAG_SET_RATIONAL, ZON_CHOICE_GET_LONG,
                        ZON_CHOICE_GET_RATIONAL, ZON_DRV_SETNEXT, ZON_DRV_SET_PAINT_CALLBACK, ZON_DRV_SSTACK,
                        ZON_DRV_SPAGE, ZON_DRV_FORWARD, ZON_DRV_DATA, ZON_DRV_EPAGE, ZON_DRV_ESTACK})
    m_host.Host().AnswerWith(code, ForwardToTheInstance);
  int32_t before = 0;
  ASSERT_EQ(Send(ZON_TAG_GET_LONG, 0x11A, reinterpret_cast<uintptr_t>(&before)), 0);
  dialogend::EndingRecord host;
  host.record.dwFlags = 0x8;  // the area dialog offers the preview
  HWND sheet = OpenExtendedDialog(host);
  ASSERT_TRUE(sheet);
  size_t darkBefore = 0, darkAfter = 0;
  km::platform::ui::ModalScript script;
  script.Then([&](HWND area) {
    HWND wrapper = GetDlgItem(area, 1121);
    HWND button = wrapper ? GetWindow(wrapper, GW_CHILD) : nullptr;
    ASSERT_TRUE(button && IsWindowEnabled(button));
    HWND preview = GetDlgItem(area, 1000);
    HWND image = preview ? FindWindowEx(preview, nullptr, "SDKPrevImg", nullptr) : nullptr;
    ASSERT_TRUE(image);
    auto dark = [image] {
      HBITMAP shot = km::platform::ui::RenderWindow(image);
      BITMAP bm{};
      GetObject(shot, sizeof bm, &bm);
      size_t n = 0;
      for (int y = 0; y < bm.bmHeight; ++y) {
        for (int x = 0; x < bm.bmWidth; ++x) {
          const COLORREF c = km::platform::ui::BitmapPixel(shot, x, y);
          n += GetRValue(c) < 96 && GetGValue(c) < 96 && GetBValue(c) < 96;
        }
      }
      DeleteObject(shot);
      return n;
    };
    darkBefore = dark();
    SendMessage(button, BM_CLICK, 0, 0);
    UpdateWindow(area);
    darkAfter = dark();
    km::test::SaveSnapshot(area, "km310_area_own_preview");
  });
  script.Command(IDOK);
  Push(sheet, kAreaPushButton);
  EXPECT_EQ(script.Remaining(), 0u);
  SendMessage(sheet, WM_COMMAND, IDCANCEL, 0);
  PumpUntilGone(sheet);
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  // The page's print shows on the white page (before, only the area's marks are dark); the scan's
  // settings are as they were.
  EXPECT_GT(darkAfter, darkBefore + 5000) << darkBefore;
  int32_t after = 0;
  ASSERT_EQ(Send(ZON_TAG_GET_LONG, 0x11A, reinterpret_cast<uintptr_t>(&after)), 0);
  EXPECT_EQ(after, before);
  EXPECT_EQ(m_host.Host().Count(ZON_DRV_SET_PAINT_CALLBACK), 1u);
  EXPECT_EQ(km::runtime::LiveModuleCount(), 0u);
}

// The preview control and its image window take double clicks: a second press on the image
// within the double-click time arrives as a double click, which the image window leaves to the
// default procedure, so the editing sees one press. The control's background is light grey.
TEST_F(PreviewDialogTest, ASecondPressOnTheImageArrivesAsADoubleClick) {
  StartSimulated();
  ASSERT_EQ(Send(ZON_DRV_SET_PAINT_CALLBACK, m_callback, 77), 0);
  RunAreaDialog(0x8, [](HWND dialog) {
    HWND preview = GetDlgItem(dialog, 1000);
    ASSERT_TRUE(preview);
    HWND image = FindWindowEx(preview, nullptr, "SDKPrevImg", nullptr);
    ASSERT_TRUE(image);
    for (HWND w : {preview, image}) EXPECT_NE(GetClassLong(w, GCL_STYLE) & CS_DBLCLKS, 0u);
    EXPECT_EQ(GetClassLongPtr(preview, GCLP_HBRBACKGROUND), reinterpret_cast<ULONG_PTR>(GetStockObject(LTGRAY_BRUSH)));
    EXPECT_EQ(GetClassLongPtr(image, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_INACTIVEBORDER + 1));
    UpdateWindow(dialog);
    km::test::SaveSnapshot(dialog, "km310_area_preview_dblclk");

    g_buttonMessages.clear();
    g_imageProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(image, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordButtons)));
    POINT pt{20, 20};
    ClientToScreen(image, &pt);
    km::platform::ui::ResetInput();
    km::platform::ui::InjectClick(pt.x, pt.y);
    km::platform::ui::InjectClick(pt.x, pt.y);
    PumpPreviewInput();
    SetWindowLongPtr(image, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_imageProc));
    EXPECT_EQ(g_buttonMessages,
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
  });
}

}  // namespace
