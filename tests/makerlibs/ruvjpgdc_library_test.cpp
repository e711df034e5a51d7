// The JPEG codec library on its own: a small stream decoded and coded again, and frame headers
// whose numbers name what no stream can hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/interfaces/ruvjpgdc.h"
#include "platform/modules.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

using JpegBytes = std::vector<uint8_t>;

// An 8 x 8 stream of three components, each with its own quantisation table number, whose one
// scan codes the first component only (a flat block: DC difference 0, then the end of the block,
// in the decoder's standard Huffman tables). The frame defines table 0 only.
JpegBytes OneScanStream(uint8_t thirdTable) {
  JpegBytes s = {0xFF, 0xD8};
  s.insert(s.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
  s.insert(s.end(), 64, 0x01);
  s.insert(s.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x08, 0x03,
                     0x01, 0x11, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, thirdTable});
  s.insert(s.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
  s.push_back(0x2B);
  s.insert(s.end(), {0xFF, 0xD9});
  return s;
}

struct CodecCalls {
  int headers = 0;
  int lines = 0;
  size_t output = 0;
};

int32_t Record(void* context, int32_t kind, void*, int32_t length) {
  auto& calls = *static_cast<CodecCalls*>(context);
  if (kind == km::ruvjpgdc::kHeader) ++calls.headers;
  if (kind == km::ruvjpgdc::kLine) ++calls.lines;
  if (kind == km::ruvjpgdc::kOutput) calls.output += static_cast<size_t>(length);
  return 0;
}

class JpegCodecLibraryTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    km::test::InstallMakerModule(m_root, "ruvjpgdc.so");
    m_module = LoadLibrary((std::string(km::test::kSharedFilesFolder) + "\\RuvJpgDC.dll").c_str());
    ASSERT_NE(m_module, nullptr);
    auto create = reinterpret_cast<km::ruvjpgdc::CreateJpgDCClassObjectFn>(GetProcAddress(m_module, "CreateJpgDCClassObject"));
    ASSERT_NE(create, nullptr);
    m_codec = create();
    ASSERT_NE(m_codec, nullptr);
    const km::ruvjpgdc::CallbackRecord record{&Record, &m_calls, 1};
    m_codec->Register(&record);
  }
  void TearDown() override {
    if (m_codec) m_codec->Release();
    if (m_module) FreeLibrary(m_module);
  }
  int32_t Feed(const JpegBytes& stream) { return m_codec->PutData(stream.data(), static_cast<int32_t>(stream.size())); }

  HMODULE m_module = nullptr;
  km::ruvjpgdc::IJpgDC* m_codec = nullptr;
  CodecCalls m_calls;
};

TEST_F(JpegCodecLibraryTest, AStreamWhoseComponentsNameDefinedTablesIsDecodedAndCodedAgain) {
  EXPECT_EQ(Feed(OneScanStream(0)), 0);
  EXPECT_EQ(m_calls.headers, 1);
  EXPECT_EQ(m_calls.lines, 8);
  EXPECT_GT(m_calls.output, 0u);
}

TEST_F(JpegCodecLibraryTest, AFrameNamingATableNoStreamCanHoldIsRefused) {
  // The third component's table is never reached by a scan, so only the frame names it.
  for (uint8_t table : {uint8_t{4}, uint8_t{177}, uint8_t{255}}) {
    SCOPED_TRACE(table);
    m_calls = {};
    EXPECT_EQ(Feed(OneScanStream(table)), -1);
    EXPECT_EQ(m_calls.headers, 0);
    EXPECT_EQ(m_calls.output, 0u);
  }
  // The codec is sound for the next stream.
  EXPECT_EQ(Feed(OneScanStream(0)), 0);
  EXPECT_EQ(m_calls.headers, 1);
}

}  // namespace
