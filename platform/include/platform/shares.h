// Folder shares of this computer, and the helpers that create them with raised rights.
//
// The computer's share table lives in the registry (HKEY_LOCAL_MACHINE "System\Shares", one key
// per share holding its folder, remark and access), so every process under one root sees the
// same shares. Every share carries an access rule (who may use it and how): a share without one
// is refused, so nothing is ever published to anybody at all.
//
// Share names are at most 80 characters and never contain a path separator, "..", a control
// character or any of : * ? " < > |, so that a name can never reach outside the share table or
// be read as a path. Names match without regard to case.
//
// Two ways of sharing with raised rights stand beside the table:
//  - the elevated share object, which an installation registers under its class id
//    (HKEY_CLASSES_ROOT "CLSID\{...}" with the value "Interface" naming the interface id it
//    serves and the subkey "Elevation" with the DWORD "Enabled" = 1), bound by the moniker
//    "Elevation:Administrator!new:{class id}";
//  - an elevation program, started with an argument vector (never a command line that a name
//    could break out of) and waited for.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/types.h"


// Access rights of a share.
#define ACCESS_READ 0x01u
#define ACCESS_WRITE 0x02u

// The computer's name: at most 15 characters, upper case (the host's name up to its first ".").
#define MAX_COMPUTERNAME_LENGTH 15
// *nSize holds the buffer size on entry and the name's length on return; a short buffer gives
// ERROR_BUFFER_OVERFLOW with the size needed (NUL included) in *nSize.
BOOL GetComputerName(LPSTR lpBuffer, LPDWORD nSize);

namespace km::platform {

// The grantee a share is published to unless the caller names another: users who have signed in
// (never guests or anonymous callers).
inline constexpr char kShareDefaultGrantee[] = "Authenticated Users";
inline constexpr size_t kMaxShareNameLength = 80;

struct ShareRecord {
  std::string name;
  std::string path;     // Windows path of an existing folder
  std::string remark;
  std::string grantee;  // who may use the share; never empty
  DWORD rights = ACCESS_READ;
};

// True for a name the share table accepts (see above).
bool IsValidShareName(const std::string& name);

// Adds a share. ERROR_SUCCESS; ERROR_INVALID_NAME for a bad name or a folder path the root
// refuses; ERROR_INVALID_PARAMETER without a grantee or without rights; ERROR_PATH_NOT_FOUND when
// the folder does not exist; ERROR_ALREADY_EXISTS when the name is shared already.
DWORD AddShare(const ShareRecord& share);
// Removes a share: ERROR_SUCCESS, ERROR_INVALID_NAME, or ERROR_NOT_FOUND.
DWORD DeleteShare(const std::string& name);
// The share of that name, if any.
std::optional<ShareRecord> FindShare(const std::string& name);
// Every share, in name order.
std::vector<ShareRecord> ListShares();

// The elevated share object: shares and unshares folders (read access for kShareDefaultGrantee).
// Answers S_OK or an HRESULT made of the share table's error.
class ElevatedShareObject {
 public:
  virtual ~ElevatedShareObject() = default;
  virtual HRESULT ShareFolder(const std::u16string& path, const std::u16string& name,
                              const std::u16string& remark) = 0;
  virtual HRESULT RemoveShare(const std::u16string& name) = 0;
};

// Binds an elevation moniker ("Elevation:Administrator!new:{class id}") to the registered share
// object for the interface id ("{...}"). S_OK; MK_E_SYNTAX for another moniker;
// REGDB_E_CLASSNOTREG when the class is not registered or not enabled for elevation;
// E_NOINTERFACE when the class does not serve that interface.
HRESULT BindElevatedShareObject(const std::u16string& moniker, const std::string& interfaceId,
                                std::unique_ptr<ElevatedShareObject>& object);
// Registers (or with enable false, removes) the share object's class for an interface id.
DWORD RegisterElevatedShareClass(const std::string& classId, const std::string& interfaceId, bool enable);

// Starts a program (a Windows path under the root; "X.exe" may stand for a host program "X") with
// these arguments, each passed as it stands, and waits for it to end. TRUE with its exit code;
// FALSE with the last error set when it could not be started.
BOOL RunElevatedProgram(const std::string& program, const std::vector<std::string>& arguments,
                        DWORD* exitCode);

}  // namespace km::platform

