// The Still Image service: device list, device objects, the lock, and the escape calls that
// carry command blocks to the simulated scanner.
#include <gtest/gtest.h>

#include <cstring>

#include "devsim/Registry.h"
#include "devsim/StillImage.h"
#include "support/DevsimTest.h"

namespace km::devsim::test {
namespace {

// A page of 1200 by 1200 units at 50 dpi is 50 x 50 grey pixels, 2500 bytes in all. The scan test
// counts on that size, and on the grey ramp ending in white, so a change here moves its numbers
// too.
SimConfig Scanner() {
  SimConfig c;
  c.dpi = 50;
  PageRecipe recipe;
  recipe.kind = PageKind::Grey;
  recipe.widthUnits = recipe.lengthUnits = 1200;
  c.generated = {recipe};
  return c;
}

// The status word and the sense room behind it, as the transport lays them out.
struct StatusArea {
  // The order of these two fields matters. A command record carries only the address of the status
  // word, and the service writes the sense bytes straight behind it, so sense must follow status.
  DWORD status = 0;
  uint8_t sense[sti::kSenseRoom] = {};
};

// The scanners are registered for the whole process, while the service and device objects belong
// to one test. Each test therefore starts from an empty registry, attaches its scanners and then
// creates the service, either through Open or by hand when it needs several scanners.
class StillImageService : public ::testing::Test {
 protected:
  // Scanner names count up in the order of attachment, so a scanner left over from an earlier test
  // would shift the KM310SIM\0000 that the tests ask for.
  void SetUp() override {
    ResetScanners();
    DetachAllScanners();
  }
  // The device object goes first, then the service that created it. Either pointer is still null
  // when a test never opened it or stopped early.
  void TearDown() override {
    if (device) device->Release();
    if (service) service->Release();
    ResetScanners();
  }
  // Attaches one scanner and opens it by the name of the first slot, so this must be the test's
  // first attach. Both objects land in the fixture's fields, where TearDown finds them.
  void Open(const SimConfig& config) {
    AttachScanner(config);
    ASSERT_EQ(StiCreateInstance(nullptr, sti::kVersion, &service, nullptr), sti::kOk);
    ASSERT_EQ(service->CreateDevice(u"KM310SIM\\0000", sti::kModeStatus | sti::kModeData, &device,
                                    nullptr),
              sti::kOk);
  }
  // Runs one command through escape function 1.
  DWORD Command(const Bytes& cdb, DWORD direction, Bytes* data, StatusArea* area) {
    // The command bytes are copied into the record, so cdb must fit abCommand. An empty cdb skips
    // the copy and leaves the length at 0, which the service answers with an invalid-record
    // status.
    StiCommandRecord record;
    record.dwDirection = direction;
    if (!cdb.empty()) std::memcpy(record.abCommand, cdb.data(), cdb.size());
    record.wCommandLength = static_cast<WORD>(cdb.size());
    record.dwDataLength = data ? static_cast<DWORD>(data->size()) : 0;
    record.pData = data ? data->data() : nullptr;
    record.pStatus = &area->status;
    // Escape reports only whether the record could be taken. A command that fails still gives kOk
    // here, and its outcome comes back in the status word that Command returns.
    EXPECT_EQ(device->Escape(sti::kEscapeCommand, &record, sizeof record, nullptr, 0, nullptr),
              sti::kOk);
    return area->status;
  }
  // Both hold a reference that TearDown releases, so a test that creates further device objects
  // has to release those itself.
  StillImage* service = nullptr;
  StiDevice* device = nullptr;
};

// Each call breaks one rule: an unknown version, a non-null outer object, and no place for the
// result. The outer pointer needs no real object behind it, because being non-null is enough for
// the refusal.
TEST_F(StillImageService, CreateInstanceChecksItsArguments) {
  StillImage* s = nullptr;
  EXPECT_EQ(StiCreateInstance(nullptr, 7, &s, nullptr), sti::kErrInvalidParameter);
  int outer = 0;
  EXPECT_EQ(StiCreateInstance(nullptr, sti::kVersion, &s, &outer), sti::kErrNoAggregation);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(StiCreateInstance(nullptr, sti::kVersion, nullptr, nullptr), sti::kErrInvalidParameter);
}

// The SCSI scanner is left out of the list but still takes its number. With USB, SCSI and USB
// attached in that order, the two entries are 0000 and 0002.
TEST_F(StillImageService, DeviceListOffersTheUsbScanners) {
  AttachScanner(Scanner());
  SimConfig scsi = Scanner();
  scsi.connection = Connection::Scsi;
  AttachScanner(scsi);
  AttachScanner(Scanner());
  ASSERT_EQ(StiCreateInstance(nullptr, sti::kVersion, &service, nullptr), sti::kOk);
  DWORD count = 0;
  const StiDeviceInformation* list = nullptr;
  ASSERT_EQ(service->GetDeviceList(0, 0, &count, &list), sti::kOk);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(std::u16string(list[0].szDeviceInternalName), u"KM310SIM\\0000");
  EXPECT_EQ(std::u16string(list[1].szDeviceInternalName), u"KM310SIM\\0002");
  EXPECT_EQ(std::u16string(list[0].pszDeviceDescription), u"TARVEX KM-310 USB");
  EXPECT_EQ(std::u16string(list[0].pszVendorDescription), u"Tarvex Imaging Inc.");
  EXPECT_EQ(list[0].dwDeviceType, sti::kDeviceTypeScanner);
  EXPECT_EQ(list[0].dwSize, sizeof(StiDeviceInformation));
  DWORD eventCode = 9;
  // The name starts as "x" so that the check below shows the call emptied it even though there was
  // no event.
  char16_t name[128] = u"x";
  EXPECT_EQ(service->GetSTILaunchInformation(name, &eventCode, nullptr), sti::kErrNoEvents);
  EXPECT_EQ(name[0], 0);
}

// Nothing is attached at 0009, the scanner at 0001 is set busy, and 0000 exists but is asked for
// with mode 8. Mode 3 itself is accepted, as the lock test shows, so the first two errors come
// from the scanner and not the mode.
TEST_F(StillImageService, CreateDeviceFailures) {
  AttachScanner(Scanner());
  SimConfig busy = Scanner();
  busy.faults.busy = true;
  AttachScanner(busy);
  ASSERT_EQ(StiCreateInstance(nullptr, sti::kVersion, &service, nullptr), sti::kOk);
  StiDevice* d = nullptr;
  EXPECT_EQ(service->CreateDevice(u"KM310SIM\\0009", 3, &d, nullptr), sti::kErrDeviceNotFound);
  EXPECT_EQ(service->CreateDevice(u"KM310SIM\\0001", 3, &d, nullptr), sti::kErrSharingViolation);
  EXPECT_EQ(service->CreateDevice(u"KM310SIM\\0000", 8, &d, nullptr), sti::kErrInvalidParameter);
  EXPECT_EQ(d, nullptr);
}

// The lock belongs to the device object, not to the thread, so a second object on the same scanner
// is refused even here on one thread. Locks don't add up: the first object locks twice, and one
// unlock is enough to let the other one in.
TEST_F(StillImageService, LockIsExclusiveBetweenDeviceObjects) {
  Open(Scanner());
  StiDevice* other = nullptr;
  ASSERT_EQ(service->CreateDevice(u"KM310SIM\\0000", 3, &other, nullptr), sti::kOk);
  EXPECT_EQ(device->LockDevice(100), sti::kOk);
  EXPECT_EQ(device->LockDevice(100), sti::kOk);  // the holder may lock again
  EXPECT_EQ(other->LockDevice(30), sti::kErrLockTimeout);
  EXPECT_EQ(other->UnLockDevice(), sti::kErrNotLocked);
  EXPECT_EQ(device->UnLockDevice(), sti::kOk);
  EXPECT_EQ(other->LockDevice(30), sti::kOk);
  other->Release();  // releasing a locked device object frees the lock
  EXPECT_EQ(device->LockDevice(30), sti::kOk);
  EXPECT_EQ(device->UnLockDevice(), sti::kOk);
}

// The vendor text fills 8 bytes from offset 8 and the product text starts at 16. The 14 characters
// up to offset 22 thus cover "TARVEX" padded with two blanks, then "KM-310".
TEST_F(StillImageService, CommandRecordCarriesInquiry) {
  Open(Scanner());
  Bytes data(36, 0);
  StatusArea area;
  EXPECT_EQ(Command({0x12, 0, 0, 0, 36, 0}, sti::kDirectionIn, &data, &area),
            sti::kStatusCompleted);
  EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 22), "TARVEX  KM-310");
}

TEST_F(StillImageService, FailedCommandLeavesItsSenseBehindTheStatusWord) {
  SimConfig c = Scanner();
  c.faults.notReadyCount = 1;
  Open(c);
  StatusArea area;
  // The filler proves that the service clears the room beyond the 18 sense bytes, since byte 63
  // must come back as 0.
  std::memset(area.sense, 0xAA, sizeof area.sense);
  EXPECT_EQ(Command({0, 0, 0, 0, 0, 0}, sti::kDirectionNone, nullptr, &area), sti::kStatusError);
  const Bytes expected = {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x04, 0x01, 0, 0, 0, 0};
  EXPECT_EQ(Bytes(area.sense, area.sense + 18), expected);
  EXPECT_EQ(area.sense[63], 0);
  // The transport's REQUEST SENSE that follows gets the same bytes.
  Bytes sense(14, 0);
  StatusArea again;
  // The one not-ready answer is used up by now, so this command completes. Its allocation length
  // of 14 cuts the 18 sense bytes short, hence the comparison with the first 14 only.
  EXPECT_EQ(Command({0x03, 0, 0, 0, 14, 0}, sti::kDirectionIn, &sense, &again),
            sti::kStatusCompleted);
  EXPECT_EQ(sense, Bytes(expected.begin(), expected.begin() + 14));
}

// The order is that of a real scan: set the window, start the scan with the list of window ids,
// then read. The read asks for more than the side holds, so it ends with an error status although
// the data did arrive.
TEST_F(StillImageService, ScanThroughEscapeCalls) {
  Open(Scanner());
  StatusArea area;
  Window w;
  w.xResolution = w.yResolution = 50;
  w.x = CentredLeft(1200);
  w.width = w.length = 1200;
  w.composition = 2;
  Bytes window = WindowData(w);
  EXPECT_EQ(Command(SetWindowCdb(52), sti::kDirectionOut, &window, &area), sti::kStatusCompleted);
  Bytes ids = {0};
  EXPECT_EQ(Command({0x1B, 0, 0, 0, 1, 0}, sti::kDirectionOut, &ids, &area), sti::kStatusCompleted);
  Bytes image(3000, 0x6A);
  EXPECT_EQ(Command(Read10(0, 0, 3000), sti::kDirectionIn, &image, &area), sti::kStatusError);
  // 50 x 50 pixels came; the short transfer tells the 500 missing bytes.
  EXPECT_EQ(area.sense[2], 0x20);
  // The missing count is big-endian: 3000 asked less 2500 sent is 500, or 0x01F4, so byte 5 holds
  // 0x01 and byte 6 holds 0xF4.
  EXPECT_EQ(area.sense[5] << 8 | area.sense[6], 500);
  EXPECT_EQ(image[2499], 255);  // the last pixel of the ramp's step band is white
  EXPECT_EQ(image[2500], 0x6A);
}

// The minidriver carries transfers of megabytes: one READ takes a whole page of several, a READ
// of exactly the rest completes, and the next one finds the side's end (no bytes, the whole
// length missing).
TEST_F(StillImageService, ALargeTransferCarriesAWholeSide) {
  SimConfig c = Scanner();
  c.dpi = 300;
  c.generated.front().widthUnits = 9600;  // 2400 x 3000 pixels: 7,200,000 bytes
  c.generated.front().lengthUnits = 12000;
  Open(c);
  StatusArea area;
  Window w;
  w.xResolution = w.yResolution = 300;
  w.x = CentredLeft(9600);
  w.width = 9600;
  w.length = 12000;
  w.composition = 2;
  Bytes window = WindowData(w);
  ASSERT_EQ(Command(SetWindowCdb(52), sti::kDirectionOut, &window, &area), sti::kStatusCompleted);
  Bytes ids = {0};
  ASSERT_EQ(Command({0x1B, 0, 0, 0, 1, 0}, sti::kDirectionOut, &ids, &area), sti::kStatusCompleted);
  // 7,200,000 is 0x6DDD00, which still fits the 24-bit length field of the READ block. Asking for
  // exactly this much leaves no bytes missing, so the status is completed and not an error.
  constexpr uint32_t kSide = 2400u * 3000u;
  Bytes image(kSide, 0x6A);
  EXPECT_EQ(Command(Read10(0, 0, kSide), sti::kDirectionIn, &image, &area), sti::kStatusCompleted);
  EXPECT_NE(image[kSide - 1], 0x6A) << "the side's last pixel";
  Bytes after(4096, 0x6A);
  EXPECT_EQ(Command(Read10(0, 0, 4096), sti::kDirectionIn, &after, &area), sti::kStatusError);
  EXPECT_EQ(area.sense[2], 0x20);
  EXPECT_EQ(area.sense[5] << 8 | area.sense[6], 4096);
  EXPECT_EQ(after[0], 0x6A);
}

// Errors come back on two levels. A wrong command length or a vanished scanner is written to the
// status word while Escape gives kOk; a record without a status word has nowhere to put that, so
// Escape itself fails.
TEST_F(StillImageService, BadRecordsAndDetachedScanners) {
  Open(Scanner());
  StatusArea area;
  EXPECT_EQ(Command(Bytes{}, sti::kDirectionNone, nullptr, &area), sti::kStatusInvalidRecord);
  StiCommandRecord record;
  record.wCommandLength = 11;
  record.pStatus = &area.status;
  EXPECT_EQ(device->Escape(sti::kEscapeCommand, &record, sizeof record, nullptr, 0, nullptr), sti::kOk);
  EXPECT_EQ(area.status, sti::kStatusInvalidRecord);
  record.pStatus = nullptr;
  // The length is valid again, so the missing status word is the only thing left to refuse.
  record.wCommandLength = 6;
  EXPECT_EQ(device->Escape(sti::kEscapeCommand, &record, sizeof record, nullptr, 0, nullptr),
            sti::kErrInvalidParameter);  // no status word
  EXPECT_EQ(device->Escape(sti::kEscapeCommand, &record, 20, nullptr, 0, nullptr),
            sti::kErrInvalidParameter);  // short record
  // The device object outlives its scanner. GetStatus still succeeds and reports it offline,
  // whereas the prepare escape fails outright.
  DetachAllScanners();
  EXPECT_EQ(Command({0, 0, 0, 0, 0, 0}, sti::kDirectionNone, nullptr, &area), sti::kStatusNoDevice);
  StiDeviceStatus status;
  EXPECT_EQ(device->GetStatus(&status), sti::kOk);
  EXPECT_EQ(status.dwOnlineState, 0u);
  EXPECT_EQ(device->Escape(sti::kEscapePrepare, nullptr, 0, nullptr, 0, nullptr), sti::kErrDeviceGone);
}

// The flag query has two forms: it fills the output buffer and reports 4 bytes used, or, when
// there is no output buffer, it writes the flag back into the input buffer.
TEST_F(StillImageService, FlagQueryPrepareAndUnknownEscapes) {
  SimConfig c = Scanner();
  c.escapeFlag = 1;
  Open(c);
  DWORD out = 0, used = 0;
  EXPECT_EQ(device->Escape(sti::kEscapeQueryFlag, nullptr, 0, &out, 4, &used), sti::kOk);
  EXPECT_EQ(out, 1u);
  EXPECT_EQ(used, 4u);
  DWORD in = 0;
  EXPECT_EQ(device->Escape(sti::kEscapeQueryFlag, &in, 4, nullptr, 0, nullptr), sti::kOk);
  EXPECT_EQ(in, 1u);
  EXPECT_EQ(device->Escape(sti::kEscapePrepare, nullptr, 0, nullptr, 0, nullptr), sti::kOk);
  EXPECT_EQ(device->Escape(0x1234, nullptr, 0, nullptr, 0, nullptr), sti::kErrNotImplemented);
  StiDeviceStatus status;
  EXPECT_EQ(device->GetStatus(&status), sti::kOk);
  EXPECT_EQ(status.dwOnlineState, 1u);
  // The single page recipe in Scanner() counts as one sheet.
  EXPECT_EQ(status.dwSheetsInFeeder, 1u);
}

// The hang rule names opcode 0x00, the very command sent below. The timeout has to be set before
// that command, which then comes back as aborted, sense key 0x0B, long before the hang would end.
TEST_F(StillImageService, TimeoutEscapeBoundsAHangingCommand) {
  SimConfig c = Scanner();
  c.faults.hangs.push_back(HangRule{0x00, 1, 60000});
  Open(c);
  DWORD timeout = 40;
  ASSERT_EQ(device->Escape(sti::kEscapeSetTimeout, &timeout, 4, nullptr, 0, nullptr), sti::kOk);
  StatusArea area;
  EXPECT_EQ(Command({0, 0, 0, 0, 0, 0}, sti::kDirectionNone, nullptr, &area), sti::kStatusError);
  EXPECT_EQ(area.sense[2], 0x0B);
  EXPECT_EQ(area.sense[12], 0x80);
  EXPECT_EQ(area.sense[13], 0x00);
}

}  // namespace
}  // namespace km::devsim::test
