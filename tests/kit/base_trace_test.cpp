// The trace: settings from setscan.ini, the line format on a fixed clock, categories, hex dumps.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/SDKTrace.h"
#include "platform/modules.h"
#include "platform/threads.h"
#include "platform/timeapi.h"
#include "testsupport/TempRoot.h"

namespace {

// 2 January 1980, 02:03:55 UTC (a Wednesday), as a file time.
constexpr uint64_t kFileTime1980 = 119601002350000000ull;

// Fixes what would differ between runs, the clock and the path of the driver module, so that whole
// trace lines can be compared as text. A test builds a trace in an inner block, prints, lets the
// block destroy the trace, and then reads the file through Written and splits it with Lines.
// Expected lines are put together from Prefix and the message.
class TraceTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    km::platform::SetTestClock({kFileTime1980, 5000, 0});
    m_module = km::platform::RegisterModule("C:\\Program Files\\Tarvex\\KM310.DLL", nullptr);
    SDKSetModuleInstance(m_module);
  }
  void TearDown() override {
    // The kit lets go of the module before the platform removes it, so it does not keep a handle
    // that no longer names a module.
    SDKSetModuleInstance(nullptr);
    km::platform::UnregisterModule(m_module);
    km::platform::ClearTestClock();
  }

  // A trace writing into the file "C:\trace.txt" with the given mask.
  SDKTraceSettings Settings(int32_t mask, bool maxLogging = false) {
    SDKTraceSettings s;
    s.lMask = mask;
    s.strFile = "C:\\trace.txt";
    s.bMaxLogging = maxLogging;
    return s;
  }
  std::string Written() { return km::test::ReadHostFile(m_root.Host("C:\\trace.txt")); }
  // Text behind the last "\r\n" is not returned: "a\r\nb" gives just "a", and an empty text gives
  // no lines. A line without its line end therefore shows up as a missing line.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
      lines.push_back(text.substr(start, at - start));
    return lines;
  }
  // Seconds take four places, milliseconds three digits, the thread id is hexadecimal padded to
  // five and the category is padded to nine. Prefix(1, 234, "OPAL_MSG") starts with "   1.234 t".
  // The id is that of the calling thread, so this fits lines printed by the test's own thread.
  static std::string Prefix(int seconds, int ms, const char* category) {
    char text[64];
    snprintf(text, sizeof(text), "%4d.%03d t%-5x %-9s ", seconds, ms, static_cast<unsigned>(GetCurrentThreadId()),
             category);
    return text;
  }

  HMODULE m_module = nullptr;
};

TEST_F(TraceTest, LineFormatOnAFixedClock) {
  {
    SDKTraceC trace([&] { return Settings(-1); });
    EXPECT_TRUE(trace.IsOn(SDK_TRACE_OPAL_MSG));  // the trace starts here
    // Times in the trace count from its start. The trace is already running here, so 1234 ms later
    // the line shows 1.234, and another 60000 ms make it 61.234. Without the IsOn call above, the
    // first Print would be the start and show 0.000.
    km::platform::AdvanceTestClock(1234);
    trace.Print(SDK_TRACE_OPAL_MSG, "hello %d", 7);
    km::platform::AdvanceTestClock(60000);
    // Line feeds at the end of a message are dropped and the trace adds its own single line end.
    // The message below, made of nothing else, leaves a line with just the prefix.
    trace.Print(SDK_TRACE_PROFILE, "two line feeds\n\n");
    trace.Print(SDK_TRACE_UNKNOWN, "\r\n");
    // 3 is the sum of the bits 1 and 2. It passes the mask, but no name belongs to the pair, so
    // the line carries UNKNOWN.
    trace.Print(3, "no single category");
  }
  auto lines = Lines(Written());
  // The start line and four prints. There is no "unloaded" line, because the trace is destroyed
  // without End having been called.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], Prefix(0, 0, "UNKNOWN") +
                          "Driver C:\\Program Files\\Tarvex\\KM310.DLL loaded on Wed Jan  2 02:03:55 1980");
  EXPECT_EQ(lines[1], Prefix(1, 234, "OPAL_MSG") + "hello 7");
  EXPECT_EQ(lines[2], Prefix(61, 234, "PROFILE") + "two line feeds");
  EXPECT_EQ(lines[3], Prefix(61, 234, "UNKNOWN"));
  EXPECT_EQ(lines[4], Prefix(61, 234, "UNKNOWN") + "no single category");
  EXPECT_EQ(Written().find("\n\n"), std::string::npos);
}

TEST_F(TraceTest, CategoryNames) {
  // After the thirteen single bits come the values that are not a known single bit: 0, -1 with
  // every bit set, and 8192, the first bit after PROFILE. They fall back to UNKNOWN.
  const std::pair<int32_t, const char*> names[] = {
      {1, "UNKNOWN"},      {2, "SCSI_CMD"},   {4, "SCSI_DATA"},  {8, "OPAL_MSG"},   {16, "SCAN_APP"},
      {32, "SCAN_THRD"},   {64, "FILT_THRD"}, {128, "TWAIN_API"}, {256, "TWAIN"},   {512, "NETWORK"},
      {1024, "POST_THRD"}, {2048, "XML_STRM"}, {4096, "PROFILE"}, {0, "UNKNOWN"},   {-1, "UNKNOWN"},
      {8192, "UNKNOWN"}};
  for (const auto& [bit, name] : names) EXPECT_STREQ(SDKTraceCategoryName(bit), name) << bit;
}

TEST_F(TraceTest, MaskZeroWritesNothingAtAll) {
  {
    SDKTraceC trace([&] { return Settings(0); });
    trace.Print(SDK_TRACE_OPAL_MSG, "x");
    trace.Print(0, "x");
    // End writes its line past the category mask in the next test, but with mask 0 even that line
    // stays away.
    trace.End();
  }
  EXPECT_EQ(Written(), "");
}

TEST_F(TraceTest, MaskSelectsCategoriesAndStartAndEndLinesAlwaysShow) {
  {
    SDKTraceC trace([&] { return Settings(SDK_TRACE_OPAL_MSG); });
    trace.Print(SDK_TRACE_OPAL_MSG, "wanted");
    trace.Print(SDK_TRACE_UNKNOWN, "not wanted");
    trace.Print(SDK_TRACE_SCAN_APP, "not wanted");
    // Category 0 has no bit in common with the mask, so it is filtered like a category that was
    // not selected.
    trace.Print(0, "not wanted");
    trace.End();
    // After End the trace drops even a selected category, so the "unloaded" line stays the last
    // one in the file.
    trace.Print(SDK_TRACE_OPAL_MSG, "after the end");
  }
  auto lines = Lines(Written());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("loaded on"), std::string::npos);
  EXPECT_EQ(lines[1], Prefix(0, 0, "OPAL_MSG") + "wanted");
  // The line has the UNKNOWN category, which this mask leaves out. The start and end lines do not
  // go through the category filter.
  EXPECT_EQ(lines[2], Prefix(0, 0, "UNKNOWN") + "Driver unloaded on Wed Jan  2 02:03:55 1980");
}

// A library loaded again in a process that kept its code restarts its ended trace: the settings
// are read and the file made anew, from the start line on. A trace that has not ended goes on.
TEST_F(TraceTest, ARestartAfterTheEndStartsTheTraceAgain) {
  {
    int reads = 0;
    // Counts how often the trace asks for its settings. It asks once for each start and not for
    // each line: reads is 1 after two prints and a Restart that changed nothing, and 2 after the
    // real restart.
    SDKTraceC trace([&] {
      ++reads;
      return Settings(SDK_TRACE_OPAL_MSG);
    });
    trace.Print(SDK_TRACE_OPAL_MSG, "first");
    trace.Restart();  // not ended: nothing changes
    trace.Print(SDK_TRACE_OPAL_MSG, "still first");
    EXPECT_EQ(reads, 1);
    trace.End();
    trace.Print(SDK_TRACE_OPAL_MSG, "dropped");
    trace.Restart();
    trace.Print(SDK_TRACE_OPAL_MSG, "second");
    trace.End();
    EXPECT_EQ(reads, 2);
  }
  auto lines = Lines(Written());
  // Start, "second" and end. The settings do not ask for appending, so the second start replaced
  // the file and the lines of the first run are gone.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("loaded on"), std::string::npos);
  EXPECT_EQ(lines[1], Prefix(0, 0, "OPAL_MSG") + "second");
  EXPECT_NE(lines[2].find("Driver unloaded on "), std::string::npos);
}

TEST_F(TraceTest, MaskMinusTwoWritesEveryLineEvenCategoryZero) {
  {
    SDKTraceC trace([&] { return Settings(SDK_TRACE_MASK_FLUSH); });
    trace.Print(SDK_TRACE_UNKNOWN, "one");
    trace.Print(0, "zero");
    // Flushed after each line: the text is in the file while the trace is open.
    EXPECT_NE(Written().find("zero\r\n"), std::string::npos);
  }
  // The start line, "one" and "zero".
  EXPECT_EQ(Lines(Written()).size(), 3u);
}

TEST_F(TraceTest, DataIsNeverAFormat) {
  {
    SDKTraceC trace([&] { return Settings(-1); });
    // The argument holds conversions of its own. They have to come out as plain text, since just
    // the first string is the format.
    trace.Print(SDK_TRACE_UNKNOWN, "%s", "100%d %s %n");
    unsigned char bytes[] = {'%', 's', '%', 'n'};
    // Here the description and the bytes both look like a format. If either reached a printf call
    // as its format, %s and %n would take arguments that were not passed.
    trace.PrintHex(SDK_TRACE_UNKNOWN, "%s%n", bytes, 4);
  }
  std::string text = Written();
  EXPECT_NE(text.find("100%d %s %n\r\n"), std::string::npos);
  EXPECT_NE(text.find("Description: %s%n, Len 4\r\n"), std::string::npos);
  EXPECT_NE(text.find("%s%n\r\n"), std::string::npos);
}

TEST_F(TraceTest, LongMessagesAreCut) {
  {
    SDKTraceC trace([&] { return Settings(-1); });
    trace.Print(SDK_TRACE_UNKNOWN, "%s", std::string(3000, 'a').c_str());
  }
  auto lines = Lines(Written());
  ASSERT_EQ(lines.size(), 2u);
  // The limit applies to the message alone: 1023 of the 3000 characters remain, and the prefix is
  // not counted in them.
  EXPECT_EQ(lines[1], Prefix(0, 0, "UNKNOWN") + std::string(1023, 'a'));
}

// Picks the data rows of a dump by the " - " behind the offset, which has at least three
// characters before it. The ruled lines do not match, as their dashes stand without spaces between
// them, and the Description line is left out by name because its text could contain " - ".
std::vector<std::string> DumpRows(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  for (const auto& l : lines) {
    size_t at = l.find(" - ");
    if (at != std::string::npos && at >= 3 && l.find("Description") == std::string::npos) rows.push_back(l);
  }
  return rows;
}

TEST_F(TraceTest, HexDumpRows) {
  std::vector<unsigned char> data(600);
  // The cast wraps at 256, so the block repeats 00 to ff and each byte in the first 64 equals its
  // own offset.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i);
  {
    SDKTraceC trace([&] { return Settings(-1); });
    trace.PrintHex(SDK_TRACE_SCSI_DATA, "block", data.data(), 600);
  }
  auto lines = Lines(Written());
  std::string prefix = Prefix(0, 0, "SCSI_DATA");
  EXPECT_EQ(lines[1], prefix + "Description: block, Len 600");
  EXPECT_EQ(lines[2], prefix + std::string(58, '-'));
  auto rows = DumpRows(lines);
  // A dump that is not in full stops after 64 bytes, which makes four rows of 16.
  ASSERT_EQ(rows.size(), 4u);  // 64 bytes of a long block
  EXPECT_EQ(rows[0], prefix + "  0 - 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f ................");
  // Offsets are decimal, so the third row starts at 32. Its first byte, 0x20, is a blank, which is
  // why two blanks follow "2f": one separates the columns and one is the character itself.
  EXPECT_EQ(rows[2], prefix + " 32 - 20 21 22 23 24 25 26 27 28 29 2a 2b 2c 2d 2e 2f  !\"#$%&'()*+,-./");
  // The dump ends with the mark for the cut and the closing rule, so the mark is the last line but
  // one.
  EXPECT_EQ(lines[lines.size() - 2], prefix + "      ...etc...");
  EXPECT_EQ(lines.back(), prefix + std::string(58, '-'));
}

TEST_F(TraceTest, HexDumpInFullWithMaxLogging) {
  std::vector<unsigned char> data(600, 0x7F);
  {
    SDKTraceC trace([&] { return Settings(-1, true); });
    trace.PrintHex(SDK_TRACE_SCSI_DATA, "block", data.data(), 600);
  }
  auto lines = Lines(Written());
  auto rows = DumpRows(lines);
  // 600 bytes make 37 full rows and one of 8 bytes, 38 in total. The last row starts at 37 * 16 =
  // 592.
  ASSERT_EQ(rows.size(), 38u);
  std::string prefix = Prefix(0, 0, "SCSI_DATA");
  // Each of the 8 missing bytes leaves three blanks, so that the text column stays in line. Byte
  // 0x7f goes into that column as it is and not as a dot.
  EXPECT_EQ(rows.back(), prefix + "592 - 7f 7f 7f 7f 7f 7f 7f 7f" + std::string(8 * 3, ' ') + " " +
                             std::string(8, '\x7f'));
  EXPECT_EQ(Written().find("...etc..."), std::string::npos);
}

TEST_F(TraceTest, HexDumpShortAndEmptyRows) {
  const unsigned char five[] = {'a', 'b', 0, 'c', 0xFF};
  {
    SDKTraceC trace([&] { return Settings(-1); });
    trace.PrintHex(SDK_TRACE_UNKNOWN, "five", five, 5);
    // A null pointer is allowed with length 0. The dump keeps its shape and writes one row with
    // offset 0 and 16 * 3 blanks.
    trace.PrintHex(SDK_TRACE_UNKNOWN, "none", nullptr, 0);
  }
  auto lines = Lines(Written());
  std::string prefix = Prefix(0, 0, "UNKNOWN");
  auto rows = DumpRows(lines);
  ASSERT_EQ(rows.size(), 2u);
  // The zero byte and 0xff have no printable character and become dots, which gives "ab.c.".
  EXPECT_EQ(rows[0], prefix + "  0 - 61 62 00 63 ff " + std::string(11 * 3, ' ') + "ab.c.");
  EXPECT_EQ(rows[1], prefix + "  0 - " + std::string(16 * 3, ' '));
  // One start line, then for each dump a description, a rule, one row and a rule. The second dump
  // therefore begins at index 5.
  ASSERT_EQ(lines.size(), 1u + 4u + 4u);
  EXPECT_EQ(lines[5], prefix + "Description: none, Len 0");
  EXPECT_EQ(lines[6], prefix + std::string(58, '-'));
  EXPECT_EQ(lines[8], prefix + std::string(58, '-'));
}

TEST_F(TraceTest, SettingsComeFromTheScannerSection) {
  std::string ini = "[Scanner]\r\nSDKDebug=8\r\nSDKDebugFile=C:\\trace.txt\r\nSDKDebugAppend=1\r\n"
                    "SDKDebugMaxLogging=1\r\n";
  // The file has to exist before the settings are read, here and again below where a trace reads
  // them at its start.
  km::test::WriteHostFile(m_root.Host(SDKIniUserPath()), ini);
  SDKTraceSettings s = SDKReadTraceSettings();
  EXPECT_EQ(s.lMask, 8);
  EXPECT_EQ(s.strFile, "C:\\trace.txt");
  EXPECT_TRUE(s.bAppend);
  EXPECT_TRUE(s.bMaxLogging);

  km::test::WriteHostFile(m_root.Host("C:\\trace.txt"), "old\r\n");
  {
    // Without a function of its own the trace takes its settings from the ini file just written.
    SDKTraceC trace;
    trace.Print(SDK_TRACE_OPAL_MSG, "appended");
  }
  // Searching backwards from position 0 can match just at the start of the text, so this checks
  // that the old line still comes first.
  EXPECT_EQ(Written().rfind("old\r\n", 0), 0u);
  EXPECT_NE(Written().find("appended"), std::string::npos);

  // The same section without SDKDebugAppend: the next trace makes the file anew and the old line
  // disappears.
  km::test::WriteHostFile(m_root.Host(SDKIniUserPath()), "[Scanner]\r\nSDKDebug=8\r\nSDKDebugFile=C:\\trace.txt\r\n");
  {
    SDKTraceC trace;
    trace.Print(SDK_TRACE_OPAL_MSG, "fresh");
  }
  EXPECT_EQ(Written().find("old"), std::string::npos);
}

TEST_F(TraceTest, WithoutAFileLinesGoToTheDebuggerOutput) {
  std::string seen;
  {
    SDKTraceSettings s;
    s.lMask = -1;
    s.strFile = "C:\\no such folder\\trace.txt";  // cannot be opened
    SDKTraceC trace([&] { return s; });
    // Set before the first Print, because that call starts the trace and the lines go out from
    // then on. The text is collected outside the block, so it outlives the trace that writes to
    // it.
    trace.SetDebugOutput([&](const char* text) { seen += text; });
    trace.Print(SDK_TRACE_NETWORK, "to the debugger");
  }
  EXPECT_NE(seen.find(Prefix(0, 0, "NETWORK") + "to the debugger\r\n"), std::string::npos);
}

}  // namespace
