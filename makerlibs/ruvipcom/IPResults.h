// What a processing run answers: the processed page and the codes found on it.
#pragma once

#include "IPSteps.h"

namespace km::ipcom {

// A result over a page tag set (released with the result when own) and the findings.
km::ipcomp::IIPResult* NewResult(const CIPPage& page, ULONG_PTR pageTags, bool own, CIPFindings findings);

}  // namespace km::ipcom
