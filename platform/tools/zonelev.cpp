// zonelev: shares or unshares a folder of this computer in the share table.
//   zonelev S <folder> <share name> <remark>
//   zonelev U <share name>
// Exit code 0 on success, 1 when the share table refuses, 2 for a wrong call.
#include <cstdio>
#include <cstring>

#include "platform/shares.h"

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "S") == 0) {
    km::platform::ShareRecord share{argv[3], argv[2], argv[4], km::platform::kShareDefaultGrantee, ACCESS_READ};
    const DWORD rc = km::platform::AddShare(share);
    if (rc != ERROR_SUCCESS) std::fprintf(stderr, "zonelev: sharing failed (%u)\n", static_cast<unsigned>(rc));
    return rc == ERROR_SUCCESS ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "U") == 0) {
    const DWORD rc = km::platform::DeleteShare(argv[2]);
    if (rc != ERROR_SUCCESS) std::fprintf(stderr, "zonelev: removing the share failed (%u)\n", static_cast<unsigned>(rc));
    return rc == ERROR_SUCCESS ? 0 : 1;
  }
  std::fprintf(stderr, "usage: zonelev S <folder> <share name> <remark> | zonelev U <share name>\n");
  return 2;
}
