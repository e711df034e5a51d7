// The link's packet items and packet kinds.
#include "kit/remote/CSocketPacket.h"

#include <algorithm>
#include <cstring>

#include "kit/remote/SDKRemoteCodes.h"
#include "kit/remote/SDKRunLength.h"

namespace {

// Builds the link's packets from items that can hold their bytes in two forms, plain and
// run-length encoded. Sending derives the encoded form from the plain one, and receiving does the
// reverse. A packet is a list of pointers to its own member items, written in the order they were
// added. Nothing on the wire names an item, so both ends must add them in the same order. Pack
// measures first, which brings the encoded forms up to date, and then writes into a buffer of
// exactly that size.
std::unique_ptr<uint8_t[]> PacketBytesCopy(const void* pData, uint32_t dwSize) {
  if (dwSize == 0) return nullptr;
  if (!pData) return std::make_unique<uint8_t[]>(dwSize);  // zero-filled
  auto bytes = std::make_unique_for_overwrite<uint8_t[]>(dwSize);
  std::memcpy(bytes.get(), pData, dwSize);
  return bytes;
}

// Low byte first whatever the machine's own order, as GetLong and SocketLong expect: 0x01020304
// becomes 04 03 02 01.
void PacketPutLong(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

// ---- CPacketItem ----

CPacketItem::~CPacketItem() = default;

// More than a query, as it encodes or decodes to bring the chosen form up to date, and it can
// throw. 100 zero bytes encode to 4 (one run byte listed, the byte 0, then the token 0, 100), so
// the wire size is 8 instead of 104.
uint64_t CPacketItem::GetWireSize(bool bUseEncoded) {
  if (m_bEncoding && bUseEncoded) {
    Encode();
    return 4 + uint64_t{m_dwEncodedSize};
  }
  if (m_bEncoding && m_pEncoded) Decode();
  return 4 + uint64_t{m_dwSize};
}

// Leaves the cursor just past the item. The caller must have room for the size GetWireSize gives
// with the same flag.
void CPacketItem::Write(uint8_t*& pCursor, bool bUseEncoded) {
  GetWireSize(bUseEncoded);  // brings the chosen form up to date
  const bool encoded = m_bEncoding && bUseEncoded;
  const uint32_t size = encoded ? m_dwEncodedSize : m_dwSize;
  const uint8_t* bytes = encoded ? m_pEncoded.get() : m_pData.get();
  PacketPutLong(pCursor, size);
  pCursor += 4;
  // An empty item has no buffer, so its null pointer must not reach memcpy.
  if (size) std::memcpy(pCursor, bytes, size);
  pCursor += size;
}

// Takes plain bytes when encoding is off or bEncodeNow is set; otherwise the bytes are the encoded
// form as received. Null data gives dwSize zero bytes.
void CPacketItem::SetData(const void* pData, uint32_t dwSize, bool bEncodeNow) {
  if (!m_bEncoding || bEncodeNow) {
    m_pData = PacketBytesCopy(pData, dwSize);
    m_dwSize = dwSize;
    if (m_bEncoding) {
      // The old encoded form has to go first, because Encode returns at once while one exists.
      FreeEncoded();
      Encode();
    }
    return;
  }
  // Received bytes: they are the encoded form.
  FreeEncoded();
  m_pEncoded = PacketBytesCopy(pData, dwSize);
  m_dwEncodedSize = dwSize;
  // Emptied before decoding, which may throw, so a failed item does not go on showing its previous
  // contents.
  m_pData.reset();
  m_dwSize = 0;
  DecodeFrom(m_pEncoded.get(), m_dwEncodedSize);
}

void CPacketItem::SetString(const char* pszText) {
  const char* text = pszText ? pszText : "";
  SetData(text, static_cast<uint32_t>(std::strlen(text) + 1), true);
}

void CPacketItem::SetSize(uint32_t dwSize) { SetData(nullptr, dwSize, true); }

// Null while the item is empty, since no buffer is made for 0 bytes.
const uint8_t* CPacketItem::GetData() { return m_pData.get(); }

uint32_t CPacketItem::GetSize() { return m_dwSize; }

void CPacketItem::SetEncoding(bool bEncoding) {
  m_bEncoding = bEncoding;
  // The plain bytes stay; the next request for the encoded form builds it afresh from them.
  FreeEncoded();
}

void CPacketItem::Encode() {
  if (!m_bEncoding || (m_pEncoded && m_dwEncodedSize != 0)) return;
  if (m_dwSize > SDK_LINK_MAX_MESSAGE) throw SDK_LINK_ERR_TRANSPORT;  // could never be sent
  auto encoded = std::make_unique_for_overwrite<uint8_t[]>(SDKRunLengthBound(m_dwSize));
  // The buffer is sized for the longest possible result, and m_dwEncodedSize records what is used.
  // Even an empty item encodes to one byte, a run-byte count of 0, so the size is never 0
  // afterwards.
  m_dwEncodedSize = static_cast<uint32_t>(SDKRunLengthEncode(m_pData.get(), m_dwSize, encoded.get()));
  m_pEncoded = std::move(encoded);
}

void CPacketItem::Decode() {
  if (!m_bEncoding) return;
  DecodeFrom(m_pEncoded.get(), m_dwEncodedSize);
}

void CPacketItem::DecodeFrom(const uint8_t* pEncoded, uint32_t dwSize) {
  // Measured before anything is allocated, because a 4-byte token can stand for up to 65535 bytes.
  // Going over the limit gives SIZE_MAX.
  const size_t size = SDKRunLengthDecodedSize(pEncoded, dwSize, std::min(m_dwDecodeLimit, SDK_LINK_MAX_MESSAGE));
  if (size == SIZE_MAX) throw SDK_LINK_ERR_TRANSPORT;
  std::unique_ptr<uint8_t[]> plain;
  if (size) {
    plain = std::make_unique_for_overwrite<uint8_t[]>(size);
    SDKRunLengthDecode(pEncoded, dwSize, plain.get());
  }
  // The plain form is replaced only once decoding is complete.
  m_pData = std::move(plain);
  m_dwSize = static_cast<uint32_t>(size);
}

void CPacketItem::FreeEncoded() {
  m_pEncoded.reset();
  m_dwEncodedSize = 0;
}

void CPacketItem::SetLong(int32_t lValue) {
  uint8_t bytes[4];
  PacketPutLong(bytes, static_cast<uint32_t>(lValue));
  SetData(bytes, 4, true);
}

// Answers false and leaves *plValue untouched unless the item is exactly 4 bytes.
bool CPacketItem::GetLong(int32_t* plValue) {
  if (m_dwSize != 4 || !m_pData) return false;
  const uint8_t* p = m_pData.get();
  *plValue = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                  (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
  return true;
}

// The terminating zero must match as well, so a longer text with the same beginning is refused.
bool CPacketItem::HoldsText(const char* pszText) {
  const size_t length = std::strlen(pszText) + 1;
  return m_dwSize == length && m_pData && std::memcmp(m_pData.get(), pszText, length) == 0;
}

// ---- CSocketPacketBase ----

CSocketPacketBase::~CSocketPacketBase() { ClearItems(); }

// Keeps the pointer without owning it, so the item must live as long as the packet. A fixed size
// zero-fills the item at once, which lets GetSize count it before a value is set; 0 leaves the
// length open.
void CSocketPacketBase::AddItem(CPacketItem* pItem, uint32_t dwFixedSize) {
  m_Items.push_back(pItem);
  if (dwFixedSize) pItem->SetSize(dwFixedSize);
}

// Only pointers are dropped. When the base destructor gets here, the derived class's member items
// are already destroyed and must not be touched.
void CSocketPacketBase::ClearItems() {
  m_Items.clear();
  m_Items.shrink_to_fit();
}

void CSocketPacketBase::Write(uint8_t*& pCursor, bool bUseEncoded) {
  for (CPacketItem* item : m_Items) item->Write(pCursor, bUseEncoded);
}

std::vector<uint8_t> CSocketPacketBase::Pack(bool bUseEncoded) {
  const uint64_t size = GetSize(bUseEncoded);
  if (size > SDK_LINK_MAX_MESSAGE) throw SDK_LINK_ERR_TRANSPORT;
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  uint8_t* cursor = buffer.data();
  // Cannot outrun the buffer, because encoded items reuse the form that GetSize has just built.
  Write(cursor, bUseEncoded);
  return buffer;
}

uint64_t CSocketPacketBase::GetSize(bool bUseEncoded) {
  // Summed in 64 bits, so large items cannot wrap the total and slip under the size check.
  uint64_t size = 0;
  for (CPacketItem* item : m_Items) size += item->GetWireSize(bUseEncoded);
  return size;
}

void CSocketPacketBase::SetEncoding(bool bEncoding) {
  for (CPacketItem* item : m_Items) item->SetEncoding(bEncoding);
}

// ---- The kinds ----

CSocketPacketResponse::CSocketPacketResponse(int32_t lStatus) {
  // Comes before SetLong, because AddItem zero-fills the item and would wipe a status set earlier.
  CSocketPacketResponse::InitItems();
  m_Status.SetLong(lStatus);
}
CSocketPacketResponse::~CSocketPacketResponse() = default;
void CSocketPacketResponse::InitItems() {
  // A second pass would list the item twice, and the packet would send it twice.
  if (m_bItemsBuilt) return;
  m_bItemsBuilt = true;
  AddItem(&m_Status, 4);
}

CSocketPacketConnection::CSocketPacketConnection() { CSocketPacketConnection::InitItems(); }
CSocketPacketConnection::CSocketPacketConnection(const char* pszFirst, const char* pszSecond) {
  CSocketPacketConnection::InitItems();
  // Each text takes its length, its zero and 4 bytes more: "a" and "bc" make 6 + 7 = 13 bytes on
  // the wire.
  m_First.SetString(pszFirst);
  m_Second.SetString(pszSecond);
}
CSocketPacketConnection::~CSocketPacketConnection() = default;
void CSocketPacketConnection::InitItems() {
  if (m_bItemsBuilt) return;
  m_bItemsBuilt = true;
  AddItem(&m_First, 0);
  AddItem(&m_Second, 0);
}

CSocketPacketHeader::CSocketPacketHeader() { CSocketPacketHeader::InitItems(); }
CSocketPacketHeader::CSocketPacketHeader(uint32_t dwBodySize, int32_t lKind, int32_t lEncoding) {
  CSocketPacketHeader::InitItems();
  // The cast keeps the bit pattern, and RecvPacketWithHeader casts it back to unsigned.
  m_BodySize.SetLong(static_cast<int32_t>(dwBodySize));
  m_Kind.SetLong(lKind);
  m_Encoding.SetLong(lEncoding);
}
CSocketPacketHeader::~CSocketPacketHeader() = default;
void CSocketPacketHeader::InitItems() {
  if (m_bItemsBuilt) return;
  m_bItemsBuilt = true;
  AddItem(&m_BodySize, 4);
  AddItem(&m_Kind, 4);
  AddItem(&m_Encoding, 4);
}

CSocketPacketMainHeader::CSocketPacketMainHeader() {
  CSocketPacketMainHeader::InitItems();
  // Already right at this point, since AddItem has given each item its 4 bytes: 3 * (4 + 4) = 24.
  m_OwnSize.SetLong(static_cast<int32_t>(GetSize(false)));
  m_HeaderSize.SetLong(static_cast<int32_t>(CSocketPacketHeader().GetSize(false)));
  m_Version.SetLong(static_cast<int32_t>(SDK_LINK_PROTOCOL_VERSION));
}
CSocketPacketMainHeader::~CSocketPacketMainHeader() = default;
void CSocketPacketMainHeader::InitItems() {
  if (m_bItemsBuilt) return;
  m_bItemsBuilt = true;
  AddItem(&m_OwnSize, 4);
  AddItem(&m_HeaderSize, 4);
  AddItem(&m_Version, 4);
}

CSocketPacketData::CSocketPacketData() { CSocketPacketData::InitItems(); }
CSocketPacketData::~CSocketPacketData() = default;
void CSocketPacketData::InitItems() {
  if (m_bItemsBuilt) return;
  m_bItemsBuilt = true;
  // One item of open length, so the packet can carry any bytes or text.
  AddItem(&m_Data, 0);
}
