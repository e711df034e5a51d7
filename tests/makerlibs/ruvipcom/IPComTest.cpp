/*
 * Builds small raster pages, hands them to COM image components as tagged image containers, and
 * turns the results back into plain values that tests can compare. A page goes through PageTags
 * into an image object, Run pushes it through a list of steps, and Codes unpacks the result. The
 * fixture keeps each container it makes until TearDown, which then checks that neither server
 * objects nor containers are left. A test must therefore release its own steps and results before
 * it ends.
 */
#include "IPComTest.h"

#include <algorithm>
#include <cstring>

#include "platform/modules.h"
#include "platform/ui/modal.h"
#include "runtime/imagecontainers.h"
#include "runtime/vn1.h"
#include "testsupport/MakerModules.h"

namespace ipcomtest {

TestPage FromImage(const km::devsim::Image& image, bool bitonal) {
  TestPage page;
  page.width = image.width;
  page.length = image.height;
  page.dpi = image.dpi;
  if (!bitonal) {
    page.bytes = image.pixels;
    return page;
  }
  page.bps = 1;
  page.photometric = 0;
  // Rows are padded to whole bytes: a width of 10 gives (10 + 7) / 8 = 2 bytes. Level and HalfTurn
  // rely on the same layout.
  const size_t stride = (static_cast<size_t>(image.width) + 7) / 8;
  page.bytes.assign(stride * static_cast<size_t>(image.height), 0);
  // The leftmost pixel is the highest bit, so x = 10 lands in byte 1 as 0x80 >> 2 = 0x20. Grey 127
  // becomes black and 128 stays white.
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x)
      if (image.Row(y)[x] < 128) page.bytes[stride * static_cast<size_t>(y) + static_cast<size_t>(x / 8)] |= 0x80 >> (x % 8);
  return page;
}

int Level(const TestPage& page, int32_t x, int32_t y) {
  if (page.bps == 8) return page.bytes[static_cast<size_t>(y) * static_cast<size_t>(page.width) + static_cast<size_t>(x)];
  const size_t stride = (static_cast<size_t>(page.width) + 7) / 8;
  const bool set = (page.bytes[stride * static_cast<size_t>(y) + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
  // Photometric 0 makes a set bit black; with any other value a set bit is white and a clear one
  // black.
  return set == (page.photometric == 0) ? 0 : 255;
}

TestPage HalfTurn(const TestPage& page) {
  TestPage out = page;
  for (int32_t y = 0; y < page.length; ++y)
    for (int32_t x = 0; x < page.width; ++x) {
      // Reads from the untouched input, never from out, as writing in place would overwrite pixels
      // still to be read. On a 10 by 4 page, (0, 0) takes its level from (9, 3).
      const int level = Level(page, page.width - 1 - x, page.length - 1 - y);
      if (page.bps == 8) {
        out.bytes[static_cast<size_t>(y) * static_cast<size_t>(page.width) + static_cast<size_t>(x)] =
            static_cast<uint8_t>(level);
      } else {
        const size_t stride = (static_cast<size_t>(page.width) + 7) / 8;
        uint8_t& b = out.bytes[stride * static_cast<size_t>(y) + static_cast<size_t>(x / 8)];
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
        // Inverse of the rule in Level, so the turned page keeps its photometric value.
        const bool set = (level == 0) == (page.photometric == 0);
        b = static_cast<uint8_t>(set ? b | bit : b & ~bit);
      }
    }
  return out;
}

void IPComTest::SetUp() {
  km::test::InstallComponentServer(m_root);
  // Held loaded for the test, so its live objects can be counted.
  m_server = LoadLibrary(km::test::ComponentServerPath().c_str());
  ASSERT_NE(m_server, nullptr);
  ASSERT_GE(CoInitialize(nullptr), 0);
  km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "a dialog was left waiting"; });
}

void IPComTest::TearDown() {
  km::platform::ui::SetModalStallHandler(nullptr);
  // Containers go first, so that the count at the end sees only leaks.
  for (void* p : m_pageTags) km::runtime::ReleaseImage(p);
  // Counted while the library is still loaded, since the counter is a function inside it.
  EXPECT_EQ(LiveObjects(), 0);
  CoUninitialize();
  if (m_server) FreeLibrary(m_server);
  EXPECT_EQ(km::runtime::LiveContainerCount(), 0u);
}

int IPComTest::LiveObjects() {
  auto count = reinterpret_cast<int32_t (*)()>(GetProcAddress(m_server, "ComponentObjectCount"));
  // -1 can't pass for a clean count, so a missing export fails the check in TearDown.
  return count ? count() : -1;
}

ULONG_PTR IPComTest::PageTags(const TestPage& page) {
  void* made = nullptr;
  EXPECT_EQ(km::runtime::PrepareImage(nullptr, &made), 0);
  m_pageTags.push_back(made);
  const auto h = reinterpret_cast<uintptr_t>(made);
  // TIFF tag numbers. The resolutions pack a fraction into one value, numerator in the high half:
  // 200 dpi becomes 200 << 16 | 1, or 200/1.
  const std::pair<uint32_t, uint32_t> tags[] = {{256, static_cast<uint32_t>(page.width)},
                                                {257, static_cast<uint32_t>(page.length)},
                                                {258, static_cast<uint32_t>(page.bps)},
                                                {277, static_cast<uint32_t>(page.spp)},
                                                {262, static_cast<uint32_t>(page.photometric)},
                                                {282, static_cast<uint32_t>(page.dpi) << 16 | 1},
                                                {283, static_cast<uint32_t>(page.dpi) << 16 | 1}};
  for (const auto& [tag, value] : tags) EXPECT_EQ(km::runtime::SetImageTag(h, tag, value), 0);
  EXPECT_EQ(km::runtime::AddImageData(h, page.bytes.data(), static_cast<int32_t>(page.bytes.size())), 0);
  EXPECT_EQ(km::runtime::EndImage(h), 0);
  return h;
}

TestPage IPComTest::ReadPage(ULONG_PTR pageTags) {
  TestPage page;
  int32_t v = 0;
  // A tag that can't be read yields the fallback, so a sparse container still gives a page.
  auto tag = [&](uint32_t id, int32_t fallback) {
    return km::runtime::GetImageTag(pageTags, id, &v) == 0 ? v : fallback;
  };
  page.width = tag(256, 0);
  page.length = tag(257, 0);
  page.bps = tag(258, 1);
  page.spp = tag(277, 1);
  page.photometric = tag(262, 0);
  // Only the horizontal resolution is read; the shift drops the denominator.
  page.dpi = tag(282, 200 << 16 | 1) >> 16;
  const km::runtime::ImageContainer* c = km::runtime::FindContainer(pageTags);
  if (c) page.bytes = c->Data();
  return page;
}

ip::IIPResult* IPComTest::Run(const std::vector<ip::IIPStep*>& steps, const TestPage& page) {
  ip::IIPProcessList* list = Create<ip::IIPProcessList>(ip::CLSID_ProcessList, ip::IID_IIPProcessList);
  ip::IIPImage* image = Create<ip::IIPImage>(ip::CLSID_Image, ip::IID_IIPImage);
  ip::IIPResult* result = nullptr;
  if (list && image) {
    for (ip::IIPStep* s : steps) EXPECT_EQ(list->Add(s), S_OK);
    EXPECT_EQ(image->SetSource(PageTags(page)), S_OK);
    EXPECT_EQ(list->Process(image, &result), S_OK);
  }
  // Released on every path, including when just one of the two was created; the result is then
  // null, which Codes accepts.
  if (image) image->Release();
  if (list) list->Release();
  return result;
}

std::vector<IPComTest::Found> IPComTest::Codes(ip::IIPResult* result) {
  std::vector<Found> out;
  ip::IIPResults* results = nullptr;
  if (!result || result->GetResults(&results) != S_OK) return out;
  LONG n = 0;
  results->Count(&n);
  // Items are numbered from 1, so the last index is n itself.
  for (LONG i = 1; i <= n; ++i) {
    ip::IIPResultItem* item = nullptr;
    if (results->Item(i, &item) != S_OK) continue;
    BSTR name = nullptr;
    item->GetName(&name);
    const std::string itemName = Text(name);
    VARIANT value;
    VariantInit(&value);
    item->GetValue(&value);
    if (itemName == "Patchcode" && value.vt == VT_BSTR) {
      // The variant still owns this string and VariantClear frees it below; using Text here would
      // free it twice.
      out.push_back({"Patchcode", 0, km::platform::TextFromBstr(value.bstrVal)});
    } else if (itemName == "Barcode" && value.vt == VT_DISPATCH) {
      ip::IIPBarcodeResult* code = nullptr;
      if (value.pdispVal->QueryInterface(ip::IID_IIPBarcodeResult, reinterpret_cast<void**>(&code)) == S_OK) {
        BSTR text = nullptr;
        LONG type = 0, l = 0, t = 0, w = 0, h = 0;
        code->GetText(&text);
        code->GetCodeType(&type);
        code->GetLeft(&l);
        code->GetTop(&t);
        code->GetWidth(&w);
        code->GetHeight(&h);
        // GetText handed over its own string, so here Text must free it.
        out.push_back({"Barcode", type, Text(text), l, t, w, h});
        code->Release();
      }
    }
    VariantClear(&value);
    item->Release();
  }
  results->Release();
  return out;
}

std::string Text(BSTR text) {
  std::string out = km::platform::TextFromBstr(text);
  // Freed only after the copy is made; the caller's pointer is dead from here on.
  SysFreeString(text);
  return out;
}

}  // namespace ipcomtest
