// The block steps inside the block chain: a page asking for grey comes out grey and one that does
// not passes as it came, the 3x3 edge step streams across blocks with its wrapper kept in the
// index's table, and a missing image library reaches the caller as its own code.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/FilterSteps.h"
#include "filter_fixture.h"
#include "platform/msgbox.h"
#include "testsupport/Codes.h"
#include "testsupport/MakerModules.h"

namespace {

namespace state = km::driver::state;

class ImagingChain : public km::test::FilterThreadFixture {
 protected:
  void SetUp() override {
    FilterThreadFixture::SetUp();
    km::platform::ClearMessageBoxJournal();
    km::platform::SetMessageBoxPolicy(nullptr);
  }
  void InstallLibrary() { km::test::InstallMakerModule(m_root, "ruvip.so"); }

  // A page of kWidth pixels, lLength lines, no cut; only the steps dwState leaves on run.
  void Describe(int32_t lLength, int32_t lTrueSpp, uint32_t dwState) {
    params.lWidth = params.lAddScaleWidth = kWidth;
    params.lLength = params.lAddScaleLength = lLength;
    params.lTrueSpp = lTrueSpp;
    params.lTrueBps = params.lBps = 8;
    params.dwScannerState = dwState;
  }
  // Lines of a fixed pattern, from line `first` of the page.
  static CImageInfo* Lines(LONG first, LONG count) {
    auto* image = new CImageInfo(kWidth, count, 8, 1, PLANE_ORDER);
    for (LONG y = 0; y < count; ++y)
      for (LONG x = 0; x < kWidth; ++x) image->SetByte(x, y, static_cast<BYTE>((x * 37 + (first + y) * 91) % 256));
    return image;
  }
  // The page's blocks through the chain, their lines joined.
  std::vector<BYTE> RunPage(const std::vector<LONG>& blocks, std::vector<LONG>* heights = nullptr) {
    std::vector<BYTE> joined;
    LONG first = 0;
    for (LONG count : blocks) {
      std::unique_ptr<CImageInfo> out(driver->BlockFilterProcess(Lines(first, count), &params, 0, nullptr));
      first += count;
      if (!out) {
        ADD_FAILURE() << "no image";
        return joined;
      }
      if (heights) heights->push_back(out->Height());
      for (LONG y = 0; y < out->Height(); ++y)
        for (LONG x = 0; x < out->Width(); ++x) joined.push_back(out->GetByte(x, y));
    }
    return joined;
  }

  static constexpr LONG kWidth = 16;
  static constexpr uint32_t kNoToneNoEdge = state::kGammaStepOff | state::kEdgeOff;
  CFilterParams params;
};

TEST_F(ImagingChain, GreyWhenThePageAsksForItElseUnchanged) {
  struct Case {
    const char* name;
    int32_t lTrueSpp;
    LONG spp;  // of the image that comes out
    BYTE first, second, third;
  } cases[] = {
      {"grey page from colour lines", 1, 1, 76, 76, 76},
      {"colour page", 3, 3, 255, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Describe(2, c.lTrueSpp, kNoToneNoEdge);
    driver->BeginFilterProcess(&params);
    auto* red = new CImageInfo(kWidth, 2, 8, 3, PLANE_ORDER);
    std::memset(red->Buffer(), 0, red->BufferSize());
    std::memset(red->Buffer(), 255, static_cast<size_t>(red->Sync()));                   // line 0, red plane
    std::memset(red->Buffer() + 3 * red->Sync(), 255, static_cast<size_t>(red->Sync()));  // line 1, red plane
    std::unique_ptr<CImageInfo> out(driver->BlockFilterProcess(red, &params, 0, nullptr));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Spp(), c.spp);
    EXPECT_EQ(out->Bps(), 8);
    EXPECT_EQ(out->Width(), kWidth);
    EXPECT_EQ(out->Height(), 2);
    for (LONG y = 0; y < 2; ++y) {
      const BYTE* line = out->Buffer() + y * out->Sync() * out->Spp();
      EXPECT_EQ(line[kWidth - 1], c.first) << "line " << y;
      if (c.spp == 3) {
        EXPECT_EQ(line[out->Sync()], c.second);
        EXPECT_EQ(line[2 * out->Sync()], c.third);
      }
    }
    driver->EndFilterProcess();
  }
}

TEST_F(ImagingChain, EdgeAcrossThreeBlocksEqualsTheWholePage) {
  InstallLibrary();
  Describe(12, 1, state::kGammaStepOff);
  params.lEdgeEmphasisIntensity = 4;

  driver->BeginFilterProcess(&params);
  const std::vector<BYTE> whole = RunPage({12});
  const std::vector<BYTE> untouched = [] {
    std::unique_ptr<CImageInfo> page(Lines(0, 12));
    std::vector<BYTE> bytes;
    for (LONG y = 0; y < 12; ++y)
      for (LONG x = 0; x < kWidth; ++x) bytes.push_back(page->GetByte(x, y));
    return bytes;
  }();
  EXPECT_NE(whole, untouched) << "the edge step ran";
  driver->EndFilterProcess();

  driver->BeginFilterProcess(&params);
  const int i = params.nFilterIndex;
  std::vector<LONG> heights;
  const std::vector<BYTE> blocks = RunPage({4, 5, 3}, &heights);
  EXPECT_NE(driver->m_FilterObjects[i].Get(km::driver::kSlotEdge), nullptr) << "kept for the page";
  EXPECT_EQ(heights, (std::vector<LONG>{3, 5, 4})) << "the start holds a line back, the finish gives it out";
  EXPECT_EQ(blocks, whole);
  driver->EndFilterProcess();
  EXPECT_EQ(driver->m_FilterObjects[i].Get(km::driver::kSlotEdge), nullptr);

  // Edge switched off: the page passes as it came.
  Describe(12, 1, kNoToneNoEdge);
  driver->BeginFilterProcess(&params);
  EXPECT_EQ(RunPage({4, 5, 3}), untouched);
  driver->EndFilterProcess();

  // Edge on at intensity 0 changes no sample: the blocks pass as they came, line for line,
  // without a filter made for the page.
  Describe(12, 1, state::kGammaStepOff);
  params.lEdgeEmphasisIntensity = 0;
  driver->BeginFilterProcess(&params);
  std::vector<LONG> plain;
  EXPECT_EQ(RunPage({4, 5, 3}, &plain), untouched);
  EXPECT_EQ(plain, (std::vector<LONG>{4, 5, 3}));
  EXPECT_EQ(driver->m_FilterObjects[i].Get(km::driver::kSlotEdge), nullptr);
  driver->EndFilterProcess();
}

TEST_F(ImagingChain, AMissingLibraryIsTheChainsCodeAndTheImageIsFreed) {
  struct Case {
    const char* name;
    uint32_t dwState;
  } cases[] = {
      {"edge", state::kGammaStepOff},
      {"tone curve", state::kEdgeOff},
      {"median", kNoToneNoEdge | state::kMedian},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    km::platform::ClearMessageBoxJournal();
    Describe(4, 1, c.dwState);
    params.lEdgeEmphasisIntensity = 4;  // an edge that changes the page needs its library
    driver->BeginFilterProcess(&params);
    EXPECT_EQ(km::test::CodeOf([&] { delete driver->BlockFilterProcess(Lines(0, 4), &params, 0, nullptr); }),
              ZON_ERR_NOLIBRARY);
    EXPECT_EQ(km::platform::MessageBoxJournal().size(), 1u) << "the library's box";
    driver->EndFilterProcess();
  }
}

}  // namespace

namespace {

// A detection binder as the page flow builds them: the general library loaded and one function
// bound when constructed.
class ProbeBinder : public CStepDll {
 public:
  ProbeBinder() {
    Load(nullptr);
    m_pfn = GetProc("EdgeFuncEx", true);
  }
  FARPROC Bound() const { return m_pfn; }

 private:
  FARPROC m_pfn = nullptr;
};

TEST_F(ImagingChain, AStepBinderLoadsTheGeneralLibraryAndIsAStep) {
  EXPECT_EQ(km::test::CodeOf([] { ProbeBinder binder; }), ZON_ERR_NOLIBRARY);
  InstallLibrary();
  auto binder = std::make_unique<ProbeBinder>();
  EXPECT_STREQ(binder->GetLibName(), "RUVIP.DLL");
  EXPECT_NE(binder->GetModule(), nullptr);
  EXPECT_NE(binder->Bound(), nullptr);
  EXPECT_FALSE(binder->HasImageRequest());
  EXPECT_EQ(binder->GetTagId(), 0);
  std::unique_ptr<CFilterObject> asObject(binder.release());  // deleted through the table's base
}

}  // namespace
