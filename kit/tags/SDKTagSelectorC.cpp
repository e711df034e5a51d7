// Tag selectors: fixed reads, walks over every combination of selector values, and the
// settings entries of a tag.
#include "kit/tags/SDKTagSelectorC.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "SDKDecimal.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKTagAsciiC.h"
#include "kit/tags/SDKTagLongC.h"
#include "kit/tags/SDKTagRatC.h"

// Reads and writes a tag at chosen selector values, and saves, checks and restores its stored
// values as profile entries. A selector with fixed values runs its work once with those values
// set; one with neither fixed values nor a value index has a fixed count of -1, and its writes
// visit every combination. The work runs on the live selector tags, so the values found there are
// put back afterwards, also when the work throws. The profile operations build a full-walk
// selector of their own over the same tag and name each entry after the values the walk has
// reached.
SDKTagSelectorC::SDKTagSelectorC(SDKTagBaseC& tag, int32_t iValueIndex)
    : m_pTag(&tag), m_iValueIndex(iValueIndex), m_iFixedCount(iValueIndex < 0 ? -1 : 0) {}

SDKTagSelectorC::SDKTagSelectorC(SDKTagBaseC& tag, int32_t iValueIndex, int32_t lFirst)
    : m_pTag(&tag), m_iValueIndex(iValueIndex), m_iFixedCount(1), m_alFixed{lFirst} {}

SDKTagSelectorC::SDKTagSelectorC(SDKTagBaseC& tag, int32_t iValueIndex, int32_t lFirst, int32_t lSecond)
    : m_pTag(&tag), m_iValueIndex(iValueIndex), m_iFixedCount(2), m_alFixed{lFirst, lSecond} {}

SDKTagSelectorC::SDKTagSelectorC(SDKTagBaseC& tag, int32_t iValueIndex, int32_t lFirst, int32_t lSecond,
                                 int32_t lThird)
    : m_pTag(&tag), m_iValueIndex(iValueIndex), m_iFixedCount(3), m_alFixed{lFirst, lSecond, lThird} {}

int32_t SDKTagSelectorC::SelectorCount() const { return m_pTag->GetSelectorCount(); }

SDKTagBaseC& SDKTagSelectorC::Selector(int32_t i) const {
  SDKTagBaseC* selector = m_pTag->GetSelector(i).pTag;
  if (!selector) throw ZON_ERR_SOFTWARE;
  return *selector;
}

// The choice is fetched anew on each call, so the entry reflects the values the other selectors
// hold at this point of the walk.
int32_t SDKTagSelectorC::ChoiceEntry(int32_t i, int32_t iPosition) const {
  SDKChoiceHolderC holder;
  Selector(i).GetChoice(holder);
  return holder->GetLong(iPosition);
}

namespace {

// Puts selectors 0 .. count-1 back to their saved values; a failure there does not hide the
// one that made the caller give up.
void RestoreQuietly(SDKTagBaseC* const* selectors, const int32_t* saved, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    try {
      selectors[i]->SetLong(0, saved[i]);
    } catch (...) {
    }
  }
}

}  // namespace

template <class Read>
auto SDKTagSelectorC::Fixed(Read read) -> decltype(read()) {
  const bool bCacheWasOn = m_pDriver && m_pDriver->GetTagCacheFlag();
  // Only a cache that was on is turned off, and both ways out turn it on again, so a read made
  // with the cache already off leaves it off.
  if (bCacheWasOn) m_pDriver->DisableTagCache();
  // A fixed count of -1 or 0 gives n = 0, and the read runs at the selector values in force. Fixed
  // values beyond the selectors the tag has are ignored: three values on a tag with one selector
  // give n = 1.
  const int32_t n = std::max(0, std::min({SelectorCount(), m_iFixedCount, kMaxFixed}));
  // At most kMaxFixed selectors: kept on the stack, as these reads are many.
  SDKTagBaseC* selectors[kMaxFixed] = {};
  int32_t saved[kMaxFixed] = {};
  size_t nSaved = 0;
  auto restore = [&] {
    // A throw from here lands in the catch below, which tries every saved selector again and still
    // turns the cache back on.
    for (size_t i = 0; i < nSaved; ++i) selectors[i]->SetLong(0, saved[i]);
    if (bCacheWasOn) m_pDriver->EnableTagCache();
  };
  try {
    // All values are saved before the first one is changed, so none is read under a half-set
    // combination.
    for (int32_t i = 0; i < n; ++i) {
      selectors[i] = &Selector(i);
      saved[i] = selectors[i]->GetLong(0);
      // Counted only once the value has been read, so that a restore does not write back a value
      // that was never saved.
      ++nSaved;
    }
    for (int32_t i = 0; i < n; ++i) selectors[i]->SetLong(0, m_alFixed[i]);
    if constexpr (std::is_void_v<decltype(read())>) {
      read();
      restore();
    } else {
      auto result = read();
      restore();
      return result;
    }
  } catch (...) {
    RestoreQuietly(selectors, saved, nSaved);
    if (bCacheWasOn) m_pDriver->EnableTagCache();
    throw;
  }
}

// Runs body once at the fixed values, or once for each combination in the manner of an odometer,
// the last selector moving fastest. Two selectors with 2 and 3 entries are visited at positions
// (0,0), (0,1), (0,2), (1,0), (1,1), (1,2).
template <class Body>
void SDKTagSelectorC::Walk(Body body) {
  const int32_t n = SelectorCount();
  if (m_iFixedCount >= 0) {
    const int32_t k = std::min({n, m_iFixedCount, kMaxFixed});
    SDKTagBaseC* selectors[kMaxFixed] = {};
    int32_t saved[kMaxFixed] = {};
    size_t nSaved = 0;
    try {
      for (int32_t i = 0; i < k; ++i) {
        selectors[i] = &Selector(i);
        saved[i] = selectors[i]->GetLong(0);
        ++nSaved;
        selectors[i]->SetLong(0, m_alFixed[i]);
      }
      body();
    } catch (...) {
      RestoreQuietly(selectors, saved, nSaved);
      throw;
    }
    for (size_t i = 0; i < nSaved; ++i) selectors[i]->SetLong(0, saved[i]);
    return;
  }

  // Set up before the test for no selectors, because Key appends whatever is in here: with n = 0
  // the list is emptied and the key is the bare tag name.
  m_alWalkValues.assign(static_cast<size_t>(n), 0);
  m_aiWalkPositions.assign(static_cast<size_t>(n), 0);
  if (n == 0) {
    body();
    return;
  }
  // A destructor clears the flag so that a throw from body also ends the walk as far as
  // WalkComesTo is concerned.
  struct Walking {
    bool& flag;
    ~Walking() { flag = false; }
  } walking{m_bWalking};
  m_bWalking = true;
  std::vector<SDKTagBaseC*> selectors(static_cast<size_t>(n));
  std::vector<int32_t> saved(static_cast<size_t>(n));
  size_t iSaved = 0;  // selectors whose values were saved (and may have been changed)
  auto moveTo = [&](int32_t i, int32_t iPosition) {
    m_aiWalkPositions[i] = iPosition;
    // The value is kept beside the position because Key writes it and WalkComesTo compares the
    // live selector with it.
    m_alWalkValues[i] = ChoiceEntry(i, iPosition);
    selectors[i]->SetLong(0, m_alWalkValues[i]);
  };
  auto start = [&](int32_t i) {
    selectors[i] = &Selector(i);
    // An inner selector is saved again after each step of an outer one. What it holds under the
    // new outer value is what has to be put back there.
    saved[i] = selectors[i]->GetLong(0);
    // The maximum keeps a restart from lowering the count: with three selectors, restarting
    // selector 1 would otherwise set it to 2 and leave selector 2 out of a restore after a
    // failure.
    iSaved = std::max(iSaved, static_cast<size_t>(i) + 1);
    moveTo(i, 0);
  };
  try {
    for (int32_t i = 0; i < n; ++i) start(i);
    for (;;) {
      body();
      int32_t k = n - 1;
      for (; k >= 0; --k) {
        // The entry count is asked again at each step instead of being kept from the start of the
        // walk.
        if (m_aiWalkPositions[k] + 1 < m_pTag->GetSelector(k).iChoiceCount) break;
        // A selector that has run through its entries gets its saved value back while the outer
        // selectors still hold the values it was saved under. Moving the outer one first would
        // write it into the wrong combination.
        selectors[k]->SetLong(0, saved[k]);
      }
      // The carry has passed the outermost selector, so each one has already been put back on the
      // way.
      if (k < 0) return;
      moveTo(k, m_aiWalkPositions[k] + 1);
      for (int32_t j = k + 1; j < n; ++j) start(j);
    }
  } catch (...) {
    RestoreQuietly(selectors.data(), saved.data(), iSaved);
    throw;
  }
}

// Tells whether the running walk has yet to set the given selector to lValue under the current
// values of the outer ones. The answer is false when no walk is running, when the live selectors
// are not where the walk put them, or when the selector does not belong to this tag.
bool SDKTagSelectorC::WalkComesTo(SDKTagBaseC& selector, int32_t lValue) {
  if (!m_bWalking) return false;
  const int32_t n = std::min(SelectorCount(), static_cast<int32_t>(m_aiWalkPositions.size()));
  int32_t k = -1;
  for (int32_t i = 0; i < n; ++i) {
    if (&Selector(i) == &selector) k = i;
    if (Selector(i).GetLong(0) != m_alWalkValues[i]) return false;  // not at the walk's version
  }
  if (k < 0) return false;
  // Only later positions count: with entries 1, 2, 3 and the walk at position 1, the value 3 gives
  // true, while 1 and 2 give false.
  for (int32_t p = m_aiWalkPositions[k] + 1; p < m_pTag->GetSelector(k).iChoiceCount; ++p)
    if (ChoiceEntry(k, p) == lValue) return true;
  return false;
}

// ---- reads --------------------------------------------------------------------------------

int32_t SDKTagSelectorC::GetLongAt(int32_t i) {
  return Fixed([&] { return m_pTag->GetLong(i); });
}

// An index of -1 stands for all values in SetLong, but a read has to pick one and takes value 0.
int32_t SDKTagSelectorC::GetLong() { return GetLongAt(std::max(m_iValueIndex, 0)); }

SDKRatC SDKTagSelectorC::GetRationalAt(int32_t i) {
  return Fixed([&] { return m_pTag->GetRational(i); });
}

SDKHostRational SDKTagSelectorC::GetRationalStruct() { return GetRationalAt(std::max(m_iValueIndex, 0)).ToRecord(); }

int32_t SDKTagSelectorC::GetRationalAsLong() { return GetRationalAt(std::max(m_iValueIndex, 0)).ToLong(); }

// ---- writes -------------------------------------------------------------------------------

void SDKTagSelectorC::SetLongAt(int32_t i, int32_t lValue) {
  Walk([&] { m_pTag->SetLong(i, lValue); });
}

void SDKTagSelectorC::SetAllLong(int32_t lValue) {
  Walk([&] {
    // The length is taken anew at each combination, so each one is filled to its own length.
    const int32_t n = m_pTag->GetLength();
    for (int32_t i = 0; i < n; ++i) m_pTag->SetLong(i, lValue);
  });
}

void SDKTagSelectorC::SetLong(int32_t lValue) {
  if (m_iValueIndex < 0) {
    SetAllLong(lValue);
  } else {
    SetLongAt(m_iValueIndex, lValue);
  }
}

void SDKTagSelectorC::SetDefaultOne() {
  Walk([&] { m_pTag->SetDefaultOne(); });
}

// ---- settings entries ---------------------------------------------------------------------

void SDKTagSelectorC::Key(std::string& key) const {
  // The walk values follow the name in selector order: a tag named X at the values 1 and -1 gets
  // the key X(1)(-1).
  key.assign(m_pTag->GetName());
  for (int32_t v : m_alWalkValues) {
    char part[16];
    const int length = std::snprintf(part, sizeof part, "(%d)", static_cast<int>(v));
    // snprintf answers a negative number on failure and the wanted length when the text is cut;
    // the clamp keeps append inside part in both cases.
    key.append(part, static_cast<size_t>(std::clamp(length, 0, static_cast<int>(sizeof part) - 1)));
  }
  // The cut comes before ".Length" is added, both when saving and when reading, so the two sides
  // build the same length key.
  if (key.size() > SDK_PROFILE_KEY_MAX) key.resize(SDK_PROFILE_KEY_MAX);
}

void* SDKTagSelectorC::ProfileContext(const char* pszSection) const {
  SDKTagDriverC* driver = m_pTag->GetDriver();
  // In tag file mode the callbacks receive the driver as their context, otherwise the section
  // name. The pointer is untyped, so a callback has to know which of the two it is given.
  if (driver && driver->GetTagFileMode()) return driver;
  return const_cast<char*>(pszSection);
}

namespace {

void AppendNumber(std::string& text, int32_t v) {
  char number[16];
  std::snprintf(number, sizeof number, "%d", static_cast<int>(v));
  text += number;
}

void AppendRational(std::string& text, const SDKRatC& r) {
  AppendNumber(text, r.GetNumerator());
  // A whole number is written without its denominator: 3/1 becomes "3", while 1/2 stays "1/2".
  if (r.GetDenominator() != 1) {
    text += '/';
    AppendNumber(text, r.GetDenominator());
  }
}

// Reads an entry whole into buffer: the buffer doubles while the reader fills it.
int32_t ReadWhole(SDKProfileReadFunc reader, void* pContext, const char* pszKey, const char* pszFile,
                  std::vector<char>& buffer) {
  // Stopping at 2^30 keeps the size within int32_t; one more doubling would make it 2^31.
  constexpr size_t kLargest = size_t{1} << 30;
  for (;;) {
    const int32_t size = static_cast<int32_t>(buffer.size());
    const int32_t got = reader(pContext, pszKey, "", buffer.data(), size, pszFile);
    if (got < 0) throw got;
    // A count of size - 1 or more may mean a cut text, so the entry is read again with twice the
    // room. With 64 characters, 62 are accepted and 63 lead to a buffer of 128.
    if (got < size - 1) {
      buffer[static_cast<size_t>(std::min(got, size - 1))] = '\0';
      return got;
    }
    if (buffer.size() >= kLargest) throw ZON_ERR_NOMEM;
    try {
      // The buffer must not arrive empty, since doubling a size of 0 would never end the loop.
      buffer.assign(buffer.size() * 2, '\0');
    } catch (const std::bad_alloc&) {
      throw ZON_ERR_NOMEM;
    }
  }
}

// The blank-separated tokens of a value text, written over tokens.
void Tokens(char* text, std::vector<const char*>& tokens) {
  tokens.clear();
  char* p = text;
  for (;;) {
    while (sdk_detail::IsBlank(*p)) ++p;
    if (!*p) return;
    // The tokens point into text itself, so they hold only until the buffer is refilled or freed.
    tokens.push_back(p);
    while (*p && !sdk_detail::IsBlank(*p)) ++p;
    if (*p) *p++ = '\0';
  }
}

// The number of blank-separated tokens of a value text.
int32_t CountTokens(const char* text) {
  // Leaves the text unchanged, because RestoreProfile splits the same buffer into tokens
  // afterwards.
  int32_t n = 0;
  for (const char* p = text;;) {
    while (sdk_detail::IsBlank(*p)) ++p;
    if (!*p) return n;
    ++n;
    while (*p && !sdk_detail::IsBlank(*p)) ++p;
  }
}

SDKRatC RationalToken(const char* token) {
  const int32_t lNumerator = sdk_detail::ReadDecimal(token);
  const char* p = token;
  while (sdk_detail::IsDigit(*p)) ++p;
  const int32_t lDenominator = *p == '/' ? sdk_detail::ReadDecimal(p + 1) : 1;
  return SDKRatC(lNumerator, lDenominator);
}

}  // namespace

void SDKTagSelectorC::SaveProfile(SDKProfileWriteFunc writer, const char* pszSection, const char* pszFile) {
  if (!writer) throw ZON_ERR_PARAM;
  void* context = ProfileContext(pszSection);
  SDKTagLongC* longTag = m_pTag->StoredLongs();
  SDKTagRatC* ratTag = m_pTag->StoredRationals();
  SDKTagAsciiC* textTag = m_pTag->StoredTexts();
  if (!longTag && !ratTag && !textTag) return;  // a tag without stored values has no entries

  // A separate selector does the walk, so fixed values given to this object do not narrow what is
  // saved.
  SDKTagSelectorC walker(*m_pTag, -1);
  std::string key;
  walker.Walk([&] {
    // A text counts as one value, so it gets no length entry.
    const int32_t n = textTag ? 1 : m_pTag->GetLength();
    walker.Key(key);
    auto write = [&](const std::string& entry, const std::string& value) {
      const int32_t result = writer(context, entry.c_str(), value.c_str(), pszFile);
      // Throwing the writer's code ends the walk at once, and Walk then puts the selectors back.
      if (result < 0) throw result;
    };
    if (n != 1) write(key + ".Length", std::to_string(n));
    std::string value;
    if (textTag) {
      // The qualified calls here and below use the storage class's own function even where a
      // derived tag overrides it, so the entry holds the stored value.
      value = textTag->SDKTagAsciiC::GetAscii();
    } else {
      for (int32_t i = 0; i < n; ++i) {
        if (i > 0) value += ' ';
        if (longTag) {
          AppendNumber(value, longTag->SDKTagLongC::GetLong(i));
        } else {
          AppendRational(value, ratTag->SDKTagRatC::GetRational(i));
        }
      }
    }
    write(key, value);
  });
}

// Reads and tests the entries of one combination without changing the tag, which lets CheckProfile
// apply the same tests as RestoreProfile.
SDKTagSelectorC::StoredVersion SDKTagSelectorC::ReadStoredVersion(SDKProfileReadFunc reader, void* pContext,
                                                                   EntryBuffers& entries, const char* pszFile,
                                                                   bool bText) {
  StoredVersion stored;
  stored.n = bText ? 1 : m_pTag->GetLength();

  entries.lengthKey.assign(entries.key).append(".Length");
  char length[64] = "";
  const int32_t got = reader(pContext, entries.lengthKey.c_str(), "", length, static_cast<int32_t>(sizeof length), pszFile);
  if (got < 0) throw got;
  // The array is ended here in case the reader filled it completely.
  length[sizeof length - 1] = '\0';
  // An empty answer means there is no length entry: the count stays at the tag's current length,
  // or 1 for a text, and RestoreProfile leaves the length alone.
  if (got > 0 && length[0] != '\0') {
    stored.n = sdk_detail::ReadDecimal(length);
    if (stored.n < 0 || stored.n > SDK_TAG_MAX_LENGTH) throw ZON_ERR_PARAM;
    stored.bLength = true;
  }

  // The value is read as into a new buffer of 64 characters (the reader sees the same sizes), in
  // the room the versions before it left.
  try {
    entries.value.assign(64, '\0');
  } catch (const std::bad_alloc&) {
    throw ZON_ERR_NOMEM;
  }
  ReadWhole(reader, pContext, entries.key.c_str(), pszFile, entries.value);

  // A length entry may not make the tag hold more than it can: a text tag holds one text; a tag
  // of values holds what it holds now, what its choice gives it by default, or as many values as
  // the entry itself stores. A longer claim would size the tag from a few bytes of file.
  if (stored.bLength && stored.n > 1) {
    // With 1 value held, a default count of 2 and the stored text "5 6 7 8", room is 4: a length
    // entry of 4 passes and one of 5 is refused.
    const int32_t room = bText ? 1
                               : std::max({m_pTag->GetLength(), m_pTag->GetDefaultCount(),
                                           CountTokens(entries.value.data())});
    if (stored.n > room) throw ZON_ERR_PARAM;
  }
  return stored;
}

bool SDKTagSelectorC::HasProfileEntries(SDKTagBaseC& tag) {
  return tag.StoredLongs() || tag.StoredRationals() || tag.StoredTexts();
}

// Takes the selectors through every combination with an empty body, so a selector that refuses one
// of its values makes this throw.
void SDKTagSelectorC::WalkVersions() {
  SDKTagSelectorC walker(*m_pTag, -1);
  walker.Walk([] {});
}

// A rehearsal of RestoreProfile: a failing reader or a refused length throws here, before any
// value of the tag has been changed.
void SDKTagSelectorC::CheckProfile(SDKProfileReadFunc reader, const char* pszSection, const char* pszFile,
                                   EntryBuffers* pBuffers) {
  if (!reader) throw ZON_ERR_PARAM;
  void* context = ProfileContext(pszSection);
  if (!HasProfileEntries(*m_pTag)) return;
  const bool bText = m_pTag->StoredTexts() != nullptr;

  SDKTagSelectorC walker(*m_pTag, -1);
  EntryBuffers own;
  // Buffers lent by the caller keep their room from one combination to the next and from one call
  // to the next.
  EntryBuffers& entries = pBuffers ? *pBuffers : own;
  walker.Walk([&] {
    walker.Key(entries.key);
    ReadStoredVersion(reader, context, entries, pszFile, bText);
  });
}

void SDKTagSelectorC::RestoreProfile(SDKProfileReadFunc reader, const char* pszSection, const char* pszFile,
                                     EntryBuffers* pBuffers) {
  if (!reader) throw ZON_ERR_PARAM;
  void* context = ProfileContext(pszSection);
  SDKTagLongC* longTag = m_pTag->StoredLongs();
  SDKTagRatC* ratTag = m_pTag->StoredRationals();
  SDKTagAsciiC* textTag = m_pTag->StoredTexts();
  if (!longTag && !ratTag && !textTag) return;

  SDKTagSelectorC walker(*m_pTag, -1);
  EntryBuffers own;
  EntryBuffers& entries = pBuffers ? *pBuffers : own;
  walker.Walk([&] {
    walker.Key(entries.key);
    const StoredVersion stored = ReadStoredVersion(reader, context, entries, pszFile, textTag != nullptr);
    const int32_t n = stored.n;
    // The length goes first so that the values written below fall inside it.
    if (stored.bLength) m_pTag->SetLength(n);
    std::vector<char>& buffer = entries.value;
    // An empty value entry leaves the values alone, although a length entry has already taken
    // effect.
    if (buffer[0] == '\0') return;
    if (textTag) {
      textTag->SDKTagAsciiC::SetAscii(buffer.data());
      return;
    }
    std::vector<const char*>& tokens = entries.tokens;
    Tokens(buffer.data(), tokens);
    // The shorter of the two counts decides: with n = 3 and the text "7 8", values 0 and 1 are set
    // and value 2 is left as it is.
    for (int32_t j = 0; j < n && j < static_cast<int32_t>(tokens.size()); ++j) {
      if (longTag) {
        longTag->SDKTagLongC::SetLong(j, sdk_detail::ReadDecimal(tokens[j]));
      } else {
        ratTag->SDKTagRatC::SetRational(j, RationalToken(tokens[j]));
      }
    }
  });
}
