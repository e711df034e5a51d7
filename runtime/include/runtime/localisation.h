// Localised texts of the kit runtime.
//
// A localisation file ("KM310.loc") holds the translations of one module's English texts. It is
// UTF-8 or 8-bit text, one entry per line:
//
//   # a comment; blank lines are ignored
//   [1031]                          the entries below are for language 1031 (or [0x0407])
//   Scanner Error<TAB>Scannerfehler  English text, one TAB, localised text
//
// Entries before the first [language] line serve every language. In both texts \t, \n, \r and
// \\ stand for a TAB, a line feed, a carriage return and a backslash. A line without a TAB, and
// the entries under a malformed [language] line, are skipped. A later entry for the same text
// replaces an earlier one. The texts are copied as they stand (no code page conversion).
//
// Lookup (ordinals 264, 265) takes the table of the module whose resource context is entered on
// the calling thread (ordinal 276), or every table in load order outside a context, and within a
// table the entries of the runtime's current language (ordinal 261), then those of the same
// primary language, then those for every language.
#pragma once

#include <cstdint>
#include <string>

namespace km::runtime {

// Parses a localisation file's contents into the table of a module; answers the number of entries
// kept. (The file loading of ordinal 262 uses the same parser.)
int32_t LoadLocalisationText(const std::string& module, const std::string& contents);
// Forgets every table and every resource context (tests). Texts handed out before are freed.
void ForgetLocalisations();
// Number of resource contexts entered on the calling thread.
int ResourceContextDepth();

}  // namespace km::runtime
