// Printing bar codes and patch codes onto generated pages.
#include "devsim/CodePages.h"

#include <algorithm>

#include "platform/symbologies.h"

namespace km::devsim {

namespace {

namespace sym = km::symbology;

// Turns code text into bar and gap widths and paints them on a page image. BarCodeModules checks
// the text with IsCodeText and returns widths that alternate, starting with a bar; PrintCode
// clears a light area and paints every second element dark. Patch codes are drawn directly from
// their bar pattern instead. Positions are kept in 1/1200 inch and become pixels only when
// painted.
constexpr uint8_t kInk = 0x10;
constexpr int32_t kQuietUnits = 300;

// Adding 600, half the divisor, rounds positive values to the nearest pixel: 100 units at 200 dpi
// give 20600 / 1200 = 17. The 64-bit product keeps large positions from overflowing.
int32_t ToPixels(int64_t units, int32_t dpi) { return static_cast<int32_t>((units * dpi + 600) / 1200); }

// Paints a rectangle whose right and bottom edges are excluded. Parts outside the page are
// clipped, and x0 must not exceed x1.
void Paint(Image& page, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t level) {
  x0 = std::clamp(x0, 0, page.width);
  x1 = std::clamp(x1, 0, page.width);
  y0 = std::clamp(y0, 0, page.height);
  y1 = std::clamp(y1, 0, page.height);
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* row = page.Row(y);
    // Offsets are multiplied by the channel count, and all channels get the same level, so the
    // result is a shade of grey.
    std::fill(row + static_cast<size_t>(x0) * static_cast<size_t>(page.channels),
              row + static_cast<size_t>(x1) * static_cast<size_t>(page.channels), level);
  }
}

void AppendWidths(std::vector<int32_t>& out, const char* digits) {
  // Each digit is one width: "212" appends 2, 1, 2.
  for (const char* d = digits; *d; ++d) out.push_back(*d - '0');
}

std::vector<int32_t> Code39Modules(const std::string& text) {
  std::vector<int32_t> out;
  // Code 39 uses an asterisk as its start and stop character.
  const std::string framed = "*" + text + "*";
  for (size_t i = 0; i < framed.size(); ++i) {
    const char* elements = sym::Code39Elements(framed[i]);
    for (const char* e = elements; *e; ++e) out.push_back(*e == 'w' ? sym::kCode39WideModules : 1);
    // A character begins and ends with a bar, so this gap keeps bars and gaps alternating across
    // characters.
    if (i + 1 < framed.size()) out.push_back(1);  // the gap between characters
  }
  return out;
}

std::vector<int32_t> Code128Modules(const std::string& text) {
  // Only digits in an even number can use set C, which packs two digits into one symbol; other
  // text uses set B.
  const bool digits = !text.empty() && text.size() % 2 == 0 &&
                      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  std::vector<int32_t> values;
  values.push_back(digits ? sym::kCode128StartC : sym::kCode128StartB);
  if (digits) {
    // "1234" becomes the values 12 and 34.
    for (size_t i = 0; i < text.size(); i += 2) values.push_back((text[i] - '0') * 10 + (text[i + 1] - '0'));
  } else {
    // Set B values start at the space character, so 'A' (65) becomes 33.
    for (char c : text) values.push_back(c - 32);
  }
  int32_t check = values[0];
  // The start symbol counts once and each later one by its position. For "1234": 105 + 12 * 1 + 34
  // * 2 = 185, and 185 % 103 = 82.
  for (size_t i = 1; i < values.size(); ++i) check += values[i] * static_cast<int32_t>(i);
  values.push_back(check % 103);
  values.push_back(sym::kCode128Stop);
  std::vector<int32_t> out;
  for (int32_t v : values) AppendWidths(out, sym::kCode128[static_cast<size_t>(v)]);
  return out;
}

}  // namespace

bool IsCodeText(PageKind kind, const std::string& text) {
  switch (kind) {
    case PageKind::Code39:
      return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        // The asterisk is refused because it would read as the stop character.
        return c != '*' && sym::Code39Elements(c) != nullptr;
      });
    case PageKind::Code128:
      return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c <= 126; });
    case PageKind::Patch:
      return text.size() == 1 && sym::PatchBars(text[0]) != nullptr;
    default:
      return false;
  }
}

std::vector<int32_t> BarCodeModules(PageKind kind, const std::string& text) {
  // Later steps index tables by character, so unprintable text must stop here with an empty
  // result.
  if (!IsCodeText(kind, text)) return {};
  if (kind == PageKind::Code39) return Code39Modules(text);
  if (kind == PageKind::Code128) return Code128Modules(text);
  return {};
}

void PrintCode(Image& page, const PageRecipe& recipe) {
  const int32_t dpi = page.dpi;
  if (recipe.kind == PageKind::Patch) {
    const char* bars = IsCodeText(recipe.kind, recipe.code) ? sym::PatchBars(recipe.code[0]) : nullptr;
    if (!bars) return;
    // Three spaces separate the four bars of a patch code.
    int64_t total = 3 * sym::kPatchSpaceUnits;
    for (const char* b = bars; *b; ++b) total += *b == 'w' ? sym::kPatchWideUnits : sym::kPatchNarrowUnits;
    // Centres the pattern: 1700 pixels at 200 dpi are 10200 units, and half of what the pattern
    // leaves goes on each side.
    int64_t x = (static_cast<int64_t>(page.width) * 1200 / dpi - total) / 2;
    const int32_t top = ToPixels(kPatchTopUnits, dpi), bottom = ToPixels(kPatchTopUnits + kPatchLengthUnits, dpi);
    // The light area must be painted first, or it would cover the bars.
    Paint(page, ToPixels(x - kQuietUnits, dpi), ToPixels(kPatchTopUnits - kQuietUnits, dpi),
          ToPixels(x + total + kQuietUnits, dpi), ToPixels(kPatchTopUnits + kPatchLengthUnits + kQuietUnits, dpi), 0xFF);
    for (const char* b = bars; *b; ++b) {
      const int32_t width = *b == 'w' ? sym::kPatchWideUnits : sym::kPatchNarrowUnits;
      Paint(page, ToPixels(x, dpi), top, ToPixels(x + width, dpi), bottom, kInk);
      x += width + sym::kPatchSpaceUnits;
    }
    return;
  }
  const std::vector<int32_t> modules = BarCodeModules(recipe.kind, recipe.code);
  if (modules.empty()) return;
  int64_t total = 0;
  for (int32_t m : modules) total += m;
  const int32_t top = ToPixels(kBarTopUnits, dpi), bottom = ToPixels(kBarTopUnits + kBarHeightUnits, dpi);
  Paint(page, ToPixels(kBarLeftUnits - kQuietUnits, dpi), ToPixels(kBarTopUnits - kQuietUnits, dpi),
        ToPixels(kBarLeftUnits + total * kBarModuleUnits + kQuietUnits, dpi),
        ToPixels(kBarTopUnits + kBarHeightUnits + kQuietUnits, dpi), 0xFF);
  int64_t at = 0;  // modules from the left edge of the code
  for (size_t i = 0; i < modules.size(); ++i) {
    if (i % 2 == 0) {
      // Both edges are computed from the running position, so rounding errors do not add up along
      // the code.
      Paint(page, ToPixels(kBarLeftUnits + at * kBarModuleUnits, dpi), top,
            ToPixels(kBarLeftUnits + (at + modules[i]) * kBarModuleUnits, dpi), bottom, kInk);
    }
    at += modules[i];
  }
}

}  // namespace km::devsim
