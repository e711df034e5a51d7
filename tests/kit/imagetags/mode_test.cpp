// The Mode tag on a started driver: packing and unpacking through the component tags, the
// forwarded value steps, and its choice under the dialogs, ModeLimit and the host's changes to
// the component choices.
#include "ImageTagsFixture.h"

namespace imagetest {
namespace {

class ModeTest : public ImageTagsTest {};

TEST_F(ModeTest, EveryModeRoundTripsThroughTheComponentTags) {
  Start();
  struct Case {
    int32_t mode;
    int32_t samples, bits, photo, reduct, scanBits;
  };
  // ColorReductMethod reads 0 while the image is no palette; ScanBitsPerPixel is the plain depth then.
  const Case cases[] = {
      {0x101, 1, 1, 0, 0, 1},          {0x102, 1, 2, 0, 0, 2},        {0x104, 1, 4, 0, 0, 4},
      {0x108, 1, 8, 0, 0, 8},          {0x308, 3, 8, 2, 0, 24},       {0x00020108, 1, 8, 3, 2, 12},
      {0x0C030108, 1, 8, 3, 3, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "mode 0x" << c.mode);
    D().mode.SetLong(0, c.mode);
    EXPECT_EQ(Get(kSamples), c.samples);
    EXPECT_EQ(Get(kBits), c.bits);
    EXPECT_EQ(Get(kPhoto), c.photo);
    EXPECT_EQ(Get(kReduct), c.reduct);
    EXPECT_EQ(Get(kScanBits), c.scanBits);
    EXPECT_EQ(D().mode.GetLong(0), c.mode);
  }
}

TEST_F(ModeTest, ReadsComponentsTheHostSetDirectly) {
  Start();
  Set(kSamples, 3);
  Set(kBits, 8);
  EXPECT_EQ(D().mode.GetLong(0), 0x308);
  // Photometric 1 is no part of the mode.
  D().mode.SetLong(0, 0x104);
  D().photo.SDKTagLongC::SetLong(0, 1);
  EXPECT_EQ(D().mode.GetLong(0), 0x104);
}

TEST_F(ModeTest, ValueStepsActOnTheComponents) {
  Start();
  D().mode.SetLong(0, 0x0C030108);
  D().mode.SaveValue();
  D().mode.SetLong(0, 0x308);
  D().mode.RestoreValue();
  EXPECT_EQ(D().mode.GetLong(0), 0x0C030108);

  D().mode.SaveValue();
  D().mode.FlushValue();
  EXPECT_THROW(D().mode.RestoreValue(), int32_t);  // nothing saved any more

  D().mode.SetDefault();
  EXPECT_EQ(D().mode.GetLong(0), 0x101);
  EXPECT_EQ(Get(kPhoto), 0);
}

TEST_F(ModeTest, ChoiceFollowsTheDialogAndModeLimit) {
  Start();
  const Longs all = {0x101, 0x102, 0x104, 0x108, 0x308, 0x00020108, 0x0C030108};
  struct Case {
    const char* name;
    bool dialog;
    uint32_t flags;
    uint32_t limit;
    Longs modes;
  };
  const Case cases[] = {
      {"no dialog", false, 0, 0, all},
      {"dialog with every mode", true, 0x40, 0, all},
      {"single-mode dialog", true, 0x1, 0, {0x101}},
      {"standard-modes dialog", true, 0x10, 0, {0x101, 0x104, 0x108, 0x308, 0x00020108, 0x0C030108}},
      {"plain dialog: no palettes", true, 0, 0, {0x101, 0x102, 0x104, 0x108, 0x308}},
      {"limit: no 8-bit grey", false, 0, 0x80, {0x101, 0x102, 0x104, 0x308, 0x00020108, 0x0C030108}},
      {"limit: no colour, no palettes", false, 0, 0xC0880000, {0x101, 0x102, 0x104, 0x108}},
      {"limit: only the 2-colour palette", false, 0, 0x7FFFFFFF, {0x00020108}},
      {"limit: only the optimised palette", false, 0, 0xBFFFFFFF, {0x0C030108}},
      {"limit excludes everything", false, 0, 0xFFFFFFFF, {0x101}},
      {"limit outranks a dialog's 0x40", true, 0x40, 0x80, {0x101, 0x102, 0x104, 0x308, 0x00020108, 0x0C030108}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D().m_bInDialog = c.dialog;
    D().m_dwDialogFlags = c.flags;
    Set(kModeLimit, static_cast<int32_t>(c.limit));
    EXPECT_EQ(ChoiceOf(D().mode), c.modes);
  }
}

TEST_F(ModeTest, HostChangesToComponentChoicesNarrowTheModes) {
  Start();
  RemoveChoice(kSamples, 3);
  EXPECT_EQ(ChoiceOf(D().mode), (Longs{0x101, 0x102, 0x104, 0x108, 0x00020108, 0x0C030108}));
  RemoveChoice(kBits, 8);
  EXPECT_EQ(ChoiceOf(D().mode), (Longs{0x101, 0x102, 0x104}));
  // The host's changes to the Mode tag's own choice apply as well.
  D().mode.ModifyChoiceAddFirst(0x102);
  EXPECT_EQ(ChoiceOf(D().mode), (Longs{0x101, 0x104}));
}

TEST_F(ModeTest, FirstModeRemainsWhenTheComponentsExcludeEveryMode) {
  Start();
  InDialog(0x10);  // the standard modes: 0x101 first
  D().samples.ModifyChoiceAddSecond(3);  // only three samples are allowed
  EXPECT_EQ(ChoiceOf(D().mode), (Longs{0x308}));
  D().bits.ModifyChoiceAddSecond(4);  // and only 4 bits: no mode has both
  EXPECT_EQ(ChoiceOf(D().mode), (Longs{0x101}));
}

}  // namespace
}  // namespace imagetest
