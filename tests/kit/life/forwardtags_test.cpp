// The page's parameter tags in the scan queue: their order, the optional ones, the orientation
// swap and the private switches.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LifeDriver.h"
#include "kit/base/SDKMsgTagC.h"
#include "testsupport/TempRoot.h"

namespace {

using lifetest::LifeDriverC;
using lifetest::LongTag;
using lifetest::ModelTable;

// One queued tag: id and value ("n" or "n/d").
struct Sent {
  uint16_t tag;
  std::string value;
  bool operator==(const Sent&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Sent& s) {
  return os << "0x" << std::hex << s.tag << std::dec << "=" << s.value;
}

std::vector<Sent> Forward(LifeDriverC& d) {
  d.ScanForwardTags(0);
  std::vector<Sent> out;
  SDKScanQueueC& q = d.m_PageFlow.ScanQueue();
  while (!q.IsEmpty()) {
    // The messages as the step put them, before the scan queue's fix-up stages.
    std::unique_ptr<SDKMsgC> msg(q.SDKScanQueueC::GetBuffer(0, nullptr, 0));
    if (auto* l = dynamic_cast<SDKMsgTagLongC*>(msg.get())) {
      out.push_back({l->GetTag(), std::to_string(l->GetValue())});
    } else if (auto* r = dynamic_cast<SDKMsgTagRatC*>(msg.get())) {
      out.push_back({r->GetTag(), std::to_string(r->GetNumerator()) + "/" + std::to_string(r->GetDenominator())});
    } else {
      ADD_FAILURE() << "not a tag message";
    }
  }
  return out;
}

// A driver whose model has the optional page tags.
class FullDriver : public LifeDriverC {
 public:
  LongTag group3{*this, "Group3Options", 0x124, 0, 7, 4};
  LongTag planar{*this, "PlanarConfiguration", 0x11C, 1, 2, 2};
  LongTag reduct{*this, "ColorReductMethod", 0x103F, 0, 9, 5};
};

class ForwardTagsTest : public km::test::TempRootTest {};

TEST_F(ForwardTagsTest, GreyPageWithThisModelsValues) {
  LifeDriverC d;
  d.table = ModelTable({SDKDefNumber(13001, 0), SDKDefNumber(13002, 0), SDKDefNumber(3300, 2)});
  d.OpenAndStart();
  d.bits.SetLong(0, 8);
  d.photometric.SetLong(0, 1);
  d.yResolution.SetRational(0, SDKRatC(200));
  const std::vector<Sent> expected = {
      {0x115, "1"},   {0x102, "8"},    {0x103, "1"},        {0x106, "1"},     {0x10A, "1"},
      {0xA05F, "2"},  {0x100, "2550"}, {0x101, "2200"},     {0x11A, "300/1"}, {0x11B, "200/1"},
      {0x103F, "0"},  {0x783B, "0"},
  };
  EXPECT_EQ(Forward(d), expected);

  // A quarter turn exchanges width and length and the resolutions, and sends no Orientation. The
  // length (0x100 here) is cut to the page's width of 8.5 inches at 200 dpi.
  d.dataOrientation.SetLong(0, 2);
  const std::vector<Sent> turned = {
      {0x115, "1"},   {0x102, "8"},    {0x103, "1"},        {0x106, "1"},     {0x10A, "1"},
      {0xA05F, "2"},  {0x100, "1700"},     {0x101, "2550"},     {0x11A, "200/1"}, {0x11B, "300/1"},
      {0x103F, "0"},  {0x783B, "0"},
  };
  EXPECT_EQ(Forward(d), turned);
}

TEST_F(ForwardTagsTest, OrientationTagWhenTheModelSendsIt) {
  struct Case {
    const char* name;
    int32_t data;
    bool front, back;
    const char* orientation;  // null: none sent
  };
  const Case cases[] = {
      {"no turn", 1, true, false, nullptr},
      {"quarter turn", 2, true, false, "2"},
      {"quarter turn, back only", 2, false, true, "4"},
      {"three quarters, back only", 0, false, true, "2"},
      {"half turn, duplex", 3, true, true, "3"},
  };
  LifeDriverC d;
  d.OpenAndStart();  // axis mode 1: the Orientation tag is sent
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.dataOrientation.SetLong(0, c.data);
    d.m_bFrontSideScanned = c.front;
    d.m_bBackSideScanned = c.back;
    const std::vector<Sent> sent = Forward(d);
    ASSERT_GE(sent.size(), 8u);
    EXPECT_EQ(sent[5].tag, 0xA05F);
    if (c.orientation) {
      EXPECT_EQ(sent[6], (Sent{0x112, c.orientation}));
      EXPECT_EQ(sent[7].tag, 0x100);
      EXPECT_EQ(sent[7].value, "2550");  // never swapped in this mode
    } else {
      EXPECT_EQ(sent[6].tag, 0x100);
    }
  }
}

TEST_F(ForwardTagsTest, ColourPaletteAndPrivateSwitches) {
  FullDriver d;
  d.table = ModelTable({SDKDefNumber(15001, 1), SDKDefNumber(13500, 1)});
  d.OpenAndStart();
  d.samples.SetLong(0, 3);
  d.bits.SetLong(0, 8);
  d.photometric.SetLong(0, 2);
  std::vector<Sent> sent = Forward(d);
  ASSERT_EQ(sent.size(), 15u);
  EXPECT_EQ(sent[3], (Sent{0x124, "4"}));
  EXPECT_EQ(sent[5], (Sent{0x11C, "2"}));
  EXPECT_EQ(sent[12], (Sent{0x103F, "0"}));
  EXPECT_EQ(sent[14], (Sent{0x7843, "1"}));

  // A palette page reports the model's reduction method; grey pages have no planar tag.
  d.samples.SetLong(0, 1);
  d.photometric.SetLong(0, 3);
  sent = Forward(d);
  ASSERT_EQ(sent.size(), 14u);
  EXPECT_EQ(sent[11], (Sent{0x103F, "5"}));
  EXPECT_EQ(sent[4].tag, 0x106);
  EXPECT_EQ(sent[5].tag, 0x10A);

  // A 4-bit grey page with the conversion asked for.
  d.bits.SetLong(0, 4);
  d.photometric.SetLong(0, 1);
  sent = Forward(d);
  EXPECT_EQ(sent[11], (Sent{0x103F, "0"}));
  EXPECT_EQ(sent[12], (Sent{0x783B, "1"}));
}

TEST_F(ForwardTagsTest, PaletteWithoutAReductionTagIsMethodThree) {
  LifeDriverC d;
  d.OpenAndStart();
  d.bits.SetLong(0, 8);
  d.photometric.SetLong(0, 3);
  const std::vector<Sent> sent = Forward(d);
  EXPECT_EQ(sent[sent.size() - 2], (Sent{0x103F, "3"}));
}

TEST_F(ForwardTagsTest, UncompressedRequestOfACompressingModelAsksTheFilter) {
  LifeDriverC d;
  d.OpenAndStart();
  d.compression.minValue = 3;  // the model cannot send uncompressed data
  d.compression.UserSetLong(0, 1);
  const std::vector<Sent> sent = Forward(d);
  EXPECT_EQ(sent[2], (Sent{0x7844, "1"}));
  EXPECT_EQ(sent[3], (Sent{0x103, "3"}));
}

TEST_F(ForwardTagsTest, MissingFillOrderEndsThePage) {
  LifeDriverC d;
  d.OpenAndStart();
  for (int32_t i = 0; i < d.m_nTags; ++i)
    if (d.m_pTags[i].wTagID == 0x10A) d.m_pTags[i].wTagID = 0x7FFE;
  try {
    d.ScanForwardTags(0);
    ADD_FAILURE();
  } catch (int32_t code) {
    EXPECT_EQ(code, ZON_ERR_NOTAG);
  }
}

}  // namespace
