// The files the driver reads, each input one file: its first byte says which (its low seven bits
// modulo the kinds; 0x80 with the kind in the low three bits asks for a further driver's start
// where that applies, which releases the kept started driver: the next input that needs it
// starts it again), the rest is the file. A tag value file and a preset are restored into a
// started driver's settings, a gamma table and a dither pattern are loaded into a table setting,
// the model's settings file is read by what reads it at its use and by a further driver's start,
// the simulated scanner's set-up file is parsed, the blank-skip parameters file
// ("RuvScanParam.dat") is read as the driver's start reads it, and the scanner's shading cache
// file is read back and rewritten. A further start costs many files: a mutation keeps an input
// that asks for one so only once in kKeepStarts, else the same file is read without the start
// (support/CostlyModes.h). The driver runs in this process, so each reader is reached
// directly. What a file changed is put back after it (its settings through the driver's own
// restore of the values saved before it, the readers' values as the start left them); the check
// mode (Transcript.h) reads every file into a fresh driver too and compares, and compares the
// settings after each put-back with those before the input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devsim/Config.h"
#include "driver/core/CachedOptions.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/object/DriverList.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKStandardTags.h"
#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "kit/persist/SDKPresetFiles.h"
#include "kit/tags/SDKRatC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "scan/DriverHost.h"
#include "support/CostlyModes.h"
#include "support/InProcessDriver.h"
#include "support/SavedSettings.h"
#include "support/Transcript.h"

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

// The file holds the bytes. An existing file is written over in place and cut only where the
// bytes end before it did: emptying it first and growing it again took the file system a tenth
// of an input's time.
void WriteHostFile(const std::string& hostPath, const std::string& bytes) {
  std::FILE* out = std::fopen(hostPath.c_str(), "r+b");
  if (!out) out = std::fopen(hostPath.c_str(), "wb");
  if (!out) return;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  std::error_code error;
  if (std::filesystem::file_size(hostPath, error) > bytes.size() && !error)
    std::filesystem::resize_file(hostPath, bytes.size(), error);
}

std::string ReadHostFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A started driver: the process's own, or a fresh one for the check mode.
struct Instance {
  km::tools::DriverHost* host;
  SDKDriverC* driver;
};

// The process's driver, and the model's settings as its root began with them.
struct Rig {
  km::fuzz::InProcessDriver& process;
  std::string settingsHostPath;
  std::string settingsFile;
  // What the data files' readers change, as the driver's start left it.
  BlankSkipParameters blankSkip;
  std::vector<double> blankSkipPlus;
  uint32_t shadingIdentifier;

  Rig()
      : process(km::fuzz::InProcessDriver::Get()),
        settingsHostPath(HostPath("C:\\Windows\\" + std::string(km::driver::kModelSettingsFile))),
        settingsFile(ReadHostFile(settingsHostPath)),
        blankSkip(process.Driver().pM->m_BlankSkip),
        blankSkipPlus(std::begin(process.Driver().pM->m_adBlankSkipPlus), std::end(process.Driver().pM->m_adBlankSkipPlus)),
        shadingIdentifier(process.Driver().pM->m_CommandData.dwShadingIdentifier) {
    std::filesystem::create_directories(HostPath("C:\\Fuzz"));
  }
  // The started instance, started anew when an input released it.
  Instance Kept() { return {&process.Host(), &process.Driver()}; }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

int32_t RestoreTagValues(Instance on, const std::string& file, const char* section) {
  const std::string path = kInputFile;
  WriteHostFile(HostPath(path), file);
  return on.host->Send(ZON_TAG_RESTORE_FILE, reinterpret_cast<uintptr_t>(section), reinterpret_cast<uintptr_t>(path.c_str()));
}

// The stores of the driver's settings so far: the driver's count of ended stores, and the window
// selectors, whose stores it does not count (they only select which values the others show).
struct StoreMark {
  uint32_t ended = 0;
  int32_t window = 0;
  int32_t subWindow = 0;
  bool operator!=(const StoreMark& other) const {
    return ended != other.ended || window != other.window || subWindow != other.subWindow;
  }
};

StoreMark MarkStores(SDKDriverC& driver) {
  StoreMark mark;
  mark.ended = driver.GetSettingStores().ended.load();
  if (SDKTagBaseC* window = driver.GetWindowTag()) mark.window = window->GetLong(0);
  if (SDKTagBaseC* subWindow = driver.GetSubWindowTag()) mark.subWindow = subWindow->GetLong(0);
  return mark;
}

// The preset named, loaded; *selected: the stores once the preset's name was selected (the load
// still to come), when the driver has the selection.
int32_t LoadPreset(Instance on, const std::string& file, StoreMark* selected) {
  SDKTagBaseC* select = on.driver->m_pStdTags[StdTagProfileNameSelect];
  char path[MAX_PATH + 1] = "";
  if (select) on.driver->GetPresetFileName(kPresetName, path, sizeof path);
  if (!select || !path[0]) return RestoreTagValues(on, file, SDK_PRESET_SECTION);
  const std::string hostPath = HostPath(path);
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
  WriteHostFile(hostPath, file);
  int32_t answer = 0;
  try {
    select->SetAscii(kPresetName);
    *selected = MarkStores(*on.driver);
    answer = on.driver->ProfileLoad();
  } catch (int32_t code) {
    answer = code;  // a refused file is an answer, not a fault
  }
  std::remove(hostPath.c_str());
  return answer;
}

template <class Load>
int32_t LoadTable(Instance on, const std::string& file, Load load) {
  WriteHostFile(HostPath(kInputFile), file);
  try {
    load(*on.driver, kInputFile);
  } catch (int32_t code) {
    return code;
  }
  return 0;
}

// What reads the model's settings at its use, then a further driver's start.
void ReadModelSettings(Rig& rig, const std::string& file, bool start, km::fuzz::Transcript* transcript) {
  WriteHostFile(rig.settingsHostPath, file);
  km::driver::CachedOptionsC options;
  const int32_t values[] = {options.CustomPageSizeMaxCount(), options.UserPreferenceMaxCount(), options.GomiEraseMode(0),
                            options.ColorEmphasisSaturationMin(), options.ColorEmphasisValueMax()};
  const std::string section = km::driver::ModuleSection();
  std::string read;
  for (const char* key : {"Model", "Connection", "WriteLog", "PageSize"})
    read += km::driver::ReadSetScanIni(section.c_str(), key, "") + "\n";
  if (transcript) {
    for (int32_t value : values) transcript->Answer("option", value);
    transcript->Text("entries", read);
  }
  if (start) {
    // The virtual scanner serves one started driver: the kept one goes first.
    rig.process.Release();
    km::tools::DriverHost other;
    other.UseEntryPoint(&ZonMain);
    if (other.Open() >= 0) {
      const int32_t answer = other.Start();
      if (transcript) transcript->Answer("start", answer);
      other.Close();
    }
  }
  WriteHostFile(rig.settingsHostPath, rig.settingsFile);
}

// The blank-skip parameters file as the driver's start reads it, and the thresholds its values
// give; then the values as they were.
void ReadScanParameters(Rig& rig, Instance on, const std::string& file, km::fuzz::Transcript* transcript) {
  const std::string hostPath = HostPath(kScanParameterFile);
  WriteHostFile(hostPath, file);
  on.driver->ReadBlankSkipParameters();
  for (int32_t level : {0, 1, 49, 50, 51, 100, 255}) {
    const int32_t threshold = on.driver->BlankSkipThreshold(level);
    if (transcript) transcript->Answer("threshold", threshold);
  }
  std::remove(hostPath.c_str());
  DriverPrivateData& data = *on.driver->pM;
  data.m_BlankSkip = rig.blankSkip;
  std::copy(rig.blankSkipPlus.begin(), rig.blankSkipPlus.end(), std::begin(data.m_adBlankSkipPlus));
}

// The scanner's shading cache: a kind's record read back at a resolution (the input's next
// bytes), which rewrites the file when the record is missing; then no file, as at the start.
void ReadShadingCache(Rig& rig, Instance on, const std::string& input, km::fuzz::Transcript* transcript) {
  auto* pelmo = dynamic_cast<PelmoDriverC*>(on.driver);
  char path[MAX_PATH + 1] = "";
  if (!pelmo || input.size() < 3 || !pelmo->GetShadingFileName(path)) return;
  const auto kind = static_cast<uint8_t>(input[0] & 0x0F);
  const SDKRatC resolution(static_cast<LONG>(static_cast<uint8_t>(input[1]) * 10), 1 + static_cast<uint8_t>(input[2]) % 4);
  const std::string hostPath = HostPath(path);
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
  WriteHostFile(hostPath, input.substr(3));
  std::unique_ptr<BYTE[]> shading(on.driver->ShadingReadBack(kind, resolution));
  if (transcript) {
    transcript->Answer("record", shading != nullptr);
    transcript->Text("file", ReadHostFile(hostPath));
  }
  std::remove(hostPath.c_str());
  on.driver->pM->m_CommandData.dwShadingIdentifier = rig.shadingIdentifier;
}


// Whether the input asks for a further driver's start (where its kind reads the file at one).
bool AsksForStart(const uint8_t* data) { return (data[0] & 0xF8) == 0x80; }

// Of the mutations of an input that asks for a further start, those that still do.
constexpr unsigned int kKeepStarts = 8;

FileKind KindOf(const uint8_t* data) {
  return static_cast<FileKind>((data[0] & 0x7F) % static_cast<uint8_t>(FileKind::Count));
}

// The model's settings are read where they are used and by a further driver's own start, and the
// scanner's set-up file by the simulated scanner: neither needs the started instance, which is
// started again only for a file that does after a start released it.
bool NeedsInstance(FileKind kind) { return kind != FileKind::ModelSettings && kind != FileKind::ScannerSetup; }

// One file read as its kind says, on the started instance where it needs one; then what it
// changed is put back.
void ReadFile(Rig& rig, const uint8_t* data, size_t size, km::fuzz::Transcript* transcript) {
  const FileKind kind = KindOf(data);
  const bool start = AsksForStart(data);
  const Instance on = NeedsInstance(kind) ? rig.Kept() : Instance{nullptr, nullptr};
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto answer = [&](int32_t value) {
    if (transcript) transcript->Answer("answer", value);
  };
  StoreMark before{};
  std::optional<StoreMark> selected;  // the stores once a preset was selected (none counted: not selected)
  switch (kind) {
    case FileKind::TagValues:
      on.host->Send(ZON_TAG_SAVE_VALUE, 0);
      before = MarkStores(*on.driver);
      answer(RestoreTagValues(on, file, nullptr));
      break;
    case FileKind::Preset:
      on.host->Send(ZON_TAG_SAVE_VALUE, 0);
      before = MarkStores(*on.driver);
      selected.emplace();
      answer(LoadPreset(on, file, &*selected));
      break;
    case FileKind::Gamma:
      for (uint16_t tag : {kGammaTable, kGammaLength}) on.host->Send(ZON_TAG_SAVE_VALUE, tag);
      answer(LoadTable(on, file, [](SDKDriverC& d, const char* path) {
        d.ReadGammaTable(path, d.FindTag(kGammaTable), d.FindTag(kGammaLength));
      }));
      break;
    case FileKind::Dither:
      // The model has no dither settings of its own: a table setting takes the pattern, square.
      for (uint16_t tag : {kGammaTable, kGammaLength}) on.host->Send(ZON_TAG_SAVE_VALUE, tag);
      answer(LoadTable(on, file, [](SDKDriverC& d, const char* path) {
        d.ReadDitherTable(path, d.FindTag(kGammaTable), nullptr, nullptr);
      }));
      break;
    case FileKind::ModelSettings:
      ReadModelSettings(rig, file, start, transcript);
      break;
    case FileKind::ScannerSetup: {
      std::string error;
      const bool parsed = km::devsim::ParseConfig(file, &error).has_value();
      if (transcript) transcript->Text("parsed", std::to_string(parsed) + " " + error);
      break;
    }
    case FileKind::ScanParameters:
      ReadScanParameters(rig, on, file, transcript);
      break;
    case FileKind::ShadingCache:
      ReadShadingCache(rig, on, file, transcript);
      break;
    case FileKind::Count:
      break;
  }
  if (!on.host) return;
  // What the file left in the settings, before they go back.
  if (transcript) transcript->Text("settings", km::fuzz::SavedSettings(*on.host));
  // What the file changed goes back through the driver's own restore, to the values saved on the
  // settings' stacks before it: every setting after a settings file, the table after a table.
  // (Their defaults are not what a started driver holds: a new instance leaves the common
  // window's sample depth at 0 and a table's length follows its table.) A settings file that
  // stored nothing leaves the values as saved: they are dropped instead, and the count of saves
  // of every setting the driver keeps goes back as the restore takes it back. A preset whose
  // load stored nothing changed only its selection (one store): that setting alone is restored.
  switch (kind) {
    case FileKind::TagValues:
    case FileKind::Preset: {
      const StoreMark now = MarkStores(*on.driver);
      const bool onlySelection = selected && selected->ended == before.ended + 1 && !(now != *selected) &&
                                 selected->window == before.window && selected->subWindow == before.subWindow;
      if (now != before && !onlySelection) {
        on.host->Send(ZON_TAG_RESTORE_VALUE, 0);
        break;
      }
      if (onlySelection) on.driver->m_pStdTags[StdTagProfileNameSelect]->RestoreValue();
      on.host->Send(ZON_TAG_FLUSH_VALUE, 0);
      --on.driver->pM->m_nSaveValueDepth;
      break;
    }
    case FileKind::Gamma:
    case FileKind::Dither:
      for (uint16_t tag : {kGammaTable, kGammaLength}) on.host->Send(ZON_TAG_RESTORE_VALUE, tag);
      break;
    default:
      break;
  }
}

// The check mode's put-back check: the settings a driver saves once an input's file was read
// and put back are those it saved before the input. A difference ends the process at the input
// that leaves it (the comparison with a fresh driver would meet it only at the next input).
void CheckPutBack(const std::string& before, const std::string& after) {
  if (before == after) return;
  std::fprintf(stderr, "files: the put-back left the settings otherwise than before the input, at %s\n",
               km::fuzz::Transcript::FirstLineApart(before, after, "before:", "after: ").c_str());
  std::abort();
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  return km::fuzz::MutateKeepingCostlyModesRare(
      data, size, maxSize, seed, kKeepStarts, [](const uint8_t* input, size_t) { return AsksForStart(input); },
      [](uint8_t* input, size_t) { input[0] = static_cast<uint8_t>(input[0] & 0x7F); });
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheRig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rig& rig = TheRig();
  if (size == 0) return 0;
  if (!km::fuzz::CheckMode()) {
    ReadFile(rig, data, size, nullptr);
    return 0;
  }
  // The check mode: the file on the kept instance and on a new one (kept after), with the
  // settings each had before it; on each, the settings after the put-back are those before.
  auto runOn = [&](bool fresh) {
    if (fresh) rig.process.Release();
    km::fuzz::Transcript transcript;
    const bool onInstance = NeedsInstance(KindOf(data));
    std::string before;
    if (onInstance) {
      before = km::fuzz::SavedSettings(*rig.Kept().host);
      transcript.Text("settings before", before);
    }
    ReadFile(rig, data, size, &transcript);
    if (onInstance) CheckPutBack(before, km::fuzz::SavedSettings(*rig.Kept().host));
    return transcript;
  };
  km::fuzz::CheckReuse("files", [&] { return runOn(false); }, [&] { return runOn(true); });
  return 0;
}
