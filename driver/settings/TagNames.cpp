// The names of the model's private tag ids: the TAG_RUV_ and TAG_RV_DRIVER_ ids from 0x700 up, and
// 0x1062. The texts are the names traces and the scan panel have always shown, odd spellings
// included; searched first to last.
#include "driver/settings/TagNames.h"

#include <cstring>

#include "driver/object/SDKDriverC.h"

namespace {

// Turns private tag ids into their names. PrivateTagName scans a constant table and returns the
// matching text or null, and SDKDriverC::GetTagName builds on that answer: a hit is measured or
// copied into the caller's buffer, and a miss goes to the panel log object held by pM, or is
// answered with -1 when there is no pM. The table is fixed at compile time, so a lookup needs no
// set-up and changes no shared state.
struct PrivateTagNameEntry {
  uint32_t dwTag;
  // Points at a string literal, so the pointer stays valid for the whole run and must not be
  // freed.
  const char* pszName;
};

// Not in numeric order: 0x1062 stands between 0x071D and 0x071E, and 0x0872 follows 0x0834. A
// binary search would miss entries unless the table were sorted first. Ids in the gaps, such as
// 0x070A or 0x083D, count as not private and take the other route in GetTagName.
constexpr PrivateTagNameEntry kPrivateTagNames[] = {
    {0x0700, "TAG_RUV_AUTOSTARTDELAY"},
    {0x0701, "TAG_RUV_BLANKSKIP"},
    {0x0702, "TAG_RUV_BLANKSKIP_THRESHOLD"},
    {0x0703, "TAG_RUV_RESERVED1"},
    {0x0704, "TAG_RUV_RESERVED2"},
    {0x0705, "TAG_RUV_REVERSESCANTYPE"},
    {0x0706, "TAG_RUV_GAMMA_TABLERED_BACK"},
    {0x0707, "TAG_RUV_GAMMA_TABLEGREEN_BACK"},
    {0x0708, "TAG_RUV_GAMMA_TABLEBLUE_BACK"},
    {0x0709, "TAG_RUV_GAMMA_TABLEGRAY_BACK"},
    {0x070B, "TAG_RUV_AUTONEWFILE"},
    {0x070C, "TAG_RUV_PANELTYPE"},
    {0x070D, "TAG_RUV_PANELMODE"},
    {0x070E, "TAG_RUV_PRESCANMODE"},
    {0x070F, "TAG_RUV_PRESCAN"},
    {0x0713, "TAG_RUV_BORDERMODE"},
    {0x0714, "TAG_RUV_FILMPARAMS"},
    {0x0715, "TAG_RUV_PATCH_ORIENTATION"},
    {0x0716, "TAG_RUV_DETECTPATCHTYPE"},
    {0x0717, "TAG_RUV_PRINTCOUNT"},
    {0x0718, "TAG_RUV_OPTIONUNIT"},
    {0x0719, "TAG_RUV_SCANNER_PRODUCT_INFO"},
    {0x071A, "TAG_RUV_SCANNERBUTTON"},
    {0x071B, "TAG_RUV_FILTER_MEDIAN"},
    {0x071C, "TAG_RUV_BATCHTYPE"},
    {0x071D, "TAG_RUV_FILTER_CROP_DETECT"},
    {0x1062, "TAG_RUV_FILTER_CROP_METHOD"},
    {0x071E, "TAG_RUV_CLEAR_FSC"},
    {0x071F, "TAG_RUV_COLOR_ENHANCE"},
    {0x0724, "TAG_RUV_SMOOTHING"},
    {0x0725, "TAG_RUV_SCANNEDPAGECOUNT"},
    {0x0726, "TAG_RUV_FEEDCOUNT"},
    {0x0727, "TAG_RUV_FOLDLARGESIZE"},
    {0x0728, "TAG_RUV_FUNCTIONKEY_LEVEL"},
    {0x0729, "TAG_RUV_FUNCTIONKEY_TAGS"},
    {0x072A, "TAG_RUV_FUNCTIONKEY_CALLBACK"},
    {0x0833, "INTERNAL_TAG_PROCESS_THIS_PAGE"},
    {0x0834, "TAG_RV_DRIVER_TRUE_IMAGE_WIDTH"},
    {0x0872, "TAG_RV_DRIVER_TRUE_IMAGE_LENGTH"},
    {0x0835, "TAG_RV_DRIVER_IMAGE_NEGAPOSI_POLARITY"},
    {0x0836, "TAG_RV_DRIVER_TRUE_BITSPERSAMPLE"},
    {0x0837, "TAG_RV_DRIVER_TRUE_SAMPLESPERPIXEL"},
    {0x0838, "TAG_RV_DRIVER_BRIGHTNESS"},
    {0x0839, "TAG_RV_DRIVER_CONTRAST"},
    {0x083A, "TAG_RV_DRIVER_SCANNER_STATE"},
    {0x0873, "TAG_RV_DRIVER_SCANNER_STATE2"},
    {0x083B, "TAG_RV_DRIVER_CONTRAST_AUTO"},
    {0x083C, "TAG_RV_DRIVER_IMAGE_WIDTH_BYTE_SYNC"},
    {0x083E, "TAG_RV_DRIVER_MARGIN"},
    {0x083F, "TAG_RV_DRIVER_SCANPAGEWIDTH"},
    {0x0840, "TAG_RV_DRIVER_SCANPAGELENGTH"},
    {0x0841, "TAG_RV_DRIVER_XPOSITION"},
    {0x0842, "TAG_RV_DRIVER_YPOSITION"},
    {0x0843, "TAG_RV_DRIVER_TRANSFERWIDTHSYNC"},
    {0x0844, "TAG_RV_DRIVER_UPPEROFFSET"},
    {0x0845, "TAG_RV_DRIVER_LOWEROFFSET"},
    {0x0846, "TAG_RV_DRIVER_FRONT_SHADINGDATA"},
    {0x0847, "TAG_RV_DRIVER_BACK_SHADINGDATA"},
    {0x0848, "TAG_RUV_LASTERROR"},
    {0x0849, "TAG_RV_DRIVER_PAGESIZEEX"},
    {0x084A, "TAG_RV_DRIVER_READPAGE"},
    {0x084B, "TAG_RV_DRIVER_JOBSEPDETECTED"},
    {0x084C, "TAG_RV_DRIVER_FRONTDROPOUT"},
    {0x084D, "TAG_RV_DRIVER_BACKDROPOUT"},
    {0x084E, "TAG_RV_DRIVER_GAMMADATAPOINTER"},
    {0x084F, "TAG_RV_DRIVER_AEFAINTADJUSTMENT"},
    {0x0850, "TAG_RV_DRIVER_FRONTBACKSHADINGPOINTER"},
    {0x0851, "TAG_RV_DRIVER_USED_BITSPERSAMPLE"},
    {0x0852, "TAG_RV_DRIVER_CONDENSERLENSPOSITION"},
    {0x0853, "TAG_RV_JOBSEPHISTORY"},
    {0x0854, "TAG_RV_DRIVER_BORDERMODE"},
    {0x0856, "TAG_RV_DRIVER_DPI_IMAGESENSORVALIDWDTH"},
    {0x0857, "TAG_RV_DRIVER_CURRENTBATCHNUM"},
    {0x0858, "TAG_RV_DRIVER_CURRENTFILENUM"},
    {0x0859, "TAG_RV_DRIVER_CURRENTPAGENUM"},
    {0x085A, "TAG_RV_DRIVER_ABSOLUTE_XPOSITION"},
    {0x085B, "TAG_RV_DRIVER_ABSOLUTE_YPOSITION"},
    {0x085C, "TAG_RUV_INTERNAL_MANUALFEED"},
    {0x085D, "TAG_RUV_INTERNAL_ICON16"},
    {0x085E, "TAG_RUV_INTERNAL_ICON32"},
    {0x085F, "TAG_RUV_INTERNAL_FEEDERALIGNMENT"},
    {0x0860, "TAG_RV_DRIVER_ADDSCALE_WIDTH"},
    {0x0861, "TAG_RV_DRIVER_ADDSCALE_LENGTH"},
    {0x0862, "TAG_RV_DRIVER_BORDERMAGINMM"},
    {0x0863, "TAG_COLOR_EFFECT"},
    {0x0864, "TAG_RV_DRIVER_DETECTBARCODEINFO"},
    {0x0865, "TAG_RV_DRIVER_JOBNUMBER"},
    {0x0866, "TAG_RV_DRIVER_JOBTEXT"},
    {0x0867, "TAG_RV_DRIVER_CURRENTJOBNUMBER"},
    {0x0868, "TAG_RV_DRIVER_STARTBUTTON_COLOR"},
    {0x0869, "TAG_RV_DRIVER_STATUSTEXT"},
    {0x086A, "TAG_RV_DRIVER_FILMSEARCHRESULT"},
    {0x086B, "TAG_RV_DRIVER_OCR_STR_POINTER"},
    {0x086D, "TAG_RV_DRIVER_MSGPTR"},
    {0x086E, "TAG_RUV_INTERNAL_BARCODE"},
    {0x086F, "TAG_RV_DRIVER_IMAGEDATA"},
    {0x0870, "TAG_RV_DRIVER_IMAGEWIDTH_PERCENTAGE"},
    {0x0871, "TAG_RV_DRIVER_IMAGELENGTH_PERCENTAGE"},
    {0x0874, "TAG_RV_DRIVER_PAGESIZE_LEGAL"},
    {0x0875, "TAG_RV_DRIVER_PAGESIZE_ROTATED"},
    {0x0876, "TAG_RV_DRIVER_DESKEWCOMPATIBLE"},
    {0x0877, "TAG_RV_DRIVER_TEXTENHANCED_MODE"},
    {0x0878, "TAG_RV_DRIVER_PAGEPACKING_MODE"},
    {0x0879, "TAG_RV_DRIVER_POINTERTAG"},
};
// Stops the build when an entry is added or dropped without changing this count too.
static_assert(sizeof(kPrivateTagNames) / sizeof(kPrivateTagNames[0]) == 104);

}  // namespace

namespace km::driver {

const char* PrivateTagName(uint32_t dwTag) {
  for (const PrivateTagNameEntry& entry : kPrivateTagNames) {
    // The first match wins, so a second entry with the same id would never be reached.
    if (entry.dwTag == dwTag) return entry.pszName;
  }
  // Null is the signal for GetTagName to ask elsewhere, not an error.
  return nullptr;
}

}  // namespace km::driver

// A private id is named from the table: with no buffer the length the name needs (terminator
// included); else at most cchName - 1 characters and a terminator, answering the length written
// (a size below 1 writes nothing). Any other id is the scan-panel library's (-1 without it).
int32_t SDKDriverC::GetTagName(uint16_t wTag, char* pszName, int32_t cchName, int32_t lFlags) {
  // The table is asked before pM is looked at, so private names can be had even without a pM.
  if (const char* pszPrivate = km::driver::PrivateTagName(wTag)) {
    const int32_t lLength = static_cast<int32_t>(std::strlen(pszPrivate));
    // Tested before the size, so a length query works whatever cchName holds. For
    // "TAG_COLOR_EFFECT", 16 characters, the answer is 17.
    if (!pszName) return lLength + 1;
    // Must come before the subtraction below: a size of 0 would give a length of -1, which turns
    // into a huge count in the memcpy.
    if (cchName < 1) return 0;
    // With a size of 8, "TAG_COLOR_EFFECT" is cut to the 7 characters "TAG_COL" and 7 is returned;
    // with 17 the whole name fits. A size of 1 leaves an empty string and returns 0.
    const int32_t lCopied = lLength < cchName - 1 ? lLength : cchName - 1;
    std::memcpy(pszName, pszPrivate, static_cast<size_t>(lCopied));
    // The memcpy leaves the source's terminator out, so it is written here; lCopied is at most
    // cchName - 1, which keeps the index inside the buffer.
    pszName[lCopied] = '\0';
    return lCopied;
  }
  if (!pM) return -1;
  return pM->m_PanelLog.GetConstantString(wTag, pszName, cchName, 2, lFlags);
}
