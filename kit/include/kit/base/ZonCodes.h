// Codes of the driver interface: error codes, host message codes, choice flags, tag types and the
// ids of the tags the kit itself reads. Every failure inside the driver is one of the negative
// ZON_ERR_ codes, thrown as an int32_t.
#pragma once

#include <cstdint>

// Error codes. String resource N of the module holds the text of code -N.
inline constexpr int32_t ZON_ERR_NOTREADY = -4400;
inline constexpr int32_t ZON_ERR_NOPAGE = -4401;
inline constexpr int32_t ZON_ERR_SCANPARAM = -4408;
inline constexpr int32_t ZON_ERR_TIMEOUT = -4410;
inline constexpr int32_t ZON_ERR_PAPERJAM = -4426;
inline constexpr int32_t ZON_ERR_COVEROPEN = -4429;
inline constexpr int32_t ZON_ERR_LAMP = -4430;
inline constexpr int32_t ZON_ERR_HARDWARE = -4431;
inline constexpr int32_t ZON_ERR_SOFTWARE = -4433;
inline constexpr int32_t ZON_ERR_DEVICEBUSY = -4437;
inline constexpr int32_t ZON_ERR_CMDSEQUENCE = -4438;
inline constexpr int32_t ZON_ERR_RESOLUTION = -4463;
inline constexpr int32_t ZON_ERR_BATCHSEP = -4464;
inline constexpr int32_t ZON_ERR_NOMEM = -4500;
inline constexpr int32_t ZON_ERR_PARAM = -4501;
inline constexpr int32_t ZON_ERR_NOTAG = -4502;
inline constexpr int32_t ZON_ERR_BADHANDLE = -4510;
inline constexpr int32_t ZON_ERR_WRITE = -4512;
inline constexpr int32_t ZON_ERR_NOTFOUND = -4514;
inline constexpr int32_t ZON_ERR_OPEN = -4515;
inline constexpr int32_t ZON_ERR_SEEK = -4517;
inline constexpr int32_t ZON_ERR_ENDZONE = -4522;
inline constexpr int32_t ZON_ERR_UNKNOWN = -4523;
inline constexpr int32_t ZON_ERR_CANCEL = -4526;
inline constexpr int32_t ZON_ERR_NODEVICE = -4536;
inline constexpr int32_t ZON_ERR_DRIVERBUSY = -4539;
inline constexpr int32_t ZON_ERR_ASPIPENDING = -4556;
inline constexpr int32_t ZON_ERR_ASPIABORTED = -4557;
inline constexpr int32_t ZON_ERR_ASPIBADCMD = -4558;
inline constexpr int32_t ZON_ERR_ASPIBADHA = -4559;
inline constexpr int32_t ZON_ERR_ASPINODEVICE = -4560;
inline constexpr int32_t ZON_ERR_SCSIERROR = -4561;
inline constexpr int32_t ZON_ERR_RESERVED = -4579;
inline constexpr int32_t ZON_ERR_REMOTE = -4587;
inline constexpr int32_t ZON_ERR_DOUBLEFEED = -4619;
inline constexpr int32_t ZON_ERR_LOCK = -4630;
inline constexpr int32_t ZON_ERR_HANDSHAKE = -4640;
inline constexpr int32_t ZON_ERR_NOLIBRARY = -4702;
inline constexpr int32_t ZON_ERR_BADLIBRARY = -4703;
inline constexpr int32_t ZON_ERR_STAPLE = -4707;
inline constexpr int32_t ZON_ERR_DEVICEMEMORY = -4708;
inline constexpr int32_t ZON_ERR_SKEW = -4710;
inline constexpr int32_t ZON_ERR_TOOMANYPAGES = -4761;
inline constexpr int32_t ZON_ERR_TOOFEWPAGES = -4762;
inline constexpr int32_t ZON_ERR_IMPRINTER = -4791;

// Host message codes (only the low 16 bits of a message count).
inline constexpr uint16_t ZON_DRV_LOADED = 0x103;
inline constexpr uint16_t ZON_DRV_PERMS = 0x104;
inline constexpr uint16_t ZON_DRV_SETNEXT = 0x110;
inline constexpr uint16_t ZON_DRV_SET_DIALOG = 0x120;
inline constexpr uint16_t ZON_DRV_CONFIGURE = 0x122;
inline constexpr uint16_t ZON_DRV_SET_MORE = 0x123;
inline constexpr uint16_t ZON_DRV_EXTENDED_DIALOG = 0x125;
inline constexpr uint16_t ZON_DRV_SET_PAINT_CALLBACK = 0x126;
inline constexpr uint16_t ZON_DRV_WIA_DIALOG = 0x129;
inline constexpr uint16_t ZON_DRV_SWAP_WINDOWS = 0x130;
inline constexpr uint16_t ZON_DRV_SET_ERROR = 0x200;
inline constexpr uint16_t ZON_DRV_SET_HERROR = 0x210;
inline constexpr uint16_t ZON_DRV_GET_STRING = 0x220;
inline constexpr uint16_t ZON_DRV_GET_EXTENDED_ERROR_LENGTH = 0x225;
inline constexpr uint16_t ZON_DRV_GET_EXTENDED_ERROR = 0x226;

inline constexpr uint16_t ZON_TAG_GET_LONG = 0x310;
inline constexpr uint16_t ZON_TAG_GET_RATIONAL = 0x311;
inline constexpr uint16_t ZON_TAG_GET_ASCII = 0x312;
inline constexpr uint16_t ZON_TAG_GET_LENGTH = 0x314;
inline constexpr uint16_t ZON_TAG_SET_ASCII = 0x320;
inline constexpr uint16_t ZON_TAG_SET_LONG = 0x321;
inline constexpr uint16_t ZON_TAG_SET_RATIONAL = 0x322;
inline constexpr uint16_t ZON_TAG_SET_LENGTH = 0x323;
inline constexpr uint16_t ZON_TAG_GET_LONG_DEF = 0x330;
inline constexpr uint16_t ZON_TAG_GET_RATIONAL_DEF = 0x331;
inline constexpr uint16_t ZON_TAG_GET_ASCII_DEF = 0x332;
inline constexpr uint16_t ZON_TAG_GET_LENGTH_DEF = 0x333;
inline constexpr uint16_t ZON_TAG_SET_DEFAULT = 0x340;
inline constexpr uint16_t ZON_TAG_GET_FLAGS = 0x341;
inline constexpr uint16_t ZON_TAG_GET_TYPE = 0x342;
inline constexpr uint16_t ZON_TAG_SAVE_VALUE = 0x343;
inline constexpr uint16_t ZON_TAG_FLUSH_VALUE = 0x344;
inline constexpr uint16_t ZON_TAG_RESTORE_VALUE = 0x345;
inline constexpr uint16_t ZON_TAG_SAVE_FILE = 0x346;
inline constexpr uint16_t ZON_TAG_RESTORE_FILE = 0x347;
inline constexpr uint16_t ZON_TAG_SAVE_FILEEX = 0x348;
inline constexpr uint16_t ZON_TAG_RESTORE_FILEEX = 0x349;

inline constexpr uint16_t ZON_CHOICE_GET_COUNT = 0x410;
inline constexpr uint16_t ZON_CHOICE_GET_LONG = 0x411;
inline constexpr uint16_t ZON_CHOICE_GET_RATIONAL = 0x412;
inline constexpr uint16_t ZON_CHOICE_GET_ASCII = 0x413;
inline constexpr uint16_t ZON_CHOICE_GET_ASCII_LEN = 0x414;
inline constexpr uint16_t ZON_CHOICE_GET_FLAGS = 0x415;
inline constexpr uint16_t ZON_CHOICE_SET_LONG = 0x420;
inline constexpr uint16_t ZON_CHOICE_SET_RATIONAL = 0x421;
inline constexpr uint16_t ZON_CHOICE_SET_ASCII = 0x422;
inline constexpr uint16_t ZON_CHOICE_SET_NEXT = 0x423;
inline constexpr uint16_t ZON_CHOICE_MODIFY_LONG = 0x424;
inline constexpr uint16_t ZON_CHOICE_MODIFY_RATIONAL = 0x425;
inline constexpr uint16_t ZON_CHOICE_MODIFY_ASCII = 0x426;

inline constexpr uint16_t ZON_DRV_EXTRADRIVER = 0x499;
inline constexpr uint16_t ZON_DRV_EXTRASTACK = 0x500;
inline constexpr uint16_t ZON_DRV_EXTRAPAGE = 0x501;
inline constexpr uint16_t ZON_DRV_EXTRAZONE = 0x502;
inline constexpr uint16_t ZON_DRV_NDRIVER = 0x510;
inline constexpr uint16_t ZON_DRV_NSTACK = 0x511;
inline constexpr uint16_t ZON_DRV_NPAGE = 0x512;
inline constexpr uint16_t ZON_DRV_NZONE = 0x513;
inline constexpr uint16_t ZON_DRV_SDRIVER = 0x520;
inline constexpr uint16_t ZON_DRV_SSTACK = 0x521;
inline constexpr uint16_t ZON_DRV_SPAGE = 0x522;
inline constexpr uint16_t ZON_DRV_SZONE = 0x523;
inline constexpr uint16_t ZON_DRV_EDRIVER = 0x530;
inline constexpr uint16_t ZON_DRV_ESTACK = 0x531;
inline constexpr uint16_t ZON_DRV_EPAGE = 0x532;
inline constexpr uint16_t ZON_DRV_EZONE = 0x533;
inline constexpr uint16_t ZON_DRV_NEXTPAGE = 0x534;
inline constexpr uint16_t ZON_DRV_GET_TYPE = 0x540;
inline constexpr uint16_t ZON_DRV_NDATA = 0x600;
inline constexpr uint16_t ZON_DRV_SDATA = 0x601;
inline constexpr uint16_t ZON_DRV_DATA = 0x602;
inline constexpr uint16_t ZON_DRV_FORWARD = 0x603;
inline constexpr uint16_t ZON_DRV_STACK = 0x604;
inline constexpr uint16_t ZON_DRV_STRIP = 0x605;
inline constexpr uint16_t ZON_DRV_SCANAHEADCLEAR = 0x606;
inline constexpr uint16_t ZON_DRV_SENDGAMMA = 0x607;
inline constexpr uint16_t ZON_DRV_SENDDITHER = 0x608;
inline constexpr uint16_t ZON_DRV_READGAMMAFILE = 0x609;
inline constexpr uint16_t ZON_DRV_READDITHERFILE = 0x60A;
inline constexpr uint16_t ZON_DRV_GETREGIONS = 0x60B;
inline constexpr uint16_t ZON_DRV_BARDATAREADY = 0x631;
inline constexpr uint16_t ZON_DRV_NETWORK_RESPOND = 0x668;
inline constexpr uint16_t ZON_DRV_NETWORK_OPEN = 0x669;
inline constexpr uint16_t ZON_DRV_NETWORK_OPENDIALOG = 0x66B;
inline constexpr uint16_t ZON_DRV_ENDORSER_DATA_START = 0x673;
inline constexpr uint16_t ZON_DRV_ENDORSER_DATA_READY = 0x674;

// Answers of the page-status request.
inline constexpr int32_t ZON_DRV_STACKNOPAGE = 1;
inline constexpr int32_t ZON_DRV_STACKPAGE = 2;

// Kinds of choice set, as GetFlags answers them.
inline constexpr uint32_t ZONCHOICEFLAG_RANGE = 0x20000;
inline constexpr uint32_t ZONCHOICEFLAG_LIST = 0x40000;
inline constexpr uint32_t ZONCHOICEFLAG_ANY = 0x80000;

// Special choice indexes, accepted in their 16-bit form and as -1, -2 and -3.
inline constexpr int32_t ZON_CHOICE_INDEX_FIRST = 0xFFFF;  // first value, the minimum of a range
inline constexpr int32_t ZON_CHOICE_INDEX_LAST = 0xFFFE;   // last value, the maximum of a range
inline constexpr int32_t ZON_CHOICE_INDEX_STEP = 0xFFFD;   // the step of a range

// Value types of a tag (TIFF field types).
inline constexpr int32_t ZON_TAGTYPE_BYTE = 1;
inline constexpr int32_t ZON_TAGTYPE_ASCII = 2;
inline constexpr int32_t ZON_TAGTYPE_SHORT = 3;
inline constexpr int32_t ZON_TAGTYPE_LONG = 4;
inline constexpr int32_t ZON_TAGTYPE_RATIONAL = 5;

// Host message codes that the kit serves without an interface name.
namespace zonmsg {

inline constexpr uint16_t kGetNext = 0x112;             // copies the next-element record to the host
inline constexpr uint16_t kAboutDialog = 0x121;
inline constexpr uint16_t kAreaDialog = 0x124;
inline constexpr uint16_t kRestrictedExtra = 0x221;     // served in a restricted instance
inline constexpr uint16_t kTwainInfo = 0x315;           // TWAIN information request for a tag
inline constexpr uint16_t kAffectCount = 0x362;         // how many tags change with a tag
inline constexpr uint16_t kAffect = 0x363;              // one of them
// Sent down the chain after a colour map's length: tag id in the low, value count in the high
// 16 bits of the first parameter, the map's address in the second.
inline constexpr uint16_t kSetColorMap = 0x371;
inline constexpr uint16_t kGetCounterTags = 0x656;
inline constexpr uint16_t kSetCounterTags = 0x657;
inline constexpr uint16_t kEndorserPrintString = 0x66A;
inline constexpr uint16_t kShareScanner = 0x66C;
inline constexpr uint16_t kStopSharingScanner = 0x66D;
inline constexpr uint16_t kAddNetworkConfig = 0x66E;
inline constexpr uint16_t kDeleteNetworkConfig = 0x66F;
inline constexpr uint16_t kProfileSave = 0x670;
inline constexpr uint16_t kProfileDelete = 0x671;
inline constexpr uint16_t kProfileImport = 0x672;

}  // namespace zonmsg

// Error numbers without an interface name.
namespace zonerr {

inline constexpr int32_t kUnlockBelowZero = -4629;  // a device unlock without a lock
inline constexpr int32_t kNone = -4700;             // the text "None"
inline constexpr int32_t kPowerOnReset = -4716;
inline constexpr int32_t kImageTooLarge = -4764;

}  // namespace zonerr

// Ids of the tags the kit reads or writes itself (each only when the driver has the tag).
inline constexpr uint16_t TAG_COLORMAP = 0x140;         // its pipeline message sends a colour map
inline constexpr uint16_t TAG_FEEDER = 0x503;
inline constexpr uint16_t TAG_SCANNERID = 0x50A;
inline constexpr uint16_t TAG_SCANAHEAD = 0x50D;
inline constexpr uint16_t TAG_SCANAHEADMAXPAGES = 0x57C;
inline constexpr uint16_t TAG_DETECTJOBSEP = 0x5A7;
inline constexpr uint16_t TAG_JOBSEPDETECTED = 0x5A8;   // cleared before a page starts
inline constexpr uint16_t TAG_CONFIG_1 = 0x601;         // the connection
inline constexpr uint16_t TAG_WINDOW = 0x69A;           // the scan window a tag's value is for
inline constexpr uint16_t TAG_SUBWINDOW = 0x6AD;
inline constexpr uint16_t TAG_NOPAGETIMEOUT = 0x14F1;
inline constexpr uint16_t TAG_USEOLDAFFECTS = 0x14FE;   // switched off around the dialogs
inline constexpr uint16_t TAG_COUNTERENABLE = 0x1691;   // enables the counter-tag messages
// The model's private tags, which are applied but never passed down the chain.
inline constexpr uint16_t TAG_PRIVATE_FIRST = 0x700;
inline constexpr uint16_t TAG_PRIVATE_LAST = 0x76A;
