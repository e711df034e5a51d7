// The runtime's image modules: elements of a little chain that a driver builds for one page.
//
// A module is opened into a 16-byte record, the same record a host gives a driver as its next
// element: {message function handle, 0, context handle, 0} (32-bit values; the function is a
// registered MessageFunction, the context what the function receives as its first argument).
//   - by name (29 with mode kModuleByName, or 71): one of the runtime's own modules, below;
//   - by message function (29 with mode kModuleByFunction): any function of the driver chain's
//     form, such as a driver's pipe end or a driver's entry point. The function is first sent
//     ZON_DRV_NDRIVER (0x510, handle 0, parameter 2 the address of an open record {0, 0, 0, 0}
//     of the same form): a driver's entry opens an instance and writes its handle into the open
//     record's third field, which becomes the module's context; a failure (a negative answer)
//     closes an instance that was opened all the same (ZON_DRV_EDRIVER), leaves the module record
//     empty and is 29's answer. A function that opens nothing has context 0 until the module is
//     started.
// Starting (70) sends ZON_DRV_SDRIVER (0x520) with the start value; a module opened on a function
// keeps the answer as its context. ZON_DRV_SETNEXT (0x110, address of a record, or 0) joins a
// module to its next element. Running (35) makes a reader module send its page down the chain;
// run on a driver's context block (whose first words name its host's message function and its
// own handle, the form of a module record), it makes one transfer through the driver's chain:
// ZON_DRV_SSTACK, ZON_DRV_SPAGE, ZON_DRV_FORWARD, ZON_DRV_DATA (the buffer's size, at most 0xFFFF,
// and its address) until the driver answers 0 or the end of its zone, ZON_DRV_EPAGE and
// ZON_DRV_ESTACK, sent through the host's function as the chain send does; the answer is the
// first failure.
// Closing (30, 72) sends ZON_DRV_EDRIVER (0x530) and clears the record.
//
// A name with "|" or "," opens a pipe: "NAME[,start value]|NAME..." joins the modules in order;
// the pipe's record takes messages into its first module, ZON_DRV_SETNEXT sets its last module's
// next, and starting it (70) starts its first module; a module given a start value in the text is
// started with it when the pipe opens.
//
// The runtime's modules:
//   "FROMZONM"  reader of an image container (the start value): sends ZON_DRV_NZONE, every long
//               tag of the container (ZON_TAG_SET_LONG, 0x321; tags it was sent itself replace
//               the container's), the resolutions 282 and 283 as ZON_TAG_SET_RATIONAL (0x322,
//               address of {numerator, denominator}), then the bytes as ZON_DRV_DATA (0x602,
//               count, address) in blocks of the work buffer's size, at most 0xFFFF, and
//               ZON_DRV_EZONE (0x533) at the end.
//   "ZONIP"     the image-processing step: with no components configured it passes every
//               message on unchanged.
//   "ZONROT"    collects a zone (ZON_DRV_NZONE to ZON_DRV_EZONE) and sends it on turned by the
//               quarter turns clockwise it was started with (70; 1 to 3): width and length (256,
//               257) and the resolutions (282, 283) swap for an odd count. 1-, 8- and 24-bit
//               pixels; another depth answers kErrParam at the zone's end.
//   "G42RUN"    collects a zone; one of CCITT Group 4 data (259 = 4, one strip, 1-bit) goes on
//               decoded as runs (259 = kCompressionRuns, runs.h; a FillOrder 266 becomes 1, as the
//               rows RUN2RAS makes of them have the first pixel in the high bit), any other zone
//               as it came. Data
//               that does not decode to the page answers kErrRead and sends nothing on.
//   "RUN2RAS"   collects a zone; one of runs goes on as rows padded to whole bytes (259 = 1), any
//               other zone as it came. Runs that do not make the page answer kErrRead.
//   "ZONFPACK"  started with the address of a Windows path: collects a zone and writes it as a
//               TIFF file there (uncompressed, or Group 4 data as it is), through a new file that
//               then replaces the target, and sends the zone on. A bad path answers kErrOpen, a
//               failed write (a full disk) kErrWrite; the target is then left as it was.
//   "ZONMOPAL"  started with an image container (310): takes the page a driver's chain passes on
//               into it, its long tags (ZON_TAG_SET_LONG), its rationals (ZON_TAG_SET_RATIONAL,
//               packed as the kit's preview reads them: the numerator in the low, the denominator
//               in the high 16 bits, the other way round from the containers the other modules
//               read and fill) and its data blocks (ZON_DRV_DATA), and closes
//               the container when the zone, the page or the batch ends; a container already
//               closed takes nothing more. Every message goes on to its next element, if any.
//   Zones these modules send on come in data blocks of 8192 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace km::runtime {

inline constexpr uintptr_t kModuleByName = 0;
inline constexpr uintptr_t kModuleByFunction = 1;

// Live modules opened by name (leak checks in tests).
size_t LiveModuleCount();

}  // namespace km::runtime
