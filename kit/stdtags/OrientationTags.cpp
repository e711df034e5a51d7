// The stored orientations, their page, feed and total views, and their choices.
#include "kit/stdtags/OrientationTags.h"

#include "kit/stdtags/ImageTagSupport.h"

using namespace sdk_stdtags;

namespace {

constexpr const char* kOrientationTexts[] = {"Portrait", "Landscape", "180-Degrees", "270-Degrees"};
constexpr const char* kFeedTexts[] = {"Top edge first", "Left edge first", "Bottom edge first", "Right edge first"};

// A quarter-turn difference as an orientation 1 .. 4.
int32_t Turn(int32_t lDifference) { return (lDifference & 3) + 1; }

bool SeparateData(const SDKDriverBaseC& driver) { return driver.m_bSeparateDataOrientation != 0; }

// A 2- or 3-bit grey image cannot be turned.
bool TwoOrThreeBitGrey(SDKDriverBaseC& driver) {
  const int32_t bits = Need(driver, StdTagBitsPerSample).GetLong(0);
  return Need(driver, StdTagSamplesPerPixel).GetLong(0) == 1 && (bits == 2 || bits == 3);
}

// The localised text of the n-th value of the tag's choice; null for a value outside 1 .. 4.
const char* ChoiceText(SDKTagBaseC& tag, int32_t n, const char* const (&texts)[4]) {
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  const int32_t value = holder->GetLong(n);
  if (value < 1 || value > 4) return nullptr;
  return DriverOf(tag).LocaliseText(texts[value - 1]);
}

}  // namespace

// ---- ScanOrientation ----

void ScanOrientationBaseC::GetChoice(SDKChoiceHolderC& holder) {
  SDKDriverBaseC& driver = DriverOf(*this);
  const bool bFits = driver.PageSizeFits();
  if (SeparateData(driver)) {
    static constexpr int32_t kFits[] = {1, 2, 3, 4};
    static constexpr int32_t kNarrow[] = {1, 3};
    if (bFits) {
      SetLongList(holder, kFits, GetChoiceManager());
    } else {
      SetLongList(holder, kNarrow, GetChoiceManager());
    }
  } else if (bFits) {
    static constexpr int32_t kFits[] = {1, 2};
    SetLongList(holder, kFits, GetChoiceManager());
  } else {
    SetOneLong(holder, 1);
  }
}

// The scan area kept in inches goes back to its defaults when the orientation changes, not at
// every store: storing the orientation a tag already holds (a host applying its settings again, or
// a later setting that repeats one) would otherwise throw away the area set before it, with
// nothing to show for it.
void ScanOrientationBaseC::SetLong(int32_t index, int32_t lValue) {
  if (StoreLong(index, lValue)) DriverOf(*this).ResetInchArea();
}

// ---- DataOrientation ----

int32_t DataOrientationBaseC::GetLong(int32_t index) {
  SDKDriverBaseC& driver = DriverOf(*this);
  if (SeparateData(driver)) return SDKTagLongC::GetLong(index);
  return Need(driver, StdTagScanOrientation).GetLong(0);
}

// The area is reset when the value the tag reads changes (see ScanOrientation). When D follows S
// the value it reads is S's, whose own store resets the area when it changes; D's stored copy may
// lag behind S's and changes no area.
void DataOrientationBaseC::SetLong(int32_t index, int32_t lValue) {
  SDKDriverBaseC& driver = DriverOf(*this);
  if (!SeparateData(driver)) {
    SDKTagBaseC& scan = Need(driver, StdTagScanOrientation);
    if (lValue != scan.GetLong(index)) scan.SetLong(index, lValue);
    StoreLong(index, lValue);
    return;
  }
  if (StoreLong(index, lValue)) driver.ResetInchArea();
}

const char* DataOrientationBaseC::GetChoiceText(int32_t n, uint32_t) {
  return ChoiceText(*this, n, kOrientationTexts);
}

// ---- PageOrientation ----

void PageOrientationBaseC::GetChoice(SDKChoiceHolderC& holder) {
  SDKDriverBaseC& driver = DriverOf(*this);
  CRatChoiceManager* manager = ChoiceManagerOf(&Need(driver, StdTagDataOrientation));
  if (SeparateData(driver) || driver.PageSizeFits()) {
    static constexpr int32_t kBoth[] = {1, 2};
    SetLongList(holder, kBoth, 1, manager);
  } else {
    static constexpr int32_t kPortrait[] = {1};
    SetLongList(holder, kPortrait, 1, manager);
  }
}

int32_t PageOrientationBaseC::GetLong(int32_t index) {
  return Need(DriverOf(*this), StdTagDataOrientation).GetLong(index);
}

void PageOrientationBaseC::SetLong(int32_t index, int32_t lValue) {
  SDKDriverBaseC& driver = DriverOf(*this);
  Need(driver, StdTagDataOrientation).SetLong(index, lValue);
  Need(driver, StdTagScanOrientation).SetLong(0, Turn(lValue - 1));
}

const char* PageOrientationBaseC::GetChoiceText(int32_t n, uint32_t) {
  return ChoiceText(*this, n, kOrientationTexts);
}

void PageOrientationBaseC::SetDefault() { ApplyStep(Need(DriverOf(*this), StdTagDataOrientation), ValueStep::Default); }
void PageOrientationBaseC::SaveValue() { ApplyStep(Need(DriverOf(*this), StdTagDataOrientation), ValueStep::Save); }
void PageOrientationBaseC::RestoreValue() {
  ApplyStep(Need(DriverOf(*this), StdTagDataOrientation), ValueStep::Restore);
}
void PageOrientationBaseC::FlushValue() { ApplyStep(Need(DriverOf(*this), StdTagDataOrientation), ValueStep::Flush); }

// ---- FeedOrientation ----

bool FeedOrientationBaseC::IsAvailable() { return SeparateData(DriverOf(*this)); }

void FeedOrientationBaseC::GetChoice(SDKChoiceHolderC& holder) {
  SDKDriverBaseC& driver = DriverOf(*this);
  if (TwoOrThreeBitGrey(driver)) {
    SetOneLong(holder, 1);
    return;
  }
  const int32_t data = Need(driver, StdTagDataOrientation).GetLong(0);
  bool marks[4] = {};
  {
    SDKChoiceHolderC scan;
    Need(driver, StdTagScanOrientation).GetChoice(scan);
    const int32_t n = scan->GetCount();
    for (int32_t i = 0; i < n; ++i) marks[(data - scan->GetLong(i)) & 3] = true;
  }
  // Feed orientation f comes from mark f - 1; the left and right edges are listed before the bottom.
  LongList<4> values;
  for (int32_t mark : {0, 1, 3, 2})
    if (marks[mark]) values.Add(mark + 1);
  SetLongList(holder, values.Span(), GetChoiceManager());
}

int32_t FeedOrientationBaseC::GetLong(int32_t) {
  SDKDriverBaseC& driver = DriverOf(*this);
  return Turn(Need(driver, StdTagDataOrientation).GetLong(0) - Need(driver, StdTagScanOrientation).GetLong(0));
}

void FeedOrientationBaseC::SetLong(int32_t, int32_t lValue) {
  SDKDriverBaseC& driver = DriverOf(*this);
  const int32_t data = Need(driver, StdTagDataOrientation).GetLong(0);
  Need(driver, StdTagScanOrientation).SetLong(0, Turn(data - lValue));
}

const char* FeedOrientationBaseC::GetChoiceText(int32_t n, uint32_t) { return ChoiceText(*this, n, kFeedTexts); }

void FeedOrientationBaseC::SetDefault() { ApplyStep(Need(DriverOf(*this), StdTagScanOrientation), ValueStep::Default); }
void FeedOrientationBaseC::SaveValue() { ApplyStep(Need(DriverOf(*this), StdTagScanOrientation), ValueStep::Save); }
void FeedOrientationBaseC::RestoreValue() {
  ApplyStep(Need(DriverOf(*this), StdTagScanOrientation), ValueStep::Restore);
}
void FeedOrientationBaseC::FlushValue() { ApplyStep(Need(DriverOf(*this), StdTagScanOrientation), ValueStep::Flush); }

// ---- TotalOrientation ----

void TotalOrientationBaseC::GetChoice(SDKChoiceHolderC& holder) {
  SDKDriverBaseC& driver = DriverOf(*this);
  const bool bRotatable = SeparateData(driver) && !TwoOrThreeBitGrey(driver);
  const bool bFits = driver.PageSizeFits();
  if (bRotatable && bFits) {
    SetLongRange(holder, 1, 8, 1, 1, GetChoiceManager());
  } else if (bRotatable) {
    static constexpr int32_t kNarrow[] = {1, 3, 6, 8};
    SetLongList(holder, kNarrow, GetChoiceManager());
  } else if (bFits) {
    static constexpr int32_t kTurned[] = {1, 5};
    SetLongList(holder, kTurned, GetChoiceManager());
  } else {
    SetOneLong(holder, 1);
  }
}

int32_t TotalOrientationBaseC::GetLong(int32_t) {
  SDKDriverBaseC& driver = DriverOf(*this);
  SDKTagBaseC* page = driver.GetTagByName("PageOrientation");
  SDKTagBaseC* feed = driver.GetTagByName("FeedOrientation");
  return 4 * page->GetLong(0) - 4 + feed->GetLong(0);
}

void TotalOrientationBaseC::SetLong(int32_t, int32_t lValue) {
  SDKDriverBaseC& driver = DriverOf(*this);
  SDKTagBaseC* page = driver.GetTagByName("PageOrientation");
  SDKTagBaseC* feed = driver.GetTagByName("FeedOrientation");
  page->SetLong(0, (lValue + 3) / 4);
  feed->SetLong(0, ((lValue + 3) % 4) + 1);
}

namespace {

void ForwardToStored(TotalOrientationBaseC& tag, ValueStep eStep) {
  SDKDriverBaseC& driver = DriverOf(tag);
  ApplyStep(Need(driver, StdTagDataOrientation), eStep);
  ApplyStep(Need(driver, StdTagScanOrientation), eStep);
}

}  // namespace

void TotalOrientationBaseC::SetDefault() { ForwardToStored(*this, ValueStep::Default); }
void TotalOrientationBaseC::SaveValue() { ForwardToStored(*this, ValueStep::Save); }
void TotalOrientationBaseC::RestoreValue() { ForwardToStored(*this, ValueStep::Restore); }
void TotalOrientationBaseC::FlushValue() { ForwardToStored(*this, ValueStep::Flush); }
