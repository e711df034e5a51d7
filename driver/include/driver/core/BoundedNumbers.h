// The driver's numbers read from a settings file, the host profile or the registry: one row each,
// with the range it can safely take, its default and what a value outside gets
// (platform/bounded_numbers.h gives the rows' shape). Every such number comes in through its row:
// the readers of the settings file (SettingsIni::GetInt, ProfileFunctions.h) and of the General
// key (GeneralNumber) take a NumberKey, which names a row of this table or does not compile, and
// the other readers pass what they read through TakeNumber. A number of a file is read whole
// (never wrapped into 32 bits first). A value outside its range is clamped or replaced by the
// default, with a driver-log line naming the key and the value as the file writes it; a line
// written before the driver's log is on waits for it (WriteLogOrHold). (The kit and the platform
// keep tables of their own numbers in the same shape.)
//
// Switches and bit sets take every 32-bit value, written signed or unsigned (zero off, any other
// on; every pattern a set of bits); only a number past 32 bits falls outside, held at the nearest
// end (a switch stays on). Their rows say where they are read.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>

#include "driver/commands/ReadLimits.h"
#include "platform/bounded_numbers.h"
#include "platform/types.h"

class CRegistryKey;

namespace km::driver {

// The least a READ transfer is set to take; the page's reads take at least a whole line
// whatever the setting (SDKDriverC::PlanReadTransfers).
inline constexpr int64_t kLeastTransferBytes = 256;

namespace numbers {

using km::platform::BoundedNumber;
using km::platform::OutsideRange;
constexpr OutsideRange kClamp = OutsideRange::Clamp;
constexpr OutsideRange kDefault = OutsideRange::Default;
constexpr OutsideRange kSkip = OutsideRange::Skip;

constexpr const char kModule[] = "setscan.ini [<module>]";
constexpr const char kOptions[] = "setscan.ini [Options]";
constexpr const char kScanParam[] = "RuvScanParam.dat [<module>_BlankSkip]";
constexpr const char kLanguageList[] = "ruvlang.lst [<module>] and [Common]";
constexpr const char kHostProfile[] = "the host profile (ruvchkap.ini [<host program>])";
constexpr const char kGeneral[] = "HKCU\\Software\\Tarvex Imaging Inc.\\<section>\\General";
constexpr const char kPageSizes[] = "HKCU\\Software\\Tarvex Imaging Inc.\\<section>\\PageSize\\<size>";
constexpr const char kPresets[] = "HKCU\\Software\\Tarvex Imaging Inc.\\<section>\\<preset>";

constexpr int64_t kAnyInt = INT32_MIN;    // with INT32_MAX: a number of the settings file, signed
constexpr int64_t kAnyDword = 0xFFFFFFFF;  // with 0: a switch, bit set or counter of a DWORD;
                                           // with kAnyInt: a switch of the settings file
constexpr int64_t kHour = 3600000;         // milliseconds

inline constexpr BoundedNumber kTable[] = {
    // ---- setscan.ini, the driver's section ----
    // Bytes per READ: at most what the command's length says; the default is worked out at the
    // start (the connection's largest transfer less 32).
    {"MaxTransferBytes", kModule, kLeastTransferBytes, kReadTransferLimit, 0x10000 - 32, kClamp},
    // Bytes per READ of a page whose size is open until its end (at most MaxTransferBytes).
    {"NoDefinitionTransferBytes", kModule, kLeastTransferBytes, kReadTransferLimit, 0x100000, kClamp},
    {"LockTimeout", kModule, 0, 10 * 60000, 10000, kDefault},  // ms; -1 is no "for ever"
    {"NoPageTimer", kModule, 0, kHour, 2000, kClamp},
    {"ManualFeedPaneWaitTimer", kModule, 0, kHour, 10000, kClamp},
    {"JPEG_CompressionArgument", kModule, 1, 100, 75, kClamp},
    // Megabytes of a page buffer (0: none); more than a DWORD of bytes, or below 0, is no size.
    {"BufferSize", kModule, 0, 4095, 64, kDefault},
    {"WriteLog", kModule, 0, 2, 0, kClamp},  // 0 off, 1 a line at a time, 2 the file kept open
    {"LogTimeMode", kModule, 0, 1, 0, kClamp},
    // A language id; the default is the host's language.
    {"iLanguage", kModule, 0, 0xFFFF, 0x409, kDefault},
    {"CustomPageSizeMaxCount", kModule, 0, 1000, 100, kClamp},
    {"UserPreferenceMaxCount", kModule, 0, 1000, 100, kClamp},
    // 1 in the binariser, 2 after it, any other value none; the default is the mode the settings set.
    {"GomiEraseMode", kModule, kAnyInt, INT32_MAX, 0, kClamp},
    {"ColorEmphasisSaturationMin", kModule, 0, 255, 85, kClamp},
    {"ColorEmphasisValueMax", kModule, 0, 255, 170, kClamp},
    {"SaveSettings", kModule, kAnyInt, kAnyDword, 0, kClamp},
    {"RestoreSettings", kModule, kAnyInt, kAnyDword, 0, kClamp},
    {"TwainSettingFile", kModule, kAnyInt, kAnyDword, 0, kClamp},
    {"MICRLog", kModule, kAnyInt, kAnyDword, 0, kClamp},
    {"WriteImage", kModule, kAnyInt, kAnyDword, 0, kClamp},
    {"Sti", kModule, kAnyInt, kAnyDword, 1, kClamp},
    {"StiScsi", kModule, kAnyInt, kAnyDword, 1, kClamp},  // the default is "Sti"
    {"StiUsb", kModule, kAnyInt, kAnyDword, 1, kClamp},   // the default is "Sti"
    {"ObjectPosition", kModule, kAnyInt, kAnyDword, 0, kClamp},
    // ---- setscan.ini, the options the maker's drivers share ----
    {"TestUnitReadyTime", kOptions, 0, 60000, 0, kClamp},  // ms after a TEST UNIT READY
    {"GrayACD", kOptions, kAnyInt, kAnyDword, 0, kClamp},
    {"ExceptionHandler", kOptions, kAnyInt, kAnyDword, 0, kClamp},
    {"SetWndProc", kOptions, kAnyInt, kAnyDword, 1, kClamp},
    {"CommandStatistics", kOptions, kAnyInt, kAnyDword, 0, kClamp},
    {"CheckArea", kOptions, kAnyInt, kAnyDword, 0, kClamp},
    {"DebugACD", kOptions, kAnyInt, kAnyDword, 0, kClamp},
    {"WaitFilterThread", kOptions, kAnyInt, kAnyDword, 0, kClamp},
    // ---- the blank-skip parameters file; each default is the model's value ----
    {"MaxLimitDotCount", kScanParam, 0, INT32_MAX, 1931188, kClamp},
    {"ProductMaxLimitDotCount", kScanParam, 0, INT32_MAX, 40087, kClamp},
    {"Max", kScanParam, 0, 100, 100, kClamp},  // levels
    {"Min", kScanParam, 0, 100, 0, kClamp},
    {"Default", kScanParam, 0, 100, 10, kClamp},
    {"TurningPoint", kScanParam, 0, 100, 0, kClamp},
    {"TurningPointDotCount", kScanParam, 0, INT32_MAX, 0, kClamp},
    {"BlankSkipPlusLength", kScanParam, 0, 20, 14, kClamp},  // values of the pairs below
    // A decimal: a resolution or its correction, in pairs.
    {"BlankSkipPlus_<n>", kScanParam, -1200, 1200, 0, kClamp},
    // ---- the language list: 1 a language the module has, 0 one it has not ----
    {"<language key>", kLanguageList, kAnyInt, INT32_MAX, -1, kClamp},
    // ---- the host profile (the host-application information record) ----
    {"NoDefaultPageSize", kHostProfile, kAnyInt, kAnyDword, 0, kClamp},
    {"NoAutoSize", kHostProfile, kAnyInt, kAnyDword, 0, kClamp},
    {"NoCloseItem", kHostProfile, kAnyInt, kAnyDword, 0, kClamp},
    {"ContrastManual", kHostProfile, kAnyInt, kAnyDword, 0, kClamp},
    {"PanelCloseMode", kHostProfile, kAnyInt, kAnyDword, 0, kClamp},
    {"DetectPageType", kHostProfile, kAnyInt, kAnyDword, 0, kClamp},
    {"DetectJobSep", kHostProfile, kAnyInt, kAnyDword, 0, kClamp},
    {"CompressionMode", kHostProfile, 0, 2, 0, kDefault},  // 1 no JPEG, 2 none with the virtual scanner
    {"FixedImageSize", kHostProfile, 0, 2, 0, kDefault},   // 1 fixed, 2 the margin withheld
    {"PageCheckMode", kHostProfile, kAnyInt, kAnyDword, 0, kClamp},
    {"RestoreFileMode", kHostProfile, 0, 3, 0, kDefault},  // 1 none, 2 the defaults, 3 the host's file
    {"CapabilityFlags", kHostProfile, kAnyInt, kAnyDword, 0, kClamp},
    {"NoDetectPageType", kHostProfile, kAnyInt, kAnyDword, 0, kClamp},
    {"SaveFileFlags", kHostProfile, kAnyInt, kAnyDword, 0, kClamp},
    {"PageSizeFlags", kHostProfile, kAnyInt, kAnyDword, 0, kClamp},
    {"SaveFileMode", kHostProfile, kAnyInt, kAnyDword, 0, kClamp},  // 1: no save
    // ---- the registry: the driver's General key ----
    {"SCSI Timeout", kGeneral, 0, kHour, 0, kClamp},  // ms; 0 the connection's own
    {"Shading White Max", kGeneral, 0, 255, 255, kClamp},
    {"Shading Red Max", kGeneral, 0, 255, 243, kClamp},
    {"Shading Green Max", kGeneral, 0, 255, 255, kClamp},
    {"Shading Blue Max", kGeneral, 0, 255, 255, kClamp},
    {"AE Area [%]", kGeneral, 0, 100, 60, kClamp},
    {"Shading Cancel", kGeneral, 0, kAnyDword, 0, kClamp},
    {"ShadingDebug", kGeneral, 0, kAnyDword, 0, kClamp},
    {"Gamma Cancel", kGeneral, 0, kAnyDword, 0, kClamp},
    {"Brightness always enable", kGeneral, 0, kAnyDword, 0, kClamp},
    {"GammaDebug", kGeneral, 0, kAnyDword, 0, kClamp},
    {"Edge Cancel", kGeneral, 0, kAnyDword, 0, kClamp},
    {"Median", kGeneral, 0, kAnyDword, 0, kClamp},
    {"Page Process", kGeneral, 0, kAnyDword, 0, kClamp},
    {"DebugDeskewError", kGeneral, 0, kAnyDword, 0, kClamp},
    {"DeskewFailMessage", kGeneral, 0, kAnyDword, 0, kClamp},
    // A debug dump's file number, named after the dump, counted up at each dump (0: no dump).
    {"<dump name>", kGeneral, 0, kAnyDword, 0, kClamp},
    // ---- the registry: the page sizes and the presets ----
    {"Width", kPageSizes, 0, kAnyDword, 0, kClamp},  // packed inches; 0 is no entry
    {"Length", kPageSizes, 0, kAnyDword, 0, kClamp},
    {"Units", kPageSizes, 0, kAnyDword, 0, kClamp},
    {"Custom", kPageSizes, 0, 0xFF, 0, kClamp},  // one byte each
    {"Rotation", kPageSizes, 0, 0xFF, 0, kClamp},
    {"Index", kPageSizes, 0, INT32_MAX, 0, kClamp},  // the list's order
    // The number of values a preset stores for a setting: one at least, at most a setting holds.
    {"<setting>.Length", kPresets, 1, 1 << 20, 1, kSkip},
};
static_assert(km::platform::IsBoundedTable(kTable));

}  // namespace numbers

// A row of the driver's table, found by its key when compiled.
struct NumberKey {
  consteval NumberKey(const char* pszKey) : pRow(&km::platform::RowOf(numbers::kTable, pszKey)) {}
  const km::platform::BoundedNumber& Row() const { return *pRow; }
  const char* Key() const { return pRow->pszKey; }
  const km::platform::BoundedNumber* pRow;
};

// A number read in by its row: itself when inside the range, else clamped or the default (the
// row's, or llDefault where the reader works it out), with a driver-log line. pszName names the
// key in the log for the rows of a family ("<dump name>"); null: the row's key.
int64_t TakeNumber(NumberKey key, int64_t llRead);
int64_t TakeNumber(NumberKey key, int64_t llRead, int64_t llDefault, const char* pszName = nullptr);
// A number read whole from a file by its row (read: none when the key is missing or empty, which
// takes llDefault as read): as TakeNumber, its driver-log line naming the number as the file
// writes it, or a text that holds more than its number ("0x1000" is 0, as the profile functions
// read it).
int64_t TakeFileNumber(NumberKey key, const std::optional<km::platform::ProfileNumber>& read, int64_t llDefault,
                       const char* pszName = nullptr);
// A number of a row whose entry is skipped when it lies outside (OutsideRange::Skip): the
// value, or none, with the driver-log line, when the entry is not to be read.
std::optional<int64_t> TakeEntryNumber(NumberKey key, int64_t llRead, const char* pszName = nullptr);
// A decimal read in by its row: NaN gets the default, the rest is clamped or the default.
double TakeDecimal(NumberKey key, double dRead, const char* pszName = nullptr);

// A DWORD of the driver's General key (pKey: the key open, or null) by its row: the row's
// default when the key or the value is missing. pszName names the value for the rows of a family.
DWORD GeneralNumber(CRegistryKey* pKey, NumberKey key, const char* pszName = nullptr);

}  // namespace km::driver
