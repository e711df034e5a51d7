/*
 * Treats a list of image strips as one continuous run of bytes and joins it into a single page.
 * FindStrip turns an offset into a strip and a position inside it; ReadBytes and WriteBytes copy
 * from there across strip boundaries, and ConsumeBytes also removes what it has passed. JoinStrips
 * checks that the strips agree, then drains them into a new page, so a successful join leaves the
 * list empty.
 */
#include "classlib/ImageStrips.h"

#include <algorithm>
#include <cstring>

uint64_t CImageStripList::TotalSize() const {
  uint64_t total = 0;
  for (const Node* n = GetHead(); n; n = n->pNext) total += n->pElement->BufferSize();
  return total;
}

int64_t CImageStripList::TotalHeight() const {
  int64_t total = 0;
  for (const Node* n = GetHead(); n; n = n->pNext) total += n->pElement->Height();
  return total;
}

// The offset is reduced to a position within the strip returned: with strips of 100 and 50 bytes,
// 120 becomes 20 in the second, and 150 gives null.
CImageStripList::Node* CImageStripList::FindStrip(uint64_t& offset) const {
  Node* n = GetHead();
  while (n && offset >= n->pElement->BufferSize()) {
    offset -= n->pElement->BufferSize();
    n = n->pNext;
  }
  return n;
}

void* CImageStripList::ReadBytes(void* destination, uint64_t offset, size_t length) const {
  BYTE* to = static_cast<BYTE*>(destination);
  // Only the first strip is entered part-way. A range that runs past the last strip is cut short
  // without notice to the caller.
  for (Node* n = FindStrip(offset); n && length > 0 && to; n = n->pNext, offset = 0) {
    const size_t chunk = static_cast<size_t>(
        std::min<uint64_t>(n->pElement->BufferSize() - offset, length));
    std::memcpy(to, n->pElement->Buffer() + offset, chunk);
    to += chunk;
    length -= chunk;
  }
  return destination;
}

const void* CImageStripList::WriteBytes(const void* source, uint64_t offset, size_t length) {
  const BYTE* from = static_cast<const BYTE*>(source);
  for (Node* n = FindStrip(offset); n && length > 0 && from; n = n->pNext, offset = 0) {
    const size_t chunk = static_cast<size_t>(
        std::min<uint64_t>(n->pElement->BufferSize() - offset, length));
    std::memcpy(n->pElement->Buffer() + offset, from, chunk);
    from += chunk;
    length -= chunk;
  }
  return source;
}

void CImageStripList::ConsumeBytes(void* destination, size_t length) {
  if (destination) ReadBytes(destination, 0, length);
  uint64_t offset = length;
  Node* kept = FindStrip(offset);
  if (kept) {
    CImageInfo* strip = kept->pElement;
    const size_t remaining = static_cast<size_t>(strip->BufferSize() - offset);
    // The ranges can overlap, hence memmove. With 100 bytes per line, consuming 300 of 1000 bytes
    // moves 700 to the front and leaves a height of 7.
    std::memmove(strip->Buffer(), strip->Buffer() + offset, remaining);
    const LONG bpl = strip->BytesPerLine();
    strip->SetHeight(bpl > 0 ? static_cast<LONG>(remaining / static_cast<size_t>(bpl)) : 0);
  }
  // If kept is null, the whole list goes.
  while (GetHead() && GetHead() != kept) {
    Node* head = GetHead();
    delete head->pElement;
    Remove(head);
  }
}

template <class Field>
bool CImageStripList::AllSame(Field field) const {
  const Node* head = GetHead();
  // An empty list counts as uniform, so JoinStrips gets past its checks and returns null.
  if (!head) return true;
  for (const Node* n = head->pNext; n; n = n->pNext)
    if ((n->pElement->*field)() != (head->pElement->*field)()) return false;
  return true;
}

bool CImageStripList::AllSameWidth() const { return AllSame(&CImageInfo::Width); }
bool CImageStripList::AllSameSync() const { return AllSame(&CImageInfo::Sync); }
bool CImageStripList::AllSameHeight() const { return AllSame(&CImageInfo::Height); }
bool CImageStripList::AllSameBps() const { return AllSame(&CImageInfo::Bps); }
bool CImageStripList::AllSameSpp() const { return AllSame(&CImageInfo::Spp); }
bool CImageStripList::AllSameRGBOrder() const { return AllSame(&CImageInfo::RGBOrder); }

std::unique_ptr<CImageInfo> CImageStripList::JoinStrips() {
  if (!AllSameWidth() || !AllSameSync() || !AllSameBps() || !AllSameSpp() || !AllSameRGBOrder())
    throw km::classlib::kErrSoftware;
  if (IsEmpty()) return nullptr;
  const CImageInfo& head = *GetHead()->pElement;
  const int64_t height = TotalHeight();
  if (height > INT32_MAX) throw km::classlib::kErrSoftware;
  auto page = std::make_unique<CImageInfo>(head.Width(), head.Sync(), static_cast<LONG>(height),
                                           head.Bps(), head.Spp(), head.RGBOrder());
  const uint64_t total = TotalSize();
  // The copy below fills exactly total bytes, so the page must hold just that many.
  if (page->BufferSize() != total) throw km::classlib::kErrSoftware;
  // Must precede ConsumeBytes, which deletes the strip that head refers to.
  page->SetResolution(head.XResolution(), head.YResolution());
  page->MarkInverted(head.IsInverted());
  ConsumeBytes(page->Buffer(), static_cast<size_t>(total));
  return page;
}
