// SDKImageListC: a tag's value shown as a bitmap, stepped through its choice by clicks.
#include "kit/controls/SDKImageListC.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/controls.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/resources.h"

namespace {

// Whether a text begins with a word, in any case.
bool BeginsWithWord(const char* pszText, const char* pszWord) {
  // A text shorter than the word fails at its terminator, so the loop does not read past it; "Both
  // sides" begins with "both". The casts keep characters above 127 from reaching tolower as
  // negative values.
  for (; *pszWord; ++pszText, ++pszWord)
    if (std::tolower(static_cast<unsigned char>(*pszText)) != std::tolower(static_cast<unsigned char>(*pszWord)))
      return false;
  return true;
}

// Only a missing property or one starting with '0' is off: "1" and "yes" are on, and so is a
// property with no text.
bool IsOnValue(const char* pszValue) { return pszValue && pszValue[0] != '0'; }

// The colour depth flag of the image list for a bitmap's depth.
UINT DepthFlag(int bitsPerPixel) {
  // Other depths add no flag, which leaves the choice to the image list's default.
  switch (bitsPerPixel) {
    case 16: return ILC_COLOR16;
    case 24: return ILC_COLOR24;
    case 32: return ILC_COLOR32;
    default: return 0;
  }
}

// The colour of a bitmap's top-left pixel.
COLORREF TopLeftColour(HBITMAP hBitmap) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, hBitmap);
  const COLORREF colour = GetPixel(dc, 0, 0);
  // The bitmap has to leave the device context before it is used further: a bitmap can be selected
  // into only one context at a time, and one still selected cannot be deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  return colour;
}

}  // namespace

SDKImageListC::~SDKImageListC() {
  if (m_hImageList) m_CommonControls.ImageListDestroy(m_hImageList);
  if (m_hBackground) DeleteObject(m_hBackground);
}

void SDKImageListC::Register() { RegisterControlClass("SDKImageList", WndProc, COLOR_BTNFACE + 1); }
void SDKImageListC::Unregister() { UnregisterControlClass("SDKImageList"); }

bool SDKImageListC::ParseProperties(const char* pszText) {
  if (!SDKCustCtrlC::ParseProperties(pszText)) return false;
  // Looked up as every control looks its properties up: the first whose name begins with the
  // key, so "shrinkfactor" alone answers "shrink" too.
  if (IsOnValue(GetProperty("mask"))) m_dwFlags |= kMasked;
  if (IsOnValue(GetProperty("shrink"))) m_dwFlags |= kShrink;
  // Draw applies these flags; with another word, or none, the picture stays at the left and top
  // edges.
  if (const char* center = GetProperty("center")) {
    if (BeginsWithWord(center, "both")) m_dwFlags |= kCenterHorizontal | kCenterVertical;
    else if (BeginsWithWord(center, "horizontal")) m_dwFlags |= kCenterHorizontal;
    else if (BeginsWithWord(center, "vertical")) m_dwFlags |= kCenterVertical;
  }
  // A text without a number gives 0, which BuildImageList treats as no shrinking.
  if (const char* factor = GetProperty("shrinkfactor")) m_iShrinkFactor = std::atoi(factor);
  // Has to follow the "mask" property, because clearing takes effect only for masked pictures; one
  // drawn without a mask covers what was under it.
  if (IsOnValue(GetProperty("clear")) && (m_dwFlags & kMasked)) m_dwFlags |= kClearBackground;
  return true;
}

// Returns a new bitmap scaled down by area averaging, which the caller must delete; hSource stays
// the caller's too. Null comes back for a size that is not positive or is larger than the source,
// or when reading or creating a bitmap fails.
HBITMAP SDKImageListC::ReduceBitmap(HBITMAP hSource, int32_t w, int32_t h) {
  BITMAP info{};
  if (!GetObject(hSource, sizeof(info), &info) || w <= 0 || h <= 0 || w > info.bmWidth || h > info.bmHeight)
    return nullptr;
  const int64_t sw = info.bmWidth, sh = info.bmHeight;
  // Rows of a device-independent bitmap are padded to a multiple of 4 bytes: 5 pixels take 15
  // bytes and are stored in 16.
  const size_t sourceStride = ((static_cast<size_t>(sw) * 3 + 3) / 4) * 4;
  std::vector<uint8_t> source(sourceStride * static_cast<size_t>(sh));
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = static_cast<LONG>(sw);
  header.bmiHeader.biHeight = -static_cast<LONG>(sh);  // top-down
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 24;
  HDC screen = GetDC(nullptr);
  const int read = GetDIBits(screen, hSource, 0, static_cast<UINT>(sh), source.data(), &header, DIB_RGB_COLORS);
  // GetDIBits returns the number of rows it copied, so a partial read counts as a failure.
  if (read != sh) {
    ReleaseDC(nullptr, screen);
    return nullptr;
  }
  // Positions along each axis in units of 1/(source size) of a target pixel: source pixel x spans
  // [x * w, (x + 1) * w), target pixel t spans [t * sw, (t + 1) * sw). A source pixel covers at
  // most two target pixels per axis; the product of the two overlaps, over sw * sh, is the share
  // of its area in a target pixel, and the target pixel's value is the sum of the shares times
  // (w * h) / (sw * sh) (the two divisions combined into one at the end).
  struct Span {
    int32_t first;
    int64_t firstShare, secondShare;
  };
  // From 3 pixels to 2: pixel 0 spans [0, 2) and gives 2 to target 0, pixel 1 spans [2, 4) and
  // gives 1 to each target, pixel 2 spans [4, 6) and gives 2 to target 1. Each target thus
  // collects 3, the source size. Two shares are enough only because the target is not larger than
  // the source, which the check at the top ensures.
  auto spans = [](int64_t sourceSize, int64_t targetSize) {
    std::vector<Span> out(static_cast<size_t>(sourceSize));
    for (int64_t x = 0; x < sourceSize; ++x) {
      const int64_t begin = x * targetSize, end = begin + targetSize;
      const int64_t t = begin / sourceSize, boundary = (t + 1) * sourceSize;
      out[static_cast<size_t>(x)] = end <= boundary ? Span{static_cast<int32_t>(t), targetSize, 0}
                                                    : Span{static_cast<int32_t>(t), boundary - begin, end - boundary};
    }
    return out;
  };
  const std::vector<Span> columns = spans(sw, w), rows = spans(sh, h);
  // A sum reaches at most 255 * sw * sh, which can exceed 32 bits for a large bitmap.
  std::vector<uint64_t> sums(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
  auto add = [&](int32_t tx, int32_t ty, int64_t share, const uint8_t* pixel) {
    uint64_t* sum = &sums[(static_cast<size_t>(ty) * static_cast<size_t>(w) + static_cast<size_t>(tx)) * 3];
    for (int c = 0; c < 3; ++c) sum[c] += static_cast<uint64_t>(share) * pixel[c];
  };
  for (int64_t y = 0; y < sh; ++y) {
    const Span& row = rows[static_cast<size_t>(y)];
    const uint8_t* line = source.data() + sourceStride * static_cast<size_t>(y);
    for (int64_t x = 0; x < sw; ++x) {
      const Span& column = columns[static_cast<size_t>(x)];
      const uint8_t* pixel = line + x * 3;
      add(column.first, row.first, column.firstShare * row.firstShare, pixel);
      // The test also guards the index: the last source pixel ends exactly on the last target's
      // boundary, so its second share is 0 and column.first + 1, which would lie outside, is not
      // used.
      if (column.secondShare) add(column.first + 1, row.first, column.secondShare * row.firstShare, pixel);
      if (row.secondShare) {
        add(column.first, row.first + 1, column.firstShare * row.secondShare, pixel);
        if (column.secondShare) add(column.first + 1, row.first + 1, column.secondShare * row.secondShare, pixel);
      }
    }
  }
  // The shares that fall into one target pixel add up to this area, so it is the divisor, and
  // adding half of it rounds to nearest. For a row of 0, 90, 255 reduced to two pixels the area is
  // 3: (0 * 2 + 90 * 1 + 1) / 3 = 30 and (90 * 1 + 255 * 2 + 1) / 3 = 200.
  const uint64_t area = static_cast<uint64_t>(sw * sh);
  const size_t targetStride = ((static_cast<size_t>(w) * 3 + 3) / 4) * 4;
  std::vector<uint8_t> target(targetStride * static_cast<size_t>(h), 0);
  for (int32_t ty = 0; ty < h; ++ty)
    for (int32_t tx = 0; tx < w; ++tx)
      for (int c = 0; c < 3; ++c)
        target[targetStride * static_cast<size_t>(ty) + static_cast<size_t>(tx) * 3 + static_cast<size_t>(c)] =
            static_cast<uint8_t>((sums[(static_cast<size_t>(ty) * static_cast<size_t>(w) + static_cast<size_t>(tx)) * 3 +
                                       static_cast<size_t>(c)] + area / 2) / area);
  // Created against the screen, so it has the display's colour depth and not the 24 bits used for
  // the calculation; the caller reads its description again for that reason.
  HBITMAP reduced = CreateCompatibleBitmap(screen, w, h);
  header.bmiHeader.biWidth = w;
  // Negative again, since the target rows were also filled from the top down.
  header.bmiHeader.biHeight = -h;
  if (reduced) SetDIBits(screen, reduced, 0, static_cast<UINT>(h), target.data(), &header, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return reduced;
}

void SDKImageListC::BuildImageList(const char* pszPrefix, int32_t iTargetWidth, int32_t iTargetHeight) {
  // The whole choice, also of values the tag does not offer now.
  const bool fullAccess = m_pDriver && m_pDriver->m_bFullAccess;
  if (m_pDriver) m_pDriver->m_bFullAccess = true;
  // Puts the access flag back on every way out, including a code thrown by the tag, which Update
  // catches.
  struct RestoreC {
    SDKDriverBaseC* pDriver;
    bool bKept;
    ~RestoreC() {
      if (pDriver) pDriver->m_bFullAccess = bKept;
    }
  } restore{m_pDriver, fullAccess};
  SDKChoiceHolderC holder;
  m_pTag->GetChoice(holder);
  const int32_t n = holder->GetCount();
  // Sized for the whole choice, but only the first m_iCount entries are in use. Entry k belongs to
  // image k, not to choice k: for values 1, 2, 5 with no bitmap for 2, it holds 1, 5 and m_iCount
  // is 2.
  m_Values.assign(static_cast<size_t>(n > 0 ? n : 0), 0);
  m_iCount = 0;
  const std::string prefix = pszPrefix ? pszPrefix : "";
  UINT depthFlags = 0;
  HMODULE resources = m_pDriver ? m_pDriver->GetModuleHandle() : nullptr;
  for (int32_t i = 0; i < n; ++i) {
    // A tag of type 4 gives its numbers directly; for the others the choice text is converted, and
    // a text without a leading number counts as 0.
    const int32_t value = m_pTag->GetType() == 4 ? static_cast<int32_t>(holder->GetLong(i))
                                                  : std::atoi(m_pTag->GetChoiceText(i, m_dwMask));
    // The prefix "LAMP" and the value 3 look for the resource "LAMP3".
    const std::string name = prefix + std::to_string(value);
    // A DIB section keeps the resource's own colour depth, which is what DepthFlag is to be given.
    constexpr UINT kLoad = LR_CREATEDIBSECTION | LR_VGACOLOR;
    auto bitmap = static_cast<HBITMAP>(LoadImage(resources, name.c_str(), IMAGE_BITMAP, 0, 0, kLoad));
    if (!bitmap) bitmap = static_cast<HBITMAP>(LoadImage(SDKGetModuleInstance(), name.c_str(), IMAGE_BITMAP, 0, 0, kLoad));
    if (!bitmap) continue;
    BITMAP info{};
    GetObject(bitmap, sizeof(info), &info);
    // Update passes a size only when shrinking is on. Each axis is limited on its own, without
    // keeping the proportions: a 64 by 32 bitmap in a 48 by 48 window becomes 48 by 32, and a
    // factor of 50 then makes it 24 by 16.
    if (iTargetWidth > 0 && iTargetHeight > 0) {
      int32_t w = std::min<int32_t>(iTargetWidth, info.bmWidth);
      int32_t h = std::min<int32_t>(iTargetHeight, info.bmHeight);
      const int32_t shrunkWidth = static_cast<int32_t>(static_cast<int64_t>(w) * m_iShrinkFactor / 100);
      const int32_t shrunkHeight = static_cast<int32_t>(static_cast<int64_t>(h) * m_iShrinkFactor / 100);
      // A factor of 100 or more, or one giving 0 or less, leaves the size as it was.
      if (shrunkWidth > 0 && shrunkWidth < w) w = shrunkWidth;
      if (shrunkHeight > 0 && shrunkHeight < h) h = shrunkHeight;
      HBITMAP reduced = ReduceBitmap(bitmap, w, h);
      // The loaded bitmap is no longer needed whether or not the reduction worked.
      DeleteObject(bitmap);
      bitmap = reduced;
      if (!bitmap) continue;
      GetObject(bitmap, sizeof(info), &info);
    }
    // This pixel gives the mask colour, so the corner must show the background. It is read after
    // the reduction, which may have changed its colour.
    const COLORREF topLeft = TopLeftColour(bitmap);
    depthFlags |= DepthFlag(info.bmBitsPixel);
    // The first bitmap found fixes the image size and depth for the whole list, and Draw centres
    // by its measures.
    if (!m_hImageList) {
      m_hImageList = m_CommonControls.ImageListCreate(info.bmWidth, info.bmHeight,
                                                      ((m_dwFlags & kMasked) ? ILC_MASK : 0) | depthFlags, n, 4);
      m_BitmapInfo = info;
    }
    const int added = (m_dwFlags & kMasked) ? m_CommonControls.ImageListAddMasked(m_hImageList, bitmap, topLeft)
                                            : m_CommonControls.ImageListAdd(m_hImageList, bitmap, nullptr);
    // The image list keeps its own copy of the pixels, so the handle is freed whether or not the
    // addition worked.
    DeleteObject(bitmap);
    // A failed addition takes no entry in m_Values, which keeps its positions equal to the image
    // indexes.
    if (added < 0) continue;
    m_Values[static_cast<size_t>(m_iCount++)] = value;
  }
}

// Returns the image index for a value, or -1. The search goes forward from the current image and
// then back, so with values 4, 7, 4, 9 and image 2 current, the value 4 stays at 2 and does not
// jump to 0.
int32_t SDKImageListC::FindImage(int32_t lValue) const {
  if (m_iCount <= 0) return -1;
  const int32_t from = m_iCurrent >= 0 && m_iCurrent < m_iCount ? m_iCurrent : 0;
  for (int32_t i = from; i < m_iCount; ++i)
    if (m_Values[static_cast<size_t>(i)] == lValue) return i;
  for (int32_t i = from; i >= 0; --i)
    if (m_Values[static_cast<size_t>(i)] == lValue) return i;
  return -1;
}

void SDKImageListC::Update() {
  if (!m_pTag) return;
  try {
    // The first call only builds the list; the value is looked up in a later one. While no bitmap
    // has been found the list stays null, and each call tries again.
    if (!m_hImageList) {
      // Stays zero without the shrink flag, which tells BuildImageList to keep the bitmaps at
      // their own size.
      RECT client{};
      if (m_dwFlags & kShrink) GetClientRect(m_hChild, &client);
      BuildImageList(m_pszParam, client.right, client.bottom);
      return;
    }
    HWND wrapper = GetWrapper();
    m_pTag->SetDialogWindow(GetParent(wrapper));
    if (m_pTag->IsSettable()) {
      ShowBoth(true);
      const char* text = m_pTag->GetValueText(0, m_dwMask);
      const int32_t image = FindImage(std::atoi(text ? text : ""));
      // A value without an image leaves the previous picture in place.
      if (image >= 0) m_iCurrent = image;
      // Makes the button ask for drawing again, which arrives as WM_DRAWITEM and runs Draw.
      InvalidateRect(m_hChild, nullptr, FALSE);
      EnableBoth(IsTagEnabled());
      ShowRelatedItems(true);
    } else {
      EnableBoth(false);
      ShowBoth(false);
      ShowRelatedItems(false);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

// Moves the tag to the choice after the current one, from the last back to the first. It steps
// through the choice itself, so values without a bitmap are visited too.
void SDKImageListC::OnPush() {
  if (!m_pTag) return;
  SDKChoiceHolderC holder;
  m_pTag->GetChoice(holder);
  const int32_t n = holder->GetCount();
  char current[64] = "";
  SDKCopyText(current, m_pTag->GetValueText(0, m_dwMask), sizeof(current));
  for (int32_t i = 0; i < n; ++i) {
    char entry[64] = "";
    // Cut to 63 characters just as the current text was, so a longer text still matches its own
    // entry.
    SDKCopyText(entry, m_pTag->GetChoiceText(i, m_dwMask), sizeof(entry));
    if (std::strcmp(entry, current) != 0) continue;
    char next[64] = "";
    SDKCopyText(next, m_pTag->GetChoiceText(i + 1 < n ? i + 1 : 0, m_dwMask), sizeof(next));
    m_pTag->SetText(next, m_dwMask);
    m_pDriver->UpdateControls(0);
    return;
  }
}

void SDKImageListC::Draw(DRAWITEMSTRUCT* pItem) {
  // Changes of focus or selection alone are ignored, since the picture does not look different for
  // them.
  if (!(pItem->itemAction & ODA_DRAWENTIRE)) return;
  RECT& r = pItem->rcItem;
  // A 40 pixel wide bitmap in a 100 pixel wide item starts at (100 - 40) / 2 = 30; one that is as
  // wide as the item or wider keeps the left edge.
  if ((m_dwFlags & kCenterHorizontal) && m_BitmapInfo.bmWidth < r.right) r.left = (r.right - m_BitmapInfo.bmWidth) / 2;
  if ((m_dwFlags & kCenterVertical) && m_BitmapInfo.bmHeight < r.bottom) r.top = (r.bottom - m_BitmapInfo.bmHeight) / 2;
  HDC dc = pItem->hDC;
  // Masked drawing leaves the masked pixels untouched, so the previous picture would show through.
  // The first drawing therefore saves the window's pixels, and a drawing with another image index
  // copies them back first.
  if (m_dwFlags & kClearBackground) {
    HDC memory = CreateCompatibleDC(dc);
    if (!m_hBackground) {
      m_hBackground = CreateCompatibleBitmap(dc, r.right - r.left, r.bottom - r.top);
      HGDIOBJ old = SelectObject(memory, m_hBackground);
      BitBlt(memory, 0, 0, r.right - r.left, r.bottom - r.top, dc, 0, 0, SRCCOPY);
      // Deselected before the memory context is deleted, as m_hBackground is kept for later
      // drawings and freed by the destructor.
      SelectObject(memory, old);
    } else if (m_iCurrent != m_iLastDrawn) {
      HGDIOBJ old = SelectObject(memory, m_hBackground);
      BitBlt(dc, 0, 0, r.right, r.bottom, memory, 0, 0, SRCCOPY);
      SelectObject(memory, old);
    }
    DeleteDC(memory);
  }
  // Nothing is drawn until the list exists and the index lies within the images actually added.
  if (m_hImageList && m_iCurrent >= 0 && m_iCurrent < m_iCount)
    m_CommonControls.ImageListDraw(m_hImageList, m_iCurrent, dc, r.left, r.top,
                                   (m_dwFlags & kMasked) ? ILD_TRANSPARENT : ILD_NORMAL);
  m_iLastDrawn = m_iCurrent;
}

LRESULT SDKImageListC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKImageListC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        control = NewControl<SDKImageListC>(create);
        if (!control) return -1;
        // BS_OWNERDRAW makes the button send WM_DRAWITEM to its parent, which is this window.
        control->m_hChild = CreateChildOver(hwnd, create, "BUTTON", WS_CHILD | WS_VISIBLE | BS_NOTIFY | BS_OWNERDRAW);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      }
      case WM_DRAWITEM:
        if (control) control->Draw(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return 0;
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        ToggleWrapperFocus(hwnd);
        return 0;
      case WM_KEYDOWN:
        if (wParam == VK_SPACE && control && control->m_pTag) control->OnPush();
        return 0;
      case WM_COMMAND:
        if (!control || !control->m_pTag) return -1;
        // Code 0 is BN_CLICKED; codes above 1, such as focus notifications, go on to DefWndProc.
        if (HIWORD(wParam) == 0 || HIWORD(wParam) == 1) {
          control->OnPush();
          return 0;
        }
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}
