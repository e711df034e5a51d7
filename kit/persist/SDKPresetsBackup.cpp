// A copy of the presets folder around a settings dialog that manages presets: taken before the
// dialog, put back when the dialog is cancelled, dropped when it is accepted.
//
// Putting it back copies the backup over the presets folder first and removes the presets added
// since only once every copy succeeded; a restore that cannot finish keeps the backup, so no
// preset that existed before the dialog is lost.
#include <cstdio>
#include <string>
#include <strings.h>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKTrace.h"
#include "kit/persist/SDKPresetFiles.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

std::string BackupPrefix() {
  char temp[MAX_PATH + 1] = "";
  GetTempPath(sizeof temp, temp);
  std::string prefix = temp;
  if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
  return prefix + SDK_PRESET_BACKUP_PREFIX;
}

bool IsBackupPath(const std::string& path) {
  const std::string prefix = BackupPrefix();
  return path.size() > prefix.size() && strncasecmp(path.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// Copies every file of one folder into another, overwriting; false at the first failure.
bool CopyFolderFiles(const std::string& from, const std::string& to, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (!CopyFile((from + '\\' + name).c_str(), (to + '\\' + name).c_str(), FALSE)) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> SDKListFolderFiles(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATA found;
  HANDLE search = FindFirstFile((folder + "\\*.*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (found.cFileName[0] == '.' || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    names.emplace_back(found.cFileName);
  } while (FindNextFile(search, &found));
  FindClose(search);
  return names;
}

void SDKDeleteFolderFiles(const char* pszFolder) {
  if (!pszFolder) return;
  const std::string folder = pszFolder;
  if (folder.size() < 11 || folder.front() == '\\' || folder.back() == '\\') return;
  for (const std::string& name : SDKListFolderFiles(folder)) DeleteFile((folder + '\\' + name).c_str());
}

void SDKDriverBaseC::BackupPresets() {
  m_strPresetsBackup.clear();
  const std::string prefix = BackupPrefix();
  std::string backup;
  for (long n = 0; n <= 4999 && backup.empty(); ++n) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%04ld", n);
    if (CreateDirectory((prefix + digits).c_str(), nullptr)) backup = prefix + digits;
  }
  if (backup.empty()) return;
  char folder[MAX_PATH + 1] = "";
  GetPresetsFolder(folder, sizeof folder);
  // A backup that is not complete is no backup: a cancel must not put half of the presets back.
  if (!folder[0] || !CopyFolderFiles(folder, backup, SDKListFolderFiles(folder))) {
    SDKPrint(SDK_TRACE_OPAL_MSG, "BackupPresets: the presets could not be copied; no backup.\n");
    SDKDeleteFolderFiles(backup.c_str());
    RemoveDirectory(backup.c_str());
    return;
  }
  m_strPresetsBackup = backup;
}

void SDKDriverBaseC::RestorePresets() {
  if (!IsBackupPath(m_strPresetsBackup)) return;
  char folder[MAX_PATH + 1] = "";
  GetPresetsFolder(folder, sizeof folder);
  if (!folder[0]) return;
  const std::vector<std::string> saved = SDKListFolderFiles(m_strPresetsBackup);
  if (!CopyFolderFiles(m_strPresetsBackup, folder, saved)) {
    SDKPrint(SDK_TRACE_OPAL_MSG, "RestorePresets: a preset could not be put back; the backup stays in %s.\n",
             m_strPresetsBackup.c_str());
    return;
  }
  // Presets added while the dialog ran go.
  for (const std::string& name : SDKListFolderFiles(folder)) {
    bool kept = false;
    for (const std::string& s : saved) kept = kept || strcasecmp(s.c_str(), name.c_str()) == 0;
    if (!kept) DeleteFile((std::string(folder) + '\\' + name).c_str());
  }
  DiscardPresetsBackup();
}

void SDKDriverBaseC::DiscardPresetsBackup() {
  if (!IsBackupPath(m_strPresetsBackup)) return;
  SDKDeleteFolderFiles(m_strPresetsBackup.c_str());
  RemoveDirectory(m_strPresetsBackup.c_str());
  m_strPresetsBackup.clear();
}
