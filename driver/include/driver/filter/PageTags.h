// The tags that describe a page to the model's filter thread: the standard image tags it reads
// and the driver's private tags, which the page flow puts into the scan queue and the filter
// thread applies to the page's CFilterParams (the pointer tags are in PointerRecords.h).
#pragma once

#include <cstdint>

#include "kit/base/ZonCodes.h"              // TAG_JOBSEPDETECTED
#include "kit/stdtags/ResolutionTags.h"  // TAG_XRESOLUTION, TAG_YRESOLUTION

// Standard tags.
inline constexpr uint16_t TAG_IMAGEWIDTH = 0x100;
inline constexpr uint16_t TAG_IMAGELENGTH = 0x101;
inline constexpr uint16_t TAG_BITSPERSAMPLE = 0x102;
inline constexpr uint16_t TAG_COMPRESSION = 0x103;
inline constexpr uint16_t TAG_PHOTOMETRIC = 0x106;
inline constexpr uint16_t TAG_FILLORDER = 0x10A;
inline constexpr uint16_t TAG_SAMPLESPERPIXEL = 0x115;
inline constexpr uint16_t TAG_PLANARCONFIGURATION = 0x11C;
inline constexpr uint16_t TAG_EDGEEMPHASISINTENSITY = 0x1416;
inline constexpr uint16_t TAG_TRANSPARENCYTYPE = 0x1280;

// The driver's private page tags.
inline constexpr uint16_t TAG_RUV_COLOR_ENHANCE = 0x71F;
inline constexpr uint16_t TAG_RUV_FILTER_CROP_DETECT = 0x71D;
inline constexpr uint16_t TAG_RUV_FILTER_CROP_METHOD = 0x1062;
inline constexpr uint16_t TAG_RV_DRIVER_POSITION_X = 0x72B;  // side information: the page's X position
inline constexpr uint16_t TAG_RV_DRIVER_POSITION_Y = 0x72C;  // and its Y position
inline constexpr uint16_t INTERNAL_TAG_PROCESS_THIS_PAGE = 0x833;
inline constexpr uint16_t TAG_RV_DRIVER_TRUE_IMAGE_WIDTH = 0x834;
inline constexpr uint16_t TAG_RV_DRIVER_IMAGE_NEGAPOSI_POLARITY = 0x835;
inline constexpr uint16_t TAG_RV_DRIVER_TRUE_BITSPERSAMPLE = 0x836;
inline constexpr uint16_t TAG_RV_DRIVER_TRUE_SAMPLESPERPIXEL = 0x837;
inline constexpr uint16_t TAG_RV_DRIVER_BRIGHTNESS = 0x838;
inline constexpr uint16_t TAG_RV_DRIVER_CONTRAST = 0x839;
inline constexpr uint16_t TAG_RV_DRIVER_SCANNER_STATE = 0x83A;
inline constexpr uint16_t TAG_RV_DRIVER_MARGIN = 0x83E;
inline constexpr uint16_t TAG_RV_DRIVER_SCANPAGEWIDTH = 0x83F;
inline constexpr uint16_t TAG_RV_DRIVER_SCANPAGELENGTH = 0x840;
inline constexpr uint16_t TAG_RV_DRIVER_XPOSITION = 0x841;
inline constexpr uint16_t TAG_RV_DRIVER_YPOSITION = 0x842;
inline constexpr uint16_t TAG_RV_DRIVER_TRANSFERWIDTHSYNC = 0x843;
inline constexpr uint16_t TAG_RV_DRIVER_UPPEROFFSET = 0x844;
inline constexpr uint16_t TAG_RV_DRIVER_LOWEROFFSET = 0x845;
inline constexpr uint16_t TAG_RV_DRIVER_FRONTDROPOUT = 0x84C;
inline constexpr uint16_t TAG_RV_DRIVER_BACKDROPOUT = 0x84D;
inline constexpr uint16_t TAG_RV_DRIVER_GAMMADATAPOINTER = 0x84E;  // a GAMMACOLORDATA, by address
inline constexpr uint16_t TAG_RV_DRIVER_AEFAINTADJUSTMENT = 0x84F;
inline constexpr uint16_t TAG_RV_DRIVER_FRONTBACKSHADINGPOINTER = 0x850;  // a SHADINGDATA, by address
inline constexpr uint16_t TAG_RV_DRIVER_USED_BITSPERSAMPLE = 0x851;
inline constexpr uint16_t TAG_RV_DRIVER_CONDENSERLENSPOSITION = 0x852;
inline constexpr uint16_t TAG_RV_DRIVER_BORDERMODE = 0x854;
inline constexpr uint16_t TAG_RV_DRIVER_DPI_IMAGESENSORVALIDWDTH = 0x856;
inline constexpr uint16_t TAG_RV_DRIVER_ABSOLUTE_XPOSITION = 0x85A;
inline constexpr uint16_t TAG_RV_DRIVER_ABSOLUTE_YPOSITION = 0x85B;
inline constexpr uint16_t TAG_RV_DRIVER_ADDSCALE_WIDTH = 0x860;
inline constexpr uint16_t TAG_RV_DRIVER_ADDSCALE_LENGTH = 0x861;
inline constexpr uint16_t TAG_RV_DRIVER_BORDERMAGINMM = 0x862;
inline constexpr uint16_t TAG_RV_DRIVER_DETECTBARCODEINFO = 0x864;
inline constexpr uint16_t TAG_RV_DRIVER_OCR_STR_POINTER = 0x86B;  // the OCR area, by address
inline constexpr uint16_t TAG_RV_DRIVER_IMAGEDATA = 0x86F;         // a PageBufferList, by address
inline constexpr uint16_t TAG_RV_DRIVER_IMAGEWIDTH_PERCENTAGE = 0x870;
inline constexpr uint16_t TAG_RV_DRIVER_IMAGELENGTH_PERCENTAGE = 0x871;
inline constexpr uint16_t TAG_RV_DRIVER_TRUE_IMAGE_LENGTH = 0x872;
inline constexpr uint16_t TAG_RV_DRIVER_SCANNER_STATE2 = 0x873;
inline constexpr uint16_t TAG_RV_DRIVER_TEXTENHANCED_MODE = 0x877;
inline constexpr uint16_t TAG_RV_DRIVER_PAGEPACKING_MODE = 0x878;
// Non-zero: the page's JobSepDetected tags are not delivered.
inline constexpr uint16_t TAG_RV_DRIVER_SUPPRESS_JOBSEP = 0x884;
