// The orientation tags on a started driver: the stored scan and data orientations, the page,
// feed and total views of them, their choices and texts, and the inch area they reset.
#include <span>

#include "ImageTagsFixture.h"

namespace imagetest {
namespace {

class OrientationTest : public ImageTagsTest {
 protected:
  void StartWith(bool separate, bool fits = true) {
    Start([separate](ImageTestDriverC& d) { d.m_bSeparateDataOrientation = separate; });
    D().pageFits = fits;
  }
  // {S, D} through the host, then {page, feed, total} through the views.
  Longs Stored() { return {Get(kScanOrientation), Get(kDataOrientation)}; }
  Longs Views() {
    return {D().pageOrientation.GetLong(0), D().feedOrientation.GetLong(0), D().totalOrientation.GetLong(0)};
  }
};

TEST_F(OrientationTest, ViewsCombineTheStoredOrientations) {
  StartWith(true);
  Set(kScanOrientation, 1);
  Set(kDataOrientation, 2);
  EXPECT_EQ(Views(), (Longs{2, 2, 6}));
  Set(kScanOrientation, 4);
  Set(kDataOrientation, 1);
  EXPECT_EQ(Views(), (Longs{1, 2, 2}));
}

TEST_F(OrientationTest, WritingAViewRewritesTheStoredOrientations) {
  StartWith(true);
  struct Case {
    const char* name;
    std::function<void(ImageTestDriverC&)> write;
    Longs stored;  // {S, D}
    Longs views;   // {page, feed, total}
  };
  const Case cases[] = {
      {"feed 4 with D 1", [](ImageTestDriverC& d) { d.feedOrientation.SetLong(0, 4); }, {2, 1}, {1, 4, 4}},
      {"page 2", [](ImageTestDriverC& d) { d.pageOrientation.SetLong(0, 2); }, {2, 2}, {2, 1, 5}},
      {"total 6", [](ImageTestDriverC& d) { d.totalOrientation.SetLong(0, 6); }, {1, 2}, {2, 2, 6}},
      {"total 8", [](ImageTestDriverC& d) { d.totalOrientation.SetLong(0, 8); }, {3, 2}, {2, 4, 8}},
      {"total 1", [](ImageTestDriverC& d) { d.totalOrientation.SetLong(0, 1); }, {1, 1}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kScanOrientation, 1);
    Set(kDataOrientation, 1);
    c.write(D());
    EXPECT_EQ(Stored(), c.stored);
    EXPECT_EQ(Views(), c.views);
  }
}

TEST_F(OrientationTest, DataFollowsScanWithoutSeparateDataOrientation) {
  StartWith(false);
  Set(kDataOrientation, 2);
  EXPECT_EQ(Stored(), (Longs{2, 2}));
  Set(kScanOrientation, 1);
  EXPECT_EQ(Get(kDataOrientation), 1);
  // Feed orientation is not offered and reads 1.
  EXPECT_EQ(D().feedOrientation.GetLong(0), 1);
  EXPECT_EQ(ChoiceOf(D().feedOrientation), (Longs{1}));
}

// An orientation that changes resets the inch area; one set to what it already reads keeps it.
TEST_F(OrientationTest, ChangingAnOrientationResetsTheInchArea) {
  struct Case {
    uint16_t tag;
    int32_t value;
    bool reset;  // the set changes the orientation the tag reads
  };
  const Case separate[] = {
      {kScanOrientation, 2, true},
      {kScanOrientation, 2, false},
      {kDataOrientation, 2, true},
      {kDataOrientation, 2, false},
  };
  // D follows S: D reads S's value, so D set to what S already holds changes nothing.
  const Case following[] = {
      {kScanOrientation, 2, true},
      {kDataOrientation, 2, false},
      {kDataOrientation, 1, true},
      {kScanOrientation, 1, false},
  };
  for (const bool bSeparate : {true, false}) {
    Stop();
    StartWith(bSeparate);
    for (const Case& c : bSeparate ? std::span<const Case>(separate) : std::span<const Case>(following)) {
      SCOPED_TRACE(testing::Message() << bSeparate << " " << c.tag << " " << c.value << " " << c.reset);
      Set(kXInch, 7);
      Set(kWidthInch, 50);
      Set(c.tag, c.value);
      EXPECT_EQ(Get(kXInch), c.reset ? 0 : 7);
      EXPECT_EQ(Get(kWidthInch), c.reset ? 85 : 50);
    }
  }
}

TEST_F(OrientationTest, ChoicesFollowThePageWidthAndTheImage) {
  struct Case {
    const char* name;
    bool separate, fits;
    int32_t mode;
    Longs scan, page, feed, total;
  };
  const Case cases[] = {
      {"separate, fits", true, true, 0x101, {1, 2, 3, 4}, {1, 2}, {1, 2, 4, 3}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"separate, too wide", true, false, 0x101, {1, 3}, {1, 2}, {1, 3}, {1, 3, 6, 8}},
      {"following, fits", false, true, 0x101, {1, 2}, {1, 2}, {1}, {1, 5}},
      {"following, too wide", false, false, 0x101, {1}, {1}, {1}, {1}},
      {"separate, 2-bit grey", true, true, 0x102, {1, 2, 3, 4}, {1, 2}, {1}, {1, 5}},
      {"separate, 2-bit grey, too wide", true, false, 0x102, {1, 3}, {1, 2}, {1}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWith(c.separate, c.fits);
    D().mode.SetLong(0, c.mode);
    EXPECT_EQ(Choices(kScanOrientation), c.scan);
    EXPECT_EQ(ChoiceOf(D().pageOrientation), c.page);
    EXPECT_EQ(ChoiceOf(D().feedOrientation), c.feed);
    EXPECT_EQ(ChoiceOf(D().totalOrientation), c.total);
    Stop();
  }
}

TEST_F(OrientationTest, FeedChoicesAreTurnsFromTheDataOrientation) {
  StartWith(true);
  Set(kDataOrientation, 2);
  // S in {1, 2, 3, 4} with D = 2 gives the feeds 2, 1, 4, 3.
  EXPECT_EQ(ChoiceOf(D().feedOrientation), (Longs{1, 2, 4, 3}));
  D().pageFits = false;
  // S in {1, 3} with D = 2: feeds 2 and 4.
  EXPECT_EQ(ChoiceOf(D().feedOrientation), (Longs{2, 4}));
}

TEST_F(OrientationTest, PageChoiceCarriesTheDataOrientationsChanges) {
  StartWith(true);
  D().dataOrientation.ModifyChoiceAddFirst(2);
  EXPECT_EQ(ChoiceOf(D().pageOrientation), (Longs{1}));
}

TEST_F(OrientationTest, ChoiceTexts) {
  StartWith(true);
  EXPECT_STREQ(D().dataOrientation.GetChoiceText(2, 0), "180-Degrees");
  EXPECT_STREQ(D().pageOrientation.GetChoiceText(1, 0), "Landscape");
  EXPECT_STREQ(D().feedOrientation.GetChoiceText(0, 0), "Top edge first");
  EXPECT_STREQ(D().feedOrientation.GetChoiceText(2, 0), "Right edge first");  // the list is 1, 2, 4, 3
  EXPECT_THROW(D().feedOrientation.GetChoiceText(4, 0), int32_t);
}

TEST_F(OrientationTest, ValueStepsOfTheViewsActOnTheStoredTags) {
  StartWith(true);
  D().totalOrientation.SaveValue();
  D().totalOrientation.SetLong(0, 7);
  EXPECT_EQ(Stored(), (Longs{4, 2}));
  D().totalOrientation.RestoreValue();
  EXPECT_EQ(Stored(), (Longs{1, 1}));

  Set(kScanOrientation, 3);
  D().pageOrientation.SaveValue();  // saves D only
  Set(kDataOrientation, 2);
  Set(kScanOrientation, 4);
  D().pageOrientation.RestoreValue();
  EXPECT_EQ(Stored(), (Longs{4, 1}));

  D().feedOrientation.SetDefault();  // defaults S only
  EXPECT_EQ(Stored(), (Longs{1, 1}));
  Set(kDataOrientation, 3);
  D().totalOrientation.SetDefault();
  EXPECT_EQ(Stored(), (Longs{1, 1}));
}

}  // namespace
}  // namespace imagetest
