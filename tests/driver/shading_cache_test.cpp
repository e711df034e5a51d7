// The KM-310's shading data and its cache file on the simulated scanner: the shading load of three
// starts (no file, the same scanner, a scanner with a new identifier), a corrupt file, a file that
// cannot be written, no maker's folder, and the reads' refusals.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "commands_window_fixture.h"
#include "devsim/Shading.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace km::test {
namespace {

constexpr uint32_t kFirstIdentifier = 0x4B4D3132;  // the simulated scanner's at SCSI id 2
constexpr uint32_t kSecondIdentifier = 0x12345678;

uint32_t LittleAt(const std::string& file, size_t at) {
  const auto* b = reinterpret_cast<const unsigned char*>(file.data() + at);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

// The records of a cache file: {data type, numerator, denominator, length}.
struct CacheRecord {
  int type, numerator, denominator, length;
  bool operator==(const CacheRecord&) const = default;
};
std::vector<CacheRecord> RecordsOf(const std::string& file) {
  std::vector<CacheRecord> out;
  for (size_t at = 4; at + 13 <= file.size();) {
    const CacheRecord r{static_cast<unsigned char>(file[at]), static_cast<int>(LittleAt(file, at + 1)),
                        static_cast<int>(LittleAt(file, at + 5)), static_cast<int>(LittleAt(file, at + 9))};
    out.push_back(r);
    at += 13 + static_cast<size_t>(r.length);
  }
  return out;
}

class ShadingCache : public WindowSettingsTest {
 protected:
  // A new driver object on a scanner of this identifier, as a new start of the driver makes it: by
  // default the first of a new process, else a further one of the same process.
  void StartScanner(std::optional<uint32_t> identifier = std::nullopt, bool bNewProcess = true) {
    if (bNewProcess) km::driver::ShadingFirstLoadTaken().store(false);
    driver.reset();
    devsim::DetachAllScanners();
    devsim::SimConfig config = Usb();
    config.identifier = identifier;
    StartWindowed(config);
  }
  // The shading load of a driver start; answers the shading READs it sent.
  size_t Load() {
    ClearCommands();
    EXPECT_EQ(driver->GammaShading().PrepareDeviceData(), 1);
    return ShadingReads();
  }
  static size_t ShadingReads() {
    size_t reads = 0;
    for (const Bytes& cdb : Commands()) reads += cdb.at(0) == 0x28 && (cdb.at(2) == 0x90 || cdb.at(2) == 0x91);
    return reads;
  }
  std::string CachePath() {
    char path[260] = "";
    EXPECT_NE(driver->GetShadingFileName(path), nullptr);
    return path;
  }
  std::string CacheFile() {
    std::string bytes;
    km::platform::ReadWholeFile(CachePath(), bytes);
    return bytes;
  }
  // What the simulated scanner measures for a data type at 600 dpi (a letter line of 5100
  // pixels, de-interleaved): the front sensor's levels, then the back's.
  static ShadingBuffer Measured(int type) {
    const auto reference = km::devsim::ShadingReferenceOf(type == 0 ? 0x90 : 0x91, static_cast<uint8_t>(type));
    ShadingBuffer b(10200);
    for (int32_t n = 0; n < 5100; ++n) {
      b[static_cast<size_t>(n)] = km::devsim::ShadingLevel(reference, 0, n, 600);
      b[static_cast<size_t>(5100 + n)] = km::devsim::ShadingLevel(reference, 1, n, 600);
    }
    return b;
  }
  static constexpr size_t kKeys = 5 * 7;     // data types 0, 7, 0xC, 0xA, 9 at seven resolutions
  static constexpr size_t kKindReads = 8 * 7;  // kinds 0 to 7 at seven resolutions
};

TEST_F(ShadingCache, ThreeStartsNoFileTheSameScannerAndANewOne) {
  // No file: each key once from the scanner under identifier 0, then everything again under the
  // scanner's identifier.
  StartScanner();
  EXPECT_EQ(Load(), kKeys + kKindReads);
  std::string file = CacheFile();
  EXPECT_EQ(LittleAt(file, 0), kFirstIdentifier);
  std::vector<CacheRecord> records = RecordsOf(file);
  ASSERT_EQ(records.size(), kKeys);
  EXPECT_EQ(records.back(), (CacheRecord{0, 100, 1, 2 * 850}));  // kind 0 at 100 dpi came last
  EXPECT_EQ(driver->GammaShading().ShadingData().pbShadingDataBlack.size(), 2u * 850);

  // The same scanner: everything from the file.
  StartScanner();
  EXPECT_EQ(Load(), 0u);
  EXPECT_EQ(CacheFile(), file);
  // The data is the scanner's, at the last resolution loaded (100 dpi).
  SHADINGDATA& data = driver->GammaShading().ShadingData();
  ASSERT_EQ(data.pbShadingDataGray.size(), 1700u);
  // Kind 1 (data type 7) reads the grey path: the front line, then the back line.
  EXPECT_EQ(data.pbShadingDataGray[0], km::devsim::ShadingLevel(km::devsim::ShadingReference::Grey, 0, 0, 100));
  EXPECT_EQ(data.pbShadingDataGray[850], km::devsim::ShadingLevel(km::devsim::ShadingReference::Grey, 1, 0, 100));
  EXPECT_NE(data.pbShadingDataGray[0], data.pbShadingDataGray[850]);
  BYTE* p600 = driver->ShadingReadBack(3, SDKRatC(600));
  ASSERT_NE(p600, nullptr);
  EXPECT_EQ(ShadingBuffer(p600, p600 + 10200), Measured(0xA));
  delete[] p600;

  // A new scanner on the same connection: the file's data first, then all of it read again.
  StartScanner(kSecondIdentifier);
  EXPECT_EQ(Load(), kKindReads);
  file = CacheFile();
  EXPECT_EQ(LittleAt(file, 0), kSecondIdentifier);
  EXPECT_EQ(RecordsOf(file).size(), kKeys);
}

TEST_F(ShadingCache, KindsSharingADataTypeShareTheirRecord) {
  StartScanner();
  Load();
  ClearCommands();
  for (uint8_t kind : {2, 5}) {
    BYTE* p = driver->ShadingReadBack(kind, SDKRatC(600));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ShadingBuffer(p, p + 10200), Measured(0xC));
    delete[] p;
  }
  EXPECT_EQ(ShadingReads(), 0u);
  // Equal resolutions are one key, however they are written.
  BYTE* p = driver->ShadingReadBack(0, SDKRatC(1200, 2));
  ASSERT_NE(p, nullptr);
  delete[] p;
  EXPECT_EQ(ShadingReads(), 0u);
}

TEST_F(ShadingCache, ACorruptFileLosesOnlyWhatItCannotHold) {
  StartScanner();
  const std::string path = CachePath();
  // The first record is one the buffer would not be filled by (4 bytes for 10200), the second
  // runs past the end of the file.
  std::string file("\x32\x31\x4D\x4B", 4);
  file += std::string("\x00\x58\x02\x00\x00\x01\x00\x00\x00\x04\x00\x00\x00", 13) + "abcd";
  file += std::string("\x07\x58\x02\x00\x00\x01\x00\x00\x00\x00\x01\x00\x00", 13) + "short";
  ASSERT_TRUE(km::platform::WriteFileAtomically(path, file));
  ClearCommands();
  BYTE* p = driver->ShadingReadBack(0, SDKRatC(600));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ShadingBuffer(p, p + 10200), Measured(0));
  delete[] p;
  EXPECT_EQ(ShadingReads(), 1u);
  // Rewritten whole: the identifier read, the good record replaced, the broken tail gone.
  const std::string again = CacheFile();
  EXPECT_EQ(LittleAt(again, 0), kFirstIdentifier);
  EXPECT_EQ(RecordsOf(again), (std::vector<CacheRecord>{{0, 600, 1, 10200}}));
  EXPECT_EQ(again.size(), 4u + 13 + 10200);
  // A file shorter than its header counts as none.
  ASSERT_TRUE(km::platform::WriteFileAtomically(path, std::string("\x01\x02", 2)));
  p = driver->ShadingReadBack(1, SDKRatC(600));
  ASSERT_NE(p, nullptr);
  delete[] p;
  EXPECT_EQ(LittleAt(CacheFile(), 0), 0u);
}

TEST_F(ShadingCache, AFileThatCannotBeWrittenKeepsTheScannersData) {
  StartScanner();
  const std::string path = CachePath();
  ASSERT_TRUE(km::platform::WriteFileAtomically(path, std::string(4, '\0')));
  ASSERT_TRUE(SetFileAttributes(path.c_str(), FILE_ATTRIBUTE_READONLY));
  BYTE* p = driver->ShadingRead(4, SDKRatC(600));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ShadingBuffer(p, p + 10200), Measured(9));
  delete[] p;
  EXPECT_EQ(CacheFile(), std::string(4, '\0'));
  SetFileAttributes(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ShadingCache, WithoutTheMakersFolderThereIsNoFile) {
  StartScanner();
  const std::string path = CachePath();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  RegDeleteValue(key, "ProgramFilesDir");
  RegCloseKey(key);
  char buffer[260] = "x";
  EXPECT_EQ(driver->GetShadingFileName(buffer), nullptr);
  EXPECT_EQ(driver->GetShadingFileName(nullptr), nullptr);
  BYTE* p = driver->ShadingReadBack(0, SDKRatC(600));
  ASSERT_NE(p, nullptr);
  delete[] p;
  std::string none;
  EXPECT_FALSE(km::platform::ReadWholeFile(path, none));
}

// Only the first driver object of a process takes its shading from the cache file: a second one
// reads every kind from the scanner again, and asking once more gives no first time.
TEST_F(ShadingCache, ASecondDriverOfTheProcessReadsTheScanner) {
  StartScanner();
  Load();
  const std::string file = CacheFile();
  StartScanner(std::nullopt, false);
  EXPECT_FALSE(driver->IsFirstTime());
  EXPECT_EQ(Load(), kKindReads);
  EXPECT_EQ(LittleAt(CacheFile(), 0), kFirstIdentifier);
  EXPECT_EQ(RecordsOf(CacheFile()).size(), RecordsOf(file).size());
}

TEST_F(ShadingCache, RefusedKindsAndTheDeinterleaving) {
  StartScanner();
  ClearCommands();
  EXPECT_EQ(driver->ShadingRead(8, SDKRatC(600)), nullptr);
  EXPECT_EQ(driver->ShadingReadBack(8, SDKRatC(600)), nullptr);
  EXPECT_TRUE(Commands().empty());
  size_t throws = 0;
  for (const std::string& line : LogLines()) throws += line.find(": throw -4433") != std::string::npos;
  EXPECT_EQ(throws, 2u);
  EXPECT_TRUE(Logged("PelmoNative(2166) : throw -4433"));
  EXPECT_TRUE(Logged("PelmoNative(2240) : throw -4433"));
  // A kind the file lacks: the buffer goes before the scanner is read.
  BYTE* p = driver->ShadingReadBack(1, SDKRatC(600));
  ASSERT_NE(p, nullptr);
  delete[] p;
  auto logged = [&](const std::string& start) {
    for (const std::string& line : LogLines())
      if (line.starts_with(start)) return true;
    return false;
  };
  EXPECT_TRUE(logged("PelmoNative(2273) : delete [] pbShadingData 0x"));

  BYTE six[] = {1, 2, 3, 4, 5, 6};
  PelmoDriverC::DeinterleaveShading(six, 6);
  EXPECT_EQ(Bytes(six, six + 6), (Bytes{1, 3, 5, 2, 4, 6}));
  EXPECT_TRUE(logged("PelmoNative(2140) : delete [] lpTempBuf 0x"));
  BYTE odd[] = {1, 2, 3};
  PelmoDriverC::DeinterleaveShading(odd, 3);
  EXPECT_EQ(Bytes(odd, odd + 3), (Bytes{1, 2, 3}));
}

// A READ the scanner fails: the buffer goes, and the read answers nothing.
TEST_F(ShadingCache, AFailedReadFreesItsBuffer) {
  km::driver::ShadingFirstLoadTaken().store(false);
  driver.reset();
  devsim::DetachAllScanners();
  devsim::SimConfig config = Usb();
  size_t reads = 0;
  StartWindowed(config);
  for (const Bytes& cdb : Commands()) reads += cdb.at(0) == 0x28;
  driver.reset();
  devsim::DetachAllScanners();
  config.faults.senses.push_back({0x28, static_cast<uint32_t>(reads + 1), 0x04, 0x44, 0x00});
  StartWindowed(config);
  EXPECT_EQ(driver->ShadingRead(0, SDKRatC(600)), nullptr);
  bool freed = false;
  for (const std::string& line : LogLines()) freed |= line.starts_with("PelmoNative(2226) : delete [] pbShadingData 0x");
  EXPECT_TRUE(freed);
}

TEST_F(ShadingCache, ServiceDataChangedComparesTheIdentifier) {
  StartScanner();
  EXPECT_TRUE(driver->ServiceDataChanged());
  EXPECT_FALSE(driver->ServiceDataChanged());
  EXPECT_EQ(driver->pM->m_CommandData.dwShadingIdentifier, kFirstIdentifier);
  EXPECT_TRUE(driver->IsFirstTime());
  EXPECT_FALSE(driver->IsFirstTime());
  const SDKHostRational* list = driver->GetDeviceDataState();
  int n = 0;
  while (list[n].lDenominator != 0) ++n;
  EXPECT_EQ(n, 7);
  EXPECT_EQ(list[0].lNumerator, 600);
}

}  // namespace
}  // namespace km::test
