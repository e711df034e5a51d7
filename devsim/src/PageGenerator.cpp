// Generated test pages. Text is print of a small font (devsim/PrintedText.h); a sheet other than
// a skewed one may be fed turned by quarter turns.
#include "devsim/PageGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "devsim/CodePages.h"
#include "devsim/PrintedText.h"
#include "devsim/PunchHoles.h"

namespace km::devsim {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

void FillRect(Image& img, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgb c) {
  x0 = std::clamp(x0, 0, img.width);
  x1 = std::clamp(x1, 0, img.width);
  y0 = std::clamp(y0, 0, img.height);
  y1 = std::clamp(y1, 0, img.height);
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* row = img.Row(y);
    if (img.channels == 1) {
      const uint8_t v = static_cast<uint8_t>((c.r * 299 + c.g * 587 + c.b * 114) / 1000);
      std::fill(row + x0, row + x1, v);
    } else {
      for (int32_t x = x0; x < x1; ++x) {
        row[3 * x] = c.r;
        row[3 * x + 1] = c.g;
        row[3 * x + 2] = c.b;
      }
    }
  }
}

// The page's text, in an ink of the page's kind.
void DrawText(Image& img, const PageRecipe& recipe, uint32_t pageNumber, Rgb ink) {
  PrintText(img, recipe.widthUnits, recipe.lengthUnits, pageNumber, Ink{ink.r, ink.g, ink.b});
}

// std::lround of a sample value (not negative): the whole part, plus one from a half up.
inline int32_t RoundSample(double v) {
  const auto whole = static_cast<int32_t>(v);
  return whole + (v - whole >= 0.5 ? 1 : 0);
}

Image RotateOnto(const Image& src, double degrees, std::array<UnitPoint, 4>* corners) {
  const double a = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  const double w = src.width, h = src.height;
  const int32_t ow = static_cast<int32_t>(std::ceil(std::abs(w * c) + std::abs(h * s)));
  const int32_t oh = static_cast<int32_t>(std::ceil(std::abs(w * s) + std::abs(h * c)));
  Image out(ow, oh, src.channels, src.dpi, 0xFF);
  const double cx = w / 2, cy = h / 2, ocx = ow / 2.0, ocy = oh / 2.0;
  const int ch = src.channels;
  const size_t srcStride = src.Stride();
  const uint8_t* pixels = src.pixels.data();
  const int32_t lastX = src.width - 1, lastY = src.height - 1;
  // The inverse turn, where each raster point comes from on the upright sheet:
  //   sx = dx * c + dy * s + cx - 0.5, sy = -dx * s + dy * c + cy - 0.5,
  // with the products of the column's dx kept per column and those of the line's dy per line.
  std::vector<double> columnX(static_cast<size_t>(ow)), columnY(static_cast<size_t>(ow));
  double* dxc = columnX.data();
  double* dxs = columnY.data();
  // Lines of the sheet that are white from end to end: a point whose neighbours lie on two of
  // them stays as white as the raster starts out.
  std::vector<uint8_t> whiteLines(static_cast<size_t>(src.height));
  uint8_t* white = whiteLines.data();
  const std::vector<uint8_t> whiteLine(srcStride, 0xFF);
  for (int32_t y = 0; y < src.height; ++y) {
    white[y] = std::memcmp(pixels + srcStride * static_cast<size_t>(y), whiteLine.data(), srcStride) == 0;
  }
  for (int32_t x = 0; x < ow; ++x) {
    const double dx = x + 0.5 - ocx;
    dxc[x] = dx * c;
    dxs[x] = -dx * s;
  }
  for (int32_t y = 0; y < oh; ++y) {
    uint8_t* row = out.Row(y);
    const double dy = y + 0.5 - ocy;
    const double dys = dy * s, dyc = dy * c;
    for (int32_t x = 0; x < ow; ++x) {
      const double sx = dxc[x] + dys + cx - 0.5;
      const double sy = dxs[x] + dyc + cy - 0.5;
      if (sx < -0.5 || sy < -0.5 || sx > w - 0.5 || sy > h - 0.5) continue;
      // The sample at or left of / above the point and the next one (the last one at the end):
      // floor() of a value from -0.5 up is the truncation, one less below 0.
      const auto ty = static_cast<int32_t>(sy);
      const int32_t y0 = ty > sy ? 0 : (ty > lastY ? lastY : ty);
      const int32_t y1 = y0 < lastY ? y0 + 1 : lastY;
      if (white[y0] && white[y1]) continue;
      const auto tx = static_cast<int32_t>(sx);
      const int32_t x0 = tx > sx ? 0 : (tx > lastX ? lastX : tx);
      const int32_t x1 = x0 < lastX ? x0 + 1 : lastX;
      const double fx = std::clamp(sx - x0, 0.0, 1.0), fy = std::clamp(sy - y0, 0.0, 1.0);
      const uint8_t* top = pixels + srcStride * static_cast<size_t>(y0);
      const uint8_t* bottom = pixels + srcStride * static_cast<size_t>(y1);
      for (int k = 0; k < ch; ++k) {
        const uint8_t p00 = top[x0 * ch + k], p01 = top[x1 * ch + k];
        const uint8_t p10 = bottom[x0 * ch + k], p11 = bottom[x1 * ch + k];
        if (p00 == p01 && p00 == p10 && p00 == p11) {
          // Four equal samples blend to the same sample, within far less than a half.
          row[x * ch + k] = p00;
          continue;
        }
        const double upper = p00 * (1 - fx) + p01 * fx;
        const double lower = p10 * (1 - fx) + p11 * fx;
        row[x * ch + k] = static_cast<uint8_t>(RoundSample(upper * (1 - fy) + lower * fy));
      }
    }
  }
  const double px[4] = {0, w, 0, w}, py[4] = {0, 0, h, h};
  for (size_t i = 0; i < 4; ++i) {
    const double dx = px[i] - cx, dy = py[i] - cy;
    const double rx = dx * c - dy * s + ocx, ry = dx * s + dy * c + ocy;
    (*corners)[i] = UnitPoint{static_cast<int32_t>(std::lround(rx * 1200 / src.dpi)),
                              static_cast<int32_t>(std::lround(ry * 1200 / src.dpi))};
  }
  return out;
}

}  // namespace

int32_t QuarterTurns(const PageRecipe& recipe) {
  if (recipe.kind == PageKind::Skewed && recipe.angleDegrees != 0.0) return 0;
  const double turns = recipe.angleDegrees / 90.0;
  if (turns != std::floor(turns)) return 0;
  return ((static_cast<int32_t>(turns) % 4) + 4) % 4;
}

Side GeneratePage(const PageRecipe& recipe, int32_t dpi, uint32_t pageNumber) {
  dpi = std::clamp(dpi, 10, 1200);
  const int32_t w = std::max(1, static_cast<int32_t>(static_cast<int64_t>(recipe.widthUnits) * dpi / 1200));
  const int32_t h = std::max(1, static_cast<int32_t>(static_cast<int64_t>(recipe.lengthUnits) * dpi / 1200));
  const Rgb black{0x10, 0x10, 0x10};
  Side side;
  switch (recipe.kind) {
    case PageKind::Blank:
      side.image = Image(w, h, 1, dpi, 0xFF);
      break;
    case PageKind::Text:
    case PageKind::Skewed:
      side.image = Image(w, h, 1, dpi, 0xFF);
      DrawText(side.image, recipe, pageNumber, black);
      break;
    case PageKind::Code39:
    case PageKind::Code128:
    case PageKind::Patch:
      side.image = Image(w, h, 1, dpi, 0xFF);
      if (recipe.kind != PageKind::Patch) DrawText(side.image, recipe, pageNumber, black);
      PrintCode(side.image, recipe);
      break;
    case PageKind::Holes: {
      side.image = Image(w, h, 1, dpi, 0xFF);
      DrawText(side.image, recipe, pageNumber, black);
      PunchHoles(side.image);
      break;
    }
    case PageKind::Colour: {
      side.image = Image(w, h, 3, dpi, 0xFF);
      DrawText(side.image, recipe, pageNumber, Rgb{0x20, 0x20, 0x60});
      const int32_t m = dpi / 2;
      FillRect(side.image, m, m / 2, w - m, m / 2 + dpi / 4, Rgb{0xC8, 0x1E, 0x1E});
      FillRect(side.image, m, h / 3, m + w / 4, h / 3 + h / 8, Rgb{0x1E, 0x3C, 0xC8});
      FillRect(side.image, w - m - w / 4, h / 2, w - m, h / 2 + h / 8, Rgb{0x28, 0xA0, 0x3C});
      break;
    }
    case PageKind::Grey: {
      side.image = Image(w, h, 1, dpi, 0xFF);
      // A smooth ramp from dark to light across the page, with a band of steps below it.
      std::vector<uint8_t> ramp(static_cast<size_t>(w)), steps(static_cast<size_t>(w));
      for (int32_t x = 0; x < w; ++x) {
        ramp[static_cast<size_t>(x)] = static_cast<uint8_t>(x * 255 / std::max(1, w - 1));
        steps[static_cast<size_t>(x)] = static_cast<uint8_t>((x * 8 / w) * 255 / 7);
      }
      for (int32_t y = 0; y < h; ++y) std::memcpy(side.image.Row(y), y >= h / 2 ? steps.data() : ramp.data(), ramp.size());
      break;
    }
  }
  if (recipe.kind == PageKind::Skewed && recipe.angleDegrees != 0.0) {
    Image upright = std::move(side.image);
    side.image = RotateOnto(upright, recipe.angleDegrees, &side.corners);
  } else {
    // A sheet fed turned: the scanner sees a plain sheet of the turned shape.
    if (const int32_t quarters = QuarterTurns(recipe)) side.image = TurnClockwise(side.image, quarters);
    side.SetUprightCorners();
  }
  return side;
}

Image PaperFace(const Paper& paper, int32_t dpi) {
  if (!paper.source.hostPath.empty()) return Image();
  PageRecipe upright = paper.source.recipe;
  upright.angleDegrees = 0.0;
  Image face = GeneratePage(upright, dpi, paper.source.pageNumber).image;
  // The holes through the sheet where the punched side's turn put them, seen on this side's face
  // turned back upright.
  if (paper.punched && upright.kind != PageKind::Holes)
    PunchHoles(face, paper.holesQuarters - QuarterTurns(paper.source.recipe));
  return face;
}

}  // namespace km::devsim
