// Names of the host message codes, for the trace.
#include "kit/base/SDKMessageNames.h"

#include <cstdio>

namespace {

// Turns a 16-bit message code into text for trace output. A constant table pairs each known code
// with its name, and the lookup walks it from the front until a code matches. A known code yields
// a pointer to a string literal. Any other code is printed as hex into the buffer the caller
// supplies, and the result then points into that buffer. Nothing is allocated and no state is kept
// between calls.
struct MessageName {
  uint16_t wCode;
  const char* pszName;
};

// Rows stand in ascending code order for the reader only. The lookup is linear, so gaps do no
// harm, and if a code were listed twice the first row would win.
constexpr MessageName kNames[] = {
    {0x103, "ZON_DRV_LOADED"},
    {0x104, "ZON_DRV_PERMS"},
    {0x110, "ZON_DRV_SETNEXT"},
    {0x120, "ZON_DRV_SET_DIALOG"},
    {0x122, "ZON_DRV_CONFIGURE"},
    {0x123, "ZON_DRV_SET_MORE"},
    {0x130, "ZON_DRV_SWAP_WINDOWS"},
    {0x200, "ZON_DRV_SET_ERROR"},
    {0x210, "ZON_DRV_SET_HERROR"},
    {0x220, "ZON_DRV_GET_STRING"},
    {0x225, "ZON_DRV_GET_EXTENDED_ERROR_LENGTH"},
    {0x226, "ZON_DRV_GET_EXTENDED_ERROR"},
    {0x310, "ZON_TAG_GET_LONG"},
    {0x311, "ZON_TAG_GET_RATIONAL"},
    {0x312, "ZON_TAG_GET_ASCII"},
    {0x314, "ZON_TAG_GET_LENGTH"},
    {0x320, "ZON_TAG_SET_ASCII"},
    {0x321, "ZON_TAG_SET_LONG"},
    {0x322, "ZON_TAG_SET_RATIONAL"},
    {0x323, "ZON_TAG_SET_LENGTH"},
    {0x330, "ZON_TAG_GET_LONG_DEF"},
    {0x331, "ZON_TAG_GET_RATIONAL_DEF"},
    {0x332, "ZON_TAG_GET_ASCII_DEF"},
    {0x333, "ZON_TAG_GET_LENGTH_DEF"},
    {0x340, "ZON_TAG_SET_DEFAULT"},
    {0x341, "ZON_TAG_GET_FLAGS"},
    {0x342, "ZON_TAG_GET_TYPE"},
    {0x343, "ZON_TAG_SAVE_VALUE"},
    {0x344, "ZON_TAG_FLUSH_VALUE"},
    {0x345, "ZON_TAG_RESTORE_VALUE"},
    {0x346, "ZON_TAG_SAVE_FILE"},
    {0x347, "ZON_TAG_RESTORE_FILE"},
    {0x348, "ZON_TAG_SAVE_FILEEX"},
    {0x349, "ZON_TAG_RESTORE_FILEEX"},
    {0x410, "ZON_CHOICE_GET_COUNT"},
    {0x411, "ZON_CHOICE_GET_LONG"},
    {0x412, "ZON_CHOICE_GET_RATIONAL"},
    {0x413, "ZON_CHOICE_GET_ASCII"},
    {0x414, "ZON_CHOICE_GET_ASCII_LEN"},
    {0x415, "ZON_CHOICE_GET_FLAGS"},
    {0x420, "ZON_CHOICE_SET_LONG"},
    {0x421, "ZON_CHOICE_SET_RATIONAL"},
    {0x422, "ZON_CHOICE_SET_ASCII"},
    {0x423, "ZON_CHOICE_SET_NEXT"},
    {0x424, "ZON_CHOICE_MODIFY_LONG"},
    {0x425, "ZON_CHOICE_MODIFY_RATIONAL"},
    {0x426, "ZON_CHOICE_MODIFY_ASCII"},
    {0x499, "ZON_DRV_EXTRADRIVER"},
    {0x500, "ZON_DRV_EXTRASTACK"},
    {0x501, "ZON_DRV_EXTRAPAGE"},
    {0x502, "ZON_DRV_EXTRAZONE"},
    {0x510, "ZON_DRV_NDRIVER"},
    {0x511, "ZON_DRV_NSTACK"},
    {0x512, "ZON_DRV_NPAGE"},
    {0x513, "ZON_DRV_NZONE"},
    {0x520, "ZON_DRV_SDRIVER"},
    {0x521, "ZON_DRV_SSTACK"},
    {0x522, "ZON_DRV_SPAGE"},
    {0x523, "ZON_DRV_SZONE"},
    {0x530, "ZON_DRV_EDRIVER"},
    {0x531, "ZON_DRV_ESTACK"},
    {0x532, "ZON_DRV_EPAGE"},
    {0x533, "ZON_DRV_EZONE"},
    {0x534, "ZON_DRV_NEXTPAGE"},
    {0x540, "ZON_DRV_GET_TYPE"},
    {0x600, "ZON_DRV_NDATA"},
    {0x601, "ZON_DRV_SDATA"},
    {0x602, "ZON_DRV_DATA"},
    {0x603, "ZON_DRV_FORWARD"},
    {0x604, "ZON_DRV_STACK"},
    {0x605, "ZON_DRV_STRIP"},
    {0x606, "ZON_DRV_SCANAHEADCLEAR"},
    {0x607, "ZON_DRV_SENDGAMMA"},
    {0x608, "ZON_DRV_SENDDITHER"},
    {0x609, "ZON_DRV_READGAMMAFILE"},
    {0x60A, "ZON_DRV_READDITHERFILE"},
    {0x60B, "ZON_DRV_GETREGIONS"},
    {0x668, "ZON_DRV_NETWORK_RESPOND"},
    {0x669, "ZON_DRV_NETWORK_OPEN"},
    {0x66B, "ZON_DRV_NETWORK_OPENDIALOG"},
};

}  // namespace

// The result for an unlisted code lives only as long as the caller's buffer and is overwritten
// when that buffer is used again. For example, 0x103 gives "ZON_DRV_LOADED" and leaves the buffer
// untouched, while 0x42 gives "0042".
const char* SDKMessageName(uint16_t wCode, SDKMessageNameBuffer& buffer) {
  for (const auto& n : kNames)
    if (n.wCode == wCode) return n.pszName;
  // A 16-bit value needs at most four hex digits plus the terminator. snprintf is bounded by the
  // buffer's own size.
  snprintf(buffer.data(), buffer.size(), "%04x", wCode);
  return buffer.data();
}

// Taken from the array itself, so it follows added or removed rows.
size_t SDKMessageNameCount() { return sizeof(kNames) / sizeof(kNames[0]); }
