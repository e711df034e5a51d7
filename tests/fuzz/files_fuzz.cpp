// The files the driver reads, each input one file: its first byte says which (its top bit asks
// for a further driver's start where that applies), the rest is the file. A tag value file and
// a preset are restored into a started driver's settings, a gamma table and a dither pattern are
// loaded into a table setting, the model's settings file is read by what reads it at its use and
// by a further driver's start, the simulated scanner's set-up file is parsed, the blank-skip
// parameters file ("RuvScanParam.dat") is read as the driver's start reads it, and the
// scanner's shading cache file is read back and rewritten. The driver runs in this process, so
// each reader is reached directly.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devsim/Config.h"
#include "driver/core/CachedOptions.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKStandardTags.h"
#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "kit/persist/SDKPresetFiles.h"
#include "kit/tags/SDKRatC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "scan/DriverHost.h"
#include "support/InProcessDriver.h"

namespace {

constexpr const char kInputFile[] = "C:\\Fuzz\\input.ini";
constexpr uint16_t kGammaTable = 0x56B;   // the grey gamma table of the front
constexpr uint16_t kGammaLength = 0x55B;  // its length
constexpr const char kPresetName[] = "Fuzzed";

enum class FileKind : uint8_t {
  TagValues,
  Preset,
  Gamma,
  Dither,
  ModelSettings,
  ScannerSetup,
  ScanParameters,
  ShadingCache,
  Count
};

constexpr const char kScanParameterFile[] = "C:\\Program Files\\Tarvex Imaging\\Shared Files\\RuvScanParam.dat";

using km::fuzz::HostPath;

void WriteHostFile(const std::string& hostPath, const std::string& bytes) {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadHostFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The started driver of the process, and the model's settings as its root began with them.
struct Rig {
  km::tools::DriverHost& host;
  SDKDriverC* driver;
  std::string settingsHostPath;
  std::string settingsFile;
  // What the data files' readers change, as the driver's start left it.
  BlankSkipParameters blankSkip;
  std::vector<double> blankSkipPlus;
  uint32_t shadingIdentifier;

  Rig()
      : host(km::fuzz::InProcessDriver::Get().host),
        driver(km::fuzz::InProcessDriver::Get().driver),
        settingsHostPath(HostPath("C:\\Windows\\" + std::string(km::driver::kModelSettingsFile))),
        settingsFile(ReadHostFile(settingsHostPath)),
        blankSkip(driver->pM->m_BlankSkip),
        blankSkipPlus(std::begin(driver->pM->m_adBlankSkipPlus), std::end(driver->pM->m_adBlankSkipPlus)),
        shadingIdentifier(driver->pM->m_CommandData.dwShadingIdentifier) {
    std::filesystem::create_directories(HostPath("C:\\Fuzz"));
  }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void RestoreTagValues(Rig& rig, const std::string& file, const char* section) {
  const std::string path = kInputFile;
  WriteHostFile(HostPath(path), file);
  rig.host.Send(ZON_TAG_RESTORE_FILE, reinterpret_cast<uintptr_t>(section), reinterpret_cast<uintptr_t>(path.c_str()));
}

void LoadPreset(Rig& rig, const std::string& file) {
  SDKTagBaseC* select = rig.driver->m_pStdTags[StdTagProfileNameSelect];
  char path[MAX_PATH + 1] = "";
  rig.driver->GetPresetFileName(kPresetName, path, sizeof path);
  if (!select || !path[0]) {
    RestoreTagValues(rig, file, SDK_PRESET_SECTION);
    return;
  }
  const std::string hostPath = HostPath(path);
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
  WriteHostFile(hostPath, file);
  try {
    select->SetAscii(kPresetName);
    rig.driver->ProfileLoad();
  } catch (int32_t) {
    // A refused file is an answer, not a fault.
  }
  std::remove(hostPath.c_str());
}

template <class Load>
void LoadTable(Rig& rig, const std::string& file, Load load) {
  WriteHostFile(HostPath(kInputFile), file);
  try {
    load(*rig.driver, kInputFile);
  } catch (int32_t) {
  }
}

// What reads the model's settings at its use, then a further driver's start.
void ReadModelSettings(Rig& rig, const std::string& file, bool start) {
  WriteHostFile(rig.settingsHostPath, file);
  km::driver::CachedOptionsC options;
  options.CustomPageSizeMaxCount();
  options.UserPreferenceMaxCount();
  options.GomiEraseMode(0);
  options.ColorEmphasisSaturationMin();
  options.ColorEmphasisValueMax();
  const std::string section = km::driver::ModuleSection();
  for (const char* key : {"Model", "Connection", "WriteLog", "PageSize"}) km::driver::ReadSetScanIni(section.c_str(), key, "");
  if (start) {
    km::tools::DriverHost other;
    other.UseEntryPoint(&ZonMain);
    if (other.Open() >= 0) {
      other.Start();
      other.Close();
    }
  }
  WriteHostFile(rig.settingsHostPath, rig.settingsFile);
}

// The blank-skip parameters file as the driver's start reads it, and the thresholds its values
// give; then the values as they were.
void ReadScanParameters(Rig& rig, const std::string& file) {
  const std::string hostPath = HostPath(kScanParameterFile);
  WriteHostFile(hostPath, file);
  rig.driver->ReadBlankSkipParameters();
  for (int32_t level : {0, 1, 49, 50, 51, 100, 255}) (void)rig.driver->BlankSkipThreshold(level);
  std::remove(hostPath.c_str());
  DriverPrivateData& data = *rig.driver->pM;
  data.m_BlankSkip = rig.blankSkip;
  std::copy(rig.blankSkipPlus.begin(), rig.blankSkipPlus.end(), std::begin(data.m_adBlankSkipPlus));
}

// The scanner's shading cache: a kind's record read back at a resolution (the input's next
// bytes), which rewrites the file when the record is missing; then no file, as at the start.
void ReadShadingCache(Rig& rig, const std::string& input) {
  auto* pelmo = dynamic_cast<PelmoDriverC*>(rig.driver);
  char path[MAX_PATH + 1] = "";
  if (!pelmo || input.size() < 3 || !pelmo->GetShadingFileName(path)) return;
  const auto kind = static_cast<uint8_t>(input[0] & 0x0F);
  const SDKRatC resolution(static_cast<LONG>(static_cast<uint8_t>(input[1]) * 10), 1 + static_cast<uint8_t>(input[2]) % 4);
  const std::string hostPath = HostPath(path);
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
  WriteHostFile(hostPath, input.substr(3));
  std::unique_ptr<BYTE[]> shading(rig.driver->ShadingReadBack(kind, resolution));
  std::remove(hostPath.c_str());
  rig.driver->pM->m_CommandData.dwShadingIdentifier = rig.shadingIdentifier;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheRig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rig& rig = TheRig();
  if (size == 0) return 0;
  const auto kind = static_cast<FileKind>((data[0] & 0x7F) % static_cast<uint8_t>(FileKind::Count));
  const bool start = (data[0] & 0x80) != 0;
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (kind) {
    case FileKind::TagValues:
      RestoreTagValues(rig, file, nullptr);
      break;
    case FileKind::Preset:
      LoadPreset(rig, file);
      break;
    case FileKind::Gamma:
      LoadTable(rig, file, [](SDKDriverC& d, const char* path) {
        d.ReadGammaTable(path, d.FindTag(kGammaTable), d.FindTag(kGammaLength));
      });
      break;
    case FileKind::Dither:
      // The model has no dither settings of its own: a table setting takes the pattern, square.
      LoadTable(rig, file, [](SDKDriverC& d, const char* path) {
        d.ReadDitherTable(path, d.FindTag(kGammaTable), nullptr, nullptr);
      });
      break;
    case FileKind::ModelSettings:
      ReadModelSettings(rig, file, start);
      break;
    case FileKind::ScannerSetup: {
      std::string error;
      km::devsim::ParseConfig(file, &error);
      break;
    }
    case FileKind::ScanParameters:
      ReadScanParameters(rig, file);
      break;
    case FileKind::ShadingCache:
      ReadShadingCache(rig, file);
      break;
    case FileKind::Count:
      break;
  }
  // What the file changed goes back to its defaults: every setting after a settings file, the
  // table after a table.
  switch (kind) {
    case FileKind::TagValues:
    case FileKind::Preset:
      rig.host.Send(ZON_TAG_SET_DEFAULT, 0);
      break;
    case FileKind::Gamma:
    case FileKind::Dither:
      rig.host.Send(ZON_TAG_SET_DEFAULT, kGammaTable);
      rig.host.Send(ZON_TAG_SET_DEFAULT, kGammaLength);
      break;
    default:
      break;
  }
  return 0;
}
