// A device's options as SANE frontends see them: option 0 the count; the well-known options every
// frontend sets (mode, resolution, source, the scan area and the page size in millimetres); then
// every setting the driver offers, named in SANE's way (TagBlankSkip is tag-blank-skip).
//
// The options a frontend has set are kept as km310-scan's command line keeps its settings, and
// each new value makes them all again on the driver's settings as the driver started, in
// km310-scan's order (resolution, mode, source, the settings by name in the order first given,
// then the scan area): the order a frontend sets them in matters no more than it does for
// km310-scan. A value the driver refuses or leaves unused is refused, and the settings stay as
// they were.
#pragma once

#include <sane/sane.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scan/ScanOptions.h"
#include "scan/ScanSession.h"

namespace km::tools {
class DriverHost;
}

namespace km::sane {

// A setting's name in SANE's form: lower-case letters, digits and dashes, a dash before each
// word ("TagBlankSkip" is "tag-blank-skip", "XPositionInch" "x-position-inch").
std::string SaneName(const std::string& name);

class DeviceOptions {
 public:
  // Reads the driver's settings as they stand now (the driver just started), which the options
  // make again from.
  explicit DeviceOptions(const km::tools::DriverHost& host);
  ~DeviceOptions();
  DeviceOptions(const DeviceOptions&) = delete;
  DeviceOptions& operator=(const DeviceOptions&) = delete;

  SANE_Int Count() const { return static_cast<SANE_Int>(m_options.size()); }
  const SANE_Option_Descriptor* Descriptor(SANE_Int option) const;
  SANE_Status Control(SANE_Int option, SANE_Action action, void* value, SANE_Int* info);

  // The driver sends the pages uncompressed, whatever the settings say: SANE's frames carry
  // samples.
  void KeepUncompressed() const;
  // The page the settings make, before the scanner measures it (the width, rows, samples and bits
  // of the scan area and mode; the scanner's whole area where it measures each sheet).
  km::tools::PageLayout PageEstimate() const;

 private:
  enum class Kind { Count, Group, Mode, Resolution, Source, TlX, TlY, BrX, BrY, PageWidth, PageHeight, Tag };
  struct Option {
    Kind kind = Kind::Tag;
    uint16_t tag = 0;
    uint16_t tagType = 0;
    std::string driverName;  // the driver's name of the setting (Tag)
    std::string name, title, description;
    std::string about;  // the description but for the driver's choices (Tag)
    SANE_Option_Descriptor d{};
    std::vector<SANE_Word> words;  // a word list: its count first
    std::vector<std::string> strings;
    std::vector<SANE_String_Const> stringList;  // ends with null
    SANE_Range range{};
  };

  void Build();
  void Refresh();  // constraints and activity as the driver now has them
  void Fixes(Option& option, uint16_t id) const;
  SANE_Status Get(const Option& option, void* value) const;
  std::string ValueText(const Option& option) const;
  std::vector<std::string> Snapshot() const;
  // Makes every setting of `wanted` again on the driver's starting settings: false with the
  // driver's reason when one cannot be made.
  bool Make(const km::tools::ScanOptions& wanted, std::string& failure) const;

  const km::tools::DriverHost& m_host;
  std::vector<Option> m_options;
  km::tools::ScanOptions m_wanted;  // what the frontend has set, as km310-scan's settings
};

}  // namespace km::sane
