// Images built from raw data: a data block of the filter thread (stride, height, the line-by-line
// copy, resolution over the scale, polarity), the common builder deriving a missing height or
// stride, and stored pages read raw or decoded from JPEG with their frame patched first.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classlib/ImageInfo.h"
#include "devsim/Image.h"
#include "devsim/Renderer.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/filter/FilterMessages.h"
#include "driver/filter/FilterParams.h"
#include "filter_fixture.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/ZonCodes.h"
#include "platform/msgbox.h"
#include "testsupport/Codes.h"
#include "testsupport/MakerModules.h"

namespace {

std::unique_ptr<SDKMsgDataBaseC> MessageOfBytes(uint32_t n) {
  std::unique_ptr<SDKMsgDataBaseC> msg(CreateSDKMsgDataC(n));
  for (uint32_t i = 0; i < n; ++i) msg->GetPtr()[i] = static_cast<BYTE>(i * 7 + i / 251);
  return msg;
}

class ImagingMessage : public km::test::FilterThreadFixture {
 protected:
  void SetUp() override {
    FilterThreadFixture::SetUp();
    km::platform::ClearMessageBoxJournal();
    km::platform::SetMessageBoxPolicy(nullptr);
    params.lWidth = 1700;
    params.lTransferSync = 1701;
    params.lBps = params.lTrueBps = 8;
    params.lSpp = params.lTrueSpp = 1;
    params.lPlanar = 2;
    params.lPhotometric = 1;
    params.ratXRes = params.ratYRes = {300, 1};
    params.ratImageWidthPercentage = params.ratImageLengthPercentage = {1, 1};
  }
  CFilterParams params;
};

TEST_F(ImagingMessage, BlockOfOddLinesIsCopiedLineByLineIntoAFourByteStride) {
  // An image of the same size made of whole lines and dropped first: its memory may come back
  // with what it held.
  {
    params.lTransferSync = 1704;
    auto earlier = MessageOfBytes(17040);
    std::memset(earlier->GetPtr(), 0xFF, 17040);
    std::unique_ptr<CImageInfo> image(driver->CreateImageFromMsgData(earlier.get(), &params));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->Sync(), 1704);
    params.lTransferSync = 1701;
  }
  auto msg = MessageOfBytes(17010);
  std::unique_ptr<CImageInfo> image(driver->CreateImageFromMsgData(msg.get(), &params));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Sync(), 1704);
  EXPECT_EQ(image->Height(), 10);
  EXPECT_EQ(image->Width(), 1700);
  for (LONG y : {0, 1, 9})
    EXPECT_EQ(std::memcmp(image->Buffer() + y * 1704, msg->GetPtr() + y * 1701, 1701), 0) << y;
  // The stride's padding is cleared, as a new image's is.
  for (LONG y = 0; y < 10; ++y) {
    for (LONG x = 1701; x < 1704; ++x) EXPECT_EQ(image->Buffer()[y * 1704 + x], 0) << y << " " << x;
  }
  EXPECT_EQ(image->XResolution(), 300);
  EXPECT_FALSE(image->IsInverted());

  auto empty = MessageOfBytes(0);
  EXPECT_EQ(driver->CreateImageFromMsgData(empty.get(), &params), nullptr);
}

TEST_F(ImagingMessage, ChunkyColourTakesThreeBytesAPixel) {
  params.lWidth = params.lTransferSync = 10;
  params.lTrueSpp = params.lSpp = 3;
  params.lPlanar = 1;
  auto msg = MessageOfBytes(30 * 4);
  std::unique_ptr<CImageInfo> image(driver->CreateImageFromMsgData(msg.get(), &params));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->RGBOrder(), PIXEL_ORDER);
  EXPECT_EQ(image->Sync(), 30);
  EXPECT_EQ(image->Height(), 4);
  EXPECT_EQ(std::memcmp(image->Buffer(), msg->GetPtr(), 120), 0);
}

TEST_F(ImagingMessage, ResolutionOverTheScaleAndPolarity) {
  struct Case {
    const char* name;
    SDKHostRational width, length;
    int32_t lPhotometric;
    LONG x, y;
    bool bInverted;
  } cases[] = {
      {"scale 3/2 across", {3, 2}, {1, 1}, 1, 200, 300, false},
      {"scale 1/2 down", {1, 1}, {1, 2}, 1, 300, 600, false},
      {"white is zero", {1, 1}, {1, 1}, 0, 300, 300, true},
  };
  auto msg = MessageOfBytes(1701 * 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    params.ratImageWidthPercentage = c.width;
    params.ratImageLengthPercentage = c.length;
    params.lPhotometric = c.lPhotometric;
    std::unique_ptr<CImageInfo> image(driver->CreateImageFromMsgData(msg.get(), &params));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->XResolution(), c.x);
    EXPECT_EQ(image->YResolution(), c.y);
    EXPECT_EQ(image->IsInverted(), c.bInverted);
  }
}

TEST_F(ImagingMessage, ZeroLineWidthOrScaleIsASoftwareError) {
  auto msg = MessageOfBytes(100);
  params.lTransferSync = 0;
  EXPECT_EQ(km::test::CodeOf([&] { delete driver->CreateImageFromMsgData(msg.get(), &params); }), ZON_ERR_SOFTWARE);
  params.lTransferSync = 10;
  params.ratImageLengthPercentage = {0, 1};
  EXPECT_EQ(km::test::CodeOf([&] { delete driver->CreateImageFromMsgData(msg.get(), &params); }), ZON_ERR_SOFTWARE);
}

// A block handed over is taken as it lies when its lines are at the image's stride, its bytes
// the message's alone and the block fills at least half of it; else its lines are copied. Either
// way the image has the block's lines, and a write to the image never reaches another message.
TEST_F(ImagingMessage, HandedOverBlockIsTakenOrCopied) {
  enum class Kind { kOwn, kSharedAlone, kSharedWithAnother };
  struct Case {
    const char* name;
    Kind kind;
    LONG transferSync;
    uint32_t lines;
    bool bTaken;
  } cases[] = {
      {"its own buffer, at the stride", Kind::kOwn, 1700, 20, true},
      {"a block of its own, at the stride", Kind::kSharedAlone, 1700, 1000, true},
      {"a block another message shares", Kind::kSharedWithAnother, 1700, 10, false},
      {"lines of 1701 bytes: a four-byte stride", Kind::kOwn, 1701, 10, false},
      {"a small block in a large message", Kind::kOwn, 1700, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    params.lTransferSync = c.transferSync;
    const uint32_t bytes = static_cast<uint32_t>(c.transferSync) * c.lines;
    std::unique_ptr<SDKMsgDataBaseC> msg;
    std::unique_ptr<SDKMsgC> other;
    if (c.kind == Kind::kOwn) {
      msg.reset(c.lines == 1 ? new SDKMsgDataC<0x10000>() : SDKNewDataMessage(bytes));
      msg->SetSize(bytes);
    } else {
      SharedBuffer* block = SharedBuffer::Create(bytes);
      ASSERT_NE(block, nullptr);
      msg = std::make_unique<SDKMsgDataC<0x1000>>(0, block, 0, bytes);
      block->Release();
      if (c.kind == Kind::kSharedWithAnother) other.reset(msg->Clone());
    }
    for (uint32_t i = 0; i < bytes; ++i) msg->GetPtr()[i] = static_cast<BYTE>(i * 7 + i / 251);
    const std::vector<BYTE> sent(msg->GetPtr(), msg->GetPtr() + bytes);
    const BYTE* where = msg->GetPtr();
    std::unique_ptr<CImageInfo> image(driver->TakeImageFromMsgData(std::move(msg), &params));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(msg, nullptr);
    EXPECT_EQ(image->Buffer() == where, c.bTaken);
    EXPECT_EQ(image->Height(), static_cast<LONG>(c.lines));
    EXPECT_EQ(image->XResolution(), 300);
    for (LONG y = 0; y < image->Height(); ++y)
      ASSERT_EQ(std::memcmp(image->Buffer() + y * image->Sync(), sent.data() + y * c.transferSync, 1700), 0) << y;
    std::memset(image->Buffer(), 0xEE, image->BufferSize());
    if (other) {
      const auto* shared = static_cast<SDKMsgDataBaseC*>(other.get());
      EXPECT_EQ(std::memcmp(shared->GetPtr(), sent.data(), bytes), 0) << "the other message's bytes stay";
    }
  }
}

// A handed-over message is deleted once whatever happens: with a record that cannot make an image,
// with an empty block, and with an image that outlives everything the filter thread held.
TEST_F(ImagingMessage, HandedOverMessageIsDeletedOnceOnEveryPath) {
  SharedBuffer* block = SharedBuffer::Create(17000);  // the test's own hold on the block
  ASSERT_NE(block, nullptr);
  auto give = [block] { return std::make_unique<SDKMsgDataC<0x1000>>(0, block, 0, 17000); };

  params.lTransferSync = 0;
  EXPECT_EQ(km::test::CodeOf([&] { delete driver->TakeImageFromMsgData(give(), &params); }), ZON_ERR_SOFTWARE);
  EXPECT_EQ(block->RefCount(), 1) << "the refused message was deleted";

  params.lTransferSync = 1700;
  auto empty = give();
  empty->SetSize(0);
  EXPECT_EQ(driver->TakeImageFromMsgData(std::move(empty), &params), nullptr);
  EXPECT_EQ(block->RefCount(), 1) << "the empty message was deleted";

  // Shared with the test's hold: copied, and the message deleted at once.
  std::unique_ptr<CImageInfo> copied(driver->TakeImageFromMsgData(give(), &params));
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(block->RefCount(), 1);
  EXPECT_NE(copied->Buffer(), block->Data());
  copied.reset();

  // The test's hold given up: the message's block is its own, and the image keeps it.
  auto alone = give();
  const BYTE* where = alone->GetPtr();
  block->Release();
  std::unique_ptr<CImageInfo> taken(driver->TakeImageFromMsgData(std::move(alone), &params));
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->Buffer(), where);
  EXPECT_EQ(taken->Height(), 10);
  std::vector<BYTE> later(1 << 20, 0x5A);  // memory churn while the image holds the block
  taken->Buffer()[taken->BufferSize() - 1] = later[0];
  taken.reset();  // the message and its block go here, once (the sanitizer builds check)
}

TEST_F(ImagingMessage, BuilderDerivesHeightOrStrideOnlyForPlaneOrder) {
  std::vector<BYTE> bytes(9000, 0x5A);
  struct Case {
    const char* name;
    DWORD size;
    LONG sync, height, order;
    int32_t code;
    LONG wantSync, wantHeight;
    bool bBox;
  } cases[] = {
      {"height from the size", 9000, 300, 0, PLANE_ORDER, 0, 300, 10, false},
      {"stride from the size", 9000, 0, 10, PLANE_ORDER, 0, 300, 10, false},
      {"no height, pixel order", 9000, 300, 0, PIXEL_ORDER, ZON_ERR_SOFTWARE, 0, 0, true},
      {"no stride, pixel order", 9000, 0, 10, PIXEL_ORDER, ZON_ERR_SOFTWARE, 0, 0, true},
      {"neither", 9000, 0, 0, PLANE_ORDER, ZON_ERR_SOFTWARE, 0, 0, false},
      {"no bytes to derive from", 0, 300, 0, PLANE_ORDER, ZON_ERR_SOFTWARE, 0, 0, false},
      {"too few bytes for a line", 100, 300, 0, PLANE_ORDER, ZON_ERR_SOFTWARE, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    km::platform::ClearMessageBoxJournal();
    std::unique_ptr<CImageInfo> image;
    const int32_t code = km::test::CodeOf(
        [&] { image.reset(driver->CreateImageInfo(bytes.data(), c.size, 300, c.sync, c.height, 8, 3, c.order)); });
    EXPECT_EQ(code, c.code);
    auto boxes = km::platform::MessageBoxJournal();
    EXPECT_EQ(!boxes.empty() && boxes[0].text.find("No Code Here") != std::string::npos, c.bBox);
    if (c.code != 0) continue;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Sync(), c.wantSync);
    EXPECT_EQ(image->Height(), c.wantHeight);
    EXPECT_EQ(image->Buffer()[8999], 0x5A);
  }
}

TEST_F(ImagingMessage, StoredRawPageReadsNoMoreThanTheImageHolds) {
  // Two lines and a half of 1-bit data: the image holds two lines; the rest stays in the buffer.
  params.lWidth = 64;
  params.lTransferSync = 8;
  params.lBps = params.lTrueBps = 1;
  params.lCompression = 1;
  PageBuffer buffer;
  std::vector<BYTE> bytes(20);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(0x10 + i);
  buffer.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
  for (int32_t lPhotometric : {0, 1}) {
    SCOPED_TRACE(lPhotometric);
    params.lPhotometric = lPhotometric;
    std::unique_ptr<CImageInfo> image(driver->LoadJpegPage(&buffer, &params));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Height(), 2);
    EXPECT_EQ(image->Sync(), 8);
    EXPECT_EQ(std::memcmp(image->Buffer(), bytes.data(), 16), 0);
    EXPECT_EQ(image->IsInverted(), lPhotometric == 0) << "also for a 1-bit page";
  }
  // Straight from the loader, a 1-bit page is marked inverted.
  std::unique_ptr<CImageInfo> raw(driver->LoadRawPage(&buffer, 64, 8, 2, 1, 1, PLANE_ORDER));
  ASSERT_NE(raw, nullptr);
  EXPECT_TRUE(raw->IsInverted());
  params.lTransferSync = 0;
  EXPECT_EQ(km::test::CodeOf([&] { delete driver->LoadJpegPage(&buffer, &params); }), ZON_ERR_SOFTWARE);
}

TEST_F(ImagingMessage, StoredJpegPageIsDecodedAtThePagesSize) {
  km::test::InstallMakerModule(m_root, "ruvjpgdc.so");
  km::devsim::Image page(96, 40, 1, 300);
  for (int32_t y = 0; y < page.height; ++y)
    for (int32_t x = 0; x < page.width; ++x) page.Row(y)[x] = static_cast<uint8_t>(60 + x + y);
  std::vector<uint8_t> stream = km::devsim::EncodeJpeg(page, 90);
  // The scanner's form: no line count in the frame; the page's length gives it.
  km::devsim::MakeScannerStyleJpeg(stream);
  PageBuffer buffer;
  buffer.Write(stream.data(), static_cast<DWORD>(stream.size()));
  params.lWidth = 96;
  params.lLength = 40;
  params.lTransferSync = 96;
  params.lCompression = 6;
  params.ratImageWidthPercentage = {3, 2};
  std::unique_ptr<CImageInfo> image(driver->LoadJpegPage(&buffer, &params));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Width(), 96);
  EXPECT_EQ(image->Height(), 40);
  EXPECT_NEAR(image->GetByte(10, 20), 90, 4);
  EXPECT_EQ(image->XResolution(), 200);
  EXPECT_EQ(image->YResolution(), 300);
}

}  // namespace
