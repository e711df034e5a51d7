// The scanner's window over the side's image territory: the page flow announces the side's area
// (widened by the deskew margin when there is one) in its forward tags and transfer line width,
// and the window asks for the same rectangle of the paper path, at its place across and along the
// feed; the page's filter turns the page by its orientation afterwards.
//
// A spread-size page is the exception: its sides are joined and the joined page turned as a whole,
// and its steps describe each side as the scanner sends it, the page area the caller gives (turned
// with the page's orientation). Its window is the territory's rectangle turned about its centre
// line when that area lies the other way.
#include <algorithm>

#include "driver/object/SDKDriverC.h"

void SDKDriverC::ImageTerritoryPLUS_Margin(ImageTerritory& territory, const int32_t alArea[4], int32_t lMargin,
                                           int32_t iSide, int32_t iBaseResolution, int32_t iResolution2) {
  ImageTerritoryData data{};
  int32_t area[4] = {alArea[0], alArea[1], alArea[2], alArea[3]};
  ImageTerritoryPLUS_Margin(&data, area, lMargin, iSide, iBaseResolution, iResolution2, 1);
  territory = {data.TrueImageXPositionPLUS, data.TrueImageYPositionPLUS, data.TrueImageWidthPLUS,
               data.TrueImageLengthPLUS};
  if (SettingLong(TagMember::TagSpreadSize) == 0) return;
  const bool areaWide = alArea[0] > alArea[1];
  const bool territoryWide = territory.lWidth > territory.lLength;
  if (alArea[0] == alArea[1] || territory.lWidth == territory.lLength || areaWide == territoryWide) return;
  const int32_t centre2 = 2 * territory.lUpperLeftX + territory.lWidth;  // twice the centre line
  std::swap(territory.lWidth, territory.lLength);
  const int32_t maxWidth = GetMaxWidthAtResolution(iBaseResolution);
  territory.lWidth = std::min(territory.lWidth, maxWidth);
  territory.lUpperLeftX = std::clamp((centre2 - territory.lWidth) / 2, 0, maxWidth - territory.lWidth);
}
