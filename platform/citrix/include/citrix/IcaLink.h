// The link between the session's virtual-channel services ("WFAPI.DLL") and the ICA client
// engine that stands in for the client's machine: a Unix-domain socket of sequenced packets,
// "<root>/.ica/engine", in a folder that only its user may enter (0700).
//
// Every connection is checked below everything it carries: each end compares the other end's
// credentials (SO_PEERCRED) with the user it serves and closes the connection on a mismatch.
//
// Records: one packet each, a kind byte and its payload.
//   'Q' class (4 bytes LE)            session information request
//   'q' status (1 byte, 0 ok) text    its answer
//   'O' channel name                  open the channel a client driver opened under that name
//   'o' status (1 byte, 0 ok) data    its answer: the client driver's module record
//   'D' bytes                         one channel packet, in either direction
// A connection that asked for information is closed after the answer; one whose channel opened
// carries that channel's packets until either end closes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace km::citrix {

inline constexpr uint8_t kIcaQuery = 'Q';
inline constexpr uint8_t kIcaQueryAnswer = 'q';
inline constexpr uint8_t kIcaOpen = 'O';
inline constexpr uint8_t kIcaOpenAnswer = 'o';
inline constexpr uint8_t kIcaData = 'D';
// The largest payload of a record: a channel packet of 65535 bytes.
inline constexpr size_t kIcaMaxPayload = 65535;

// The link folder and its socket, as host paths under the platform root.
std::string IcaLinkFolder();
std::string IcaLinkSocket();

// Makes the link folder (mode 0700) when `create` and it is missing, then checks it: a directory
// (not a symbolic link) owned by this process's user that no one else may enter. 0, or
// ERROR_PATH_NOT_FOUND (missing), ERROR_ACCESS_DENIED (someone else's, or open to others),
// ERROR_FILENAME_EXCED_RANGE (the socket's path is too long for a socket address).
DWORD PrepareIcaFolder(bool create);

// The user of the other end of a connected socket is `uid`.
bool IcaPeerIsUser(int fd, uint32_t uid);
// This process's user.
uint32_t IcaOwnUser();

// Connects to the engine and checks its user: a socket, or -1 with *error set (the folder's
// errors, ERROR_FILE_NOT_FOUND when no engine listens, ERROR_ACCESS_DENIED when the engine runs
// as another user).
int ConnectIcaEngine(DWORD* error);

// Sends one record: false when the connection is gone or the payload too large.
bool SendIcaRecord(int fd, uint8_t kind, const void* payload, size_t size);

enum class IcaReceive { Record, Timeout, Closed, Failed };
// Receives one record within timeoutMs (-1: no limit; 0: only what is there). A record larger than
// kIcaMaxPayload + 1 bytes, or an empty one, is Failed.
IcaReceive ReceiveIcaRecord(int fd, int timeoutMs, uint8_t* kind, std::vector<uint8_t>* payload);

}  // namespace km::citrix
