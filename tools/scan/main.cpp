// km310-scan: the command-line scanning host. It loads the KM-310 driver library, opens and starts
// a driver instance through ZonMain as an image-capture application does, sets the settings of
// its command line, scans a batch from the simulated scanner, takes every page block by block and
// writes the pages (TIFF, PNG, JPEG or PNM). -A lists the driver's settings instead, -L the
// scanners it finds.
//
// Exit codes: 0 done; 1 the driver refused a request or the scan failed; 2 a bad command line,
// setting or page file; 3 the root or the driver library could not be set up, or the driver could
// not write its settings; 4 a file could not be written; 128 + the signal when SIGINT, SIGTERM or
// SIGHUP stopped the batch, 141 when the reader of the standard output went away.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devsim/Config.h"
#include "devsim/PageGenerator.h"
#include "devsim/Target.h"
#include "kit/base/ZonCodes.h"
#include "scan/BatchWatch.h"
#include "scan/BlankSides.h"
#include "scan/DriverHost.h"
#include "scan/DriverRoot.h"
#include "scan/HostSetup.h"
#include "scan/PageFile.h"
#include "scan/PageOutput.h"
#include "scan/ScanListing.h"
#include "scan/ScanOptions.h"
#include "scan/ScanSession.h"
#include "scan/ScanSettings.h"
#include "scan/ScanSignals.h"
#include "scan/SettingsFiles.h"
#include "scan/SimulatedScanner.h"
#include "scan/TagReport.h"
#include "scan/TraceSwitch.h"
#include "tools/HostRoot.h"

namespace {

using namespace km::tools;

constexpr int kExitDriver = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSetup = 3;
constexpr int kExitWrite = 4;
constexpr int kExitBrokenPipe = 128 + SIGPIPE;

constexpr const char kProgram[] = "km310-scan";

// The image tags of a page that the report does not repeat among "what the driver did".
constexpr uint16_t kFormatTags[] = {0x100, 0x101, 0x102, 0x103, 0x106, 0x10A, 0x115, 0x11A, 0x11B, 0x11C, 0x128};

// Nothing once a signal is ending the program at once: what it removes meanwhile (the root) is
// no failure of the run's to report.
void Say(const std::string& line) {
  if (!EndingAtOnce()) std::cerr << kProgram << ": " << line << "\n";
}

// A usage error: one line, then where the options are explained.
int Usage(const std::string& line) {
  Say(line + "; see --help");
  return kExitUsage;
}

std::string Pages(int n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

std::string SignalName(int signal) {
  return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : std::to_string(signal);
}

void Report(const DriverHost& host, const std::string& what, int32_t answer) {
  Say(what + " failed: " + host.Describe(answer));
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

// Whether the command line makes any setting (which -A lists after making them).
bool MakesSettings(const ScanOptions& options) {
  return options.resolution || options.mode || options.source || options.left || options.top || options.width ||
         options.height || !options.settings.empty();
}

// The page files of the scanner that scans first, as the check before the scan found them.
struct PageFiles {
  bool fromPagesOption = false;  // --pages DIR, not a set-up file's folder
  int32_t setupDpi = 0;          // the resolution a set-up file gives files that record none
  CheckedPageFiles checked;
};

// The paper of the scanner that scans first and the connection the driver opens.
struct Paper {
  bool scansFirst = true;  // the first simulated scanner scans (-d names no other)
  PageFiles files;
  std::vector<km::devsim::PageRecipe> generated;  // the generated pages, once through
  // The connection None: the driver's own simulated scanner, whose pages are no paper of ours;
  // the file of the settings that says so.
  std::optional<std::string> simulatedIn;
};

// "a.png, b.png and 3 more"
std::string SomeFiles(const std::vector<std::string>& files) {
  constexpr size_t kNamed = 3;
  std::string out;
  for (size_t i = 0; i < files.size() && i < kNamed; ++i) out += (i ? ", " : "") + files[i];
  if (files.size() > kNamed) out += " and " + std::to_string(files.size() - kNamed) + " more";
  return out;
}

// Page files that record no resolution: those of --pages are taken at the scan's resolution, a
// pixel of the file a pixel of the page; a set-up file's at its own dpi. Either way the user is told.
void ResolvePageFiles(const DriverHost& host, const PageFiles& files) {
  if (files.checked.withoutResolution.empty()) return;
  const auto scan = files.fromPagesOption ? ScanResolution(host) : std::nullopt;
  const int32_t dpi = scan ? static_cast<int32_t>(std::lround(*scan)) : files.setupDpi;
  if (scan) SetPageFileResolution(0, dpi);
  const size_t count = files.checked.withoutResolution.size();
  Say((count == 1 ? "a page file records" : std::to_string(count) + " page files record") +
      " no resolution: taken at " + std::to_string(dpi) + " dpi, " +
      (scan ? "the scan's" : "the set-up file's") + " (" + SomeFiles(files.checked.withoutResolution) + ")");
}

// The resolution a page of a page file is fed at: its file's, else the scan's for --pages, else
// the set-up file's; 0 when none is known.
double FedDpi(const PageFiles& files, const CheckedPage& page, const std::optional<double>& scanDpi) {
  if (page.dpi > 0) return page.dpi;
  if (files.fromPagesOption) return scanDpi.value_or(0);
  return files.setupDpi;
}

// A page file wider than the feeder at the resolution it is fed at would stop in the feeder's
// guides as a paper jam: named before the scan, or an empty text.
std::string PageTooWideForTheFeeder(const DriverHost& host, const PageFiles& files) {
  const auto scanDpi = ScanResolution(host);
  for (const CheckedPage& page : files.checked.pageWidths) {
    const double dpi = FedDpi(files, page, scanDpi);
    if (dpi <= 0 || !km::devsim::WiderThanPaperPath(page.width * 1200.0 / dpi)) continue;
    constexpr double kFeederInches = km::devsim::kPaperPathUnits / 1200.0;
    char text[200];
    std::snprintf(text, sizeof text,
                  " is wider than the feeder: %d pixels at %.0f dpi are %.1f mm, the feeder takes %.0f mm (%.1f in)",
                  page.width, dpi, 25.4 * page.width / dpi, 25.4 * kFeederInches, kFeederInches);
    const std::string which = page.page > 0 ? " (page " + std::to_string(page.page + 1) + ")" : std::string();
    return "the page file " + page.file + which + text;
  }
  return {};
}

// A long value of the driver's, or nothing.
std::optional<int32_t> DriverLong(const DriverHost& host, const char* name) {
  const auto id = TagIdByName(name);
  int32_t value = 0;
  if (!id || host.Send(ZON_TAG_GET_LONG, *id, reinterpret_cast<uintptr_t>(&value)) < 0) return std::nullopt;
  return value;
}

// The hole finder looks for punch holes within 25 mm of the page's edges; holes lie about 12 mm
// in from a sheet's edge (9 to 15 mm). A punched sheet centred in a scan area more than 20 mm
// wider than it keeps holes at its left or right edge, and one more than 13 mm shorter than the
// area keeps holes at its foot (a sheet fed turned has them there): the user is told, once,
// before the scan. Automatic size cuts each page to its sheet.
void SayWhereHolesStay(const DriverHost& host, const Paper& paper) {
  if (DriverLong(host, "TagDeleteHole").value_or(0) == 0 || DriverLong(host, "TagAutoSize").value_or(0) != 0) return;
  int32_t width[2] = {0, 1}, length[2] = {0, 1};
  if (host.Send(ZON_TAG_GET_RATIONAL, 0x13, reinterpret_cast<uintptr_t>(width)) < 0 || width[1] <= 0 ||
      host.Send(ZON_TAG_GET_RATIONAL, 0x14, reinterpret_cast<uintptr_t>(length)) < 0 || length[1] <= 0)
    return;
  const double areaWidthMm = 25.4 * width[0] / width[1], areaLengthMm = 25.4 * length[0] / length[1];
  constexpr double kReachMm = 25, kHoleInMm = 12;
  size_t missed = 0;
  std::string first;
  for (const auto& page : paper.generated) {
    if (page.kind != km::devsim::PageKind::Holes) continue;
    const int32_t quarters = km::devsim::QuarterTurns(page);
    const bool turned = quarters % 2 != 0;
    const double sheetWidthMm = 25.4 * (turned ? page.lengthUnits : page.widthUnits) / 1200.0;
    const double sheetLengthMm = 25.4 * (turned ? page.widthUnits : page.lengthUnits) / 1200.0;
    // Where the holes lie on the page: at a side edge, centred; at the top, where the sheet starts;
    // at its foot, the sheet's length down.
    const bool atFoot = quarters == 3, atTop = quarters == 1;
    const double fromEdgeMm = atTop    ? kHoleInMm
                              : atFoot ? areaLengthMm - sheetLengthMm + kHoleInMm
                                       : (areaWidthMm - sheetWidthMm) / 2 + kHoleInMm;
    if (fromEdgeMm <= kReachMm) continue;
    if (missed++ > 0) continue;
    char text[160];
    std::snprintf(text, sizeof text, "%.0f x %.0f mm, its holes %.0f mm from the page's %s edge", sheetWidthMm,
                  sheetLengthMm, fromEdgeMm, atFoot ? "foot" : quarters == 2 ? "right" : "left");
    first = text;
  }
  if (missed == 0) return;
  char text[600];
  std::snprintf(text, sizeof text,
                "hole removal looks for punch holes within 25 mm of the page's edges: %s in the scan area (%.1f x "
                "%.1f mm) keeps them farther in, so they stay on %s page (%s%s); automatic size (--set "
                "TagAutoSize=1) makes each page its sheet's size",
                missed == 1 ? "a punched sheet" : (std::to_string(missed) + " punched sheets").c_str(), areaWidthMm,
                areaLengthMm, missed == 1 ? "its" : "their", missed == 1 ? "" : "the first: ", first.c_str());
  Say(text);
}

// `session` is made here and ended by the caller after the instance: an instance ended with the
// host still in its chain has no chain to leave.
int Scan(const DriverHost& host, const ScanOptions& options, const Paper& paper, std::optional<ScanSession>& session) {
  const PageFiles& files = paper.files;
  SettingFailure failure;
  if (!ApplySettings(host, options, failure)) {
    if (failure.badValue) return Usage(failure.message);
    Say(failure.message);
    return kExitDriver;
  }
  ResolvePageFiles(host, files);
  if (const std::string wide = PageTooWideForTheFeeder(host, files); !wide.empty()) {
    Say(wide);
    return kExitUsage;
  }
  SayWhereHolesStay(host, paper);
  // A format that holds one page scans one page unless a batch names a file per page.
  int32_t maxPages = options.batchCount.value_or(0);
  if (!options.batch && !HoldsManyPages(options.write.format)) maxPages = 1;
  // The driver's own simulated scanner never runs out of paper: its batch is one page, as a
  // flatbed's, unless --batch-count asks for more.
  if (paper.simulatedIn) {
    if (maxPages == 0) maxPages = 1;
    Say("scanning with the driver's own simulated scanner (Connection=None in " + *paper.simulatedIn +
        "): its pages are mid-grey, no paper is fed; " + Pages(maxPages) + " at most");
  }

  PageOutput output(options);
  bool brokenPipe = false;
  std::string reportError;
  // A page file whose pixels the scanner could not decode as it fed the sheet (it feeds a blank
  // side in its place) ends the batch as soon as it shows, before another page is written.
  const size_t warningsBefore = PageFileWarnings().size();
  std::string unreadable;
  const auto started = std::chrono::steady_clock::now();
  // Blank skip reads both sides of every sheet: the sides fed that come as no page were dropped.
  const bool blankSkip = DriverLong(host, "TagBlankSkip").value_or(0) != 0 && paper.scansFirst && !paper.simulatedIn;
  const uint32_t sheetsBefore = blankSkip ? SheetsFed(0) : 0;
  std::vector<bool> pagesBack;
  // Said of each page once it is in its file; false ends the batch.
  const auto written = [&](const ScannedPage& page, const std::string& file) {
    if (options.progress) {
      const double minutes = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / 60.0;
      char rate[32];
      std::snprintf(rate, sizeof rate, "%.1f", minutes > 0 ? page.index / minutes : 0.0);
      Say("page " + std::to_string(page.index) + " (" + SideName(page) + "): " + std::to_string(page.image.width) + "x" +
          std::to_string(page.image.height) + " " + ModeName(page.image) + ", " + std::to_string(page.bytes) +
          " bytes, " + rate + " pages/min");
    }
    if (options.report) {
      char dpi[32];
      std::snprintf(dpi, sizeof dpi, "%.0f", page.image.xDpi);
      const std::string line = file + " " + std::to_string(page.image.width) + "x" + std::to_string(page.image.height) +
                               " " + ModeName(page.image) + " " + dpi + "dpi " + SideName(page) + " " +
                               DriverDid(page) + "\n";
      if (const int code = WriteOutputLine(line); code != 0) {
        brokenPipe = code == EPIPE;
        if (!brokenPipe && StopSignal() == 0)
          reportError = std::string("cannot write the standard output: ") + std::strerror(code);
        return false;
      }
    }
    return true;
  };
  // A page the scanner could not decode shows before the page is in its file.
  const auto decodable = [&] {
    if (const auto warnings = PageFileWarnings(); warnings.size() > warningsBefore) {
      unreadable = warnings[warningsBefore];
      return false;
    }
    return true;
  };
  const auto failedWrite = [&] { brokenPipe = output.Failure() && output.Failure()->Code() == EPIPE; };
  const ScanSession::StopCheck stopping = [&brokenPipe] { return StopSignal() != 0 || brokenPipe; };

  // Each page goes to its file as its blocks arrive; a page whose data the host must decode
  // first (JPEG from the driver) or cannot take is taken whole.
  session.emplace(host);
  // A stop signal cancels the batch wherever the driver waits, for a sheet under manual feed too.
  BatchWatch watch(
      host, stopping,
      [&paper] { return paper.scansFirst && !paper.simulatedIn && SheetsInFeeder(0) == 0; }, Say);
  BatchOutcome outcome;
  std::string step;
  auto fail = [&](int32_t answer, const std::string& what) {
    outcome.failure = answer;
    outcome.failedStep = what;
  };
  const int32_t begun = session->BeginBatch(step);
  if (begun < 0) fail(begun, step);
  while (begun >= 0 && (maxPages == 0 || outcome.pages < maxPages)) {
    if (stopping()) {
      outcome.cancelled = true;
      break;
    }
    ScannedPage page;
    if (const int32_t answer = session->StartPage(page, step); answer < 0) {
      // An empty feeder ends the batch; before the first page it is the failure.
      if (ErrorCode(answer) != ZON_ERR_NOPAGE || step != ScanSession::kStartingPage || outcome.pages == 0)
        fail(answer, step);
      break;
    }
    PageLayout layout;
    if (!PageLayoutFromTags(page.tags, layout).empty() || layout.IsJpeg()) {
      if (const int32_t answer = session->TakePage(page, step, outcome.problem, stopping, outcome.cancelled); answer < 0) {
        fail(answer, step);
        break;
      }
      if (outcome.cancelled) break;
      session->EndPage(page);
      ++outcome.pages;
      watch.PageTaken();
      pagesBack.push_back(page.back);
      std::string file;
      const bool kept = decodable() && output.Write(page, file);
      if (!kept) failedWrite();
      if (!kept || !written(page, file)) {
        outcome.stopped = true;
        break;
      }
      continue;
    }
    if (!output.BeginPage(page, layout)) {
      outcome.stopped = true;
      break;
    }
    step = "reading the page";
    int32_t got = 0;
    for (;;) {
      if (stopping()) {
        outcome.cancelled = true;
        break;
      }
      if (output.Failed()) break;
      size_t room = 0;
      uint8_t* into = output.Block(room);
      if ((got = session->ReadBlock(into, room)) <= 0) break;
      output.Filled(static_cast<size_t>(got));
    }
    if (outcome.cancelled || got < 0 || output.Failed()) {
      output.DropPage();
      if (outcome.cancelled) break;
      if (got < 0) {
        fail(got, step);
      } else {
        failedWrite();
        outcome.stopped = true;
      }
      break;
    }
    session->EndPage(page);
    ++outcome.pages;
    watch.PageTaken();
    pagesBack.push_back(page.back);
    if (!decodable()) {
      output.DropPage();
      outcome.stopped = true;
      break;
    }
    std::string file;
    const bool kept = output.EndPage(page, file);
    if (!kept) failedWrite();
    if (!kept || !written(page, file)) {
      outcome.stopped = true;
      break;
    }
  }
  if (begun >= 0) {
    // Pages the driver scanned ahead of a stop are not wanted; a cancel ends the page begun too.
    const bool clearAhead = outcome.stopped || outcome.cancelled || (maxPages != 0 && outcome.pages >= maxPages);
    if (const int32_t ended = session->EndBatch(clearAhead); ended < 0 && outcome.failure == 0)
      fail(ended, "ending the batch");
  }

  // It also fails a batch that ran to the end of the paper with the blank side skipped (not one
  // that had its pages when the scanner fed the sheet ahead).
  if (const auto warnings = PageFileWarnings();
      unreadable.empty() && warnings.size() > warningsBefore && (maxPages == 0 || outcome.pages < maxPages)) {
    unreadable = warnings[warningsBefore];
  }
  // The sides dropped as blank, each named, once the batch has ended; up to the last page taken
  // when it did not end with the paper.
  const bool ranOut = !outcome.stopped && !outcome.cancelled && (maxPages == 0 || outcome.pages < maxPages) &&
                      (outcome.failure == 0 || ErrorCode(outcome.failure) == ZON_ERR_NOPAGE);
  const std::vector<SideRead> dropped =
      blankSkip ? DroppedSides(SidesFed(0, sheetsBefore), pagesBack, ranOut) : std::vector<SideRead>{};
  // A batch whose every side was blank ended with the paper, not with an empty feeder.
  if (outcome.pages == 0 && ErrorCode(outcome.failure) == ZON_ERR_NOPAGE && !dropped.empty()) outcome.failure = 0;
  for (const SideRead& side : dropped) {
    if (options.progress) Say("dropped as blank: " + DescribeDroppedSide(side));
    if (options.report && !brokenPipe && reportError.empty() && StopSignal() == 0) {
      if (const int code = WriteOutputLine("dropped as blank: " + DescribeDroppedSide(side) + "\n"); code != 0) {
        brokenPipe = code == EPIPE;
        if (!brokenPipe) reportError = std::string("cannot write the standard output: ") + std::strerror(code);
      }
    }
  }
  // Pages finished before a failure, a stop or a closed pipe are kept.
  output.Finish();
  brokenPipe = brokenPipe || (output.Failure() && output.Failure()->Code() == EPIPE);
  const std::string kept = Pages(output.Written()) + " written";
  if (const int signal = StopSignal(); signal != 0) {
    Say("stopped by " + SignalName(signal) + ": the batch is cancelled; " + kept);
    return 128 + signal;
  }
  if (brokenPipe) return kExitBrokenPipe;  // the reader has gone: nothing to say, and no one to say it to
  if (!unreadable.empty()) {
    Say("cannot read the page file " + unreadable + "; " + kept);
    return kExitUsage;
  }
  if (output.Failure() || !reportError.empty()) {
    Say((output.Failure() ? std::string(output.Failure()->what()) : reportError) + "; " + kept);
    return kExitWrite;
  }
  if (outcome.failure < 0) {
    if (!outcome.problem.empty()) {
      Say("page " + std::to_string(outcome.pages + 1) + ": " + outcome.problem + "; " + kept);
    } else {
      Say(outcome.failedStep + " failed: " + host.Describe(outcome.failure) + "; " + kept);
    }
    return kExitDriver;
  }
  if (options.progress || !dropped.empty()) Say(PagesWritten(output.Written(), dropped.size()));
  return 0;
}

int Run(const ScanOptions& options, const std::string& scannerName, const Paper& paper) {
  DriverHost host;
  std::optional<ScanSession> session;  // ends after the instance
  std::string error;
  if (!host.Load(std::string(kDriverModuleName) + ".DLL", error, options.library)) {
    Say(error);
    return kExitSetup;
  }
  if (const int32_t answer = host.Open(); answer < 0) {
    Report(host, "opening the driver", answer);
    return kExitDriver;
  }
  int exitCode = 0;
  if (!scannerName.empty() && !SelectScanner(host, scannerName, error)) {
    host.Close();
    return Usage(error);
  }
  const int32_t startAnswer = host.Start();
  if (startAnswer < 0) {
    Report(host, "starting the driver", startAnswer);
    exitCode = kExitDriver;
  }
  if (const int signal = StopSignal(); signal != 0) {
    Say("stopped by " + SignalName(signal) + " before the scan; 0 pages written");
    exitCode = 128 + signal;
  } else if (options.listSettings || options.tag) {
    // A driver that opens but does not start still answers for its tags.
    if (startAnswer < 0) Say("the values below are those of the opened driver");
    // What the program asks to make and list the settings leaves LastError as the driver had it.
    const DriverHost::LastErrorKept lastError(host);
    SettingFailure failure;
    if (MakesSettings(options) && !ApplySettings(host, options, failure)) {
      exitCode = failure.badValue ? Usage(failure.message) : (Say(failure.message), kExitDriver);
    } else {
      const uint16_t tag = options.tag.value_or(0);
      const int listed = ListSettings(host, options.tag ? &tag : nullptr, std::cout, std::cerr);
      if (exitCode == 0) exitCode = listed;
    }
  } else if (options.listDevices) {
    if (startAnswer >= 0) exitCode = ListDevices(host, std::cout);
  } else if (startAnswer >= 0) {
    // The notes on page files and on sheets hole removal misses are for the first scanner's
    // paper, which scans unless -d names another scanner.
    const bool first = scannerName.empty() || scannerName == kSimulatedConnection;
    Paper scanned = paper;
    if (!first) {
      scanned.scansFirst = false;
      scanned.files = PageFiles{};
      scanned.generated.clear();
    }
    exitCode = Scan(host, options, scanned, session);
  }
  if (const int32_t answer = host.Close(); answer < 0) {
    Report(host, "closing the driver", answer);
    if (exitCode == 0) exitCode = kExitDriver;
  }
  std::cout.flush();
  if (!std::cout && exitCode == 0) exitCode = errno == EPIPE ? kExitBrokenPipe : kExitWrite;
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  InstallScanSignals();
  ScanOptions options;
  std::string error;
  if (!ParseScanOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) return Usage(error);
  if (options.help) {
    std::cout << ScanUsage();
    return 0;
  }
  // -d names a set-up file (a file there is, or a name with a folder or an extension), or a
  // scanner as -L lists it ("STI - 0001").
  std::vector<std::string> setupFiles;
  std::string scannerName;
  for (const auto& value : options.devices) {
    struct stat st {};
    if (stat(value.c_str(), &st) == 0 || value.find_first_of("/.") != std::string::npos) {
      setupFiles.push_back(value);
    } else if (scannerName.empty()) {
      scannerName = value;
    } else {
      return Usage("one scanner scans: " + scannerName + " or " + value);
    }
  }
  SimulatedScannerRequest scanner{setupFiles.empty() ? std::string() : setupFiles.front(), options.pagesFolder,
                                  options.generate,
                                  options.source == ScanSource::Duplex || options.source == ScanSource::Back,
                                  std::vector<std::string>(setupFiles.size() > 1 ? setupFiles.begin() + 1 : setupFiles.end(),
                                                           setupFiles.end())};
  std::vector<km::devsim::SimConfig> scanners;
  bool badValue = false;
  if (!PrepareSimulatedScanners(scanner, scanners, error, &badValue)) {
    if (badValue) return Usage(error);
    Say(error);
    return kExitUsage;
  }
  if (options.Scans()) {
    try {
      PageOutput(options).Check();
    } catch (const WriteError& e) {
      Say(e.what());
      return kExitWrite;
    }
    // From here on a second stop signal says how many pages are written.
    NoteWrittenPages(0);
  }
  if (options.root.empty()) {
    if (const char* env = std::getenv("KM310_ROOT")) options.root = env;
  }

  try {
    // A temporary root goes whatever ends the program: at the end of this block, or with a second
    // stop signal or a fatal one.
    HostSetup setup(options.root, options.keepRoot, options.library, Say);
    options.library = setup.Library();
    HostRoot& root = setup.Root();
    Paper paper;
    paper.files = PageFiles{!options.pagesFolder.empty(), scanners.front().dpi, {}};
    paper.generated = scanners.front().generated;
    // The connection None is the driver's own simulated scanner: the paper of the simulated
    // KM-310 and the scanners of set-up files are fed to a scanner it does not use.
    if (const auto connection = KitSetting(kDriverModuleName, "Connection");
        connection && IsSimulatedConnection(connection->value)) {
      const char* fed = !options.generate.empty()      ? "--generate"
                        : !options.pagesFolder.empty() ? "--pages"
                        : !options.devices.empty()     ? "-d"
                                                       : nullptr;
      if (fed) {
        return Usage(std::string(fed) + " feeds a simulated KM-310 the driver does not use: its connection is None (in " +
                     connection->file.hostPath + "), its own simulated scanner; give the scanner's connection there (\"" +
                     kSimulatedConnection + "\") to scan with it");
      }
      paper.simulatedIn = connection->file.hostPath;
    }
    std::vector<CheckedPageFiles> checked;
    if (!FeedScanners(scanners, options.Scans(), checked, error)) {
      Say(error);
      return kExitUsage;
    }
    if (options.Scans()) {
      paper.files.checked = checked.front();
      if (!options.pagesFolder.empty() && checked.front().pages == 0) {
        return Usage("no page file in the folder of pages " + options.pagesFolder +
                     " (PNG, TIFF, JPEG or PNM files, by their names' extensions)");
      }
    }
    TraceSwitch trace(root, options.verbose, Say);
    int exitCode = Run(options, scannerName, paper);
    // Settings the driver could not keep (their folder's lock refused, or kept by a process that
    // hangs) fail the run as a root's settings that cannot be written do.
    for (const std::string& failure : setup.SettingsNotWritten()) {
      Say("the driver " + failure);
      if (exitCode == 0) exitCode = kExitSetup;
    }
    // So does a lock file of the root that the driver's start could not lock with (a link, a FIFO,
    // a folder in its place): the start failed for the root's set-up, not for another program.
    for (const std::string& refusal : setup.LockFilesRefused()) {
      Say("the driver " + refusal);
      if (exitCode == 0 || exitCode == kExitDriver) exitCode = kExitSetup;
    }
    return exitCode;
  } catch (const std::exception& e) {
    Say(e.what());
    return kExitSetup;
  }
}
