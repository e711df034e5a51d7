// CIPManager: the driver's one owner of what concerns the external image-processing components
// between scans: the saved processing list, the bar-code and patch-code settings texts, the eight
// values of the two fixed steps (deskew, black-border removal) and the bar-code types to look for;
// the table between the host's bar-code type ids and the components' type bits; the configuration
// run (Configure), which builds a processing list from the settings, lets the user edit it in the
// selection dialog (or the bar-code settings in the component's own dialog) and takes it apart
// again; and what the kit filter loop uses while pages are scanned: the processing and detection
// lists, the page tag set of the current page and the report of the codes found.
//
// The driver makes one at its start (SDKDriverBaseC::StartDriver) and keeps it for its life. It is
// used by the host thread (the settings and Configure) and, between a batch's start and end, by
// the kit filter thread (the lists, the page tag set, the report).
#pragma once

#include <cstdint>
#include <vector>

#include "kit/ipmanager/SDKIPComponents.h"
#include "platform/types.h"

class SDKDriverBaseC;
class SDKTagBaseC;
struct SDKNextElement;

// The host interface's bar-code type ids and the components' type bits, in table order.
struct SDKBarcodeTypeEntry {
  int32_t lTypeId;
  uint32_t dwBit;
};
inline constexpr SDKBarcodeTypeEntry kBarcodeTypeTable[] = {
    {1, 0x00000020},  {2, 0x00000100},  {3, 0x00000002},  {4, 0x00000001},  {8, 0},
    {12, 0x00000008}, {13, 0x00000080}, {14, 0x00000040}, {15, 0x00000004}, {18, 0x00000010},
    {21, 0x00000200}, {22, 0x00000400}, {31, 0x00000800}, {33, 0x00400000}, {17, 0x00800000},
    {6, 0x01000000},  {34, 0x02000000}, {35, 0x04000000}, {5, 0x08000000},  {36, 0x10000000},
    {32, 0x20000000}, {0, 0}};
// The type id that has no bit: carried through the type tag beside the list.
inline constexpr int32_t kBarcodeTypeNoBit = 8;
// The type ids of patch codes 2, 3 and T in the report.
inline constexpr int32_t kPatchcodeType2 = 9, kPatchcodeType3 = 10, kPatchcodeTypeT = 11;

// The tags a found code reaches the host as.
inline constexpr uint16_t TAG_BARCODE_TYPE = 0x06C2;
inline constexpr uint16_t TAG_BARCODE_LEFT = 0x06C3;
inline constexpr uint16_t TAG_BARCODE_TOP = 0x06C4;
inline constexpr uint16_t TAG_BARCODE_WIDTH = 0x06C5;
inline constexpr uint16_t TAG_BARCODE_HEIGHT = 0x06C6;
inline constexpr uint16_t TAG_BARCODE_TEXT = 0x06C7;
// The list tag of the bar-code type ids.
inline constexpr uint16_t TAG_BARCODE_TYPES = 0x069C;

// Configure's kinds.
enum SDKIPConfigureKind : int32_t {
  SDK_IP_CONFIGURE_ALL = 0,          // detection and, where allowed, the fixed steps
  SDK_IP_CONFIGURE_LIST = 1,         // the processing steps only
  SDK_IP_CONFIGURE_BARCODE = 2,      // the bar-code component's own settings dialog
  SDK_IP_CONFIGURE_ALL_NOFIXED = 3,  // detection, without the deskew, border and crop rows
  SDK_IP_CONFIGURE_LIST_NOFIXED = 4  // the processing steps, without those rows
};

// The page tag set of the current page: a container of the kit runtime (ordinals 310 to 315 and
// 319), one at a time.
class CIPPageTagsC {
 public:
  CIPPageTagsC() = default;
  CIPPageTagsC(const CIPPageTagsC&) = delete;
  CIPPageTagsC& operator=(const CIPPageTagsC&) = delete;
  ~CIPPageTagsC() { Close(); }
  // A new set (the one held before is closed first): the runtime's status, negative on failure.
  int32_t Open();
  // The runtime's answers: 0, or negative when the set refuses (none open, already finished).
  int32_t SetTag(uint16_t wTag, uint32_t dwValue);
  int32_t AddData(const void* pData, int32_t iLength);
  int32_t Finish();
  // A tag's value, or lFallback when the set has none.
  int32_t GetTag(uint16_t wTag, int32_t lFallback = 0);
  // Releases the set; the runtime's answer (0 when none was open).
  int32_t Close();
  void* Handle() const { return m_hPageTags; }

 private:
  void* m_hPageTags = nullptr;
};

class CIPManager {
 public:
  explicit CIPManager(SDKDriverBaseC* pDriver);
  virtual ~CIPManager();
  CIPManager(const CIPManager&) = delete;
  CIPManager& operator=(const CIPManager&) = delete;

  // 0 clears the module fields; 1 and 3 (a run or batch begins) tell the runtime (305), 2 (it
  // ends) frees the module and tells the runtime (304); not in component mode. Others: nothing.
  virtual void Command(int32_t iCode);

  // ---- Settings the start of the driver gives ----
  void SetComponentMode(bool bOn) { m_bComponentMode = bOn; }
  void SetBarcodeVersion(int32_t nVersion) { m_nBarcodeVersion = nVersion; }
  void SetSettingsFlag(uint8_t bFlag) { m_bSettingsFlag = bFlag; }
  bool GetComponentMode() const { return m_bComponentMode; }
  int32_t GetBarcodeVersion() const { return m_nBarcodeVersion; }
  uint8_t GetSettingsFlag() const { return m_bSettingsFlag; }

  // ---- The bar-code types ----
  // The type ids of the table in its order, 0-terminated (in component mode the twelve before id
  // 31). A copy of the caller's own, not one buffer kept for the process: each manager holds
  // its own table, and a second caller would overwrite the ids the first still reads.
  std::vector<int32_t> GetBarcodeTypeIds() const;
  void ClearBarcodeTypes() { m_nBarcodeTypeCount = 0; }
  // Appends an id; the list holds at most 32 (false when full).
  bool AddBarcodeType(int32_t lTypeId);
  bool HasBarcodeType(int32_t lTypeId) const;
  int32_t GetBarcodeTypeCount() const { return m_nBarcodeTypeCount; }
  // The list made of the table rows whose bit is in the mask, in table order.
  void SetTypesFromMask(uint32_t dwMask);
  // The bits of the table rows whose id is in the list.
  uint32_t GetTypeMask() const;
  // The list from the type tag's values (0 and 8 skipped, at most 32 ids); null: no tag.
  void LoadTypesFromTag(SDKTagBaseC* pTag);
  // The list into the type tag: its ids in table order, then 8 when the tag held it, then 0 up to
  // the tag's default count; never past that count.
  void StoreTypesToTag(SDKTagBaseC* pTag);
  bool IsTypeTagBound() const { return m_bTypeTagBound; }

  // ---- The texts ----
  // Null or empty clears the text.
  void SetProcessListText(const char* pszText);
  const char* GetProcessListText() const { return m_pszProcessList; }
  void SetBarcodeSettings(const char* pszText);
  // The bar-code settings; while there are none, the settings of a new bar-code component (null
  // when it is not installed).
  const char* GetBarcodeSettings();
  // The bar-code settings as they stand (null: detection off), without asking a component.
  const char* GetBarcodeSettingsText() const { return m_pszBarcodeSettings; }
  // With no text and bUseDefault, the settings of a new patch-code component (COM must be on).
  void SetPatchcodeSettings(bool bUseDefault, const char* pszText);
  const char* GetPatchcodeSettings() const { return m_pszPatchcodeSettings; }

  // ---- The fixed steps ----
  void SetFixedStepValues(int32_t bDeskew, int32_t nDeskewFillColor, int32_t nDeskewDirection, int32_t bBlackBorder,
                          int32_t nColorThreshold, int32_t nGreyThreshold, int32_t nColorContrast,
                          int32_t nGreyContrast);
  void GetFixedStepValues(int32_t* pbDeskew, int32_t* pnDeskewFillColor, int32_t* pnDeskewDirection,
                          int32_t* pbBlackBorder, int32_t* pnColorThreshold, int32_t* pnGreyThreshold,
                          int32_t* pnColorContrast, int32_t* pnGreyContrast) const;

  // ---- Lists ----
  // The step of that name nearest the list's end, and its index from 1 (0 and null: none).
  SDKComPtr<km::ipcomp::IIPStep> FindStep(km::ipcomp::IIPProcessList* pList, const char* pszName, int32_t* pIndex);
  SDKComPtr<km::ipcomp::IIPStep> FindPatchcodeStep(km::ipcomp::IIPProcessList* pList, int32_t* pIndex);
  // Puts the wanted fixed steps at the head of the list: deskew first, black-border removal second.
  void InsertFixedSteps(km::ipcomp::IIPProcessList* pList, bool bFlag = false);

  // ---- A configuration run ----
  // Kinds SDKIPConfigureKind. Answers 1 for the bar-code dialog (kind 2), else 0; throws
  // ZON_ERR_PARAM without the template "ZONIPDIALOG", and component errors it does not ignore.
  int32_t Configure(int32_t iKind, HWND hwndOwner);

  // ---- The filter loop ----
  // The list run on bitonal pages (the saved steps and the fixed steps), or with bWithoutSavedList
  // the one run on grey and colour pages (the fixed steps only).
  SDKComPtr<km::ipcomp::IIPProcessList> CreateProcessList(bool bWithoutSavedList);
  // The configured detection steps.
  SDKComPtr<km::ipcomp::IIPProcessList> CreateDetectionList();
  // Sends the codes a processing run found down the chain element: per code its type, text and
  // four values as tags, then ZON_DRV_BARDATAREADY.
  void ReportResults(km::ipcomp::IIPResult* pResult, const SDKNextElement& next);
  void ReportBarcodeResult(km::ipcomp::IIPResultItem* pItem, const SDKNextElement& next);
  // A batch: its lists, built for the kit filter loop's marks (SDKDriverBaseC::kIPMark*): the
  // bitonal pages' list with the component mark, the grey and colour pages' list with the
  // deskew-or-border mark, the detection list with the codes mark. Answers whether there is one.
  bool BeginBatch(uint32_t dwMarks);
  // Runs the list for the kind of the page of a page tag set and reads the processed page into the
  // pipe end; false when the batch has no list for that kind. Component errors and the runtime's
  // failures are thrown.
  bool ProcessPage(void* pPageTags, const SDKNextElement& pipeEnd);
  // Runs the detection list on the page and reports the codes found into the pipe end.
  void DetectCodes(void* pPageTags, const SDKNextElement& pipeEnd);
  // Releases the batch's lists.
  void EndBatch();
  // The current page's tag set (the kit filter loop fills it page by page): a new set (the one
  // held before is released), its tags and bytes, its end, a tag's value (0 when it has none),
  // its release; the runtime's answers.
  int32_t OpenPageTags() { return m_PageTags.Open(); }
  int32_t SetPageTag(uint16_t wTag, uint32_t dwValue) { return m_PageTags.SetTag(wTag, dwValue); }
  int32_t AddPageData(const void* pData, int32_t iLength) { return m_PageTags.AddData(pData, iLength); }
  int32_t FinishPageTags() { return m_PageTags.Finish(); }
  int32_t GetPageTag(uint16_t wTag) { return m_PageTags.GetTag(wTag, 0); }
  int32_t ClosePageTags() { return m_PageTags.Close(); }
  void* GetPageTagsHandle() const { return m_PageTags.Handle(); }

  SDKDriverBaseC* GetDriver() const { return m_pDriver; }

 private:
  static char* CopyText(const char* pszText);
  // The bar-code component of the manager's version.
  const CLSID& BarcodeClass() const;
  const IID& BarcodeInterface() const;
  int32_t ConfigureRun(int32_t iKind, HWND hwndOwner);
  void TakeListApart(km::ipcomp::IIPProcessList* pList, int32_t iKind);

  bool m_bModuleLoaded = false;
  void (*m_pfnRelease)(int32_t) = nullptr;
  HMODULE m_hModule = nullptr;
  CIPPageTagsC m_PageTags;
  bool m_bComponentMode = false;
  int32_t m_nBarcodeVersion = 1;
  uint8_t m_bSettingsFlag = 0;
  char* m_pszProcessList = nullptr;
  char* m_pszBarcodeSettings = nullptr;
  char* m_pszPatchcodeSettings = nullptr;
  int32_t m_bDeskew = 0;
  int32_t m_nDeskewFillColor = 0;
  int32_t m_nDeskewDirection = 0;
  int32_t m_bBlackBorder = 0;
  int32_t m_nBlackBorderColorThreshold = 97;
  int32_t m_nBlackBorderGreyThreshold = 100;
  int32_t m_nBlackBorderColorContrast = 70;
  int32_t m_nBlackBorderGreyContrast = 100;
  int32_t m_anBarcodeTypes[32] = {};
  int32_t m_nBarcodeTypeCount = 0;
  bool m_bTypeTagBound = false;
  SDKDriverBaseC* m_pDriver;
  SDKComPtr<km::ipcomp::IIPProcessList> m_BatchBitonal;
  SDKComPtr<km::ipcomp::IIPProcessList> m_BatchOther;
  SDKComPtr<km::ipcomp::IIPProcessList> m_BatchDetection;
};
