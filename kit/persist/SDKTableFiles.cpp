// Loading gamma tables and dither patterns from their files into the driver's table tags, and
// the hooks that send a table to the scanner.
//
// Each loader reads and checks the whole file before it changes a tag, so a file that fails on
// the way leaves every tag as it was.
#include "kit/persist/SDKTableFiles.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/commdlg.h"

namespace {

// The next table line from the bytes next(c) gives (false at the end of the file): up to and
// including its carriage return, or to the end of the file, then one more byte dropped.
template <class Next>
std::string TableLine(Next next) {
  std::string line;
  char c = 0;
  for (;;) {
    if (!next(c)) return line;
    if (line.size() < SDK_TABLE_LINE_MAX) line += c;
    if (c == '\r') break;
  }
  next(c);
  return line;
}

// An open table file, closed however the loader ends. Its lines are taken from blocks read
// ahead (a loader reads a file from its start and closes it after its last line), so that the
// runtime is asked for a block, not for every byte.
class TableFileC {
 public:
  explicit TableFileC(const char* pszPath) : m_hFile(SDKRtTableFileOpen(pszPath)) {
    if (m_hFile <= 0) throw ZON_ERR_OPEN;
  }
  ~TableFileC() { SDKRtTableFileClose(m_hFile); }
  TableFileC(const TableFileC&) = delete;
  TableFileC& operator=(const TableFileC&) = delete;
  // The next line, as SDKReadTableLine reads it.
  std::string Line() {
    return TableLine([this](char& c) { return Next(c); });
  }

 private:
  // The next byte; false at the end of the file. A read error is thrown as the runtime's code.
  bool Next(char& c) {
    if (m_nAt == m_nHeld) {
      const int32_t got = SDKRtTableFileRead(m_hFile, m_acBlock, static_cast<int32_t>(sizeof m_acBlock));
      if (got < 0) throw got;
      m_nAt = 0;
      m_nHeld = static_cast<size_t>(std::min(got, static_cast<int32_t>(sizeof m_acBlock)));
      if (m_nHeld == 0) return false;
    }
    c = m_acBlock[m_nAt++];
    return true;
  }

  int32_t m_hFile;
  char m_acBlock[1024];
  size_t m_nAt = 0;
  size_t m_nHeld = 0;
};

// A work block of the runtime, freed however the loader ends.
class WorkBlockC {
 public:
  WorkBlockC(SDKDriverBaseC& driver, uint32_t dwSize) : m_Driver(driver), m_pBlock(driver.AllocRuntimeBlock(dwSize)) {
    if (!m_pBlock) throw ZON_ERR_NOMEM;
  }
  ~WorkBlockC() { m_Driver.FreeRuntimeBlock(m_pBlock); }
  WorkBlockC(const WorkBlockC&) = delete;
  WorkBlockC& operator=(const WorkBlockC&) = delete;
  uint16_t* Cells() const { return static_cast<uint16_t*>(m_pBlock); }

 private:
  SDKDriverBaseC& m_Driver;
  void* m_pBlock;
};

// The number at position p of a line: its low 16 bits and its digit count (0 past the end).
uint16_t NumberAt(const std::string& line, size_t p, uint16_t& wDigits) {
  wDigits = 0;
  if (p >= line.size()) return 0;
  return static_cast<uint16_t>(SDKParseDecimal(line.c_str() + p, wDigits));
}

// Puts the size tags' values back when the load fails after it changed them.
class SizeUndoC {
 public:
  explicit SizeUndoC(SDKTagBaseC* pFirst, SDKTagBaseC* pSecond) : m_pTags{pFirst, pSecond} {
    for (int i = 0; i < 2; ++i) {
      if (m_pTags[i]) m_lValues[i] = m_pTags[i]->GetLong(0);
    }
  }
  ~SizeUndoC() {
    if (m_bDone) return;
    for (int i = 0; i < 2; ++i) {
      if (m_pTags[i]) m_pTags[i]->SetLong(0, m_lValues[i]);
    }
  }
  SizeUndoC(const SizeUndoC&) = delete;
  SizeUndoC& operator=(const SizeUndoC&) = delete;
  void Done() { m_bDone = true; }

 private:
  SDKTagBaseC* m_pTags[2];
  int32_t m_lValues[2] = {};
  bool m_bDone = false;
};

}  // namespace

std::string SDKReadTableLine(int32_t hFile) {
  return TableLine([hFile](char& c) {
    const int32_t got = SDKRtTableFileRead(hFile, &c, 1);
    if (got < 0) throw got;
    return got > 0;
  });
}

uint32_t SDKParseDecimal(const char* pszText, uint16_t& wDigits) {
  uint32_t value = 0;
  uint32_t digits = 0;
  for (const char* p = pszText; p && *p >= '0' && *p <= '9'; ++p) {
    value = value * 10u + static_cast<uint32_t>(*p - '0');
    if (digits < 0xFFFF) ++digits;
  }
  wDigits = static_cast<uint16_t>(digits);
  return value;
}

void SDKCheckChoice(SDKTagBaseC* pTag, int32_t lValue) {
  if (!pTag) return;
  SDKChoiceHolderC holder;
  pTag->GetChoice(holder);
  const SDKChoiceBaseC* choice = holder.Get();
  if (!choice || (choice->GetFlags() & ZONCHOICEFLAG_ANY)) return;
  const int32_t count = choice->GetCount();
  if (choice->IsRange()) {
    // A range's values rise: search it.
    int32_t low = 0;
    int32_t high = count - 1;
    while (low <= high) {
      const int32_t middle = low + (high - low) / 2;
      const int32_t v = choice->GetLong(middle);
      if (v == lValue) return;
      if (v < lValue) {
        low = middle + 1;
      } else {
        high = middle - 1;
      }
    }
    throw ZON_ERR_PARAM;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (choice->GetLong(i) == lValue) return;
  }
  throw ZON_ERR_PARAM;
}

// ---- Driver operations ----

int32_t SDKDriverBaseC::SendGamma(uint16_t wTable) { return SendGammaTag(GetTag(wTable)); }
int32_t SDKDriverBaseC::SendDither(uint16_t wTable) { return SendDitherTag(GetTag(wTable)); }
int32_t SDKDriverBaseC::SendGammaTag(SDKTagBaseC*) { return 0; }
int32_t SDKDriverBaseC::SendDitherTag(SDKTagBaseC*) { return 0; }

int32_t SDKDriverBaseC::ReadGammaFile(uint16_t wTable, uintptr_t lParam2) {
  return LoadGammaFile(FindTag(wTable), FindTag(static_cast<uint16_t>(wTable - 16)), lParam2);
}

int32_t SDKDriverBaseC::ReadDitherFile(uint16_t wTable, uintptr_t lParam2) {
  return LoadDitherFile(FindTag(wTable), FindTag(static_cast<uint16_t>(wTable - 48)),
                        FindTag(static_cast<uint16_t>(wTable - 16)), lParam2);
}

// The open-file dialog of the table loaders: the table kind's files first, then all files; the
// chosen file must exist. False when the user cancels or the path does not fit. The filter list
// is built for each showing, not kept in one buffer for the process: it is in the language the
// driver that asks has selected, and two drivers' dialogs may be open at once.
bool SDKDriverBaseC::ChooseTableFile(bool bDither, uintptr_t hwndOwner, char* pszPath, size_t iSize) {
  if (!pszPath || iSize == 0) return false;
  pszPath[0] = '\0';
  std::string filter = SDKLocalise(bDither ? "Dither Pattern (*.ZNH)" : "Gamma Table (*.ZNG)");
  filter.push_back('\0');
  filter += bDither ? "*.znh" : "*.zng";
  filter.push_back('\0');
  filter += SDKLocalise("All Files (*.*)");
  filter.push_back('\0');
  filter += "*.*";
  filter.push_back('\0');  // the list ends with an empty text

  char chosen[MAX_PATH + 1] = "";
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = reinterpret_cast<HWND>(hwndOwner);
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = chosen;
  ofn.nMaxFile = sizeof chosen;
  ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileName(&ofn)) return false;
  const size_t length = std::strlen(chosen);
  if (length >= iSize) return false;
  std::memcpy(pszPath, chosen, length + 1);
  return true;
}

int32_t SDKDriverBaseC::LoadGammaFile(SDKTagBaseC* pTable, SDKTagBaseC* pSize, uintptr_t hwndOwner) {
  char path[MAX_PATH + 1] = "";
  if (!ChooseTableFile(false, hwndOwner, path, sizeof path)) return ZON_ERR_CANCEL;
  ReadGammaTable(path, pTable, pSize);
  return 0;
}

int32_t SDKDriverBaseC::LoadDitherFile(SDKTagBaseC* pPattern, SDKTagBaseC* pRows, SDKTagBaseC* pColumns,
                                       uintptr_t hwndOwner) {
  char path[MAX_PATH + 1] = "";
  if (!ChooseTableFile(true, hwndOwner, path, sizeof path)) throw ZON_ERR_CANCEL;
  ReadDitherTable(path, pPattern, pRows, pColumns);
  return 0;
}

void SDKDriverBaseC::ReadGammaTable(const char* pszPath, SDKTagBaseC* pTable, SDKTagBaseC* pSize) {
  if (!pTable) throw ZON_ERR_NOTAG;
  std::vector<int32_t> entries;
  {
    TableFileC file(pszPath);
    file.Line();
    uint16_t digits = 0;
    const int32_t n = static_cast<uint16_t>(SDKParseDecimal(file.Line().c_str(), digits));
    if (digits == 0) throw ZON_ERR_PARAM;
    SDKCheckChoice(pSize, n);
    entries.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t value = SDKParseDecimal(file.Line().c_str(), digits);
      if (digits == 0) throw ZON_ERR_PARAM;
      entries.push_back(static_cast<uint16_t>(value));
    }
  }
  const int32_t n = static_cast<int32_t>(entries.size());
  if (pSize) pSize->SetLong(0, n);
  pTable->SetLong(0, 0);
  pTable->SetLength(n);
  for (int32_t i = 0; i < n; ++i) pTable->SetLong(i, entries[static_cast<size_t>(i)]);
}

void SDKDriverBaseC::ReadDitherTable(const char* pszPath, SDKTagBaseC* pPattern, SDKTagBaseC* pRows,
                                     SDKTagBaseC* pColumns) {
  if (!pPattern) throw ZON_ERR_NOTAG;
  SizeUndoC undo(pRows, pColumns);
  TableFileC file(pszPath);
  file.Line();
  const std::string sizes = file.Line();
  uint16_t columnDigits = 0;
  uint16_t rowDigits = 0;
  const int32_t c = NumberAt(sizes, 0, columnDigits);
  const int32_t r = NumberAt(sizes, columnDigits + 1u, rowDigits);
  if (columnDigits == 0 || rowDigits == 0) throw ZON_ERR_PARAM;
  if (static_cast<int64_t>(c) * r > SDK_DITHER_MAX_CELLS) throw ZON_ERR_PARAM;

  if (pRows && pColumns) {
    // A model may make one size's permitted values depend on the other: try both orders.
    try {
      SDKCheckChoice(pColumns, c);
      pColumns->SetLong(0, c);
      SDKCheckChoice(pRows, r);
    } catch (int32_t) {
      SDKCheckChoice(pRows, r);
      pRows->SetLong(0, r);
      SDKCheckChoice(pColumns, c);
    }
  } else {
    if (c != r) throw ZON_ERR_PARAM;
    SDKCheckChoice(pColumns, c);
    SDKCheckChoice(pRows, r);
  }

  WorkBlockC block(*this, SDK_DITHER_BLOCK_SIZE);
  uint16_t* cells = block.Cells();
  for (int32_t row = 0; row < r; ++row) {
    const std::string line = file.Line();
    size_t p = 0;
    for (int32_t column = 0; column < c; ++column) {
      uint16_t digits = 0;
      cells[row * c + column] = NumberAt(line, p, digits);
      p += digits + 1u;
    }
  }

  if (pColumns) pColumns->SetLong(0, c);
  if (pRows) pRows->SetLong(0, r);
  pPattern->SetLong(0, 0);
  pPattern->SetLength(c * r);
  for (int32_t i = 0; i < c * r; ++i) pPattern->SetLong(i, cells[i]);
  undo.Done();
}
