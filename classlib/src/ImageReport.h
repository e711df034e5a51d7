// Reports of the image code: a layout an operation does not handle, and a plain error.
#pragma once

// "No Code Here <unit> : <line>" for the operation at that place of the source.
void ReportUnsupportedLayout(const char* unit, int line);
// "Error".
void ReportImageError();

#define KM_UNSUPPORTED_LAYOUT() ReportUnsupportedLayout(__FILE_NAME__, __LINE__)
