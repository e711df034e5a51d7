// The remote link's limits, error codes and greetings, shared by its transport, its packets and
// its socket.
#pragma once

#include <cstdint>

#include "kit/base/ZonCodes.h"

// The largest message the link carries, in either direction (256 MiB), and the largest plain
// form a run-length coded item may decode to.
inline constexpr uint32_t SDK_LINK_MAX_MESSAGE = 0x10000000u;

// The transport failed: not connected, stopping, a read past the current message, a time-out,
// a message too large to send, or an item that cannot be decoded.
inline constexpr int32_t SDK_LINK_ERR_TRANSPORT = -4639;
// The peer speaks another protocol version or header size, or sent a fixed-size field of
// another length.
inline constexpr int32_t SDK_LINK_ERR_PROTOCOL = -4642;
// A read in server mode delivered no bytes.
inline constexpr int32_t SDK_LINK_ERR_NODATA = -4649;
// The client could not open its local driver instance (sent to the session, not thrown).
inline constexpr int32_t SDK_LINK_ERR_NODRIVER = -4538;

// The protocol version and the wire size of a Header packet, as both ends check them.
inline constexpr uint32_t SDK_LINK_PROTOCOL_VERSION = 0x00010002u;
inline constexpr uint32_t SDK_LINK_HEADER_SIZE = 24;

// The three greetings, 22 characters each, sent with their terminating zero: the session's
// greeting, the client's answer to it, and the client's answer to any other greeting.
inline constexpr char SDK_LINK_CLIENT_GREETING[] = "TARVEX LINK CLIENT 1.0";
inline constexpr char SDK_LINK_SERVER_GREETING[] = "TARVEX LINK SERVER 1.0";
inline constexpr char SDK_LINK_REFUSAL[] = "TARVEX LINK REFUSE 1.0";
static_assert(sizeof(SDK_LINK_CLIENT_GREETING) == 23 && sizeof(SDK_LINK_SERVER_GREETING) == 23 &&
              sizeof(SDK_LINK_REFUSAL) == 23);

// Time-outs of the socket layer, in seconds: each receive of the handshake waits this long.
inline constexpr int32_t SDK_LINK_HANDSHAKE_TIMEOUT = 30;

// The Connection packet's kind in its Header.
inline constexpr int32_t SDK_LINK_KIND_CONNECTION = 2;

// The text tag the client sets on its local driver before opening it for the session, and its
// value.
inline constexpr uint16_t SDK_LINK_CONNECTION_TAG = 0x1674;
inline constexpr char SDK_LINK_CONNECTION_TEXT[] = "Citrix";
