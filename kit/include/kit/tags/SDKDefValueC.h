// The model's definition table and its reader SDKDefValueC.
//
// The table is a static array of entries read up to the entry with key 0. Key -1 starts a
// section (the value is the section id, a model id); entries before the first marker belong to
// section -1. Key -2 is a free entry. A key with bit 31 set is the text entry of the text key
// (key & 0x7FFFFFFF); keys 1 .. 0x7FFFFFFF are number entries. Within a section the first entry
// with a key counts.
//
// A text entry holds the address of its text. On this 64-bit build an entry therefore carries a
// pointer-sized text field beside the 32-bit number: {int32 key, int32 number, const char* text}.
// Build entries with the helpers below so that each kind fills the field it is read from.
#pragma once

#include <cstdint>

struct SDKDefValueEntry {
  int32_t lKey;
  int32_t lValue;        // number entries and section markers
  const char* pszText;   // text entries
};

inline constexpr int32_t SDK_DEFKEY_END = 0;
inline constexpr int32_t SDK_DEFKEY_SECTION = -1;
inline constexpr int32_t SDK_DEFKEY_FREE = -2;
inline constexpr uint32_t SDK_DEFKEY_TEXTBIT = 0x80000000u;

constexpr SDKDefValueEntry SDKDefNumber(int32_t lKey, int32_t lValue) { return {lKey, lValue, nullptr}; }
constexpr SDKDefValueEntry SDKDefText(int32_t lKey, const char* pszText) {
  return {static_cast<int32_t>(static_cast<uint32_t>(lKey) | SDK_DEFKEY_TEXTBIT), 0, pszText};
}
constexpr SDKDefValueEntry SDKDefSection(int32_t lSectionId) { return {SDK_DEFKEY_SECTION, lSectionId, nullptr}; }
constexpr SDKDefValueEntry SDKDefFree() { return {SDK_DEFKEY_FREE, 0, nullptr}; }
constexpr SDKDefValueEntry SDKDefEnd() { return {SDK_DEFKEY_END, 0, nullptr}; }

// Reads numbers and texts of one section of a definition table. A plain value: the table is not
// owned and must outlive the reader. Nothing is cached; every lookup walks the table.
class SDKDefValueC {
 public:
  SDKDefValueC(const SDKDefValueEntry* pTable, int32_t lSection) : m_pTable(pTable), m_lSection(lSection) {}

  // The number entry with this key in the section, else lDefault. Keys that are not number keys
  // (0 or below) always give the default.
  int32_t GetLong(int32_t lKey, int32_t lDefault) const;

  // The text of the text entry for this text key (given without bit 31) in the section, else the
  // default pointer as given. Keys whose text form would be a marker (-1, -2) give the default.
  const char* GetAscii(int32_t lKey, const char* pszDefault) const;

  int32_t GetSection() const { return m_lSection; }

 private:
  const SDKDefValueEntry* Find(int32_t lKey) const;

  const SDKDefValueEntry* m_pTable;
  int32_t m_lSection;
};
