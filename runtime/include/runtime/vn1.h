// The kit runtime VN1: the services a host supplies to the drivers of its chain.
//
// The runtime is a module ("VN1.DLL") whose export table answers by ordinal, so a driver binds it
// with GetProcAddress(GetModuleHandle("VN1.DLL"), MAKEINTRESOURCE(n)) and casts the address to the
// function's type below. The same functions are declared here by name for hosts and tests.
//
// Results: 0 or more is success; a failure is one of the negative codes below. Image containers
// (310-315, 319; imagecontainers.h), modules (29, 30, 35, 70-72; imagemodules.h) and the
// reading of a page back (88-90) are there; the other image services (316-318, 320-322, 342)
// answer kErrNotAvailable.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/types.h"

namespace km::runtime {

// The runtime's module name and file name.
inline constexpr const char kModuleName[] = "VN1.DLL";

// A message function of the host's driver chain: the element's handle, the message code (only the
// low 16 bits count) and two parameters; answers a 32-bit result. ZonMain has this form.
using ZonMessageProc = int32_t (*)(uintptr_t handle, uint32_t message, uintptr_t param1,
                                   uintptr_t param2);
// The host's yield callback: no arguments; a negative answer cancels the wait that called it.
using YieldProc = int32_t (*)();

// Failure codes of the runtime (the interface's error numbers).
inline constexpr int32_t kErrNoMemory = -4500;      // a block could not be allocated
inline constexpr int32_t kErrParam = -4501;         // a bad argument, an unknown handle or block
inline constexpr int32_t kErrBadHandle = -4510;     // an unknown table file handle
inline constexpr int32_t kErrRead = -4511;          // a table file or a page's data could not be read
inline constexpr int32_t kErrWrite = -4512;         // a file could not be written (a full disk)
inline constexpr int32_t kErrNotFound = -4514;      // no such file
inline constexpr int32_t kErrOpen = -4515;          // the file could not be opened
inline constexpr int32_t kErrNoText = -4523;        // no text for this code
inline constexpr int32_t kErrNotAvailable = -4702;  // the service's library is not there yet

namespace ordinal {
inline constexpr WORD kChainAlloc = 1;
inline constexpr WORD kTableAlloc = 2;
inline constexpr WORD kChainFree = 3;
inline constexpr WORD kTableFree = 4;
inline constexpr WORD kTableFileClose = 8;
inline constexpr WORD kTableFileOpen = 10;
inline constexpr WORD kTableFileRead = 11;
inline constexpr WORD kChainSend = 23;
inline constexpr WORD kErrorText = 28;
inline constexpr WORD kCreateModuleElement = 29;
inline constexpr WORD kCloseModuleElement = 30;
inline constexpr WORD kRunChain = 35;
inline constexpr WORD kInvertBytes = 53;
inline constexpr WORD kGiveImage = 70;
inline constexpr WORD kOpenNamedModule = 71;
inline constexpr WORD kClosePipeEnd = 72;
inline constexpr WORD kAttach = 73;
inline constexpr WORD kDetach = 74;
inline constexpr WORD kReadImageBegin = 88;
inline constexpr WORD kReadImageBlock = 89;
inline constexpr WORD kReadImageEnd = 90;
inline constexpr WORD kCurrentLanguage = 261;
inline constexpr WORD kLoadLocalisation = 262;
inline constexpr WORD kLookupText = 264;
inline constexpr WORD kLookupTextDefault = 265;
inline constexpr WORD kCopyText = 267;
inline constexpr WORD kRegisterDialog = 268;
inline constexpr WORD kResourceContext = 276;
inline constexpr WORD kFilterThreadsStarting = 282;
inline constexpr WORD kFilterThreadEnd = 304;
inline constexpr WORD kFilterThreadBegin = 305;
inline constexpr WORD kPrepareImage = 310;
inline constexpr WORD kReleaseImage = 311;
inline constexpr WORD kSetImageTag = 312;
inline constexpr WORD kGetImageTag = 313;
inline constexpr WORD kReadImageBytes = 314;
inline constexpr WORD kEndImage = 315;
inline constexpr WORD kImageTag316 = 316;
inline constexpr WORD kImageTag317 = 317;
inline constexpr WORD kImageTag318 = 318;
inline constexpr WORD kAddImageData = 319;
inline constexpr WORD kCreateContainer = 320;
inline constexpr WORD kReleaseContainer = 321;
inline constexpr WORD kSetContainerAttribute = 322;
inline constexpr WORD kDrawContainer = 342;
}  // namespace ordinal

// --- attach and detach (73, 74) ---
// Each driver open attaches once and each close detaches once. Detach without an attach: kErrParam.
int32_t Attach();
int32_t Detach();

// --- the host's driver chain (23) ---
// Puts a message into the host's chain for a driver instance. ownHandle is the instance's context
// block, registered as HostObjectKind::ContextBlock; the block's first 32 bits (little-endian)
// hold the handle of the host message function (HostObjectKind::MessageFunction), which is called
// with (ownHandle, code, param1, param2). Answers its result; 0 when the block names no function;
// kErrParam for an unknown block or function handle.
int32_t ChainSend(uintptr_t ownHandle, WORD code, uintptr_t param1, uintptr_t param2);

// --- error texts (28) ---
// Writes the runtime's text for a code into buffer (at most size - 1 characters, terminated) and
// answers its length. The code is a plain code (-1..-65536) or a host result (the error number in
// the high 16 bits); 0xFF80 in the high 16 bits asks for the name of the chain element with that
// error tag (SetErrorTagText). kErrNoText when there is none; the buffer is then untouched. The
// context block is accepted as given; the texts are the same for every instance.
int32_t ErrorText(uint32_t reserved, uintptr_t contextBlock, int32_t code, char* buffer,
                  int32_t size);
// The name a host gives to the chain element of an error tag (empty text: none).
void SetErrorTagText(WORD tag, const std::string& text);

// --- localised texts (261, 262, 264, 265, 267, 276; see localisation.h) ---
// The localised form of an English text, or null. *size receives the size in bytes with the
// terminator of the form found, or of the text itself when there is none. The form stays valid
// while the runtime is loaded. A text with qualifier tails ("Deske&w~KM8030C") without an entry
// of its own answers the form of the text before its first "~", or that text itself.
const char* LookupText(const char* text, int32_t* size);
// Copies at most size - 1 characters of the localised form and terminates; answers buffer.
char* CopyText(char* buffer, const char* localised, int32_t size);
// The localised text of a key, or defaultText (the key itself when defaultText is null).
const char* LookupTextDefault(const char* key, const char* defaultText);
// The current language id. A language (1..0xFFFF) makes it current and answers the previous one;
// 0 or a negative value only asks. Starts as the user's default language.
int32_t CurrentLanguage(int32_t newLanguage);
// Loads a localisation file ("KM310.loc"): a bare name is looked for beside the module of the
// same name (KM310.DLL), then in the module search folders. A file already loaded for the module
// is kept. Answers the number of entries, kErrNotFound or kErrOpen.
int32_t LoadLocalisationFile(const char* fileName);
// Enters the resource context of a driver under its module name, or leaves the driver's innermost
// context when moduleName is null (kErrParam when it has none). Contexts belong to the thread.
int32_t ResourceContext(void* driver, const char* moduleName);

// --- dialog windows (268) ---
// Registers a dialog window that is starting; kErrParam for null.
int32_t RegisterDialogWindow(HWND window);
std::set<HWND> RegisteredDialogWindows();
void ForgetDialogWindow(HWND window);

// --- memory blocks (1/3 for the chain, 2/4 for tables) ---
// A zero-filled block, or null. A block is freed by the free of its own pool; an unknown block
// or one of the other pool is refused with kErrParam and left alone. Freeing null does nothing.
void* ChainAlloc(uint32_t size, uint32_t flags);
int32_t ChainFree(void* block);
void* TableAlloc(uint32_t size, uint32_t flags);
int32_t TableFree(void* block);
size_t OutstandingBlocks();
// The flags a live block was asked with (0 for an unknown block): what a host sees of a request.
uint32_t BlockFlags(const void* block);

// --- table files (10, 11, 8) ---
// Opens a file for reading (a Windows path under the root); a handle > 0, or kErrNotFound /
// kErrOpen. The four further arguments are 0.
int32_t TableFileOpen(const char* name, uint32_t reserved1, uint32_t reserved2, uint32_t reserved3,
                      uint32_t reserved4);
// Reads up to count bytes; answers the bytes read (0 at the end), kErrBadHandle or kErrRead.
int32_t TableFileRead(int32_t handle, void* buffer, int32_t count);
int32_t TableFileClose(int32_t handle);

// --- data (53) ---
// destination[i] = ~source[i] for count bytes (the two may be the same block).
int32_t InvertBytes(void* destination, const void* source, WORD count);

// --- image modules (imagemodules.h) ---
// 29: mode kModuleByName opens one of the runtime's modules by name, or a pipe of them by its text
// "A|B,1|C" (kErrNotAvailable for a name it does not have), kModuleByFunction a module on a
// message function (a driver's entry point opens an instance for it); record: 16 bytes. 71: 29 by name.
// 70: starts the module with a value; 35: runs a reader module (target: address of its record)
// with a work buffer; 30, 72: close. 282, 304, 305: notices of the filter threads, answer 0.
// 88: runs the reader module (or pipe) of a record, started on its container, into a new
// container of the page it sends, put into *(void**)image (kErrRead when no whole page came, or
// the pipe's failure); 89: the next bytes of a container's data into a buffer, the count (0 at
// the end); 90: releases the container 88 made.
// --- image containers (imagecontainers.h) ---
// 310: a new container into *(void**)image (item unused); 311 releases it; 312/313 set and get a
// long tag (313: kErrNotFound when the container has none); 315 ends the data; 319 appends data;
// 314 copies up to size bytes of the data from an offset into a buffer and answers the count (0
// from the end on), leaving the reading of 89 where it was. An address that is not a live
// container: kErrParam.
int32_t CreateModuleElement(uintptr_t reserved, uintptr_t nameOrFunction, void* record,
                            uintptr_t mode);                              // 29
int32_t CloseModuleElement(void* record);                                 // 30
int32_t RunChain(uintptr_t contextBlock, void* buffer, int32_t size);     // 35
int32_t GiveImage(void* record, uintptr_t reserved, uintptr_t image);     // 70
int32_t OpenNamedModule(const char* name, void* record);                  // 71
int32_t ClosePipeEnd(void* record);                                       // 72
int32_t ReadImageBegin(void* record, void* image);                        // 88
int32_t ReadImageBlock(uintptr_t image, void* buffer, int32_t size);      // 89
int32_t ReadImageEnd(void* image);                                        // 90
int32_t FilterThreadsStarting();                                          // 282
int32_t FilterThreadEnd();                                                // 304
int32_t FilterThreadBegin();                                              // 305
int32_t PrepareImage(void* item, void* image);                            // 310
int32_t ReleaseImage(void* image);                                        // 311
int32_t SetImageTag(uintptr_t image, uint32_t tag, uintptr_t value);      // 312
int32_t GetImageTag(uintptr_t image, uint32_t tag, void* value);          // 313
int32_t ReadImageBytes(uintptr_t image, uint32_t offset, void* buffer, int32_t size);  // 314
int32_t ImageTagSetService(uintptr_t image, uintptr_t argument);          // 316-318
int32_t EndImage(uintptr_t image);                                        // 315
int32_t AddImageData(uintptr_t image, const void* data, int32_t length);  // 319
int32_t CreateContainer(uintptr_t* container, int32_t kind);              // 320
int32_t ReleaseContainer(uintptr_t container);                            // 321
int32_t SetContainerAttribute(uintptr_t container, uint32_t id, uint32_t reserved, uint32_t count,
                              uintptr_t value);  // 322
int32_t DrawContainer(uintptr_t reserved, uintptr_t deviceContext, uintptr_t source, uintptr_t view,
                      uint32_t flags, const void* clientRect, const void* clipBox, uintptr_t a,
                      uintptr_t b, uint32_t mode, uintptr_t c, uintptr_t d);  // 342

// Number of attaches not yet detached (tests).
int AttachCount();

}  // namespace km::runtime
