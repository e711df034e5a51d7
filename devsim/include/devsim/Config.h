// How one simulated KM-310 is set up: the paper in its feeder and the faults it shows.
//
// A host or a test fills a SimConfig directly. Otherwise the settings come from a small text
// file named by the environment variable KM310_DEVSIM_CONFIG; the variable holds a Windows path
// that is mapped under the platform root (platform/paths.h), so the file lives under the root.
// Nothing in the file is ever executed; paths in it name files to read and are Windows paths
// mapped under the root the same way. Host paths (outside the root) can only be given by the
// host program through SimConfig::pagesHostFolder.
//
// File format: one "key = value" per line; blank lines and lines starting with '#' or ';' are
// ignored; text after " #" on a line is a comment; keys are case-insensitive. Unknown keys or
// bad values make the whole file invalid (LoadConfigFile reports the line). A file that names
// neither pages nor generated pages gives an empty feeder.
//
//   pages = C:\Scans\Batch1      folder of page images (PNG, TIFF, JPEG, PNM), read in name
//                                order; each file is one side of paper
//   generate = text:letter, blank:a4, skew:a4:3.5, holes:letter, colour:a5, grey:4x6in
//                                generated pages (kind[:size[:angle]]); sizes: those the
//                                page-size setting offers (letter, legal, a4, a5, a5 (rotated),
//                                a6, b5, b6 ...: PaperSizeNames), or <w>x<h>mm / <w>x<h>in;
//                                kinds: text, blank, skew,
//                                holes, colour (or color), grey (or gray); code39, code128
//                                (a text page with a bar code of the text in the third
//                                field), patch1, patch2, patch3, patch4, patch6, patcht (a patch
//                                sheet; devsim/CodePages.h); the angle is a skewed sheet's
//                                slant (-45..45 degrees, default 3), and for the other kinds
//                                but the bar codes the quarter turn the sheet is fed with,
//                                clockwise: text:a5:180 is a page of text upside down
//   repeat = 3                   the generated list is fed this many times (default 1)
//   dpi = 200                    raster resolution of generated pages and of files that carry
//                                no resolution of their own (50..1200, default 200)
//   duplex = 1                   sheets have two sides: consecutive pages pair up as front and
//                                back of one sheet (default 0: one side per sheet, white back)
//   alignment = center           paper placement across the feeder: center (default) or left
//   backing = 255                grey level the scanner sees where there is no paper
//   connection = usb             usb (Still Image device, default) or scsi (ASPI target)
//   scsi_id = 2                  SCSI target id of an ASPI-attached scanner (0..15)
//   uss = 1                      the scanner reports the ultrasonic double-feed sensor
//   escape_flag = 1              answer of escape function 2 (default 0)
//   not_ready = 2                the first N commands (not INQUIRY/REQUEST SENSE) are refused
//                                with NOT READY
//   not_ready_tests = 4          the first N TEST UNIT READY commands answer NOT READY (becoming
//                                ready); every other command is served
//   jam_at = 2                   feeding sheet N (1-based) jams the paper
//   double_feed_at = 3           feeding sheet N reports a double feed
//   cover_open = 1               the cover is open (until the host closes it)
//   hardware_error = 0x1A2      the scanner fails with a hardware error of this code ...
//   hardware_error_at = 1        ... when feeding sheet N (default 1)
//   short_side = 1:5000          the image data of side N (1-based over all sides read) ends
//                                after the given number of bytes
//   hang = 0x28:1:5000           the Nth command with this operation code hangs for the given
//                                milliseconds (the transport's time-out applies)
//   sense = 0x00:2:3:0x80:0x00   the Nth command with this operation code ends in CHECK
//                                CONDITION with this sense key, ASC and ASCQ
//                                (opcode:occurrence:key:asc:ascq); a sixth field sets ILI with
//                                that information value (the bytes not transferred)
//   abort = 0x1B:1               the Nth command with this operation code is aborted
//   short_read = 0x91:100        every READ of this data type code (its byte 2: 0x90 and 0x91
//                                the shading references, 0x8C the service data, 0x80 the size
//                                report...; the image data's end is short_side's) answers this
//                                many bytes fewer than it asks for, with GOOD status, as a
//                                scanner whose transfer stops early; one line per code
//   basic_resolution = 600:600   the basic X and Y resolutions the capability page (INQUIRY
//                                page F0) reports (one value for both); 0 is allowed
//   window_width = 5104          the largest window width the capability page reports, in
//                                basic-resolution units
//   busy = 1                     the device cannot be opened (Still Image device creation fails)
//   size_width_zero = 3          the paper-size report (READ 0x80, id 0) answers width 0 for
//                                its first N reads, as while the scanner still measures
//   raw_shading = 1              grey and colour lines go out as the sensor reads them, for the
//                                host's software shading, and the capability page says so
//                                (devsim/Shading.h; default 0: corrected)
//   identifier = 0x4B4D3132      the scanner's identifier at the start of the service data's
//                                vendor area (bytes 64-67); default 0x4B4D3130 + the SCSI id
//   jpeg_restart = 13            JPEG pages are coded in bands of 32 lines with a restart marker
//                                every N blocks of 8 x 8 (colour unsubsampled), and the last
//                                band runs past the page's last line (1..65535; default 0: one
//                                stream of the page's lines without restart markers)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace km::devsim {

enum class PageKind { Text, Blank, Skewed, Holes, Colour, Grey, Code39, Code128, Patch };

// A generated page: its kind, the paper size in 1/1200 inch (as the sheet stands upright) and
// the angle it is fed at, clockwise: a skewed page's slant, another page's quarter turn.
struct PageRecipe {
  PageKind kind = PageKind::Text;
  int32_t widthUnits = 10200;   // 8.5 inch
  int32_t lengthUnits = 13200;  // 11 inch
  double angleDegrees = 0.0;
  std::string code;  // the bar code's text, the patch code's letter
};

struct HangRule {
  uint8_t opcode = 0;
  uint32_t occurrence = 1;  // the Nth command with this operation code hangs
  uint32_t milliseconds = 0;
};

// A command that ends in CHECK CONDITION with the given sense.
struct SenseRule {
  uint8_t opcode = 0;
  uint32_t occurrence = 1;  // the Nth command with this operation code
  uint8_t key = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
  bool ili = false;
  uint32_t information = 0;
};

// READs of a data type code that answer fewer bytes than asked, with GOOD status.
struct ShortReadRule {
  uint8_t dataTypeCode = 0;
  uint32_t bytes = 0;  // how many fewer
};

// A command that the scanner aborts.
struct AbortRule {
  uint8_t opcode = 0;
  uint32_t occurrence = 1;
};

struct FaultConfig {
  uint32_t notReadyCount = 0;
  uint32_t notReadyTests = 0;      // TEST UNIT READY answers NOT READY this many times
  uint32_t jamAtSheet = 0;         // 0: never
  uint32_t doubleFeedAtSheet = 0;  // 0: never
  bool coverOpen = false;
  uint32_t hardwareErrorCode = 0;  // 0: none
  uint32_t hardwareErrorAtSheet = 1;
  uint32_t shortSide = 0;          // 0: none
  uint32_t shortSideBytes = 0;
  std::vector<HangRule> hangs;
  std::vector<SenseRule> senses;
  std::vector<AbortRule> aborts;
  std::vector<ShortReadRule> shortReads;
  bool busy = false;
  uint32_t paperSizeZeroReads = 0;  // first reads of the paper-size report with width 0
};

// The scanner's basic resolution and largest window width as the physical scanner has them.
inline constexpr uint16_t kBasicResolution = 600;
inline constexpr int32_t kMaxWindowWidth = 5104;  // basic-resolution units: 8.5 inch

// What the capability page (INQUIRY page F0) reports of the scanner. The paper path does not
// change with it.
struct CapabilityPage {
  uint16_t basicXResolution = kBasicResolution;
  uint16_t basicYResolution = kBasicResolution;
  uint32_t windowWidth = kMaxWindowWidth;
};

enum class Connection { Usb, Scsi };

struct SimConfig {
  std::string pagesFolder;      // Windows path under the root (from a file or a host)
  std::string pagesHostFolder;  // host path; only a host program sets this
  // The folder's page files as a host checked them (host paths, in feeding order), fed in place
  // of the folder's listing: a file changed after the check is then one that cannot be read,
  // named as it is fed, not one left out. Only a host program sets this.
  std::optional<std::vector<std::string>> checkedPageFiles;
  std::vector<PageRecipe> generated;
  uint32_t repeat = 1;
  int32_t dpi = 200;
  bool duplex = false;
  bool centred = true;
  uint8_t backing = 0xFF;
  Connection connection = Connection::Usb;
  uint8_t scsiId = 2;
  bool uss = false;
  uint32_t escapeFlag = 0;
  bool rawShading = false;  // raw grey and colour lines (devsim/Shading.h)
  std::optional<uint32_t> identifier;  // the service data's scanner identifier
  uint16_t jpegRestartInterval = 0;    // JPEG pages: blocks per restart interval (0: none)
  CapabilityPage capabilities;
  FaultConfig faults;
};

// The default scanner: three generated text pages, letter size, simplex.
SimConfig DefaultConfig();

// Parses the text of a config file. On error returns nullopt and puts a message in *error.
std::optional<SimConfig> ParseConfig(const std::string& text, std::string* error);

// Reads and parses a config file given as a Windows path under the root.
std::optional<SimConfig> LoadConfigFile(const std::string& windowsPath, std::string* error);

// The name of the environment variable that names the config file.
inline constexpr const char* kConfigEnvironmentVariable = "KM310_DEVSIM_CONFIG";

// Parses one generated-page entry such as "skew:a4:3.5".
std::optional<PageRecipe> ParsePageRecipe(const std::string& text);

// The paper sizes a generated page takes by name (besides "<w>x<h>mm" and "<w>x<h>in"): every
// size the KM-310's page-size setting offers, by the name before its " - " ("a5 (rotated)",
// "b5 (jis)", whose "(jis)" may be left out), in lower case; the letter case of a name given does
// not matter.
std::vector<std::string> PaperSizeNames();

}  // namespace km::devsim
