// FormatMessage: the layer's texts for its error codes and message texts with inserts.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/text.h"

namespace {

// Builds a message from a caller's string or from the built-in table of error texts. FormatMessage
// picks the source text, Expand walks through it and resolves the % escapes, and Insert formats
// each numbered argument that Expand meets. The result grows in a local string and reaches the
// caller's buffer only when it is complete and fits, so a failed call leaves that buffer
// untouched. Insert and Expand report failure by returning false, and FormatMessage turns that
// into the last error.
struct SystemText {
  DWORD code;
  const char* text;
};

// One line each; FormatMessage adds the line end.
constexpr SystemText kSystemTexts[] = {
    {0, "The operation succeeded."},
    {1, "The function is not valid here."},
    {2, "The file was not found."},
    {3, "The path was not found."},
    {4, "Too many files are open."},
    {5, "Access is denied."},
    {6, "The handle is not valid."},
    {8, "There is not enough memory for this command."},
    {13, "The data is not valid."},
    {14, "There is not enough memory to finish this operation."},
    {17, "The file cannot be moved to another disk."},
    {18, "There are no more files."},
    {21, "The device is not ready."},
    {29, "The device cannot be written to."},
    {30, "The device cannot be read from."},
    {32, "The file is in use by another process."},
    {33, "A part of the file is locked by another process."},
    {38, "The end of the file was reached."},
    {50, "The request is not supported."},
    {80, "The file exists."},
    {87, "A parameter is not valid."},
    {109, "The pipe has been closed."},
    {112, "The disk is full."},
    {120, "This function is not available on this system."},
    {122, "The data area given is too small."},
    {123, "The file name, folder name or volume label is not valid."},
    {126, "The module was not found."},
    {127, "The procedure was not found."},
    {131, "The file position would be before the start of the file."},
    {145, "The folder is not empty."},
    {158, "The region is not locked."},
    {161, "The path is not valid."},
    {183, "The file cannot be created because it exists already."},
    {193, "The file is not a module of this system."},
    {203, "The environment variable was not found."},
    {206, "The file name or its extension is too long."},
    {234, "More data is available."},
    {258, "The wait timed out."},
    {259, "There are no more items."},
    {267, "The folder name is not valid."},
    {288, "The mutex is not owned by the caller."},
    {298, "Too many posts were made to a semaphore."},
    {317, "There is no text for this message number."},
    {995, "The operation was aborted."},
    {997, "The operation is in progress."},
    {998, "The memory cannot be accessed."},
    {1004, "The flags are not valid."},
    {1011, "The registry key could not be opened."},
    {1012, "The registry key could not be read."},
    {1013, "The registry key could not be written."},
    {1015, "The registry is damaged."},
    {1018, "The registry key has been deleted."},
    {1113, "The text cannot be converted to Unicode."},
    {1114, "The module refused to start."},
    {1400, "The window handle is not valid."},
    {1410, "The window class exists already."},
    {1411, "The window class does not exist."},
    {1460, "The operation timed out."},
    {1812, "The module has no resource section."},
    {1813, "The resource type was not found in the file."},
    {1814, "The resource name was not found in the file."},
    {1815, "The resource language was not found in the file."},
};

// Looks for an exact code; null tells FormatMessage to fail with ERROR_MR_MID_NOT_FOUND.
const char* FindSystemText(DWORD code) {
  for (const auto& t : kSystemTexts)
    if (t.code == code) return t.text;
  return nullptr;
}

// Formats one insert: %n or %n!format!. args holds DWORD_PTR values.
bool Insert(const std::string& format, const DWORD_PTR* args, int index, std::string& out) {
  // index counts from 1 and can reach 99. The array carries no length, so the caller must supply a
  // value for the highest insert number its text uses.
  DWORD_PTR v = args[index - 1];
  char buf[64];
  // A bare %1 means the same as %1!s!: the value is a pointer to a string, and null adds nothing.
  if (format.empty() || format == "s") {
    out += v ? reinterpret_cast<const char*>(v) : "";
    return true;
  }
  // Only plain conversions: no width from arguments, nothing that reads memory but %s.
  char conv = format.back();
  // For "08lx" this leaves "08l", with x as the conversion.
  std::string flagsWidth = format.substr(0, format.size() - 1);
  // A '.' is not in the list either, so a format with a precision is refused, and with it the
  // whole message.
  for (char c : flagsWidth)
    if (!(c == '-' || c == '0' || c == '+' || c == ' ' || c == '#' || (c >= '1' && c <= '9') ||
          c == 'l' || c == 'h'))
      return false;
  std::string fmt = "%";
  // The size letters are left out because the values are cut to 32 bits below and the PRI macros
  // bring the matching length. "08lx" with the value 255 thus gives "000000ff".
  for (char c : flagsWidth)
    if (c != 'l' && c != 'h') fmt += c;
  switch (conv) {
    case 'd':
    case 'i':
      std::snprintf(buf, sizeof(buf), (fmt + PRId32).c_str(), static_cast<int32_t>(v));
      break;
    case 'u':
      std::snprintf(buf, sizeof(buf), (fmt + PRIu32).c_str(), static_cast<uint32_t>(v));
      break;
    case 'x':
      std::snprintf(buf, sizeof(buf), (fmt + PRIx32).c_str(), static_cast<uint32_t>(v));
      break;
    case 'X':
      std::snprintf(buf, sizeof(buf), (fmt + PRIX32).c_str(), static_cast<uint32_t>(v));
      break;
    case 'c':
      // A zero value adds nothing, because buf is appended as a C string.
      buf[0] = static_cast<char>(v);
      buf[1] = '\0';
      break;
    case 's':
      // Appended straight to out, since a string may be longer than buf.
      out += v ? reinterpret_cast<const char*>(v) : "";
      return true;
    default:
      return false;
  }
  out += buf;
  return true;
}

// Expands the escapes and inserts of a message text; false for a malformed insert.
bool Expand(const char* text, bool ignoreInserts, const DWORD_PTR* args, std::string& out) {
  // Each branch leaves p on the last character it used, and the loop's own step then moves past
  // it. A new escape has to keep to this, or text is skipped or read twice.
  for (const char* p = text; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    char c = *++p;
    // A lone % at the end is left out. Stopping here also keeps the loop from stepping past the
    // terminator.
    if (c == '\0') break;
    if (c == '0') return true;  // the text ends here, without a line end
    if (c >= '1' && c <= '9') {
      int index = c - '0';
      // At most two digits belong to the number: "%123" is insert 12 followed by the text "3".
      if (p[1] >= '0' && p[1] <= '9') index = index * 10 + (*++p - '0');
      std::string format;
      // Stays on the last digit while p moves to the closing '!', so that the insert can be copied
      // as it was written.
      const char* start = p;
      if (p[1] == '!') {
        const char* end = std::strchr(p + 2, '!');
        if (!end) return false;
        format.assign(p + 2, end);
        p = end;
      }
      if (ignoreInserts) {
        // Copies from the % to the end of the insert, so "%1!08x!" comes out unchanged. The first
        // digit is never 0, so an index of 10 or more means two digits to step back over. The
        // other escapes are still expanded.
        out.append(start - (index >= 10 ? 2 : 1), p + 1);
        continue;
      }
      // Without arguments a text fails only if it holds an insert.
      if (!args || !Insert(format, args, index, out)) return false;
      continue;
    }
    switch (c) {
      case 'n':
        out += "\r\n";
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'b':
        out += ' ';
        break;
      default:
        out += c;
        break;  // %% %. %! and the like stand for the character
    }
  }
  return true;
}

}  // namespace

// Returns the length without the terminator, or 0 with the last error set.
DWORD FormatMessage(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD, LPSTR lpBuffer,
                    DWORD nSize, va_list* Arguments) {
  if ((dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) || !lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool ignoreInserts = (dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
  // Only an argument array can be read safely; a va_list of unknown length cannot.
  const DWORD_PTR* args = nullptr;
  if (Arguments) {
    if (!(dwFlags & FORMAT_MESSAGE_ARGUMENT_ARRAY)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // With the array flag the parameter really points to DWORD_PTR values, one for each insert
    // number.
    args = reinterpret_cast<const DWORD_PTR*>(Arguments);
  }
  std::string text;
  // The string wins when both source flags are set; a null source then fails and does not fall
  // back to the table.
  if (dwFlags & FORMAT_MESSAGE_FROM_STRING) {
    if (!lpSource) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    text = static_cast<const char*>(lpSource);
  } else if (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) {
    const char* t = FindSystemText(dwMessageId);
    if (!t) {
      SetLastError(ERROR_MR_MID_NOT_FOUND);
      return 0;
    }
    // Expand turns the %n into a carriage return and line feed. Code 2 has 23 characters of text,
    // so the call returns 25 and needs an nSize of at least 26.
    text = std::string(t) + "%n";
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);  // message tables of modules are not kept
    return 0;
  }
  std::string out;
  // Whatever was expanded before a malformed insert is thrown away with out.
  if (!Expand(text.c_str(), ignoreInserts, args, out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // nSize has to cover the terminator too, which the copy below includes.
  if (out.size() + 1 > nSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpBuffer, out.c_str(), out.size() + 1);
  return static_cast<DWORD>(out.size());
}
