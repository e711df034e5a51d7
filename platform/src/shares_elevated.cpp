// The elevated share object: bound by its elevation moniker, it shares and unshares folders in the
// computer's share table.
#include <strings.h>

#include <cctype>

#include "platform/registry.h"
#include "platform/shares.h"
#include "platform/text.h"

namespace km::platform {
namespace {

// A class id in braces follows directly; the prefix itself is compared without regard to case.
constexpr char kMonikerPrefix[] = "Elevation:Administrator!new:";

std::string Narrow(const std::u16string& text) { return FromUtf16(text); }

// A class or interface id: "{" 8-4-4-4-12 hexadecimal digits "}".
bool IsGuidText(const std::string& id) {
  // An X stands for one hexadecimal digit of either case, and other characters must match exactly.
  // The length is 38: 32 digits, 4 hyphens and 2 braces.
  static constexpr char kShape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  if (id.size() != sizeof kShape - 1) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    if (kShape[i] == 'X' ? !isxdigit(static_cast<unsigned char>(id[i])) : id[i] != kShape[i]) return false;
  }
  return true;
}

// The path is relative to HKEY_CLASSES_ROOT. Callers check the id with IsGuidText first, so it
// cannot contain a backslash that would lead to another key.
std::string ClassKey(const std::string& classId) { return "CLSID\\" + classId; }

class ShareObject : public ElevatedShareObject {
 public:
  HRESULT ShareFolder(const std::u16string& path, const std::u16string& name, const std::u16string& remark) override {
    // The braces fill the record by position, name before path, the reverse of this method's
    // parameters. Shares made here grant read access only, to the default grantee.
    ShareRecord share{Narrow(name), Narrow(path), Narrow(remark), kShareDefaultGrantee, ACCESS_READ};
    return HRESULT_FROM_WIN32(AddShare(share));
  }
  HRESULT RemoveShare(const std::u16string& name) override { return HRESULT_FROM_WIN32(DeleteShare(Narrow(name))); }
};

}  // namespace

// Checks the moniker's form, then that the class is enabled, then its interface, and each failure
// has its own code. The object is reset at the start, so it stays null unless S_OK is returned.
HRESULT BindElevatedShareObject(const std::u16string& moniker, const std::string& interfaceId,
                                std::unique_ptr<ElevatedShareObject>& object) {
  object.reset();
  const std::string text = Narrow(moniker);
  const size_t prefix = sizeof kMonikerPrefix - 1;
  if (text.size() <= prefix || strncasecmp(text.c_str(), kMonikerPrefix, prefix) != 0) return MK_E_SYNTAX;
  const std::string classId = text.substr(prefix);
  if (!IsGuidText(classId)) return MK_E_SYNTAX;

  DWORD enabled = 0, size = sizeof enabled;
  // The class must have been registered with RegisterElevatedShareClass or equivalent values; a
  // missing or non-DWORD Enabled is treated like one that is not 1.
  if (RegGetValue(HKEY_CLASSES_ROOT, (ClassKey(classId) + "\\Elevation").c_str(), "Enabled", RRF_RT_REG_DWORD,
                  nullptr, &enabled, &size) != ERROR_SUCCESS ||
      enabled != 1) {
    return REGDB_E_CLASSNOTREG;
  }
  char served[64] = "";
  // The earlier call stored the DWORD's size, 4, in this variable, so it must be set again. An id
  // takes 38 characters and a NUL, 39 of the 64 bytes.
  size = sizeof served;
  if (RegGetValue(HKEY_CLASSES_ROOT, ClassKey(classId).c_str(), "Interface", RRF_RT_REG_SZ, nullptr, served,
                  &size) != ERROR_SUCCESS ||
      strcasecmp(served, interfaceId.c_str()) != 0) {
    return E_NOINTERFACE;
  }
  object = std::make_unique<ShareObject>();
  return S_OK;
}

// Both ids are checked even when disabling. Removing a class that is not registered counts as
// success, so the call can be repeated.
DWORD RegisterElevatedShareClass(const std::string& classId, const std::string& interfaceId, bool enable) {
  if (!IsGuidText(classId) || !IsGuidText(interfaceId)) return ERROR_INVALID_PARAMETER;
  if (!enable) {
    LONG rc = RegDeleteTree(HKEY_CLASSES_ROOT, ClassKey(classId).c_str());
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<DWORD>(rc);
  }
  HKEY key = nullptr;
  // Creating the Elevation subkey creates the class key above it as well.
  LONG rc = RegCreateKeyEx(HKEY_CLASSES_ROOT, (ClassKey(classId) + "\\Elevation").c_str(), 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  const DWORD one = 1;
  rc = RegSetValueEx(key, "Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  // Closed before rc is checked, so the handle is released on failure too and key is free for the
  // next open.
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  // Interface is written last. If this part fails on a new class, Enabled is already 1, and
  // binding returns E_NOINTERFACE until a later registration succeeds.
  rc = RegCreateKeyEx(HKEY_CLASSES_ROOT, ClassKey(classId).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr);
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  rc = RegSetValueEx(key, "Interface", 0, REG_SZ, reinterpret_cast<const BYTE*>(interfaceId.c_str()),
                     static_cast<DWORD>(interfaceId.size() + 1));
  RegCloseKey(key);
  return static_cast<DWORD>(rc);
}

}  // namespace km::platform
