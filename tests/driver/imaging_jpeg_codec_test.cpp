// The JPEG codec library's wrappers: the library's binding, the codec's callbacks as the
// wrappers take them, the decoder's taking of the image, and real streams decoded and encoded
// again through the stand-in library on libjpeg-turbo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devsim/Image.h"
#include "devsim/Renderer.h"
#include "driver/imaging/JpegCodec.h"
#include "driver/imaging/JpegStream.h"
#include "kit/base/ZonCodes.h"
#include "platform/msgbox.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

using CodecBytes = std::vector<BYTE>;

// A grey or colour gradient at 300 dpi, as libjpeg-turbo codes it.
km::devsim::Image CodecPage(int32_t width, int32_t height, int32_t channels) {
  km::devsim::Image image(width, height, channels, 300);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width * channels; ++x) image.Row(y)[x] = static_cast<uint8_t>(40 + x / 2 + y);
  return image;
}

CodecBytes ReadAll(CLargeBuffer& buffer) {
  CodecBytes bytes(buffer.GetSize());
  buffer.SetPointer(0, nullptr, 0);
  if (!bytes.empty()) buffer.Read(bytes.data(), static_cast<DWORD>(bytes.size()));
  return bytes;
}

class ImagingJpegCodec : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    km::platform::ClearMessageBoxJournal();
    km::platform::SetMessageBoxPolicy(nullptr);
  }
  void Install() { km::test::InstallMakerModule(m_root, "ruvjpgdc.so"); }
  static int CodeOf(const std::function<void()>& f) {
    try {
      f();
    } catch (int code) {
      return code;
    }
    return 0;
  }
};

TEST_F(ImagingJpegCodec, MissingLibrary) {
  EXPECT_EQ(CodeOf([] { CJpegDC codec; }), ZON_ERR_NOLIBRARY);
  auto boxes = km::platform::MessageBoxJournal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("RuvJpgDC.dll"), std::string::npos);
}

TEST_F(ImagingJpegCodec, DecodesAndCodesAgainWithTheStreamsTables) {
  Install();
  for (int32_t channels : {1, 3}) {
    SCOPED_TRACE(channels);
    const km::devsim::Image page = CodecPage(90, 50, channels);
    const CodecBytes stream = km::devsim::EncodeJpeg(page, 85);
    CJpegDC codec;
    // Fed in two pieces: nothing happens before the stream is whole.
    const int32_t half = static_cast<int32_t>(stream.size() / 2);
    codec.PutData(stream.data(), half);
    EXPECT_EQ(codec.LineCount(), 0);
    codec.PutData(stream.data() + half, static_cast<int32_t>(stream.size()) - half);
    EXPECT_EQ(codec.Header().lWidth, 90);
    EXPECT_EQ(codec.Header().lHeight, 50);
    EXPECT_EQ(codec.Header().lSpp, channels);
    EXPECT_EQ(codec.Header().lXResolution, 300);
    EXPECT_EQ(codec.LineCount(), 50);
    std::unique_ptr<CImageInfo> image(codec.Detach());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(codec.Detach(), nullptr) << "detached once";
    EXPECT_EQ(image->Width(), 90);
    EXPECT_EQ(image->Height(), 50);
    EXPECT_EQ(image->XResolution(), 300);
    int worst = 0;
    for (int32_t y = 0; y < 50; ++y)
      for (int32_t x = 0; x < 90 * channels; ++x)
        worst = std::max(worst, std::abs(image->Buffer()[static_cast<size_t>(y) * image->Sync() + x] - page.Row(y)[x]));
    EXPECT_LE(worst, 12) << "a decoded gradient at quality 85";

    // The decoder keeps the page: what the codec codes after it is one pixel, not the page again.
    CodecBytes kept = ReadAll(codec.Output());
    km::driver::imaging::JpegHeader keptHeader(kept.data(), static_cast<int32_t>(kept.size()),
                                               static_cast<int32_t>(kept.size()));
    ASSERT_TRUE(keptHeader.ReadFrame());
    EXPECT_EQ(keptHeader.Width(), 1);
    EXPECT_EQ(keptHeader.Height(), 1);

    // A wrapper that leaves the header as it is gets the page coded again: a whole stream with
    // the input's quantisation tables.
    CJpegRecode recode;
    recode.PutData(stream.data(), static_cast<int32_t>(stream.size()));
    const CodecBytes out = ReadAll(recode.Output());
    ASSERT_GT(out.size(), 100u);
    EXPECT_EQ(km::driver::imaging::JpegStreamLength(out.data(), static_cast<int32_t>(out.size())),
              static_cast<int32_t>(out.size()));
    auto firstTable = [](const CodecBytes& b) {
      CodecBytes copy = b;
      BYTE* dqt = km::driver::imaging::FindMarker(copy.data(), static_cast<int32_t>(copy.size()), 0xDB);
      return dqt ? CodecBytes(dqt, dqt + 69) : CodecBytes{};
    };
    EXPECT_EQ(firstTable(out), firstTable(stream));
  }
}

TEST_F(ImagingJpegCodec, ZeroStepOfAStreamsTableIsCodedAgainAsOne) {
  // A zero in a quantisation table decodes, but the encoder would divide by it.
  Install();
  CodecBytes stream = km::devsim::EncodeJpeg(CodecPage(24, 16, 1), 85);
  BYTE* dqt = km::driver::imaging::FindMarker(stream.data(), static_cast<int32_t>(stream.size()), 0xDB);
  ASSERT_NE(dqt, nullptr);
  constexpr int kEntry = 5 + 10;  // marker, length and table byte, then the entries
  dqt[kEntry] = 0;
  CJpegRecode codec;
  codec.PutData(stream.data(), static_cast<int32_t>(stream.size()));
  EXPECT_EQ(codec.LineCount(), 16);
  CodecBytes out = ReadAll(codec.Output());
  ASSERT_EQ(km::driver::imaging::JpegStreamLength(out.data(), static_cast<int32_t>(out.size())),
            static_cast<int32_t>(out.size()));
  BYTE* outDqt = km::driver::imaging::FindMarker(out.data(), static_cast<int32_t>(out.size()), 0xDB);
  ASSERT_NE(outDqt, nullptr);
  EXPECT_EQ(outDqt[kEntry], 1);
  EXPECT_EQ(outDqt[kEntry + 1], dqt[kEntry + 1]) << "the other steps as the stream had them";
}

TEST_F(ImagingJpegCodec, RecodedStreamOfManyPiecesComesOutWhole) {
  Install();
  // A noisy colour page codes to several of the codec's 64 KiB output pieces; fed whole.
  km::devsim::Image page(300, 400, 3, 300);
  uint32_t noise = 7;
  for (int32_t y = 0; y < 400; ++y)
    for (int32_t x = 0; x < 900; ++x) {
      noise = noise * 1664525u + 1013904223u;
      page.Row(y)[x] = static_cast<uint8_t>(noise >> 24);
    }
  const CodecBytes stream = km::devsim::EncodeJpeg(page, 95);
  CJpegDC decoder;
  decoder.PutData(stream.data(), static_cast<int32_t>(stream.size()));
  std::unique_ptr<CImageInfo> decoded(decoder.Detach());
  ASSERT_NE(decoded, nullptr);
  CJpegRecode first;
  first.PutData(stream.data(), static_cast<int32_t>(stream.size()));
  const CodecBytes out = ReadAll(first.Output());
  ASSERT_GT(out.size(), 0x20000u) << "three pieces or more";
  EXPECT_EQ(km::driver::imaging::JpegStreamLength(out.data(), static_cast<int32_t>(out.size())),
            static_cast<int32_t>(out.size()));
  // The pieces in their order: the output decodes to the page decoded from the input, but for
  // the coding's own loss.
  CJpegDC second;
  second.PutData(out.data(), static_cast<int32_t>(out.size()));
  std::unique_ptr<CImageInfo> again(second.Detach());
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->Width(), 300);
  ASSERT_EQ(again->Height(), 400);
  int64_t total = 0;
  for (int32_t y = 0; y < 400; ++y)
    for (int32_t x = 0; x < 900; ++x)
      total += std::abs(again->Buffer()[static_cast<size_t>(y) * again->Sync() + x] -
                        decoded->Buffer()[static_cast<size_t>(y) * decoded->Sync() + x]);
  EXPECT_LE(total, int64_t{10} * 400 * 900)
      << "a mean difference of at most 10 (pieces out of order give noise against noise)";
}

TEST_F(ImagingJpegCodec, EncodeHandsTheCodecItsOwnImage) {
  Install();
  const CodecBytes tmpl(km::driver::imaging::JpegTemplate,
                        km::driver::imaging::JpegTemplate + km::driver::imaging::kJpegTemplateBytes);
  CJpegEncode encode(40, 16, 8, 1);
  std::memset(encode.Image().Buffer(), 0x40, encode.Image().BufferSize());
  encode.PutData(tmpl.data(), static_cast<int32_t>(tmpl.size()));
  EXPECT_EQ(encode.Header().lWidth, 8) << "the template's own header came first";
  const CodecBytes out = ReadAll(encode.Output());
  ASSERT_FALSE(out.empty());
  // The output stream's frame is the image's: 40 x 16, one component.
  CodecBytes copy = out;
  km::driver::imaging::JpegHeader header(copy.data(), static_cast<int32_t>(copy.size()), static_cast<int32_t>(copy.size()));
  ASSERT_TRUE(header.ReadFrame());
  EXPECT_EQ(header.Width(), 40);
  EXPECT_EQ(header.Height(), 16);
  EXPECT_EQ(copy[static_cast<size_t>(header.FindSegment(0xC0) - copy.data()) + 9], 1);

  CJpegRecode recode;
  CodecBytes broken = tmpl;
  broken.resize(150);  // cut inside the tables, then ended
  broken.insert(broken.end(), {0xFF, 0xD9});
  EXPECT_EQ(CodeOf([&] { recode.PutData(broken.data(), static_cast<int32_t>(broken.size())); }), ZON_ERR_SOFTWARE);
  EXPECT_EQ(recode.Output().GetSize(), 0u);
}

TEST_F(ImagingJpegCodec, CallbacksAsTheWrapperTakesThem) {
  Install();
  CJpegRecode codec;
  auto call = [&](int32_t kind, void* data, int32_t length) { return CJpegDCBase::Callback(&codec, kind, data, length); };
  IMAGEINFOHEADER header{};
  header.dwSize = sizeof(header);
  header.lWidth = 7;
  header.lHeight = 3;
  EXPECT_EQ(call(km::ruvjpgdc::kHeader, &header, sizeof(header)), 0);
  EXPECT_EQ(codec.Header().lWidth, 7);
  BYTE line[4] = {};
  for (int i = 0; i < 5; ++i) call(km::ruvjpgdc::kLine, line, 4);
  EXPECT_EQ(codec.LineCount(), 5);
  call(km::ruvjpgdc::kHeader, &header, sizeof(header));
  EXPECT_EQ(codec.LineCount(), 0) << "a header starts the count again";
  EXPECT_EQ(call(9, nullptr, 0), 9) << "an unknown kind answers itself";

  // A record fed instead of a stream: the end handler sees its header, not the codec's.
  CJpegDC decoder;
  IMAGEINFOHEADER record{};
  record.dwSize = sizeof(record);
  BYTE pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  record.lpBuffer = pixels;
  record.lWidth = 4;
  record.lHeight = 2;
  record.lSync = 4;
  record.dwBufferSize = 8;
  record.lBps = 8;
  record.lSpp = 1;
  decoder.SetRecordHeader(record);
  IMAGEINFOHEADER codecs = header;
  CJpegDCBase::Callback(&decoder, km::ruvjpgdc::kEnd, &codecs, sizeof(codecs));
  std::unique_ptr<CImageInfo> taken(decoder.Detach());
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->Width(), 4);
  EXPECT_EQ(taken->Buffer()[taken->Sync() + 3], 8);

  // Output is kept until an error is recorded, then dropped.
  const BYTE bytes[3] = {1, 2, 3};
  call(km::ruvjpgdc::kOutput, const_cast<BYTE*>(bytes), 3);
  codec.SetErrorCode(ZON_ERR_NOMEM);
  call(km::ruvjpgdc::kOutput, const_cast<BYTE*>(bytes), 3);
  EXPECT_EQ(ReadAll(codec.Output()), (CodecBytes{1, 2, 3}));
}

TEST_F(ImagingJpegCodec, DecoderTakesTheImageAndLeavesTheCodecOnePixel) {
  Install();
  // 5 x 3 grey lines of 8 bytes, the padding marked, at 150 x 200 dpi.
  BYTE pixels[24];
  for (int i = 0; i < 24; ++i) pixels[i] = static_cast<BYTE>(i + 1);
  auto header = [&pixels] {
    IMAGEINFOHEADER h{};
    h.dwSize = sizeof(h);
    h.lpBuffer = pixels;
    h.lWidth = 5;
    h.lHeight = 3;
    h.lSync = 8;
    h.dwBufferSize = 24;
    h.lBps = 8;
    h.lSpp = 1;
    h.lRGBOrder = PLANE_ORDER;
    h.lXResolution = 150;
    h.lYResolution = 200;
    return h;
  };
  CJpegDC decoder;
  IMAGEINFOHEADER h = header();
  h.lWidth = 9;  // an image taken before is replaced
  h.lSync = 12;
  h.dwBufferSize = 12;
  h.lHeight = 2;
  ASSERT_EQ(decoder.TakeImage(&h), 0);
  h = header();
  h.dwBufferSize = 20;  // the last line's padding not in the codec's bytes
  ASSERT_EQ(decoder.TakeImage(&h), 0);
  EXPECT_EQ(decoder.GetErrorCode(), 0);
  // The codec is left a one-pixel image of the same kind, over the same pixels.
  EXPECT_EQ(h.lWidth, 1);
  EXPECT_EQ(h.lHeight, 1);
  EXPECT_EQ(h.lSync, 1);
  EXPECT_EQ(h.dwBufferSize, 1u);
  EXPECT_EQ(h.lpBuffer, pixels);
  EXPECT_EQ(h.lSpp, 1);
  std::unique_ptr<CImageInfo> image(decoder.Detach());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Width(), 5);
  EXPECT_EQ(image->Height(), 3);
  EXPECT_EQ(image->Sync(), 8) << "the codec's bytes per line";
  EXPECT_EQ(image->XResolution(), 150);
  EXPECT_EQ(image->YResolution(), 200);
  EXPECT_FALSE(image->IsInverted());
  CodecBytes copied(image->Buffer(), image->Buffer() + image->BufferSize());
  CodecBytes expected(pixels, pixels + 20);
  expected.resize(24, 0);
  EXPECT_EQ(copied, expected) << "the codec's bytes, padding and all; what it did not hold is 0";

  struct Bad {
    const char* name;
    bool bNull;
    LONG lSync;
    int32_t lCode;
  } bad[] = {{"no header", true, 8, ZON_ERR_NOMEM}, {"lines longer than their bytes", false, 4, ZON_ERR_SOFTWARE}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    CJpegDC failing;
    IMAGEINFOHEADER hb = header();
    hb.lSync = b.lSync;
    // Through the codec's callback: the code is kept, not thrown.
    EXPECT_EQ(CJpegDCBase::Callback(&failing, km::ruvjpgdc::kEnd, b.bNull ? nullptr : &hb, sizeof(hb)), -1);
    EXPECT_EQ(failing.GetErrorCode(), b.lCode);
    EXPECT_EQ(failing.Detach(), nullptr);
  }
}

TEST_F(ImagingJpegCodec, OutputPastFiveMegabytesSpillsWithoutLoss) {
  Install();
  CJpegRecode codec;
  EXPECT_EQ(codec.Output().GetMemoryLimit(), 0x500000u);
  CodecBytes piece(0x100000);
  CodecBytes all;
  for (int i = 0; i < 6; ++i) {
    for (size_t k = 0; k < piece.size(); ++k) piece[k] = static_cast<BYTE>(k * 7 + static_cast<size_t>(i));
    CJpegDCBase::Callback(&codec, km::ruvjpgdc::kOutput, piece.data(), static_cast<int32_t>(piece.size()));
    all.insert(all.end(), piece.begin(), piece.end());
  }
  EXPECT_TRUE(codec.Output().IsSpilled());
  EXPECT_EQ(ReadAll(codec.Output()), all);
}

}  // namespace
