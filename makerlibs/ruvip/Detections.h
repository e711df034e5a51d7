// Detections on whole pages: the blank-page mark count, the paper's width and frame on the
// backing, and the paper's outline with its mask (BlankPageParams, DetectWidthParams,
// OutlineParams).
#pragma once

#include <cstdint>

#include "RuvipCommon.h"

namespace km::ruvip {

// Writes the record's mark count and edges; answers 0.
int32_t CountMarks(const IMAGEINFOHEADER& image, BlankPageParams& params);
// Writes the found rectangle into the record; false when no paper was found. bFrame: the lines
// too (else y and height are 0).
bool FindPaper(const IMAGEINFOHEADER& image, DetectWidthParams& params, bool bFrame);
// The outline of the paper, kept under params.lHandle (a kept one is replaced).
void FindOutline(const IMAGEINFOHEADER& image, OutlineParams& params);
// White outside the kept outline; BadFormat without one or for another geometry.
void MaskOutside(IMAGEINFOHEADER& image, const OutlineParams& params);
void ReleaseOutlineOf(OutlineParams& params);

}  // namespace km::ruvip
