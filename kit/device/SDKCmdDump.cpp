// The trace dump of a command or data block: one line per field with its offset, type, name,
// value, and its bytes four to a line in hexadecimal and as text.
#include <cstdio>
#include <string>

#include "kit/base/SDKTrace.h"
#include "kit/device/SDKCmdC.h"

namespace {

// Prints a command or data block to the trace as a table. Dump walks the fields in layout order,
// keeps a running byte offset, and takes the opening columns of each row from Prefix. It then adds
// the bytes in groups of four, holding one pending row and printing it when the next group starts
// or the field ends. The rows line up only while the widths in Prefix, the rule and the
// continuation indent agree.
constexpr const char kRule[] = "--- ----- ------------------------- ---------- ----------- -----\n";
// Width of the opening columns: 10 for offset and type, 25 for the name, a space, 10 for the value
// and a space make 47.
constexpr size_t kContinuationIndent = 47;

// The format must take an int, a string and a long long in that order. Text past 127 characters is
// cut.
std::string Format(const char* format, int offset, const char* name, long long value) {
  char text[128];
  snprintf(text, sizeof(text), format, offset, name, value);
  return text;
}

// The field's opening columns.
std::string Prefix(const SDKCmdFieldC& f, int offset) {
  char text[128];
  switch (f.Type()) {
    case CMD_BYTE: return Format("%-3d byte  %-25s %-10lld ", offset, f.Name(), f.GetByte());
    case CMD_WORD: return Format("%-3d word  %-25s %-10lld ", offset, f.Name(), f.GetWord());
    case CMD_3BYTE: return Format("%-3d 3     %-25s %-10lld ", offset, f.Name(), f.Get3Byte());
    case CMD_DWORD: return Format("%-3d dword %-25s %-10lld ", offset, f.Name(), f.GetDword());
    case CMD_BITFIELD:
      // Name and value stay blank because the sub-fields that follow report the contents.
      snprintf(text, sizeof(text), "%-3d btfld %-25s %-10s ", offset, "", "");
      return text;
    // A sub-field lies in the byte before the running offset, hence the minus one.
    case CMD_BITS: return Format("%-3d bit   %-25s %-10lld ", offset - 1, f.Name(), f.GetBits());
    case CMD_BYTES:
    case CMD_BYTES2:
      snprintf(text, sizeof(text), "%-3d %-3d   %-25s %10s ", offset, static_cast<int>(f.Size()),
               f.Name(), "");
      return text;
    default: return "Warning: CMDType not recognized";
  }
}

}  // namespace

void SDKCmdC::Dump(int32_t lCategory) const {
  // Leaves before any formatting, so a dump costs little when the category is off.
  if (!SDKTrace().IsOn(lCategory)) return;
  SDKPrint(lCategory, "Dump of \"%s\" (%d bytes):\n", m_pszName, static_cast<int>(m_lSize));
  SDKPrint(lCategory, "Off Size  Name                      Decimal    Bytes       Ascii\n");
  SDKPrint(lCategory, "%s", kRule);
  int offset = 0;
  for (const SDKCmdFieldC* f = m_pFirst; f; f = f->Next()) {
    std::string line = Prefix(*f, offset);
    // A negative size counts as zero, as in Init, so the offsets printed match the real layout.
    int32_t size = f->Size() > 0 ? f->Size() : 0;
    // A sub-field's byte was already shown by the field that holds it, so its row has no bytes.
    if (f->Type() != CMD_BITS) {
      const BYTE* bytes = f->Data();
      for (int32_t start = 0; start < size; start += 4) {
        // From the second group on, the pending row is printed and an indented one begun. Ten
        // bytes give three rows of 4, 4 and 2.
        if (start > 0) {
          SDKPrint(lCategory, "%s", line.c_str());
          line.assign(kContinuationIndent, ' ');
        }
        std::string text;
        for (int32_t i = 0; i < 4; ++i) {
          if (start + i < size) {
            // Two digits, a space and the terminator fill the four characters exactly.
            char hex[4];
            snprintf(hex, sizeof(hex), "%02x ", bytes[start + i]);
            line += hex;
            BYTE c = bytes[start + i];
            text += c >= 0x20 && c <= 0x7F ? static_cast<char>(c) : '.';
          } else {
            // Blanks in place of a missing byte keep the text column aligned.
            line += "   ";
          }
        }
        line += text;
      }
    }
    SDKPrint(lCategory, "%s", line.c_str());
    offset += size;
  }
  SDKPrint(lCategory, "%s", kRule);
}
