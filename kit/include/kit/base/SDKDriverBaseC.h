// SDKDriverBaseC: the kit's driver class.
//
// One object of the model's driver class, derived from this one, exists per open driver
// instance. It holds the instance's state that every kit part shares: the link to the host's
// context block and driver chain, the tag table through which every setting is found, the
// registered dialog controls, and the flags of the batch. Its virtual operations are the seams
// at which the model's driver class plugs in.
//
// The driver serves the host's tag requests (SDKHostTagRequestsC works on its tag table) and hands
// pages over through its page flow (m_PageFlow), whose scan steps are the driver's own virtual
// operations (SDKScanStepsC); the kit's defaults are those of SDKScanStepsC.
//
// Threads: host messages arrive on the host thread; the scan and filter threads read the batch
// flags (m_bScanning, m_bScanCancel, m_bScanStop, ScanState, m_dwOwnerThreadId), which are
// therefore atomics. The tag table is written on the host thread only.
//
// A batch still running when the driver goes must end before the model's part of the object is
// destroyed, since the scan thread runs the model's steps: EndDriver ends it, and the model's
// destructor calls EndBatch when it cannot be sure EndDriver ran.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/base/DriverInstanceBlock.h"
#include "kit/base/SDKHelpC.h"
#include "kit/base/SDKHostTagRequests.h"
#include "kit/base/SDKToolTipsC.h"
#include "kit/base/SDKPageFlowC.h"
#include "kit/base/SDKScanStepsC.h"
#include "kit/base/SDKStandardTags.h"
#include "kit/base/SDKStandardValues.h"
#include "kit/base/SDKTexts.h"
#include "kit/dialogs/SDKDialogTypes.h"
#include "kit/filters/CFilterManager.h"
#include "kit/persist/SDKProfileSection.h"
#include "kit/persist/SDKTagValueFiles.h"
#include "kit/preview/SDKGrayHazeSettings.h"
#include "kit/tags/SDKAsciiChoiceItemC.h"
#include "kit/tags/SDKDefValueC.h"
#include "kit/tags/SDKTagDriverC.h"
#include "platform/types.h"
#include "platform/ui/tabcontrol.h"

class SDKTagBaseC;
class SDKDriverBaseC;
class SDKSheetEngineC;
class SDKCustCtrlC;
class SDKPreviewC;
class CIPManager;

// Deletes the driver's image-processing manager (kit/ipmanager), where its class is complete.
struct SDKIPManagerDeleter {
  void operator()(CIPManager* pManager) const;
};

// One entry of the tag table: the tag and its 16-bit id (0 until the start of the driver).
struct SDKTagEntry {
  SDKTagBaseC* pTag;
  uint16_t wTagID;
};

// The next element of the host's driver chain, as the host gives it with ZON_DRV_SETNEXT:
// {message function, value, handle, value}. The function is a handle registered with the kit
// runtime (a ZonMessageProc); the handle is the element's own.
struct SDKNextElement {
  uint32_t dwFunction;
  uint32_t dwValue1;
  uint32_t dwHandle;
  uint32_t dwValue2;
};
static_assert(sizeof(SDKNextElement) == 16);

// A node of the driver's list of live dialog controls (SDKCustCtrlC, kit/controls, derives from
// it): a circular doubly linked list through a sentinel node that the driver holds, which links
// to itself while the list is empty. A node unlinks itself when it goes.
class SDKControlListNodeC {
 public:
  SDKControlListNodeC() = default;
  SDKControlListNodeC(const SDKControlListNodeC&) = delete;
  SDKControlListNodeC& operator=(const SDKControlListNodeC&) = delete;

  // Links the node right after pHead (the front of the list when pHead is its sentinel), taking
  // it out of any list first.
  void LinkAfter(SDKControlListNodeC* pHead);
  // Takes the node out of its list; nothing when it is in none.
  void Unlink();
  bool IsLinked() const { return m_pNext != this; }

  ~SDKControlListNodeC() { Unlink(); }

  SDKControlListNodeC* m_pNext = this;
  SDKControlListNodeC* m_pPrev = this;
};

// The page hand-over state of the host thread.
enum SDKScanState : int32_t { ScanIdle = 0, ScanStart = 1, ScanTags = 2, ScanData = 3 };

// The host's paint callback: a code (1 attach, 2 detach), 0 and the host's value; negative
// answers refuse.
using SDKPaintCallback = int32_t (*)(uint32_t dwCode, uint32_t dwReserved, uint32_t dwValue);
inline constexpr uint32_t SDK_PAINT_ATTACH = 1;
inline constexpr uint32_t SDK_PAINT_DETACH = 2;

// The chain levels: the driver level (0), stack, page and zone.
inline constexpr int32_t SDK_CHAIN_LEVELS = 4;

class SDKDriverBaseC : public SDKTagDriverC,
                       public SDKHostTagDriverC,
                       public SDKScanStepsC,
                       public SDKStandardValuesC {
 public:
  SDKDriverBaseC();
  virtual ~SDKDriverBaseC();
  SDKDriverBaseC(const SDKDriverBaseC&) = delete;
  SDKDriverBaseC& operator=(const SDKDriverBaseC&) = delete;

  // ---- Tag table ----
  // Appends {tag, 0}; without memory the tag is not registered.
  void AddTag(SDKTagBaseC* pTag) override;
  // By id; GetTag throws ZON_ERR_NOTAG when absent, FindTag answers null. Ids are filled in at
  // the start of the driver, so before it only id 0 is found.
  SDKTagBaseC* GetTag(uint16_t wTagID);
  SDKTagBaseC* FindTag(uint16_t wTagID) override;
  // By name, without regard to case; the first entry of the table with that name. An ASCII name
  // is found through the name index, which the first lookup after a tag was added builds again.
  SDKTagBaseC* GetTagByName(const char* pszName) override;
  SDKTagBaseC* FindTagByName(const char* pszName);
  // Reads every tag's id into the table (after the start of the driver).
  void FixUpTagIDs();

  // ---- What tags ask of their driver ----
  SDKTagBaseC* GetWindowTag() override { return m_pTagWindow; }
  SDKTagBaseC* GetSubWindowTag() override { return m_pStdTags[StdTagSubWindow]; }
  bool IsOwnerThread() override;
  bool IsScanning() override { return m_bScanning.load(); }
  bool GetIgnoreAvailability() override { return m_bFullAccess; }
  SDKDriverBaseC* KitDriverBase() final { return this; }
  void SetIgnoreAvailability(bool bIgnore) override { m_bFullAccess = bIgnore; }
  void TagTrace(const char* pszLine) override;
  // The localised form of a text in the next of the kit's rotating text buffers, looked up inside
  // the driver's resource context; the text itself when there is no translation.
  const char* LocaliseText(const char* pszText) override;
  // The tags' read cache, switched for every tag of the table at once.
  bool GetTagCacheFlag() override { return m_bTagCache; }
  void EnableTagCache() override;
  void DisableTagCache() override;
  bool GetTagFileMode() override { return m_bTagFileMode; }

  // ---- What the host's tag requests ask of their driver ----
  int32_t GetTagCount() override { return m_nTags; }
  SDKTagBaseC* GetTagEntry(int32_t i, uint16_t& wId) override;
  // The connection tag (Config_1) keeps the flag; nothing happens while the driver has no such tag.
  void ClearConnectionAnyText() override;
  // Throws the connection tag's device list away (and its any-text choice): the next choice
  // request builds it afresh from the devices present. Nothing without the tag.
  void DiscardConnectionList();
  void SetCounterValue(int32_t i, int32_t lValue) override;
  bool SendToNextElement(uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2, int32_t& lAnswer) override;
  void TraceRequest(const char* pszLine) override;
  void TracePageHandOver(const char* pszLine) override;
  // Memory blocks of the runtime's chain pool: zero-filled, null when the runtime has none.
  void* AllocRuntimeBlock(uint32_t dwSize) override;
  void FreeRuntimeBlock(void* pBlock) override;

  // ---- Live controls ----
  // Refreshes every live control from the front of the list to its end (the ProfileNameSelect
  // tag first, when the start of the driver cached it); iFlag is the refresh value the controls
  // read while it runs. A refresh that throws stops the walk and the code goes on.
  void UpdateControls(int32_t iFlag);
  // Number of controls in the list.
  int32_t ControlCount() const;
  // The sentinel of the list (a control links itself after it when its window is made).
  SDKControlListNodeC* GetControlList() { return &m_ControlList; }
  // Reloads the list of presets of the ProfileNameSelect tag before the controls are refreshed
  // (the tag's own RefreshProfileList with 0, SDKProfileListTagC); nothing while the start cached
  // no such tag, or the tag has no list of its own (this model's driver has none).
  virtual void RefreshProfileList();
  // The ProfileNameSelect tag's operation after its refresh (its CancelProfileSelection): a
  // cancelled modal property sheet calls it with 0 once the settings are back.
  virtual void CancelProfileSelection(int32_t iValue);

  // ---- The host's chain ----
  // The instance's own handle (the context block's), 0 before ZonMain gave the block.
  uint32_t OwnHandle() const { return m_pContextBlock ? m_pContextBlock->dwSelfHandle : 0; }
  // Passes a message the kit does not serve to the next element of the current level: the code
  // masked to its low 12 bits; 0 without a next element.
  int32_t ForwardMessage(uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2);
  // Sends a message with its full code to the next element of the current level; 0 when the
  // level has no message function.
  int32_t SendToNext(uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2);
  // SendToNext for a level or data request (a new or an end of a stack, page or zone, new data):
  // while the next element has it, a level or data request the element sends the instance back
  // is refused (RefuseFromChain).
  int32_t SendRequestToNext(uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2);
  // Throws ZON_ERR_PARAM, with a trace line naming the operation, while the next element handles
  // one of the instance's level or data requests: a request of its own from there would open or
  // close levels under the one the instance is moving, or nest without end.
  void RefuseFromChain(const char* pszOperation) const;
  // Puts a message into the host's chain through the kit runtime; its answer is not used.
  void SendThroughRuntime(uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2);
  // ZON_DRV_SETNEXT and its counterpart: the current level's next-element record.
  void SetNext(const SDKNextElement* pRecord);
  void GetNext(SDKNextElement* pRecord);

  // ---- Host messages ----
  // Serves one host message and answers in the host result form: 0 or more for success; a
  // failure carries the error number in the high 16 bits and m_wErrorTag in the low 16 bits.
  virtual int32_t HandleMessage(uintptr_t hHandle, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2);
  // ZON_DRV_GET_STRING: writes the text of an error code (plain or in the host result form) into
  // the host's buffer when there is one; answers 1.
  int32_t GetString(uint32_t dwValue, char* pszText);
  // The module instance handle.
  virtual HMODULE GetModuleHandle();

  // Takes one device lock for ZonMain to release after the message. The release is left
  // pending only once the lock is held; a failed lock releases its count and throws on.
  void LockDeviceForMessage();

  // ---- Life cycle (the model's class calls the kit's versions in the middle of its own) ----
  // Opening: the help object set up, the connection tags initialised and defaulted, their
  // pointers looked up.
  virtual void NewDriver();
  // The help object from the definition table's section (14010 its flags, bit 0 enabling it;
  // 14011 the help file's name, else the driver's) and the help file it finds: at opening from
  // the common section 150, at start from the model's section once the model is known.
  void SetUpHelp(int32_t nSection);
  // Finds the configured scanner and opens it; shows the configure dialog at most once. Answers
  // the result of setting the ScannerID text; throws the last open error, else
  // ZON_ERR_NODEVICE, when no scanner matches.
  virtual int32_t CheckConfiguration();
  // Completes the instance: standard values, tag ids and pointers, defaults, a device lock.
  virtual void StartDriver();
  // Drains a running batch, releases the device.
  virtual void EndDriver();
  // ZON_DRV_PERMS: lParam1 is the model text (a host address), lParam2 the permission word.
  virtual int32_t DriverPerms(uintptr_t lParam1, uintptr_t lParam2);
  // True accepts a matched scanner on a real connection.
  virtual bool AcceptDevice(const char* pszIdentification);
  // The name of supported model number nModel (150, 151, ...), null when there is none.
  virtual const char* GetModelNameText(int32_t nModel);
  // Puts the scan area kept in inches back to its defaults.
  void ResetInchArea();
  // True for the tags the opening prepares (ScannerID, Config_1, the network tags ...).
  static bool IsConnectionTagName(const char* pszName);
  // The device operations the life cycle needs beside Open and Close. Without a device: nothing
  // to initialise, every match fails, the connection is not simulated.
  virtual void DeviceInit(int32_t iFlags);
  virtual void DeviceUninit();
  virtual int32_t DeviceSetTimeout(int32_t iMilliseconds);
  virtual bool DeviceMatch(const char* pszExpected, const char* pszMask, int32_t iLength);
  virtual bool DeviceIsSimulated();
  virtual void DeviceSetSimulated(bool bSimulated);
  // -- end of life cycle --

  // ---- Operations of other kit parts. The kit's answers here are those of a driver without
  //      the part: messages go on down the chain, tags that are not there have no effect. ----
  // Dialogs.
  virtual int32_t SetDialog(uintptr_t lParam1, uintptr_t lParam2);
  virtual void AboutDialog(uintptr_t lParam1);
  virtual void ConfigureDialog(uintptr_t lParam1);
  virtual void MoreDialog(uintptr_t lParam1);
  virtual void AreaDialog(uintptr_t lParam1, uintptr_t lParam2);
  virtual int32_t ExtendedDialog(uintptr_t lParam1, uintptr_t lParam2);
  virtual int32_t WiaDialog(uintptr_t lParam1, uintptr_t lParam2);
  virtual int32_t GetExtendedErrorLength();
  virtual int32_t GetExtendedError(uintptr_t lParam1, uintptr_t lParam2);
  // Tag and choice requests of the host: TagRequest answers the gets (its answer is the
  // result), TagSetting applies a setting before the dispatch passes it on.
  virtual int32_t TagRequest(uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2);
  virtual void TagSetting(uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2);
  void TagSetDefault(uint16_t wTagID) override;
  virtual void TagSaveValue(uint16_t wTagID);
  virtual void TagRestoreValue(uint16_t wTagID);
  virtual void TagSetLong(uint16_t wTagID, int16_t iWindow, int32_t lValue);
  // The host's text setting (ZON_TAG_SET_ASCII) for the kit's own callers: traced, the connection
  // tag's device list asked for, the first back window followed; answers 0.
  virtual int32_t TagSetAscii(uint16_t wTagID, const char* pszText);
  virtual int32_t TagGetLongNE(uint16_t wTagID, int16_t iWindow, int32_t lFallback);
  virtual void TagSaveFile(uintptr_t lParam1, uintptr_t lParam2);
  virtual void TagRestoreFile(uintptr_t lParam1, uintptr_t lParam2);
  virtual void TagSaveFileEx(uintptr_t lParam1, uintptr_t lParam2);
  virtual void TagRestoreFileEx(uintptr_t lParam1, uintptr_t lParam2);
  // Batch and page levels, page hand-over.
  virtual int32_t NewLevel(uintptr_t hHandle, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2);
  virtual int32_t EndLevel(uintptr_t hHandle, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2);
  virtual int32_t NewData(uintptr_t hHandle, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2);
  virtual void StartPage(int32_t iFlag);
  virtual int32_t PutData(uintptr_t pBuffer, uint16_t wLength, uint16_t wFlags);
  virtual void Forward(uintptr_t lParam1);
  virtual int32_t PageLoaded(uintptr_t lParam1);
  virtual int32_t ScanAheadClear();
  // Ends a running batch (cancelled, its queue drained, its threads joined); nothing without one.
  void EndBatch();

  // ---- Scan steps: the kit's answers (SDKScanStepsC has the others) ----
  // The kit's batch and page loop on the scan thread (kit/base/SDKScanPageLoop.cpp, below).
  void ScanPages(uint32_t dwPagesToScan, uint32_t dwFlags) override;
  void SetScanCancel() override { m_PageFlow.SetScanCancel(); }
  void SetScanStop() override { m_PageFlow.SetScanStop(); }
  // The additional filter thread's kit body: the pages pass through unchanged, from the scan
  // queue (or the container queue) to the next stage's queue.
  void CustomFilterPages() override;
  void PostFilterPages() override;
  // A pipeline tag message applied to the driver's tags and, with bForward, passed down the chain;
  // the message is deleted, a non-zero answer of the chain is thrown.
  void ApplyTagLongMessage(SDKMsgTagLongC* pMsg, bool bForward) override;
  void ApplyTagRatMessage(SDKMsgTagRatC* pMsg, bool bForward) override;
  void ApplyTagAsciiMessage(SDKMsgTagAsciiC* pMsg, bool bForward) override;
  // Gamma and dither tables, counters, presets, network sharing, imprinter.
  virtual int32_t SendGamma(uint16_t wTable);
  virtual int32_t SendDither(uint16_t wTable);
  virtual int32_t ReadGammaFile(uint16_t wTable, uintptr_t lParam2);
  virtual int32_t ReadDitherFile(uint16_t wTable, uintptr_t lParam2);
  virtual void GetCounterTags(uint16_t wSize, uintptr_t lParam2);
  virtual void SetCounterTags(uintptr_t lParam2);
  virtual int32_t ProfileSave(uintptr_t lParam2);
  virtual int32_t ProfileDelete(uintptr_t lParam2);
  virtual int32_t ProfileImport(uintptr_t lParam2);
  virtual int32_t NetworkShareScanner(uintptr_t lParam2);
  virtual int32_t NetworkStopSharingScanner(uintptr_t lParam1, uintptr_t lParam2);
  virtual int32_t NetworkAddConfig(uintptr_t lParam2);
  virtual int32_t NetworkDeleteConfig(uintptr_t lParam2);
  virtual int32_t EndorserPrintString(uintptr_t lParam2);
  // The device part of the driver object. Without a device: opening and locking fail with
  // ZON_ERR_NODEVICE, an unlock finds no lock, closing does nothing.
  virtual void Open(const char* pszConnection);
  virtual void Close();
  virtual void LockDeviceThrow();
  virtual void UnlockDeviceThrow();
  virtual int32_t NetworkRespond();
  virtual int32_t NetworkOpen();
  virtual int32_t NetworkOpenDialog(uintptr_t lParam1, uintptr_t lParam2);

  // ---- Standard values and the scan area (kit/base/SDKStandardValues*.cpp, SDKPageSizes*.cpp) ----
  // The image type of the current settings: 0 bitonal, 1 grey, 2 colour.
  int32_t GetImageType();
  // Fills the standard values from the model's definition table (once, at the start).
  virtual void InitStandardTags();
  // True when the scan-option group of bit 2 (value 4) is kept.
  virtual bool KeepScanOptions(uint32_t dwScanOptions);
  virtual void BuildPageSizeList();
  virtual SDKRatC GetAreaValueA();
  virtual SDKRatC GetAreaValueB();
  virtual bool PageSizeFits();
  virtual bool SupportsTotalOrientation();
  virtual int32_t GetAreaEntryA(int32_t iAxis);
  virtual int32_t GetAreaEntryB(int32_t iAxis);
  virtual void GetInchAreaLimits(int32_t iAxis, SDKRatC* pMin, SDKRatC* pMax);
  virtual void GetPixelAreaLimits(int32_t iAxis, int32_t* pMin, int32_t* pMax, int32_t* pSizeStep,
                                  int32_t* pPositionStep);
  virtual int32_t GetAreaPixels(int32_t iAxis, bool bSize);
  virtual int32_t GetAreaPixelsDriver(int32_t iAxis, bool bSize);
  int32_t RoundedBitsPerSample();
  // True when the current settings are of image type iKind (0 bitonal, 1 grey, 2 colour).
  bool CheckImageType(int32_t iKind);
  // True for a palette image: the model offers palette codes and PhotoMetric is 3.
  bool IsPaletteImage();
  // ((DataOrientation - ScanOrientation) mod 4) + 1, each 1 without its tag: 1 no turn,
  // 2 and 4 a quarter turn.
  int32_t GetOrientationDelta();
  // The packed width and length of the selected page size (the PageSize tag's item whose text
  // is the tag's current text; 0 and 0 when there is none).
  void SelectedPageSize(int32_t& lWidth, int32_t& lLength);
  // The value of an orientation tag, 1 when the driver has none.
  int32_t OrientationValue(SDKStdTag eTag);
  // The current resolution of an axis (non-zero: X).
  SDKRatC AxisResolution(int32_t iAxis);
  // The kit's default scan step before each side's data: the page's parameter tags.
  virtual void ScanForwardTags(uint32_t dwFlags);
  // A tag the driver reaches directly; null until it was looked up, and when absent.
  SDKTagBaseC* StdTag(SDKStdTag eTag) const { return m_pStdTags[eTag]; }
  // -- end of standard values --

  // ---- Persistence: tag value files, presets, gamma and dither tables, counters ----
  // Tag value files (kit/persist/SDKTagValueFiles.cpp). The kit form (TagSaveFile,
  // TagRestoreFile: section and file name texts, either may be null) writes and reads one section
  // at once through the driver's section buffers; the callback form (TagSaveFileEx,
  // TagRestoreFileEx) takes a host callback registered with the runtime as
  // HostObjectKind::Other (SDKHostProfileWrite / SDKHostProfileRead, kit/persist/SDKTagValueFiles.h)
  // and its data, and calls it once per entry on a save. A restore reads every entry twice: a
  // first pass refuses the whole file (ZON_ERR_PARAM, no setting changed) when a length entry
  // claims more than its tag can hold (SDKTagSelectorC::RestoreProfile), the second sets the tags.
  // The walks under both forms, each over every public tag with the callback and its data
  // (ZON_ERR_PARAM for a null callback); the full-access flag is set while they run. The
  // callback's data is handed to it unchanged, so a caller may pass a record of its own there
  // instead of a file name. A restore is CheckTagEntries, then RestoreTagEntries. The kit form
  // goes through the virtual callback form with the kit's own callbacks (a runtime handle every
  // driver shares, registered for the life of the process), so a model's override runs for it
  // too; a kit-form save whose override declined the walk (a model that saves nothing before its
  // start) leaves the section as it was. Reading the kit form's
  // section, CheckTagEntries leaves out the first pass for a section without length entries,
  // which could refuse nothing, and does only what that pass's walks do to the selectors.
  void SaveTagEntries(SDKHostProfileWrite pfnWrite, const char* pszData);
  void CheckTagEntries(SDKHostProfileRead pfnRead, const char* pszData);
  void RestoreTagEntries(SDKHostProfileRead pfnRead, const char* pszData);
  // The driver's own settings section: the module name, "-" and the ScannerID text (when the
  // driver has that tag).
  std::string GetSectionName();
  // The kit form's write target and read source: the section writer and reader.
  virtual void WriteProfileValue(const char* pszKey, const char* pszValue);
  virtual int32_t ReadProfileValue(const char* pszKey, const char* pszDefault, char* pszBuffer, int32_t iSize);

  // Presets (kit/persist/SDKPresets*.cpp). Buffers carry their size; a path that does not fit
  // leaves the buffer empty. Names are the presets' own names; their files are escaped.
  virtual int32_t GetPresetsFolder(char* pszBuffer, size_t iSize);
  virtual int32_t GetPresetFileName(const char* pszName, char* pszBuffer, size_t iSize);
  virtual void EscapePresetName(const char* pszName, char* pszBuffer, size_t iSize);
  // 1 when a key of the first file is missing from the second or differs (case ignored).
  virtual int32_t CompareProfileINIFiles(const char* pszFirst, const char* pszSecond);
  virtual int32_t WriteDefaultPreset(bool bPreserve);
  // The localised "[Default]" first, then the preset files' names; at most iMaximum items.
  virtual int32_t BuildProfileList(SDKAsciiChoiceItemC* pItems, int32_t& iCount, int32_t iMaximum);
  virtual int32_t ProfileSaveCurrent(uint32_t dwFlags);
  virtual bool ProfileExists(const char* pszName);
  // The name, or its first free variant "name[n]" (n from 2), shortened before the suffix where the
  // file name has no room for it; empty when no variant fits.
  virtual void MakeUniqueProfileName(const char* pszName, char* pszBuffer, size_t iSize);
  // How many characters of a preset's (escaped) name its file name keeps; 0 without a folder.
  size_t PresetNameRoom();
  virtual int32_t WritePresetDescription(const char* pszDescription, const char* pszFile);
  virtual int32_t ProfileLoad();
  virtual int32_t ProfileDeleteSelected();
  // A copy of the presets folder around a settings dialog; a restore replaces the folder's files
  // only once the copy is known complete, and keeps the backup when it cannot finish.
  void BackupPresets();
  void RestorePresets();
  void DiscardPresetsBackup();
  // A tag these operations reach: the one the start of the driver found, else looked up now
  // (by name, or by id once the ids are read); null when absent.
  SDKTagBaseC* PersistTag(SDKStdTag eTag);

  // Gamma and dither tables (kit/persist/SDKTableFiles.cpp).
  virtual int32_t LoadGammaFile(SDKTagBaseC* pTable, SDKTagBaseC* pSize, uintptr_t hwndOwner);
  virtual int32_t SendGammaTag(SDKTagBaseC* pTable);
  virtual int32_t LoadDitherFile(SDKTagBaseC* pPattern, SDKTagBaseC* pRows, SDKTagBaseC* pColumns,
                                 uintptr_t hwndOwner);
  virtual int32_t SendDitherTag(SDKTagBaseC* pPattern);
  // Asks the user for a table file (bDither: a dither pattern); false when cancelled. The kit
  // has no open-file dialog of its own yet and answers false.
  virtual bool ChooseTableFile(bool bDither, uintptr_t hwndOwner, char* pszPath, size_t iSize);
  // The loaders' work on a chosen file; errors are thrown and the tags are left as they were.
  void ReadGammaTable(const char* pszPath, SDKTagBaseC* pTable, SDKTagBaseC* pSize);
  void ReadDitherTable(const char* pszPath, SDKTagBaseC* pPattern, SDKTagBaseC* pRows, SDKTagBaseC* pColumns);

  // Counters and the imprinter example (kit/persist/SDKCounterTags.cpp, SDKImprinterExample.cpp).
  virtual int32_t GetImprinterExampleString(char* pszBuffer, size_t iSize);
  virtual const char* GetNextCode(const char* pszPosition, char* pszCode, size_t iSize);
  virtual int32_t ReplaceSubstring(std::string& text, const char* pszFind, const char* pszReplacement);
  // -- end of persistence --

  // ---- Dialog runner, kit dialogs, base-class services ----
  // Runs a dialog of the driver module modally (a property sheet with SDK_DLG_PROPERTY_SHEET),
  // every tag's value saved around it unless SDK_DLG_KEEP_VALUES: 0 when accepted, ZON_ERR_CANCEL
  // when cancelled with SDK_DLG_CANCEL_RESULT (0 without), else the failed dialog's end code.
  int32_t SDKRunDialog(HWND hwndParent, const char* pszName, uint32_t dwFlags);
  // Creates the driver's modeless dialog and answers 0 at once; the host record (may be null)
  // receives the window and gives the run's flags and the OK and cancel callbacks.
  int32_t SDKRunModelessDialog(HWND hwndParent, const char* pszName, SDKModelessHostRecord* pRecord,
                               uint32_t dwFlags);
  // Calls the dialog's exit-cancel handler with (driver, 0) when the module exports one.
  void SDKCallExitCancelHandler(const char* pszName);
  // Calls a handler of a dialog when the module exports it; false when it does not.
  bool CallDialogHandler(const std::string& name, const char* pszSuffix, HWND hwnd, int32_t& lResult);
  // Passes a dialog command to the first registered control inside the dialog with that id.
  virtual void DispatchControlCommand(WPARAM wParam, HWND hwndDialog);
  // The first live control whose child's parent or grandparent is the dialog and whose id is
  // dwId (compared whole); FindDialogControl stores it (null when none) and answers its
  // IsPushControl, PushControlById calls its OnPush.
  bool FindDialogControl(uint32_t dwId, HWND hwndDialog, SDKCustCtrlC** ppControl);
  void PushControlById(uint32_t dwId, HWND hwndDialog);
  // The kit dialogs. GetDialogName writes the template name or property-sheet description of
  // kind 0 (settings), 1 (More) or 2 (extended) into a buffer of SDK_DIALOG_NAME_SIZE.
  virtual void ClearFirstShowFlag();
  virtual void GetDialogName(int32_t iKind, char* pszName, uint8_t* pbSheet, uint32_t* pdwFlags);
  static constexpr size_t SDK_DIALOG_NAME_SIZE = 8192;
  // Base-class services: the scan window after a batch, the set-up hook, colour picking in the
  // preview, the extended error text, and the preview of a page through the host's chain.
  void ResetScanWindow() override;
  virtual void DriverSetupHook();
  virtual int32_t SelectColorBegin(int32_t lValue);
  virtual int32_t SelectColorEnd(int32_t bKeep);
  virtual SDKPreviewC* FindPreviewControl();
  // The model's extended text of an error code; the kit's writes an empty text and answers -4403.
  virtual int32_t GetExtendedError(int32_t lCode, char* pszText);
  // ZON_DRV_GET_EXTENDED_ERROR: the model's extended text, else the GetString text; answers 0.
  int32_t GetExtendedErrorText(uint32_t dwValue, char* pszText);
  virtual void SetupPreviewChain();
  int32_t RunPreview();
  int32_t AcquirePreviewImages(std::vector<SDKPreviewItemC>& items);
  // The image container of the last preview item of a window, or null.
  void* GetPreviewImage(int32_t iWindow);
  // The preset dialogs. ProfileNewDialog runs "PROFILE_NEW" with the selected preset's name
  // offered (empty for the default preset) and selects the new name when it is accepted; its
  // exit handler ConfirmProfileOverwrite saves, or answers ZON_ERR_CANCEL to keep the dialog open.
  // ConfirmProfileDelete and ProfileImportDialog throw the failure's code; a missing preset tag
  // is thrown as ZON_ERR_NOTAG.
  virtual int32_t ProfileNewDialog(HWND hwndParent);
  virtual int32_t ConfirmProfileDelete(HWND hwnd);
  virtual int32_t ProfileImportDialog(HWND hwnd);
  virtual int32_t ProfileNewHook(HWND hwnd);
  virtual int32_t ConfirmProfileOverwrite(HWND hwnd);
  // The dialog state the kit's tag classes ask about: a settings dialog open with flag 0x1 or
  // 0x10; and for 0x40, no ModeLimit restriction and either no settings dialog or one with 0x40.
  bool IsDialogFlag1();
  bool IsDialogFlag10();
  bool IsDialogFlag40();
  // Ends the preset-management mode of a dialog: accepted, the backup goes and the current
  // settings are saved into the selected preset; otherwise the presets folder is put back.
  void EndPresetMode(bool bAccepted);
  // Property sheets (kit/dialogs/SDKPropertySheet.cpp): the page list is "|"-separated template
  // names (counting stops at the first empty one), the caption format takes "%1" or "%s". Modal:
  // 0 after OK; after Cancel ZON_ERR_CANCEL with flag 0x4, else 0 (ZON_ERR_CANCEL too when the
  // sheet cannot be made). Modeless: 0, the sheet's window in the record.
  int32_t RunPropertySheet(HWND hwndParent, const char* pszCaptionFormat, const char* pszPageList, uint32_t dwFlags,
                           int32_t bModeless, SDKModelessHostRecord* pRecord);
  // The engine's state, made when first asked for.
  SDKSheetEngineC& SheetEngine();
  // The sheet's operations, in the order of the driver's table. AddSheetItem and
  // AddSheetItemSpec queue an item for the next sheet and answer its identifier; both answer 0
  // before the driver is started. AddSheetItemSpec reads "ControlText,Side,DialogName[,Label]"
  // (the side "top", "left", "right" or "bottom" in any case, another word is top) and throws
  // ZON_ERR_SOFTWARE for an empty side or dialog name.
  virtual int32_t AddSheetItem(const char* pszDialogName, int32_t lSide, const char* pszLabel);
  virtual int32_t AddSheetItemSpec(const char* pszItem);
  // A tooltip's request for its text (TTN_GETDISPINFO of the top level's tooltip): a tag's choice
  // text when the tool names a tag, else the module's string numbered after the control (or, for
  // a combo box's own list, after the combo box), else the control's text; localised, in one of
  // the kit's rotating text buffers (kit/base/SDKToolTips.cpp).
  virtual void GetToolTipText(NMHDR* pNotification);
  // A level of tooltips for a dialog or the page shown: true when the dialog got one (and must
  // remove it when it ends); nothing while tooltips are unavailable.
  bool CreateDialogToolTips(HWND hwndDialog);
  void RemoveDialogToolTips();
  // Default: every tag to its default, twice, and the controls refreshed; 0.
  virtual int32_t DefaultAllTags(HWND hwndPage, const char* pszTemplate);
  // Copy: nothing in the kit; 0.
  virtual int32_t CopySettings(HWND hwndPage, const char* pszTemplate);
  // The HTML topic "<help file>::/<topic>.htm" when help is enabled and is HTML help.
  virtual void ShowContextHelp(HWND hwnd, const char* pszTopic);
  // A hook of the same form that the kit does not call; 0.
  virtual int32_t SheetHook(HWND hwnd, const char* pszTopic);
  // The sheet's buttons, zero-terminated, in their order: Default (6) unless flag 0x100, Copy (7)
  // with 0x200, the separator 8466, OK (1), Cancel (2), Help (9) when help is enabled with flag
  // 0x2000 and is HTML help, Apply (12321) with 0x4000.
  virtual const int32_t* GetSheetButtonIds();
  // The sheet window is being destroyed; nothing in the kit.
  virtual void OnSheetDestroy();
  // -- end of dialogs --

  // ---- Network sharing ----
  // The property pages of the network manager, "|"-separated.
  virtual const char* GetNetworkPageNames();
  // Runs the network manager's pages as a modal property sheet that keeps its changes; the
  // caption names the scanner unless the page list gives its own. Throws ZON_ERR_SOFTWARE when
  // there are no pages.
  virtual void NetworkManagerDialog(HWND hwndParent, uint32_t dwFlags);
  // -- end of network sharing --

  // ---- Supplied by the model's class ----
  virtual const SDKDefValueEntry* GetDefaultValueTable() = 0;
  virtual bool IsDialogOpen() = 0;

  // ---- The batch and page loop (kit/base/SDKScanPageLoop.cpp) ----
  // ScanPages runs one batch: it selects the source, calls ScanBatchStart, then per page side
  // ScanPageStart, ScanForwardTags, ScanReadData / ScanReadDataNext until ZON_ERR_ENDZONE,
  // ScanPageFinish and ScanPageCleanup, and last ScanBatchFinish; it queues each side's window
  // start, data, window done, Window tag and next page. Tag values are frozen (the tag cache) around
  // the batch start and from each page start to its finish. ScanPageFinish and ScanBatchFinish run
  // once on every path once their start ran; a cancel ends with ZON_ERR_CANCEL after the sheet.
  // The steps steer the loop through the members below (on the scan thread).
  // Resolves the ScanType for this attempt (automatic: by the Feeder bits, 0x1000 in dwFlags never
  // falls back to the flatbed) and sets the side, the duplex flag, the window and the page count.
  void SelectScanSource(uint32_t dwFlags, bool& bTryFlatbed);
  // Advances the Window tag after a side and queues it (window 1 is sent as 0).
  virtual void NextSide(uint32_t dwFlags);
  // Applies every tag message of the end-of-page queue to the driver's tags and queues it.
  void ReplayEndOfPage();
  // JobSepDetected = 1 into the scan queue at once or at the end of the sheet (bNow on a back side
  // means at once, on a front side at the end).
  void QueueJobSepDetected(bool bNow);
  // Acts on the batch-separation mode (tag 0x1060, default 1) and answers it: 2 ends the page here
  // and lets the next continue it, 3 ends the batch after the page, 4 flushes the end-of-page
  // queue and throws ZON_ERR_NOPAGE.
  int32_t CheckBatchSepMode();
  // A stand-in page when the side count has changed: window start, JobSepDetected, a batch
  // separator and a next page.
  void SideChanged();
  int32_t m_iNumberOfPages = 0;     // sides still to scan; -1 no limit
  int32_t m_lPagesScanned = 0;
  bool m_bFront = true;
  bool m_bDuplex = false;
  int32_t m_iCurrentWindow = 0;     // 1.. front windows, -1.. back windows, 0 without windows
  bool m_bSimulateNopage = false;   // the batch ends after this page as if the feeder were empty
  bool m_bContinueScan = false;     // cleared by a batch separation that ends the batch
  bool m_bReadData = false;         // more blocks to read on this page
  bool m_bBatchSepOnPage = false;   // a separator was found on this page
  bool m_bPageContinues = false;    // the next page continues this one (no window start)
  int32_t m_lDetectJobSep = 0;      // DetectJobSep, read at each batch start
  // -- end of the batch and page loop --

  // ---- Members ----
  int32_t m_nDialogCount = 0;
  HWND m_hwndDialog = nullptr;          // owns the kit's message boxes while a dialog shows
  int32_t m_nTags = 0;
  SDKTagEntry* m_pTags = nullptr;
  // The name index: an open-addressed table (a power of two long, at most half full) of table
  // positions + 1 (0 for an empty slot), placed by the hash of the name with A-Z folded to a-z.
  // It holds the first entry of each ASCII name, as the table stood when it was built:
  // m_nIndexedTags is that table's length, -1 while there is no index. A lookup on any thread
  // builds it again under m_NameIndexLock when the table has grown.
  std::vector<int32_t> m_NameSlots;
  std::atomic<int32_t> m_nIndexedTags{-1};
  std::mutex m_NameIndexLock;
  void BuildNameIndex();
  uint32_t m_dwDialogFlags = 0;
  int32_t m_bInDialog = 0;
  int32_t m_bPresetMode = 0;
  uint32_t m_pfnPaint = 0;              // the host's paint callback (a runtime handle)
  uint32_t m_pPaintData = 0;
  // The preview: the image window asks the preview control to refresh (scrolled, zoomed, colour
  // pick begun or ended); the colour-pick marker (654321 while no colour is picked); a preview
  // ran through the preview button.
  bool m_bPreviewRefresh = false;
  int32_t m_lColorPickMarker = 654321;
  bool m_bPreviewDone = false;
  bool m_bErrorDisplay = false;  // set by the preview button while it shows a preview's failure
  SDKGrayHazeSettings m_GrayHaze;  // the preview's grey veil
  bool m_bFullAccess = false;
  int32_t m_nModel = -1;
  bool m_bRefreshing = false;
  bool m_bTimerRefresh = false;  // set by the timer control around its refresh of the controls
  bool m_bPanelChanged = false;       // set before a panel read; the read may clear it (nothing changed)
  DWORD m_dwWorkingThreadId = 0;      // the thread that reads the panel for the timer control
  bool m_bStarted = false;
  bool m_bFirstShow = true;
  std::atomic<DWORD> m_dwOwnerThreadId{0};
  SDKNextElement m_Next[SDK_CHAIN_LEVELS] = {};
  int32_t m_nLevel = 0;
  bool m_bOpeningLevel = false;  // NewLevel runs
  bool m_bStartingData = false;  // NewData runs
  bool m_bChainRequest = false;  // a level or data request is with the next element
  DriverInstanceBlock* m_pContextBlock = nullptr;
  uint16_t m_wErrorTag = 0;
  std::atomic<int32_t> ScanState{ScanIdle};
  std::atomic<bool> m_bScanning{false};
  std::atomic<bool> m_bScanCancel{false};
  std::atomic<bool> m_bScanStop{false};
  DWORD m_dwLastBatchMessageTime = 0;
  DWORD m_dwLastMessageTime = 0;
  bool m_bShowTagInfo = false;
  bool m_bUnlockAfterMessage = false;
  int32_t m_nContextDepth = 0;
  char m_szModuleName[256] = "";
  bool m_bTagCache = false;
  bool m_bListingDevices = false;
  bool m_bSeveralWindows = false;
  bool m_bTagFileMode = false;           // settings entries go through the driver's profile reader and writer
  bool m_bTagFileWalked = false;         // the kit form's save walked the tags (a model may decline the walk)
  // The last page's counter values (tags 0x6E3, 0x6EA, 0x6EB, 0x6EC), as its tag messages gave them.
  int32_t m_lCounterValues[4] = {};
  // Tag pointers cached by the start of the driver (null until then, and when absent).
  SDKTagBaseC* m_pTagWindow = nullptr;
  SDKTagBaseC* m_pStdTags[SDK_STD_TAG_COUNT] = {};
  // -- members of the standard values --
  bool m_bDeviceInitialised = false;    // set by the first configuration attempt
  bool m_bConfigureShown = false;       // the configure dialog ran for this instance
  // The image-processing manager, made by the start of the driver (null before and after its
  // end) with the component mode, bar-code version and settings flag the definition table gives.
  std::unique_ptr<CIPManager, SDKIPManagerDeleter> m_pIPManager;
  // Whether the definition table lets detection components (value 13200 bit 0) and processing
  // components (13100 bit 0) run with the current image settings: with their bit 1, or for bitonal
  // images.
  bool AllowsDetectionComponents();
  bool AllowsProcessingComponents();
  // Makes the manager (kit/ipmanager/SDKDriverIP.cpp).
  void StartImageProcessing();
  // The bar-code types the manager's detection looks for, from the type list tag (0x69C): its
  // values in order but 0 and 8, at most 32. Nothing without the tag (this model has none) or a
  // manager; the manager's list is emptied first.
  void LoadIPSelection();
  // Set by the batch loop from the scan type; read by ScanForwardTags.
  bool m_bFrontSideScanned = true;
  bool m_bBackSideScanned = false;
  // -- end --
  // -- members of persistence --
  SDKProfileSectionWriterC m_ProfileWriter;
  SDKProfileSectionReaderC m_ProfileReader;
  std::string m_strFileSection;          // the section of the running kit-form save or restore
  std::string m_strPresetsBackup;        // the presets backup folder, empty when there is none
  bool m_bExampleMode = false;           // set while the imprinter example text is built
  // -- end --
  // -- members of the dialogs --
  std::unique_ptr<SDKControlClassesC> m_pControlClasses;
  std::unique_ptr<SDKModelessDlgParamsC> m_pModelessDialog;
  std::unique_ptr<SDKContextGuardC> m_pModelessContext;
  std::vector<SDKPreviewItemC> m_PreviewItems;
  std::unique_ptr<SDKColorSelection> m_pColorSelection = std::make_unique<SDKColorSelection>();
  std::unique_ptr<SDKSheetEngineC> m_pSheetEngine;
  int32_t m_alSheetButtonIds[8] = {};  // GetSheetButtonIds' answer, rebuilt at each call
  SDKHelpC m_Help;
  SDKToolTipsC* m_pToolTips = &SDKToolTipsC::Instance();
  // -- end --
  // -- members of network sharing --
  // -- end --
  // The hand-over of pages; built after the batch flags and chain records it works on.
  SDKPageFlowC m_PageFlow{*this, *this};
  // ---- pagefinish: the scan type ----
  // The ScanType setting is 4 or 5 (both sides of the sheet); set by the next-side step.
  bool m_bDuplexScanType = false;
  // ---- end pagefinish ----
  // ---- kitfilter: the kit filter thread (kit/base/SDKFilterPages.cpp) ----
  // The runtime pipe the page takes: empty (no kit filter thread), "ZONIP",
  // "G42RUN|RUN2RAS|ZONIP", "ZONROT,1|ZONIP", "ZONROT", "ZONROT,1" or "fake pipe".
  std::string GetFilterPipe() override;
  // One of the image-processing settings is on: kit tag 0x1521, BarcodeEnabled,
  // PatchcodeEnabled, BlackBorderRemoval or Deskew exists and is not 0.
  bool ImageProcessingOn();
  // The kit filter thread's body: FilterPages between the page flow's filter queues, with COM
  // initialised on the thread while image processing is on; RunFilterPagesOn between others.
  void RunFilterPages() override;
  void RunFilterPagesOn(SDKQueueC* pInput, SDKQueueC* pOutput);
  // The kit filter thread's machine: each page of pInput into an image container, read back
  // through the runtime (or the image-processing components) into a pipe end on pOutput, its
  // held tags behind it; ends with the batch's end in pOutput, whatever happens.
  void FilterPages(SDKQueueC* pInput, SDKQueueC* pOutput);
  // Reads an image container as one page into pOutput (window start, its tags and data from
  // the reader, window done, next page, scan done): 0, ZON_ERR_NOPAGE without a container, or
  // the runtime's failure (shown in the error box).
  virtual int32_t ReadContainerImage(void* pImage, SDKQueueC* pOutput);
  // What a page asks of the image-processing components.
  static constexpr uint32_t kIPMarkComponent = 1;     // a component (tag 0x1521, deskew, borders)
  static constexpr uint32_t kIPMarkDeskewBorder = 2;  // deskew or black-border removal
  static constexpr uint32_t kIPMarkCodes = 4;         // barcode or patch-code detection
  // The external image-processing components: dwMarks (kIPMark*) says which the settings
  // ask for. The kit's body gives the manager the settings of the tags and has it build the
  // batch's lists; answers whether there are any to run (never without a manager). A throw fails
  // the batch's set-up (-4614).
  virtual bool PrepareImageComponents(uint32_t dwMarks);
  // Runs the batch's processing list for the page's kind on the page's container, the processed
  // page into the pipe end.
  virtual void RunImageComponents(void* pImage, uint32_t dwMarks, const SDKNextElement& pipeEnd);
  // Runs the batch's detection list on the page's container and reports the codes found into the
  // pipe end.
  virtual void DetectImageCodes(void* pImage, const SDKNextElement& pipeEnd);
  std::atomic<bool> m_bFilterThreadRunning{false};
  // The driver's own filters (kit/filters): emptied at each batch start, given the head of the
  // queue chain, filled by AddFilters and, when it then holds filters, closed by the kit filter
  // thread (CMainFilter) and started; its output feeds the next stage.
  SDKQueueC* StartFilterChain(SDKQueueC* pInput) override;
  void WaitFilterChain() override { m_FilterManager.WaitAll(); }
  // Adds the driver's filters to the chain; the kit adds none.
  virtual void AddFilters(CFilterManager& /*manager*/) {}
  // Closes the chain with the kit filter thread (CMainFilter, left out when it cannot be made)
  // and sets m_bMainFilterCreated: the kit filter thread's queues are the manager's output before
  // and after it, and its two events are made. The batch's start calls it when the chain holds
  // filters and none of them made it (AddFilters may).
  virtual void CreateMainFilter();
  bool m_bMainFilterCreated = false;
  CFilterManager m_FilterManager;
  // ---- end kitfilter ----

 private:
  int32_t ToHostResult(int32_t lCode) const;
  int32_t ServeMessage(uintptr_t hHandle, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2);
  int32_t DialogBracket(const char* pszTrace, int32_t (*pfnRun)(SDKDriverBaseC&, uintptr_t, uintptr_t),
                        uintptr_t lParam1, uintptr_t lParam2);
  void SetPaintCallback(uintptr_t lParam1, uintptr_t lParam2);
  void Reconnect();
  int32_t PageStatus(uintptr_t lParam1, uintptr_t lParam2);

  SDKControlListNodeC m_ControlList;
};

// Makes the model's driver object; throws ZON_ERR_NOMEM when it cannot be allocated. The model
// defines it; ZonMain calls it on ZON_DRV_NDRIVER.
SDKDriverBaseC* CreateDriver();
