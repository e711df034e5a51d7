// Pages between the kit runtime's page tag sets and the server's memory.
#include "IPPage.h"

#include <algorithm>
#include <cstring>

#include "ComObject.h"
#include "platform/modules.h"

namespace km::ipcom {

namespace {

// The kit runtime's page tag-set services, bound by ordinal.
using PrepareFn = int32_t (*)(void*, void*);
using ReleaseFn = int32_t (*)(void*);
using SetTagFn = int32_t (*)(uintptr_t, uint32_t, uintptr_t);
using GetTagFn = int32_t (*)(uintptr_t, uint32_t, void*);
using ReadBytesFn = int32_t (*)(uintptr_t, uint32_t, void*, int32_t);
using EndFn = int32_t (*)(uintptr_t);
using AddDataFn = int32_t (*)(uintptr_t, const void*, int32_t);
using OpenNamedFn = int32_t (*)(const char*, void*);
using GiveImageFn = int32_t (*)(void*, uintptr_t, uintptr_t);
using CloseModuleFn = int32_t (*)(void*);

// Moves pages between the runtime's tag sets and CIPPage, and gives the row views that the
// measuring steps read. LoadPage checks the tags, reads the bytes and turns them into the working
// form; StorePage does the reverse into a new tag set, which ReleasePageTags gives back. Both go
// through Normalise, so the two directions cannot drift apart. The runtime's functions are looked
// up by ordinal at each call in a module that must already be loaded; a null answer becomes
// IPCOM_E_NORUNTIME before anything is called.
template <class F>
F Runtime(WORD ordinal) {
  HMODULE runtime = GetModuleHandle("VN1.DLL");
  return runtime ? reinterpret_cast<F>(GetProcAddress(runtime, MAKEINTRESOURCE(ordinal))) : nullptr;
}

// The tags a processed page takes over from its source as they are.
constexpr uint32_t kKeptTags[] = {274, 282, 283, 284, 286, 287, 292, 0x133A};

// A negative answer from the runtime counts as a missing tag and gives the fallback, so callers
// cannot tell an absent tag from a failed read.
int32_t TagOr(GetTagFn get, ULONG_PTR pageTags, uint32_t tag, int32_t fallback) {
  int32_t value = 0;
  return get(pageTags, tag, &value) >= 0 ? value : fallback;
}

// Swaps the nibbles, then the bit pairs, then neighbouring bits: 0x01 becomes 0x10, then 0x40,
// then 0x80.
uint8_t ReverseBits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Brings the page's own photometric and fill order to the working form, or back (the same
// operation both ways).
void Normalise(std::vector<uint8_t>& data, int32_t bps, int32_t spp, int32_t photometric, int32_t fillOrder) {
  // Only 1-bit pages with photometric 1 and grey pages with photometric 0 are complemented; RGB
  // passes through untouched. Reversing and complementing a byte give the same result in either
  // order, which is why a second call with the same arguments restores the data.
  const bool invert = (bps == 1 && photometric == 1) || (bps == 8 && spp == 1 && photometric == 0);
  const bool reverse = bps == 1 && fillOrder == 2;
  if (!invert && !reverse) return;
  for (uint8_t& b : data) {
    if (reverse) b = ReverseBits(b);
    if (invert) b = static_cast<uint8_t>(~b);
  }
}

}  // namespace

int32_t CIPPage::Dpi() const {
  for (const auto& [tag, value] : tags) {
    if (tag != 282) continue;
    // The resolution is a fraction packed into 32 bits, numerator above and denominator below,
    // rounded to the nearest whole number: 401/2 gives (401 + 1) / 2 = 201. A zero in either half
    // is passed over, which also keeps the division from failing.
    const uint32_t n = value >> 16, d = value & 0xFFFF;
    if (n && d) return static_cast<int32_t>(std::max<uint32_t>(1, (n + d / 2) / d));
  }
  return 200;
}

CIPPage CIPPage::Blank(int32_t newWidth, int32_t newLength) const {
  CIPPage out;
  out.width = std::max(1, newWidth);
  out.length = std::max(1, newLength);
  out.bps = bps;
  out.spp = spp;
  // Rows are rounded up to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes at 1 bit and (240 +
  // 7) / 8 = 30 bytes in RGB.
  out.stride = (static_cast<size_t>(out.width) * static_cast<size_t>(bps * spp) + 7) / 8;
  // White in the working form is 0 for 1-bit samples and 0xFF for the others. TurnPage relies on
  // this for 1-bit pages, as it only sets the black pixels.
  out.data.assign(out.stride * static_cast<size_t>(out.length), bps == 1 ? 0x00 : 0xFF);
  out.photometric = photometric;
  out.fillOrder = fillOrder;
  out.tags = tags;
  return out;
}

void RowLevels(const CIPPage& page, int32_t y, uint8_t* out) {
  const uint8_t* row = page.Row(y);
  const int32_t w = page.width;
  if (page.bps == 1) {
    for (int32_t x = 0; x < w; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
  } else if (page.spp == 1) {
    std::memcpy(out, row, static_cast<size_t>(w));
  } else {
    // The weights add up to 256, so the shift by 8 maps full white to exactly 255 and no sum
    // leaves the byte.
    for (int32_t x = 0; x < w; ++x)
      out[x] = static_cast<uint8_t>((row[3 * x] * 77 + row[3 * x + 1] * 150 + row[3 * x + 2] * 29) >> 8);
  }
}

void RowDark(const CIPPage& page, int32_t y, uint8_t level, uint8_t* out) {
  const uint8_t* row = page.Row(y);
  const int32_t w = page.width;
  // A 1-bit page has no levels to compare, so the level is ignored and the bit itself is the
  // answer.
  if (page.bps == 1) {
    for (int32_t x = 0; x < w; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
  } else if (page.spp == 1) {
    for (int32_t x = 0; x < w; ++x) out[x] = row[x] < level ? 1 : 0;
  } else {
    for (int32_t x = 0; x < w; ++x)
      out[x] = ((row[3 * x] * 77 + row[3 * x + 1] * 150 + row[3 * x + 2] * 29) >> 8) < level ? 1 : 0;
  }
}

HRESULT LoadPage(ULONG_PTR pageTags, CIPPage& page) {
  auto get = Runtime<GetTagFn>(313);
  auto read = Runtime<ReadBytesFn>(314);
  if (!get || !read) return IPCOM_E_NORUNTIME;
  int32_t width = 0;
  // Width is the one tag without a fallback: failing to read it fails the load with the runtime's
  // code. A missing length becomes 0 and is refused below as a format error.
  if (const int32_t rc = get(pageTags, 256, &width); rc < 0) return RuntimeFailure(rc);
  page.width = width;
  page.length = TagOr(get, pageTags, 257, 0);
  page.bps = TagOr(get, pageTags, 258, 1);
  page.spp = TagOr(get, pageTags, 277, 1);
  page.photometric = TagOr(get, pageTags, 262, page.bps == 1 ? 0 : (page.spp == 3 ? 2 : 1));
  page.fillOrder = TagOr(get, pageTags, 266, 1);
  const int32_t compression = TagOr(get, pageTags, 259, 1);
  // The row functions and Normalise know just these three layouts, so anything else must be turned
  // away before memory is sized from the tags.
  const bool depthKnown = (page.bps == 1 && page.spp == 1) || (page.bps == 8 && (page.spp == 1 || page.spp == 3));
  if (compression != 1 || !depthKnown || page.width <= 0 || page.length <= 0 || page.width > 0x7FFF ||
      page.length > 0xFFFF)
    return IPCOM_E_FORMAT;
  page.tags.clear();
  for (uint32_t tag : kKeptTags) {
    int32_t value = 0;
    if (get(pageTags, tag, &value) >= 0) page.tags.emplace_back(tag, static_cast<uint32_t>(value));
  }
  page.stride = (static_cast<size_t>(page.width) * static_cast<size_t>(page.bps * page.spp) + 7) / 8;
  const size_t bytes = page.stride * static_cast<size_t>(page.length);
  page.data.assign(bytes, 0);
  size_t have = 0;
  // The runtime may answer fewer bytes than asked, so reading goes on from where it stopped until
  // the rows are full. The cap of 1 << 30 keeps each request within int32_t.
  while (have < bytes) {
    const int32_t chunk = static_cast<int32_t>(std::min<size_t>(bytes - have, 1u << 30));
    const int32_t n = read(pageTags, static_cast<uint32_t>(have), page.data.data() + have, chunk);
    if (n < 0) return RuntimeFailure(n);
    // No bytes before the rows are full means the page is short; without this exit the loop would
    // never end.
    if (n == 0) return IPCOM_E_SHORTPAGE;
    have += static_cast<size_t>(n);
  }
  Normalise(page.data, page.bps, page.spp, page.photometric, page.fillOrder);
  return S_OK;
}

HRESULT StorePage(const CIPPage& page, ULONG_PTR* pageTags) {
  if (!pageTags) return E_POINTER;
  *pageTags = 0;
  auto prepare = Runtime<PrepareFn>(310);
  auto release = Runtime<ReleaseFn>(311);
  auto set = Runtime<SetTagFn>(312);
  auto end = Runtime<EndFn>(315);
  auto add = Runtime<AddDataFn>(319);
  if (!prepare || !release || !set || !end || !add) return IPCOM_E_NORUNTIME;
  void* made = nullptr;
  if (const int32_t rc = prepare(nullptr, &made); rc < 0) return RuntimeFailure(rc);
  const auto handle = reinterpret_cast<uintptr_t>(made);
  const std::pair<uint32_t, uint32_t> own[] = {{256, static_cast<uint32_t>(page.width)},
                                               {257, static_cast<uint32_t>(page.length)},
                                               {258, static_cast<uint32_t>(page.bps)},
                                               {277, static_cast<uint32_t>(page.spp)},
                                               {259, 1},
                                               {262, static_cast<uint32_t>(page.photometric)},
                                               {266, static_cast<uint32_t>(page.fillOrder)}};
  // The first negative code sticks: each later call is skipped, and the set is released below with
  // that code reported.
  int32_t rc = 0;
  for (const auto& [tag, value] : own)
    if (rc >= 0) rc = set(handle, tag, value);
  for (const auto& [tag, value] : page.tags)
    if (rc >= 0) rc = set(handle, tag, value);
  if (rc >= 0) {
    // Works on a copy, because the page is const and must stay in the working form.
    std::vector<uint8_t> bytes = page.data;
    Normalise(bytes, page.bps, page.spp, page.photometric, page.fillOrder);
    for (size_t at = 0; rc >= 0 && at < bytes.size(); at += 1u << 30) {
      const size_t n = std::min<size_t>(bytes.size() - at, 1u << 30);
      rc = add(handle, bytes.data() + at, static_cast<int32_t>(n));
    }
  }
  // The set is closed only after its tags and data are in. From then on it belongs to the caller,
  // who gives it back through ReleasePageTags.
  if (rc >= 0) rc = end(handle);
  if (rc < 0) {
    release(made);
    return RuntimeFailure(rc);
  }
  *pageTags = handle;
  return S_OK;
}

void ReleasePageTags(ULONG_PTR pageTags) {
  if (auto release = Runtime<ReleaseFn>(311); release && pageTags) release(reinterpret_cast<void*>(pageTags));
}

HRESULT OpenPageReader(ULONG_PTR pageTags, void* moduleRecord) {
  if (!moduleRecord) return E_POINTER;
  auto open = Runtime<OpenNamedFn>(71);
  auto give = Runtime<GiveImageFn>(70);
  auto close = Runtime<CloseModuleFn>(30);
  if (!open || !give || !close) return IPCOM_E_NORUNTIME;
  // Clears 16 bytes, so the caller's record must be at least that large.
  std::memset(moduleRecord, 0, 16);
  if (const int32_t rc = open("FROMZONM", moduleRecord); rc < 0) return RuntimeFailure(rc);
  if (const int32_t rc = give(moduleRecord, 0, pageTags); rc < 0) {
    // The module is already open at this point, so it has to be closed before the failure is
    // reported.
    close(moduleRecord);
    return RuntimeFailure(rc);
  }
  return S_OK;
}

}  // namespace km::ipcom
