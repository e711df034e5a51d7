// Byte tables, two-channel splits, 12-bit unpacking and the machine string read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "classlib/DriverLog.h"
#include "classlib/PrivateTemp.h"
#include "classlib/SampleRoutines.h"
#include "platform/registry.h"
#include "testsupport/TempRoot.h"

namespace {

TEST(SampleRoutinesTables, ReplicateAndPower) {
  std::vector<BYTE> src(256), dst(4096, 0xEE);
  for (int i = 0; i < 256; ++i) src[static_cast<size_t>(i)] = static_cast<BYTE>(i);
  // Each of the 256 bytes is repeated 16 times, filling the 4096 bytes: positions 32 to 47 hold
  // the value 2.
  ReplicateBytes(dst.data(), src.data(), 256, 16);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(dst[static_cast<size_t>(i)], i / 16) << i;
  EXPECT_EQ(IntPower(2, 0), 1);
  EXPECT_EQ(IntPower(2, 12), 4096);
  EXPECT_EQ(IntPower(2, 16), 65536);
  EXPECT_EQ(IntPower(3, 3), 27);
}

TEST(SampleRoutinesSplit, EvenSamplesThenOdd) {
  // Two lines of six samples. Each line is split on its own: 0 1 2 3 4 5 becomes 0 2 4 followed by
  // 1 3 5, and no sample crosses into the other line.
  const BYTE line[12] = {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15};
  BYTE bytes[12];
  std::memcpy(bytes, line, sizeof(bytes));
  ASSERT_TRUE(SplitEvenOddBytesInPlace(bytes, 6, 2));
  const BYTE want[12] = {0, 2, 4, 1, 3, 5, 10, 12, 14, 11, 13, 15};
  EXPECT_EQ(0, std::memcmp(bytes, want, sizeof(want)));

  WORD words[12], out[12];
  for (int i = 0; i < 12; ++i) words[i] = line[i];
  // The copying form runs first, because the in-place form overwrites its source.
  ASSERT_TRUE(SplitEvenOddWords(out, words, 6, 2));
  ASSERT_TRUE(SplitEvenOddWordsInPlace(words, 6, 2));
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(out[i], want[i]) << i;
    EXPECT_EQ(words[i], want[i]) << i;
  }
}

// The log file and the log mode outlast a single test, so both are reset here and later tests
// start without logging.
class SampleRoutinesLog : public km::test::TempRootTest {
 protected:
  void TearDown() override {
    CloseDriverLog();
    SetWriteLogMode(0);
  }
};

// The free of the split's temporary buffer is logged with this file's name and line, never with a
// path of the machine that built the library.
TEST_F(SampleRoutinesLog, SplitFreeNamesItsSourceLine) {
  std::string folder;
  ASSERT_TRUE(GetPrivateTempFolder(folder));
  SetWriteLogMode(1);
  BYTE bytes[4] = {0, 1, 2, 3};
  WORD words[4] = {0, 1, 2, 3};
  ASSERT_TRUE(SplitEvenOddBytesInPlace(bytes, 4, 1));
  ASSERT_TRUE(SplitEvenOddWordsInPlace(words, 4, 1));
  // Closed before reading, so the file on disk is complete.
  CloseDriverLog();
  const std::string log = km::test::ReadHostFile(m_root.Host(folder + "Pelmo_Driver.LOG"));
  const std::string line = ") : delete [] lpTemp 0x";
  size_t at = 0;
  int lines = 0;
  // Visits each record of a freed buffer; moving on from found + 1 keeps the search from matching
  // the same one again.
  for (size_t found; (found = log.find(line, at)) != std::string::npos; at = found + 1, ++lines) {
    // The source name begins after the last pair of spaces before the match.
    const size_t start = log.rfind("  ", found) + 2;
    // 15 is the length of "SampleRoutines(", so a folder in front of the name would fail the
    // comparison.
    EXPECT_EQ(log.compare(start, 15, "SampleRoutines("), 0) << log.substr(start, found - start);
  }
  // One record for the byte split and one for the word split.
  EXPECT_EQ(lines, 2) << log;
}

// Packs samples two to three bytes as the scanner does.
std::vector<BYTE> Pack12(const std::vector<WORD>& samples) {
  // Two samples share three bytes. The even one puts its low 8 bits in the first byte and its high
  // 4 in the lower half of the second; the odd one puts its low 4 in the upper half of the second
  // and the rest in the third. 0x123 and 0x434 become 23 41 43.
  std::vector<BYTE> packed(Packed12Bytes(static_cast<DWORD>(samples.size())) + 1, 0);
  for (size_t i = 0; i < samples.size(); ++i) {
    const size_t k = 3 * (i / 2);
    if (i % 2 == 0) {
      packed[k] = static_cast<BYTE>(samples[i]);
      packed[k + 1] = static_cast<BYTE>((packed[k + 1] & 0xF0) | (samples[i] >> 8));
    } else {
      packed[k + 1] = static_cast<BYTE>((packed[k + 1] & 0x0F) | ((samples[i] & 0xF) << 4));
      packed[k + 2] = static_cast<BYTE>(samples[i] >> 4);
    }
  }
  return packed;
}

TEST(SampleRoutinesUnpack, TwelveBitPairsInOrderAndSplit) {
  // Short lines, and lines around and well past the split's eight-pair steps (which load 8
  // bytes past the pairs they unpack: the packed bytes end exactly at the last sample).
  for (DWORD count : {6u, 5u, 7u, 1u, 21u, 22u, 23u, 37u, 38u, 100u, 2481u}) {
    std::vector<WORD> samples;
    // The mask keeps the generated values within 12 bits, the most that Pack12 can hold.
    for (DWORD i = 0; i < count; ++i) samples.push_back(static_cast<WORD>(0x123 + 0x311 * i) & 0xFFF);
    const std::vector<BYTE> packed = Pack12(samples);
    std::vector<WORD> inOrder(count + 1, 0xFFFF);
    // Two output pointers one element apart, each moving by 2, put the samples back in order: even
    // ones to 0, 2, 4 and odd ones to 1, 3, 5.
    Unpack12Bits(packed.data(), count, inOrder.data(), inOrder.data() + 1, 2);
    for (DWORD i = 0; i < count; ++i) EXPECT_EQ(inOrder[i], samples[i]) << count << ":" << i;
    std::vector<WORD> split(count, 0xFFFF);
    // Rounded up, because an odd count has one more even-numbered sample: 5 samples split into 3
    // and 2.
    const DWORD half = (count + 1) / 2;
    Unpack12Bits(packed.data(), count, split.data(), split.data() + half, 1);
    for (DWORD i = 0; i < count; ++i) {
      // With 5 samples, sample 3 is expected at 3 + 1 = 4 and sample 4 at 2.
      EXPECT_EQ(split[i % 2 ? half + i / 2 : i / 2], samples[i]) << count << ":" << i;
    }
  }
}

class SampleRoutinesRegistry : public km::test::TempRootTest {};

TEST_F(SampleRoutinesRegistry, MachineStringCreatesAMissingKeyEmpty) {
  char buffer[64] = "untouched";
  DWORD size = sizeof(buffer);
  // The read fails for the missing key but creates it on the way, so a repeated read gives a
  // different error.
  EXPECT_EQ(ReadMachineString(buffer, "SOFTWARE\\Nowhere", "Value", &size), ERROR_PATH_NOT_FOUND);
  HKEY hKey = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nowhere", 0, KEY_READ, &hKey), ERROR_SUCCESS)
      << "the key is created, empty";
  // Started at 7 so that the zeros below must come from the query.
  DWORD values = 7, subKeys = 7;
  EXPECT_EQ(RegQueryInfoKey(hKey, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                            nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 0u);
  EXPECT_EQ(subKeys, 0u);
  RegCloseKey(hKey);
  // The size is both input and output, so it is set to the full buffer again before each read.
  size = sizeof(buffer);
  EXPECT_EQ(ReadMachineString(buffer, "SOFTWARE\\Nowhere", "Value", &size), ERROR_FILE_NOT_FOUND)
      << "the next read finds the key and misses the value";

  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Here", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                           nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  const char text[] = "C:\\Program Files";
  RegSetValueEx(hKey, "Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
  const DWORD number = 5;
  RegSetValueEx(hKey, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
  RegCloseKey(hKey);
  size = sizeof(buffer);
  ASSERT_EQ(ReadMachineString(buffer, "SOFTWARE\\Here", "Dir", &size), ERROR_SUCCESS);
  EXPECT_STREQ(buffer, text);
  // The returned size counts the terminator: 16 characters and one byte make 17.
  EXPECT_EQ(size, sizeof(text));
  size = sizeof(buffer);
  // A value that exists but is not a string gives -1 in place of a system error code.
  EXPECT_EQ(ReadMachineString(buffer, "SOFTWARE\\Here", "Number", &size), -1);
}

}  // namespace
