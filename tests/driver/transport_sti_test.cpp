// The Still Image pass-through against the simulated scanner through the loaded "sti.dll":
// connection names, enumeration, the INQUIRY / TEST UNIT READY round trip, status mapping, the
// automatic REQUEST SENSE, the device lock, and the refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "devsim/Registry.h"
#include "kit/base/ZonCodes.h"
#include "kit/device/DeviceBlocks.h"
#include "support/TransportTest.h"

namespace km::test {
namespace {

using devsim::AttachScanner;

// A null name is kept as an empty string, so an unnamed entry still shows up in the comparison.
// Descriptions are dropped.
std::vector<std::string> EnumerateSti(SDKDevC& device) {
  std::vector<std::string> names;
  device.IterateBegin();
  const char* name = nullptr;
  const char* description = nullptr;
  while (device.IterateNext(name, description)) names.push_back(name ? name : "");
  return names;
}

// Gives the Still Image tests their own suite name; the shared set-up stays in TransportTest.
// Where modules are needed, a test installs them before Init.
class StiTransport : public TransportTest {};

TEST_F(StiTransport, WithoutTheServiceModuleNothingIsListedAndNothingOpens) {
  AttachScanner(Usb());
  TestPassthrough t;
  t.Init(0);
  EXPECT_TRUE(EnumerateSti(t).empty());
  // The Still Image part exists even when its module could not be loaded, so callers can ask it
  // for the state. The assertion guards the dereference on the next line.
  ASSERT_NE(t.GetStiDevice(), nullptr);
  EXPECT_FALSE(t.GetStiDevice()->IsServiceLoaded());
  // Unlike SDKScsiC, where a well-formed name opens without the layer, a Still Image name has to
  // select a device.
  EXPECT_EQ(CodeOf([&] { t.Open("STI - 0000"); }), ZON_ERR_PARAM);
}

TEST_F(StiTransport, NamesDevicesByTheEndOfTheirInternalName) {
  InstallBoth();
  AttachScanner(Usb());
  AttachScanner(Usb());
  TestPassthrough t;
  t.Init(0);
  // The listed name takes the part after the backslash: KM310SIM\0001 gives "STI - 0001".
  EXPECT_EQ(EnumerateSti(t), (std::vector<std::string>{"STI - 0000", "STI - 0001"}));
  EXPECT_EQ(t.GetLockCount(), 0);  // every probe let its lock go

  // A fresh object that has enumerated nothing, so opening by name does not rely on an earlier
  // IterateBegin.
  TestPassthrough u;
  u.Init(0);
  u.Open("sti - 0001");  // the name in any case
  ASSERT_NE(u.GetStiDevice(), nullptr);
  EXPECT_TRUE(u.GetStiDevice()->IsOpen());
  EXPECT_EQ(std::u16string(u.GetStiDevice()->GetDeviceName()), u"KM310SIM\\0001");
  EXPECT_EQ(CodeOf([&] { u.Open("STI - 0002"); }), ZON_ERR_PARAM) << "a name that selects no device";
}

TEST_F(StiTransport, OnlyTheModelsDevicesAreListedAndThenNoAspiDevice) {
  InstallBoth();
  AttachScanner(Usb());
  AttachScanner(Usb());
  // Attached so that a list joining both kinds of device would show a SCSI name and fail.
  AttachScanner(Scsi());
  TestPassthrough t;
  // The predicate stands for the model's choice of devices and sees each record's internal name;
  // here it accepts only the second scanner.
  t.match = [](const StiDeviceRecord& r) {
    return std::u16string(r.wszInternalName) == u"KM310SIM\\0001";
  };
  t.Init(0);
  EXPECT_EQ(EnumerateSti(t), (std::vector<std::string>{"STI - 0001"}));
}

TEST_F(StiTransport, WithoutTheModelsDevicesTheAspiDevicesAreListed) {
  InstallBoth();
  AttachScanner(Usb());
  AttachScanner(Scsi(4));
  TestPassthrough t;
  // Refusing every Still Image device is what brings in the ASPI list: the USB scanner is present
  // but must not appear.
  t.match = [](const StiDeviceRecord&) { return false; };
  t.Init(0);
  EXPECT_EQ(EnumerateSti(t), (std::vector<std::string>{"SCSI 4"}));
}

TEST_F(StiTransport, InquiryAndTestUnitReadyRoundTrip) {
  InstallBoth();
  AttachScanner(Usb());
  TestPassthrough t;
  t.Init(0);
  t.Open("STI - 0000");
  InquiryCDB cdb;
  InquiryData data;
  t.ReadData(&cdb, &data, 36);
  // Only the first 6 characters are compared, which leaves out any padding of the field.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data.szVendorId.Bytes()), 6), "TARVEX");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data.szProductId.Bytes()), 6), "KM-310");
  t.ExecuteRaw(kTestUnitReady.data(), 6);
  // 1 is a status word that CheckResult maps to success.
  EXPECT_EQ(t.GetStatusWord(), 1u);
  EXPECT_EQ(t.GetLockCount(), 0);
  EXPECT_EQ(OpCodes(), (std::vector<uint8_t>{0x12, 0x00}));
}

TEST_F(StiTransport, AFailedCommandIsFollowedByOneRequestSense) {
  InstallBoth();
  devsim::SimConfig c = Usb();
  c.faults.notReadyCount = 1;
  AttachScanner(c);
  TestPassthrough t;
  t.Init(0);
  t.Open("STI - 0000");
  EXPECT_EQ(CodeOf([&] { t.ExecuteRaw(kTestUnitReady.data(), 6); }), ZON_ERR_SCSIERROR);
  EXPECT_EQ(t.GetStatusWord(), 4u);
  // The pass-through sends REQUEST SENSE, 0x03, itself right after the failure, whereas the ASPI
  // transport gets its sense without a second command.
  EXPECT_EQ(OpCodes(), (std::vector<uint8_t>{0x00, 0x03}));
  // The kept sense bytes: NOT READY, becoming ready.
  class Sense : public SDKCmdC {
   public:
    SDKCmdBytesC bytes{this, "bytes", 18};
    SDKCmdEndC end{this, "Sense"};
  } sense;
  t.RequestSense(&sense);
  // The top bit is a validity flag and is masked off; 0x70 marks current errors in the fixed sense
  // format.
  EXPECT_EQ(sense.GetBuffer()[0] & 0x7F, 0x70);
  EXPECT_EQ(sense.GetBuffer()[2] & 0x0F, 0x02);
  EXPECT_EQ(sense.GetBuffer()[12], 0x04);
  // The lock count is back at 0 even though the command failed and a second one followed it.
  EXPECT_EQ(t.GetLockCount(), 0);
  t.ExecuteRaw(kTestUnitReady.data(), 6);  // ready now
}

TEST_F(StiTransport, StatusWordsMapToResults) {
  TestPassthrough t;
  struct Case {
    DWORD status;
    int32_t code;
  } cases[] = {{0, ZON_ERR_ASPIPENDING}, {1, 0},    {2, ZON_ERR_ASPIABORTED}, {3, 0},
               {4, ZON_ERR_SCSIERROR},   {0xE0, 0}, {0xE4, 0},                {0xE6, 0},
               {0x80, ZON_ERR_ASPIBADCMD}, {0x81, ZON_ERR_ASPIBADHA}, {0x82, ZON_ERR_ASPINODEVICE},
               {0x05, ZON_ERR_SCSIERROR}, {0xFF, ZON_ERR_SCSIERROR}};
  // 3, 0xE0, 0xE4 and 0xE6 count as success as well as 1, while 0x05 and 0xFF end as the general
  // SCSI error.
  for (const Case& c : cases) {
    // A local copy, because the case is const and the call is given the address of a plain DWORD.
    DWORD status = c.status;
    EXPECT_EQ(CodeOf([&] { t.CheckResult(0, &status); }), c.code) << "status 0x" << std::hex << c.status;
  }
  // An error passed in is returned as it is without a status word; with 0 and no status word the
  // result is success.
  EXPECT_EQ(CodeOf([&] { t.CheckResult(-4401, nullptr); }), -4401);
  EXPECT_EQ(CodeOf([&] { t.CheckResult(0, nullptr); }), 0);
}

TEST_F(StiTransport, ACommandLongerThanTheRecordIsRefusedUnsent) {
  InstallBoth();
  AttachScanner(Usb());
  TestPassthrough t;
  t.Init(0);
  t.Open("STI - 0000");
  const Bytes read12 = {0xA8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  BYTE buffer[16] = {};
  // The length is given as 0, so it has to come from the operation code: 0xA8 is in group 5, whose
  // commands have 12 bytes.
  EXPECT_EQ(CodeOf([&] { t.ExecuteCDB(read12.data(), 0, buffer, 16, SDK_DIR_IN); }), ZON_ERR_PARAM);
  // An explicit length is checked too: 11 is refused although the operation code is that of a
  // 6-byte command.
  EXPECT_EQ(CodeOf([&] { t.ExecuteCDB(kTestUnitReady.data(), 11, nullptr, 0, SDK_DIR_NONE); }),
            ZON_ERR_PARAM);
  const Bytes group3 = {0x60, 0, 0, 0, 0, 0};
  // 0x60 >> 5 is 3, a group with no standard command length, so none can be derived.
  EXPECT_EQ(CodeOf([&] { t.ExecuteCDB(group3.data(), 0, nullptr, 0, SDK_DIR_NONE); }), ZON_ERR_PARAM);
  EXPECT_TRUE(OpCodes().empty());
  EXPECT_EQ(t.GetLockCount(), 0);
}

TEST_F(StiTransport, ACommandWithoutAnOpenDeviceFails) {
  InstallBoth();
  AttachScanner(Usb());
  TestPassthrough t;
  t.Init(0);
  // Modules and scanner are both in place; only Open is left out, which gives the same code as an
  // ASPI command without a layer.
  EXPECT_EQ(CodeOf([&] { t.ExecuteRaw(kTestUnitReady.data(), 6); }), ZON_ERR_ASPINODEVICE);
  EXPECT_EQ(t.GetLockCount(), 0);
  EXPECT_TRUE(OpCodes().empty());
}

TEST_F(StiTransport, TheSimulatedConnectionReadsZerosUnderOneLock) {
  TestPassthrough t;
  t.Init(0);
  t.Open("None");
  EXPECT_TRUE(t.IsSimulated());
  ReadCDB cdb;
  BYTE buffer[8];
  // The fill makes the zeros below proof that the read wrote the whole buffer.
  memset(buffer, 0xAA, sizeof buffer);
  t.ReadDataBuffer(&cdb, buffer, sizeof buffer);
  EXPECT_EQ(Bytes(buffer, buffer + 8), Bytes(8, 0));
  EXPECT_EQ(t.GetLockCount(), 0);
  // A simulated connection matches without comparing: the pattern asks for 0xFF although its reads
  // give zeros.
  EXPECT_TRUE(t.Match("FF", "1", 36));
}

TEST_F(StiTransport, ADeviceHeldByAnotherFailsTheLockAndReleasesTheCount) {
  InstallBoth();
  AttachScanner(Usb());
  TestPassthrough holder;
  holder.Init(0);
  holder.Open("STI - 0000");
  // Held across the other object's calls, unlike the lock a command takes and releases by itself.
  holder.LockDeviceThrow();
  TestPassthrough t;
  t.Init(0);
  // Keeps the wait for the held lock short.
  t.SetLockTimeout(10);
  t.Open("STI - 0000");
  // Opening the held device succeeds; it is the command that needs the lock. The failed attempt
  // must give its count back, or the retry after the holder's release would start from a wrong
  // count.
  EXPECT_EQ(CodeOf([&] { t.ExecuteRaw(kTestUnitReady.data(), 6); }), ZON_ERR_LOCK);
  EXPECT_EQ(t.GetLockCount(), 0);
  holder.UnlockDeviceThrow();
  t.ExecuteRaw(kTestUnitReady.data(), 6);
}

TEST_F(StiTransport, ABusyDeviceCannotBeOpened) {
  InstallBoth();
  devsim::SimConfig c = Usb();
  c.faults.busy = true;
  AttachScanner(c);
  TestPassthrough t;
  t.Init(0);
  // A device that exists but is busy gets its own code, not the ZON_ERR_PARAM of a name that
  // selects nothing.
  EXPECT_EQ(CodeOf([&] { t.Open("STI - 0000"); }), ZON_ERR_DEVICEBUSY);
}

TEST_F(StiTransport, TheEscapeFlagIsAskedOncePerOpen) {
  InstallBoth();
  devsim::SimConfig c = Usb();
  c.escapeFlag = 1;
  AttachScanner(c);
  TestPassthrough t;
  t.Init(0);
  t.Open("STI - 0000");
  EXPECT_TRUE(t.GetStiDevice()->QueryEscapeFlag());
  // With the flag the enumeration's probe sends no INQUIRY.
  t.IterateBegin();
  const char* name = nullptr;
  const char* description = nullptr;
  // The device is still listed although no INQUIRY confirms it.
  EXPECT_TRUE(t.IterateNext(name, description));
  // Covers the whole sequence: neither Open, nor the flag query, nor the enumeration sent a SCSI
  // command.
  EXPECT_TRUE(OpCodes().empty());
}

}  // namespace
}  // namespace km::test
