// The kit runtime (VN1) as the kit calls it: every service is bound by ordinal from the module
// "VN1.DLL" on first use. When the runtime is not there, a call answers as a failed call would
// (a negative result, or null), so the kit goes on without it.
#pragma once

#include <cstdint>

#include "platform/types.h"

class SDKDriverBaseC;

// Attach (73) and detach (74): once per open and once per close.
int32_t SDKRtAttach();
int32_t SDKRtDetach();

// Chain send (23): puts a message into the host's chain for the instance with this handle.
int32_t SDKRtChainSend(uint32_t dwOwnHandle, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2);

// Error text (28): the runtime's text for a code; >= 0 when a text was written.
int32_t SDKRtErrorText(uint32_t dwContextHandle, int32_t lCode, char* pszBuffer, int32_t iSize);

// Localised text lookup (264) and copy (267).
const char* SDKRtLookupText(const char* pszText, int32_t* piSize);
char* SDKRtCopyText(char* pszBuffer, const char* pszLocalised, int32_t iSize);

// Resource context (276): enter under a module name, or leave with null.
int32_t SDKRtResourceContext(SDKDriverBaseC* pDriver, const char* pszModuleName);

// Localisation file (262).
int32_t SDKRtLoadLocalisation(const char* pszFileName);

// Memory blocks of the host's chain (1 and 3): a zero-filled block or null (asked with the flags
// 1), and its release.
void* SDKRtChainAlloc(uint32_t dwSize);
void SDKRtChainFree(void* pBlock);

// Table files (8, 10, 11): open a file for reading (a handle > 0, else an error code), read up to
// iCount bytes (the count read), close.
int32_t SDKRtTableFileOpen(const char* pszName);
int32_t SDKRtTableFileRead(int32_t hFile, void* pBuffer, int32_t iCount);
void SDKRtTableFileClose(int32_t hFile);

// The host's current language (261): a language id makes it current, 0 only asks; the answer is
// the current language, 0 without the runtime.
int32_t SDKRtCurrentLanguage(int32_t lLanguage);

// Complements iCount bytes of the source into the destination (53; the same block complements it
// in place): 0, or a negative code (ZON_ERR_NOLIBRARY without the runtime).
int32_t SDKRtInvertBytes(void* pDestination, const void* pSource, uint16_t wCount);

// Announces a dialog window that is starting (268).
int32_t SDKRtRegisterDialog(HWND hwnd);
// Image containers of the preview: made into an item (310) and released (311).
int32_t SDKRtPrepareImage(void* pItem, void* pImage);
int32_t SDKRtReleaseImage(void* pImage);
// The image module named pszName opened into a module record (29), given the item's container
// (70), and closed (30).
int32_t SDKRtCreateModuleElement(const char* pszName, void* pRecord);
int32_t SDKRtGiveImage(void* pRecord, void* pImage);
int32_t SDKRtCloseModuleElement(void* pRecord);
// One transfer through the instance's chain into a data buffer (35).
int32_t SDKRtRunChain(uintptr_t contextBlock, void* pBuffer, int32_t iSize);

// ---- Image containers and modules of the filter thread ----
// A module on a message function of the driver chain's form (29, by function) into a 16-byte
// module record; the module's start (70) with a value; a reader module's run (35) with a work
// buffer; the pipe end's close (72).
int32_t SDKRtOpenModuleOnFunction(int32_t (*pfnProc)(uintptr_t, uint32_t, uintptr_t, uintptr_t), void* pRecord);
int32_t SDKRtStartModule(void* pRecord, uintptr_t value);
int32_t SDKRtRunModule(void* pRecord, void* pBuffer, int32_t iSize);
int32_t SDKRtClosePipeEnd(void* pRecord);
// A page's image container: long tags set (312) and read (313), data appended (319), the data's
// end (315). A new container is SDKRtPrepareImage(nullptr, &image), its release SDKRtReleaseImage.
int32_t SDKRtSetImageTag(void* pImage, uint32_t dwTag, uint32_t dwValue);
int32_t SDKRtGetImageTag(void* pImage, uint32_t dwTag, int32_t* plValue);
int32_t SDKRtAddImageData(void* pImage, const void* pData, int32_t iLength);
int32_t SDKRtEndImage(void* pImage);
// View containers of the preview: made (320), released (321), an attribute set (322); a page
// container drawn through a view into a device context (342) over the client rectangle and clip
// box (four 32-bit values each).
int32_t SDKRtCreateContainer(uintptr_t* pContainer);
int32_t SDKRtReleaseContainer(uintptr_t container);
int32_t SDKRtSetContainerAttribute(uintptr_t container, uint32_t dwId, uint32_t dwValue);
int32_t SDKRtDrawContainer(uintptr_t deviceContext, uintptr_t source, uintptr_t view, const int32_t* pClient,
                           const int32_t* pClip);
// Notices of the filter threads: they start (282), one begins (305) and ends (304) its work.
int32_t SDKRtFilterThreadsStarting();
int32_t SDKRtFilterThreadBegin();
int32_t SDKRtFilterThreadEnd();
// ---- Pages through the runtime's modules (the kit's page filters) ----
// A named module opened into a 16-byte module record (71). A page read back (88) from the module
// of a record (a reader, or a pipe beginning with one, started on its container) into a new
// container put into *ppImage; its data in blocks (89: the count, 0 at the end); the container
// released (90).
int32_t SDKRtOpenNamedModule(const char* pszName, void* pRecord);
int32_t SDKRtReadImageBegin(void* pRecord, void** ppImage);
int32_t SDKRtReadImageBlock(void* pImage, void* pBuffer, int32_t iSize);
int32_t SDKRtReadImageEnd(void* pImage);
