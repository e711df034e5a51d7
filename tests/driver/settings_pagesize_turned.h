// A page turned a quarter the model's way, for the suites that scan or measure a turned page.
//
// TagRotationPage stores nothing: it reads whether the selected page size is a turned one, and
// only where the scanner has the option unit that turns pages (OptionUnit bit 3) does the scan
// see it. The KM-310 has neither turned sizes nor that unit, so the set-up gives the driver
// both: a scanner reporting the unit, a page-size list that offers turned sizes with the turned
// twin of the selected size written beside it, and then TagRotationPage set as a settings-file
// restore sets it (with the private record's switch raised), which selects the twin.
#pragma once

#include <string>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/OrientationSettings.h"
#include "driver/settings/PageSizeTags.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/tags/SDKChoiceHolderC.h"

namespace km::test {

// Selects the turned twin of the selected page size (bTurned), or the upright size of a turned
// one; the twin is written to the page-size store the first time.
inline void TurnSelectedPageSize(SDKDriverC& driver, bool bTurned = true) {
  DriverPrivateData& record = *driver.SettingsRecord();
  // The unit is read from the capability record of a started driver: a driver not started is
  // started on the simulated connection, whose commands reach no scanner.
  if (!driver.m_bStarted) {
    driver.Open("None");
    record.m_bVirtualScannerUsed = 0;
    driver.m_bStarted = true;
  }
  record.m_lOptionUnits |= kOptionUnitTurnsPage;
  record.m_bRotatedSizesOffered = 1;
  PelmoTagSetC& tags = driver.Tags();
  PageSizeDrvC& pageSize = tags.PageSize;
  SDKChoiceHolderC list;
  pageSize.GetChoice(list);  // the list is built and the store written
  pageSize.LoadList();       // with the turned sizes now offered
  const std::string name = pageSize.GetAscii();
  if (bTurned && !pageSize.IsRotated(pageSize.GetCurrentIndex()) && !pageSize.GetVsPageSize(name.c_str())) {
    std::string turned;
    pageSize.MakeRotatedName(name.c_str(), &turned);
    SDKRatC width, length;
    pageSize.GetSize(width, length);
    PageSizeEntryInfo info;
    info.dwUnits = pageSize.GetUnits(pageSize.GetCurrentIndex());
    info.bRotation = 1;
    pageSize.WriteEntry(turned.c_str(), name.c_str(), SDKPackRatio16(length.GetNumerator(), length.GetDenominator()),
                        SDKPackRatio16(width.GetNumerator(), width.GetDenominator()), info, -1);
    pageSize.SetVsPageSize(name.c_str(), turned.c_str());
    pageSize.LoadList();
  }
  record.m_bRotatedPageSizeSwitch = 1;
  tags.TagRotationPage.SetLong(0, bTurned ? 1 : 0);
  record.m_bRotatedPageSizeSwitch = 0;
}

}  // namespace km::test
