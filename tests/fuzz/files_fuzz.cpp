// The files the driver reads, each input one file: its first byte says which, the rest is the
// file. A tag value file and a preset are restored into a started driver's settings, a gamma
// table and a dither pattern are loaded into a table setting, the model's settings file is read
// by what reads it at its use and by a further driver's start, and the simulated scanner's
// set-up file is parsed. The driver runs in this process, so each reader is reached directly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "devsim/Config.h"
#include "driver/core/CachedOptions.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/object/DriverList.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKStandardTags.h"
#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "kit/persist/SDKPresetFiles.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/paths.h"
#include "scan/DriverHost.h"
#include "support/ResidentModules.h"
#include "tools/HostRoot.h"

namespace {

constexpr const char kSharedFilesFolder[] = "C:\\Program Files\\Tarvex Imaging\\Shared Files";
constexpr const char kInputFile[] = "C:\\Fuzz\\input.ini";
constexpr uint16_t kGammaTable = 0x56B;   // the grey gamma table of the front
constexpr uint16_t kGammaLength = 0x55B;  // its length
constexpr const char kPresetName[] = "Fuzzed";

enum class FileKind : uint8_t { TagValues, Preset, Gamma, Dither, ModelSettings, ScannerSetup, Count };

[[noreturn]] void SetUpFailed(const std::string& what) {
  std::fprintf(stderr, "files fuzz: %s\n", what.c_str());
  std::abort();
}

std::string HostPath(const std::string& windowsPath) { return km::platform::MapPath(windowsPath).value_or(""); }

void WriteHostFile(const std::string& hostPath, const std::string& bytes) {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadHostFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The root, the model's settings for a driver on no scanner, and one started instance.
struct Rig {
  km::tools::HostRoot root{std::string(), false};
  std::string settingsFile;  // the model's settings, as the rig wrote them
  std::string settingsHostPath;
  km::tools::DriverHost host;
  SDKDriverC* driver = nullptr;

  Rig() {
    root.InstallModules(KM_MAKER_MODULE_DIR, kSharedFilesFolder);
    const std::string section = km::driver::ModuleSection();
    for (auto [key, value] : {std::pair{"Model", "Tarvex KM-310"}, {"Connection", "None"}})
      km::driver::SettingsIni::WriteString(section.c_str(), key, value);
    root.Install(std::string(KM_MAKER_MODULE_DIR) + "/ruvvs.so", "C:\\Program Files\\Tarvex Imaging\\" + section);
    km::fuzz::KeepModulesLoaded(root.Path());
    std::filesystem::create_directories(HostPath("C:\\Fuzz"));
    settingsHostPath = HostPath("C:\\Windows\\" + std::string(km::driver::kModelSettingsFile));
    settingsFile = ReadHostFile(settingsHostPath);
    host.UseEntryPoint(&ZonMain);
    if (const int32_t answer = host.Open(); answer < 0) SetUpFailed("open answered " + std::to_string(answer));
    driver = km::driver::DriverListSnapshot().back();
    if (const int32_t answer = host.Start(); answer < 0) SetUpFailed("start answered " + std::to_string(answer));
  }
};

// Made once and never ended: a driver ended from an exit handler would meet the libraries'
// statics already gone. Only the root folder is removed at exit.
Rig& TheRig() {
  static Rig* rig = [] {
    auto* made = new Rig;
    std::atexit([] { std::filesystem::remove_all(TheRig().root.Path()); });
    return made;
  }();
  return *rig;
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheRig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rig& rig = TheRig();
  if (size == 0) return 0;
  const auto kind = static_cast<FileKind>(data[0] % static_cast<uint8_t>(FileKind::Count));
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
