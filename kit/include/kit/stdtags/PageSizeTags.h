// The kit's page-size tags: PageSize (0x50E), the paper of the next scans, and DefaultPageSize
// (0x602), the page size the driver offers as its default. Both choose from the driver's
// page-size list, whose last item is "Scanner's Maximum". The model derives its own classes.
#pragma once

#include <cstdint>

#include "kit/tags/SDKRatC.h"
#include "kit/tags/SDKTagAsciiC.h"

class SDKDriverBaseC;

class PageSizeBaseC : public SDKTagAsciiC {
 public:
  // The text tag's initialisation, then a fresh page-size list and the position of its "Custom"
  // item (any case), -1 without one.
  void Initialize() override;
  int32_t GetTagID() override { return 0x50E; }
  // The page-size list; the "Custom" item takes its size from the CustomPageSizeWidthInch and
  // CustomPageSizeLengthInch tags when the driver has both.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Stores the text, then puts the scan area back to its defaults.
  void SetAscii(const char* pszText) override;
  // True when "Custom" (any case) is selected.
  virtual bool IsCustom();

  // Width and length of the selected page size in inches; exchanged when the orientation tag
  // (DataOrientation with bUseDataOrientation, else ScanOrientation) exists and holds 2 or 4.
  void GetSize(SDKRatC* pWidth, SDKRatC* pLength, bool bUseDataOrientation);

  int32_t GetCustomIndex() const { return m_iCustomIndex; }

 private:
  SDKDriverBaseC& Driver();
  int32_t m_iCustomIndex = -1;
};

class DefaultPageSizeBaseC : public SDKTagAsciiC {
 public:
  int32_t GetTagID() override { return 0x602; }
  bool IsPublic() override { return false; }
  // Follows the model section the Config_1 tag names (a new section rebuilds the page-size
  // list), takes the user's default from "DefaultPageSize" in setscan.ini, and offers the list.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Stores the text and writes it to setscan.ini unless the driver has no model section (-1).
  void SetAscii(const char* pszText) override;

 private:
  SDKDriverBaseC& Driver();
  // The model section the driver's page-size list was last built for. Kept per driver, not once
  // for the process: each driver builds its own list, and a section another driver recorded
  // would stand for this driver's list, built for whatever section this driver had before.
  int32_t m_lLastSection = 0;
};
