// SDKTagSelectorC: reaches the value of a tag for particular selector values (a window, say),
// or for every combination of them, without changing the selector tags for good.
//
// A read is a fixed access: the first one to three selector tags are set to fixed values, the
// tag is read and the selectors get their values back. While a driver is bound, its tag read
// cache is off during the read. A write is a walk: with fixed values it is one pass like a read;
// with a fixed count of -1 it visits every combination of the selectors' choice entries, the
// last selector turning fastest, and leaves every selector as it found it (also when a step
// fails, the failure then passing on). A tag without selectors is visited once.
//
// The settings entries (SaveProfile, RestoreProfile) walk every combination and read and write
// the typed classes' raw values, so no validation takes part in them.
//
// A selector is a plain value; it changes shared selector tags and takes no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/tags/SDKRatC.h"

class SDKTagBaseC;
class SDKTagDriverC;

// Settings-entry callbacks; both answer a negative error code on failure. The reader answers the
// number of characters it placed in the buffer (at most size - 1, terminated). The context is the
// section name, or the owning driver (SDKTagDriverC*) while the driver's tag-file mode is on.
using SDKProfileWriteFunc = int32_t (*)(void* pContext, const char* pszKey, const char* pszValue,
                                        const char* pszFile);
using SDKProfileReadFunc = int32_t (*)(void* pContext, const char* pszKey, const char* pszDefault,
                                       char* pszBuffer, int32_t iSize, const char* pszFile);

// The longest settings-entry key (without its terminator); longer keys are cut.
inline constexpr size_t SDK_PROFILE_KEY_MAX = 79;

class SDKTagSelectorC {
 public:
  static constexpr int32_t kMaxFixed = 3;

  // Value index: the item a read or write uses; -1 means every item for writes, item 0 for
  // reads. Without fixed values a negative value index walks every combination.
  SDKTagSelectorC(SDKTagBaseC& tag, int32_t iValueIndex);
  SDKTagSelectorC(SDKTagBaseC& tag, int32_t iValueIndex, int32_t lFirst);
  SDKTagSelectorC(SDKTagBaseC& tag, int32_t iValueIndex, int32_t lFirst, int32_t lSecond);
  SDKTagSelectorC(SDKTagBaseC& tag, int32_t iValueIndex, int32_t lFirst, int32_t lSecond, int32_t lThird);

  // A driver whose tag cache is switched off around each read (null: none).
  void BindDriver(SDKTagDriverC* pDriver) { m_pDriver = pDriver; }

  int32_t GetLongAt(int32_t i);
  int32_t GetLong();
  SDKRatC GetRationalAt(int32_t i);
  SDKHostRational GetRationalStruct();
  int32_t GetRationalAsLong();

  void SetLongAt(int32_t i, int32_t lValue);
  // Every item of every visited version.
  void SetAllLong(int32_t lValue);
  void SetLong(int32_t lValue);
  void SetDefaultOne();

  // While this selector walks every combination: whether the walk still comes to the version it
  // stands at now with selector tag `selector` at lValue instead, that is, every selector tag holds
  // the walk's value and lValue is a later entry of that selector's choice (the selectors after it
  // turn through all their entries again). False outside such a walk.
  bool WalkComesTo(SDKTagBaseC& selector, int32_t lValue);

  // What reading a version's entries uses, kept from one version to the next (and, given to the
  // reads of settings entries, from one tag to the next): the keys, the value text read whole
  // and its tokens. It holds nothing between versions that a read depends on.
  struct EntryBuffers {
    std::string key;
    std::string lengthKey;
    std::vector<char> value;
    std::vector<const char*> tokens;
  };

  // One entry per combination: the key is the tag's name followed by "(v)" for each selector's
  // value; the value is the items separated by blanks ("n" or "n/d" for rationals), or the
  // text. A length other than 1 is written first as key ".Length".
  void SaveProfile(SDKProfileWriteFunc writer, const char* pszSection, const char* pszFile);
  // Reads the entries SaveProfile writes; a missing or empty entry leaves its version as it was.
  // A length entry is refused with ZON_ERR_PARAM before it sizes anything when it lies outside
  // 0 .. SDK_TAG_MAX_LENGTH or claims more than the tag can hold: more than one text for a text
  // tag; for a tag of values, more than the largest of the version's length, the choice's default
  // count and the number of values the entry stores.
  // A caller that reads the entries of many tags may give the buffers to use.
  void RestoreProfile(SDKProfileReadFunc reader, const char* pszSection, const char* pszFile,
                      EntryBuffers* pBuffers = nullptr);
  // Reads the same entries as RestoreProfile and refuses them as it would, changing no value, so
  // that a caller can refuse a whole file before it restores any tag.
  void CheckProfile(SDKProfileReadFunc reader, const char* pszSection, const char* pszFile,
                    EntryBuffers* pBuffers = nullptr);
  // Whether the tag has entries of its own in a settings file (a long, rational or text tag).
  static bool HasProfileEntries(SDKTagBaseC& tag);
  // The walk CheckProfile makes over every combination, reading nothing: the selectors are left
  // as it leaves them.
  void WalkVersions();

 private:
  // One version's stored entries: the length (the version's own when no entry gives one); the
  // value text is read whole into entries.value.
  struct StoredVersion {
    bool bLength = false;
    int32_t n = 0;
  };
  StoredVersion ReadStoredVersion(SDKProfileReadFunc reader, void* pContext, EntryBuffers& entries,
                                  const char* pszFile, bool bText);
  template <class Read>
  auto Fixed(Read read) -> decltype(read());
  template <class Body>
  void Walk(Body body);
  int32_t SelectorCount() const;
  SDKTagBaseC& Selector(int32_t i) const;
  int32_t ChoiceEntry(int32_t i, int32_t iPosition) const;
  // The key of the version the walk stands at, written over key.
  void Key(std::string& key) const;
  void* ProfileContext(const char* pszSection) const;

  SDKTagBaseC* m_pTag;
  SDKTagDriverC* m_pDriver = nullptr;
  int32_t m_iValueIndex;
  int32_t m_iFixedCount;
  int32_t m_alFixed[kMaxFixed] = {};
  // During a walk over every combination: each selector's value and choice position.
  std::vector<int32_t> m_alWalkValues;
  std::vector<int32_t> m_aiWalkPositions;
  bool m_bWalking = false;  // a walk over every combination runs
};
