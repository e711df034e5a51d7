// The page sizes the user chooses from, and the two settings that name them:
//   - PageSize (0x50E): the selected page size. Its choices are the page-size list, kept per user
//     in the registry; selecting a size sets the inch area of every window to it and widens the
//     driver's maximum scan area for a page larger than the scanner's nominal one.
//   - DefaultPageSize (0x602): the page size PageSize offers as its default outside TWAIN; kept
//     in setscan.ini.
//   - PageSizeEx (0x849): the dialogs' and the scan panel's one page-size list: "Auto-detection"
//     (while TagAutoSize is available) and then every page size. Choosing an entry switches
//     TagAutoSize and selects the page size. Stores nothing that a read shows.
//   - PageSizeLegal (0x874), PageSizeRotated (0x875): switches over the selected page size:
//     Legal (upright or turned) and a turned size. A read inspects PageSize; a set selects Legal
//     (or the default page size), the turned (or upright) form. PageSizeRotated is offered where
//     the scanner turns pages (OptionUnit bit 3).
//   - PageWidthInch, PageLengthInch, PageWidth, PageLength (by name): the page's dimensions in
//     inches and in pixels at the resolution: the scanner's largest area while TagAutoSize is
//     on, else the selected page size's.
//   - ImageWidthPlusMargin, ImageLengthPlusMargin (by name): ImageWidth and ImageLength with the
//     margin (Marginmm, 0 while the margin is off) added in pixels.
//   These six are computed at every read; a set is kept by the kit but never read back.
//
// The registry store. Under HKEY_CURRENT_USER
//   "Software\Tarvex Imaging Inc.\<section>\PageSize\<name>"
// (<section> the driver's section name, <name> the page size's text as the list shows it) holds
//   "Width", "Length"  REG_DWORD  inches, packed: denominator << 16 | numerator (SDKPackRatio16)
//   "Units"            REG_DWORD  the unit it is shown in: 0 pixels, 1 inches, 2 cm, 3 points
//   "Custom"           REG_BINARY 1 byte: 1 for a size the user added
//   "Index"            REG_DWORD  its place in the list, from 0
//   "Rotation"         REG_BINARY 1 byte: 1 for the turned variant of a size
//   "VsPageSize"       REG_SZ     its twin's name (no terminating zero); absent without one
// The first list built with an empty key writes the model's standard sizes and "Scanner's
// Maximum" at indexes 0 to n - 1; a user's size is appended after every entry there is. Names
// come from tag texts: a name holding "\" would reach another key and is refused with 87.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "kit/stdtags/PageSizeTags.h"
#include "kit/tags/SDKAsciiChoiceItemC.h"
#include "platform/registry.h"

class SDKDriverBaseC;

// The locale's page size: Letter for English (United States) and English (Canada), else A4.
inline constexpr char kPageSizeLetter[] = "Letter - 8.5 x 11 in";
inline constexpr char kPageSizeA4[] = "A4 - 210 x 297 mm";
inline constexpr char kPageSizeScannersMaximum[] = "Scanner's Maximum";
// PageSizeEx's entry for automatic page-size detection.
inline constexpr char kPageSizeAutoDetection[] = "Auto-detection";
const char* LocalePageSize();

// One entry of the registry store.
struct PageSizeEntry {
  std::string name;
  uint32_t dwWidth = 0;   // packed inches
  uint32_t dwLength = 0;  // packed inches
  uint32_t dwUnits = 0;
  uint8_t bCustom = 0;
  uint8_t bRotation = 0;
  std::optional<std::string> vsName;  // the twin's name; none when absent or empty
  uint32_t dwIndex = 0;
};

// What an entry is besides its name and size, as WriteEntry takes it.
struct PageSizeEntryInfo {
  uint32_t dwUnits = 0;
  uint8_t bCustom = 0;
  uint8_t bRotation = 0;
};

// The store's key of a driver ("Software\Tarvex Imaging Inc.\<section>\PageSize").
std::string PageSizeKeyPath(SDKDriverBaseC& driver);
// The subkeys of the key; 0 when it cannot be opened.
int32_t CountPageSizeEntries(const std::string& keyText);
// The entries with a nonzero width and length. Sorted standard before custom, each group by
// Index, when every subkey has an "Index"; else in the registry's order. A name longer than 255
// characters is skipped.
std::vector<PageSizeEntry> ReadPageSizeEntries(const std::string& keyText);
// Deletes the key and everything under it, depth first; the platform's code.
LONG DeleteRegistryTree(HKEY hRoot, const std::string& keyText);

class PageSizeC : public PelmoTagC<PageSizeBaseC, TagMember::PageSize> {
 public:
  // A page's tag message never overwrites the page size.
  bool IsSticky() override { return false; }
  // The page-size list (built at the first ask, and again after ResetAll), with DefaultPageSize's
  // text as default, or the locale's page size in TWAIN; the kit's list while the store is empty.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Selects a size: stores the text (the kit resets the inch area), checks the inch area again
  // on a change and clears the selected preset, then applies the size.
  void SetAscii(const char* pszText) override;
  // A custom entry's own text, else the kit's choice text.
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  // The kit's restore; a change clears the selected preset; then the size is applied.
  void RestoreValue() override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }

  // ---- The list ----
  // Writes the standard sizes at indexes 0 .. n - 1 (the kit's list, "Scanner's Maximum" last,
  // at the scanner's largest area) into the store; the caller loads the list afterwards.
  virtual void SyncStandardSizes();
  // Reads the store into the list; false when it is empty.
  virtual bool LoadList();
  int32_t GetCount() const { return m_nCount; }
  // The info of entry i; 0 or false outside the list.
  virtual uint32_t GetUnits(int32_t i) const;
  virtual bool IsCustom(int32_t i) const;
  using PageSizeBaseC::IsCustom;  // the selected entry's
  virtual bool IsRotated(int32_t i) const;
  // The entry whose text is the name exactly; -1 when none.
  virtual int32_t FindItem(const char* pszName) const;
  // The entry whose text is the current text, in any case; -1 when none.
  virtual int32_t GetCurrentIndex();
  // "Scanner's Maximum" in the list, else the last entry.
  int32_t GetScannerMaximumIndex();
  // Gives entry i of the setting's choices (the list, or the kit's while the store is empty) the
  // packed width and length; nothing for an i outside them.
  void SetEntrySize(int32_t i, uint32_t dwWidth, uint32_t dwLength);
  // True when a new custom size may not take the name: the text of a standard entry or of
  // PageSizeEx's "Auto-detection", or its localised text, in any case.
  virtual bool IsReservedName(const char* pszName);
  // Selects the turned (or unturned) variant of the selected size: its twin, else the first
  // entry of that rotation. True when the selection changed.
  virtual bool SelectRotatedVariant(bool bRotated);

  // ---- The store ----
  virtual void BuildKeyPath();
  const std::string& GetKeyPath() const { return m_szKeyPath; }
  // Deletes the entry, renumbers the entries after it, drops its twin's link and reselects the
  // entry that took its place when it was selected. The platform's code.
  virtual LONG DeleteEntry(const char* pszName);
  // True when the entry exists; its Index (-1 when absent) and twin name (terminated within
  // cbTwin) when asked for.
  virtual bool ReadEntryInfo(const char* pszName, int32_t* plIndex, char* pszTwin, DWORD cbTwin);
  // Writes the entry (index -1: after every entry there is) and reloads the list. The platform's
  // code; 87 for an empty name or one holding "\".
  virtual LONG WriteEntry(const char* pszName, const char* pszTwin, uint32_t dwWidth, uint32_t dwLength,
                          const PageSizeEntryInfo& info, int32_t lIndex);
  // WriteEntry's write alone: the list stays as it is.
  LONG StoreEntry(const char* pszName, const char* pszTwin, uint32_t dwWidth, uint32_t dwLength,
                  const PageSizeEntryInfo& info, int32_t lIndex);
  // Deletes the whole store, empties the list and sets the default again.
  virtual LONG ResetAll();
  // The most entries the list may hold, standard ones included ("CustomPageSizeMaxCount").
  virtual int32_t GetMaxCount();
  virtual LONG SetVsPageSize(const char* pszName, const char* pszTwin);
  // The twin's name from the list, or null.
  virtual const char* GetVsPageSize(const char* pszName) const;
  // "<name> (Rotated)" (localised); without a buffer the room it needs.
  virtual int32_t MakeRotatedName(const char* pszName, std::string* pOut);
  // Writes the size and its turned twin, each naming the other; the last platform code.
  virtual LONG AddEntryPair(const char* pszName, uint32_t dwWidth, uint32_t dwLength, const PageSizeEntryInfo& info);

  // ---- Sizes and limits (what the area, resolution and orientation settings ask) ----
  // The selected size in inches, on the 1/12000-inch grid, within the nominal maxima.
  virtual void GetSize(SDKRatC& width, SDKRatC& length);
  // The size the model's table gives the selected page (else its own), turned with
  // DataOrientation 2 and 4.
  virtual void GetTableSize(SDKRatC& width, SDKRatC& length);
  // An inch value of the area between the selected page and the scanner: scaled by the selected
  // width (length while ScanOrientation turns it a quarter) over the table's width when the
  // model's table knows the page, else unchanged; and back.
  virtual SDKRatC ScaleFromSelected(const SDKRatC& value);
  virtual SDKRatC ScaleToSelected(const SDKRatC& value);
  // Applies the selected size, with TagRotationPage (turned again under OptionUnit bit 3 with a
  // quarter-turned ScanOrientation), to the driver's maxima: after a resolution or turn changed.
  virtual void UpdateLimits();
  // The driver's maxima for a size: pixels the larger of the size at the resolution and the
  // nominal pixels, inches the nominal ones scaled; width and length exchanged when turned.
  // Nothing before the first selection took the nominal maxima.
  virtual void WidenLimits(const SDKRatC& width, const SDKRatC& length, bool bRotated);

 private:
  struct ItemInfo {
    uint32_t dwUnits = 0;
    uint8_t bCustom = 0;
    uint8_t bRotation = 0;
    std::optional<std::string> vsName;
  };
  void ApplySize();
  void EnsureList();

  int32_t m_nCount = 0;
  std::unique_ptr<SDKAsciiChoiceItemC[]> m_pChoiceItem;
  std::vector<ItemInfo> m_Info;
  std::string m_szKeyPath;
  bool m_bFirstSet = false;
  bool m_bKnown = false;
  SDKRatC m_TableWidth{0, 1};
  SDKRatC m_TableLength{0, 1};
  int32_t m_lNominalMaxWidthPixels = 0;
  SDKRatC m_NominalMaxWidth{0, 1};
  int32_t m_lNominalMaxLengthPixels = 0;
  SDKRatC m_NominalMaxLength{0, 1};
};
using PageSizeDrvC = PelmoTagDrvC<PageSizeC>;

class DefaultPageSizeC : public PelmoTagC<DefaultPageSizeBaseC, TagMember::DefaultPageSize> {
 public:
  // Frees the list and the custom flags, a delete line each.
  ~DefaultPageSizeC() override;
  // Unless the host-application information withholds the default page size.
  bool IsAvailable() override;
  // Before the driver is configured: the one page size setscan.ini names. Then the registry's
  // page sizes (the turned ones only where the model offers turned sizes), else the definition
  // table's that fit the scanner and "Scanner's Maximum"; the last text set is the default.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // An empty text stands for Letter. Writes "DefaultPageSize" to setscan.ini and stores the text,
  // which becomes the choice's default.
  void SetAscii(const char* pszText) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  const char* GetDisabledValue() override { return LocalePageSize(); }
  virtual bool IsCustom(int32_t i) const;

 private:
  // The one-item list of the "DefaultPageSize" the setscan.ini files give (else the locale's
  // size), as the first answer of the process found them: every later answer of every instance
  // is that item, whatever the files hold by then.
  void StoredDefaultChoice(SDKChoiceHolderC& holder);
  // The definition table's sizes that fit the scanner, and "Scanner's Maximum": 1 built, 0 the
  // table has no sizes, -1 none fits.
  int32_t BuildFromDefinitions();

  int32_t m_nCount = 0;
  std::unique_ptr<SDKAsciiChoiceItemC[]> m_pChoiceItem;
  std::unique_ptr<uint8_t[]> m_pCustom;
  std::string m_DefaultText = kPageSizeLetter;
};
using DefaultPageSizeDrvC = PelmoTagDrvC<DefaultPageSizeC>;

class PageSizeExC : public PelmoTagC<SDKTagAsciiC, TagMember::PageSizeEx> {
 public:
  // Frees the four arrays of the entries, a delete line each.
  ~PageSizeExC() override;
  // The entries, with the first as default; built again after TagAutoSize's availability
  // changed since the last ask.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // "Auto-detection" while TagAutoSize is 1; else the entry of PageSize's text (the first entry
  // when none matches; PageSize's text while there are no entries).
  const char* GetAscii() override;
  // The entry of that text (the first entry when none matches): switches TagAutoSize on for
  // "Auto-detection", else off and selects the entry's page size; the panel hears of PageSize
  // and the side state is recomputed.
  void SetAscii(const char* pszText) override;
  void SetDefaultOne() override {}
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }

  // An entry's own text while its landscape byte is set (never, in this model); else the kit's
  // choice text.
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;

  // Rebuilds the entries from PageSize's list.
  virtual void BuildList();

 private:
  // The entry whose choice text or own text is the text; -1 when none.
  int32_t FindEntry(const char* pszText);
  void EnsureList();
  // Frees the four arrays, a delete line each.
  void FreeEntries();

  int32_t m_nCount = 0;
  std::unique_ptr<SDKAsciiChoiceItemC[]> m_pChoiceItem;
  // Per entry: whether it is shown turned (its own text, not the kit's choice text); its position
  // in PageSize's list, a negative word for "Auto-detection"; and whether that page size is a
  // custom one.
  std::unique_ptr<uint8_t[]> m_pLandScape;
  std::unique_ptr<int32_t[]> m_pPageSizeIndex;
  std::unique_ptr<uint8_t[]> m_pCustom;
  // TagAutoSize's availability at the last choice asked for. Each driver keeps its own: one
  // shared by the process would let a driver whose availability changed the same way as another's
  // keep entries built for its former availability, and two drivers' threads would race on it.
  bool m_bAutoSizeAvailable = false;
  std::string m_Text;
};
using PageSizeExDrvC = PelmoTagDrvC<PageSizeExC>;

class PageSizeLegalC : public PelmoTagC<SDKTagLongC, TagMember::PageSizeLegal> {
 public:
  void GetChoice(SDKChoiceHolderC& holder) override;
  // 1 while PageSize is Legal, upright or turned, by its plain or its localised name.
  int32_t GetLong(int32_t index) override;
  // Not 0 selects Legal; 0 sets PageSize to its default. Stores nothing.
  void SetLong(int32_t index, int32_t lValue) override;
};

class PageSizeRotatedC : public PelmoTagC<SDKTagLongC, TagMember::PageSizeRotated> {
 public:
  // Where OptionUnit reports the unit that turns pages (bit 3).
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  // 0 without that unit; else whether the selected page size is a turned one.
  int32_t GetLong(int32_t index) override;
  // Selects the turned (not 0) or upright form of the selected page size. Stores nothing.
  void SetLong(int32_t index, int32_t lValue) override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
};

// The page's width (bLength false) or length in inches.
template <TagMember M, bool bLength>
class PageInchC : public PelmoTagC<SDKTagRatC, M> {
 public:
  SDKRatC GetRational(int32_t index) override;
};
class PageWidthInchC : public PageInchC<TagMember::PageWidthInch, false> {};
class PageLengthInchC : public PageInchC<TagMember::PageLengthInch, true> {};

// The page's width or length in pixels at XResolution (YResolution), truncated.
template <TagMember M, bool bLength>
class PagePixelsC : public PelmoTagC<SDKTagLongC, M> {
 public:
  int32_t GetLong(int32_t index) override;
};
class PageWidthC : public PagePixelsC<TagMember::PageWidth, false> {};
class PageLengthC : public PagePixelsC<TagMember::PageLength, true> {};

// ImageWidth (ImageLength) + Marginmm at XResolution (YResolution), in pixels.
template <TagMember M, bool bLength>
class ImagePlusMarginC : public PelmoTagC<SDKTagLongC, M> {
 public:
  int32_t GetLong(int32_t index) override;
};
class ImageWidthPlusMarginC : public ImagePlusMarginC<TagMember::ImageWidthPlusMargin, false> {};
class ImageLengthPlusMarginC : public ImagePlusMarginC<TagMember::ImageLengthPlusMargin, true> {};

using PageSizeLegalDrvC = PelmoTagDrvC<PageSizeLegalC>;
using PageSizeRotatedDrvC = PelmoTagDrvC<PageSizeRotatedC>;
using PageWidthInchDrvC = PelmoTagDrvC<PageWidthInchC>;
using PageLengthInchDrvC = PelmoTagDrvC<PageLengthInchC>;
using PageWidthDrvC = PelmoTagDrvC<PageWidthC>;
using PageLengthDrvC = PelmoTagDrvC<PageLengthC>;
using ImageWidthPlusMarginDrvC = PelmoTagDrvC<ImageWidthPlusMarginC>;
using ImageLengthPlusMarginDrvC = PelmoTagDrvC<ImageLengthPlusMarginC>;
