// The backend's own parts: the option names it makes of the driver's, km310.conf's lines, and the
// rows converted to SANE's form as the blocks arrive.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sane/SaneConfig.h"
#include "sane/SaneOptions.h"
#include "sane/SaneRows.h"

namespace {

TEST(SaneBackendParts, OptionNamesOfTheDriversSettings) {
  const std::pair<const char*, const char*> cases[] = {
      {"TagBlankSkip", "tag-blank-skip"},
      {"XPositionInch", "x-position-inch"},
      {"Config_1", "config-1"},
      {"JPEGQuality", "jpeg-quality"},
      {"RuvDeskew", "ruv-deskew"},
      {"ScanAheadMaxPages", "scan-ahead-max-pages"},
      {"BlankSkipSlice", "blank-skip-slice"},
      {"Gamma", "gamma"},
      {"Filter2Mode", "filter2-mode"},
  };
  for (const auto& [driver, sane] : cases) EXPECT_EQ(km::sane::SaneName(driver), sane) << driver;
}

TEST(SaneBackendParts, ConfigurationLines) {
  const km::sane::BackendConfig c = km::sane::ParseBackendConfig(
      "# the paper\n"
      "  root /srv/km310   # a root of its own\n"
      "device a.cfg\n\n"
      "device b.cfg\n"
      "generate text:a5,blank:a5\n"
      "pages /srv/pages\n"
      "duplex\n"
      "library\n"          // no value: skipped
      "duplex yes\n"       // a value where none goes: skipped
      "resolution 300\n",  // not the backend's: skipped
      "km310.conf");
  EXPECT_EQ(c.root, "/srv/km310");
  EXPECT_EQ(c.setupFiles, (std::vector<std::string>{"a.cfg", "b.cfg"}));
  EXPECT_EQ(c.generate, "text:a5,blank:a5");
  EXPECT_EQ(c.pagesFolder, "/srv/pages");
  EXPECT_TRUE(c.duplexSheets);
  EXPECT_EQ(c.library, "");
  EXPECT_FALSE(km::sane::ParseBackendConfig("duplex yes\n", "x").duplexSheets);
}

// The conversion of a page's bytes, whichever way its blocks split them: bi-level rows end in
// padding bits that come out 0.
TEST(SaneBackendParts, RowsInSanesForm) {
  struct Case {
    const char* name;
    uint32_t width;
    uint16_t samples, bits;
    bool minIsWhite, reversed;
    std::vector<uint8_t> in, out;
  };
  const std::vector<Case> cases = {
      {"bi-level, 0 white", 12, 1, 1, true, false, {0x81, 0xFF, 0x0F, 0xF1}, {0x81, 0xF0, 0x0F, 0xF0}},
      {"bi-level, 0 black", 12, 1, 1, false, false, {0x81, 0xFF, 0x0F, 0xF1}, {0x7E, 0x00, 0xF0, 0x00}},
      {"bi-level, bits reversed", 16, 1, 1, true, true, {0x01, 0x80, 0x03, 0x0C}, {0x80, 0x01, 0xC0, 0x30}},
      {"bi-level, reversed, 0 black", 8, 1, 1, false, true, {0x01, 0xFE}, {0x7F, 0x80}},
      {"grey, 0 white", 2, 1, 8, true, false, {0x00, 0xFF, 0x10, 0x80}, {0xFF, 0x00, 0xEF, 0x7F}},
      {"grey, 0 black", 2, 1, 8, false, false, {0x00, 0xFF, 0x10, 0x80}, {0x00, 0xFF, 0x10, 0x80}},
      {"colour", 1, 3, 8, false, false, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}},
  };
  for (const Case& c : cases) {
    for (size_t split = 1; split <= c.in.size(); ++split) {
      const km::sane::RowConversion conversion(c.width, c.samples, c.bits, c.minIsWhite, c.reversed);
      std::vector<uint8_t> bytes = c.in;
      for (size_t at = 0; at < bytes.size(); at += split)
        conversion.Apply(bytes.data() + at, std::min(split, bytes.size() - at), at);
      EXPECT_EQ(bytes, c.out) << c.name << ", blocks of " << split;
    }
  }
}

}  // namespace
