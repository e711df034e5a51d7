// The host-application information library: tells a driver how to treat the program that loaded
// it. Each known host has a section named after its executable's file name in "ruvchkap.ini" (the
// Windows folder), with one key per field of the record; an unknown host gets a record of zeros.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/errors.h"
#include "platform/modules.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace {

constexpr const char kProfile[] = "ruvchkap.ini";
constexpr uint32_t kRecordSize = 588;
constexpr uint32_t kHostPathOffset = 8;
constexpr uint32_t kHostPathChars = 260;

// The 32-bit fields the library fills, by offset.
struct Field {
  uint32_t offset;
  const char* key;
};
constexpr Field kFields[] = {
    {0x1D0, "NoDefaultPageSize"}, {0x1D4, "NoAutoSize"},      {0x1F8, "NoCloseItem"},
    {0x1FC, "ContrastManual"},    {0x200, "PanelCloseMode"},  {0x204, "DetectPageType"},
    {0x208, "DetectJobSep"},      {0x20C, "CompressionMode"}, {0x210, "FixedImageSize"},
    {0x218, "PageCheckMode"},     {0x21C, "RestoreFileMode"}, {0x220, "CapabilityFlags"},
    {0x224, "NoDetectPageType"},  {0x228, "SaveFileFlags"},   {0x230, "PageSizeFlags"},
    {0x234, "SaveFileMode"},
};

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

std::string HostPath() {
  char path[MAX_PATH] = "";
  GetModuleFileName(nullptr, path, sizeof(path));
  return path;
}

std::string HostSection() {
  std::string path = HostPath();
  return path.substr(path.find_last_of('\\') + 1);
}

bool HostKnown(const std::string& section) {
  char names[4096];
  DWORD n = GetPrivateProfileSectionNames(names, sizeof(names), kProfile);
  for (const char* p = names; p < names + n && *p; p += std::strlen(p) + 1)
    if (lstrcmpi(p, section.c_str()) == 0) return true;
  return false;
}

// Fills the record; answers 1 for a known host, 0 for another, -1 for a record of another size.
int32_t GetApplicationInformationA(void* pRecord) {
  auto* record = static_cast<uint8_t*>(pRecord);
  if (!record || Get32(record) != kRecordSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  std::memset(record + kHostPathOffset, 0, kRecordSize - kHostPathOffset);
  std::string path = HostPath();
  std::memcpy(record + kHostPathOffset, path.c_str(), path.size() < kHostPathChars ? path.size() : kHostPathChars - 1);
  std::string section = HostSection();
  if (!HostKnown(section)) return 0;
  for (const Field& f : kFields)
    Put32(record + f.offset, GetPrivateProfileInt(section.c_str(), f.key, 0, kProfile));
  return 1;
}

int32_t SetHostValue(const char* key, int32_t value) {
  std::string text = std::to_string(value);
  return WritePrivateProfileString(HostSection().c_str(), key, text.c_str(), kProfile) ? 1 : 0;
}

int32_t SetMultiStreamApp(int32_t lValue) { return SetHostValue("MultiStream", lValue); }
int32_t SetBatchSepApp(int32_t lValue) { return SetHostValue("BatchSep", lValue); }

}  // namespace

using km::platform::Export;
KM_MODULE_EXPORTS(nullptr, nullptr, Export("GetApplicationInformationA", &GetApplicationInformationA),
                  Export("SetMultiStreamApp", &SetMultiStreamApp), Export("SetBatchSepApp", &SetBatchSepApp))
