#include "scan/SimulatedScanner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "scan/PageFile.h"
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
  if (!pipe && static_cast<uint64_t>(st.st_size) > kSetupFileLimit) {
    return fail("larger than " + std::to_string(kSetupFileLimit / 1024) + " KB");
  }
  text.clear();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  char buffer[4096];
  for (;;) {
    if (pipe) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd ready{file.fd, POLLIN, 0};
      const int n = left > 0 ? ::poll(&ready, 1, static_cast<int>(left)) : 0;
      if (n < 0 && errno == EINTR && StopSignal() == 0) continue;
      if (n < 0) return fail(std::strerror(errno));
      if (n == 0) {
        return fail("nothing came in " +
                    (waitMs % 1000 == 0 ? std::to_string(waitMs / 1000) + " s" : std::to_string(waitMs) + " ms") +
                    (text.empty() ? " (a FIFO without a writer?)" : " after " + std::to_string(text.size()) + " bytes"));
      }
    }
    const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN) && StopSignal() == 0) continue;
    if (got < 0) return fail(std::strerror(errno));
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
    if (text.size() > kSetupFileLimit) return fail("larger than " + std::to_string(kSetupFileLimit / 1024) + " KB");
  }
  return true;
}

namespace {

// `badValue` tells a value of the command line at fault from a set-up file that is.
std::optional<km::devsim::SimConfig> BuildConfig(const SimulatedScannerRequest& request, std::string& error,
                                                 bool& badValue) {
  badValue = false;
  km::devsim::SimConfig config = km::devsim::DefaultConfig();
  if (!request.setupFile.empty()) {
    std::string text;
    if (!ReadSetupFile(request.setupFile, text, error)) return std::nullopt;
    auto parsed = km::devsim::ParseConfig(text, &error);
    if (!parsed) {
      error = request.setupFile + ": " + error;
      return std::nullopt;
    }
    config = *parsed;
  }
  if (!request.pagesFolder.empty()) {
    std::error_code ignored;
    if (!fs::is_directory(request.pagesFolder, ignored)) {
      error = "not a folder of pages: " + request.pagesFolder;
      badValue = true;
      return std::nullopt;
    }
    config.pagesFolder.clear();
    config.generated.clear();
    config.pagesHostFolder = fs::absolute(request.pagesFolder).string();
  }
  if (!request.generate.empty()) {
    auto parsed = km::devsim::ParseConfig("generate = " + request.generate, &error);
    if (!parsed) {
      error = "not a list of pages to generate: " + request.generate;
      badValue = true;
      return std::nullopt;
    }
    config.pagesFolder.clear();
    config.pagesHostFolder.clear();
    config.generated = parsed->generated;
  }
  if (request.duplexSheets && (!request.pagesFolder.empty() || !request.generate.empty())) config.duplex = true;
  return config;
}

// A loaded page as a page file takes it.
PageImage AsPageImage(km::devsim::Image image) {
  PageImage page;
  page.width = static_cast<uint32_t>(image.width);
  page.height = static_cast<uint32_t>(image.height);
  page.samples = static_cast<uint16_t>(image.channels);
  page.bits = 8;
  page.xDpi = page.yDpi = image.dpi;
  page.rows = std::move(image.pixels);
  return page;
}

// Checks one scanner's page folder; stages it when a file holds several pages.
bool CheckFolder(km::devsim::SimConfig& config, const std::string& folder, const std::string& staging,
                 std::string& error) {
  std::string problem;
  const std::vector<std::string> files = km::devsim::ListImageFiles(folder, &problem);
  if (!problem.empty()) {
    error = problem;
    return false;
  }
  std::vector<int32_t> pages;
  bool several = false;
  for (const auto& file : files) {
    pages.push_back(km::devsim::CountImagePages(file, &problem));
    if (pages.back() <= 0) {
      error = "cannot read the page file " + problem;
      return false;
    }
    several = several || pages.back() > 1;
  }
  std::error_code fsError;
  if (several) fs::create_directories(staging, fsError);
  if (fsError) {
    error = "cannot make the folder " + staging + ": " + fsError.message();
    return false;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "%06zu-", i + 1);
    const fs::path file(files[i]);
    for (int32_t page = 0; page < pages[i]; ++page) {
      auto image = km::devsim::LoadImageFile(files[i], config.dpi, &problem, page);
      if (!image) {
        error = "cannot read the page file " + problem + (pages[i] > 1 ? " (page " + std::to_string(page + 1) + ")" : "");
        return false;
      }
      if (!several) continue;
      if (pages[i] == 1) {
        fs::create_symlink(fs::absolute(file), fs::path(staging) / (number + file.filename().string()), fsError);
      } else {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "-%04d.tif", static_cast<int>(page + 1));
        try {
          PageFile one((fs::path(staging) / (number + file.stem().string() + suffix)).string(),
                       {FileFormat::Tiff, TiffCompression::Deflate, 85});
          one.Add(AsPageImage(std::move(*image)));
          one.Commit();
        } catch (const WriteError& e) {
          error = e.what();
          return false;
        }
      }
      if (fsError) {
        error = "cannot stage the page file " + files[i] + ": " + fsError.message();
        return false;
      }
    }
  }
  if (several) {
    config.pagesHostFolder = staging;
    config.pagesFolder.clear();
  }
  return true;
}

}  // namespace

bool PrepareSimulatedScanners(const SimulatedScannerRequest& request, std::vector<km::devsim::SimConfig>& configs,
                              std::string& error, bool* badValue) {
  configs.clear();
  bool bad = false;
  auto config = BuildConfig(request, error, bad);
  if (badValue) *badValue = bad;
  if (!config) return false;
  configs.push_back(*config);
  for (const auto& file : request.moreSetupFiles) {
    auto more = BuildConfig(SimulatedScannerRequest{file, {}, {}, false, {}}, error, bad);
    if (!more) return false;
    configs.push_back(*more);
  }
  return true;
}

bool CheckPageFiles(std::vector<km::devsim::SimConfig>& configs, const std::string& stagingFolder,
                    std::string& error) {
  for (size_t i = 0; i < configs.size(); ++i) {
    auto& config = configs[i];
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
    if (!CheckFolder(config, folder, (fs::path(stagingFolder) / std::to_string(i)).string(), error)) return false;
  }
  return true;
}

void AttachSimulatedScanners(const std::vector<km::devsim::SimConfig>& configs) {
  for (const auto& config : configs) km::devsim::AttachScanner(config);
}

bool CheckSimulatedScanner(const SimulatedScannerRequest& request, std::string& error) {
  std::vector<km::devsim::SimConfig> configs;
  return PrepareSimulatedScanners(request, configs, error);
}

bool AttachSimulatedScanner(const SimulatedScannerRequest& request, std::string& error) {
  std::vector<km::devsim::SimConfig> configs;
  if (!PrepareSimulatedScanners(request, configs, error)) return false;
  AttachSimulatedScanners(configs);
  return true;
}

}  // namespace km::tools
