// The host-application profile.
#include "driver/helpers/AppInfo.h"

#include <cstring>
#include <string>

#include "driver/core/BoundedNumbers.h"
#include "driver/core/SharedFilesLoadLibrary.h"
#include "platform/errors.h"
#include "platform/profile.h"

namespace km::driver {

namespace {

constexpr const char kAppInfoLibrary[] = "ruvchkap.dll";
// The host profile the library reads: a section per host program, named by its file name.
constexpr const char kAppInfoProfile[] = "ruvchkap.ini";

std::string HostSection(const char* pszHostPath) {
  const std::string path = pszHostPath;
  return path.substr(path.find_last_of('\\') + 1);
}

using GetApplicationInformationProc = int32_t (*)(void* pRecord);
using SetValueProc = int32_t (*)(int32_t lValue);

void PutAppInfo32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The fields the driver reads, by their keys in the host profile.
struct FieldRow {
  AppInfo::Field field;
  NumberKey key;
};
constexpr FieldRow kFieldRows[] = {
    {AppInfo::NoDefaultPageSize, "NoDefaultPageSize"}, {AppInfo::NoAutoSize, "NoAutoSize"},
    {AppInfo::NoCloseItem, "NoCloseItem"},             {AppInfo::ContrastManualAlways, "ContrastManual"},
    {AppInfo::PanelCloseMode, "PanelCloseMode"},       {AppInfo::DetectPageTypeKept, "DetectPageType"},
    {AppInfo::DetectJobSepKept, "DetectJobSep"},       {AppInfo::CompressionMode, "CompressionMode"},
    {AppInfo::FixedImageSize, "FixedImageSize"},       {AppInfo::PageCheckMode, "PageCheckMode"},
    {AppInfo::RestoreFileMode, "RestoreFileMode"},     {AppInfo::CapabilityFlags, "CapabilityFlags"},
    {AppInfo::NoDetectPageType, "NoDetectPageType"},   {AppInfo::SaveFileFlags, "SaveFileFlags"},
    {AppInfo::PageSizeFlags, "PageSizeFlags"},         {AppInfo::SaveFileMode, "SaveFileMode"},
};

// Loads the library, calls the named setter and keeps the library loaded for later calls.
int32_t CallSetter(const char* pszExport, int32_t lValue) {
  HMODULE hLibrary = SharedFilesLoadLibrary(kAppInfoLibrary, nullptr, 0);
  if (!hLibrary) return static_cast<int32_t>(GetLastError());
  auto pfn = reinterpret_cast<SetValueProc>(GetProcAddress(hLibrary, pszExport));
  if (!pfn) return static_cast<int32_t>(GetLastError());
  return pfn(lValue);
}

}  // namespace

AppInfo::AppInfo() : m_lAnswer(-1) {
  std::memset(m_Record, 0, sizeof(m_Record));
  PutAppInfo32(m_Record, kRecordSize);
  PutAppInfo32(m_Record + 4, 0);
  if (HMODULE hLibrary = SharedFilesLoadLibrary(kAppInfoLibrary, nullptr, 0)) {
    if (auto pfn = reinterpret_cast<GetApplicationInformationProc>(
            GetProcAddress(hLibrary, "GetApplicationInformationA")))
      m_lAnswer = pfn(m_Record);
    FreeLibrary(hLibrary);
  }
  m_Record[kHostPathOffset + kHostPathChars - 1] = 0;
  // Each field the profile gave comes in through its row, once. The record holds 32 bits of each;
  // a known host's numbers are read whole from its section of the profile, as the settings
  // file's are, so that a value written signed, past 32 bits or with more than its number in it
  // is checked and named in the driver log as the file writes it.
  const std::string section = m_lAnswer == 1 ? HostSection(HostPath()) : std::string();
  for (const FieldRow& row : kFieldRows) {
    int64_t llValue;
    if (section.empty()) {
      llValue = TakeNumber(row.key, Get(row.field));
    } else {
      llValue = TakeFileNumber(row.key,
                               km::platform::GetPrivateProfileNumber(section.c_str(), row.key.Key(), kAppInfoProfile),
                               row.key.Row().llDefault);
    }
    PutAppInfo32(m_Record + row.field, static_cast<uint32_t>(llValue));
  }
}

uint32_t AppInfo::Get(Field field) const {
  const uint8_t* p = m_Record + field;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int32_t AppInfo::SetMultiStreamApp(int32_t lValue) { return CallSetter("SetMultiStreamApp", lValue); }
int32_t AppInfo::SetBatchSepApp(int32_t lValue) { return CallSetter("SetBatchSepApp", lValue); }

}  // namespace km::driver
