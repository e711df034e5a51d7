// The block list of a page and its join.
#include "classlib/ImageInfoList.h"

#include <cstring>

// Keeps a page's blocks in an owning list and joins them, front to back, into one new image,
// leaving the blocks as they are. Null blocks are dropped on entry, which lets the join
// dereference every entry unchecked.
void CImageInfoList::AddHead(std::unique_ptr<CImageInfo> block) {
  if (block) m_Blocks.push_front(std::move(block));
}

void CImageInfoList::AddTail(std::unique_ptr<CImageInfo> block) {
  if (block) m_Blocks.push_back(std::move(block));
}

std::unique_ptr<CImageInfo> CImageInfoList::Join() const {
  if (m_Blocks.empty()) return nullptr;
  const CImageInfo& first = *m_Blocks.front();
  LONG height = 0;
  for (const auto& block : m_Blocks) {
    // The blocks' bytes are copied unchanged, one block behind the other, so every block must
    // share the first one's layout.
    if (block->Width() != first.Width() || block->Sync() != first.Sync() || block->Bps() != first.Bps() ||
        block->Spp() != first.Spp() || block->RGBOrder() != first.RGBOrder()) {
      throw km::classlib::kErrSoftware;
    }
    height += block->Height();
  }
  auto joined =
      std::make_unique<CImageInfo>(first.Width(), first.Sync(), height, first.Bps(), first.Spp(), first.RGBOrder());
  // Resolution and inversion are not compared above; the first block's values stand for the whole
  // result.
  joined->SetResolution(first.XResolution(), first.YResolution());
  joined->MarkInverted(first.IsInverted());
  BYTE* out = joined->Buffer();
  for (const auto& block : m_Blocks) {
    const size_t bytes = static_cast<size_t>(block->BytesPerLine()) * static_cast<size_t>(block->Height());
    if (bytes) std::memcpy(out, block->Buffer(), bytes);
    out += bytes;
  }
  return joined;
}
