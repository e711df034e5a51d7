// The image-processing components: in-process COM classes of the maker's component server
// ("RuvIPCom.dll"), declared once for the server and for the driver that creates and calls them.
//
// Every interface is a dual interface called through its table: after IUnknown's three and
// IDispatch's four operations, an interface's own operations take the positions noted beside them
// (0-based). Positions an interface keeps for operations nobody calls here are Reserved and
// answer E_NOTIMPL. Texts are BSTRs; an out-text is the caller's to free, an out-object the
// caller's to release.
//
// A page reaches a component as a page tag set of the kit runtime (the container of runtime
// ordinals 310-319): its long tags (256 width, 257 length, 258 bits per sample, 277 samples per
// pixel, 262 photometric, 266 fill order, 259 compression) and its bytes, rows of whole bytes.
// The components take 1-bit, 8-bit grey and 24-bit RGB pages that are not compressed.
#pragma once

#include <cstdint>

#include "platform/com.h"

namespace km::ipcomp {

// ---- Class ids ----
// {69FAB274-9608-4026-9A56-8910401F4A61}
inline constexpr CLSID CLSID_ProcessList = {0x69FAB274, 0x9608, 0x4026, {0x9A, 0x56, 0x89, 0x10, 0x40, 0x1F, 0x4A, 0x61}};
// {7472B8A5-AD0E-45EA-881D-56FCC9657924}
inline constexpr CLSID CLSID_Image = {0x7472B8A5, 0xAD0E, 0x45EA, {0x88, 0x1D, 0x56, 0xFC, 0xC9, 0x65, 0x79, 0x24}};
// {D1EC8711-B9F2-425F-99BD-4416DB51041A}
inline constexpr CLSID CLSID_SettingsDialog = {0xD1EC8711, 0xB9F2, 0x425F, {0x99, 0xBD, 0x44, 0x16, 0xDB, 0x51, 0x04, 0x1A}};
// {A363E080-8C26-4703-8E75-531B2C7BF99B}
inline constexpr CLSID CLSID_BarcodeDetection = {0xA363E080, 0x8C26, 0x4703, {0x8E, 0x75, 0x53, 0x1B, 0x2C, 0x7B, 0xF9, 0x9B}};
// {D0E6E695-7728-450F-8A08-F92B310D4C6E}
inline constexpr CLSID CLSID_BarcodeDetectionV2 = {0xD0E6E695, 0x7728, 0x450F, {0x8A, 0x08, 0xF9, 0x2B, 0x31, 0x0D, 0x4C, 0x6E}};
// {14293E82-081B-45DF-8F2A-4D764D19041B}
inline constexpr CLSID CLSID_PatchcodeDetection = {0x14293E82, 0x081B, 0x45DF, {0x8F, 0x2A, 0x4D, 0x76, 0x4D, 0x19, 0x04, 0x1B}};
// {A41AFC58-D28F-4ABF-BBA4-4BB76426E051}
inline constexpr CLSID CLSID_Deskew = {0xA41AFC58, 0xD28F, 0x4ABF, {0xBB, 0xA4, 0x4B, 0xB7, 0x64, 0x26, 0xE0, 0x51}};
// {1C48F3E0-CC3C-446F-AB94-F8FD5E7A2618}
inline constexpr CLSID CLSID_BlackBorderRemoval = {0x1C48F3E0, 0xCC3C, 0x446F, {0xAB, 0x94, 0xF8, 0xFD, 0x5E, 0x7A, 0x26, 0x18}};
// {E0534517-728E-4D88-9739-A922AAD33C69}
inline constexpr CLSID CLSID_Crop = {0xE0534517, 0x728E, 0x4D88, {0x97, 0x39, 0xA9, 0x22, 0xAA, 0xD3, 0x3C, 0x69}};
// The further filters, answered through the common step interface only.
inline constexpr CLSID CLSID_BorderRemoval = {0x683CD6A8, 0x1E1D, 0x43D0, {0x8F, 0x3C, 0x2B, 0x84, 0xD6, 0x1D, 0xB4, 0xEB}};
inline constexpr CLSID CLSID_Dilation = {0x7FDA70BB, 0x8851, 0x4242, {0x91, 0x45, 0x6D, 0x03, 0x87, 0x11, 0x99, 0xF7}};
inline constexpr CLSID CLSID_Erosion = {0x44B437EC, 0x5E76, 0x4D8D, {0x85, 0x25, 0x19, 0x69, 0x40, 0x47, 0xBC, 0xBD}};
inline constexpr CLSID CLSID_HalftoneRemoval = {0x0CE95B61, 0x5507, 0x4A85, {0x89, 0xC7, 0x63, 0x3D, 0xA8, 0x59, 0x9E, 0x67}};
inline constexpr CLSID CLSID_HoleRemoval = {0x2C68FFFD, 0x52FA, 0x491E, {0xA9, 0x84, 0x7E, 0x17, 0xB7, 0xA4, 0x87, 0x9C}};
inline constexpr CLSID CLSID_InvertImage = {0x22FACBB9, 0xA2C3, 0x47DB, {0xBC, 0x12, 0x98, 0x82, 0xB0, 0xD0, 0xA0, 0x9B}};
inline constexpr CLSID CLSID_LineRemoval = {0xA43B4778, 0x1AEC, 0x4649, {0x8D, 0x6B, 0xF3, 0x2A, 0x14, 0x50, 0x66, 0x0D}};
inline constexpr CLSID CLSID_NoiseRemoval = {0x94B0B6A1, 0x7139, 0x4465, {0xBF, 0x38, 0xCF, 0x52, 0x48, 0x90, 0xFD, 0x38}};
inline constexpr CLSID CLSID_Skeleton = {0x82BE0CD5, 0x7FEC, 0x4868, {0x9C, 0x8A, 0x22, 0x45, 0xC1, 0xCA, 0x3C, 0x54}};
inline constexpr CLSID CLSID_Smoothing = {0x7108E842, 0xAA5F, 0x485D, {0xBC, 0x80, 0x4C, 0xEE, 0x9B, 0x06, 0xD9, 0xCC}};

// ---- Interface ids ----
// {04E3B08F-82C0-4240-9320-13A789E8AA71}
inline constexpr IID IID_IIPProcessList = {0x04E3B08F, 0x82C0, 0x4240, {0x93, 0x20, 0x13, 0xA7, 0x89, 0xE8, 0xAA, 0x71}};
// {8709061B-99A4-4DCE-97DB-440548E2BD7E}
inline constexpr IID IID_IIPStep = {0x8709061B, 0x99A4, 0x4DCE, {0x97, 0xDB, 0x44, 0x05, 0x48, 0xE2, 0xBD, 0x7E}};
// {CD821052-1334-43DF-866C-11A836597182}
inline constexpr IID IID_IIPBarcodeDetection = {0xCD821052, 0x1334, 0x43DF, {0x86, 0x6C, 0x11, 0xA8, 0x36, 0x59, 0x71, 0x82}};
// {FF816CEC-6EF8-4940-8FF4-B7F743346838}
inline constexpr IID IID_IIPBarcodeDetectionV2 = {0xFF816CEC, 0x6EF8, 0x4940, {0x8F, 0xF4, 0xB7, 0xF7, 0x43, 0x34, 0x68, 0x38}};
// {4BDDD6AA-1D92-4EE6-B9B8-068A9A641C21}
inline constexpr IID IID_IIPPatchcodeDetection = {0x4BDDD6AA, 0x1D92, 0x4EE6, {0xB9, 0xB8, 0x06, 0x8A, 0x9A, 0x64, 0x1C, 0x21}};
// {20FC237A-880B-43E7-8F59-7C05D8A74302}
inline constexpr IID IID_IIPDeskew = {0x20FC237A, 0x880B, 0x43E7, {0x8F, 0x59, 0x7C, 0x05, 0xD8, 0xA7, 0x43, 0x02}};
// {366CB892-0DAC-4BDE-B289-8927A15948AD}
inline constexpr IID IID_IIPBlackBorderRemoval = {0x366CB892, 0x0DAC, 0x4BDE, {0xB2, 0x89, 0x89, 0x27, 0xA1, 0x59, 0x48, 0xAD}};
// {A94CF496-8116-4E11-BA04-5482D6174538}
inline constexpr IID IID_IIPSettingsDialog = {0xA94CF496, 0x8116, 0x4E11, {0xBA, 0x04, 0x54, 0x82, 0xD6, 0x17, 0x45, 0x38}};
// {62C2F7D0-25E5-4101-A9DF-88C822FF712B}
inline constexpr IID IID_IIPImage = {0x62C2F7D0, 0x25E5, 0x4101, {0xA9, 0xDF, 0x88, 0xC8, 0x22, 0xFF, 0x71, 0x2B}};
// {F19989C9-2665-4533-A4BB-E623A8A0393E}
inline constexpr IID IID_IIPResult = {0xF19989C9, 0x2665, 0x4533, {0xA4, 0xBB, 0xE6, 0x23, 0xA8, 0xA0, 0x39, 0x3E}};
// {8C5B610D-09AE-413E-8C11-70014A988D44}
inline constexpr IID IID_IIPResults = {0x8C5B610D, 0x09AE, 0x413E, {0x8C, 0x11, 0x70, 0x01, 0x4A, 0x98, 0x8D, 0x44}};
// {5E0C3B21-7A45-4F2D-9C61-2B8D4E7F1A03}: the items of a results collection.
inline constexpr IID IID_IIPResultItem = {0x5E0C3B21, 0x7A45, 0x4F2D, {0x9C, 0x61, 0x2B, 0x8D, 0x4E, 0x7F, 0x1A, 0x03}};
// {F90F3AB2-63F3-4315-A1AF-FD8851CFF4CB}
inline constexpr IID IID_IIPBarcodeResult = {0xF90F3AB2, 0x63F3, 0x4315, {0xA1, 0xAF, 0xFD, 0x88, 0x51, 0xCF, 0xF4, 0xCB}};

// ---- The component names (GetName) ----
inline constexpr char kBarcodeName[] = "BinaryBarcodeDetection";
inline constexpr char kBarcodeV2Name[] = "BinaryBarcodeDetectionV2";
inline constexpr char kPatchcodeName[] = "BinaryPatchcodeDetection";
inline constexpr char kDeskewName[] = "Deskew";
inline constexpr char kBlackBorderName[] = "BlackOverscanRemoval";

// ---- The bar-code components' type mask: the codes they read ----
inline constexpr LONG kCodeTypeCode128 = 0x00000001;
inline constexpr LONG kCodeTypeCode39 = 0x00000020;

class IIPImage;
class IIPResult;
class IIPResults;

// The common step interface, answered by every step of a processing list.
class IIPStep : public IDispatch {
 public:
  virtual HRESULT GetName(BSTR* pName) = 0;          // 7
  virtual HRESULT Clone(IIPStep** ppStep) = 0;       // 8: a new step with the same settings
  virtual HRESULT GetSettings(BSTR* pSettings) = 0;  // 9
  virtual HRESULT SetSettings(BSTR settings) = 0;    // 10: E_INVALIDARG for a text it cannot read

 protected:
  ~IIPStep() = default;
};

#define KM_IP_RESERVED(n) virtual HRESULT Reserved##n() = 0;

// Bar-code detection, both generations. Its settings text holds the type mask.
class IIPBarcodeDetection : public IIPStep {
 public:
  KM_IP_RESERVED(11)
  KM_IP_RESERVED(12)
  KM_IP_RESERVED(13)
  KM_IP_RESERVED(14)
  KM_IP_RESERVED(15)
  KM_IP_RESERVED(16)
  KM_IP_RESERVED(17)
  KM_IP_RESERVED(18)
  KM_IP_RESERVED(19)
  virtual HRESULT SetCodeTypes(LONG mask) = 0;     // 20
  virtual HRESULT GetCodeTypes(LONG* pMask) = 0;   // 21

 protected:
  ~IIPBarcodeDetection() = default;
};

// Patch-code detection (patch codes 1, 2, 3, 4, 6 and T).
class IIPPatchcodeDetection : public IIPStep {
 protected:
  ~IIPPatchcodeDetection() = default;
};

// Deskew. Direction 1: only pages turned clockwise are set straight, 2: either way, 3: only
// pages turned counter-clockwise. The corners a turn uncovers take the fill colour.
class IIPDeskew : public IIPStep {
 public:
  virtual HRESULT GetSkewAngle(LONG* pHundredths) = 0;  // 11: the last page's skew, clockwise positive
  KM_IP_RESERVED(12)
  KM_IP_RESERVED(13)
  KM_IP_RESERVED(14)
  KM_IP_RESERVED(15)
  KM_IP_RESERVED(16)
  KM_IP_RESERVED(17)
  KM_IP_RESERVED(18)
  KM_IP_RESERVED(19)
  KM_IP_RESERVED(20)
  KM_IP_RESERVED(21)
  virtual HRESULT SetAutoAngle(LONG on) = 0;             // 22: 1 measures each page's skew
  virtual HRESULT GetAutoAngle(LONG* pOn) = 0;           // 23
  virtual HRESULT SetMaxAngle(LONG tenths) = 0;          // 24: the largest skew looked for
  virtual HRESULT GetMaxAngle(LONG* pTenths) = 0;        // 25
  KM_IP_RESERVED(26)
  virtual HRESULT SetFillColor(COLORREF color) = 0;      // 27
  virtual HRESULT GetFillColor(COLORREF* pColor) = 0;    // 28
  virtual HRESULT SetDirection(LONG direction) = 0;      // 29: 1, 2 or 3
  virtual HRESULT GetDirection(LONG* pDirection) = 0;    // 30

 protected:
  ~IIPDeskew() = default;
};

// Black-border removal: the dark border the scanner's background leaves around the paper is
// cut away (fill mode 0) or painted white (1). A line at the edge of the page is border while at
// least the threshold's percentage of its pixels is dark; a pixel is dark below the contrast's
// percentage of half the scale. Colour pages use the colour values, grey and bitonal pages the
// grey ones.
class IIPBlackBorderRemoval : public IIPStep {
 public:
  KM_IP_RESERVED(11)
  KM_IP_RESERVED(12)
  KM_IP_RESERVED(13)
  KM_IP_RESERVED(14)
  KM_IP_RESERVED(15)
  KM_IP_RESERVED(16)
  KM_IP_RESERVED(17)
  KM_IP_RESERVED(18)
  KM_IP_RESERVED(19)
  KM_IP_RESERVED(20)
  KM_IP_RESERVED(21)
  KM_IP_RESERVED(22)
  virtual HRESULT SetFillMode(LONG mode) = 0;                   // 23
  virtual HRESULT GetFillMode(LONG* pMode) = 0;                 // 24
  virtual HRESULT SetColorThreshold(SHORT value) = 0;           // 25
  virtual HRESULT GetColorThreshold(SHORT* pValue) = 0;         // 26
  virtual HRESULT SetColorContrast(SHORT value) = 0;            // 27
  virtual HRESULT GetColorContrast(SHORT* pValue) = 0;          // 28
  virtual HRESULT SetGreyThreshold(SHORT value) = 0;            // 29
  virtual HRESULT GetGreyThreshold(SHORT* pValue) = 0;          // 30
  virtual HRESULT SetGreyContrast(SHORT value) = 0;             // 31
  virtual HRESULT GetGreyContrast(SHORT* pValue) = 0;           // 32

 protected:
  ~IIPBlackBorderRemoval() = default;
};

// A page for a processing list.
class IIPImage : public IDispatch {
 public:
  virtual HRESULT SetSource(ULONG_PTR pageTags) = 0;      // 7: the runtime's page tag set
  virtual HRESULT GetSource(ULONG_PTR* pPageTags) = 0;    // 8

 protected:
  ~IIPImage() = default;
};

// An ordered list of steps, positions from 1. Its text form names each step with its settings.
class IIPProcessList : public IDispatch {
 public:
  virtual HRESULT Add(IIPStep* step) = 0;                         // 7: at the end
  virtual HRESULT Item(LONG index, IIPStep** ppStep) = 0;         // 8: DISP_E_BADINDEX outside
  virtual HRESULT IndexOf(BSTR name, LONG* pIndex) = 0;           // 9: the first of that name, 0 none
  virtual HRESULT Count(LONG* pCount) = 0;                        // 10
  virtual HRESULT Insert(IIPStep* step, LONG position) = 0;       // 11: 1 .. count + 1
  virtual HRESULT Remove(VARIANT index) = 0;                      // 12: VT_I4; later steps move up
  virtual HRESULT Clear() = 0;                                    // 13
  virtual HRESULT Move(LONG from, LONG to) = 0;                   // 14
  KM_IP_RESERVED(15)
  virtual HRESULT GetText(BSTR* pText) = 0;                       // 16
  virtual HRESULT SetText(BSTR text) = 0;                         // 17: E_INVALIDARG for a bad text
  virtual HRESULT Process(IIPImage* image, IIPResult** ppResult) = 0;  // 18

 protected:
  ~IIPProcessList() = default;
};

// What Process answers: the processed page and what the steps found on it.
class IIPResult : public IDispatch {
 public:
  virtual HRESULT GetWidth(LONG* pWidth) = 0;              // 7
  virtual HRESULT GetLength(LONG* pLength) = 0;            // 8
  virtual HRESULT GetBitsPerSample(LONG* pBits) = 0;       // 9
  virtual HRESULT GetSamplesPerPixel(LONG* pSamples) = 0;  // 10
  virtual HRESULT GetPageTags(ULONG_PTR* pPageTags) = 0;   // 11: the processed page's tag set
  KM_IP_RESERVED(12)
  KM_IP_RESERVED(13)
  // 14: the processed page as an element of a host chain: the runtime's reader module on the
  // page, opened into a 16-byte module record {function, 0, context, 0} that the caller joins to
  // its next element, runs and closes (runtime ordinals 29 to 35). The result must outlive it.
  virtual HRESULT OpenReader(void* pModuleRecord) = 0;
  virtual HRESULT GetResults(IIPResults** ppResults) = 0;  // 15

 protected:
  ~IIPResult() = default;
};

// What the steps found: items from 1.
class IIPResultItem : public IDispatch {
 public:
  virtual HRESULT GetName(BSTR* pName) = 0;    // 7: "Barcode", "Patchcode"
  KM_IP_RESERVED(8)
  virtual HRESULT GetValue(VARIANT* pValue) = 0;  // 9: a bar code's result object, a patch code's text

 protected:
  ~IIPResultItem() = default;
};

class IIPResults : public IDispatch {
 public:
  KM_IP_RESERVED(7)
  virtual HRESULT Item(LONG index, IIPResultItem** ppItem) = 0;  // 8
  virtual HRESULT Count(LONG* pCount) = 0;                       // 9

 protected:
  ~IIPResults() = default;
};

// One bar code found: its text, its type (a bit of the type mask) and where it lies on the page
// in pixels.
class IIPBarcodeResult : public IDispatch {
 public:
  virtual HRESULT GetText(BSTR* pText) = 0;       // 7
  virtual HRESULT GetCodeType(LONG* pType) = 0;   // 8
  virtual HRESULT GetLeft(LONG* pValue) = 0;      // 9
  virtual HRESULT GetTop(LONG* pValue) = 0;       // 10
  virtual HRESULT GetWidth(LONG* pValue) = 0;     // 11
  virtual HRESULT GetHeight(LONG* pValue) = 0;    // 12

 protected:
  ~IIPBarcodeResult() = default;
};

// Shows a step's own settings in a dialog and changes them when the user confirms.
class IIPSettingsDialog : public IDispatch {
 public:
  virtual HRESULT SetOwner(ULONG_PTR hwndOwner) = 0;                          // 7
  virtual HRESULT ShowSettings(IUnknown* step, SHORT flag, LONG* pResult) = 0;  // 8: 1 OK, 0 cancelled

 protected:
  ~IIPSettingsDialog() = default;
};

#undef KM_IP_RESERVED

}  // namespace km::ipcomp
