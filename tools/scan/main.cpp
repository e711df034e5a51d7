// km310-scan: the command-line scanning host. It loads the KM-310 driver library, opens and starts
// a driver instance through ZonMain as an image-capture application does, sets the settings of
// its command line, scans a batch from the simulated scanner, takes every page block by block and
// writes the pages (TIFF, PNG, JPEG or PNM). -A lists the driver's settings instead, -L the
// scanners it finds.
//
// Exit codes: 0 done; 1 the driver refused a request or the scan failed; 2 a bad command line or
// setting; 3 the root or the driver library could not be set up; 4 a file could not be written.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kit/base/ZonCodes.h"
#include "scan/DriverHost.h"
#include "scan/DriverRoot.h"
#include "scan/PageFile.h"
#include "scan/ScanOptions.h"
#include "scan/ScanSession.h"
#include "scan/ScanSettings.h"
#include "scan/SimulatedScanner.h"
#include "scan/TagReport.h"
#include "tools/HostRoot.h"

namespace {

using namespace km::tools;

constexpr int kExitDriver = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSetup = 3;
constexpr int kExitWrite = 4;

constexpr const char kProgram[] = "km310-scan";
constexpr uint16_t kProductInfoTag = 0x719;
constexpr size_t kTableListLimit = 8;
// The trace switch of the kit's settings: -2 traces every category and flushes each line.
constexpr const char kTraceSection[] = "Scanner";
constexpr const char kTraceKey[] = "SDKDebug";
constexpr const char kTraceEverything[] = "-2";

// The image tags of a page that the report does not repeat among "what the driver did".
constexpr uint16_t kFormatTags[] = {0x100, 0x101, 0x102, 0x103, 0x106, 0x10A, 0x115, 0x11A, 0x11B, 0x11C, 0x128};

void Say(const std::string& line) { std::cerr << kProgram << ": " << line << "\n"; }

// Switches the driver's trace on for this run and back to the root's own setting afterwards.
class TraceSwitch {
 public:
  TraceSwitch(const HostRoot& root, bool on) : m_root(root), m_on(on) {
    if (!m_on) return;
    m_saved = m_root.Setting(kTraceSection, kTraceKey);
    m_root.SetSetting(kTraceSection, kTraceKey, std::string(kTraceEverything));
  }
  ~TraceSwitch() {
    if (m_on) m_root.SetSetting(kTraceSection, kTraceKey, m_saved);
  }
  TraceSwitch(const TraceSwitch&) = delete;
  TraceSwitch& operator=(const TraceSwitch&) = delete;

 private:
  const HostRoot& m_root;
  bool m_on;
  std::optional<std::string> m_saved;
};

void Report(const DriverHost& host, const std::string& what, int32_t answer) {
  Say(what + " failed: " + host.Describe(answer));
}

void PrintIdentity(const DriverHost& host) {
  std::cout << "Scanner\n";
  for (const auto& [label, id] : {std::pair{"model", TAG_SCANNERID}, std::pair{"product", kProductInfoTag}}) {
    const TagReport tag = ReadTag(host, id, 0);
    std::string value = tag.error.empty() ? tag.value : "(" + tag.error + ")";
    if (value == "\"\"") value = "(none)";
    std::cout << "  " << label << std::string(9 - std::string(label).size(), ' ') << value << "\n";
  }
  std::cout << "\n";
}

// -A and --tag: the settings with their values and choices.
int ListSettings(const DriverHost& host, const ScanOptions& options) {
  if (options.tag) {
    const TagReport tag = ReadTag(host, *options.tag, 0);
    PrintTag(std::cout, tag);
    return tag.error.empty() ? 0 : kExitDriver;
  }
  PrintIdentity(host);
  int32_t answer = 0;
  const std::vector<uint16_t> ids = ListTags(host, answer);
  std::vector<TagReport> tags;
  for (uint16_t id : ids) tags.push_back(ReadTag(host, id, kTableListLimit));
  std::cout << "Tags (" << tags.size() << ")\n";
  PrintTagTable(std::cout, tags);
  if (answer < 0) {
    Report(host, "listing the tags", answer);
    return kExitDriver;
  }
  return 0;
}

std::string Unquoted(const std::string& text) {
  return text.size() >= 2 && text.front() == '"' && text.back() == '"' ? text.substr(1, text.size() - 2) : text;
}

// -L: every scanner the driver finds (its connection setting's choices, "<model> on <connection>"),
// the one in use marked; with none found, the driver's text for that.
int ListDevices(const DriverHost& host) {
  const TagReport connection = ReadTag(host, TAG_CONFIG_1, 0);
  std::vector<std::string> devices;
  const std::string listPrefix = "list ";
  if (connection.error.empty() && connection.choices.rfind(listPrefix, 0) == 0) {
    std::istringstream items(connection.choices.substr(listPrefix.size()));
    for (std::string item; std::getline(items, item, ',');) {
      while (!item.empty() && item.front() == ' ') item.erase(0, 1);
      if (!item.empty()) devices.push_back(Unquoted(item));
    }
  }
  const std::string current = connection.error.empty() ? Unquoted(connection.value) : "";
  const std::string separator = " on ";
  size_t listed = 0;
  for (const auto& device : devices) {
    const size_t on = device.rfind(separator);
    if (on == std::string::npos) continue;  // "No Devices Found"
    std::cout << "device `" << device.substr(on + separator.size()) << "' is a " << device.substr(0, on)
              << (device == current ? " (in use)" : "") << "\n";
    ++listed;
  }
  if (listed == 0) std::cout << (devices.empty() ? std::string("No Devices Found") : devices.front()) << "\n";
  return 0;
}

std::string SideName(const ScannedPage& page) { return page.back ? "back" : "front"; }

std::string DriverDid(const ScannedPage& page) {
  std::string out;
  for (const auto& [id, value] : page.tags) {
    bool format = false;
    for (uint16_t f : kFormatTags) format = format || f == id;
    if (format) continue;
    const std::string name = TagName(id);
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(id));
    out += (out.empty() ? "" : " ") + (name == "?" ? std::string(hex) : name) + "=" + value;
  }
  return out.empty() ? "-" : out;
}

// Where the pages go: one file per page in a batch, every page in one TIFF file, or one page.
class PageOutput {
 public:
  explicit PageOutput(const ScanOptions& options) : m_options(options) {}

  // Writes the page; false with the reason.
  bool Write(const ScannedPage& page, std::string& file, std::string& error) {
    try {
      if (m_options.batch) {
        file = BatchFileName(m_options.batchPattern, m_options.batchStart + page.index - 1);
        PageFile one(file, m_options.write);
        one.Add(page.image);
        one.Commit();
        ++m_written;
        return true;
      }
      file = m_options.output.empty() ? "-" : m_options.output;
      if (!m_file) m_file = std::make_unique<PageFile>(file, m_options.write);
      m_file->Add(page.image);
      if (!HoldsManyPages(m_options.write.format)) Finish();
      return true;
    } catch (const std::exception& e) {
      m_file.reset();
      error = e.what();
      return false;
    }
  }

  // Completes the file that holds several pages; false with the reason.
  bool Finish(std::string* error = nullptr) {
    if (!m_file) return true;
    try {
      const int pages = m_file->PageCount();
      m_file->Commit();
      m_written += pages;
      m_file.reset();
      return true;
    } catch (const std::exception& e) {
      m_file.reset();
      if (error) *error = e.what();
      return false;
    }
  }

  int Written() const { return m_written; }

 private:
  const ScanOptions& m_options;
  std::unique_ptr<PageFile> m_file;
  int m_written = 0;
};

int Scan(const DriverHost& host, const ScanOptions& options) {
  SettingFailure failure;
  if (!ApplySettings(host, options, failure)) {
    Say(failure.message);
    return failure.badValue ? kExitUsage : kExitDriver;
  }
  // A format that holds one page scans one page unless a batch names a file per page.
  int32_t maxPages = options.batchCount.value_or(0);
  if (!options.batch && !HoldsManyPages(options.write.format)) maxPages = 1;

  PageOutput output(options);
  std::string writeError;
  const auto started = std::chrono::steady_clock::now();
  ScanSession session(host);
  const BatchOutcome outcome = session.Run(
      [&](ScannedPage& page) {
        std::string file;
        if (!output.Write(page, file, writeError)) return false;
        if (options.progress) {
          const double minutes =
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / 60.0;
          char rate[32];
          std::snprintf(rate, sizeof rate, "%.1f", minutes > 0 ? page.index / minutes : 0.0);
          Say("page " + std::to_string(page.index) + " (" + SideName(page) + "): " + std::to_string(page.image.width) +
              "x" + std::to_string(page.image.height) + " " + ModeName(page.image) + ", " +
              std::to_string(page.bytes) + " bytes, " + rate + " pages/min");
        }
        if (options.report) {
          char dpi[32];
          std::snprintf(dpi, sizeof dpi, "%.0f", page.image.xDpi);
          std::cout << file << " " << page.image.width << "x" << page.image.height << " " << ModeName(page.image)
                    << " " << dpi << "dpi " << SideName(page) << " " << DriverDid(page) << "\n"
                    << std::flush;
        }
        return true;
      },
      maxPages);

  // Pages finished before a failure are kept.
  std::string finishError;
  const bool finished = output.Finish(&finishError);
  if (!writeError.empty() || !finished) {
    Say(writeError.empty() ? finishError : writeError);
    return kExitWrite;
  }
  if (outcome.failure < 0) {
    const std::string kept = std::to_string(output.Written()) + (output.Written() == 1 ? " page" : " pages");
    if (!outcome.problem.empty()) {
      Say("page " + std::to_string(outcome.pages + 1) + ": " + outcome.problem + "; " + kept + " written");
    } else {
      Say(outcome.failedStep + " failed: " + host.Describe(outcome.failure) + "; " + kept + " written");
    }
    return kExitDriver;
  }
  if (options.progress) Say(std::to_string(output.Written()) + (output.Written() == 1 ? " page" : " pages") + " written");
  return 0;
}

int Run(const ScanOptions& options) {
  DriverHost host;
  std::string error;
  if (!host.Load(std::string(kDriverModuleName) + ".DLL", error)) {
    Say(error);
    return kExitSetup;
  }
  if (const int32_t answer = host.Open(); answer < 0) {
    Report(host, "opening the driver", answer);
    return kExitDriver;
  }
  int exitCode = 0;
  const int32_t startAnswer = host.Start();
  if (startAnswer < 0) {
    Report(host, "starting the driver", startAnswer);
    exitCode = kExitDriver;
  }
  if (options.listSettings || options.tag) {
    // A driver that opens but does not start still answers for its tags.
    if (startAnswer < 0) Say("the values below are those of the opened driver");
    const int listed = ListSettings(host, options);
    if (exitCode == 0) exitCode = listed;
  } else if (options.listDevices) {
    if (startAnswer >= 0) exitCode = ListDevices(host);
  } else if (startAnswer >= 0) {
    exitCode = Scan(host, options);
  }
  if (const int32_t answer = host.Close(); answer < 0) {
    Report(host, "closing the driver", answer);
    if (exitCode == 0) exitCode = kExitDriver;
  }
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  ScanOptions options;
  std::string error;
  if (!ParseScanOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::cerr << kProgram << ": " << error << "\n\n" << ScanUsage();
    return kExitUsage;
  }
  if (options.help) {
    std::cout << ScanUsage();
    return 0;
  }
  SimulatedScannerRequest scanner{options.device, options.pagesFolder, options.generate,
                                  options.source == ScanSource::Duplex, options.moreDevices};
  if (!CheckSimulatedScanner(scanner, error)) {
    std::cerr << kProgram << ": " << error << "\n\n" << ScanUsage();
    return kExitUsage;
  }
  if (options.root.empty()) {
    if (const char* env = std::getenv("KM310_ROOT")) options.root = env;
  }
  if (options.library.empty()) options.library = KM_DRIVER_LIBRARY;

  try {
    HostRoot root(options.root, options.keepRoot);
    if (root.IsTemporary() && root.IsKept()) Say("root kept at " + root.Path());
    PrepareDriverRoot(root, options.library, KM_SERVICE_MODULE_DIR, KM_MAKER_MODULE_DIR);
    if (!AttachSimulatedScanner(scanner, error)) {
      Say(error);
      return kExitSetup;
    }
    TraceSwitch trace(root, options.verbose);
    return Run(options);
  } catch (const std::exception& e) {
    Say(e.what());
    return kExitSetup;
  }
}
