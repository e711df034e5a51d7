// The scanner's window with the deskew margin: the page flow announces the side's area widened
// by the margin (its forward tags and transfer line width), so the window asks for the same.
#include "driver/object/SDKDriverC.h"

void SDKDriverC::ImageTerritoryPLUS_Margin(ImageTerritory& territory, const int32_t alArea[4], int32_t lMargin,
                                           int32_t iSide, int32_t iBaseResolution, int32_t iResolution2) {
  if (lMargin == 0) {
    DriverCommandsC::ImageTerritoryPLUS_Margin(territory, alArea, lMargin, iSide, iBaseResolution, iResolution2);
    return;
  }
  ImageTerritoryData data{};
  int32_t area[4] = {alArea[0], alArea[1], alArea[2], alArea[3]};
  ImageTerritoryPLUS_Margin(&data, area, lMargin, iSide, iBaseResolution, iResolution2, 1);
  territory = {data.TrueImageXPositionPLUS, data.TrueImageYPositionPLUS, data.TrueImageWidthPLUS,
               data.TrueImageLengthPLUS};
}
