// The sense analysis over the wire: every row of the sense table and the keys without rows, sent
// by the simulated scanner as the sense of a failed TEST UNIT READY, through the common result
// check and through the virtual scanner alike; short transfers and aborted commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commands_model_fixture.h"
#include "kit/base/ZonCodes.h"

namespace km::test {
namespace {

// One sense reply and what the driver must make of it. The position in the array matters too: the
// nth entry answers the nth TEST UNIT READY of a run.
struct SenseCase {
  uint8_t key;
  uint16_t pair;  // ASC x 256 + ASCQ
  int32_t code;   // what the command ends with
  bool traced;    // a row of the table decided
  bool erased;    // front, then back page data erased
};

// The code the table holds for key 3 with 0x8105. It shows in the log, but the caller gets
// ZON_ERR_STAPLE, so the two stages can be checked separately.
constexpr int32_t kStapleVariant = -4709;

// The rows in table order, with pairs no row names after them.
const SenseCase kSenseCases[] = {
    {0x0, 0x0000, ZON_ERR_UNKNOWN, true, false},
    {0x0, 0x1234, ZON_ERR_UNKNOWN, true, false},  // the key's default row
    {0x1, 0x3700, ZON_ERR_UNKNOWN, true, false},
    {0x1, 0x3701, ZON_ERR_UNKNOWN, false, false},
    {0x2, 0x0401, ZON_ERR_NOTREADY, true, false},
    {0x2, 0x0000, ZON_ERR_NOTREADY, true, false},
    {0x2, 0x2900, ZON_ERR_NOTREADY, true, false},  // the key's default row
    {0x3, 0x3600, ZON_ERR_IMPRINTER, true, true},
    {0x3, 0x3A00, ZON_ERR_NOPAGE, true, false},
    {0x3, 0x6000, ZON_ERR_LAMP, true, false},
    {0x3, 0x8000, ZON_ERR_PAPERJAM, true, true},
    {0x3, 0x8001, ZON_ERR_COVEROPEN, true, true},
    {0x3, 0x8002, ZON_ERR_PAPERJAM, true, true},
    {0x3, 0x8101, ZON_ERR_DOUBLEFEED, true, true},
    {0x3, 0x8102, ZON_ERR_SKEW, true, false},
    {0x3, 0x8104, ZON_ERR_STAPLE, true, false},
    {0x3, 0x8105, ZON_ERR_STAPLE, true, false},  // remapped from -4709
    {0x3, 0x8103, ZON_ERR_UNKNOWN, false, false},  // key 3 has no default row
    {0x4, 0x8001, ZON_ERR_HARDWARE, true, false},
    {0x4, 0x8002, ZON_ERR_HARDWARE, true, false},
    {0x4, 0x8003, ZON_ERR_HARDWARE, true, false},
    {0x4, 0x8004, ZON_ERR_HARDWARE, true, false},
    {0x4, 0x8005, ZON_ERR_UNKNOWN, false, false},
    {0x5, 0x1A00, ZON_ERR_SCANPARAM, true, false},
    {0x5, 0x2000, ZON_ERR_SCANPARAM, true, false},
    {0x5, 0x2400, ZON_ERR_SCANPARAM, true, false},
    {0x5, 0x2500, ZON_ERR_SCANPARAM, true, false},
    {0x5, 0x2600, ZON_ERR_SCANPARAM, true, false},
    {0x5, 0x2C00, ZON_ERR_CMDSEQUENCE, true, false},
    {0x5, 0x2C01, ZON_ERR_SCANPARAM, true, false},
    {0x5, 0x3D00, ZON_ERR_SCANPARAM, true, false},
    {0x5, 0x3A00, ZON_ERR_NOPAGE, true, false},
    {0x5, 0x5500, ZON_ERR_DEVICEMEMORY, true, false},
    {0x5, 0x2401, ZON_ERR_UNKNOWN, false, false},
    {0x6, 0x2900, ZON_ERR_NOTREADY, true, false},
    {0x6, 0x2A00, ZON_ERR_UNKNOWN, true, false},
    {0xB, 0x0000, ZON_ERR_UNKNOWN, true, false},
    {0xB, 0x4500, ZON_ERR_UNKNOWN, true, false},
    {0xB, 0x4700, ZON_ERR_UNKNOWN, true, false},
    {0xB, 0x4800, ZON_ERR_UNKNOWN, true, false},
    {0xB, 0x4900, ZON_ERR_UNKNOWN, true, false},
    {0xB, 0x8000, ZON_ERR_TIMEOUT, true, false},  // although the default row comes first
    {0xB, 0x4400, ZON_ERR_UNKNOWN, true, false},  // the key's default row
    {0xE, 0x3B0D, ZON_ERR_TOOMANYPAGES, true, false},
    {0xE, 0x3B0E, ZON_ERR_TOOFEWPAGES, true, false},
    {0x7, 0x0100, ZON_ERR_SOFTWARE, true, false},
    {0x7, 0x0101, -4763, true, false},
    // Keys without rows.
    {0x8, 0x0000, ZON_ERR_UNKNOWN, false, false},
    {0x9, 0x8000, ZON_ERR_UNKNOWN, false, false},
    {0xA, 0x0000, ZON_ERR_UNKNOWN, false, false},
    {0xC, 0x0000, ZON_ERR_UNKNOWN, false, false},
    {0xD, 0x1100, ZON_ERR_UNKNOWN, false, false},
    {0xF, 0x0000, ZON_ERR_UNKNOWN, false, false},
};

// The code the table gives, before the remap.
int32_t Classified(const SenseCase& c) { return c.key == 0x3 && c.pair == 0x8105 ? kStapleVariant : c.code; }

// Builds the complete log line for a reply decided by a row. The numbers are hexadecimal without
// padding, so pair 0x0401 appears as 401, and the code is the one before the remap: -4709 for
// 0x8105.
std::string AnalysisLine(const SenseCase& c) {
  char line[128];
  std::snprintf(line, sizeof(line), "AnalyzeSenseKey: iSenseKey = %X : AdditionalSenseCode = %X : ThrowCode = %d",
                static_cast<unsigned>(c.key), static_cast<unsigned>(c.pair), static_cast<int>(Classified(c)));
  return line;
}

// The same line cut off before the code. It serves to show that no analysis was logged for a
// reply, whatever code such a line might have carried, and names the case in failure messages.
std::string AnalysisPrefix(const SenseCase& c) {
  char line[96];
  std::snprintf(line, sizeof(line), "AnalyzeSenseKey: iSenseKey = %X : AdditionalSenseCode = %X :",
                static_cast<unsigned>(c.key), static_cast<unsigned>(c.pair));
  return line;
}

// Fixture for checking what a failed command leaves behind. MarkPage sets the state that the
// analysis is expected to clear, and the two Cleared methods read it back after the command.
class SenseAnalysis : public ModelCommandsTest {
 protected:
  // Marks the analysis clears, set before a command.
  void MarkPage() {
    DriverPrivateData& data = *driver->pM;
    // Every mark is given a value other than its cleared one; otherwise a check for clearing would
    // pass without the driver having done anything. The list of erased sides is emptied, since it
    // would carry over from the previous case.
    data.m_CommandData.ReSamplingMode = {1, 1, 1};
    data.m_PageSideFlags.SetBoth();
    data.m_CommandData.abImageRead[0] = 1;
    driver->erased.clear();
  }
  bool ReSamplingCleared() const {
    const ReSamplingModeRecord& mode = driver->pM->m_CommandData.ReSamplingMode;
    return mode.lState == 0 && mode.bDecided == 0 && mode.bOn == 0;
  }
  // True only if both the page side flags and the first image-read entry are cleared. A false
  // result therefore doesn't tell which of the two remains.
  bool PageMarksCleared() const {
    return driver->pM->m_PageSideFlags.Neither() && driver->pM->m_CommandData.abImageRead[0] == 0;
  }
  // The log lines written since `from` lines.
  std::vector<std::string> LinesSince(size_t from) const {
    std::vector<std::string> lines = LogLines();
    // The start is limited to the number of lines, so a log that has become shorter gives an empty
    // result instead of an iterator past the end.
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())),
                                    lines.end());
  }
};

TEST_F(SenseAnalysis, EveryRowAndKeyWithoutRows) {
  // The whole table runs once through each result check, with a new scanner and driver for the
  // second pass.
  for (bool bVirtualScanner : {false, true}) {
    devsim::SimConfig config = Usb();
    uint32_t occurrence = 0;
    for (const SenseCase& c : kSenseCases) {
      // Opcode 0x00 is TEST UNIT READY. Occurrences count from 1, hence the increment before use,
      // and the pair is split into its two bytes: 0x8105 becomes 0x81 and 0x05. The loop below
      // must send one such command per case, in the same order, or the replies shift against the
      // expectations.
      config.faults.senses.push_back(devsim::SenseRule{0x00, ++occurrence, c.key, static_cast<uint8_t>(c.pair >> 8),
                                                       static_cast<uint8_t>(c.pair & 0xFF), false, 0});
    }
    Start(config, bVirtualScanner);
    for (const SenseCase& c : kSenseCases) {
      const std::string name = AnalysisPrefix(c) + (bVirtualScanner ? " virtual scanner" : " common check");
      MarkPage();
      // The log grows over the whole run, so its length is noted here and just the lines of this
      // command are searched.
      const size_t before = LogLines().size();
      EXPECT_EQ(driver->TestUnitReady(), c.code) << name;
      const std::vector<std::string> lines = LinesSince(before);
      auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
      auto hasPrefix = [&](const std::string& text) {
        // rfind with position 0 looks for a match at the very start of the line, which makes it a
        // test for the prefix.
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(text, 0) == 0; });
      };
      // Replies without a deciding row end in ZON_ERR_UNKNOWN, as some rows do. The returned code
      // can't tell them apart; the presence of the analysis line can.
      if (c.traced) {
        EXPECT_TRUE(has(AnalysisLine(c))) << name;
      } else {
        EXPECT_FALSE(hasPrefix(AnalysisPrefix(c))) << name;
      }
      // This line shows both stages of the code, for instance -4709 on the left and the value of
      // ZON_ERR_STAPLE on the right. The space at the end belongs to the text, as whole lines are
      // compared.
      EXPECT_TRUE(has("ErrExeProc: iError = " + std::to_string(Classified(c)) + " -->> " + std::to_string(c.code) + " "))
          << name;
      // The comparison covers the order as well, front before back, and an empty list where the
      // page data must survive.
      EXPECT_EQ(driver->erased, c.erased ? (std::vector<std::string>{"front", "back"}) : std::vector<std::string>{})
          << name;
      // The marks are cleared for the whole table, including replies without a row and those that
      // erase no page data.
      EXPECT_TRUE(ReSamplingCleared()) << name;
      EXPECT_TRUE(PageMarksCleared()) << name;
    }
    // The driver is released before the scanners it uses are reset; the next pass then counts its
    // occurrences from the start.
    driver.reset();
    devsim::ResetScanners();
  }
}

TEST_F(SenseAnalysis, ShortTransferKeepsTheResidueAndNothingElse) {
  for (bool bVirtualScanner : {false, true}) {
    devsim::SimConfig config = Usb();
    // The last two fields make this a short transfer with a residue of 0x1234. Its key and codes,
    // 3 with 0x8000, would otherwise mean a paper jam and erase both pages, so the result shows
    // that the short transfer is recognised first.
    config.faults.senses.push_back(devsim::SenseRule{0x00, 1, 0x3, 0x80, 0x00, true, 0x1234});
    Start(config, bVirtualScanner);
    MarkPage();
    // An old residue of 7, to prove that the value is replaced by the new one.
    driver->pM->m_CommandData.lTransferResidue = 7;
    EXPECT_EQ(driver->TestUnitReady(), ZON_ERR_SHORTREAD);
    EXPECT_EQ(driver->pM->m_CommandData.lTransferResidue, 0x1234);
    EXPECT_TRUE(driver->erased.empty());
    // A short transfer is not treated as a failed page: the resampling mode and the page marks
    // keep the values MarkPage gave them.
    EXPECT_FALSE(ReSamplingCleared());
    EXPECT_FALSE(PageMarksCleared());
    driver.reset();
    devsim::ResetScanners();
  }
}

// The ASPI layer reports the abort as such (the still-image device reads the sense of any
// command that did not complete).
TEST_F(SenseAnalysis, AbortedCommandPassesUnchanged) {
  struct Case {
    bool bVirtualScanner;
    bool bReSamplingCleared;  // the virtual scanner's result check clears it for any failure
  };
  for (const Case& c : {Case{false, false}, Case{true, true}}) {
    // A SCSI scanner instead of the USB one used elsewhere in these tests, because the abort has
    // to be reported through ASPI.
    devsim::SimConfig config = Scsi(2);
    config.faults.aborts.push_back(devsim::AbortRule{0x00, 1});
    Start(config, c.bVirtualScanner, "SCSI 2");
    MarkPage();
    const size_t before = LogLines().size();
    EXPECT_EQ(driver->TestUnitReady(), ZON_ERR_ASPIABORTED) << c.bVirtualScanner;
    // An abort brings no sense to analyse, so no line of the analysis may appear and the code goes
    // to the caller as it came.
    for (const std::string& line : LinesSince(before))
      EXPECT_EQ(line.rfind("AnalyzeSenseKey", 0), std::string::npos) << line;
    EXPECT_TRUE(driver->erased.empty());
    EXPECT_EQ(ReSamplingCleared(), c.bReSamplingCleared) << c.bVirtualScanner;
    // The page marks stay with both checks; the resampling mode is where the two differ.
    EXPECT_FALSE(PageMarksCleared());
    driver.reset();
    devsim::ResetScanners();
  }
}

TEST_F(SenseAnalysis, HardwareErrorIsDiagnosedOnceWhenTheDiagnosisFailsToo) {
  for (bool bVirtualScanner : {false, true}) {
    devsim::SimConfig config = Usb();
    // Two faults in a row: the command reports a hardware error, and the RECEIVE DIAGNOSTIC
    // RESULTS (0x1C) sent because of it reports another. If the second were diagnosed like the
    // first, the driver would go on asking a scanner that can't answer.
    config.faults.senses.push_back(devsim::SenseRule{0x00, 1, 0x4, 0x80, 0x01, false, 0});
    config.faults.senses.push_back(devsim::SenseRule{0x1C, 1, 0x4, 0x80, 0x02, false, 0});
    Start(config, bVirtualScanner);
    EXPECT_EQ(driver->TestUnitReady(), ZON_ERR_HARDWARE);
    // One RECEIVE DIAGNOSTIC RESULTS; its failure stands for the hardware code.
    size_t diagnoses = 0;
    for (const Bytes& cdb : Commands()) diagnoses += cdb.at(0) == 0x1C ? 1 : 0;
    EXPECT_EQ(diagnoses, 1u) << bVirtualScanner;
    // With no diagnosis to read, the error code of the failed request is stored in its place. As
    // an unsigned 32-bit number it is logged as FFFFEEB1, which is -4431.
    EXPECT_EQ(driver->pM->m_dwHardwareErrorCode, static_cast<DWORD>(ZON_ERR_HARDWARE));
    const std::string errors = HardwareErrorLog();
    EXPECT_NE(errors.find("Scanner hardware problem: FFFFEEB1"), std::string::npos) << errors;
    driver.reset();
    devsim::ResetScanners();
  }
}

TEST_F(SenseAnalysis, EachHardwareErrorIsDiagnosed) {
  devsim::SimConfig config = Usb();
  // Two separate commands fail here and the diagnosis itself succeeds. The limit of one diagnosis
  // therefore holds within a single failure and does not switch later ones off.
  config.faults.senses.push_back(devsim::SenseRule{0x00, 1, 0x4, 0x80, 0x04, false, 0});
  config.faults.senses.push_back(devsim::SenseRule{0x00, 2, 0x4, 0x80, 0x03, false, 0});
  Start(config, false);
  EXPECT_EQ(driver->TestUnitReady(), ZON_ERR_HARDWARE);
  EXPECT_EQ(driver->TestUnitReady(), ZON_ERR_HARDWARE);
  size_t diagnoses = 0;
  for (const Bytes& cdb : Commands()) diagnoses += cdb.at(0) == 0x1C ? 1 : 0;
  // One request for each of the two failures. Afterwards the stored code is 0, read from the
  // scanner's answer, and the log shows it with leading zeros.
  EXPECT_EQ(diagnoses, 2u);
  EXPECT_EQ(driver->pM->m_dwHardwareErrorCode, 0u);  // the scanner reports no code of its own
  const std::string errors = HardwareErrorLog();
  EXPECT_NE(errors.find("Scanner hardware problem: 000"), std::string::npos) << errors;
}

}  // namespace
}  // namespace km::test
