// CImageStripList: a page image held as horizontal strips, top to bottom, each a CImageInfo.
// Byte offsets run through the strips' pixel data in order, each strip contributing its buffer
// size. The list does not own its strips, except that consuming bytes and joining delete the
// strips they use up.
#pragma once

#include <cstdint>
#include <memory>

#include "classlib/ErrorCodes.h"
#include "classlib/ImageInfo.h"
#include "classlib/PointerList.h"

class CImageStripList : public SDKPtrListC<CImageInfo> {
 public:
  uint64_t TotalSize() const;
  int64_t TotalHeight() const;

  // The strip holding byte offset, with offset made relative to it; null beyond the last strip.
  Node* FindStrip(uint64_t& offset) const;
  // Copy length bytes out of / into the strips from offset. When the strips end first, the rest
  // of the caller's buffer is left as it is. Both return the caller's buffer.
  void* ReadBytes(void* destination, uint64_t offset, size_t length) const;
  const void* WriteBytes(const void* source, uint64_t offset, size_t length);
  // Reads the first length bytes (into destination when given) and removes them: the strip they
  // end in keeps its remaining whole lines at the start of its buffer, the strips before it are
  // deleted.
  void ConsumeBytes(void* destination, size_t length);

  // True for fewer than two strips or when every strip has the head strip's value.
  bool AllSameWidth() const;
  bool AllSameSync() const;
  bool AllSameHeight() const;
  bool AllSameBps() const;
  bool AllSameSpp() const;
  bool AllSameRGBOrder() const;

  // One image of the whole page (null for an empty list); the strips are deleted and the list
  // emptied. Strips that differ in width, stride, depth or layout, or whose sizes do not add up,
  // throw km::classlib::kErrSoftware with the list unchanged; a short memory throws km::classlib::kErrNoMem.
  std::unique_ptr<CImageInfo> JoinStrips();

 private:
  template <class Field>
  bool AllSame(Field field) const;
};
