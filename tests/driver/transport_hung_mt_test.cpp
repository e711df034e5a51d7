// A command the ASPI layer holds past its time-out: the "SCSI Command Hung" box, Retry waiting
// for the abort to finish, and Cancel leaving the request to the layer, which completes it
// later from its own thread without touching the caller's freed buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "kit/base/ZonCodes.h"
#include "kit/device/DeviceBlocks.h"
#include "kit/device/SDKScsiC.h"
#include "platform/modules.h"
#include "platform/msgbox.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "support/TransportTest.h"

namespace km::test {
namespace {

class HungCommand : public TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    std::string folder = m_root.Host("C:\\Windows\\System32");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(KM_TEST_DRIVER_MODULE_DIR) + "/wnaspi32.so",
                               folder + "/wnaspi32.so");
    km::platform::ClearMessageBoxJournal();
  }
  void TearDown() override {
    km::platform::SetMessageBoxPolicy(nullptr);
    TransportTest::TearDown();
  }
  static void Answer(int answer) {
    km::platform::SetMessageBoxPolicy([answer](const km::platform::MessageBoxRecord&) { return answer; });
  }
};

TEST_F(HungCommand, CancelLeavesTheRequestToTheLayer) {
  Answer(IDCANCEL);
  {
    SDKScsiC s;
    s.Init(0);
    s.SetTimeout(0);
    s.Open("SCSI 1");
    auto buffer = std::make_unique<Bytes>(64, 0x11);
    ReadCDB cdb;
    cdb.TransferLength.Set(64);
    EXPECT_EQ(CodeOf([&] { s.ReadDataBuffer(&cdb, buffer->data(), 64); }), ZON_ERR_TIMEOUT);
    EXPECT_EQ(*buffer, Bytes(64, 0x11));  // nothing came back
    buffer.reset();  // the caller lets go of its buffer; the layer writes into its own copy
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }
  auto boxes = km::platform::MessageBoxJournal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "SCSI Command Hung");
  EXPECT_EQ(boxes[0].type & MB_TYPEMASK, MB_RETRYCANCEL);
}

TEST_F(HungCommand, RetryWaitsForTheAbortToFinish) {
  Answer(IDRETRY);
  SDKScsiC s;
  s.Init(0);
  s.SetTimeout(0);
  s.Open("SCSI 1");
  Bytes buffer(16, 0x11);
  ReadCDB cdb;
  cdb.TransferLength.Set(16);
  EXPECT_EQ(CodeOf([&] { s.ReadDataBuffer(&cdb, buffer.data(), 16); }), ZON_ERR_ASPIABORTED);
  EXPECT_EQ(buffer, Bytes(16, 0xEE));  // what the layer wrote before it let go
}

// A bus rescan takes a while: the wait cursor shows while the layer rescans, the cursor before it
// afterwards.
TEST_F(HungCommand, ARescanOfTheBusShowsTheWaitCursorMeanwhile) {
  SDKScsiC s;
  s.Init(0);
  const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  SetCursor(arrow);
  s.RescanBus();
  using CursorProc = HCURSOR (*)();
  auto seen = reinterpret_cast<CursorProc>(GetProcAddress(GetModuleHandle("wnaspi32.dll"), "CursorOfLastRescan"));
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen(), LoadCursor(nullptr, IDC_WAIT));
  EXPECT_EQ(GetCursor(), arrow);
}

}  // namespace
}  // namespace km::test
