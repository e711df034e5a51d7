// Error codes the support library throws, as negative ints; the numbers are the driver's
// ZON_ERR_ codes of the same meaning.
#pragma once

namespace km::classlib {

inline constexpr int kErrSoftware = -4433;  // ZON_ERR_SOFTWARE, "Scanner control software detected error."
inline constexpr int kErrNoMem = -4500;      // ZON_ERR_NOMEM, "Not enough memory."
inline constexpr int kErrBadHandle = -4510;  // ZON_ERR_BADHANDLE, "Invalid file handle."
inline constexpr int kErrWrite = -4512;      // ZON_ERR_WRITE, "Can't write to file."
inline constexpr int kErrSeek = -4517;       // ZON_ERR_SEEK, "Seek error."
inline constexpr int kErrRead = -4546;       // a read of bytes never stored, or a failed file read

}  // namespace km::classlib
