// CImageInfoList: the image blocks of one page, kept in order until they are joined into one
// image. The list owns the blocks it holds.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>

#include "classlib/ImageInfo.h"

class CImageInfoList {
 public:
  CImageInfoList() = default;
  CImageInfoList(const CImageInfoList&) = delete;
  CImageInfoList& operator=(const CImageInfoList&) = delete;

  void AddHead(std::unique_ptr<CImageInfo> block);
  void AddTail(std::unique_ptr<CImageInfo> block);
  size_t GetCount() const { return m_Blocks.size(); }
  bool IsEmpty() const { return m_Blocks.empty(); }
  const CImageInfo& GetAt(size_t i) const { return *m_Blocks[i]; }

  // One new image whose lines are the blocks' lines in list order (height: the sum of theirs),
  // with the first block's resolutions and polarity; null for an empty list. Blocks that differ
  // in width, line stride, bits per sample, samples per pixel or sample order throw
  // km::classlib::kErrSoftware; no memory throws km::classlib::kErrNoMem. The blocks stay.
  std::unique_ptr<CImageInfo> Join() const;

 private:
  std::deque<std::unique_ptr<CImageInfo>> m_Blocks;
};
