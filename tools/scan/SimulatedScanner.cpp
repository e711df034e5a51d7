/*
 * Turns requests for simulated scanners into configurations, checks the page files those name, and
 * passes questions about attached scanners on to the simulator. Preparing attaches nothing;
 * CheckPageFiles then writes the list of files to feed into the same configurations, so it belongs
 * between preparing and attaching. Functions that take an index fetch the attached scanners afresh
 * on each call, and an index past the end gives 0, an empty list or no effect.
 */
#include "scan/SimulatedScanner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "devsim/Feeder.h"
#include "devsim/PageLoader.h"
#include "devsim/Registry.h"
#include "platform/paths.h"
#include "scan/ScanSignals.h"

namespace km::tools {
namespace {

namespace fs = std::filesystem;

// Closes a descriptor when it goes.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// One deadline covers the whole transfer, so a writer that sends a few bytes at a time cannot
// stretch the wait. The text grows as it is read, so after a failure it may hold only a part.
bool ReadSetupFile(const std::string& path, std::string& text, std::string& error, int waitMs) {
  auto fail = [&](const std::string& reason) {
    error = "cannot read the scanner set-up file " + path + ": " + reason;
    return false;
  };
  // Without waiting for a FIFO's writer: the wait below is bounded.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  if (fstat(file.fd, &st) != 0) return fail(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return fail("it is a folder");
  const bool pipe = S_ISFIFO(st.st_mode);
  if (!pipe && !S_ISREG(st.st_mode)) return fail("not a file (a device?)");
  // The size is tested only for a regular file, since a pipe has none to tell beforehand; the test
  // inside the loop covers pipes and a file that grows while it is read.
  if (!pipe && static_cast<uint64_t>(st.st_size) > kSetupFileLimit) {
    return fail("larger than " + std::to_string(kSetupFileLimit / 1024) + " KB");
  }
  text.clear();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  char buffer[4096];
  for (;;) {
    // The poll has to come before the read: a non-blocking read of a FIFO that has no writer
    // returns 0, which would pass for the end of an empty file.
    if (pipe) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd ready{file.fd, POLLIN, 0};
      // Once the deadline has passed, poll is skipped and 0 stands for a timeout; a negative
      // timeout would make it wait without limit.
      const int n = left > 0 ? ::poll(&ready, 1, static_cast<int>(left)) : 0;
      // An interrupted wait resumes with the time that is left, but a stop signal makes it fail
      // instead.
      if (n < 0 && errno == EINTR && StopSignal() == 0) continue;
      if (n < 0) return fail(std::strerror(errno));
      if (n == 0) {
        // A wait of 5000 is told as "5 s", one of 1500 as "1500 ms".
        return fail("nothing came in " +
                    (waitMs % 1000 == 0 ? std::to_string(waitMs / 1000) + " s" : std::to_string(waitMs) + " ms") +
                    (text.empty() ? " (a FIFO without a writer?)" : " after " + std::to_string(text.size()) + " bytes"));
      }
    }
    const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN) && StopSignal() == 0) continue;
    if (got < 0) return fail(std::strerror(errno));
    // For a pipe, this is reached when the last writer has closed it; poll reports that hang-up
    // although only POLLIN is asked for.
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
    // Exactly the limit still passes. The test follows the append, so the text can exceed the
    // limit by at most one buffer before the read is refused.
    if (text.size() > kSetupFileLimit) return fail("larger than " + std::to_string(kSetupFileLimit / 1024) + " KB");
  }
  return true;
}

namespace {

// The last two digits are looked at first, so 11 gives "11th" and 112 "112th", while 21 gives
// "21st".
std::string Ordinal(size_t n) {
  const size_t tens = n % 100, ones = n % 10;
  const char* suffix = tens >= 11 && tens <= 13 ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th";
  return std::to_string(n) + suffix;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// What is wrong with one page of --generate, which the simulator does not take.
std::string GenerateProblem(const std::string& item) {
  std::vector<std::string> parts;
  std::string part;
  // The added colon closes the last part, so there is at least one part, if an empty one, and
  // parts[0] exists.
  for (char c : item + ":") {
    if (c != ':') {
      part += c;
      continue;
    }
    parts.push_back(Trimmed(part));
    part.clear();
  }
  // The parser gives no reason, so it is asked again about one part at a time: the kind with a
  // known size, then the size with a known kind. With "text:letter:45" both pass, which leaves the
  // 45 to blame.
  const bool codes = parts[0] == "code39" || parts[0] == "code128";
  if (parts.size() > 3) return "more than kind:size:angle";
  if (parts[0].empty() || !km::devsim::ParsePageRecipe(codes ? parts[0] : parts[0] + ":letter")) {
    return "no kind \"" + parts[0] + "\" (kinds: text, blank, skew, holes, colour, grey, code39, code128, patch1, "
           "patch2, patch3, patch4, patch6, patcht)";
  }
  if (parts.size() >= 2 && !km::devsim::ParsePageRecipe("text:" + parts[1])) {
    std::string sizes;
    for (const std::string& name : km::devsim::PaperSizeNames()) sizes += name + ", ";
    return "no paper size \"" + parts[1] + "\" (sizes: " + sizes + "<w>x<h>mm, <w>x<h>in, up to 28 in a side)";
  }
  if (codes) return "not a text the code can carry: \"" + (parts.size() == 3 ? parts[2] : std::string()) + "\"";
  return "not an angle \"" + (parts.size() == 3 ? parts[2] : std::string()) + "\" (" +
         (parts[0] == "skew" ? std::string("a skewed sheet's slant: -45 to 45 degrees")
                             : std::string("the quarter turn a sheet is fed with: 0, 90, 180 or 270")) +
         ")";
}

// The pages of --generate, each read whole; false with the page at fault named and why.
bool ParseGenerateList(const std::string& list, std::vector<km::devsim::PageRecipe>& pages, std::string& error) {
  pages.clear();
  std::string item;
  size_t number = 0;
  // The loop runs one step past the end so that the last item is closed without a comma:
  // "text,blank" ends its items at 4 and 10. Empty items count too, which keeps the ordinal in the
  // message true to the list.
  for (size_t at = 0; at <= list.size(); ++at) {
    if (at < list.size() && list[at] != ',') {
      item += list[at];
      continue;
    }
    ++number;
    const std::string page = Trimmed(item);
    item.clear();
    const auto recipe = km::devsim::ParsePageRecipe(page);
    if (!recipe) {
      error = "not a page to generate: \"" + page + "\", the " + Ordinal(number) + " of --generate: " +
              GenerateProblem(page);
      return false;
    }
    pages.push_back(*recipe);
  }
  return true;
}

// `badValue` tells a value of the command line at fault from a set-up file that is.
std::optional<km::devsim::SimConfig> BuildConfig(const SimulatedScannerRequest& request, std::string& error,
                                                 bool& badValue) {
  badValue = false;
  // Later sources override earlier ones: the defaults, then the set-up file, which replaces them
  // whole, then the folder of pages, then the generated pages. When both of the last two are
  // given, the generated pages win.
  km::devsim::SimConfig config = km::devsim::DefaultConfig();
  if (!request.setupFile.empty()) {
    std::string text;
    if (!ReadSetupFile(request.setupFile, text, error)) return std::nullopt;
    auto parsed = km::devsim::ParseConfig(text, &error);
    if (!parsed) {
      // The path is put before the parser's reason here, while ReadSetupFile already names it in
      // its own.
      error = request.setupFile + ": " + error;
      return std::nullopt;
    }
    config = *parsed;
  }
  if (!request.pagesFolder.empty()) {
    std::error_code ignored;
    // The overload with an error code answers false for a path that cannot be examined, where the
    // other would throw.
    if (!fs::is_directory(request.pagesFolder, ignored)) {
      error = "not a folder of pages: " + request.pagesFolder;
      badValue = true;
      return std::nullopt;
    }
    // The other page sources are cleared so that those of the set-up file do not compete with this
    // folder.
    config.pagesFolder.clear();
    config.generated.clear();
    config.pagesHostFolder = fs::absolute(request.pagesFolder).string();
  }
  if (!request.generate.empty()) {
    std::vector<km::devsim::PageRecipe> pages;
    if (!ParseGenerateList(request.generate, pages, error)) {
      badValue = true;
      return std::nullopt;
    }
    config.pagesFolder.clear();
    config.pagesHostFolder.clear();
    config.generated = std::move(pages);
  }
  // The flag only turns duplex on, and only for pages the request itself supplies; otherwise the
  // set-up file's choice stands.
  if (request.duplexSheets && (!request.pagesFolder.empty() || !request.generate.empty())) config.duplex = true;
  return config;
}

// Checks the headers of one scanner's page files, which it is then to feed as listed here.
bool CheckFolder(const std::string& folder, km::devsim::SimConfig& config, CheckedPageFiles& checked,
                 std::string& error) {
  std::string problem;
  const std::vector<std::string> files = km::devsim::ListImageFiles(folder, &problem);
  if (!problem.empty()) {
    error = problem;
    return false;
  }
  // Recording the list fixes both the files and their order, so what is fed matches what is
  // checked below.
  config.checkedPageFiles = files;
  for (const auto& file : files) {
    const auto pages = km::devsim::InspectImageFile(file, &problem);
    if (!pages) {
      error = "cannot read the page file " + problem;
      return false;
    }
    checked.pages += pages->size();
    for (size_t i = 0; i < pages->size(); ++i)
      checked.pageWidths.push_back(CheckedPage{file, static_cast<int32_t>(i), (*pages)[i].width, (*pages)[i].dpi});
    // One page without a resolution is enough to list its file, and the file is listed once
    // however many such pages it has.
    const bool recorded = std::all_of(pages->begin(), pages->end(), [](const auto& page) { return page.dpi > 0; });
    if (!recorded) checked.withoutResolution.push_back(file);
  }
  return true;
}

}  // namespace

bool PrepareSimulatedScanners(const SimulatedScannerRequest& request, std::vector<km::devsim::SimConfig>& configs,
                              std::string& error, bool* badValue) {
  configs.clear();
  bool bad = false;
  auto config = BuildConfig(request, error, bad);
  // Only the first request can carry pages from the command line, so the further set-up files
  // below leave this answer as it is, false, when they fail.
  if (badValue) *badValue = bad;
  if (!config) return false;
  configs.push_back(*config);
  for (const auto& file : request.moreSetupFiles) {
    // The further scanners get nothing but their set-up file: the folder, generated pages and
    // duplex flag of the request apply to the first alone.
    auto more = BuildConfig(SimulatedScannerRequest{file, {}, {}, false, {}}, error, bad);
    if (!more) return false;
    configs.push_back(*more);
  }
  return true;
}

bool CheckPageFiles(std::vector<km::devsim::SimConfig>& configs, std::vector<CheckedPageFiles>& checked,
                    std::string& error) {
  // Entries match the configurations by index, so a scanner without a folder of pages keeps an
  // empty one.
  checked.assign(configs.size(), {});
  for (size_t i = 0; i < configs.size(); ++i) {
    auto& config = configs[i];
    // A host folder from the command line is used as it is; a folder from a set-up file has to be
    // mapped through the root first.
    std::string folder = config.pagesHostFolder;
    if (folder.empty() && !config.pagesFolder.empty()) {
      const auto mapped = km::platform::MapPath(config.pagesFolder);
      if (!mapped) {
        error = "not a folder under the root: " + config.pagesFolder;
        return false;
      }
      folder = *mapped;
    }
    if (folder.empty()) continue;
    if (!CheckFolder(folder, config, checked[i], error)) return false;
  }
  return true;
}

void SetPageFileResolution(size_t index, int32_t dpi) {
  const auto scanners = km::devsim::AttachedScanners();
  if (index < scanners.size()) scanners[index].target->SetPageDpi(dpi);
}

size_t SheetsInFeeder(size_t index) {
  const auto scanners = km::devsim::AttachedScanners();
  return index < scanners.size() ? scanners[index].target->SheetsInFeeder() : 0;
}

uint32_t SheetsFed(size_t index) {
  const auto scanners = km::devsim::AttachedScanners();
  return index < scanners.size() ? scanners[index].target->SheetsFed() : 0;
}

std::vector<SideRead> SidesFed(size_t index, uint32_t after) {
  std::vector<SideRead> sides;
  const auto scanners = km::devsim::AttachedScanners();
  if (index >= scanners.size()) return sides;
  for (const auto& sheet : scanners[index].target->PaperFed()) {
    // With `after` 2 and sheets 1 to 4 fed, this gives four entries: front and back of sheet 3,
    // then of sheet 4.
    if (sheet.number <= after) continue;
    sides.push_back(SideRead{sheet.number, false, sheet.front.marks});
    sides.push_back(SideRead{sheet.number, true, sheet.back.marks});
  }
  return sides;
}

// Warnings are gathered scanner by scanner, each one's in the order it returns them.
std::vector<std::string> PageFileWarnings() {
  std::vector<std::string> warnings;
  for (const auto& scanner : km::devsim::AttachedScanners()) {
    const auto more = scanner.target->Warnings();
    warnings.insert(warnings.end(), more.begin(), more.end());
  }
  return warnings;
}

void AttachSimulatedScanners(const std::vector<km::devsim::SimConfig>& configs) {
  for (const auto& config : configs) km::devsim::AttachScanner(config);
}

// The configurations are dropped on return, but the set-up files have been read, so one sent
// through a pipe is used up by the check.
bool CheckSimulatedScanner(const SimulatedScannerRequest& request, std::string& error) {
  std::vector<km::devsim::SimConfig> configs;
  return PrepareSimulatedScanners(request, configs, error);
}

bool AttachSimulatedScanner(const SimulatedScannerRequest& request, std::string& error) {
  std::vector<km::devsim::SimConfig> configs;
  // Every configuration is prepared before the first scanner is attached, so a bad further set-up
  // file leaves none attached.
  if (!PrepareSimulatedScanners(request, configs, error)) return false;
  AttachSimulatedScanners(configs);
  return true;
}

}  // namespace km::tools
