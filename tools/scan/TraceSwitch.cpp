/*
 * Turns the driver's trace on by writing a key into the user's settings file, and restores the
 * earlier state afterwards. The constructor first carries out a note left by an earlier run, then,
 * if asked to, records the present state as a new note and sets the key. The destructor restores
 * from the same record, held in memory, and both go through PutBack. The HostRoot is held by
 * reference and must outlive the object.
 */
#include "scan/TraceSwitch.h"

#include <strings.h>

#include <cstring>
#include <exception>
#include <vector>

#include "platform/files.h"
#include "platform/profile.h"
#include "scan/SettingsFiles.h"

namespace km::tools {
namespace {

constexpr char kSection[] = "Scanner";
constexpr char kKey[] = "SDKDebug";
// Every category traced, each line flushed.
constexpr char kEverything[] = "-2";

// The note beside the switch and its forms.
constexpr char kNoteKey[] = "SDKDebug.km310-scan";
constexpr char kWasValue[] = "was:";
constexpr char kWasNoKey[] = "no key";
constexpr char kWasNoSection[] = "no section";
constexpr char kWasNoFile[] = "no file";

using Before = TraceSwitch::Before;
using Kind = Before::Kind;

// FromNote reads this back, so the two must change together. The prefix keeps values apart from
// the fixed forms: a value "no key" is noted as "was:no key", and an empty one as "was:".
std::string NoteOf(const Before& before) {
  switch (before.kind) {
    case Kind::Value: return kWasValue + before.value;
    case Kind::NoKey: return kWasNoKey;
    case Kind::NoSection: return kWasNoSection;
    case Kind::NoFile: break;
  }
  return kWasNoFile;
}

// Nothing for a note in no known form; the constructor then removes the note and leaves the trace
// key alone.
std::optional<Before> FromNote(const std::string& note) {
  if (note.rfind(kWasValue, 0) == 0) return Before{Kind::Value, note.substr(std::strlen(kWasValue))};
  if (note == kWasNoKey) return Before{Kind::NoKey, {}};
  if (note == kWasNoSection) return Before{Kind::NoSection, {}};
  if (note == kWasNoFile) return Before{Kind::NoFile, {}};
  return std::nullopt;
}

// The names of a settings file's sections.
std::vector<std::string> SectionNames(const std::string& file) {
  std::vector<char> list(1024);
  for (;;) {
    const DWORD n = GetPrivateProfileSectionNames(list.data(), static_cast<DWORD>(list.size()), file.c_str());
    // A list that does not fit is cut and reported as the buffer size less 2. With 1024 chars that
    // is 1022, and 1022 + 2 is not below 1024, so the buffer doubles and the call is repeated.
    if (n + 2 < list.size()) break;
    list.resize(list.size() * 2);
  }
  std::vector<std::string> names;
  // The names lie one after another, each with its terminator, and an empty name ends the list.
  for (const char* name = list.data(); *name; name += std::strlen(name) + 1) names.emplace_back(name);
  return names;
}

bool HasSection(const std::string& file, const char* section) {
  for (const std::string& name : SectionNames(file))
    if (strcasecmp(name.c_str(), section) == 0) return true;
  return false;
}

}  // namespace

TraceSwitch::TraceSwitch(const HostRoot& root, bool on, const std::function<void(const std::string&)>& say)
    : m_root(root), m_say(say) {
  SettingsFile user = KitSettingsFiles().front();
  m_file = user.windowsPath;
  if (user.exists) {
    // Done even when `on` is false, so a run without tracing also cleans up after an earlier one.
    if (const auto note = m_root.Setting(kSection, kNoteKey, m_file)) {
      if (const auto before = FromNote(*note)) {
        PutBack(*before);
        m_say("the driver's trace put back as it was before a run that ended before it could (in " + user.hostPath +
              ")");
      } else {
        m_root.SetSetting(kSection, kNoteKey, std::nullopt, m_file);
        m_say("a note on the driver's trace that says nothing this program knows removed; the trace left as the "
              "file says (in " + user.hostPath + ")");
      }
      // Looked up again because PutBack may have deleted the file, and the choice of NoFile below
      // depends on `exists`.
      user = KitSettingsFiles().front();
    }
  }
  if (!on) return;

  Before before;
  if (!user.exists) {
    before.kind = Kind::NoFile;
    const std::string folder = m_file.substr(0, m_file.find_last_of('\\'));
    CreateDirectory(folder.c_str(), nullptr);  // the kit makes it as it starts too
  } else if (!HasSection(m_file, kSection)) {
    // Tested before the key, since a missing section must be told from a missing key for PutBack
    // to know whether to remove it.
    before.kind = Kind::NoSection;
  } else if (const auto value = m_root.Setting(kSection, kKey, m_file)) {
    before = {Kind::Value, *value};
  } else {
    before.kind = Kind::NoKey;
  }
  // The note first: a run that ends between the two writes leaves nothing it does not put back.
  m_root.SetSetting(kSection, kNoteKey, NoteOf(before), m_file);
  m_before = before;
  // If this throws, the destructor does not run, as construction never finished; the note already
  // written lets the next run restore the file.
  m_root.SetSetting(kSection, kKey, std::string(kEverything), m_file);
}

// Does nothing unless this run switched the trace on. Exceptions stop here, because one leaving a
// destructor ends the program.
TraceSwitch::~TraceSwitch() {
  if (!m_before) return;
  try {
    PutBack(*m_before);
  } catch (const std::exception& e) {
    m_say(std::string(e.what()) + "; the driver's trace stays on until a later run puts it back");
  }
}

// The note is removed only after the key is restored. A run that ends in between leaves the note,
// and restoring a second time gives the same result.
void TraceSwitch::PutBack(const Before& before) const {
  m_root.SetSetting(kSection, kKey, before.kind == Kind::Value ? std::optional(before.value) : std::nullopt, m_file);
  m_root.SetSetting(kSection, kNoteKey, std::nullopt, m_file);
  if (before.kind != Kind::NoSection && before.kind != Kind::NoFile) return;
  // The section and the file the switch made go, unless something else was written into them
  // meanwhile (the driver writes the scanner's settings into the user's file as it starts).
  char line[4];
  // Only whether the section holds anything matters, so a tiny buffer will do: even a cut result
  // is not 0.
  if (GetPrivateProfileSection(kSection, line, sizeof line, m_file.c_str()) != 0) return;
  WritePrivateProfileString(kSection, nullptr, nullptr, m_file.c_str());
  // A file that was there before is never deleted, nor one that has since gained another section.
  if (before.kind == Kind::NoFile && SectionNames(m_file).empty()) DeleteFile(m_file.c_str());
}

}  // namespace km::tools
