// SDKTagC<T>: the value storage of a tag, for T = SDKLongC, SDKRatC or SDKAsciiC.
//
// The tag keeps one SDKValueArrayC<T> per combination of selector values (m_iIndexMax versions)
// in two value sets: the main set, which the host and the dialogs change, and the alternate set,
// a copy taken when a batch starts. The alternate set is active for the driver's owner thread
// while the driver is scanning; every other call uses the main set. Each set has its own stack
// of saved copies.
//
// Every access to the values tells the read memo (SDKReadMemoC) that the validated read being
// worked out read this tag, and every store of the values is a change of this tag alone, so
// the memo keeps what read other tags.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/tags/SDKAsciiC.h"
#include "kit/tags/SDKLongC.h"
#include "kit/tags/SDKRatC.h"
#include "kit/tags/SDKReadMemoC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "kit/tags/SDKValueArrayC.h"

// The most items one version may hold; a longer length is refused with ZON_ERR_PARAM.
inline constexpr int32_t SDK_TAG_MAX_LENGTH = 1 << 20;

template <class T>
class SDKTagC : public SDKTagBaseC {
 public:
  static constexpr int kMainSet = 0;
  static constexpr int kAlternateSet = 1;

  SDKTagC() = default;
  ~SDKTagC() override;

  // Resolves the selectors through the driver, records their ranges and builds a fresh main set
  // of m_iIndexMax versions with one default item each.
  void Initialize() override;
  // Makes the alternate set, a copy of the main set (and an empty save stack for it).
  void CreateVersions() override;
  // Releases the alternate set and its save stack.
  void DeleteAlternateVersions() override;
  // Pushes a copy of the active set onto its save stack.
  void SaveValue() override;
  // Replaces the active set by its newest saved copy; ZON_ERR_PARAM when none was saved.
  void RestoreValue() override;
  // Drops the newest saved copy of the active set; ZON_ERR_PARAM when none was saved.
  void FlushValue() override;
  // Item count of the current version of the active set.
  int32_t GetLength() override;
  // Resizes the current version; the first items keep their values. A count outside
  // 0 .. SDK_TAG_MAX_LENGTH is refused with ZON_ERR_PARAM.
  void SetLength(int32_t iLength) override;

  // Replaces the main set by a copy of the alternate set, so that a value the owner thread
  // stored during a batch reaches the other threads and outlasts the batch; nothing without an
  // alternate set. The main set's save stack stays as it is.
  void CopyAlternateToMain();
  // Which set a call on this thread uses: kAlternateSet for the owner thread while scanning.
  int ActiveSet() const;
  bool HasAlternateVersions() const { return m_pVersions[kAlternateSet] != nullptr; }
  // The current version of the active set. ZON_ERR_SOFTWARE when that set does not exist (the
  // tag was not initialised, or a batch was started without CreateVersions).
  SDKValueArrayC<T>& CurrentVersion();
  // Item index of the current version; outside 0 .. length-1 it throws ZON_ERR_PARAM.
  T& Item(int32_t index) { return CurrentVersion().At(index); }
  // Version v of a set, for code that walks every version; ZON_ERR_PARAM when out of range.
  const SDKValueArrayC<T>& GetVersion(int set, int32_t iVersion) const;
  // Item 0 of version 0 of a set (kMainSet or kAlternateSet) as GetVersion(set, 0).At(0) finds
  // it, but unnoted by the read memo, whose key holds the selectors' values; null where the set
  // has no such item.
  const T* PeekFirstItem(int set) const {
    const SDKValueArrayC<T>* versions = m_pVersions[set].get();
    return versions && m_iIndexMax > 0 && versions[0].Count() > 0 ? &versions[0].At(0) : nullptr;
  }
  // The number of versions of each set (one per combination of selector values).
  int32_t GetVersionCount() const { return m_iIndexMax; }
  // Depth of the active set's save stack.
  int32_t GetSavedCount() const;
  // Whether the active set's last saved level holds the very values (lengths, terms, texts) of
  // every version the set holds now, so that restoring it changes nothing; false with nothing
  // saved.
  bool SavedLevelMatches();
  // The read memo's mark for a store of this tag's values.
  SDKReadMemoC::RawStore ValueStore() const { return {m_iMemoIndex}; }

 protected:
  // Defaults every version; when a step fails the active set is put back as it was.
  void DefaultEveryVersion() override;

 private:
  using Table = std::unique_ptr<SDKValueArrayC<T>[]>;
  struct SavedSet {
    Table versions;
    std::unique_ptr<SavedSet> next;
  };

  Table CopyTable(const Table& from) const;
  // A copy of from, written into the arrays of `into` where it has them, else a new table.
  Table CopyInto(Table into, const Table& from) const;
  // The set's spare level (m_pSpare), or a new one; its table may be null.
  std::unique_ptr<SavedSet> TakeSpare(int set);
  // Takes the set's newest saved level off its stack and keeps it as the set's spare.
  void DropSaved(int set);
  // Whether two sets hold the same lengths and values in every version (or neither exists).
  bool SameTable(const Table& a, const Table& b) const;
  Table& ActiveTable();
  static void ReleaseStack(std::unique_ptr<SavedSet>& top);

  Table m_pVersions[2];
  // The alternate set as the last batch released it, until the next batch's copy is compared
  // with it (null where nothing kept can rest on it).
  Table m_pReleased;
  std::unique_ptr<SavedSet> m_pSaved[2];
  // Per set, a saved level taken off its stack (with its table where it still has one), which
  // the set's next saved copy is written into instead of a new one: a host's save and restore
  // of every setting around each change would otherwise make and free a level and each
  // version's array every time. Only tables that no caller could ever reach are kept here,
  // never one a set held as its values.
  std::unique_ptr<SavedSet> m_pSpare[2];
};

extern template class SDKTagC<SDKLongC>;
extern template class SDKTagC<SDKRatC>;
extern template class SDKTagC<SDKAsciiC>;
