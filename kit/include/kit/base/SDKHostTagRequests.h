// The host's tag and choice requests, and the tag messages that reach the host side of the
// pipeline.
//
// SDKHostTagRequestsC works on the driver's tag table through SDKHostTagDriverC, which the kit's
// driver class implements. Serve answers one host message of the tag and choice group: values go
// to the host's data at the second parameter (a 32-bit value, a 16-bit value, a rational as two
// 32-bit values, or a text buffer) and the result is 0, or the answer of a choice change. Every
// failure is thrown as a negative error code for the message handler to turn into the host's
// result form. The second parameter is pointer-sized and carries the host's address itself; a
// null address where data is expected is refused with ZON_ERR_PARAM.
//
// Text buffers: ZON_TAG_GET_ASCII and ZON_TAG_GET_ASCII_DEF take the buffer's length from the
// high 16 bits of the first parameter and never write more. ZON_CHOICE_GET_ASCII carries no
// length: the host sizes its buffer with ZON_CHOICE_GET_ASCII_LEN, and both are bounded by
// SDK_HOST_CHOICE_TEXT_MAX, so the copy never exceeds what the length request reported.
#pragma once

#include <cstdint>
#include <string>

#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKRatC.h"

class SDKTagBaseC;

// The longest choice text handed to the host, with its terminator.
inline constexpr int32_t SDK_HOST_CHOICE_TEXT_MAX = 1024;

// What the requests need of the driver.
class SDKHostTagDriverC {
 public:
  // The tag table: entries in registration order with the 16-bit ids the start of the driver
  // filled in (0 before it, and for private tags).
  virtual int32_t GetTagCount() = 0;
  virtual SDKTagBaseC* GetTagEntry(int32_t i, uint16_t& wId) = 0;
  // The first tag whose table entry has this id, or null.
  virtual SDKTagBaseC* FindTag(uint16_t wId) = 0;
  // The cached Window tag, or null.
  virtual SDKTagBaseC* GetWindowTag() = 0;
  // Clears the any-text flag of the Config_1 tag (when the driver has one), so that its choice
  // is the list of devices found.
  virtual void ClearConnectionAnyText() = 0;
  // Counter value i (0 .. 3) of the last page.
  virtual void SetCounterValue(int32_t i, int32_t lValue) = 0;
  // Sends a message to the next element of the current chain level; false, and nothing sent,
  // when that element has no message function.
  virtual bool SendToNextElement(uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2, int32_t& lAnswer) = 0;
  // Trace lines in the categories OPAL_MSG (host requests) and SCAN_APP (page hand-over).
  virtual void TraceRequest(const char* pszLine) = 0;
  virtual void TracePageHandOver(const char* pszLine) = 0;
  // A zero-filled block from the kit runtime, or null; and its release.
  virtual void* AllocRuntimeBlock(uint32_t dwSize) = 0;
  virtual void FreeRuntimeBlock(void* pBlock) = 0;

  // ZON_TAG_SET_DEFAULT. The model's driver may override it; this is the kit's version
  // (SDKHostTagRequestsC::TagSetDefault).
  virtual void TagSetDefault(uint16_t wTag);

 protected:
  ~SDKHostTagDriverC() = default;
};

class SDKHostTagRequestsC {
 public:
  explicit SDKHostTagRequestsC(SDKHostTagDriverC& driver) : m_Driver(driver) {}

  // Serves a tag or choice request of the host. False, with nothing done, for any other code.
  bool Serve(uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2, int32_t& lResult);
  // True for the tag settings that the message handler passes on down the chain once they are
  // applied: every one but those of the model's private tags 0x700 .. 0x76A.
  static bool IsForwardedSetting(uint16_t wCode, uintptr_t lParam1);

  // Tag id 0 with a position: the id of the position-th tag whose id is not 0.
  int32_t TagGetLong(uint16_t wTag, uint16_t wIndex);
  // The settings: a tag that does not exist is traced and left alone. A value set while the
  // first front window is selected is set for the first back window too.
  void TagSetLong(uint16_t wTag, uint16_t wIndex, int32_t lValue);
  SDKHostRational TagGetRational(uint16_t wTag, uint16_t wIndex);
  void TagSetRational(uint16_t wTag, uint16_t wIndex, const SDKHostRational& value);
  void TagGetAscii(uint16_t wTag, uint16_t wLength, char* pszBuffer);
  void TagSetAscii(uint16_t wTag, const char* pszText);
  // Tag id 0: the number of tags whose id is not 0. A text tag: its text's length with the
  // terminator.
  int32_t TagGetLength(uint16_t wTag);
  void TagSetLength(uint16_t wTag, int32_t iLength);
  int32_t TagGetLongDefault(uint16_t wTag, uint16_t wIndex);
  SDKHostRational TagGetRationalDefault(uint16_t wTag, uint16_t wIndex);
  void TagGetAsciiDefault(uint16_t wTag, uint16_t wLength, char* pszBuffer);
  int32_t TagGetLengthDefault(uint16_t wTag);
  // Tag id 0: every tag in table order; the first failure ends the walk and is thrown.
  void TagSetDefault(uint16_t wTag);
  uint16_t GetType(uint16_t wTag);
  // Tag id 0: every tag in table order; a tag's failure is dropped and the walk goes on.
  void TagSaveValue(uint16_t wTag);
  void TagRestoreValue(uint16_t wTag);
  void TagFlushValue(uint16_t wTag);
  int32_t TagGetTwainInfo(uint16_t wTag);
  static uint16_t TagGetAffectCount(uint16_t wTag);
  static uint16_t TagGetAffect(uint16_t wTag, uint16_t wIndex);

  uint16_t GetChoiceCount(uint16_t wTag);
  uint32_t GetChoiceFlags(uint16_t wTag);
  int32_t GetChoiceLong(uint16_t wTag, uint16_t wIndex);
  SDKHostRational GetChoiceRational(uint16_t wTag, uint16_t wIndex);
  // The display text of a choice entry, at most SDK_HOST_CHOICE_TEXT_MAX - 1 characters.
  std::string GetChoiceAscii(uint16_t wTag, uint16_t wIndex);
  uint16_t GetChoiceAsciiLen(uint16_t wTag, uint16_t wIndex);
  // The host's choice changes (flags 1 to 6); a tag of another value kind, or another flag,
  // changes nothing. The result is always 0.
  int32_t ModifyChoiceLong(uint16_t wTag, uint16_t wFlag, int32_t lValue);
  int32_t ModifyChoiceRational(uint16_t wTag, uint16_t wFlag, const SDKHostRational& value);
  int32_t ModifyChoiceAscii(uint16_t wTag, uint16_t wFlag, const char* pszText);

  // The tag's long for the index, or the fallback when there is no such tag.
  int32_t TagGetLongNE(uint16_t wTag, uint16_t wIndex, int32_t lFallback);

  // A tag message of the pipeline taken on the host side (the caller deletes the message). With
  // bForward the value first goes to the next chain element; a sticky tag of the driver then
  // takes it for window 0; a non-zero answer of the next element is thrown afterwards. A long
  // message for a counter id also stores the counter value; one for ColorMap sends the colour
  // map for the current bits per sample instead and ends there.
  void ApplyTagLongMessage(uint16_t wTag, int32_t lValue, bool bForward);
  void ApplyTagRatMessage(uint16_t wTag, const SDKHostRational& value, bool bForward);
  void ApplyTagAsciiMessage(uint16_t wTag, const char* pszText, bool bForward);

 private:
  SDKTagBaseC& GetTag(uint16_t wTag);
  void Trace(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
  void TraceScan(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
  template <class Set>
  void SetWithFollowUp(SDKTagBaseC& tag, Set set);
  std::string DefaultText(SDKTagBaseC& tag, bool bIgnoreCase);
  std::string ChoiceText(SDKTagBaseC& tag, uint16_t wIndex);
  template <class Op>
  void EveryTagOrOne(uint16_t wTag, const char* pszName, Op op);
  void SendColorMap();

  SDKHostTagDriverC& m_Driver;
};
