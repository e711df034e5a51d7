// The gamma dialog: the information block of every channel handed to the maker's dialog library,
// the answer written back, and the push functions that open it and load a gamma table file.
#include "driver/settings/GammaDialog.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "classlib/DriverLog.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/core/SharedFilesLoadLibrary.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/DialogLibrary.h"
#include "driver/settings/GammaTags.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "platform/interfaces/ruvdlg.h"
#include "platform/msgbox.h"

namespace {

using km::ruvdlg::GammaDialogInfo;

// The caller record's flags, and the flag the model's option word adds.
constexpr int32_t kGammaDialogFlags = 7;
constexpr int32_t kGammaDialogModelFlag = 8;

// The colour a channel's curve is drawn in (0x00BBGGRR).
DWORD CurveColour(int32_t lCode) {
  switch (lCode) {
    case 0: case 1: case 0x80: case 0x81: return 0xFFFFFF;
    case 2: case 0x82: return 0x0000FF;
    case 3: case 0x83: return 0x00FF00;
    case 4: case 0x84: return 0xFF0000;
    default: return 0;
  }
}

void LoadFailureToLog(const char* pszText) { WriteLog(pszText); }

// A library loaded for one dialog and freed after it.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(HMODULE hModule) : m_hModule(hModule) {}
  ~LoadedLibrary() {
    if (m_hModule) FreeLibrary(m_hModule);
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  FARPROC Find(const char* pszName) const { return m_hModule ? GetProcAddress(m_hModule, pszName) : nullptr; }

 private:
  HMODULE m_hModule;
};

// The block's arrays and texts, owned by the driver for the one call and freed on every path,
// each free written to the driver log.
struct GammaDialogArrays {
  explicit GammaDialogArrays(size_t n)
      : names(n), lplpCurveName(n, nullptr), tables(n), lplpGamma(n, nullptr), lpfGammaParameter(n, 0.0F),
        lpnGammaMode(n, 0), lpGammaColor(n, 0), codes(n, 0) {}
  ~GammaDialogArrays() {
    for (size_t i = 0; i < names.size(); ++i) {
      Trace("lplpCurveName[i]", lplpCurveName[i]);
      Trace("lplpGamma[i]", lplpGamma[i]);
    }
    Trace("lplpCurveName", lplpCurveName.data());
    Trace("lplpGamma", lplpGamma.data());
    Trace("lpfGammaParameter", lpfGammaParameter.data());
    Trace("lpnGammaMode", lpnGammaMode.data());
    Trace("lpGammaColor", lpGammaColor.data());
  }
  GammaDialogArrays(const GammaDialogArrays&) = delete;
  GammaDialogArrays& operator=(const GammaDialogArrays&) = delete;

  static void Trace(const char* pszName, const void* p) {
    if (p) LogPrintf("GammaDialog : delete [] %s 0x%08x", pszName, static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
  }

  std::vector<std::string> names;
  std::vector<const char*> lplpCurveName;
  std::vector<std::vector<int32_t>> tables;
  std::vector<int32_t*> lplpGamma;
  std::vector<float> lpfGammaParameter;
  std::vector<int32_t> lpnGammaMode;
  std::vector<DWORD> lpGammaColor;
  std::vector<int32_t> codes;  // the channel code of each curve
};

double FactorValue(const SDKRatC& factor) {
  return factor.GetDenominator() == 0 ? 0.0
                                      : static_cast<double>(factor.GetNumerator()) / factor.GetDenominator();
}

// Every channel of GammaColor's list as it is stored: nothing is set to read it, so the dialog's
// opening changes nothing (not even the selected preset).
void CollectChannels(PelmoTagSetC& tags, GammaDialogArrays& arrays) {
  SDKChoiceHolderC choice;
  tags.GammaColor.GammaColorC::GetChoice(choice);
  for (size_t i = 0; i < arrays.codes.size(); ++i) {
    const auto n = static_cast<int32_t>(i);
    const int32_t lCode = choice->GetLong(n);
    arrays.codes[i] = lCode;
    arrays.names[i] = tags.GammaColor.GammaColorC::GetChoiceText(n, 0);
    arrays.lplpCurveName[i] = arrays.names[i].c_str();
    arrays.lpGammaColor[i] = CurveColour(lCode);
    const GammaChannelInfo* channel = FindGammaChannel(lCode);
    if (!channel) {
      // What the faces read without a channel: the factor 1/1, the free curve.
      arrays.lpfGammaParameter[i] = 1.0F;
      arrays.lpnGammaMode[i] = 1;
      continue;
    }
    auto& table = dynamic_cast<SDKTagLongC&>(tags.Member(channel->table));
    const int32_t lLength = std::max(tags.Member(channel->length).GetLong(0), kGammaTableLength);
    const int32_t lStored = std::min(lLength, table.GetLength());
    std::vector<int32_t>& entries = arrays.tables[i];
    entries.resize(static_cast<size_t>(lLength));
    // The stored entries, whatever the mode; a table shorter than its length goes on straight.
    for (int32_t j = 0; j < lLength; ++j)
      entries[static_cast<size_t>(j)] = j < lStored ? table.SDKTagLongC::GetLong(j) : std::min(j, 255);
    arrays.lplpGamma[i] = entries.data();
    arrays.lpfGammaParameter[i] = static_cast<float>(FactorValue(tags.Member(channel->factor).GetRational(0)));
    arrays.lpnGammaMode[i] = tags.Member(channel->mode).UserGetLong(0) == 0 ? 1 : 0;
  }
}

// A restore of GammaColor's saved value when the write-back ends, a throw included.
class SavedChannel {
 public:
  explicit SavedChannel(SDKTagBaseC& tag) : m_Tag(tag) { m_Tag.SaveValue(); }
  ~SavedChannel() {
    try {
      m_Tag.RestoreValue();
    } catch (int32_t) {
    }
  }
  SavedChannel(const SavedChannel&) = delete;
  SavedChannel& operator=(const SavedChannel&) = delete;

 private:
  SDKTagBaseC& m_Tag;
};

// The dialog's answer, channel by channel through the selector and the faces.
void WriteBack(PelmoTagSetC& tags, const GammaDialogInfo& info, const GammaDialogArrays& arrays) {
  tags.Gamma = 1;
  {
    SavedChannel saved(tags.GammaColor);
    for (size_t i = 0; i < arrays.codes.size(); ++i) {
      tags.GammaColor = arrays.codes[i];
      if (const GammaChannelInfo* channel = FindGammaChannel(arrays.codes[i])) {
        tags.GammaMode.SetLong(0, 0);
        SDKTagBaseC& table = tags.Member(channel->table);
        const int32_t lLength = tags.Member(channel->length).GetLong(0);
        const int32_t* entries = info.lplpGamma[i];
        const auto lHanded = static_cast<int32_t>(arrays.tables[i].size());
        for (int32_t j = 0; entries && j < std::min(lLength, lHanded); ++j) table.SetLong(j, entries[j]);
      }
      tags.GammaMode.SetLong(0, 1);
      // A factor that is no number keeps the one the channel had; the twin holds the rest to
      // its limits.
      const float fFactor = info.lpfGammaParameter[i];
      if (std::isfinite(fFactor)) {
        const double held = std::clamp(static_cast<double>(fFactor), 0.0, 100.0);
        tags.GammaFactor = SDKRatC(static_cast<int32_t>(held * 10.0 + 0.5), 10);
      }
      tags.GammaMode.SetLong(0, info.lpnGammaMode[i] == 0 ? 1 : 0);
    }
  }
  tags.Gamma = info.lGammaOn != 0 ? 1 : 0;
}

SDKDriverC* ModelOf(SDKDriverBaseC* pDriver) { return dynamic_cast<SDKDriverC*>(pDriver); }

}  // namespace

namespace km::driver {

int32_t ShowGammaSettingsDialog(SDKDriverC& driver, HWND hOwner) {
  try {
    SDKContextGuardC context(&driver);
    SharedFilesLoaderC loader;
    loader.SetLoadFailureCallback(GetWriteLogMode() != 0 ? &LoadFailureToLog : nullptr);
    const LoadedLibrary library(loader.Load("ruvdlg.dll", nullptr, 0));
    auto pfnShow = reinterpret_cast<km::ruvdlg::ShowGammaDialogFn>(library.Find("ShowGammaDialogA"));
    if (!pfnShow) return kErrGammaDialogLibrary;

    PelmoTagSetC& tags = driver.Tags();
    SDKChoiceHolderC choice;
    tags.GammaColor.GammaColorC::GetChoice(choice);
    GammaDialogArrays arrays(static_cast<size_t>(std::max(choice->GetCount(), 0)));
    CollectChannels(tags, arrays);

    HelpTopicRequest help{&driver, kGammaDialogHelpId};
    const char* pszTitle = driver.LocaliseText("Gamma Settings");
    const std::string title = pszTitle ? pszTitle : "Gamma Settings";
    const int32_t lFlags =
        kGammaDialogFlags | ((driver.pM && (driver.pM->m_dwModelOptions & 1)) ? kGammaDialogModelFlag : 0);
    km::ruvdlg::ColorDialogCaller caller = DialogLibraryCaller(help, lFlags, title.c_str());

    const bool bDocument = tags.E_DocumentTag.IsAvailable();
    GammaDialogInfo info{};
    info.dwSize = bDocument ? km::ruvdlg::kGammaDialogInfoSize : km::ruvdlg::kGammaDialogInfoSizeNoDocument;
    info.pHeader = &caller;
    info.lCurveCount = static_cast<int32_t>(arrays.codes.size());
    info.lplpCurveName = arrays.lplpCurveName.data();
    info.lTableSize = kGammaTableLength;
    info.lplpGamma = arrays.lplpGamma.data();
    info.lMaxLevel = 255;
    info.lpfGammaParameter = arrays.lpfGammaParameter.data();
    info.fMaxFactor = static_cast<float>(FactorValue(tags.GammaFactor.GetFactorMaximum()));
    info.fMinFactor = static_cast<float>(FactorValue(tags.GammaFactor.GetFactorMinimum()));
    info.lGammaOn = tags.Gamma.GetLong(0) != 0 ? 1 : 0;
    info.lpnGammaMode = arrays.lpnGammaMode.data();
    info.lpGammaColor = arrays.lpGammaColor.data();
    info.lDocument = bDocument && tags.E_DocumentTag.GetLong(0) == 1 ? 1 : 0;

    std::string face;
    const int32_t lPointSize = DialogLibraryFont(driver, face);
    const int32_t lResult = DialogLibraryCode(pfnShow(hOwner, &info, face.c_str(), lPointSize));
    if (lResult == 0) WriteBack(tags, info, arrays);
    return lResult;
  } catch (int32_t lCode) {
    return lCode;
  } catch (const std::bad_alloc&) {
    return ZON_ERR_NOMEM;
  } catch (...) {
    return ZON_ERR_SOFTWARE;
  }
}

int32_t SDKGammaDlgFunc(SDKDriverBaseC* pDriver, HWND hOwner) {
  SDKDriverC* pModel = ModelOf(pDriver);
  if (!pModel) return ZON_ERR_SOFTWARE;
  const int32_t lResult = ShowGammaSettingsDialog(*pModel, hOwner);
  if (lResult != 0 && lResult != ZON_ERR_CANCEL) pModel->MessageBoxById(hOwner, lResult, nullptr, MB_OK | MB_ICONWARNING);
  return lResult;
}

int32_t SDKOpenGammaFunc(SDKDriverBaseC* pDriver, HWND hOwner) {
  SDKDriverC* pModel = ModelOf(pDriver);
  if (!pModel) return ZON_ERR_SOFTWARE;
  SDKTagBaseC* pTable = nullptr;
  SDKTagBaseC* pLength = nullptr;
  if (!GetGammaTablePair(*pModel, pTable, pLength)) return ZON_ERR_PARAM;
  pTable->SaveValue();
  try {
    pModel->LoadGammaFile(pTable, pLength, reinterpret_cast<uintptr_t>(hOwner));
  } catch (int32_t) {
    pTable->RestoreValue();
    throw;
  }
  pTable->FlushValue();
  pModel->RedrawGammaCurves();
  return 0;
}

}  // namespace km::driver
