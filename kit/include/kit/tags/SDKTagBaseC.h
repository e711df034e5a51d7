// SDKTagBaseC: the interface every setting (tag) of the driver answers.
//
// A tag's value may depend on other tags, its selectors (the Window tag and the like): it then
// keeps one value version per combination of selector values. The version index is a mixed-radix
// number whose lowest digit is the first selector. The values themselves live in SDKTagC<T>.
//
// Operations a concrete class does not provide are no error: they write a "bad; called ..." trace
// line and answer a placeholder, so a misconfigured tag shows up in the trace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKRatC.h"
#include "kit/tags/SDKTagDriverC.h"
#include "platform/types.h"

// The colour a tag's control keeps when the tag has none of its own.
inline constexpr COLORREF SDK_TAG_NO_COLOR = 0xFF010101;

// One selector as a tag class lists it: the selector tag (resolved by name at Initialize).
struct SDKIndexTagPair {
  SDKTagBaseC* pTag;
  const char* pszName;
};

// One selector as the tag records it.
struct SDKSelectorRecord {
  int32_t iValueCount;   // maximum - minimum + 1
  int32_t iMinimum;      // the selector's choice value at 0xFFFF
  int32_t iChoiceCount;  // entries of the selector's choice
  SDKTagBaseC* pTag;
};

class SDKTagSelectorC;
class SDKTagLongC;
class SDKTagRatC;
class SDKTagAsciiC;

class SDKTagBaseC {
 public:
  SDKTagBaseC() = default;
  SDKTagBaseC(const SDKTagBaseC&) = delete;
  SDKTagBaseC& operator=(const SDKTagBaseC&) = delete;
  virtual ~SDKTagBaseC() = default;

  // Builds selectors and value versions; runs once before the values are used.
  virtual void Initialize();
  virtual void CreateVersions() {}
  virtual void DeleteAlternateVersions() {}

  virtual int32_t GetType();
  virtual int32_t GetTagID() { return 0; }
  virtual uint16_t GetTagID16() { return static_cast<uint16_t>(GetTagID() & 0xFFFF); }
  virtual bool IsPublic() { return GetTagID16() != 0; }
  virtual bool IsSticky() { return true; }
  virtual bool IsAvailable() { return true; }
  virtual bool IsReadOnly() { return false; }
  virtual bool IsSettable() { return true; }
  // True for a per-window tag while the common window (0) is selected.
  virtual bool AppliesToAllWindows();
  // True for a global tag while a particular window is selected.
  virtual bool IgnoredForWindow();

  virtual void GetChoice(SDKChoiceHolderC& holder);
  virtual void GetDisabledChoice(SDKChoiceHolderC& holder);

  virtual int32_t GetLong(int32_t index);
  virtual void SetLong(int32_t index, int32_t lValue);
  virtual int32_t GetLongCheck(int32_t index, bool bForce);
  virtual void SetLongCheck(int32_t index, int32_t lValue);
  virtual int32_t GetDisabledLong() { return 0; }
  virtual int32_t GetLongDefault(int32_t index);
  virtual void UserSetLong(int32_t index, int32_t lValue) { SetLong(index, lValue); }
  virtual int32_t UserGetLong(int32_t index) { return GetLong(index); }
  virtual int32_t DriverGetLong(int32_t index);

  virtual const char* GetAscii();
  virtual void SetAscii(const char* pszText);
  virtual const char* GetAsciiCheck(bool bForce);
  virtual void SetAsciiCheck(const char* pszText);
  virtual const char* GetDisabledAscii() { return "bad; called SDKTagBaseC::GetDisabledAscii"; }
  // Copies the default text into pszBuffer of size bytes (low 16 bits), cut and terminated.
  virtual void GetAsciiDefault(int32_t size, char* pszBuffer);
  virtual void UserSetAscii(const char* pszText);
  virtual const char* UserGetAscii();
  virtual const char* DriverGetAscii();

  virtual SDKRatC GetRational(int32_t index);
  virtual void SetRational(int32_t index, const SDKRatC& value);
  virtual SDKRatC GetRationalCheck(int32_t index, bool bForce);
  virtual void SetRationalCheck(int32_t index, const SDKRatC& value);
  virtual SDKRatC GetDisabledRational() { return SDKRatC(); }
  virtual SDKHostRational GetRationalDefault(int32_t index);
  virtual void UserSetRational(int32_t index, const SDKRatC& value);
  virtual SDKRatC UserGetRational(int32_t index);
  virtual SDKRatC DriverGetRational(int32_t index);

  virtual void SetDefaultOne();
  // Resets the tag to its default in every version with full access. A failure is traced and
  // not passed on; the values and the selector tags are then left as they were.
  virtual void SetDefault();
  virtual int32_t GetDefaultCount();
  virtual const char* GetName() { return "bad; from SDKTagBaseC\n"; }

  // Value texts. The type codes 1, 3 and 4 are integers read and written through GetLong and
  // SetLong, 2 is text and 5 rational; any other type shows "bad type" and sets nothing. A mask
  // other than 0 makes an integer's text stand for the bit field under the mask (text and
  // rational tags ignore it). A text returned stays valid until the next call of the same
  // operation on this tag; list texts and a shown default are localised through the driver.
  //
  // The display text of the value at index: a list entry's display text when the value is one
  // of the list, else the value itself ("n" or "n/d"; an integer in a range shows the range's
  // value at its position).
  virtual const char* GetValueText(int32_t index, uint32_t dwMask);
  // The display text of choice entry n.
  virtual const char* GetChoiceText(int32_t n, uint32_t dwMask);
  virtual void SetText(const char* pszText, uint32_t dwMask) { SetValueText(0, pszText, dwMask); }
  // Sets the value at index from a display text: a list entry whose display text it is, else the
  // text read as a value. The choice is not enforced here (the validating get does that).
  virtual void SetValueText(int32_t index, const char* pszText, uint32_t dwMask);

  virtual int32_t GetTwainInfo() { return 0; }

  // The tag as a tag of stored longs, rationals or texts, or null when it is not one: what a
  // dynamic_cast to that class answers, without looking the class up by name (as a cast does
  // across modules), which the settings files do for every tag they write or read.
  virtual SDKTagLongC* StoredLongs() { return nullptr; }
  virtual SDKTagRatC* StoredRationals() { return nullptr; }
  virtual SDKTagAsciiC* StoredTexts() { return nullptr; }

  virtual void SaveValue();
  virtual void RestoreValue();
  virtual void FlushValue();
  virtual int32_t GetLength();
  virtual void SetLength(int32_t iLength);

  // The tag's selectors; the array belongs to the tag class. Count 0 and null for none.
  virtual SDKIndexTagPair* GetIndexTags(int32_t& iCount);
  // The position of the current selector values in the version table; a selector value outside
  // its recorded range throws ZON_ERR_PARAM.
  virtual int32_t GetVersionIndex();

  virtual COLORREF GetTextColor() { return SDK_TAG_NO_COLOR; }
  virtual COLORREF GetBackColor() { return SDK_TAG_NO_COLOR; }
  virtual int32_t GetRelatedItem(int32_t /*n*/) { return 0; }
  virtual void SetDialogWindow(HWND /*hwndDialog*/) {}
  // Whether a list-box control may rebuild its list from the tag's choice during a refresh of all
  // controls with the refreshing flag (the timer control's among them); false keeps the list.
  virtual bool CanRefresh() { return true; }

  // Owning driver: stored and registered by the driver member class's constructor.
  void RegisterWithDriver(SDKTagDriverC& driver) {
    m_pDriver = &driver;
    driver.AddTag(this);
  }
  void SetDriver(SDKTagDriverC* pDriver) { m_pDriver = pDriver; }
  SDKTagDriverC* GetDriver() const { return m_pDriver; }

  int32_t GetSelectorCount() const { return m_iSelectorCount; }
  const SDKSelectorRecord& GetSelector(int32_t i) const;
  int32_t GetIndexMax() const { return m_iIndexMax; }
  bool IsPerWindow() const { return m_bPerWindow; }
  // True when the driver's Window tag is one of this tag's selectors and reaches down to the
  // first back window (-1): the tag then keeps a value for that window.
  bool HasBackWindowVersion();

  // Read cache. While caching is enabled a read-only tag answers the driver read from a one-value
  // cache that the first read fills, whatever the index.
  void EnableCache() {
    m_bCachingEnabled = true;
    m_bValueCached = false;
  }
  void DisableCache() { m_bCachingEnabled = false; }
  bool IsCachingEnabled() const { return m_bCachingEnabled; }
  int32_t CachedDriverGetLong(int32_t index);

  // A trace line in the general category, through the owning driver (none without one).
  void TraceGeneral(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

  // The tag's number for the read memo (SDKReadMemoC), given by the driver when the tag first
  // builds its value tables; -1 before and without a driver.
  int32_t GetMemoIndex() const { return m_iMemoIndex; }

  // While SetDefault walks every version of the tag: whether the walk still comes to the version
  // the tag stands at now with selector tag `selector` at lValue instead (SDKTagSelectorC::
  // WalkComesTo), so that a store there now is one the walk's own default overwrites. False
  // outside the walk, and always on the scan thread during a batch (its values are its own copy).
  bool DefaultWalkComesTo(SDKTagBaseC& selector, int32_t lValue);

 protected:
  // Runs SetDefaultOne once for every combination of selector values through a tag selector
  // (the last selector turning fastest) and puts the selector tags back afterwards (also when a
  // step fails).
  virtual void DefaultEveryVersion();

  int32_t m_iSelectorCount = 0;
  int32_t m_iIndexMax = 1;
  bool m_bPerWindow = false;
  std::unique_ptr<SDKSelectorRecord[]> m_pSelectors;
  int32_t m_iMemoIndex = -1;

 private:
  // GetChoiceText (n, 0) as this tag answers it, kept as the value text.
  const char* EntryValueText(int32_t n);
  // GetChoiceText (n, 0) with the choice already built, written into out.
  const char* ChoiceEntryText(SDKChoiceBaseC& choice, int32_t n, std::string& out);
  const char* Localised(const char* pszText);
  // True on the scan thread during a batch, which works its own copy of the values.
  bool ScanThreadValues();

  SDKTagDriverC* m_pDriver = nullptr;
  SDKTagSelectorC* m_pDefaultWalk = nullptr;  // the walk of DefaultEveryVersion (main values)
  std::string m_ValueText;   // GetValueText's result
  std::string m_ChoiceText;  // GetChoiceText's result
  int32_t m_lCachedValue = 0;
  bool m_bValueCached = false;
  bool m_bCachingEnabled = false;
};
