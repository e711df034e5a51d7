// The punch-hole step: off, it passes the page without loading the library; on the page alone it
// fills holes in all four bands, dithered or not; with the page's
// prepared images it takes the detection image by the side; and the image request it places.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/PageRecords.h"
#include "filter_fixture.h"
#include "platform/msgbox.h"
#include "testsupport/MakerModules.h"

namespace {

namespace state = km::driver::state;

// A 400 x 400 1-bit page at 100 dpi (black set), with 24-pixel discs at the centres given.
std::unique_ptr<CImageInfo> HolePage(const std::vector<std::pair<LONG, LONG>>& discs, bool bAllBlack = false) {
  auto image = std::make_unique<CImageInfo>(400, 400, 1, 1, PLANE_ORDER);
  std::memset(image->Buffer(), bAllBlack ? 0xFF : 0x00, image->BufferSize());
  image->MarkInverted(true);
  image->SetResolution(100, 100);
  for (const auto& [cx, cy] : discs)
    for (LONG dy = -12; dy <= 12; ++dy)
      for (LONG dx = -12; dx <= 12; ++dx)
        if (dx * dx + dy * dy <= 144) image->SetBit(cx + dx, cy + dy, true);
  return image;
}

constexpr std::pair<LONG, LONG> kLeftHole{40, 200};
constexpr std::pair<LONG, LONG> kTopHole{200, 40};

class ImagingHole : public km::test::FilterThreadFixture {
 protected:
  void SetUp() override {
    FilterThreadFixture::SetUp();
    km::platform::ClearMessageBoxJournal();
    km::platform::SetMessageBoxPolicy(nullptr);
    params.ratXRes = params.ratYRes = {100, 1};
  }
  void Install() { km::test::InstallMakerModule(m_root, "ImgWork.so"); }
  CFilterParams params;
};

TEST_F(ImagingHole, PassesThePageUntouchedWithoutLoadingTheLibrary) {
  // The library is not installed: loading it would box and throw.
  struct Case {
    const char* name;
    uint32_t dwState2;
    bool bList;
  } cases[] = {
      {"hole deletion off", state::kBlankSkipActive2, true},
      {"on, no list", state::kDeleteHole2, false},
      {"on, no record with the key", state::kDeleteHole2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    params.dwScannerState2 = c.dwState2;
    PageBufferList list;
    std::unique_ptr<CImageInfo> page = HolePage({kLeftHole});
    CImageInfo* p = page.get();
    CImageInfo* out = driver->FltDeleteHole(page.release(), &params, c.bList ? &list : nullptr);
    page.reset(out);
    EXPECT_EQ(out, p);
    EXPECT_TRUE(out->GetBit(40, 200));
  }
  EXPECT_TRUE(km::platform::MessageBoxJournal().empty());
  EXPECT_EQ(driver->FltDeleteHole(nullptr, &params, nullptr), nullptr);
}

// A sheet fed turned has its holes at the top edge: they go in either mode.
TEST_F(ImagingHole, DirectModeFillsAllFourBandsInEitherMode) {
  Install();
  struct Case {
    const char* name;
    uint32_t dwState;
  } cases[] = {
      {"error diffusion", state::kErrorDiffusion},
      {"threshold", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    params.dwScannerState = c.dwState;
    params.dwScannerState2 = state::kDeleteHole2 | state::kBlankSkipActive2;
    std::unique_ptr<CImageInfo> page = HolePage({kLeftHole, kTopHole});
    CImageInfo* p = page.get();
    page.reset(driver->FltDeleteHole(page.release(), &params, nullptr));
    ASSERT_EQ(page.get(), p) << "cleaned in place";
    EXPECT_FALSE(page->GetBit(40, 200));
    EXPECT_FALSE(page->GetBit(200, 40));
  }
}

TEST_F(ImagingHole, PreparedImagesChooseTheDetectionImageBySide) {
  Install();
  // The holed image carries a mark that is no hole; the other image is all black, a mask that
  // allows every fill. The detection image is the other side read again, as the sheet turned over
  // shows it: the page comes out as that image mirrored from left to right, cleaned.
  struct Case {
    const char* name;
    uint32_t dwState;
    bool bFront, bBack;   // which prepared images there are
    bool bHoledIsBack;    // which of them has the holes
  } cases[] = {
      {"front side, both images: the first detects", state::kFrontSide, true, true, false},
      {"back side, both images: the second detects", 0, true, true, true},
      {"front image alone", state::kFrontSide, true, false, false},
      {"back image alone", 0, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    params.dwScannerState = c.dwState;
    params.dwScannerState2 = state::kDeleteHole2;
    PageBufferList list;
    ASSERT_TRUE(params.RequestDeleteHoleImage(&list, nullptr));
    auto holed = HolePage({kLeftHole});
    holed->SetBit(300, 300, true);
    auto other = HolePage({}, true);
    CImageInfo* pFront = nullptr;
    CImageInfo* pBack = nullptr;
    if (c.bFront) pFront = (c.bHoledIsBack ? other : holed).release();
    if (c.bBack) pBack = (c.bHoledIsBack ? holed : other).release();
    list.SetImages(0, pFront, pBack);

    std::unique_ptr<CImageInfo> page = HolePage({});
    CImageInfo* p = page.get();
    page.reset(driver->FltDeleteHole(page.release(), &params, &list));
    ASSERT_EQ(page.get(), p);
    EXPECT_TRUE(page->GetBit(399 - 300, 300)) << "the detection image's content, mirrored";
    EXPECT_FALSE(page->GetBit(300, 300)) << "not as that side's raster has it";
    EXPECT_FALSE(page->GetBit(399 - 40, 200)) << "its hole filled";
    EXPECT_FALSE(page->GetBit(100, 100)) << "not the mask's";
  }
}

TEST_F(ImagingHole, RequestPlacesOneRecordHeldOncePerRequest) {
  PageBufferList list;
  params.dwScannerState2 = 0;
  EXPECT_TRUE(params.RequestDeleteHoleImage(&list, nullptr));
  EXPECT_EQ(list.GetCount(), 0u) << "off without a driver to ask";
  EXPECT_TRUE(params.RequestDeleteHoleImage(nullptr, nullptr));

  Install();
  params.dwScannerState2 = state::kDeleteHole2;
  EXPECT_TRUE(params.RequestDeleteHoleImage(&list, nullptr));
  EXPECT_TRUE(params.RequestDeleteHoleImage(&list, driver.get()));
  ASSERT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.KeyCount(0), 2);
  EXPECT_TRUE(list.RecordHasKey(0, 0x763));
  const FILTERIMAGEREQUEST& request = list.Find(0)->m_Param;
  EXPECT_EQ(request.lBitsPerSample, 1);
  EXPECT_EQ(request.lSamplesPerPixel, 1);
  EXPECT_EQ(request.lXResolution, 100);
}

}  // namespace
