// The packets of the remote link: ordered lists of fields ("items"), each written as a 32-bit
// little-endian length and its bytes, optionally run-length coded (SDKRunLength.h). One packet
// travels as one transport message.
//
// Packet kinds and their items, in wire order:
//   CSocketPacketResponse    status (4-byte signed value; 0 success, else an error code)
//   CSocketPacketConnection  first text, second text (each with its terminating zero)
//   CSocketPacketHeader      body size (wire size of the packet that follows), kind, encoding
//                            (1 when the following packet's items are run-length coded)
//   CSocketPacketMainHeader  own size, header size, version: filled with 24, 24, 0x00010002
//   CSocketPacketData        data
// A packet's wire size is the sum over its items of 4 + n (n: the size of the form written).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kit/remote/SDKRemoteCodes.h"

class CPacketItem {
 public:
  CPacketItem() = default;
  virtual ~CPacketItem();
  CPacketItem(const CPacketItem&) = delete;
  CPacketItem& operator=(const CPacketItem&) = delete;

  // 4 + n. With bUseEncoded and the encoding flag on, n is the encoded size (encoding first when
  // there is no encoded form yet); with the flag on but not bUseEncoded, the plain form is
  // decoded from the encoded one first (when there is one); otherwise n is the plain size.
  virtual uint64_t GetWireSize(bool bUseEncoded);
  // Writes the length and the bytes of the form GetWireSize chooses at the cursor and advances it.
  virtual void Write(uint8_t*& pCursor, bool bUseEncoded);
  // Replaces the plain bytes by a copy of dwSize bytes (zeros when pData is null). With the flag
  // on, the encoded form is dropped and rebuilt from the plain bytes (bEncodeNow), or the bytes
  // are taken as the encoded form and decoded into the plain side (!bEncodeNow; throws
  // SDK_LINK_ERR_TRANSPORT when they decode to more than the decode limit).
  virtual void SetData(const void* pData, uint32_t dwSize, bool bEncodeNow);
  // SetData(text, length + 1, true).
  virtual void SetString(const char* pszText);
  // SetData(null, dwSize, true).
  virtual void SetSize(uint32_t dwSize);
  virtual const uint8_t* GetData();
  virtual uint32_t GetSize();
  // Sets the flag and drops the encoded form.
  virtual void SetEncoding(bool bEncoding);
  // Encodes the plain bytes unless an encoded form of non-zero size exists (flag on only).
  virtual void Encode();
  // Decodes the encoded form into new plain bytes (flag on only).
  virtual void Decode();
  virtual void FreeEncoded();

  // A 32-bit value as an item of its 4 little-endian bytes.
  void SetLong(int32_t lValue);
  // The item's value when it is exactly 4 bytes long; false otherwise (the value is untouched).
  bool GetLong(int32_t* plValue);
  // Whether the plain bytes are exactly the text with its terminating zero.
  bool HoldsText(const char* pszText);
  // The most the encoded form may decode to (SDK_LINK_MAX_MESSAGE unless set lower); more throws
  // SDK_LINK_ERR_TRANSPORT without a byte of it allocated.
  void SetDecodeLimit(uint32_t dwLimit) { m_dwDecodeLimit = dwLimit; }

  bool GetEncoding() const { return m_bEncoding; }
  uint32_t GetEncodedSize() const { return m_dwEncodedSize; }
  const uint8_t* GetEncodedData() const { return m_pEncoded.get(); }

 private:
  void DecodeFrom(const uint8_t* pEncoded, uint32_t dwSize);

  uint32_t m_dwSize = 0;
  std::unique_ptr<uint8_t[]> m_pData;
  uint32_t m_dwEncodedSize = 0;
  std::unique_ptr<uint8_t[]> m_pEncoded;
  bool m_bEncoding = false;
  uint32_t m_dwDecodeLimit = SDK_LINK_MAX_MESSAGE;
};

class CSocketPacketBase {
 public:
  CSocketPacketBase() = default;
  virtual ~CSocketPacketBase();
  CSocketPacketBase(const CSocketPacketBase&) = delete;
  CSocketPacketBase& operator=(const CSocketPacketBase&) = delete;

  // Lists the kind's items in wire order, each fixed-size one with a zero-filled buffer of its
  // size; a second call does nothing. Each kind runs its own from its constructor.
  virtual void InitItems() = 0;
  virtual void ClearItems();
  // Every item in order.
  virtual void Write(uint8_t*& pCursor, bool bUseEncoded);
  // The packet written into a buffer of exactly its wire size.
  virtual std::vector<uint8_t> Pack(bool bUseEncoded);
  // The sum of the items' wire sizes (64 bits: a packet may be larger than the link carries).
  virtual uint64_t GetSize(bool bUseEncoded);
  // Every item.
  virtual void SetEncoding(bool bEncoding);

  size_t GetCount() const { return m_Items.size(); }
  CPacketItem* GetItem(size_t i) const { return i < m_Items.size() ? m_Items[i] : nullptr; }

  // The wire size a Header announced for the packet about to be received (none by default). The
  // packet must then arrive as a message of exactly that size, and none of its items may decode
  // to more.
  void SetAnnouncedSize(std::optional<uint32_t> size) { m_AnnouncedSize = size; }
  std::optional<uint32_t> GetAnnouncedSize() const { return m_AnnouncedSize; }

 protected:
  // Adds an item (the kinds' members); a fixed size gives it that many zero bytes.
  void AddItem(CPacketItem* pItem, uint32_t dwFixedSize);
  bool m_bItemsBuilt = false;

 private:
  std::vector<CPacketItem*> m_Items;
  std::optional<uint32_t> m_AnnouncedSize;
};

class CSocketPacketResponse : public CSocketPacketBase {
 public:
  explicit CSocketPacketResponse(int32_t lStatus = 0);
  ~CSocketPacketResponse() override;
  void InitItems() override;
  CPacketItem m_Status;
};

class CSocketPacketConnection : public CSocketPacketBase {
 public:
  CSocketPacketConnection();
  CSocketPacketConnection(const char* pszFirst, const char* pszSecond);
  ~CSocketPacketConnection() override;
  void InitItems() override;
  CPacketItem m_First;
  CPacketItem m_Second;
};

class CSocketPacketHeader : public CSocketPacketBase {
 public:
  CSocketPacketHeader();
  CSocketPacketHeader(uint32_t dwBodySize, int32_t lKind, int32_t lEncoding);
  ~CSocketPacketHeader() override;
  void InitItems() override;
  CPacketItem m_BodySize;
  CPacketItem m_Kind;
  CPacketItem m_Encoding;
};

class CSocketPacketMainHeader : public CSocketPacketBase {
 public:
  CSocketPacketMainHeader();
  ~CSocketPacketMainHeader() override;
  void InitItems() override;
  CPacketItem m_OwnSize;
  CPacketItem m_HeaderSize;
  CPacketItem m_Version;
};

class CSocketPacketData : public CSocketPacketBase {
 public:
  CSocketPacketData();
  ~CSocketPacketData() override;
  void InitItems() override;
  CPacketItem m_Data;
};
