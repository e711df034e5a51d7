// Value sets, versions and save stacks of SDKTagC<T>.
#include "kit/tags/SDKTagC.h"

#include <cinttypes>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKAsciiC.h"
#include "kit/tags/SDKLongC.h"
#include "kit/tags/SDKRatC.h"

template <class T>
SDKTagC<T>::~SDKTagC() {
  ReleaseStack(m_pSaved[kMainSet]);
  ReleaseStack(m_pSaved[kAlternateSet]);
}

template <class T>
void SDKTagC<T>::ReleaseStack(std::unique_ptr<SavedSet>& top) {
  // One record at a time, so a deep stack does not recurse.
  while (top) top = std::move(top->next);
}

template <class T>
typename SDKTagC<T>::Table SDKTagC<T>::CopyTable(const Table& from) const {
  try {
    Table to(new SDKValueArrayC<T>[static_cast<size_t>(m_iIndexMax)]);
    for (int32_t i = 0; i < m_iIndexMax; ++i) to[i] = from[i];
    return to;
  } catch (const std::bad_alloc&) {
    throw ZON_ERR_NOMEM;
  }
}

template <class T>
typename SDKTagC<T>::Table SDKTagC<T>::CopyInto(Table into, const Table& from) const {
  if (!into) return CopyTable(from);
  try {
    for (int32_t i = 0; i < m_iIndexMax; ++i) into[i] = from[i];
  } catch (const std::bad_alloc&) {
    throw ZON_ERR_NOMEM;
  }
  return into;
}

template <class T>
std::unique_ptr<typename SDKTagC<T>::SavedSet> SDKTagC<T>::TakeSpare(int set) {
  std::unique_ptr<SavedSet> spare = std::move(m_pSpare[set]);
  if (!spare) spare = std::make_unique<SavedSet>();
  return spare;
}

template <class T>
void SDKTagC<T>::DropSaved(int set) {
  std::unique_ptr<SavedSet> top = std::move(m_pSaved[set]);
  m_pSaved[set] = std::move(top->next);
  m_pSpare[set] = std::move(top);
}

template <class T>
int SDKTagC<T>::ActiveSet() const {
  SDKTagDriverC* driver = GetDriver();
  return driver && driver->IsScanning() && driver->IsOwnerThread() ? kAlternateSet : kMainSet;
}

template <class T>
typename SDKTagC<T>::Table& SDKTagC<T>::ActiveTable() {
  SDKReadMemoC::NoteRead(m_iMemoIndex);
  Table& table = m_pVersions[ActiveSet()];
  if (!table) throw ZON_ERR_SOFTWARE;
  return table;
}

template <class T>
SDKValueArrayC<T>& SDKTagC<T>::CurrentVersion() {
  Table& table = ActiveTable();
  const int32_t v = GetVersionIndex();
  if (v < 0 || v >= m_iIndexMax) throw ZON_ERR_PARAM;
  return table[v];
}

template <class T>
const SDKValueArrayC<T>& SDKTagC<T>::GetVersion(int set, int32_t iVersion) const {
  SDKReadMemoC::NoteRead(m_iMemoIndex);
  if (set != kMainSet && set != kAlternateSet) throw ZON_ERR_PARAM;
  if (!m_pVersions[set]) throw ZON_ERR_SOFTWARE;
  if (iVersion < 0 || iVersion >= m_iIndexMax) throw ZON_ERR_PARAM;
  return m_pVersions[set][iVersion];
}

template <class T>
int32_t SDKTagC<T>::GetSavedCount() const {
  SDKReadMemoC::NoteRead(m_iMemoIndex);
  int32_t n = 0;
  for (const SavedSet* p = m_pSaved[ActiveSet()].get(); p; p = p->next.get()) ++n;
  return n;
}

template <class T>
void SDKTagC<T>::Initialize() {
  SDKReadMemoC::Change change(*this);
  int32_t iCount = 0;
  SDKIndexTagPair* pairs = GetIndexTags(iCount);
  if (iCount < 0 || (iCount > 0 && !pairs)) throw ZON_ERR_PARAM;
  SDKTagDriverC* driver = GetDriver();
  if (iCount > 0 && !driver) throw ZON_ERR_NOTAG;
  if (driver && m_iMemoIndex < 0) m_iMemoIndex = driver->NewMemoIndex();

  std::unique_ptr<SDKSelectorRecord[]> records;
  bool bPerWindow = false;
  int64_t llIndexMax = 1;
  if (iCount > 0) {
    records.reset(new SDKSelectorRecord[static_cast<size_t>(iCount)]);
    for (int32_t i = 0; i < iCount; ++i) {
      SDKTagBaseC* sel = driver->GetTagByName(pairs[i].pszName);
      if (!sel) throw ZON_ERR_NOTAG;
      pairs[i].pTag = sel;
      int32_t lMinimum = 0;
      int32_t iChoiceCount = 0;
      int32_t lMaximum = 0;
      {
        SDKChoiceHolderC holder;
        sel->GetChoice(holder);
        lMinimum = holder->GetLong(ZON_CHOICE_INDEX_FIRST);
      }
      {
        SDKChoiceHolderC holder;
        sel->GetChoice(holder);
        iChoiceCount = holder->GetCount();
      }
      {
        SDKChoiceHolderC holder;
        sel->GetChoice(holder);
        lMaximum = holder->GetLong(ZON_CHOICE_INDEX_LAST);
      }
      const int64_t llRange = static_cast<int64_t>(lMaximum) - lMinimum + 1;
      // A selector must span at least one value, and the versions must stay countable.
      if (llRange < 1) throw ZON_ERR_PARAM;
      llIndexMax *= llRange;
      if (llIndexMax > SDK_TAG_MAX_LENGTH) throw ZON_ERR_PARAM;
      records[i] = {static_cast<int32_t>(llRange), lMinimum, iChoiceCount, sel};
      if (sel->GetTagID16() == TAG_WINDOW) bPerWindow = true;
    }
  }

  Table main;
  try {
    main.reset(new SDKValueArrayC<T>[static_cast<size_t>(llIndexMax)]);
  } catch (const std::bad_alloc&) {
    throw ZON_ERR_NOMEM;
  }

  // Commit only once everything is built: a failed Initialize leaves the tag as it was.
  m_iSelectorCount = iCount;
  m_pSelectors = std::move(records);
  m_bPerWindow = bPerWindow;
  m_iIndexMax = static_cast<int32_t>(llIndexMax);
  m_pVersions[kMainSet] = std::move(main);
  m_pVersions[kAlternateSet].reset();
  m_pReleased.reset();
  ReleaseStack(m_pSaved[kMainSet]);
  ReleaseStack(m_pSaved[kAlternateSet]);
  m_pSpare[kMainSet].reset();
  m_pSpare[kAlternateSet].reset();

  TraceGeneral("SDKTagC<T>::Initialize for %s setting m_pVersions(m_iIndexMax=%d)=0x%" PRIxPTR, GetName(),
               m_iIndexMax, reinterpret_cast<uintptr_t>(&m_pVersions));
}

namespace {

// Whether two stored values are the very same: a long's value, a rational's terms, a text or
// its absence.
bool SameItem(const SDKLongC& a, const SDKLongC& b) { return static_cast<int32_t>(a) == static_cast<int32_t>(b); }
bool SameItem(const SDKRatC& a, const SDKRatC& b) {
  return a.GetNumerator() == b.GetNumerator() && a.GetDenominator() == b.GetDenominator();
}
bool SameItem(const SDKAsciiC& a, const SDKAsciiC& b) {
  return a.HasText() == b.HasText() && std::strcmp(a.GetText(), b.GetText()) == 0;
}

}  // namespace

// The alternate set as a read memo keeps what read it. A batch's reads of its own set rest on
// the values that set held; the next batch reads a fresh copy of the main set. So where the next
// copy holds the very values the released set held (and the released set had nothing saved),
// what was kept from it still holds, and the copy changes nothing kept. The comparison is made
// when the copy is taken, on the thread that takes it: the main set is the host's to store into
// while a batch runs, so the release cannot read it.
template <class T>
bool SDKTagC<T>::SameTable(const Table& a, const Table& b) const {
  if (!a || !b) return !a && !b;
  for (int32_t v = 0; v < m_iIndexMax; ++v) {
    if (a[v].Count() != b[v].Count()) return false;
    for (int32_t i = 0; i < a[v].Count(); ++i)
      if (!SameItem(a[v].At(i), b[v].At(i))) return false;
  }
  return true;
}

template <class T>
void SDKTagC<T>::CreateVersions() {
  const Table& main = m_pVersions[kMainSet];
  if (!main) throw ZON_ERR_SOFTWARE;
  // The set the reads kept so far rest on: one still there (a copy over it), else the last one
  // released; none where no batch read one since the memo last dropped its readers.
  Table& alternate = m_pVersions[kAlternateSet];
  const Table& before = alternate ? alternate : m_pReleased;
  const bool same = before && SameTable(before, main);
  std::optional<SDKReadMemoC::Change> change;
  if (m_pSaved[kAlternateSet] || (before && !same)) change.emplace(*this, ValueStore());
  // The copy is written into the arrays of the set it replaces, or of the last batch's released
  // set, which no caller can reach: most settings hold the same values batch after batch, and a
  // batch of a setting with many versions would otherwise make and free an array per version.
  if (!alternate) alternate = std::move(m_pReleased);
  if (!same) alternate = CopyInto(std::move(alternate), main);
  m_pReleased.reset();
  ReleaseStack(m_pSaved[kAlternateSet]);
}

template <class T>
void SDKTagC<T>::CopyAlternateToMain() {
  const Table& alternate = m_pVersions[kAlternateSet];
  if (!alternate) return;
  // A new table, so that a copy that fails leaves the main set as it was.
  Table copy = CopyTable(alternate);
  SDKReadMemoC::Change change(*this, ValueStore());
  m_pVersions[kMainSet] = std::move(copy);
}

template <class T>
void SDKTagC<T>::DeleteAlternateVersions() {
  // Levels left saved: a fresh copy has none, so what read them is dropped now.
  std::optional<SDKReadMemoC::Change> change;
  if (m_pSaved[kAlternateSet]) {
    change.emplace(*this, ValueStore());
    m_pReleased.reset();
  } else {
    m_pReleased = std::move(m_pVersions[kAlternateSet]);
  }
  m_pVersions[kAlternateSet].reset();
  ReleaseStack(m_pSaved[kAlternateSet]);
  m_pSpare[kAlternateSet].reset();
}

template <class T>
void SDKTagC<T>::SaveValue() {
  const int set = ActiveSet();
  Table& table = ActiveTable();
  std::unique_ptr<SavedSet> saved = TakeSpare(set);
  saved->versions = CopyInto(std::move(saved->versions), table);
  saved->next = std::move(m_pSaved[set]);
  m_pSaved[set] = std::move(saved);
}

template <class T>
bool SDKTagC<T>::SavedLevelMatches() {
  const int set = ActiveSet();
  const Table& table = ActiveTable();
  const std::unique_ptr<SavedSet>& top = m_pSaved[set];
  return top && top->versions && SameTable(table, top->versions);
}

template <class T>
void SDKTagC<T>::RestoreValue() {
  // A saved level that holds the values as they stand is only taken off the stack: the values
  // stay, and nothing that read them is stale.
  if (SavedLevelMatches()) {
    DropSaved(ActiveSet());
    return;
  }
  SDKReadMemoC::Change change(*this, ValueStore());
  const int set = ActiveSet();
  Table& table = ActiveTable();
  std::unique_ptr<SavedSet>& top = m_pSaved[set];
  if (!top) throw ZON_ERR_PARAM;
  table = std::move(top->versions);
  DropSaved(set);
}

template <class T>
void SDKTagC<T>::FlushValue() {
  const int set = ActiveSet();
  ActiveTable();
  std::unique_ptr<SavedSet>& top = m_pSaved[set];
  if (!top) throw ZON_ERR_PARAM;
  DropSaved(set);
}

template <class T>
int32_t SDKTagC<T>::GetLength() {
  return CurrentVersion().Count();
}

template <class T>
void SDKTagC<T>::SetLength(int32_t iLength) {
  if (iLength < 0 || iLength > SDK_TAG_MAX_LENGTH) throw ZON_ERR_PARAM;
  SDKValueArrayC<T>& version = CurrentVersion();
  if (version.Count() == iLength) return;
  SDKReadMemoC::Change change(*this, ValueStore());
  try {
    version.Resize(iLength);
  } catch (const std::bad_alloc&) {
    throw ZON_ERR_NOMEM;
  }
}

template <class T>
void SDKTagC<T>::DefaultEveryVersion() {
  const int set = ActiveSet();
  Table& table = ActiveTable();
  std::unique_ptr<SavedSet> spare = TakeSpare(set);
  Table before = CopyInto(std::move(spare->versions), table);
  try {
    SDKTagBaseC::DefaultEveryVersion();
  } catch (...) {
    // A failed default leaves the values as they were before it began.
    SDKReadMemoC::Change change(*this, ValueStore());
    table = std::move(before);
    throw;
  }
  spare->versions = std::move(before);
  m_pSpare[set] = std::move(spare);
}

template class SDKTagC<SDKLongC>;
template class SDKTagC<SDKRatC>;
template class SDKTagC<SDKAsciiC>;
