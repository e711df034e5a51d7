// JPEG pages on the filter thread: the stream joined and repaired (an APP0 at the page's
// resolution, the end cut), re-coded only when the page needs page work, image records coded
// from their raw image, the page codec's end handler with the JPEG page chain and its block-wise
// imprint, the generated page, the mode-1 decoding and the numbered stream dumps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classlib/ImageInfo.h"
#include "classlib/PrivateTemp.h"
#include "classlib/RegistryKey.h"
#include "devsim/Image.h"
#include "devsim/Renderer.h"
#include "driver/filter/FilterMessages.h"
#include "driver/filter/FilterParams.h"
#include "driver/imaging/JpegCodec.h"
#include "driver/imaging/JpegStream.h"
#include "filter_fixture.h"
#include "kit/base/ZonCodes.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "testsupport/Codes.h"
#include "testsupport/MakerModules.h"

namespace {

namespace state = km::driver::state;
using PageBytes = std::vector<BYTE>;

km::devsim::Image GreyRamp(int32_t width, int32_t height) {
  km::devsim::Image page(width, height, 1, 300);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) page.Row(y)[x] = static_cast<uint8_t>(40 + 2 * x + y);
  return page;
}

PageBytes Bytes(const SDKMsgDataBaseC& msg) { return PageBytes(msg.GetPtr(), msg.GetPtr() + msg.GetSize()); }

// A message holding the bytes, with the given spare room behind them.
std::unique_ptr<SDKMsgDataBaseC> Message(const PageBytes& bytes, uint32_t dwRoom) {
  std::unique_ptr<SDKMsgDataBaseC> msg(CreateSDKMsgDataC(static_cast<uint32_t>(bytes.size()) + dwRoom));
  std::memset(msg->GetPtr(), 0, msg->GetCapacity());
  if (!bytes.empty()) std::memcpy(msg->GetPtr(), bytes.data(), bytes.size());
  msg->SetSize(static_cast<uint32_t>(bytes.size()));
  return msg;
}

class ImagingJpegPage : public km::test::FilterThreadFixture {
 protected:
  void SetUp() override {
    FilterThreadFixture::SetUp();
    km::platform::ClearMessageBoxJournal();
    km::platform::SetMessageBoxPolicy(nullptr);
    km::test::InstallMakerModule(m_root, "ruvjpgdc.so");
    params.lWidth = params.lAddScaleWidth = 64;
    params.lLength = params.lAddScaleLength = 32;
    params.lTransferSync = 64;
    params.lBps = params.lTrueBps = 8;
    params.lSpp = params.lTrueSpp = 1;
    params.lCompression = 6;
    params.lJpegMode = 0;
    params.ratXRes = params.ratYRes = {300, 1};
    params.ratImageWidthPercentage = params.ratImageLengthPercentage = {1, 1};
    params.dwScannerState = state::kGammaStepOff | state::kEdgeOff | state::kFrontSide;
  }
  // The page's stream as data messages of the list, in two pieces.
  SDKMsgDataBaseC* JoinAndRun(const PageBytes& stream) {
    SDKMsgDataListC list(true);
    const size_t half = stream.size() / 2;
    list.PutBufferData(Message(PageBytes(stream.begin(), stream.begin() + half), 0).release());
    list.PutBufferData(Message(PageBytes(stream.begin() + half, stream.end()), 0).release());
    return driver->JpegIn(&list, &params, 0, nullptr);
  }
  // The stream decoded.
  static std::unique_ptr<CImageInfo> Decode(const PageBytes& stream) {
    CJpegDC decoder;
    decoder.PutData(stream.data(), static_cast<int32_t>(stream.size()));
    return std::unique_ptr<CImageInfo>(decoder.Detach());
  }
  void UseGeneralKey() {
    driver->m_lpregGeneral = std::make_unique<CRegistryKey>();
    ASSERT_EQ(driver->m_lpregGeneral->CreateCurrentUser("Software\\Tarvex Imaging Inc.\\KM310\\General"),
              ERROR_SUCCESS);
  }
  static bool DumpExists(const char* name) {
    std::string folder;
    if (!GetPrivateTempFolder(folder)) return false;
    return km::test::HostFileExists(*km::platform::MapPath(folder + name));
  }
  CFilterParams params;
};

TEST_F(ImagingJpegPage, ScannerStreamGainsAnApp0AtThePagesResolution) {
  PageBytes stream = km::devsim::EncodeJpeg(GreyRamp(64, 32), 85);
  km::devsim::MakeScannerStyleJpeg(stream);
  params.ratXRes = {200, 1};
  params.ratYRes = {400, 2};
  std::unique_ptr<SDKMsgDataBaseC> out(JoinAndRun(stream));
  ASSERT_NE(out, nullptr);
  const PageBytes bytes = Bytes(*out);
  ASSERT_EQ(bytes.size(), stream.size() + 18);
  const PageBytes app0(bytes.begin() + 2, bytes.begin() + 20);
  EXPECT_EQ(app0, (PageBytes{0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 200, 0, 200, 0, 0}));
  EXPECT_EQ(PageBytes(bytes.begin() + 20, bytes.end()), PageBytes(stream.begin() + 2, stream.end()));
}

TEST_F(ImagingJpegPage, PageWithoutPageWorkKeepsItsStream) {
  // With its APP0 and its end there is nothing to repair; a stream cut short gets its end.
  const PageBytes stream = km::devsim::EncodeJpeg(GreyRamp(64, 32), 85);
  std::unique_ptr<SDKMsgDataBaseC> out(JoinAndRun(stream));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Bytes(*out), stream) << "not coded again";
  PageBytes cut(stream.begin(), stream.end() - 2);
  out.reset(JoinAndRun(cut));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Bytes(*out), stream);

  SDKMsgDataListC empty(true);
  EXPECT_EQ(driver->JpegIn(&empty, &params, 0, nullptr), nullptr);
}

TEST_F(ImagingJpegPage, StreamsThatCannotBeRepairedAreSoftwareErrors) {
  PageBytes scanner = km::devsim::EncodeJpeg(GreyRamp(64, 32), 85);
  km::devsim::MakeScannerStyleJpeg(scanner);
  PageBytes noSoi(scanner.begin() + 2, scanner.end());
  PageBytes noFrame = km::devsim::EncodeJpeg(GreyRamp(64, 32), 85);
  BYTE* sof = km::driver::imaging::FindMarker(noFrame.data(), static_cast<int32_t>(noFrame.size()), 0xC0);
  ASSERT_NE(sof, nullptr);
  sof[1] = 0xC1;  // an extended frame, not the baseline one
  struct Case {
    const char* name;
    PageBytes bytes;
    uint32_t dwRoom;
  } cases[] = {
      {"no room for the APP0", scanner, 0},
      {"no SOI", noSoi, 1024},
      {"no SOF0", noFrame, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto msg = Message(c.bytes, c.dwRoom);
    const PageBytes before = Bytes(*msg);
    EXPECT_EQ(km::test::CodeOf([&] { delete driver->RunRotaryJpeg(msg.get(), &params, 0, nullptr); }),
              ZON_ERR_SOFTWARE);
    (void)msg.release();  // RunRotaryJpeg owned and deleted it
  }
}

TEST_F(ImagingJpegPage, PageWorkDecodesProcessesAndCodesThePageAgain) {
  struct Case {
    const char* name;
    uint32_t dwState, dwState2;
    LONG width, height;
  } cases[] = {
      {"hole deletion without prepared images: same size", 0, state::kDeleteHole2, 64, 32},
      {"rotation: turned", state::kRotationPage, 0, 32, 64},
  };
  const PageBytes stream = km::devsim::EncodeJpeg(GreyRamp(64, 32), 85);
  // The decoded page's dump tells that the page went through the chain.
  UseGeneralKey();
  driver->m_lpregGeneral->SetDWORD(1, "RowDebugJpeg");
  DWORD dwDumps = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    params.dwScannerState |= c.dwState;
    params.dwScannerState2 = c.dwState2;
    driver->BeginFilterProcess(&params);
    std::unique_ptr<SDKMsgDataBaseC> out(JoinAndRun(stream));
    driver->EndFilterProcess();
    params.dwScannerState &= ~c.dwState;
    ASSERT_NE(out, nullptr);
    const PageBytes bytes = Bytes(*out);
    EXPECT_EQ(driver->m_lpregGeneral->GetDWORD("RowDebugJpeg", 0), ++dwDumps);
    km::driver::imaging::JpegHeader header(out->GetPtr(), static_cast<int32_t>(out->GetSize()),
                                           static_cast<int32_t>(out->GetSize()));
    ASSERT_TRUE(header.ReadFrame());
    EXPECT_EQ(header.Width(), c.width);
    EXPECT_EQ(header.Height(), c.height);
    EXPECT_NE(header.FindSegment(km::driver::imaging::kJpegAPP0), nullptr);
    auto image = Decode(bytes);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->XResolution(), 300) << "the page's resolution goes with it";
  }
}

TEST_F(ImagingJpegPage, ImageRecordsAreCodedFromTheirRawImage) {
  using km::driver::imaging::kJpegRecordBytes;
  const PageBytes model = km::devsim::EncodeJpeg(GreyRamp(16, 16), 75);
  // 24 x 8 grey at 200 dpi, a flat 0x80 with a white right half.
  auto record = [&](bool bWithStream, uint32_t dwEndShift, DWORD dwRawBytes, LONG lWidth = 24) {
    const uint32_t dwStart = kJpegRecordBytes;
    const uint32_t dwEnd = dwStart + (bWithStream ? static_cast<uint32_t>(model.size()) : 0u);
    IMAGEINFOHEADER h{};
    h.lWidth = lWidth;
    h.lHeight = 8;
    h.lSync = 24;
    h.dwBufferSize = dwRawBytes;
    h.lBps = 8;
    h.lSpp = 1;
    h.lXResolution = h.lYResolution = 200;
    PageBytes bytes(dwEnd + 24 * 8);
    km::driver::imaging::WriteJpegImageRecord(bytes.data(), dwStart, dwEnd + dwEndShift, h);
    if (bWithStream) std::memcpy(bytes.data() + dwStart, model.data(), model.size());
    for (size_t y = 0; y < 8; ++y)
      for (size_t x = 0; x < 24; ++x) bytes[dwEnd + y * 24 + x] = x < 12 ? 0x80 : 0xFF;
    return bytes;
  };
  for (bool bWithStream : {false, true}) {
    SCOPED_TRACE(bWithStream ? "with its stream's tables" : "with the template's tables");
    auto msg = Message(record(bWithStream, 0, 24 * 8), 0);
    std::unique_ptr<SDKMsgDataBaseC> out(driver->RunRotaryJpeg(msg.release(), &params, 0, nullptr));
    ASSERT_NE(out, nullptr);
    auto image = Decode(Bytes(*out));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 24);
    EXPECT_EQ(image->Height(), 8);
    EXPECT_NEAR(image->GetByte(2, 3), 0x80, 6);
    EXPECT_NEAR(image->GetByte(21, 3), 0xFF, 6);
    EXPECT_EQ(image->XResolution(), 200);
  }
  struct Bad {
    const char* name;
    uint32_t dwEndShift;
    DWORD dwRawBytes;
    LONG lWidth;
  } bad[] = {{"stream end past the data", 4096, 24 * 8, 24},
             {"raw image past the data", 0, 24 * 8 + 1, 24},
             {"raw lines past the image's bytes", 0, 24 * 7, 24},
             {"raw lines wider than their bytes", 0, 24 * 8, 25}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    auto msg = Message(record(false, b.dwEndShift, b.dwRawBytes, b.lWidth), 0);
    EXPECT_EQ(km::test::CodeOf([&] { delete driver->RunRotaryJpeg(msg.release(), &params, 0, nullptr); }),
              ZON_ERR_SOFTWARE);
  }
}

TEST_F(ImagingJpegPage, EndHandlerKeepsTheCodecsPixelsOrANewImage) {
  std::vector<BYTE> pixels(16 * 8, 0x40);
  auto header = [&]() {
    IMAGEINFOHEADER h{};
    h.dwSize = sizeof(h);
    h.lpBuffer = pixels.data();
    h.lWidth = 16;
    h.lHeight = 8;
    h.lSync = 16;
    h.dwBufferSize = static_cast<DWORD>(pixels.size());
    h.lBps = 8;
    h.lSpp = 1;
    return h;
  };
  // The page is the image: the size steps leave it as it is.
  params.lWidth = params.lAddScaleWidth = params.lTransferSync = 16;
  params.lLength = params.lAddScaleLength = 8;
  driver->BeginFilterProcess(&params);
  {
    // Nothing to change: the codec's pixels, the page's resolution for a header without one.
    CFltJpegPage page;
    page.m_pDriver = driver.get();
    page.m_pFilterParams = &params;
    IMAGEINFOHEADER h = header();
    page.DecompPage(&h);
    EXPECT_EQ(h.lpBuffer, pixels.data());
    EXPECT_EQ(page.Result(), nullptr);
    EXPECT_EQ(h.lWidth, 16);
    EXPECT_EQ(h.lXResolution, 300);
    h = header();
    h.lXResolution = h.lYResolution = 150;
    page.DecompPage(&h);
    EXPECT_EQ(h.lXResolution, 150);
  }
  {
    // A quarter turn makes new pixels, which the handler keeps for the codec.
    params.dwScannerState |= state::kRotationPage;
    CFltJpegPage page;
    page.m_pDriver = driver.get();
    page.m_pFilterParams = &params;
    IMAGEINFOHEADER h = header();
    page.DecompPage(&h);
    ASSERT_NE(page.Result(), nullptr);
    EXPECT_EQ(h.lpBuffer, page.Result()->Buffer());
    EXPECT_EQ(h.lWidth, 8);
    EXPECT_EQ(h.lHeight, 16);
    EXPECT_EQ(km::test::CodeOf([&] { page.DecompPage(nullptr); }), ZON_ERR_NOMEM);
  }
  driver->EndFilterProcess();
}

// A driver whose add-on step imprints the first and last blocks of a page: the first in new
// pixels, the last in place, the first 16 samples of each line black; a whole page (the page
// chain's own call) goes on as it came. It notes each call, and fails the call failAt as told.
class ImprintDriver : public km::test::FilterDriver {
 public:
  struct Call {
    LONG lLines;
    int32_t nPosition;
    LONG lXResolution;
  };
  CImageInfo* FltAddon(CImageInfo* pImage, CFilterParams*, int32_t nPosition, PageBufferList*) override {
    calls.push_back({pImage->Height(), nPosition, pImage->XResolution()});
    if (static_cast<int>(calls.size()) == failAt) {
      delete pImage;
      if (failCode != 0) throw failCode;
      return nullptr;
    }
    std::unique_ptr<CImageInfo> image(pImage);
    if (nPosition == km::driver::kFilterFirstBlock) image = image->Clone();
    if (nPosition == km::driver::kFilterFirstBlock || nPosition == km::driver::kFilterLastBlock) {
      for (LONG y = 0; y < image->Height(); ++y) std::memset(image->Buffer() + y * image->Sync(), 0, 16);
    }
    return image.release();
  }
  std::vector<Call> calls;
  int failAt = 0;
  int32_t failCode = 0;
};

// The page codec with its lines imprinted as they are decoded.
class ImprintingPage : public CFltJpegPage {
 public:
  int32_t OnImageLine(BYTE* pData, int32_t length) override { return AddonBlock(pData, length); }
};

TEST_F(ImagingJpegPage, BlockImprintRunsTheAddOnStepOnEachDecodedLine) {
  ImprintDriver imprint;
  for (int32_t i = 0; i < imprint.m_nTags; ++i) imprint.m_pTags[i].pTag->Initialize();
  params.ratXRes = params.ratYRes = {200, 1};
  auto run = [&](const PageBytes& stream, PageBytes* pOut) {
    imprint.calls.clear();
    imprint.BeginFilterProcess(&params);
    ImprintingPage page;
    page.m_pDriver = &imprint;
    page.m_pFilterParams = &params;
    int32_t lCode = km::test::CodeOf([&] { page.PutData(stream.data(), static_cast<int32_t>(stream.size())); });
    imprint.EndFilterProcess();
    EXPECT_EQ(page.LineCount(), page.Header().lHeight) << "every line counted";
    if (pOut) *pOut = PageBytes(page.Output().GetSize());
    if (pOut && !pOut->empty()) {
      page.Output().SetPointer(0, nullptr, 0);
      page.Output().Read(pOut->data(), static_cast<DWORD>(pOut->size()));
    }
    return lCode;
  };

  struct Case {
    const char* name;
    int32_t height;
    bool bNoApp0;  // the decoded header has no resolution
    LONG lXResolution;
  } cases[] = {{"a page of 32 lines at the stream's resolution", 32, false, 300},
               {"a page of one line, the page's resolution", 1, true, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    params.lLength = params.lAddScaleLength = c.height;
    PageBytes stream = km::devsim::EncodeJpeg(GreyRamp(64, c.height), 95);
    if (c.bNoApp0) {
      ASSERT_EQ(stream[3], km::driver::imaging::kJpegAPP0);
      stream.erase(stream.begin() + 2, stream.begin() + 4 + (stream[4] << 8 | stream[5]));
    }
    PageBytes out;
    ASSERT_EQ(run(stream, &out), 0);
    // One call a line with its position, then the page chain's call for the whole page.
    std::vector<int32_t> positions(static_cast<size_t>(c.height), 0);
    positions.front() = km::driver::kFilterFirstBlock;
    positions.back() |= km::driver::kFilterLastBlock;
    positions.push_back(km::driver::kFilterFirstBlock | km::driver::kFilterLastBlock);
    ASSERT_EQ(imprint.calls.size(), positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(imprint.calls[i].nPosition, positions[i]);
      EXPECT_EQ(imprint.calls[i].lLines, i + 1 < positions.size() ? 1 : c.height);
      EXPECT_EQ(imprint.calls[i].lXResolution, c.lXResolution);
    }
    if (c.height == 1) continue;
    // The coded page: the first line's imprint (made in new pixels, copied back) and the last
    // line's (made in place), the lines between as they were.
    auto image = Decode(out);
    ASSERT_NE(image, nullptr);
    EXPECT_LT(image->GetByte(4, 0), 24);
    EXPECT_LT(image->GetByte(4, 31), 24);
    EXPECT_NEAR(image->GetByte(4, 16), 40 + 8 + 16, 6);
    EXPECT_NEAR(image->GetByte(40, 0), 40 + 80, 6) << "past the imprint";
  }

  // A failing step: its code is the page's, after every line has still gone through.
  params.lLength = params.lAddScaleLength = 32;
  const PageBytes stream = km::devsim::EncodeJpeg(GreyRamp(64, 32), 95);
  imprint.failAt = 3;
  EXPECT_EQ(run(stream, nullptr), ZON_ERR_NOMEM) << "a null result";
  EXPECT_EQ(imprint.calls.size(), 4u) << "the lines after it only pass; the page chain still runs";
  imprint.failCode = ZON_ERR_SOFTWARE;
  EXPECT_EQ(run(stream, nullptr), ZON_ERR_SOFTWARE) << "a thrown code";
}

TEST_F(ImagingJpegPage, OnlyTheSwitchedOnDumpIsWritten) {
  UseGeneralKey();
  driver->m_lpregGeneral->SetDWORD(1, "AddonDebugJpeg");
  driver->m_lpregGeneral->SetDWORD(5, "JpegInDebug");
  driver->BeginFilterProcess(&params);
  params.dwScannerState2 = state::kDeleteHole2;
  std::unique_ptr<SDKMsgDataBaseC> out(JoinAndRun(km::devsim::EncodeJpeg(GreyRamp(64, 32), 85)));
  driver->EndFilterProcess();
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(DumpExists("AddonDebugJpeg001.bmp"));
  EXPECT_FALSE(DumpExists("AddonDebug001.bmp"));
  EXPECT_EQ(driver->m_lpregGeneral->GetDWORD("AddonDebugJpeg", 0), 2u);
  EXPECT_EQ(driver->m_lpregGeneral->GetDWORD("AddonDebug", 0), 0u);
  EXPECT_TRUE(DumpExists("JpegInDebug005.jpg"));
  EXPECT_EQ(driver->m_lpregGeneral->GetDWORD("JpegInDebug", 0), 6u);
  EXPECT_FALSE(DumpExists("JpegOutDebug001.jpg"));
}

TEST_F(ImagingJpegPage, GeneratedPageAndModeOneDecoding) {
  std::unique_ptr<SDKMsgDataBaseC> generated(driver->CreateJpegImage(8, 8, 8, 1));
  ASSERT_NE(generated, nullptr);
  auto image = Decode(Bytes(*generated));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Width(), 8);
  EXPECT_EQ(image->Height(), 8);
  EXPECT_EQ(image->Spp(), 1);

  // A page image holding a stream becomes the decoded page only for mode 1.
  const PageBytes stream = km::devsim::EncodeJpeg(GreyRamp(64, 32), 85);
  auto holder = [&] {
    auto* p = new CImageInfo(static_cast<LONG>(stream.size()), 1, 8, 1, PLANE_ORDER);
    std::memcpy(p->Buffer(), stream.data(), stream.size());
    p->SetBufferSize(static_cast<DWORD>(stream.size()));
    return p;
  };
  CImageInfo* same = holder();
  std::unique_ptr<CImageInfo> kept(driver->JpegPageThawing(same, &params));
  EXPECT_EQ(kept.get(), same);
  params.lJpegMode = 1;
  std::unique_ptr<CImageInfo> thawed(driver->JpegPageThawing(holder(), &params));
  ASSERT_NE(thawed, nullptr);
  EXPECT_EQ(thawed->Width(), 64);
  EXPECT_EQ(thawed->Height(), 32);
  EXPECT_NEAR(thawed->GetByte(5, 6), 40 + 10 + 6, 4);

  // The filter thread's decoding repairs a scanner stream cut short of its end first.
  PageBytes cut = stream;
  cut.resize(cut.size() - 2);
  auto msg = Message(cut, 0);
  std::unique_ptr<CImageInfo> decoded(driver->PelmoDriverC::DecompressJpegPage(msg.get(), &params));
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->Height(), 32);
}

}  // namespace
