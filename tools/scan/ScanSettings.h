// The scan settings of the command line applied to an open driver through ZonMain: resolution,
// image mode, the sides, the scan area and any tag by its name. A value is read whole: a number of
// the tag's kind, or one of its choices by its text (the choice's number), or a text for a text
// tag. A number goes to the driver as a number (ZON_TAG_SET_LONG, ZON_TAG_SET_RATIONAL) in the
// tag's own unit, the one its choices are given in: the inch settings take inches whatever Units
// selects for the driver's texts. A value outside the tag's choices, one the driver refuses and
// one it leaves unused are bad values, named with the choices or with the setting that makes the
// tag unavailable. A mode or a side the scanner does not have is a bad value too, blank skip on
// both sides takes the feeder's scan type, the one that skips blank sides on both, and blank skip
// with the fronts alone is refused: no scan type skips blank fronts alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "scan/ScanOptions.h"

namespace km::tools {

class DriverHost;

// The image mode as samples per pixel and bits per sample.
struct ModeFormat {
  uint16_t samples = 1;
  uint16_t bits = 1;
};

// lineart, gray and color (and their usual spellings) or the driver's mode texts ("Black and
// White", "16-level Gray", "256-level Gray", "24-bit Color"); nothing for another text.
std::optional<ModeFormat> ParseMode(const std::string& text);

// A setting that could not be made: what, and whether the value was at fault (a usage error) or
// the driver failed.
struct SettingFailure {
  std::string message;
  bool badValue = true;
};

// Applies the settings of `options` in the order resolution, mode, source, --set, the scan type
// that blank skip on both sides needs, area. False with the failure when one cannot be made.
bool ApplySettings(const DriverHost& host, const ScanOptions& options, SettingFailure& failure);

// The resolution the driver scans at across the page (XResolution), in dots per inch; nothing
// when it does not say.
std::optional<double> ScanResolution(const DriverHost& host);

}  // namespace km::tools
