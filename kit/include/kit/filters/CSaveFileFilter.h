// A filter that writes every page to a TIFF file and passes it on unchanged: CZonmFilter in save
// mode. Each page replaces the file whole (the runtime's "ZONFPACK"); a path that cannot be
// written ends the batch with the runtime's error code.
#pragma once

#include <string>

#include "kit/filters/CZonmFilter.h"

class CSaveFileFilter : public CZonmFilter {
 public:
  // pszFileName: a Windows path.
  explicit CSaveFileFilter(const char* pszFileName) : CZonmFilter(std::string(pszFileName ? pszFileName : "")) {}
};
