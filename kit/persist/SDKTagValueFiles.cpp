// Saving and restoring every public tag's values as entries of a profile section: the kit form
// through the driver's section writer and reader, the callback form through the host's callback.
#include <cstring>
#include <string>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/persist/SDKTagValueFiles.h"
#include "kit/tags/SDKTagBaseC.h"
#include "kit/tags/SDKTagSelectorC.h"
#include "runtime/hostobjects.h"

using km::runtime::HostObjectKind;

namespace {

// The tag selector calls back with (context, key, ..., file); the callback form passes this
// record in the file argument so that the host's callback and data reach the call. The context
// is the section, or the driver while the kit form runs.
struct WriteBridge {
  SDKHostProfileWrite pfn;
  const char* pszData;
};
struct ReadBridge {
  SDKHostProfileRead pfn;
  const char* pszData;
};

int32_t BridgeWrite(void* pContext, const char* pszKey, const char* pszValue, const char* pszFile) {
  const auto* bridge = reinterpret_cast<const WriteBridge*>(pszFile);
  return bridge->pfn(static_cast<const char*>(pContext), pszKey, pszValue, bridge->pszData);
}

int32_t BridgeRead(void* pContext, const char* pszKey, const char* pszDefault, char* pszBuffer, int32_t iSize,
                   const char* pszFile) {
  const auto* bridge = reinterpret_cast<const ReadBridge*>(pszFile);
  return bridge->pfn(static_cast<const char*>(pContext), pszKey, pszDefault, pszBuffer, iSize, bridge->pszData);
}

// The kit form's callbacks: the context is the driver (the tag-file mode is on).
SDKDriverBaseC& ContextDriver(const char* pContext) {
  auto* tagDriver = static_cast<SDKTagDriverC*>(const_cast<void*>(static_cast<const void*>(pContext)));
  return *static_cast<SDKDriverBaseC*>(tagDriver);
}

int32_t KitWrite(const char* pContext, const char* pszKey, const char* pszValue, const char*) {
  ContextDriver(pContext).WriteProfileValue(pszKey, pszValue);
  return 0;
}

int32_t KitRead(const char* pContext, const char* pszKey, const char* pszDefault, char* pszBuffer, int32_t iSize,
                const char*) {
  return ContextDriver(pContext).ReadProfileValue(pszKey, pszDefault, pszBuffer, iSize);
}

// The kit form's callbacks as the callback form takes them: a handle of the runtime. The runtime
// gives one function one handle, so every driver of the process shares it; it therefore stays
// registered for the life of the process (registering again answers the same handle), and no
// driver that ends its save can take it from another that is still saving.
uintptr_t KitWriteHandle() {
  return km::runtime::RegisterHostFunction(&KitWrite, HostObjectKind::Other);
}
uintptr_t KitReadHandle() {
  return km::runtime::RegisterHostFunction(&KitRead, HostObjectKind::Other);
}

// The kit form's callbacks take the driver for their context, which only the kit form's own
// operation (the tag-file mode) passes: from a host, the handles are refused.
void RefuseKitHandleOutsideFileMode(const SDKDriverBaseC& driver, uintptr_t handle, uintptr_t kitHandle) {
  if (!driver.m_bTagFileMode && handle == kitHandle) throw ZON_ERR_PARAM;
}

const char* TextOrNull(const char* psz) { return psz && *psz ? psz : "null"; }

// Clears the flags of a kit-form operation however it ends.
class FileModeC {
 public:
  explicit FileModeC(SDKDriverBaseC& driver) : m_Driver(driver) { m_Driver.m_bTagFileMode = true; }
  ~FileModeC() {
    m_Driver.m_bTagFileMode = false;
    m_Driver.m_strFileSection.clear();
  }
  FileModeC(const FileModeC&) = delete;
  FileModeC& operator=(const FileModeC&) = delete;

 private:
  SDKDriverBaseC& m_Driver;
};

// Sets the full-access flag and clears it at the end.
class FullAccessC {
 public:
  explicit FullAccessC(SDKDriverBaseC& driver) : m_Driver(driver) { m_Driver.m_bFullAccess = true; }
  ~FullAccessC() { m_Driver.m_bFullAccess = false; }
  FullAccessC(const FullAccessC&) = delete;
  FullAccessC& operator=(const FullAccessC&) = delete;

 private:
  SDKDriverBaseC& m_Driver;
};

// The walk of the first pass of a restore, over each public setting's selectors, when it reads
// entries that cannot refuse the file: where every setting with entries walks the same one
// selector over the same choices, each walk starts where the one before left the selector and
// does what it did, so one walk leaves what all of them leave. False, having done nothing, when
// the settings walk other selectors or several: the first pass itself must run.
bool WalkTheSharedSelector(SDKDriverBaseC& driver) {
  const SDKSelectorRecord* shared = nullptr;
  SDKTagBaseC* walker = nullptr;
  for (int32_t i = 0; i < driver.m_nTags; ++i) {
    SDKTagBaseC* tag = driver.m_pTags[i].pTag;
    if (!tag || tag->GetSelectorCount() == 0 || !tag->IsPublic() || !SDKTagSelectorC::HasProfileEntries(*tag)) continue;
    if (tag->GetSelectorCount() != 1) return false;
    const SDKSelectorRecord& record = tag->GetSelector(0);
    if (!record.pTag) return false;
    if (shared && (shared->pTag != record.pTag || shared->iChoiceCount != record.iChoiceCount)) return false;
    shared = &record;
    walker = tag;
  }
  if (!walker) return true;
  FullAccessC access(driver);
  SDKTagSelectorC(*walker, -1).WalkVersions();
  return true;
}

}  // namespace

std::string SDKDriverBaseC::GetSectionName() {
  char module[MAX_PATH + 1] = "";
  SDKGetModuleName(module);  // as the module's file spells it
  std::string section = module;
  section += '-';
  if (SDKTagBaseC* id = PersistTag(StdTagScannerID)) {
    if (const char* text = id->GetAscii()) section += text;
  }
  return section;
}

SDKTagBaseC* SDKDriverBaseC::PersistTag(SDKStdTag eTag) {
  if (m_pStdTags[eTag]) return m_pStdTags[eTag];
  const SDKStdTagInfo& info = kSDKStdTagInfo[eTag];
  if (info.pszName) return FindTagByName(info.pszName);
  for (int32_t i = 0; i < m_nTags; ++i) {
    if (m_pTags[i].pTag && m_pTags[i].pTag->GetTagID16() == info.wId) return m_pTags[i].pTag;
  }
  return nullptr;
}

void SDKDriverBaseC::WriteProfileValue(const char* pszKey, const char* pszValue) {
  m_ProfileWriter.Append(pszKey, pszValue);
}

int32_t SDKDriverBaseC::ReadProfileValue(const char* pszKey, const char* pszDefault, char* pszBuffer,
                                         int32_t iSize) {
  return m_ProfileReader.Lookup(pszKey, pszDefault, pszBuffer, iSize);
}

void SDKDriverBaseC::TagSaveFile(uintptr_t lParam1, uintptr_t lParam2) {
  SDKPrint(SDK_TRACE_OPAL_MSG, "TagSaveFile: Enter\n");
  const char* section = reinterpret_cast<const char*>(lParam1);
  const char* file = reinterpret_cast<const char*>(lParam2);
  m_strFileSection = section && *section ? section : GetSectionName();
  const std::string fileName = file && *file ? file : SDKIniUserPath();

  FileModeC mode(*this);
  m_ProfileWriter.Reset();
  m_bTagFileWalked = false;
  try {
    // The driver's own form of the save runs, so a model that filters or prepares a save does so
    // for the kit's files too.
    TagSaveFileEx(KitWriteHandle(), reinterpret_cast<uintptr_t>(fileName.c_str()));
  } catch (...) {
    m_ProfileWriter.Reset();
    SDKPrint(SDK_TRACE_OPAL_MSG, "TagSaveFile throwing error.\n");
    throw;
  }
  // A save whose walk the driver declined (a model saves nothing before it is started) leaves the
  // section as it was: an empty section would lose every setting kept there.
  if (!m_bTagFileWalked) {
    SDKPrint(SDK_TRACE_OPAL_MSG, "TagSaveFile: Exit\n");
    return;
  }
  // A section that cannot be written is reported: the caller must not take it as saved.
  if (int32_t result = m_ProfileWriter.Flush(m_strFileSection.c_str(), fileName.c_str())) {
    m_ProfileWriter.Reset();
    SDKPrint(SDK_TRACE_OPAL_MSG, "TagSaveFile throwing error.\n");
    throw result;
  }
  SDKPrint(SDK_TRACE_OPAL_MSG, "TagSaveFile: Exit\n");
}

void SDKDriverBaseC::TagRestoreFile(uintptr_t lParam1, uintptr_t lParam2) {
  SDKPrint(SDK_TRACE_OPAL_MSG, "TagRestoreFile: Enter\n");
  const char* section = reinterpret_cast<const char*>(lParam1);
  const char* file = reinterpret_cast<const char*>(lParam2);
  m_strFileSection = section && *section ? section : GetSectionName();
  const std::string fileName = file && *file ? file : SDKIniUserPath();

  FileModeC mode(*this);
  try {
    m_ProfileReader.Load(m_strFileSection.c_str(), fileName.c_str());
    // The driver's own form of the restore runs, so a model that filters a restore or brings its
    // settings back into line afterwards does so for the kit's files too.
    TagRestoreFileEx(KitReadHandle(), reinterpret_cast<uintptr_t>(fileName.c_str()));
  } catch (...) {
    SDKPrint(SDK_TRACE_OPAL_MSG, "TagRestoreFile throwing error.\n");
    throw;
  }
  SDKPrint(SDK_TRACE_OPAL_MSG, "TagRestoreFile: Exit\n");
}

void SDKDriverBaseC::TagSaveFileEx(uintptr_t lParam1, uintptr_t lParam2) {
  RefuseKitHandleOutsideFileMode(*this, lParam1, KitWriteHandle());
  auto pfn = km::runtime::ResolveHostFunction<int32_t(const char*, const char*, const char*, const char*)>(
      static_cast<uint32_t>(lParam1), HostObjectKind::Other);
  if (!pfn) throw ZON_ERR_PARAM;
  const char* data = reinterpret_cast<const char*>(lParam2);
  SDKPrint(SDK_TRACE_OPAL_MSG, "TagSaveFileEx: (%s) section=[%s]\n", TextOrNull(data),
           TextOrNull(m_strFileSection.c_str()));
  SaveTagEntries(pfn, data);
  SDKPrint(SDK_TRACE_OPAL_MSG, "TagSaveFileEx: Exiting!\n");
}

void SDKDriverBaseC::TagRestoreFileEx(uintptr_t lParam1, uintptr_t lParam2) {
  RefuseKitHandleOutsideFileMode(*this, lParam1, KitReadHandle());
  auto pfn = km::runtime::ResolveHostFunction<int32_t(const char*, const char*, const char*, char*, int32_t,
                                                      const char*)>(static_cast<uint32_t>(lParam1),
                                                                    HostObjectKind::Other);
  if (!pfn) throw ZON_ERR_PARAM;
  const char* pszData = reinterpret_cast<const char*>(lParam2);
  char data[128] = "";
  if (pszData) std::strncpy(data, pszData, sizeof data - 1);
  SDKPrint(SDK_TRACE_OPAL_MSG, "TagRestoreFileEx (%s) section=[%s]\n", TextOrNull(data),
           TextOrNull(m_strFileSection.c_str()));
  // The whole file is checked before any tag is set: a file that claims more than a tag can hold
  // is refused with every setting as it was.
  CheckTagEntries(pfn, pszData);
  RestoreTagEntries(pfn, pszData);
}

void SDKDriverBaseC::SaveTagEntries(SDKHostProfileWrite pfnWrite, const char* pszData) {
  if (!pfnWrite) throw ZON_ERR_PARAM;
  if (m_bTagFileMode) m_bTagFileWalked = true;
  const WriteBridge bridge{pfnWrite, pszData};
  const std::string section = GetSectionName();
  FullAccessC access(*this);
  for (int32_t i = 0; i < m_nTags; ++i) {
    SDKTagBaseC* tag = m_pTags[i].pTag;
    if (!tag || !tag->IsPublic()) continue;
    SDKTagSelectorC(*tag, -1).SaveProfile(&BridgeWrite, section.c_str(), reinterpret_cast<const char*>(&bridge));
  }
}

void SDKDriverBaseC::CheckTagEntries(SDKHostProfileRead pfnRead, const char* pszData) {
  if (!pfnRead) throw ZON_ERR_PARAM;
  // From the driver's own section reader, only a length entry can make the first pass refuse the
  // file (it reads the others to no end): without one, only what its walks leave on the selectors
  // is done, where that can be done alone.
  if (m_bTagFileMode && !m_ProfileReader.AnyKeyEndsWith(".Length") && WalkTheSharedSelector(*this)) return;
  const ReadBridge bridge{pfnRead, pszData};
  const std::string section = GetSectionName();
  FullAccessC access(*this);
  SDKTagSelectorC::EntryBuffers buffers;
  for (int32_t i = 0; i < m_nTags; ++i) {
    SDKTagBaseC* tag = m_pTags[i].pTag;
    if (!tag || !tag->IsPublic()) continue;
    SDKTagSelectorC(*tag, -1).CheckProfile(&BridgeRead, section.c_str(), reinterpret_cast<const char*>(&bridge), &buffers);
  }
}

void SDKDriverBaseC::RestoreTagEntries(SDKHostProfileRead pfnRead, const char* pszData) {
  if (!pfnRead) throw ZON_ERR_PARAM;
  const ReadBridge bridge{pfnRead, pszData};
  const std::string section = GetSectionName();
  FullAccessC access(*this);
  SDKTagSelectorC::EntryBuffers buffers;
  for (int32_t i = 0; i < m_nTags; ++i) {
    SDKTagBaseC* tag = m_pTags[i].pTag;
    if (!tag || !tag->IsPublic()) continue;
    SDKTagSelectorC(*tag, -1).RestoreProfile(&BridgeRead, section.c_str(), reinterpret_cast<const char*>(&bridge), &buffers);
  }
}
